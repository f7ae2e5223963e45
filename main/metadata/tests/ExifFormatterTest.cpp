// Tag names and display lines of the shooting-data summary.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "main/metadata/exif/ExifData.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/ExifFormatter.h"
#include "main/metadata/ExifInfo.h"
#include "main/metadata/makernotes/MakerNotes.h"
#include "main/metadata/exif/tests/ExifValueTestSupport.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/ScopedLocale.h"

namespace {

using namespace exifvalues;

struct NameCase
{
    // The directory the tag is looked up in: 0 is IFD0, 1 the EXIF directory, 2 IFD1 and 3 the
    // maker note. The formatter's hidden scratch line carries 4, which has no table of its own.
    int ifd;
    int tag;
    const char* name;
};

}  // namespace

TEST(ExifFormatter, NameTablesHoldEveryName)
{
    // Names are compared letter by letter, so a change in the formatter's tables has to be
    // repeated here. Some tags, such as 282 and 531, are listed for both picture directories.
    const NameCase cases[] = {
        {0, 270, "Image Description"},
        {0, 271, "Make"},
        {0, 272, "Model"},
        {0, 274, "Orientation"},
        {0, 282, "XResolution"},
        {0, 283, "YResolution"},
        {0, 296, "ResolutionUnit"},
        {0, 305, "Software"},
        {0, 306, "DateTime"},
        {0, 315, "Artist"},
        {0, 318, "WhitePoint"},
        {0, 319, "PrimaryChromaticities"},
        {0, 529, "YCbCrCoefficients"},
        {0, 531, "YCbCrPositioning"},
        {0, 532, "ReferenceBlackWhite"},
        {0, 33432, "Copyright"},
        {1, 33434, "ExposureTime"},
        {1, 33437, "FNumber"},
        {1, 34850, "ExposureProgram"},
        {1, 34855, "ISOSpeedRatings"},
        {1, 36864, "ExifVersion"},
        {1, 36867, "DateTimeOriginal"},
        {1, 36868, "DateTimeDigitized"},
        {1, 37121, "ComponentsConfiguration"},
        {1, 37122, "CompressedBitsPerPixel"},
        {1, 37377, "ShutterSpeedValue"},
        {1, 37378, "ApertureValue"},
        {1, 37379, "BrightnessValue"},
        {1, 37380, "ExposureBiasValue"},
        {1, 37381, "MaxApertureValue"},
        {1, 37382, "SubjectDistance"},
        {1, 37383, "MeteringMode"},
        {1, 37384, "LightSource"},
        {1, 37385, "Flash"},
        {1, 37386, "FocalLength"},
        {1, 37500, "MakerNote"},
        {1, 37510, "UserComment"},
        {1, 37520, "SubsecTime"},
        {1, 37521, "SubsecTimeOriginal"},
        {1, 37522, "SubsecTimeDigitized"},
        {1, 40960, "FlashPixVersion"},
        {1, 40961, "ColorSpace"},
        {1, 40962, "ExifImageWidth"},
        {1, 40963, "ExifImageHeight"},
        {1, 40964, "RelatedSoundFile"},
        {1, 40965, "ExifInteroperabilityOffset"},
        {1, 41486, "FocalPlaneXResolution"},
        {1, 41487, "FocalPlaneYResolution"},
        {1, 41488, "FocalPlaneResolutionUnit"},
        {1, 41493, "ExposureIndex"},
        {1, 41495, "SensingMethod"},
        {1, 41728, "FileSource"},
        {1, 41729, "SceneType"},
        {1, 41730, "CFAPattern"},
        {1, 41985, "CustomRendered"},
        {1, 41986, "ExposureMode"},
        {1, 41987, "WhiteBalance"},
        {1, 41988, "DigitalZoomRatio"},
        {1, 41989, "FocalLengthIn35mmFilm"},
        {1, 41990, "SceneCaptureType"},
        {1, 41991, "GainControl"},
        {1, 41992, "Contrast"},
        {1, 41993, "Saturation"},
        {1, 41994, "Sharpness"},
        {1, 41995, "DeviceSettingDescription"},
        {1, 41996, "SubjectDistanceRange"},
        {1, 42016, "ImageUniqueID"},
        {2, 256, "ImageWidth"},
        {2, 257, "ImageLength"},
        {2, 258, "BitsPerSample"},
        {2, 259, "Compression"},
        {2, 262, "PhotometricInterpretation"},
        {2, 273, "StripOffsets"},
        {2, 277, "SamplesPerPixel"},
        {2, 278, "RowsPerStrip"},
        {2, 279, "StripByteConunts"},
        {2, 282, "XResolution"},
        {2, 283, "YResolution"},
        {2, 284, "PlanarConfiguration"},
        {2, 296, "ResolutionUnit"},
        {2, 513, "JpegIFOffset"},
        {2, 514, "JpegIFByteCount"},
        {2, 529, "YCbCrCoefficients"},
        {2, 530, "YCbCrSubSampling"},
        {2, 531, "YCbCrPositioning"},
        {2, 532, "ReferenceBlackWhite"},
        // A directory's table is asked first, then IFD0, EXIF and IFD1 in that order.
        {0, 33434, "ExposureTime"},
        {1, 271, "Make"},
        {0, 513, "JpegIFOffset"},
        {2, 270, "Image Description"},
        {4, 37385, "Flash"},
    };
    // An empty block is enough, because a name depends on the tag and the directory alone; only
    // directory 3 also asks the block for its maker kind.
    CExifFile empty;
    const ExifFormatter formatter(empty, true);
    for (const NameCase& c : cases)
        EXPECT_EQ(formatter.GetTagName(c.tag, c.ifd), c.name) << c.ifd << "/" << c.tag;
    // With unknown tags hidden, an empty name is the sign that a tag has none. The same holds for
    // directory 3 when no maker kind has been set.
    EXPECT_EQ(formatter.GetTagName(50000, 0), "");
    EXPECT_EQ(formatter.GetTagName(50000, 3), "");
}

// The TIFF tags that TIFF files and raw files carry in their first directory, and the lens
// tags of newer cameras, are named in every directory's lines.
TEST(ExifFormatter, StandardTiffTagsAreNamed)
{
    const NameCase cases[] = {
        {0, 254, "NewSubfileType"}, {0, 266, "FillOrder"},   {0, 297, "PageNumber"},
        {0, 317, "Predictor"},      {0, 330, "SubIFDs"},     {0, 338, "ExtraSamples"},
        {0, 339, "SampleFormat"},   {0, 34853, "GPSInfo"},   {0, 37398, "TIFF-EPStandardID"},
        {2, 254, "NewSubfileType"}, {2, 297, "PageNumber"},  {1, 42034, "LensSpecification"},
        {1, 42035, "LensMake"},     {1, 42036, "LensModel"},
    };
    CExifFile empty;
    // Unknown tags are shown here, so a tag missing from the tables comes back as its number and
    // the failure message says which one it was.
    const ExifFormatter formatter(empty, false);
    for (const NameCase& c : cases)
        EXPECT_EQ(formatter.GetTagName(c.tag, c.ifd), c.name) << c.ifd << "/" << c.tag;

    // No standard tag of the camera files shows by its number (maker notes aside).
    for (const char* name : {"ExifTool.tif", "Nikon.nef", "CanonRaw.cr2", "Canon.jpg", "GPS.jpg",
                             "Apple.jpg", "FujiFilm.jpg", "Olympus.jpg", "Sigma.jpg"}) {
        const std::string path = testsupport::FixturePath(name);
        REQUIRE_FIXTURE(path);
        CExifInfo info;
        ASSERT_TRUE(info.Load(path, false, false)) << name;
        // This loop can only find a tag without a name if such tags reach the summary; hidden ones
        // would slip past it unnoticed.
        for (const ExifTagInfo& line : info.Lines()) {
            // Maker tables cover only part of the tags a camera writes, so numbers are expected
            // among these lines.
            if (line.ifd == 3) continue;
            // Searching backwards from position 0 can match only at the very start, so this tests
            // for the prefix and ignores the word further inside a name.
            EXPECT_EQ(line.name.rfind("Unknown", 0), std::string::npos)
                << name << ": " << line.name;
        }
    }
}

TEST(ExifFormatter, UnknownTagsAreNamedByNumberWhenShown)
{
    CExifFile block;
    // The kind alone selects the table for directory 3; no note has to be present for the lookup.
    block.makerNoteKind = MAKER_OLYMPUS;
    const ExifFormatter formatter(block, false);
    // The number is shown in hexadecimal with at least four digits: 50000 is c350, and 271 below
    // is padded to 010f.
    EXPECT_EQ(formatter.GetTagName(50000, 0), "Unknown (0xc350)");
    // A maker-note tag the maker's table lacks is never looked up in the standard tables.
    EXPECT_EQ(formatter.GetTagName(271, 3), "Unknown (0x010f)");
    EXPECT_EQ(formatter.GetTagName(512, 3), "SpecialMode");
}

TEST(ExifFormatter, NumbersIgnoreTheDesktopLocale)
{
    // Qt applies the desktop's locale at start-up; value texts are fixed English texts.
    std::string fNumber, bias, simplified, zoom = "3/2";
    {
        // German numbers use a decimal comma, so a conversion that follows the locale would write
        // "f2,8". The inner block limits the locale to the calls under test.
        testsupport::ScopedLocale german(LC_NUMERIC, "de_DE.UTF-8");
        REQUIRE_LOCALE(german);
        // Each input has a result with a fraction, 28/10 = 2.8 or 25/10 = 2.5, since a whole
        // number would look the same in both locales.
        fNumber = Rational(33437, 28, 10);
        bias = Rational(37380, -1, 3, EXIF_TYPE_SRATIONAL);
        simplified = SimplifyRationalText("25/10");
        ApplyDigitalZoomRule(zoom);
    }
    EXPECT_EQ(fNumber, "f2.8");
    EXPECT_EQ(bias, "-0.33 EV");
    EXPECT_EQ(simplified, "2.5");
    EXPECT_EQ(zoom, "x 1.5");
}

TEST(ExifFormatter, BuildLinesListsTheDirectoriesInOrder)
{
    CExifFile block;
    block.littleEndian = true;
    block.SetTextTag(0, 271, "Maker");
    // Size and compression in IFD0 are left out of the summary, while the same two tags in IFD1
    // below are listed. The pointer to the EXIF directory (34665) is left out as well.
    block.SetIntegerTag(0, 256, 2, 640);
    block.SetIntegerTag(0, 259, 2, 6);
    block.SetIntegerTag(0, 34665, 4, 100);
    block.SetIntegerTag(0, 50000, 2, 1);
    // 0x18 has bit 0 clear, so the flash did not fire, and bits 3 and 4 set, which means auto
    // mode.
    block.SetIntegerTag(1, 37385, 2, 0x18);
    // The raw maker note and the interoperability entry after it have names, yet they give no
    // line, whether unknown tags are hidden or shown.
    block.SetTag(1, 37500, EXIF_TYPE_UNDEFINED, "abcd", 4);
    block.SetTag(1, 40965, EXIF_TYPE_UNDEFINED, "abcdef", 6);
    block.SetIntegerTag(2, 256, 2, 160);
    block.SetIntegerTag(2, 259, 2, 6);
    block.SetIntegerTag(2, 513, 4, 1234);

    CExifInfo hidden;
    ExifFormatter(block, true).BuildLines(hidden);
    std::vector<std::string> texts;
    // Joining directory, name and value into one text lets a single comparison check content and
    // order together.
    for (const ExifTagInfo& line : hidden.Lines())
        texts.push_back(std::to_string(line.ifd) + " " + line.name + "=" + line.value);
    const std::vector<std::string> expected = {
        "0 Make=Maker",        "1 Flash=Flash did not fire, auto mode",
        "2 ImageWidth=160",    "2 Compression=6",
        "2 JpegIFOffset=1234",
    };
    EXPECT_EQ(texts, expected);

    CExifInfo shown;
    ExifFormatter(block, false).BuildLines(shown);
    // The five lines from before plus tag 50000. The tags skipped by rule stay out even when
    // unknown ones are shown. It is an assertion because the next line reads index 1.
    ASSERT_EQ(shown.Lines().size(), 6u);
    // The unknown tag keeps its place within IFD0, after Make and before the EXIF lines.
    EXPECT_EQ(shown.Lines()[1].name, "Unknown (0xc350)");
}

TEST(ExifFormatter, HiddenTagsGetTheScratchLine)
{
    CExifFile block;
    ExifFormatter formatter(block, true);
    CExifInfo summary;
    // AddLine returns a usable line even for a tag it hides, so callers can write to the result
    // without asking whether the tag is shown.
    ExifTagInfo& line = formatter.AddLine(summary, 50000, 0, "x");
    line.value = "written";
    // Directory 4 marks the scratch line; what is written to it does not reach the summary.
    EXPECT_EQ(line.ifd, 4);
    EXPECT_TRUE(summary.Lines().empty());
    ExifTagInfo& shown = formatter.AddLine(summary, 271, 0, "Canon");
    EXPECT_EQ(shown.name, "Make");
    ASSERT_EQ(summary.Lines().size(), 1u);
    // Comparing addresses shows that the returned line is the stored one, so text written through
    // it later changes the summary.
    EXPECT_EQ(&summary.Lines()[0], &shown);
}
