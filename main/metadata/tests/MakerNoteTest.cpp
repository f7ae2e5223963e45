// Maker-note dispatch and the decoders of each maker, on synthetic notes and on real files
// (expected values checked against exiftool's reading of the same files).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/FileUtils.h"
#include "main/metadata/ExifData.h"
#include "main/metadata/ExifFile.h"
#include "main/metadata/ExifFormatter.h"
#include "main/metadata/ExifInfo.h"
#include "main/metadata/MakerNotes.h"

namespace {

std::vector<uint8_t> Pack(const std::vector<int64_t>& values, int size, bool le = true)
{
    std::vector<uint8_t> bytes;
    for (int64_t v : values) {
        uint8_t b[4];
        EncodeInteger(b, size, le, static_cast<uint32_t>(v));
        bytes.insert(bytes.end(), b, b + size);
    }
    return bytes;
}

// A block whose maker note holds the given records (maker-note directory 3).
struct NoteBlock
{
    CExifFile file;

    NoteBlock(int kind, const std::string& make = "", bool le = true)
    {
        file.littleEndian = le;
        file.makerNoteLittleEndian = le;
        file.makerNoteKind = kind;
        if (!make.empty()) file.SetTextTag(0, 271, make);
    }
    NoteBlock& Add(int tag, int type, int count, std::vector<uint8_t> bytes)
    {
        file.makerNote.push_back(
            std::make_unique<ExifTagRecord>(tag, type, 3, count, std::move(bytes)));
        return *this;
    }
    NoteBlock& Short(int tag, const std::vector<int64_t>& values)
    {
        std::vector<uint8_t> bytes = Pack(values, 2, file.makerNoteLittleEndian);
        const int count = static_cast<int>(values.size());
        while (bytes.size() < 4) bytes.push_back(0);
        return Add(tag, EXIF_TYPE_SHORT, count, bytes);
    }
    NoteBlock& Long(int tag, const std::vector<int64_t>& values)
    {
        return Add(tag, EXIF_TYPE_LONG, static_cast<int>(values.size()),
                   Pack(values, 4, file.makerNoteLittleEndian));
    }
    NoteBlock& Rational(int tag, int64_t n, int64_t d, int type = EXIF_TYPE_RATIONAL)
    {
        return Add(tag, type, 1, Pack({n, d}, 4, file.makerNoteLittleEndian));
    }
    NoteBlock& Text(int tag, const std::string& text, int type = EXIF_TYPE_ASCII)
    {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        bytes.push_back(0);
        return Add(tag, type, static_cast<int>(bytes.size()), bytes);
    }

    // The maker-note lines as (tag, name, value).
    std::vector<std::tuple<int, std::string, std::string>> Lines(bool hide = true) const
    {
        CExifInfo summary;
        ExifFormatter formatter(file, hide);
        formatter.BuildLines(summary);
        std::vector<std::tuple<int, std::string, std::string>> lines;
        for (const ExifTagInfo& line : summary.Lines())
            if (line.ifd == 3) lines.emplace_back(line.tag, line.name, line.value);
        return lines;
    }
    std::string Value(int tag) const
    {
        for (const auto& [lineTag, name, value] : Lines(false))
            if (lineTag == tag) return value;
        return "<none>";
    }
};

// (tag, value as formatted, expected word)
struct Replacement
{
    int tag;
    const char* from;
    const char* to;
};

std::string FixturePath(const char* name)
{
    return std::string(LUMBRA_SOURCE_DIR) + "/../shared/fixtures/camera/" + name;
}

// The maker-note lines of a real file by name.
std::map<std::string, std::string> FixtureNote(const char* name)
{
    std::map<std::string, std::string> values;
    CExifInfo info;
    if (!info.Load(FixturePath(name), true, true)) return values;
    for (const ExifTagInfo& line : info.Lines())
        if (line.ifd == 3) values.emplace(line.name, line.value);
    return values;
}

}  // namespace

TEST(MakerNotes, MakerNameTables)
{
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
    for (const auto& [kind, tag, name] : cases)
        EXPECT_STREQ(MakerNoteTagName(kind, tag), name) << kind << "/" << tag;
    EXPECT_EQ(MakerNoteTagName(0, 1), nullptr);
    EXPECT_EQ(MakerNoteTagName(6, 271), nullptr);
    EXPECT_EQ(MakerNoteTagName(7, 3), nullptr);
}

TEST(MakerNotes, DigitalZoomRule)
{
    const std::pair<const char*, const char*> cases[] = {
        {"0/100", "Off"}, {"100/100", "Off"}, {"200/100", "x 2"}, {"3/2", "x 1.5"},
        {"5/0", "Off"},   {"1", "1"},         {"abc", "abc"},
    };
    for (const auto& [from, to] : cases) {
        std::string text = from;
        ApplyDigitalZoomRule(text);
        EXPECT_EQ(text, to) << from;
    }
}

TEST(MakerNotes, OlympusNote)
{
    NoteBlock block(MAKER_OLYMPUS);
    block.Long(512, {3, 1, 2});
    EXPECT_EQ(block.Value(512), "Panorama (Right to Left)");

    const std::pair<std::vector<int64_t>, const char*> modes[] = {
        {{0, 0, 0}, "Normal"},
        {{2, 0, 0}, "Fast"},
        {{3, 1}, "Panorama"},
        {{3, 1, 1}, "Panorama (Left to Right)"},
        {{3, 1, 3}, "Panorama (Bottom to Top)"},
        {{3, 1, 4}, "Panorama (Top to Bottom)"},
        {{3, 1, 9}, "Panorama"},
        {{1, 0, 0}, "1 / 0 / 0"},
    };
    for (const auto& [values, text] : modes) {
        NoteBlock mode(MAKER_OLYMPUS);
        mode.Long(512, values);
        EXPECT_EQ(mode.Value(512), text);
    }

    // A count that promises a third value the bytes lack reads the mode alone.
    NoteBlock damaged(MAKER_OLYMPUS);
    damaged.Add(512, EXIF_TYPE_LONG, 3, Pack({3, 1}, 4));
    EXPECT_EQ(damaged.Value(512), "Panorama");

    NoteBlock rest(MAKER_OLYMPUS);
    rest.Short(513, {1}).Short(514, {1}).Rational(516, 200, 100).Text(521, "ID  ");
    EXPECT_EQ(rest.Value(513), "SQ");
    EXPECT_EQ(rest.Value(514), "On");
    EXPECT_EQ(rest.Value(516), "x 2");
    EXPECT_EQ(rest.Value(521), "ID");
    const std::pair<int, const char*> qualities[] = {{2, "HQ"}, {3, "SHQ"}, {4, "4"}};
    for (const auto& [value, text] : qualities) {
        NoteBlock quality(MAKER_OLYMPUS);
        quality.Short(513, {value});
        EXPECT_EQ(quality.Value(513), text);
    }
}

TEST(MakerNotes, NikonType1Replacements)
{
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
    // The decoder runs them on the trimmed value of each tag.
    NoteBlock block(MAKER_NIKON1);
    block.Short(6, {2}).Text(8, "AF-S  ");
    EXPECT_EQ(block.Value(6), "ISO 160");
    EXPECT_EQ(block.Value(8), "AF-S");
}

TEST(MakerNotes, NikonType3Note)
{
    NoteBlock block(MAKER_NIKON3);
    block.Short(2, {0, 400}).Rational(134, 150, 100).Text(4, "FINE ");
    EXPECT_EQ(block.Value(2), "400");
    EXPECT_EQ(block.Value(134), "x 1.5");
    EXPECT_EQ(block.Value(4), "FINE");
    NoteBlock single(MAKER_NIKON3);
    single.Short(2, {400});
    EXPECT_EQ(single.Value(2), "400");
}

TEST(MakerNotes, DispatchByCameraMake)
{
    // A plain note of a Nikon camera is decoded and named as the newer Nikon layout.
    NoteBlock nikon(MAKER_NONE, "NIKON CORPORATION");
    nikon.Short(2, {0, 800});
    EXPECT_EQ(nikon.Lines(),
              (std::vector<std::tuple<int, std::string, std::string>>{{2, "ISOSetting", "800"}}));

    NoteBlock casio(MAKER_NONE, "CASIO COMPUTER CO.,LTD");
    casio.Short(2, {2});
    EXPECT_EQ(casio.Value(2), "Normal");

    NoteBlock canon(MAKER_NONE, "Canon");
    canon.Short(1, {4, 1});
    EXPECT_EQ(canon.Value(257), "On");

    // An unknown make lists the note tag by tag, or shows nothing with hidden unknown tags.
    NoteBlock other(MAKER_NONE, "Pentax");
    other.Short(2, {5}).Text(3, "x");
    EXPECT_TRUE(other.Lines(true).empty());
    EXPECT_EQ(other.Lines(false), (std::vector<std::tuple<int, std::string, std::string>>{
                                      {2, "Unknown (0x0002)", "5"}, {3, "Unknown (0x0003)", "x"}}));

    NoteBlock noMake(MAKER_NONE);
    noMake.Short(2, {5});
    EXPECT_EQ(noMake.Lines(false).size(), 1u);
}

TEST(MakerNotes, CasioReplacements)
{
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
    NoteBlock block(MAKER_FUJI);
    block.Add(0, EXIF_TYPE_UNDEFINED, 4, {'0', '1', '3', '0'}).Rational(4113, -2, 3, EXIF_TYPE_SRATIONAL);
    EXPECT_EQ(block.Lines(), (std::vector<std::tuple<int, std::string, std::string>>{
                                 {0, "Version", "0130"}, {4113, "FlashStrength", "-2/3 EV"}}));
}

TEST(MakerNotes, CanonCameraSettings)
{
    auto settings = [](std::vector<int64_t> elements) {
        std::vector<uint8_t> bytes;
        for (int64_t v : elements) {
            bytes.push_back(static_cast<uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        }
        ExifTagRecord record(1, EXIF_TYPE_SHORT, 3, static_cast<int>(elements.size()), bytes);
        std::map<int, std::string> lines;
        for (const CanonLine& line : DecodeCanonCameraSettings(ExifValueView::Of(record), true))
            lines[line.tag] = line.value;
        return lines;
    };
    // Element i of a 40-element array set to v, all others 0.
    auto element = [&](size_t i, int64_t v, size_t size = 40) {
        std::vector<int64_t> elements(size, 0);
        elements[i] = v;
        return settings(elements)[static_cast<int>(256 + i)];
    };

    EXPECT_EQ(settings({80, 1}), (std::map<int, std::string>{{257, "On"}}));
    EXPECT_TRUE(settings({80}).empty());
    EXPECT_EQ(element(1, 2), "Off");
    EXPECT_EQ(element(2, 0), "0");
    EXPECT_EQ(element(2, 15), "1.5 s");
    EXPECT_EQ(element(2, 100), "10 s");
    EXPECT_EQ(element(3, 5), "Superfine");
    EXPECT_EQ(element(3, 4), "Unknown");
    EXPECT_EQ(element(4, 16), "External flash");
    EXPECT_EQ(element(4, 5), "Auto + red-eye reduction");
    std::vector<int64_t> drive(40, 0);
    drive[2] = 100;
    EXPECT_EQ(settings(drive)[261], "Self-timer");
    EXPECT_EQ(element(5, 0), "Single frame");
    EXPECT_EQ(element(5, 1), "Continuous");
    EXPECT_EQ(element(7, 6), "MF");
    EXPECT_EQ(element(10, 2), "Small");
    EXPECT_EQ(element(11, 10), "Macro / Close-Up");
    EXPECT_EQ(element(12, 2), "4x");
    EXPECT_EQ(element(13, 65535), "Low");
    EXPECT_EQ(element(15, 1), "High");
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
    EXPECT_EQ(element(29, 0x6000), "External E-TTL");
    EXPECT_EQ(element(29, 0x2000), "Internal flash");
    EXPECT_EQ(element(29, 0x0800), "FP Sync used");
    EXPECT_EQ(element(29, 0x0080), "2nd curtain sync used");
    EXPECT_EQ(element(29, 0x0010), "FP Sync enabled");
    EXPECT_EQ(element(29, 0x0001), "Unknown");
    EXPECT_EQ(element(32, 1), "Continuous");
    EXPECT_EQ(element(6, 7), "7");
    EXPECT_EQ(element(25, 1000), "1000");

    std::vector<int64_t> focal(40, 0);
    focal[23] = 7400;
    focal[25] = 1000;
    EXPECT_EQ(settings(focal)[279], "7.4 mm");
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
    ExifTagRecord number(8, EXIF_TYPE_LONG, 3, 1, Pack({1001234}, 4));
    ASSERT_TRUE(CanonImageNumberText(ExifValueView::Of(number), true, text));
    EXPECT_EQ(text, "1001-0234");
    ExifTagRecord shortNumber(8, EXIF_TYPE_LONG, 3, 1, {1, 2, 3});
    EXPECT_FALSE(CanonImageNumberText(ExifValueView::Of(shortNumber), true, text));
    ExifTagRecord serial(12, EXIF_TYPE_LONG, 3, 1, Pack({0x00AB12CD}, 4));
    ASSERT_TRUE(CanonSerialNumberText(ExifValueView::Of(serial), true, text));
    EXPECT_EQ(text, "001200205");
}

TEST(MakerNotes, CanonNoteLines)
{
    NoteBlock block(MAKER_NONE, "Canon");
    std::vector<int64_t> settings(16, 0);
    settings[1] = 1;
    settings[15] = 1;
    std::vector<uint8_t> bytes;
    for (int64_t v : settings) {
        bytes.push_back(static_cast<uint8_t>(v));
        bytes.push_back(0);
    }
    block.Add(1, EXIF_TYPE_SHORT, 16, bytes)
        .Text(6, "IMG:PowerShot")
        .Text(2, "x")
        .Long(8, {1001234})
        .Add(12, EXIF_TYPE_BYTE, 2, {1, 2});
    const auto lines = block.Lines(true);
    std::vector<int> tags;
    for (const auto& line : lines) tags.push_back(std::get<0>(line));
    // Element 15 and note tag 2 have no name; a serial number needs four data bytes.
    EXPECT_EQ(tags, (std::vector<int>{257, 258, 259, 260, 261, 263, 266, 267, 268, 269, 270, 1536,
                                      2048}));
    EXPECT_EQ(block.Value(1536), "IMG:PowerShot");
    EXPECT_EQ(block.Value(512), "x");
    EXPECT_EQ(block.Value(2048), "1001-0234");
    EXPECT_EQ(block.Value(271), "High");
    EXPECT_EQ(block.Value(3072), "<none>");
}

TEST(MakerNotes, DamagedRecordsReadOnlyTheirBytes)
{
    // Counts that promise more than the bytes hold, empty data and odd types: every decoder
    // lists what is there and nothing more.
    for (int kind = 0; kind <= 6; ++kind) {
        static const char* kMakes[] = {"", "", "", "", "CASIO", "", "Canon"};
        NoteBlock block(kind == 4 || kind == 6 ? 0 : kind, kMakes[kind]);
        block.Add(1, EXIF_TYPE_SHORT, 5000, {1, 0})
            .Add(4, EXIF_TYPE_SHORT, 100000, {})
            .Add(8, EXIF_TYPE_LONG, 1, {1})
            .Add(12, EXIF_TYPE_LONG, 1, {})
            .Add(512, EXIF_TYPE_LONG, 3, {3})
            .Add(2, EXIF_TYPE_RATIONAL, 7, {1, 2, 3})
            .Add(516, EXIF_TYPE_RATIONAL, 1, {})
            .Add(4113, EXIF_TYPE_SRATIONAL, 2, {0, 0, 0, 0, 0, 0, 0})
            .Add(7, 0, 3, {1, 2})
            .Add(9, EXIF_TYPE_ASCII, -1, {});
        EXPECT_NO_FATAL_FAILURE(block.Lines(false));
    }
    const uint8_t fuzz[] = {6, 3, 0, 1, 3, 0xFF, 0xFF, 4, 1, 0, 0, 4, 0, 8, 0, 1, 0, 2};
    EXPECT_EQ(FuzzMakerNotes(fuzz, sizeof fuzz), 0);
    EXPECT_EQ(FuzzMakerNotes(fuzz, 1), 0);
}

TEST(MakerNotes, CanonFixture)
{
    const auto note = FixtureNote("Canon.jpg");
    if (note.empty()) GTEST_SKIP() << "fixture Canon.jpg missing";
    // exiftool: ContinuousDrive Continuous, CanonImageSize Large, EasyMode Manual, Contrast and
    // Saturation +1, MeteringMode Center-weighted average, CanonExposureMode Manual,
    // Max/MinFocalLength 55/18 mm, FocalUnits 1/mm, FlashActivity 0, WhiteBalance Auto,
    // SequenceNumber 0, FlashExposureComp 0, CanonImageType, CanonFirmwareVersion, OwnerName.
    const std::map<std::string, std::string> expected = {
        {"ContinuousDriveMode", "Continuous"},
        {"ImageSize", "Large"},
        {"EasyShootingMode", "Manual"},
        {"Contrast", "High"},
        {"Saturation", "High"},
        {"MeteringMode", "Center-weighted"},
        {"ExposureMode", "Manual"},
        {"LongFocalLength", "55 mm"},
        {"ShortFocalLength", "18 mm"},
        {"FocalUnitsPerMm", "1"},
        {"FlashActivity", "Did not fire"},
        {"WhiteBalance", "Auto"},
        {"SequenceNumber", "0"},
        {"FlashBias", "0 EV"},
        {"ImageType", "CRW:EOS DIGITAL REBEL CMOS RAW"},
        {"FirmwareVersion", "Firmware Version 1.1.1"},
        {"OwnerName", "Phil Harvey"},
        // exiftool's FileNumber 118-1861 and SerialNumber 0560018150 are the same numbers,
        // 1181861 and 560018150 (0x216132E6), in this program's layouts.
        {"ImageNumber", "1181-0861"},
        {"CameraSerialNumber", "003200230"},
    };
    for (const auto& [name, value] : expected) {
        const auto it = note.find(name);
        ASSERT_NE(it, note.end()) << name;
        EXPECT_EQ(it->second, value) << name;
    }
}

TEST(MakerNotes, CasioFixture)
{
    const auto note = FixtureNote("Casio.jpg");
    if (note.empty()) GTEST_SKIP() << "fixture Casio.jpg missing";
    // exiftool: RecordingMode Single Shutter, Quality Fine, FocusMode Auto, FlashMode Red-eye
    // Reduction, FlashIntensity Normal, ObjectDistance 2.5 m, WhiteBalance Auto, DigitalZoom
    // Off, Sharpness/Contrast/Saturation Normal, ISO 64.
    const std::map<std::string, std::string> expected = {
        {"RecordingMode", "Single Shutter"},
        {"Quality", "Fine"},
        {"FocusingMode", "Auto Focus"},
        {"Flash Mode", "Red-eye Reduction"},
        {"FlashIntensity", "Normal"},
        {"ObjectDistance", "2500"},
        {"WhiteBalance", "Auto"},
        {"DigitalZoom", "Off"},
        {"Sharpness", "Normal"},
        {"Contrast", "Normal"},
        {"Saturation", "Normal"},
        {"CCD Sensitivity", "64"},
    };
    EXPECT_EQ(note, expected);
}

TEST(MakerNotes, FujiFixture)
{
    const auto note = FixtureNote("FujiFilm.jpg");
    if (note.empty()) GTEST_SKIP() << "fixture FujiFilm.jpg missing";
    // exiftool -n: Version 0130, Quality NORMAL, Sharpness 3, WhiteBalance 0, FujiFlashMode 3,
    // FlashExposureComp 0 (stored 0/10), Macro, SlowSync, AutoBracketing and the warnings 0,
    // FocusMode 0, PictureMode 0.
    const std::map<std::string, std::string> expected = {
        {"Version", "0130"},
        {"Quality", "NORMAL"},
        {"Sharpness", "Normal"},
        {"WhiteBalance", "Auto"},
        {"FlashMode", "Red-eye reduction"},
        {"FlashStrength", "0/10 EV"},
        {"Macro", "Off"},
        {"Focusmode", "Auto focus"},
        {"SlowSync", "Off"},
        {"PictureMode", "Auto"},
        {"Bracketting", "Off"},
        {"BlurWarning", "Off"},
        {"FocusWarning", "Off"},
        {"AEWarning", "Off"},
    };
    EXPECT_EQ(note, expected);
}

TEST(MakerNotes, NikonFixtures)
{
    const auto note = FixtureNote("Nikon.jpg");
    if (note.empty()) GTEST_SKIP() << "fixture Nikon.jpg missing";
    // exiftool: ISO 0 (stored 0 0), ColorMode COLOR, Quality FINE, WhiteBalance AUTO,
    // Sharpness AUTO, FocusMode AF-C, ISOSelection AUTO, ImageAdjustment NORMAL,
    // AuxiliaryLens OFF, DigitalZoom 1.
    const std::map<std::string, std::string> expected = {
        {"ISOSetting", "0"},      {"ColorMode", "COLOR"},        {"Quality", "FINE"},
        {"WhiteBalance", "AUTO"}, {"ImageSharpening", "AUTO"},   {"FocusMode", "AF-C"},
        {"ISOSelection", "AUTO"}, {"ImageAdjustment", "NORMAL"}, {"Adapter", "OFF"},
        {"DigitalZoom", "Off"},
    };
    for (const auto& [name, value] : expected) {
        const auto it = note.find(name);
        ASSERT_NE(it, note.end()) << name;
        EXPECT_EQ(it->second, value) << name;
    }

    // The D70's raw file: a note with its own TIFF header. exiftool: ISO 200, Quality RAW,
    // WhiteBalance AUTO, Sharpness NONE, FocusMode AF-S.
    const auto nef = FixtureNote("Nikon.nef");
    if (nef.empty()) GTEST_SKIP() << "fixture Nikon.nef missing";
    for (const auto& [name, value] : std::map<std::string, std::string>{{"ISOSetting", "200"},
                                                                        {"Quality", "RAW"},
                                                                        {"WhiteBalance", "AUTO"},
                                                                        {"ImageSharpening", "NONE"},
                                                                        {"FocusMode", "AF-S"}}) {
        const auto it = nef.find(name);
        ASSERT_NE(it, nef.end()) << name;
        EXPECT_EQ(it->second, value) << name;
    }
}

TEST(MakerNotes, OlympusFixture)
{
    const auto note = FixtureNote("Olympus.jpg");
    if (note.empty()) GTEST_SKIP() << "fixture Olympus.jpg missing";
    // exiftool: SpecialMode Normal, Quality SQ, Macro Off, DigitalZoom 0, CameraType SR951,
    // CameraID OLYMPUS DIGITAL CAMERA.
    const std::map<std::string, std::string> expected = {
        {"SpecialMode", "Normal"},
        {"JpegQual", "SQ"},
        {"Macro", "Off"},
        {"DigitalZoom", "Off"},
        {"SoftwareRelease", "SR951"},
        {"PictInfo", "[pictureInfo] Resolution=1 [Camera Info] Type=SR951"},
        // UNDEFINED bytes show as text up to the first zero: the padding is not shown.
        {"CameraID", "OLYMPUS DIGITAL CAMERA"},
    };
    EXPECT_EQ(note, expected);
}
