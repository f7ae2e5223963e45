// Saving EXIF into pictures as a user meets it: a thumbnail directory that also describes the
// camera keeps its thumbnail, a block made from nothing holds what readers require and draws
// no warning, a symbolic link stays a link, and pictures this library only reads are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include "main/metadata/ExifFile.h"
#include "main/metadata/IptcData.h"
#include "main/metadata/tests/ExifTestSupport.h"

using namespace exiftest;

namespace {

// exiftool's binary value of a tag (with -b), as bytes.
Bytes ExiftoolBinary(const std::string& path, const std::string& tag)
{
    // Runs exiftool directly rather than through the Exiftool helper, since a thumbnail is raw
    // bytes: the output goes from QByteArray to Bytes by its length, so NUL bytes inside it
    // survive.
    QProcess process;
    process.start("exiftool",
                  {"-b", QString::fromStdString("-" + tag), QString::fromStdString(path)});
    // Blocks for up to 60 seconds; without the wait, the read below would return only what had
    // arrived so far.
    process.waitForFinished(60000);
    const QByteArray out = process.readAllStandardOutput();
    return Bytes(out.begin(), out.end());
}

// exiftool's validation warnings, one per line (without its summary line).
std::string ValidationWarnings(const std::string& path)
{
    // -a also prints warnings that share a tag name, so a second warning is not hidden behind the
    // first.
    std::istringstream lines(
        Exiftool({"-validate", "-warning", "-a", "-s", QString::fromStdString(path)}));
    std::string warnings;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test. A
    // picture without warnings gives an empty string, which is what the tests compare with.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Validate ", 0) != 0) warnings += line + "\n";
    return warnings;
}

// The thumbnail's directory here holds Make, Model and ModifyDate besides the thumbnail, tags
// usually found in the main directory. Saving must keep both the image bytes and these tags.
TEST(ExifSave, ThumbnailDirectoryThatAlsoNamesTheCameraKeepsItsThumbnail)
{
    ASSERT_TRUE(HaveExiftool());
    const std::string folder = TempFolder("ifd1-camera");
    const std::string path = folder + "/p.jpg";
    const std::string thumb = folder + "/t.jpg";
    WriteBytes(path, MakeJpeg(64, 48));
    WriteBytes(thumb, MakeJpeg(32, 24));
    // Some cameras repeat make, model and date in the thumbnail's directory.
    Exiftool({"-q", "-overwrite_original", QString::fromStdString("-ThumbnailImage<=" + thumb),
              "-IFD1:Make=Cam", "-IFD1:Model=M1", "-IFD1:ModifyDate=2020:01:02 03:04:05",
              "-Make=Cam", QString::fromStdString(path)});
    // The reference is taken before this library writes anything, and the check below proves that
    // exiftool really embedded the thumbnail.
    const Bytes thumbnail = ExiftoolBinary(path, "ThumbnailImage");
    ASSERT_EQ(thumbnail, ReadBytes(thumb));

    // Both rounds save the same file, so the second loads what the first wrote: first a plain
    // rewrite, then one where the block grows by an artist text.
    for (const bool withArtist : {false, true}) {
        SCOPED_TRACE(withArtist ? "artist set" : "unchanged");
        CExifFile exif;
        ASSERT_TRUE(exif.Load(path));
        EXPECT_TRUE(exif.HasThumbnail());
        if (withArtist) exif.SetTextTag(0, 315, "Someone");
        ASSERT_TRUE(exif.Save());
        EXPECT_EQ(ExiftoolBinary(path, "ThumbnailImage"), thumbnail);
        EXPECT_EQ(ExiftoolValue(path, "IFD1:Model"), "M1");
        EXPECT_EQ(ExiftoolValue(path, "IFD1:ModifyDate"), "2020:01:02 03:04:05");
    }
}

// Starts from JPEGs without EXIF, sets only an artist, and checks that the saved block also has
// the resolution, version, colour and size tags listed at the end.
TEST(ExifSave, BlockMadeFromNothingHoldsWhatReadersRequire)
{
    ASSERT_TRUE(HaveExiftool());
    const std::string folder = TempFolder("fresh-block");
    struct Case
    {
        const char* name;
        bool jfif;
        int components;
        bool thumbnail;
        const char* resolution;  // XResolution as exiftool reads it (dots per inch)
    };
    // The resolution follows the JFIF density where there is one; the grey picture has no JFIF
    // segment and is expected to get 72.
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
            jpeg[13] = 1;
            // The density is two big-endian bytes: 0x01 0x2C is 1 * 256 + 44 = 300, first for X,
            // then for Y.
            jpeg[14] = 1;
            jpeg[15] = 0x2C;
            jpeg[16] = 1;
            jpeg[17] = 0x2C;
        }
        WriteBytes(path, jpeg);
        // The bare picture draws no warning, so one that appears after saving comes from the new
        // block.
        ASSERT_EQ(ValidationWarnings(path), "");

        CExifFile exif;
        // Load reports false because the picture has no EXIF yet, but the object stays usable: the
        // tag set next is saved into this same path.
        EXPECT_FALSE(exif.Load(path));
        exif.SetTextTag(0, 315, "A. Photographer");
        if (c.thumbnail) exif.RebuildThumbnail(true, path);
        ASSERT_TRUE(exif.Save());
        EXPECT_EQ(ValidationWarnings(path), "");
        // The compressed image data must come through byte for byte; only metadata may change.
        EXPECT_EQ(ScanData(ReadBytes(path)), ScanData(jpeg));
        // With -s3 each value stands alone on its line, in the order of the options, and a missing
        // tag prints no line, so one comparison covers both presence and value. The 200 is the
        // width given to MakeJpeg.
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
    ASSERT_TRUE(HaveExiftool());
    const std::string folder = TempFolder("tiff-validate");
    const std::string path = CopyFixture("ExifTool.tif", folder);
    // The fixture must start without warnings, or the checks after each save would prove nothing.
    ASSERT_EQ(ValidationWarnings(path), "");
    for (const bool withArtist : {false, true}) {
        SCOPED_TRACE(withArtist ? "artist set" : "unchanged");
        CExifFile exif;
        ASSERT_TRUE(exif.Load(path));
        if (withArtist) exif.SetTextTag(0, 315, "A. Photographer");
        ASSERT_TRUE(exif.Save());
        EXPECT_EQ(ValidationWarnings(path), "");
    }
    EXPECT_EQ(ExiftoolValue(path, "Artist"), "A. Photographer");
}

// Every file in a folder, by name.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted to be comparable with a
    // literal list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ExifSave, SavingThroughASymbolicLinkWritesTheFileItNames)
{
    ASSERT_TRUE(HaveExiftool());
    const std::string folder = TempFolder("symlink");
    const std::string pictures = folder + "/pictures";
    const std::string links = folder + "/links";
    std::filesystem::create_directories(pictures);
    std::filesystem::create_directories(links);
    const std::string real = CopyFixture("Canon.jpg", pictures);
    const std::string link = links + "/photo.jpg";
    // A relative target is resolved from the link's own folder, so it starts at links and goes up
    // one level to reach pictures.
    std::filesystem::create_symlink("../pictures/Canon.jpg", link);

    // Each way of saving: EXIF into the picture, into another path, IPTC, removing EXIF.
    using Save = std::function<bool()>;
    // The order matters: the first two steps need EXIF to load, so removing it comes last. Each
    // step must also change the file, hence the different texts.
    const std::pair<const char*, Save> saves[] = {
        {"Save",
         [&] {
             CExifFile exif;
             if (!exif.Load(link)) return false;
             exif.SetTextTag(0, 315, "Through the link");
             return exif.Save();
         }},
        {"SaveTo",
         [&] {
             CExifFile exif;
             if (!exif.Load(real)) return false;
             exif.SetTextTag(0, 33432, "Copied through the link");
             return exif.SaveTo(link);
         }},
        {"IPTC",
         [&] {
             CIptcData iptc;
             iptc.Load(link);
             iptc.fileName = link;
             iptc.SetText(120, "Caption through the link");
             return iptc.Save();
         }},
        {"RemoveExif", [&] { return RemoveExif(link); }},
    };
    for (const auto& [name, save] : saves) {
        SCOPED_TRACE(name);
        // Read anew for each step, so every save is compared with the result of the one before it.
        const Bytes before = ReadBytes(real);
        ASSERT_TRUE(save());
        // is_symlink looks at the link itself. A save that renamed a finished file over this path
        // would leave a regular file here and the picture unchanged.
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link), "../pictures/Canon.jpg");
        EXPECT_NE(ReadBytes(real), before);
        EXPECT_EQ(ScanData(ReadBytes(real)), ScanData(before));
        // No temporary file is left beside the link or the picture.
        EXPECT_EQ(FolderEntries(links), std::vector<std::string>{"photo.jpg"});
        EXPECT_EQ(FolderEntries(pictures), std::vector<std::string>{"Canon.jpg"});
    }
    EXPECT_EQ(ExiftoolValue(real, "Artist"), "");  // EXIF removed last
    // The caption was written before EXIF was removed, so this also shows that RemoveExif leaves
    // IPTC in place.
    EXPECT_EQ(ExiftoolValue(real, "Caption-Abstract"), "Caption through the link");
}

TEST(ExifSave, PicturesTheLibraryOnlyReadsAreRefused)
{
    ASSERT_TRUE(HaveExiftool());
    const std::string folder = TempFolder("read-only");
    struct Case
    {
        const char* fixture;
        const char* name;
    };
    const Case cases[] = {
        {"Nikon.nef", "Nikon.nef"},
        {"CanonRaw.cr2", "CanonRaw.cr2"},
        {"FujiFilm.raf", "FujiFilm.raf"},
        {"Minolta.mrw", "Minolta.mrw"},
        // A TIFF by content: a DNG by its name, by its version tag, and a raw file renamed.
        {"ExifTool.tif", "Picture.dng"},
        {"ExifTool.tif", "DngVersion.tif"},
        {"Nikon.nef", "Renamed.tif"},
    };
    const std::string jpeg = CopyFixture("Canon.jpg", folder);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "/" + c.name;
        std::filesystem::copy_file(FixturePath(c.fixture), path);
        // copy_file carries over the fixture's permissions. Making the copy writable lets exiftool
        // edit it and ensures that a refusal below is not merely due to the file mode.
        std::filesystem::permissions(
            path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        if (std::string(c.name) == "DngVersion.tif")
            Exiftool(
                {"-q", "-overwrite_original", "-DNGVersion=1.4.0.0", QString::fromStdString(path)});
        // Taken after the version tag is added, so the final comparison sees only what this
        // library does.
        const Bytes before = ReadBytes(path);

        CExifFile exif;
        ASSERT_TRUE(exif.Load(path));
        EXPECT_TRUE(exif.IsReadOnly());
        EXPECT_TRUE(CExifFile::IsReadOnlyPicture(path));
        exif.SetTextTag(0, 315, "Not written");
        EXPECT_FALSE(exif.Save());
        EXPECT_FALSE(exif.WriteTo(folder + "/out.tif", path));
        // The target decides here: EXIF loaded from an ordinary JPEG must not be written into a
        // read-only picture either.
        CExifFile other;
        ASSERT_TRUE(other.Load(jpeg));
        EXPECT_FALSE(other.SaveTo(path));
        CIptcData iptc;
        iptc.fileName = path;
        iptc.SetText(120, "Not written");
        EXPECT_FALSE(iptc.Save());
        EXPECT_EQ(ReadBytes(path), before);
        EXPECT_FALSE(std::filesystem::exists(folder + "/out.tif"));
    }
    EXPECT_FALSE(CExifFile::IsReadOnlyPicture(jpeg));
    // The same TIFF under its own name and without a DNG version tag is writable, so those two
    // marks alone make the difference in the cases above.
    EXPECT_FALSE(CExifFile::IsReadOnlyPicture(FixturePath("ExifTool.tif")));
    // Only the pictures are left.
    EXPECT_EQ(FolderEntries(folder).size(), std::size(cases) + 1);
}

}  // namespace
