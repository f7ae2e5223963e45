// Saving EXIF into pictures as a user meets it: a thumbnail directory that also describes the
// camera keeps its thumbnail, and a block made from nothing holds what readers require and
// draws no warning.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/exif/tests/ExifTestSupport.h"
#include "testsupport/ToolOutput.h"

using namespace exiftest;

namespace {

// exiftool's binary value of a tag (with -b), as bytes.
Bytes ExiftoolBinary(const std::string& path, const std::string& tag)
{
    // Calls RunTool directly because Exiftool() appends standard error, which would mix messages
    // into the binary value.
    const std::string out = testsupport::RunTool(
        "exiftool", {"-b", QString::fromStdString("-" + tag), QString::fromStdString(path)});
    return Bytes(out.begin(), out.end());
}

// exiftool's validation warnings, one per line (without its summary line).
std::string ValidationWarnings(const std::string& path)
{
    std::istringstream lines(
        Exiftool({"-validate", "-warning", "-a", "-s", QString::fromStdString(path)}));
    std::string warnings;
    // Exiftool() also returns standard error, so a failure to read the file shows up here as a
    // warning. A clean file leaves the result empty.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Validate ", 0) != 0) warnings += line + "\n";
    return warnings;
}

TEST(ExifSave, ThumbnailDirectoryThatAlsoNamesTheCameraKeepsItsThumbnail)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("ifd1-camera");
    const std::string path = folder + "/p.jpg";
    const std::string thumb = folder + "/t.jpg";
    WriteBytes(path, MakeJpeg(64, 48));
    WriteBytes(thumb, MakeJpeg(32, 24));
    // Some cameras repeat make, model and date in the thumbnail's directory.
    Exiftool({"-q", "-overwrite_original", QString::fromStdString("-ThumbnailImage<=" + thumb),
              "-IFD1:Make=Cam", "-IFD1:Model=M1", "-IFD1:ModifyDate=2020:01:02 03:04:05",
              "-Make=Cam", QString::fromStdString(path)});
    const Bytes thumbnail = ExiftoolBinary(path, "ThumbnailImage");
    // Confirms the starting point before the code under test touches the file: the embedded
    // thumbnail equals the source picture byte for byte.
    ASSERT_EQ(thumbnail, ReadBytes(thumb));

    // The file is not restored between rounds, so the second one loads what the first one saved,
    // and losses would add up.
    for (const bool withArtist : {false, true}) {
        SCOPED_TRACE(withArtist ? "artist set" : "unchanged");
        CExifFile exif;
        ASSERT_TRUE(exif.Load(path));
        EXPECT_TRUE(exif.HasThumbnail());
        // Tag 315 in directory 0 is Artist. The other round saves with no edit at all, so a plain
        // load and save must preserve the thumbnail too.
        if (withArtist) exif.SetTextTag(0, 315, "Someone");
        ASSERT_TRUE(exif.Save());
        EXPECT_EQ(ExiftoolBinary(path, "ThumbnailImage"), thumbnail);
        // Model was given only to IFD1, so this value can't come from the main directory.
        EXPECT_EQ(ExiftoolValue(path, "IFD1:Model"), "M1");
        EXPECT_EQ(ExiftoolValue(path, "IFD1:ModifyDate"), "2020:01:02 03:04:05");
    }
}

TEST(ExifSave, BlockMadeFromNothingHoldsWhatReadersRequire)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("fresh-block");
    struct Case
    {
        const char* name;
        bool jfif;
        int components;
        bool thumbnail;
        const char* resolution;  // XResolution as exiftool reads it (dots per inch)
    };
    // Without a JFIF header there is no density to take over, and the expected resolution is the
    // EXIF default of 72.
    const Case cases[] = {
        {"colour, JFIF at 300 dpi", true, 3, false, "300"},
        {"grey, no JFIF", false, 1, false, "72"},
        {"with a thumbnail", true, 3, true, "300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/p.jpg";
        Bytes jpeg = MakeJpeg(200, 120, c.jfif, c.components);
        if (c.jfif) {
            // JFIF density: unit 1 (dots per inch), 300 by 300.
            ASSERT_EQ(std::memcmp(&jpeg[6], "JFIF", 4), 0);
            // After SOI, marker and length (6 bytes) come the five of "JFIF" with its zero and two
            // of version, which puts the unit at 13 and the densities at 14 and 16. They are
            // big-endian: 0x012C is 300.
            jpeg[13] = 1;
            jpeg[14] = 1;
            jpeg[15] = 0x2C;
            jpeg[16] = 1;
            jpeg[17] = 0x2C;
        }
        WriteBytes(path, jpeg);
        // The picture must validate without warnings before the save, so that a warning afterwards
        // can be blamed on the new block.
        ASSERT_EQ(ValidationWarnings(path), "");

        CExifFile exif;
        // Load returns false because the picture has no EXIF, yet the object stays usable: the tag
        // set next and Save create the block.
        EXPECT_FALSE(exif.Load(path));
        exif.SetTextTag(0, 315, "A. Photographer");
        if (c.thumbnail) exif.RebuildThumbnail(true, path);
        ASSERT_TRUE(exif.Save());
        EXPECT_EQ(ValidationWarnings(path), "");
        // Compares everything from the start of scan on with the bytes in memory, which shows the
        // picture was not encoded again.
        EXPECT_EQ(ScanData(ReadBytes(path)), ScanData(jpeg));
        // With -s3 the values come bare, one a line in the order asked, and an absent tag gives no
        // line, so a missing field breaks the comparison. Only the resolution varies by case; the
        // grey picture must report the same components as the colour ones.
        EXPECT_EQ(
            Exiftool({"-s3", "-n", "-XResolution", "-ResolutionUnit", "-ExifVersion",
                      "-FlashpixVersion", "-ColorSpace", "-ComponentsConfiguration",
                      "-YCbCrPositioning", "-ExifImageWidth", "-Artist",
                      QString::fromStdString(path)}),
            std::string(c.resolution) + "\n2\n0230\n0100\n1\n1 2 3 0\n1\n200\nA. Photographer\n");
    }
}

TEST(ExifSave, CameraTiffDrawsNoNewWarning)
{
    REQUIRE_TOOL("exiftool");
    const std::string folder = TempFolder("tiff-validate");
    const std::string path = CopyFixture("ExifTool.tif", folder);
    ASSERT_EQ(ValidationWarnings(path), "");
    // Both rounds save to the same copy, so the second also tests a TIFF this code has already
    // rewritten.
    for (const bool withArtist : {false, true}) {
        SCOPED_TRACE(withArtist ? "artist set" : "unchanged");
        CExifFile exif;
        ASSERT_TRUE(exif.Load(path));
        if (withArtist) exif.SetTextTag(0, 315, "A. Photographer");
        ASSERT_TRUE(exif.Save());
        EXPECT_EQ(ValidationWarnings(path), "");
    }
    // The artist round runs last, so its value must be in the final file.
    EXPECT_EQ(ExiftoolValue(path, "Artist"), "A. Photographer");
}

}  // namespace
