// The fast orientation and capture-date paths and the EXIF text parsers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/exif/ExifHelpers.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"

using namespace exiftest;

namespace {

// Writes small JPEG files around hand-made TIFF blocks, runs the orientation and date helpers on
// them, and checks both the returned values and the bytes left on disk. The parser tests need no
// files, only text or short arrays. OrientationBlock supplies a common input of two directories:
// the pointer in the first names index 1, so the EXIF directory must be added second. Without
// withDate that directory carries tag 36868 in place of 36867. Cases in a loop overwrite the same
// path, so each must write its file before calling a helper.
Bytes OrientationBlock(bool little, uint32_t orientation, bool withDate = true)
{
    BlockBuilder b(little);
    std::vector<BlockBuilder::Entry> ifd0 = {b.Ascii(271, "Maker"), b.Short(274, orientation),
                                             b.Pointer(34665, 1)};
    b.AddDirectory(ifd0);
    b.AddDirectory(
        {withDate ? b.Ascii(36867, "2008:06:15 14:30:00") : b.Ascii(36868, "2001:01:01 00:00:00")});
    return b.Build();
}

// Counts unequal positions over the common length, then adds the difference in length, so {1,2,3}
// against {1,9} gives 2.
size_t DifferingBytes(const Bytes& a, const Bytes& b)
{
    size_t n = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) n += a[i] != b[i];
    return n + (a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

TEST(ExifHelpers, OrientationIsReadAndRewrittenInPlace)
{
    const std::string folder = TempFolder("orientation");
    for (bool little : {true, false})
        for (bool jfif : {false, true}) {
            SCOPED_TRACE(std::string(little ? "II" : "MM") + (jfif ? " JFIF" : ""));
            const std::string path = folder + "/o.jpg";
            WriteBytes(path, JpegWithBlock(OrientationBlock(little, 6), jfif));
            const Bytes before = ReadBytes(path);
            int orientation = 0;
            ASSERT_TRUE(OrientationInPlace(path, orientation));
            EXPECT_EQ(orientation, 6);
            // The one argument serves both directions: 0 asks for a read and receives the value
            // found, while a nonzero value such as this 1 is written to the file.
            orientation = 1;
            ASSERT_TRUE(OrientationInPlace(path, orientation));
            const Bytes after = ReadBytes(path);
            EXPECT_EQ(after.size(), before.size());
            // Going from 6 to 1 changes one byte of the SHORT in either byte order. The limit
            // leaves room for a few more bytes, but not for a body that has moved.
            EXPECT_LE(DifferingBytes(before, after), 10u);
            orientation = 0;
            ASSERT_TRUE(OrientationInPlace(path, orientation));
            EXPECT_EQ(orientation, 1);
            CExifFile exif;
            ASSERT_TRUE(exif.Load(path));
            // The full reader keeps the value in the block's own byte order, so it is decoded with
            // the same flag; the wrong order would turn 1 into 256.
            EXPECT_EQ(DecodeInteger(exif.FindTag(0, 274).second->data.data(), 2, little), 1u);
        }
}

TEST(ExifHelpers, OrientationRefusesWhatItCannotTrust)
{
    const std::string folder = TempFolder("orientation-bad");
    BlockBuilder noOrientation(true);
    noOrientation.AddDirectory({noOrientation.Ascii(271, "Maker")});
    BlockBuilder bigHigh(true);
    // 0x0106 has 6 in its low byte, so a reader that looked at that byte alone would take it for a
    // valid orientation.
    bigHigh.AddDirectory({bigHigh.Short(274, 0x0106)});
    struct Case
    {
        Bytes bytes;
        bool entryExists;  // a bad value is not read, but may be overwritten
    };
    // Orientation 9 lies just outside the valid range 1 to 8. The last case declares an APP1
    // length of 9, which is 2 length bytes and 7 of payload, but only the 6 bytes of the Exif
    // header follow.
    const Case cases[] = {
        {MakeJpeg(16, 8, true), false},
        {JpegWithBlock(noOrientation.Build()), false},
        {JpegWithBlock(OrientationBlock(true, 9)), true},
        {JpegWithBlock(bigHigh.Build()), true},
        {Bytes{'G', 'I', 'F', '8'}, false},
        {Bytes{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x09, 'E', 'x', 'i', 'f', 0, 0}, false},
    };
    for (const Case& c : cases) {
        const std::string path = folder + "/b.jpg";
        WriteBytes(path, c.bytes);
        int orientation = 0;
        EXPECT_FALSE(OrientationInPlace(path, orientation));
        // The date search and the date parser meet the same bytes.
        std::string date;
        (void)QuickCaptureDate(path, date);
        ExifDateTime when;
        // The length is passed explicitly because the bytes contain zeros and have no terminator.
        // Both results are discarded: this step only asks that the calls return on malformed
        // input.
        const auto* text = reinterpret_cast<const char*>(c.bytes.data());
        (void)ParseExifDate(std::string(text, std::min<size_t>(c.bytes.size(), 64)), when);
        if (c.entryExists) continue;
        // 3 is a valid orientation, so the refusal must come from the missing entry and not from
        // the value.
        orientation = 3;
        EXPECT_FALSE(OrientationInPlace(path, orientation));
        EXPECT_EQ(ReadBytes(path), c.bytes);
    }
    int orientation = 0;
    EXPECT_FALSE(OrientationInPlace(folder + "/missing.jpg", orientation));
}

TEST(ExifHelpers, CaptureDateFromTheFirstBytesOrTheFullReader)
{
    const std::string folder = TempFolder("date");
    std::string date;
    for (bool little : {true, false}) {
        const std::string path = folder + "/d.jpg";
        WriteBytes(path, JpegWithBlock(OrientationBlock(little, 1), true));
        ASSERT_TRUE(QuickCaptureDate(path, date));
        EXPECT_EQ(date, "2008:06:15 14:30:00");
    }
    // A block whose EXIF directory lies beyond the first 2048 bytes.
    BlockBuilder far(true);
    far.AddDirectory({far.Ascii(270, std::string(3000, 'x')), far.Pointer(34665, 1)});
    far.AddDirectory({far.Ascii(36867, "2009:01:02 03:04:05")});
    // As built, the EXIF directory sits at offset 38 (8 of header, 30 of IFD0) and the data area
    // at 56. The description takes 3001 bytes with its terminator, which puts the date text at
    // 3057.
    const Bytes block = far.Build();
    // The builder puts directories first; saving through the writer puts IFD0's values (the
    // long description) in front of the EXIF directory, beyond the first 2048 bytes.
    const std::string farPath = folder + "/far.jpg";
    WriteBytes(farPath, JpegWithBlock(block));
    CExifFile exif;
    ASSERT_TRUE(exif.Load(farPath));
    ASSERT_TRUE(exif.Save());
    ASSERT_TRUE(QuickCaptureDate(farPath, date));
    // The variable still held the 2008 date from the loop, so equality also shows that it was
    // replaced.
    EXPECT_EQ(date, "2009:01:02 03:04:05");

    const std::string none = folder + "/none.jpg";
    WriteBytes(none, MakeJpeg(16, 8));
    EXPECT_FALSE(QuickCaptureDate(none, date));
    // Parentheses matter here: they make twenty bytes of 'I', where braces would make a vector of
    // two elements. The content starts like a little-endian mark but is no JPEG.
    WriteBytes(none, Bytes(20, 'I'));
    EXPECT_FALSE(QuickCaptureDate(none, date));
    EXPECT_FALSE(QuickCaptureDate(folder + "/missing.jpg", date));
}

TEST(ExifHelpers, ParseRational)
{
    EXPECT_FLOAT_EQ(ParseRational("10/1250"), 0.008f);
    EXPECT_FLOAT_EQ(ParseRational("2.8"), 2.8f);
    // A zero denominator yields the numerator instead of an infinity.
    EXPECT_FLOAT_EQ(ParseRational("5/0"), 5.0f);
    EXPECT_FLOAT_EQ(ParseRational(""), 0.0f);
    EXPECT_FLOAT_EQ(ParseRational("abc"), 0.0f);
}

TEST(ExifHelpers, ParseExifDate)
{
    struct Case
    {
        const char* text;
        bool ok;
        int y, mo, d, h, mi, s;
    };
    // A part above 12 can't be a month, which settles the order: 15 is the day in 15/06/2008,
    // 06/15/2008 and 2008:15:06 alike. A missing time counts as midnight, while month 0, 30
    // February and hour 25 are refused.
    const Case cases[] = {
        {"2008:06:15 14:30:00", true, 2008, 6, 15, 14, 30, 0},
        {"15/06/2008 14:30:00", true, 2008, 6, 15, 14, 30, 0},
        {"06/15/2008 14:30:00", true, 2008, 6, 15, 14, 30, 0},
        {"2008:15:06", true, 2008, 6, 15, 0, 0, 0},
        {"2008:06:15", true, 2008, 6, 15, 0, 0, 0},
        {"2008:00:15", false, 0, 0, 0, 0, 0, 0},
        {"2008:02:30 00:00:00", false, 0, 0, 0, 0, 0, 0},
        {"2008:06:15 25:00:00", false, 0, 0, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0, 0, 0},
        {"    :  :     :  :  ", false, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ExifDateTime when;
        // Starting from true proves that a failed parse clears the flag itself.
        when.valid = true;
        EXPECT_EQ(ParseExifDate(c.text, when), c.ok);
        EXPECT_EQ(when.valid, c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(when.year, c.y);
        EXPECT_EQ(when.month, c.mo);
        EXPECT_EQ(when.day, c.d);
        EXPECT_EQ(when.hour, c.h);
        EXPECT_EQ(when.minute, c.mi);
        EXPECT_EQ(when.second, c.s);
    }
    ExifDateTime when;
    ASSERT_TRUE(ParseExifDate("1899:12:31 12:00:00", when));
    // OLE dates count days from 30 December 1899, so noon on the 31st is one day and a half.
    EXPECT_DOUBLE_EQ(when.ToOleDate(), 1.5);
    EXPECT_EQ(when.ToExifText(), "1899:12:31 12:00:00");
}

TEST(ExifHelpers, SmallHelpers)
{
    const uint8_t data[] = {1, 2, 3, 2, 3};
    const uint8_t pattern[] = {2, 3};
    // The pattern occurs at indexes 1 and 3, and the first match must win.
    EXPECT_EQ(FindBytes(data, 5, pattern, 2), data + 1);
    // A haystack shorter than the pattern must give null without reading past its single byte.
    EXPECT_EQ(FindBytes(data, 1, pattern, 2), nullptr);
    size_t position = 0;
    int number = 0;
    NextDateNumber("12:7", position, number);
    EXPECT_EQ(number, 12);
    // The position moves past the separator, ready for the next call; after the last number it
    // stops at the text's length, 4.
    EXPECT_EQ(position, 3u);
    NextDateNumber("12:7", position, number);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(position, 4u);
    FILE* f = tmpfile();
    fputc(0x12, f);
    // A stream open for update needs a reposition between writing and reading. The single byte
    // then runs out halfway through the 16-bit value, which must throw.
    rewind(f);
    EXPECT_THROW(ReadBigEndian16(f), std::runtime_error);
    fclose(f);
}

}  // namespace
