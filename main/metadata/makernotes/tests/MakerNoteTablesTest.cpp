// The maker-note tables and value rules, and the dispatch driving a sink of its own: the
// decoders need nothing of the summary they normally fill.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "main/metadata/exif/ExifData.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/makernotes/MakerNotes.h"
#include "main/metadata/exif/tests/ExifValueTestSupport.h"

namespace {

using namespace exifvalues;

// (tag, value as formatted, expected word)
struct Replacement
{
    // Tag numbers have a meaning only within one maker's table: 3 is Quality under kind 2 and
    // ColorMode under kind 3.
    int tag;
    const char* from;
    const char* to;
};

// Keeps every call of the decoders: each line with the maker kind it was added under.
class RecordingSink : public MakerNoteSink
{
public:
    // Starting from the reader's kind means that a dispatch which announces none leaves its lines
    // under that kind, and the record shows it.
    explicit RecordingSink(int kind) : makerKind(kind) {}
    // Affects later lines only. Lines already kept hold the kind they were added under, so a
    // decoder that announces its kind too late shows up in the record.
    void SetMakerKind(int kind) override { makerKind = kind; }
    std::string& AddLine(int tag, const std::string& value) override
    {
        // Adding may move the vector's storage, so a reference handed out by an earlier call must
        // not be used after this one.
        lines.push_back({makerKind, tag, value});
        // The caller gets the stored text itself, not a copy: a decoder can add the raw value
        // first and rewrite it afterwards, and the record then holds the final text.
        return std::get<2>(lines.back());
    }

    int makerKind;
    std::vector<std::tuple<int, int, std::string>> lines;
};

}  // namespace

TEST(MakerNotes, MakerNameTables)
{
    // Under kind 6 the numbers are composed rather than read from the file: 257 is 256 + element 1
    // of the camera settings, 1031 is 1024 + element 7 of the shot info, and 2304 is tag 9 shifted
    // by eight bits.
    const std::tuple<int, int, const char*> cases[] = {
        {1, 512, "SpecialMode"},
        {1, 513, "JpegQual"},
        {1, 514, "Macro"},
        {1, 516, "DigitalZoom"},
        {1, 519, "SoftwareRelease"},
        {1, 520, "PictInfo"},
        {1, 521, "CameraID"},
        {2, 3, "Quality"},
        {2, 4, "ColorMode"},
        {2, 5, "ImageAdjustment"},
        {2, 6, "CCDSensitivity"},
        {2, 7, "WhiteBalance"},
        {2, 8, "Focus"},
        {2, 10, "DigitalZoom"},
        {2, 11, "Converter"},
        {3, 2, "ISOSetting"},
        {3, 3, "ColorMode"},
        {3, 4, "Quality"},
        {3, 5, "WhiteBalance"},
        {3, 6, "ImageSharpening"},
        {3, 7, "FocusMode"},
        {3, 8, "FlashSetting"},
        {3, 15, "ISOSelection"},
        {3, 16, "DataDump"},
        {3, 128, "ImageAdjustment"},
        {3, 130, "Adapter"},
        {3, 133, "ManualFocusDistance"},
        {3, 134, "DigitalZoom"},
        {3, 136, "AFFocusPosition"},
        {4, 1, "RecordingMode"},
        {4, 2, "Quality"},
        {4, 3, "FocusingMode"},
        {4, 4, "Flash Mode"},
        {4, 5, "FlashIntensity"},
        {4, 6, "ObjectDistance"},
        {4, 7, "WhiteBalance"},
        {4, 10, "DigitalZoom"},
        {4, 11, "Sharpness"},
        {4, 12, "Contrast"},
        {4, 13, "Saturation"},
        {4, 20, "CCD Sensitivity"},
        {5, 0, "Version"},
        {5, 4096, "Quality"},
        {5, 4097, "Sharpness"},
        {5, 4098, "WhiteBalance"},
        {5, 4099, "Color"},
        {5, 4100, "Tone"},
        {5, 4112, "FlashMode"},
        {5, 4113, "FlashStrength"},
        {5, 4128, "Macro"},
        {5, 4129, "Focusmode"},
        {5, 4144, "SlowSync"},
        {5, 4145, "PictureMode"},
        {5, 4352, "Bracketting"},
        {5, 4864, "BlurWarning"},
        {5, 4865, "FocusWarning"},
        {5, 4866, "AEWarning"},
        {6, 257, "MacroMode"},
        {6, 258, "Self-timer"},
        {6, 259, "ImageQuality"},
        {6, 260, "FlashMode"},
        {6, 261, "ContinuousDriveMode"},
        {6, 263, "FocusMode"},
        {6, 266, "ImageSize"},
        {6, 267, "EasyShootingMode"},
        {6, 268, "DigitalZoom"},
        {6, 269, "Contrast"},
        {6, 270, "Saturation"},
        {6, 272, "ISO"},
        {6, 273, "MeteringMode"},
        {6, 274, "FocusDistance[m]"},
        {6, 275, "AFPointSelected"},
        {6, 276, "ExposureMode"},
        {6, 279, "LongFocalLength"},
        {6, 280, "ShortFocalLength"},
        {6, 281, "FocalUnitsPerMm"},
        {6, 284, "FlashActivity"},
        {6, 285, "FlashDetails"},
        {6, 288, "FocusMode"},
        {6, 1031, "WhiteBalance"},
        {6, 1033, "SequenceNumber"},
        {6, 1038, "AFPointUsed"},
        {6, 1039, "FlashBias"},
        {6, 1043, "SubjectDistance"},
        {6, 1536, "ImageType"},
        {6, 1792, "FirmwareVersion"},
        {6, 2048, "ImageNumber"},
        {6, 2304, "OwnerName"},
        {6, 3072, "CameraSerialNumber"},
    };
    // EXPECT_STREQ compares the characters and accepts a null pointer, so a name missing from a
    // table is reported with its kind and tag instead of ending the run.
    for (const auto& [kind, tag, name] : cases)
        EXPECT_STREQ(MakerNoteTagName(kind, tag), name) << kind << "/" << tag;
    // The answer for an unknown kind is a null pointer, not an empty text, and callers have to
    // test for it.
    EXPECT_EQ(MakerNoteTagName(0, 1), nullptr);
    // Tag 271 lies between two named tags. It stays without a name even though the settings
    // decoder gives a value for element 15 (256 + 15).
    EXPECT_EQ(MakerNoteTagName(6, 271), nullptr);
    EXPECT_EQ(MakerNoteTagName(7, 3), nullptr);
}

TEST(MakerNotes, DigitalZoomRule)
{
    // The rule works on the quotient: 200/100 gives 2 and so "x 2", 3/2 gives "x 1.5". A quotient
    // of 1 or 0 means no enlargement and reads "Off", as does a zero denominator, which must not
    // be divided by. Text that is no fraction stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"0/100", "Off"}, {"100/100", "Off"}, {"200/100", "x 2"}, {"3/2", "x 1.5"},
        {"5/0", "Off"},   {"1", "1"},         {"abc", "abc"},
    };
    for (const auto& [from, to] : cases) {
        // The rule rewrites its argument in place, so each case needs a fresh copy.
        std::string text = from;
        ApplyDigitalZoomRule(text);
        EXPECT_EQ(text, to) << from;
    }
}

TEST(MakerNotes, NikonType1Replacements)
{
    // A code without an entry must come through unchanged, which the cases for tag 6 with "1" and
    // for tag 8 check. Tag 10 holds a ratio and gets the digital-zoom wording instead of a table
    // lookup.
    const Replacement cases[] = {
        {3, "1", "VGA Basic"},
        {3, "2", "VGA Normal"},
        {3, "3", "VGA Fine"},
        {3, "4", "SXGA Basic"},
        {3, "5", "SXGA Normal"},
        {3, "6", "SXGA Fine"},
        {4, "1", "Color"},
        {4, "2", "Monochrome"},
        {5, "0", "Normal"},
        {5, "1", "Bright+"},
        {5, "2", "Bright-"},
        {5, "3", "Contrast+"},
        {5, "4", "Contrast-"},
        {6, "0", "ISO 80"},
        {6, "2", "ISO 160"},
        {6, "4", "ISO 320"},
        {6, "5", "ISO 100"},
        {6, "1", "1"},
        {7, "0", "Auto"},
        {7, "1", "Preset"},
        {7, "2", "Daylight"},
        {7, "3", "Incandescence"},
        {7, "4", "Fluorescence"},
        {7, "5", "Cloudy"},
        {7, "6", "SpeedLight"},
        {10, "200/100", "x 2"},
        {11, "0", "Off"},
        {11, "1", "On"},
        {8, "1", "1"},
    };
    for (const Replacement& c : cases) {
        std::string text = c.from;
        ApplyNikon1Replacements(c.tag, text);
        EXPECT_EQ(text, c.to) << c.tag << "=" << c.from;
    }
}

TEST(MakerNotes, CasioReplacements)
{
    // Tag 10 is matched by whole numbers here, not by a ratio: 65536 is "Off", 65537 is "x2"
    // (without the space the ratio rule writes), and the next number, 65538, is already unknown
    // and stays. Tags 6 and 20 have no replacements, so their numbers pass through.
    const Replacement cases[] = {
        {1, "1", "Single Shutter"},
        {1, "2", "Panorama"},
        {1, "3", "Night Scene"},
        {1, "4", "Portrait"},
        {1, "5", "Landscape"},
        {2, "1", "Economy"},
        {2, "2", "Normal"},
        {2, "3", "Fine"},
        {2, "4", "4"},
        {3, "2", "Macro"},
        {3, "3", "Auto Focus"},
        {3, "4", "Manual Focus"},
        {3, "5", "Infinity"},
        {4, "1", "Auto"},
        {4, "2", "On"},
        {4, "3", "Off"},
        {4, "4", "Red-eye Reduction"},
        {5, "11", "Weak"},
        {5, "13", "Normal"},
        {5, "15", "Strong"},
        {7, "1", "Auto"},
        {7, "2", "Tungsten"},
        {7, "3", "Daylight"},
        {7, "4", "Fluorescent"},
        {7, "5", "Shade"},
        {7, "129", "Manual"},
        {6, "2", "2"},
        {10, "65536", "Off"},
        {10, "65537", "x2"},
        {10, "65538", "65538"},
        {11, "0", "Normal"},
        {11, "1", "Soft"},
        {11, "2", "Hard"},
        {12, "0", "Normal"},
        {12, "1", "Low"},
        {12, "2", "High"},
        {13, "0", "Normal"},
        {13, "1", "Low"},
        {13, "2", "High"},
        {20, "1", "1"},
    };
    for (const Replacement& c : cases) {
        std::string text = c.from;
        ApplyCasioReplacements(c.tag, text);
        EXPECT_EQ(text, c.to) << c.tag << "=" << c.from;
    }
}

TEST(MakerNotes, FujiReplacements)
{
    // Many of these codes are multiples of 256, with the low byte picking a variant: 768, 769 and
    // 770 are three kinds of fluorescent light, while 771 is unknown and stays a number. Tag 4113
    // is not looked up; its text only gains the unit, even for "0".
    const Replacement cases[] = {
        {4097, "1", "Soft"},
        {4097, "2", "Soft"},
        {4097, "3", "Normal"},
        {4097, "4", "Hard"},
        {4097, "5", "Hard"},
        {4098, "0", "Auto"},
        {4098, "256", "Daylight"},
        {4098, "512", "Cloudy"},
        {4098, "768", "Daylight Color-fluorescence"},
        {4098, "769", "Daywhite Color-fluorescence"},
        {4098, "770", "White-fluorescence"},
        {4098, "1024", "Incandescence"},
        {4098, "3840", "Custom"},
        {4098, "771", "771"},
        {4099, "0", "Normal"},
        {4099, "256", "High"},
        {4099, "512", "Low"},
        {4100, "0", "Normal"},
        {4100, "256", "High"},
        {4100, "512", "Low"},
        {4112, "0", "Auto"},
        {4112, "1", "On"},
        {4112, "2", "Off"},
        {4112, "3", "Red-eye reduction"},
        {4113, "-2/3", "-2/3 EV"},
        {4113, "0", "0 EV"},
        {4128, "0", "Off"},
        {4128, "1", "On"},
        {4144, "1", "On"},
        {4352, "1", "On"},
        {4864, "1", "On"},
        {4865, "0", "Off"},
        {4866, "1", "On"},
        {4129, "0", "Auto focus"},
        {4129, "1", "Manual focus"},
        {4145, "0", "Auto"},
        {4145, "1", "Portrait"},
        {4145, "2", "Landscape"},
        {4145, "4", "Sports"},
        {4145, "5", "Night scene"},
        {4145, "6", "Program AE"},
        {4145, "256", "Aperture prior AE"},
        {4145, "512", "Shutter prior AE"},
        {4145, "768", "Manual Exposure"},
        {4096, "1", "1"},
    };
    for (const Replacement& c : cases) {
        std::string text = c.from;
        ApplyFujiReplacements(c.tag, text);
        EXPECT_EQ(text, c.to) << c.tag << "=" << c.from;
    }
}

TEST(MakerNotes, CanonCameraSettings)
{
    // Runs the decoder over an array of SHORTs and returns its lines keyed by tag, so a test can
    // ask for one line without knowing its position. If two lines had the same tag, the later one
    // would win.
    auto settings = [](std::vector<int64_t> elements) {
        std::vector<uint8_t> bytes;
        for (int64_t v : elements) {
            // Only the low 16 bits are written, low byte first. A negative element is therefore
            // given as its unsigned pattern, such as 65535 for -1.
            bytes.push_back(static_cast<uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        }
        // The count follows the number of elements, so a shorter list really is a shorter array to
        // the decoder and not one with zeros at its end.
        ExifTagRecord record(1, EXIF_TYPE_SHORT, 3, static_cast<int>(elements.size()), bytes);
        std::map<int, std::string> lines;
        for (const CanonLine& line : DecodeCanonCameraSettings(ExifValueView::Of(record), true))
            lines[line.tag] = line.value;
        return lines;
    };
    // Element i of a 40-element array set to v, all others 0.
    auto element = [&](size_t i, int64_t v, size_t size = 40) {
        // Element i is listed under tag 256 + i. Looking up a tag that has no line yields an empty
        // text, so a missing line fails the comparison rather than throwing.
        std::vector<int64_t> elements(size, 0);
        elements[i] = v;
        return settings(elements)[static_cast<int>(256 + i)];
    };

    EXPECT_EQ(settings({80, 1}), (std::map<int, std::string>{{257, "On"}}));
    EXPECT_TRUE(settings({80}).empty());
    EXPECT_EQ(element(1, 2), "Off");
    EXPECT_EQ(element(2, 0), "0");
    // The self-timer counts tenths of a second, so 15 is 1.5 s and 100 is 10 s. Zero is shown as
    // the bare number.
    EXPECT_EQ(element(2, 15), "1.5 s");
    EXPECT_EQ(element(2, 100), "10 s");
    EXPECT_EQ(element(3, 5), "Superfine");
    EXPECT_EQ(element(3, 4), "Unknown");
    EXPECT_EQ(element(4, 16), "External flash");
    EXPECT_EQ(element(4, 5), "Auto + red-eye reduction");
    std::vector<int64_t> drive(40, 0);
    // The drive mode in element 5 depends on element 2: with the mode at 0, a running self-timer
    // turns "Single frame" into "Self-timer". Tag 261 is 256 + 5.
    drive[2] = 100;
    EXPECT_EQ(settings(drive)[261], "Self-timer");
    EXPECT_EQ(element(5, 0), "Single frame");
    EXPECT_EQ(element(5, 1), "Continuous");
    EXPECT_EQ(element(7, 6), "MF");
    EXPECT_EQ(element(10, 2), "Small");
    EXPECT_EQ(element(11, 10), "Macro / Close-Up");
    EXPECT_EQ(element(12, 2), "4x");
    // 65535 is -1 as a signed 16-bit number, one step below normal.
    EXPECT_EQ(element(13, 65535), "Low");
    EXPECT_EQ(element(15, 1), "High");
    // 16484 is 0x4064: the bit 0x4000 says that the rest is the ISO number itself, here 0x64 =
    // 100. Without that bit the value is a code, and code 17 also stands for 100.
    EXPECT_EQ(element(16, 16484), "100");
    EXPECT_EQ(element(16, 17), "100");
    EXPECT_EQ(element(16, 0), "0");
    EXPECT_EQ(element(16, 13), "Unknown");
    EXPECT_EQ(element(16, 14), "Auto Hi");
    EXPECT_EQ(element(17, 3), "Evaluative");
    EXPECT_EQ(element(18, 8), "Locked (pan mode)");
    EXPECT_EQ(element(19, 12291), "Center");
    EXPECT_EQ(element(20, 5), "A-DEP");
    EXPECT_EQ(element(28, 1), "Fired");
    // This element is a set of bits, tested in order of precedence. 0x6000 contains 0x2000, which
    // alone reads "Internal flash", so the external bit 0x4000 has to be asked first. A value with
    // none of the known bits is "Unknown".
    EXPECT_EQ(element(29, 0x6000), "External E-TTL");
    EXPECT_EQ(element(29, 0x2000), "Internal flash");
    EXPECT_EQ(element(29, 0x0800), "FP Sync used");
    EXPECT_EQ(element(29, 0x0080), "2nd curtain sync used");
    EXPECT_EQ(element(29, 0x0010), "FP Sync enabled");
    EXPECT_EQ(element(29, 0x0001), "Unknown");
    EXPECT_EQ(element(32, 1), "Continuous");
    // Elements without a table of words show their plain number.
    EXPECT_EQ(element(6, 7), "7");
    EXPECT_EQ(element(25, 1000), "1000");

    std::vector<int64_t> focal(40, 0);
    // The focal length needs two elements: 7400 units divided by 1000 units per millimetre, from
    // element 25, gives 7.4 mm.
    focal[23] = 7400;
    focal[25] = 1000;
    EXPECT_EQ(settings(focal)[279], "7.4 mm");
    // Cutting the array to 24 elements keeps the length in element 23 but drops the divisor, so
    // the decoder must notice the end of the array before it reads element 25.
    focal.resize(24);
    EXPECT_EQ(settings(focal)[279], "7400 focal units");
    // Zero focal units cannot convert: the raw units are shown.
    focal.resize(40);
    focal[25] = 0;
    EXPECT_EQ(settings(focal)[279], "7400 focal units");
}

TEST(MakerNotes, CanonShotInfoAndNumbers)
{
    auto shot = [](size_t i, int64_t v) {
        std::vector<uint8_t> bytes(2 * 20, 0);
        bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
        ExifTagRecord record(4, EXIF_TYPE_SHORT, 3, 20, bytes);
        for (const CanonLine& line : DecodeCanonShotInfo(ExifValueView::Of(record), true))
            if (line.tag == static_cast<int>(1024 + i)) return line.value;
        return std::string("<none>");
    };
    const std::pair<int64_t, const char*> whiteBalance[] = {
        {0, "Auto"},        {1, "Sunny"}, {2, "Cloudy"}, {3, "Tungsten"},
        {4, "Flourescent"}, {5, "Flash"}, {6, "Custom"}, {7, "Unknown"}};
    for (const auto& [v, text] : whiteBalance) EXPECT_EQ(shot(7, v), text);
    // The values are signed thirty-seconds of an EV: 65472 - 65536 = -64, which is -2 EV. The
    // thirds are matched by code and not calculated, since 12/32 would be 0.375 and not 0.33. A
    // step such as 8 that no code covers is "Unknown".
    const std::pair<int64_t, const char*> bias[] = {
        {65472, "-2 EV"}, {65484, "-1.67 EV"}, {65488, "-1.50 EV"}, {65492, "-1.33 EV"},
        {65504, "-1 EV"}, {65516, "-0.67 EV"}, {65520, "-0.50 EV"}, {65524, "-0.33 EV"},
        {0, "0 EV"},      {12, "0.33 EV"},     {16, "0.50 EV"},     {20, "0.67 EV"},
        {32, "1 EV"},     {44, "1.33 EV"},     {48, "1.50 EV"},     {52, "1.67 EV"},
        {64, "2 EV"},     {8, "Unknown"},
    };
    for (const auto& [v, text] : bias) EXPECT_EQ(shot(15, v), text);
    EXPECT_EQ(shot(9, 3), "3");
    EXPECT_EQ(shot(19, 250), "250");

    std::string text;
    // 1001234 divided by 1000 gives 1001 and leaves 234, which is filled up to four digits.
    ExifTagRecord number(8, EXIF_TYPE_LONG, 3, 1, Pack({1001234}, 4));
    ASSERT_TRUE(CanonImageNumberText(ExifValueView::Of(number), true, text));
    EXPECT_EQ(text, "1001-0234");
    // Three bytes are too few for one LONG, so the function has to report failure and not read
    // past the value.
    ExifTagRecord shortNumber(8, EXIF_TYPE_LONG, 3, 1, {1, 2, 3});
    EXPECT_FALSE(CanonImageNumberText(ExifValueView::Of(shortNumber), true, text));
    ExifTagRecord serial(12, EXIF_TYPE_LONG, 3, 1, Pack({0x00AB12CD}, 4));
    ASSERT_TRUE(CanonSerialNumberText(ExifValueView::Of(serial), true, text));
    EXPECT_EQ(text, "001200205");
}

TEST(MakerNotes, DispatchTellsTheSinkTheKindBeforeTheLines)
{
    struct Case
    {
        // MAKER_NONE means the reader recognised no header, which leaves the choice of decoder to
        // the make.
        int readerKind;
        const char* make;
        int kind;           // the kind every line is added under
        const char* value;  // tag 2 as its decoder leaves it
    };
    // Tag 2 holds the SHORTs 0 and 400: Nikon's newer layout reads the ISO setting from them,
    // Casio's quality table knows no such text, Canon lists the tag shifted by eight bits.
    const Case cases[] = {
        {MAKER_NONE, "NIKON CORPORATION", MAKER_NIKON3, "400"},
        {MAKER_NONE, "CASIO", MAKER_CASIO, "0 / 400"},
        {MAKER_NONE, "Canon", MAKER_CANON, "0 / 400"},
        // A kind the reader recognised wins over the make.
        {MAKER_OLYMPUS, "Canon", MAKER_OLYMPUS, "0 / 400"},
        // No decoder: the plain listing under the kind the block had.
        {MAKER_NONE, "Pentax", MAKER_NONE, "0 / 400"},
        {MAKER_NONE, "", MAKER_NONE, "0 / 400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make);
        CExifFile block;
        // An empty make writes no tag at all, so the last case covers a block without a Make line.
        if (*c.make) block.SetTextTag(0, 271, c.make);
        // Packed in the byte order the block declares for its note, so the two numbers read as 0
        // and 400 whatever that order is.
        block.makerNote.push_back(std::make_unique<ExifTagRecord>(
            2, EXIF_TYPE_SHORT, 3, 2, Pack({0, 400}, 2, block.makerNoteLittleEndian)));
        RecordingSink sink(c.readerKind);
        DecodeMakerNote(block, c.readerKind, sink);
        // An assertion, because the next line reads the first element.
        ASSERT_EQ(sink.lines.size(), 1u);
        const auto& [kind, tag, value] = sink.lines[0];
        EXPECT_EQ(kind, c.kind);
        // Canon's tag 2 becomes 2 * 256 = 512; the other decoders keep the number as it is.
        EXPECT_EQ(tag, c.kind == MAKER_CANON ? 512 : 2);
        EXPECT_EQ(value, c.value);
    }
}
