// The shooting-data summary: loading, companions, the flash flag, quick pointers, the
// exposure-time simplifier, real files and damaged maker notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "main/metadata/exif/ExifData.h"
#include "main/metadata/ExifFormatter.h"
#include "main/metadata/ExifInfo.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"
#include "main/metadata/makernotes/MakerNotes.h"
#include "main/metadata/tests/MakerNoteRecords.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TestEnvironment.h"

namespace {

// One directory entry to write. A value of more than four bytes goes behind its directory,
// unless `at` places it at a given offset (a pointer into bytes written earlier).
struct Entry
{
    uint16_t tag;
    uint16_t type;
    // Counts elements, not bytes, and is written just as given. It need not match the value, which
    // lets the damaged notes claim any size.
    uint32_t count;
    std::vector<uint8_t> value;
    // Negative means that no offset was given. The type is wider than the 32-bit field, so every
    // offset the field can hold remains usable, including 0.
    int64_t at = -1;
};

// Builds a TIFF-structured EXIF block: header, then directories appended in any order.
class TiffBlock
{
public:
    // Writes the eight-byte header, so whatever is added first begins at offset 8.
    explicit TiffBlock(bool littleEndian = true) : le(littleEndian)
    {
        bytes = {static_cast<uint8_t>(le ? 'I' : 'M'), static_cast<uint8_t>(le ? 'I' : 'M')};
        Put(42, 2);
        // Holds the place of the first directory's offset, which is known only once that directory
        // is written; SetFirstIfd fills it in.
        Put(0, 4);
    }

    // Encodes in this block's byte order. A value made by one block may go into another only if
    // both have the same order.
    std::vector<uint8_t> Num(uint32_t v, int n) const
    {
        std::vector<uint8_t> out(static_cast<size_t>(n));
        EncodeInteger(out.data(), n, le, v);
        return out;
    }
    std::vector<uint8_t> Shorts(std::vector<uint32_t> values) const
    {
        std::vector<uint8_t> out;
        for (uint32_t v : values) {
            const auto b = Num(v, 2);
            out.insert(out.end(), b.begin(), b.end());
        }
        return out;
    }
    // Eight bytes, numerator first. A negative numerator is passed as its unsigned pattern, so -1
    // becomes 0xFFFFFFFF.
    std::vector<uint8_t> Rational(uint32_t n, uint32_t d) const
    {
        auto out = Num(n, 4);
        const auto b = Num(d, 4);
        out.insert(out.end(), b.begin(), b.end());
        return out;
    }
    // The closing zero is part of the value and has to be included in the entry's count: "Canon"
    // counts 6. Text has no byte order, so no block is needed.
    static std::vector<uint8_t> Ascii(const std::string& text)
    {
        std::vector<uint8_t> out(text.begin(), text.end());
        out.push_back(0);
        return out;
    }

    uint32_t Size() const { return static_cast<uint32_t>(bytes.size()); }

    // Writes a directory at the end and returns its offset.
    uint32_t Ifd(const std::vector<Entry>& entries, uint32_t next = 0)
    {
        const uint32_t start = Size();
        // Where the longer values will begin: behind the two-byte count, twelve bytes for each
        // entry and the four-byte offset of the next directory. Two entries at offset 8 give 8 + 2
        // + 24 + 4 = 38.
        uint32_t data = start + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
        std::vector<uint8_t> tail;
        Put(static_cast<uint32_t>(entries.size()), 2);
        for (const Entry& e : entries) {
            Put(e.tag, 2);
            Put(e.type, 2);
            Put(e.count, 4);
            // Only the offset is written; the entry's value is ignored, and nothing checks that
            // the offset lies within the block.
            if (e.at >= 0) {
                Put(static_cast<uint32_t>(e.at), 4);
            } else if (e.value.size() <= 4) {
                // Short values sit at the start of the four-byte field in both byte orders, with
                // zeros behind them.
                std::vector<uint8_t> field = e.value;
                field.resize(4, 0);
                bytes.insert(bytes.end(), field.begin(), field.end());
            } else {
                Put(data, 4);
                // Collected aside until the directory is complete, because the entries must follow
                // each other without a gap. The values keep the order in which their offsets were
                // given out.
                tail.insert(tail.end(), e.value.begin(), e.value.end());
                data += static_cast<uint32_t>(e.value.size());
            }
        }
        // Zero ends the chain of directories.
        Put(next, 4);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        // The parent entry needs this offset, so an inner directory has to be written before the
        // one that points to it.
        return start;
    }
    // Overwrites bytes 4 to 7 of the header and may be called at any time after the constructor.
    void SetFirstIfd(uint32_t offset) { EncodeInteger(bytes.data() + 4, 4, le, offset); }
    void Append(const std::vector<uint8_t>& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
    }

    // Must not change after construction, since the first two bytes already announce it.
    bool le;
    std::vector<uint8_t> bytes;

private:
    void Put(uint32_t v, int n)
    {
        const auto b = Num(v, n);
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
};

// Wraps the block in the smallest frame a reader of EXIF needs: start marker, APP1 segment, end
// marker, and no picture data.
std::vector<uint8_t> JpegWithExif(const std::vector<uint8_t>& tiff)
{
    std::vector<uint8_t> out = {0xFF, 0xD8, 0xFF, 0xE1};
    // The segment length includes its own two bytes and the six of the signature, and is stored
    // high byte first whatever the block's order. Having 16 bits, it limits the block to 65527
    // bytes.
    const size_t length = 2 + 6 + tiff.size();
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length & 0xFF));
    // The explicit length 6 keeps the two zero bytes; without it the string would end after
    // "Exif".
    for (char c : std::string("Exif\0\0", 6)) out.push_back(static_cast<uint8_t>(c));
    out.insert(out.end(), tiff.begin(), tiff.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// Replaces a file of the same name and returns the path even if it could not be opened, in which
// case the later load is what fails.
std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes)
{
    const std::string path = testsupport::PrivateHome() + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    return path;
}

// A JPEG whose IFD0 holds the make and an EXIF directory with the given entries (and, when
// `note` is given, a plain maker note written by it at the offset it receives).
std::string JpegFile(const std::string& name, const std::string& make, std::vector<Entry> exif,
                     const std::function<std::vector<uint8_t>(TiffBlock&)>& note = {},
                     bool le = true)
{
    TiffBlock block(le);
    if (note) {
        // The note comes first, right behind the header, so its offset is known when the EXIF
        // directory is written.
        const uint32_t start = block.Size();
        // The callback may write directories straight into the block, return further bytes, or
        // both. The bytes it returns go behind those it wrote.
        const std::vector<uint8_t> extra = note(block);
        block.Append(extra);
        // The size is measured from the start of the note and so covers both ways of writing it;
        // the entry points back at it instead of carrying a value.
        exif.push_back({37500, EXIF_TYPE_UNDEFINED, block.Size() - start, {}, start});
    }
    const uint32_t exifIfd = block.Ifd(exif);
    std::vector<Entry> ifd0;
    if (!make.empty())
        ifd0.push_back(
            {271, EXIF_TYPE_ASCII, static_cast<uint32_t>(make.size() + 1), TiffBlock::Ascii(make)});
    ifd0.push_back({34665, EXIF_TYPE_LONG, 1, block.Num(exifIfd, 4)});
    // The order of writing is note, EXIF directory, IFD0, since each is pointed at by the next.
    // The header offset then leads to the one written last.
    block.SetFirstIfd(block.Ifd(ifd0));
    return WriteFile(name, JpegWithExif(block.bytes));
}

std::string Fixture(const char* name) { return testsupport::FixturePath(name); }

// Turns a missing line into a visible text, so a comparison fails with a message instead of
// reading through a null pointer.
std::string ValueOf(const ExifTagInfo* line) { return line ? line->value : "<null>"; }

}  // namespace

TEST(ExifInfo, SimplifyRationalText)
{
    // Values below 1 become 1/x and others a decimal: 1250/10 gives 1/125, 25/10 gives 2.5. The
    // divisor need not be whole, as 10000/1140250 gives 1/114.025. A zero numerator gives "0",
    // while a zero denominator or text that is no fraction stays unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"10/1250", "1/125"}, {"1/60", "1/60"}, {"25/10", "2.5"},
        {"13/10", "1.3"},     {"5/5", "1"},     {"3/10", "1/3.33333"},
        {"1/0", "1/0"},       {"4", "4"},       {"", ""},
        {"abc", "abc"},       {"0/10", "0"},    {"10000/1140250", "1/114.025"},
    };
    for (const auto& [from, to] : cases) EXPECT_EQ(SimplifyRationalText(from), to) << from;
}

TEST(ExifInfo, FailedLoadsLeaveNoLines)
{
    // One object serves all the loads, so anything left over from an earlier one would be noticed.
    CExifInfo info;
    EXPECT_FALSE(info.Load(""));
    EXPECT_FALSE(info.Load(testsupport::PrivateHome() + "/missing.jpg"));
    EXPECT_TRUE(info.Lines().empty());
    EXPECT_EQ(info.Make(), nullptr);

    // A JPEG without EXIF can still be written; a picture kind without a quick thumbnail
    // cannot.
    const std::vector<uint8_t> bare = {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9};
    // The bytes are a start marker, an empty scan header and an end marker. The same bytes go into
    // both files, so only the file type can explain the different answer about writing.
    EXPECT_FALSE(info.Load(WriteFile("bare.jpg", bare)));
    EXPECT_FALSE(info.ExifFile().IsReadOnly());
    EXPECT_FALSE(info.Load(WriteFile("bare.png", bare)));
    EXPECT_TRUE(info.ExifFile().IsReadOnly());

    // A later failed load clears what an earlier one found.
    const std::string good = JpegFile("good.jpg", "Maker", {});
    ASSERT_TRUE(info.Load(good));
    EXPECT_EQ(ValueOf(info.Make()), "Maker");
    EXPECT_FALSE(info.Load(testsupport::PrivateHome() + "/missing.jpg"));
    EXPECT_TRUE(info.Lines().empty());
    EXPECT_EQ(info.Make(), nullptr);
}

TEST(ExifInfo, FlashFired)
{
    // Bit 0 alone decides: 24 (0x18) has it clear, 25 (0x19) and 89 (0x59) have it set. The other
    // bits describe the mode and the returned light.
    const std::pair<uint32_t, bool> cases[] = {{0, false}, {16, false}, {24, false}, {32, false},
                                               {1, true},  {5, true},   {7, true},   {9, true},
                                               {25, true}, {89, true}};
    TiffBlock shape;
    for (const auto& [value, fired] : cases) {
        // Both byte orders matter because a SHORT fills only the first half of its four-byte
        // field; reading the field as one number would go wrong in one of them.
        for (bool le : {true, false}) {
            // Used only to encode the value in the same order that JpegFile is told to use.
            TiffBlock order(le);
            const std::string path = JpegFile(
                "flash.jpg", "X", {{37385, EXIF_TYPE_SHORT, 1, order.Num(value, 2)}}, {}, le);
            CExifInfo info;
            ASSERT_TRUE(info.Load(path));
            EXPECT_EQ(info.FlashFired(), fired) << value;
        }
    }
    // Only a SHORT value counts.
    CExifInfo info;
    ASSERT_TRUE(
        info.Load(JpegFile("flashlong.jpg", "X", {{37385, EXIF_TYPE_LONG, 1, shape.Num(1, 4)}})));
    EXPECT_FALSE(info.FlashFired());
}

TEST(ExifInfo, ExposureTimeCleaning)
{
    TiffBlock shape;
    const std::string path =
        JpegFile("exposure.jpg", "X", {{33434, EXIF_TYPE_RATIONAL, 1, shape.Rational(10, 1250)}});
    CExifInfo info;
    // With true as the second argument the fraction stays as the camera wrote it.
    ASSERT_TRUE(info.Load(path, true));
    EXPECT_EQ(ValueOf(info.ExposureTime()), "10/1250");
    ASSERT_TRUE(info.Load(path, false));
    EXPECT_EQ(ValueOf(info.ExposureTime()), "1/125");

    CqvApp app;
    ASSERT_TRUE(app.InitApp(""));
    // Simplifying needs both the argument and the setting to allow it: with the setting off, the
    // same call as before returns the raw fraction.
    app.WriteProfileBool("General", "Clean Exposure Time", false);
    ASSERT_TRUE(info.Load(path, false));
    EXPECT_EQ(ValueOf(info.ExposureTime()), "10/1250");
    app.WriteProfileBool("General", "Clean Exposure Time", true);
    ASSERT_TRUE(info.Load(path, false));
    EXPECT_EQ(ValueOf(info.ExposureTime()), "1/125");
    // Removes the stored setting so that other tests find the default, which is to simplify.
    app.DeleteProfileValue("General", "Clean Exposure Time");
}

TEST(ExifInfo, QuickPointersFromStandardTags)
{
    // This block only encodes values; the next one is the block being built. Both use the default
    // byte order, so the encoded values fit.
    TiffBlock b;
    TiffBlock block;
    const uint32_t exifIfd = block.Ifd({
        {33434, EXIF_TYPE_RATIONAL, 1, b.Rational(1, 60)},
        {33437, EXIF_TYPE_RATIONAL, 1, b.Rational(28, 10)},
        {34855, EXIF_TYPE_SHORT, 1, b.Num(200, 2)},
        {36867, EXIF_TYPE_ASCII, 20, TiffBlock::Ascii("2004:06:09 16:02:35")},
        {37122, EXIF_TYPE_RATIONAL, 1, b.Rational(3, 1)},
        {37378, EXIF_TYPE_RATIONAL, 1, b.Rational(3, 1)},
        {37380, EXIF_TYPE_SRATIONAL, 1, b.Rational(static_cast<uint32_t>(-1), 3)},
        {37384, EXIF_TYPE_SHORT, 1, b.Num(1, 2)},
        {37385, EXIF_TYPE_SHORT, 1, b.Num(0x19, 2)},
        {37386, EXIF_TYPE_RATIONAL, 1, b.Rational(63, 10)},
    });
    // IFD1, which describes the thumbnail. It is linked through the next-directory offset of IFD0
    // and not through an entry.
    const uint32_t ifd1 = block.Ifd({{513, EXIF_TYPE_LONG, 1, b.Num(4000, 4)}});
    block.SetFirstIfd(block.Ifd(
        {
            {271, EXIF_TYPE_ASCII, 6, TiffBlock::Ascii("Canon")},
            {272, EXIF_TYPE_ASCII, 4, TiffBlock::Ascii("EOS")},
            {315, EXIF_TYPE_ASCII, 4, TiffBlock::Ascii("Ann")},
            {33432, EXIF_TYPE_ASCII, 3, TiffBlock::Ascii("Me")},
            {34665, EXIF_TYPE_LONG, 1, b.Num(exifIfd, 4)},
        },
        ifd1));
    CExifInfo info;
    ASSERT_TRUE(info.Load(WriteFile("pointers.jpg", JpegWithExif(block.bytes)), true));
    const std::map<std::string, std::string> got = {
        {"make", ValueOf(info.Make())},
        {"model", ValueOf(info.Model())},
        {"artist", ValueOf(info.Artist())},
        {"copyright", ValueOf(info.Copyright())},
        {"bpp", ValueOf(info.CompressedBitsPerPixel())},
        {"thumb", ValueOf(info.ThumbnailOffset())},
        {"date", ValueOf(info.DateTimeOriginal())},
        {"iso", ValueOf(info.IsoSpeed())},
        {"flash", ValueOf(info.Flash())},
        {"exposure", ValueOf(info.ExposureTime())},
        {"bias", ValueOf(info.ExposureBias())},
        {"f", ValueOf(info.FNumber())},
        {"focal", ValueOf(info.FocalLength())},
        {"aperture", ValueOf(info.ApertureValue())},
        {"light", ValueOf(info.LightSource())},
    };
    // The aperture is stored as a power of the square root of 2: a value of 3 gives about 2.83 and
    // so "f2.8", the same as the FNumber 28/10. The flash value 0x19 is the fired bit plus auto
    // mode, and the bias -1/3 is rounded to two places.
    const std::map<std::string, std::string> expected = {
        {"make", "Canon"},
        {"model", "EOS"},
        {"artist", "Ann"},
        {"copyright", "Me"},
        {"bpp", "3"},
        {"thumb", "4000"},
        {"date", "2004:06:09 16:02:35"},
        {"iso", "200"},
        {"flash", "Flash fired, auto mode"},
        {"exposure", "1/60"},
        {"bias", "-0.33 EV"},
        {"f", "f2.8"},
        {"focal", "6.3mm"},
        {"aperture", "f2.8"},
        {"light", "Daylight"},
    };
    EXPECT_EQ(got, expected);
    EXPECT_TRUE(info.FlashFired());

    info.Clear();
    // Lines and quick pointers have to be cleared together, since a pointer that outlived its line
    // would lead to memory no longer in use.
    EXPECT_TRUE(info.Lines().empty());
    EXPECT_EQ(info.Make(), nullptr);
    EXPECT_EQ(info.LightSource(), nullptr);
}

TEST(ExifInfo, QuickPointersFallBackOnMakerNoteLines)
{
    // A Nikon note (recognised by the make) with ISOSetting and WhiteBalance; the EXIF block
    // lacks ISO and Flash and says "Not defined" for the light source.
    TiffBlock b;
    const std::string path =
        JpegFile("fallback.jpg", "NIKON CORPORATION",
                 {{37384, EXIF_TYPE_SHORT, 1, b.Num(0, 2)},
                  {40960, EXIF_TYPE_UNDEFINED, 4, {'0', '1', '0', '0'}}},
                 [](TiffBlock& block) {
                     // The two SHORTs take four bytes and fit into the entry, while "AUTO" with
                     // its closing zero takes five and goes behind the directory. As the note is
                     // written into the same block, its offsets count from the block's start.
                     block.Ifd({{2, EXIF_TYPE_SHORT, 2, block.Shorts({0, 400})},
                                {5, EXIF_TYPE_ASCII, 5, TiffBlock::Ascii("AUTO")}});
                     return std::vector<uint8_t>{};
                 });
    CExifInfo info;
    ASSERT_TRUE(info.Load(path));
    ASSERT_NE(info.IsoSpeed(), nullptr);
    EXPECT_EQ(info.IsoSpeed()->name, "ISOSetting");
    // Directory 3 shows that the line came from the maker note and not from the EXIF directory.
    EXPECT_EQ(info.IsoSpeed()->ifd, 3);
    EXPECT_EQ(ValueOf(info.IsoSpeed()), "400");
    // The FlashPix version is no flash setting, and the note has none.
    EXPECT_EQ(info.Flash(), nullptr);
    ASSERT_NE(info.LightSource(), nullptr);
    EXPECT_EQ(info.LightSource()->name, "WhiteBalance");
    EXPECT_EQ(ValueOf(info.LightSource()), "AUTO");
}

// Camera files whose Flash tag exiftool removed: the flash is then what a maker note says of
// it, or nothing; never the FlashPix version line ("0100") that stays in the EXIF block.
TEST(ExifInfo, FlashWithoutTheFlashTag)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = exiftest::TempFolder("no-flash-tag");
    const std::pair<const char*, const char*> cases[] = {
        // file, the maker-note line that serves instead (null: none)
        {"Olympus.jpg", nullptr},
        {"GE.jpg", nullptr},
        {"Apple.jpg", nullptr},
        {"Canon.jpg", "FlashBias"},  // the last of its flash lines
    };
    for (const auto& [file, makerNoteLine] : cases) {
        SCOPED_TRACE(file);
        REQUIRE_FIXTURE(Fixture(file));
        // Exiftool rewrites the file in place, so it must work on a copy and leave the fixture as
        // it is.
        const std::string path = exiftest::CopyFixture(file, folder);
        CExifInfo info;
        ASSERT_TRUE(info.Load(path));
        ASSERT_NE(info.Flash(), nullptr);
        // Checks first that the untouched file does provide the standard tag, so that the later
        // change can only come from removing it.
        EXPECT_EQ(info.Flash()->tag, 37385);
        EXPECT_EQ(info.Flash()->ifd, 1);

        // An empty assignment makes exiftool delete the tag, and -overwrite_original keeps it from
        // leaving a backup copy in the folder.
        exiftest::Exiftool(
            {"-q", "-q", "-overwrite_original", "-Flash=", QString::fromStdString(path)});
        ASSERT_EQ(exiftest::ExiftoolValue(path, "Flash"), "");
        // The FlashPix version has to remain, since the test is about not mistaking that line for
        // the flash setting.
        ASSERT_EQ(exiftest::ExiftoolValue(path, "FlashpixVersion"), "0100");
        ASSERT_TRUE(info.Load(path));
        if (!makerNoteLine) {
            // The message is put together only when the expectation fails, and then the pointer is
            // not null, so reading through it here is fine.
            EXPECT_EQ(info.Flash(), nullptr) << info.Flash()->name << " " << info.Flash()->value;
        } else {
            ASSERT_NE(info.Flash(), nullptr);
            EXPECT_EQ(info.Flash()->ifd, 3);
            EXPECT_EQ(info.Flash()->name, makerNoteLine);
        }
    }
}

TEST(ExifInfo, CompanionPictureOfRawAndMovieFiles)
{
    // Shares its base name with the raw file below. The two carry different makes, so the result
    // tells which file was read.
    const std::string companion = JpegFile("shot.thm", "From companion", {});
    // The raw file itself holds a different block.
    TiffBlock raw;
    raw.SetFirstIfd(raw.Ifd({{271, EXIF_TYPE_ASCII, 9, TiffBlock::Ascii("From raw")}}));
    WriteFile("shot.crw", raw.bytes);
    // The same bytes without a companion beside them: the loader then has to fall back on the
    // file's own block.
    WriteFile("lonely.crw", raw.bytes);
    // Four bytes hold no shooting data, so a make found for the movie can come only from its
    // companion.
    WriteFile("clip.avi", {'R', 'I', 'F', 'F'});
    std::rename(JpegFile("clipsrc.thm", "Movie", {}).c_str(),
                (testsupport::PrivateHome() + "/clip.thm").c_str());

    CExifInfo info;
    ASSERT_TRUE(info.Load(testsupport::PrivateHome() + "/shot.crw"));
    EXPECT_EQ(ValueOf(info.Make()), "From companion");
    ASSERT_TRUE(info.Load(testsupport::PrivateHome() + "/lonely.crw"));
    EXPECT_EQ(ValueOf(info.Make()), "From raw");
    ASSERT_TRUE(info.Load(testsupport::PrivateHome() + "/clip.avi"));
    EXPECT_EQ(ValueOf(info.Make()), "Movie");
    (void)companion;
}

TEST(ExifInfo, SummaryOfEachFixture)
{
    struct Expected
    {
        const char* file;
        // Only the names listed here are checked; one left out says nothing about that pointer.
        std::map<std::string, std::string> values;
        bool flashFired;
    };
    // Values as exiftool -n reads the same files (exposure times simplified, f-numbers and
    // focal lengths with their units).
    const Expected cases[] = {
        {"Canon.jpg",
         {{"make", "Canon"},
          {"model", "Canon EOS DIGITAL REBEL"},
          {"date", "2003:12:04 06:46:52"},
          {"exposure", "4"},
          {"f", "f14"},
          {"iso", "100"},
          {"focal", "34mm"},
          {"flash", "Flash did not fire"}},
         false},
        {"Casio.jpg",
         {{"make", "CASIO"},
          {"model", "QV-3000EX"},
          {"date", "2000:03:31 10:44:15"},
          {"exposure", "1/114.025"},
          {"f", "f2"},
          {"focal", "13.3mm"},
          {"flash", "Flash did not fire"},
          {"light", "Auto"}},
         false},
        {"FujiFilm.jpg",
         {{"make", "FUJIFILM"},
          {"model", "FinePix2400Zoom"},
          {"date", "2001:05:19 18:36:41"},
          {"f", "f3.5"},
          {"iso", "100"},
          {"focal", "6mm"},
          {"flash", "Flash fired"},
          {"light", "Auto"}},
         true},
        {"Nikon.jpg",
         {{"make", "NIKON"},
          {"model", "E775"},
          {"date", "2001:08:01 12:57:23"},
          {"exposure", "1/213.4"},
          {"f", "f9.4"},
          {"iso", "100"},
          {"focal", "8.6mm"},
          {"flash", "Flash did not fire"},
          {"light", "AUTO"}},
         false},
        {"Olympus.jpg",
         {{"make", "OLYMPUS OPTICAL CO.,LTD"},
          {"model", "C2000Z"},
          {"date", "1999:12:06 16:38:40"},
          {"exposure", "1/30"},
          {"f", "f2"},
          {"iso", "100"},
          {"focal", "7mm"},
          {"flash", "Flash fired"},
          {"light", "Not defined"}},
         true},
        {"GPS.jpg",
         {{"make", "FUJIFILM"},
          {"model", "FinePixS1Pro"},
          {"artist", "Ian Britton"},
          {"copyright", "ian Britton - FreeFoto.com"},
          {"bias", "-0.65 EV"},
          {"iso", "0"}},
         false},
        {"ExifTool.jpg",
         {{"artist", "Phil Harvey"},
          {"copyright", "Copyright 2004 Phil Harvey"},
          {"date", "2001:05:19 18:36:41"}},
         true},
        {"Nikon.nef",
         {{"make", "NIKON CORPORATION"},
          {"model", "NIKON D70"},
          {"date", "2004:06:09 16:02:35"},
          {"exposure", "1/20"},
          {"f", "f3.5"},
          {"iso", "200"},
          {"focal", "18mm"},
          {"flash", "Flash did not fire"}},
         false},
    };
    for (const Expected& c : cases) {
        CExifInfo info;
        REQUIRE_FIXTURE(Fixture(c.file));
        ASSERT_TRUE(info.Load(Fixture(c.file))) << c.file;
        // The keys have to cover each name used in the table above, because at() throws for one it
        // does not know. The pointers belong to this info object and are read before it goes away.
        const std::map<std::string, const ExifTagInfo*> pointers = {
            {"make", info.Make()},
            {"model", info.Model()},
            {"artist", info.Artist()},
            {"copyright", info.Copyright()},
            {"date", info.DateTimeOriginal()},
            {"exposure", info.ExposureTime()},
            {"f", info.FNumber()},
            {"iso", info.IsoSpeed()},
            {"focal", info.FocalLength()},
            {"flash", info.Flash()},
            {"bias", info.ExposureBias()},
            {"light", info.LightSource()},
        };
        for (const auto& [name, value] : c.values)
            EXPECT_EQ(ValueOf(pointers.at(name)), value) << c.file << " " << name;
        EXPECT_EQ(info.FlashFired(), c.flashFired) << c.file;
    }
}

TEST(ExifInfo, DamagedMakerNotesReadWithoutCrash)
{
    TiffBlock b;
    using Note = std::function<std::vector<uint8_t>(TiffBlock&)>;
    const std::pair<const char*, Note> notes[] = {
        // A value whose offset lies far past the end of the file.
        {"offset past end",
         [](TiffBlock& block) {
             // Forty SHORTs need 80 bytes, too many for the entry's own field, so the decoder has
             // to judge the offset before it reads.
             block.Ifd({{1, EXIF_TYPE_SHORT, 40, {}, 0x7FFFFF00}});
             return std::vector<uint8_t>{};
         }},
        // A maker note inside the maker note, pointing at itself.
        {"note in note",
         [](TiffBlock& block) {
             // The offset of the note itself, used as the target of the inner entry: a reader that
             // followed nested notes without a limit would come back here endlessly.
             const uint32_t here = block.Size();
             block.Ifd(
                 {{37500, EXIF_TYPE_UNDEFINED, 200, {}, here}, {1, EXIF_TYPE_SHORT, 1, {1, 0}}});
             return std::vector<uint8_t>(200, 0);
         }},
        // A directory that claims 60000 entries.
        {"huge count",
         [](TiffBlock&) {
             // Low byte first, these are 0xEA60 = 60000 entries. They would take 720000 bytes,
             // while the note has four.
             return std::vector<uint8_t>{0x60, 0xEA, 0, 0};
         }},
        // A count whose byte size overflows 32 bits.
        {"overflowing count",
         [](TiffBlock& block) {
             // Eight bytes times 0x40000000 is 2 to the power of 33, whose low 32 bits are 0. A
             // size calculated in 32 bits would look empty and pass a range check, all the more as
             // offset 8 lies within the file.
             block.Ifd({{1, EXIF_TYPE_RATIONAL, 0x40000000, {}, 8}});
             return std::vector<uint8_t>{};
         }},
        // Nikon header whose directory offset points back into the header.
        {"nikon loop",
         [](TiffBlock&) {
             // Ten bytes of Nikon header are followed by a TIFF header whose directory offset is
             // 0, so the directory would start at the letters "II" and read them as its count.
             std::vector<uint8_t> note = {'N', 'i', 'k', 'o', 'n', 0, 2, 0, 0,
                                          0,   'I', 'I', 42,  0,   0, 0, 0, 0};
             // The filling makes every field behind the header as large as it can be, so entries
             // read from there have extreme types, counts and offsets.
             note.resize(64, 0xFF);
             return note;
         }},
        // An Olympus header followed by nothing.
        {"olympus truncated",
         [](TiffBlock&) { return std::vector<uint8_t>{'O', 'L', 'Y', 'M', 'P', 0, 1, 0, 9}; }},
        // A Fuji header whose directory offset lies past the note.
        {"fuji offset",
         [](TiffBlock&) {
             // The last four bytes are the offset, low byte first: 65535, in a note of twelve
             // bytes.
             return std::vector<uint8_t>{'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 0xFF, 0xFF, 0, 0};
         }},
    };
    // The make helps to choose the decoder, so each damaged note is run under several makes to
    // reach different ones.
    for (const char* make : {"Canon", "CASIO", "NIKON", "Other"}) {
        for (const auto& [what, note] : notes) {
            const std::string path = JpegFile(
                "damaged.jpg", make, {{33437, EXIF_TYPE_RATIONAL, 1, b.Rational(28, 10)}}, note);
            CExifInfo info;
            // The block stays readable whatever happened to the note.
            if (info.Load(path, false, false)) {
                // A load may fail here without failing the test, but if it succeeds, the tags
                // outside the note must be unharmed.
                EXPECT_EQ(ValueOf(info.Make()), make) << what;
                EXPECT_EQ(ValueOf(info.FNumber()), "f2.8") << what;
            }
        }
    }

    // The summary and the maker-note decoders over the same damage and over truncations of a
    // real note.
    std::vector<std::vector<uint8_t>> inputs;
    for (const auto& [what, note] : notes) {
        TiffBlock block;
        const uint32_t start = block.Size();
        // The callback runs before Append, so directories it writes itself come first and its
        // returned bytes follow, the same layout JpegFile makes.
        block.Append(note(block));
        const uint32_t exifIfd =
            block.Ifd({{37500, EXIF_TYPE_UNDEFINED, block.Size() - start, {}, start}});
        block.SetFirstIfd(block.Ifd({{271, EXIF_TYPE_ASCII, 6, TiffBlock::Ascii("Canon")},
                                     {34665, EXIF_TYPE_LONG, 1, block.Num(exifIfd, 4)}}));
        inputs.push_back(JpegWithExif(block.bytes));
    }
    // If the fixture cannot be opened, the loop below still runs over the inputs built above.
    if (FILE* file = std::fopen(Fixture("Canon.jpg").c_str(), "rb")) {
        std::vector<uint8_t> canon(8192);
        // Shrinks the buffer to what was read, so the cuts below do not reach into unread zeros.
        canon.resize(std::fread(canon.data(), 1, canon.size(), file));
        std::fclose(file);
        // The cuts are spread over the beginning of the file, so directories, entries and values
        // end at different places.
        for (size_t cut : {100, 400, 700, 1200, 2000, 3000})
            if (cut < canon.size())
                inputs.emplace_back(canon.begin(), canon.begin() + static_cast<long>(cut));
    }
    // There are no expectations in this loop: it passes if each input is read to the end without a
    // crash.
    for (const auto& input : inputs) {
        CExifInfo info;
        (void)info.Load(WriteFile("damaged.jpg", input), false, false);
        // Passes the whole file, from its JPEG marker on, as if it were a note, so the decoders
        // meet bytes that follow none of their layouts.
        DecodeAsMakerNote(input.data(), input.size());
    }
}
