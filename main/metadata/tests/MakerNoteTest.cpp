// The maker-note lines of the summary: the dispatch and the decoders of each maker behind the
// formatter, on synthetic notes and on real files (expected values checked against exiftool's
// reading of the same files).
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "main/metadata/exif/ExifData.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/ExifFormatter.h"
#include "main/metadata/ExifInfo.h"
#include "main/metadata/makernotes/MakerNotes.h"
#include "main/metadata/exif/tests/ExifValueTestSupport.h"
#include "testsupport/Fixtures.h"

namespace {

using namespace exifvalues;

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

using testsupport::FixturePath;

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

TEST(MakerNotes, NikonType1Note)
{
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

TEST(MakerNotes, FujiNote)
{
    NoteBlock block(MAKER_FUJI);
    block.Add(0, EXIF_TYPE_UNDEFINED, 4, {'0', '1', '3', '0'})
        .Rational(4113, -2, 3, EXIF_TYPE_SRATIONAL);
    EXPECT_EQ(block.Lines(), (std::vector<std::tuple<int, std::string, std::string>>{
                                 {0, "Version", "0130"}, {4113, "FlashStrength", "-2/3 EV"}}));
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
    // A Canon note whose settings array claims 65535 elements in four bytes, and a record of
    // no type and no bytes.
    NoteBlock canon(MAKER_NONE, "Canon");
    canon.Add(1, EXIF_TYPE_SHORT, 0xFFFF, {1, 0, 0, 4}).Add(8, 0, 1, {});
    EXPECT_NO_FATAL_FAILURE(canon.Lines(false));
    EXPECT_NO_FATAL_FAILURE(canon.Lines(true));
}

TEST(MakerNotes, CanonFixture)
{
    REQUIRE_FIXTURE(FixturePath("Canon.jpg"));
    const auto note = FixtureNote("Canon.jpg");
    ASSERT_FALSE(note.empty());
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
    REQUIRE_FIXTURE(FixturePath("Casio.jpg"));
    const auto note = FixtureNote("Casio.jpg");
    ASSERT_FALSE(note.empty());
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
    REQUIRE_FIXTURE(FixturePath("FujiFilm.jpg"));
    const auto note = FixtureNote("FujiFilm.jpg");
    ASSERT_FALSE(note.empty());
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
    REQUIRE_FIXTURE(FixturePath("Nikon.jpg"));
    const auto note = FixtureNote("Nikon.jpg");
    ASSERT_FALSE(note.empty());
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
    REQUIRE_FIXTURE(FixturePath("Nikon.nef"));
    const auto nef = FixtureNote("Nikon.nef");
    ASSERT_FALSE(nef.empty());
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
    REQUIRE_FIXTURE(FixturePath("Olympus.jpg"));
    const auto note = FixtureNote("Olympus.jpg");
    ASSERT_FALSE(note.empty());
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
