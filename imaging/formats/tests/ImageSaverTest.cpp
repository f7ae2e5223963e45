// What every saver shares: the picture's file is replaced only by a complete file, failures
// leave the folder as it was, and the dispatch by file-format code.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaver.h"
#include "imaging/formats/QvImageSaverBMP.h"
#include "imaging/formats/QvImageSaverGIF.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/formats/QvImageSaverPNG.h"
#include "imaging/formats/QvImageSaverTIFF.h"
#include "testsupport/SaverTestUtil.h"

namespace {

using savertest::FileNames;
using savertest::FreshDir;
using savertest::ReadBytes;
using savertest::WriteBytes;

// One row per saver. A format added to kSavers is picked up by each test that loops over the
// table; name only labels failures.
struct SaverCase
{
    const char* name;
    // Used in both directions: CreateImageSaver turns it into a saver, and ReadHeader must report
    // the same code for the written file.
    int fileFormat;
    const char* extension;
};

const SaverCase kSavers[] = {
    {"BMP", QV_FILE_BMP, ".bmp"},   {"JPEG", QV_FILE_JPEG, ".jpg"}, {"PNG", QV_FILE_PNG, ".png"},
    {"TIFF", QV_FILE_TIFF, ".tif"}, {"GIF", QV_FILE_GIF, ".gif"},
};

// Takes ownership of the saver that CreateImageSaver returns. Callers dereference the result
// without a check, so each code in kSavers must have a saver.
std::unique_ptr<CqvImageSaver> SaverFor(const SaverCase& c)
{
    return std::unique_ptr<CqvImageSaver>(CreateImageSaver(c.fileFormat));
}

// Not a picture in any of the formats, so a byte comparison shows whether a save touched the file.
const std::vector<unsigned char> kOldContent = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};

TEST(ImageSaver, MissingFolderFailsAndCreatesNothing)
{
    const std::string dir = FreshDir("missing");
    const ImagePtr image = savertest::PatternImage(QV_PIXEL_COLOR8, 5, 4);
    for (const SaverCase& c : kSavers) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(SaverFor(c)->Save(image.get(), dir + "/no/such/folder/picture" + c.extension));
        // Looks for the topmost missing folder, so creating even part of the path is noticed.
        EXPECT_FALSE(std::filesystem::exists(dir + "/no"));
    }
}

TEST(ImageSaver, ReadOnlyFileIsNeitherReplacedNorJoined)
{
    const std::string dir = FreshDir("readonly");
    const ImagePtr image = savertest::PatternImage(QV_PIXEL_COLOR8, 5, 4);
    for (const SaverCase& c : kSavers) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/picture" + c.extension;
        WriteBytes(path, kOldContent);
        // Only the file loses write permission. The folder stays writable, so a rename over the
        // file would still succeed; the saver itself has to refuse.
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        EXPECT_FALSE(SaverFor(c)->Save(image.get(), path));
        EXPECT_EQ(ReadBytes(path), kOldContent);
        // Comparing the whole folder listing also catches a temporary file left behind under any
        // name.
        EXPECT_EQ(FileNames(dir), std::set<std::string>{"picture" + std::string(c.extension)});
        // The next round expects to find only its own file name in the folder.
        std::filesystem::remove(path);
    }
}

TEST(ImageSaver, ReplacingKeepsModeAndLeavesNoTemporaryFile)
{
    const std::string dir = FreshDir("replace");
    const ImagePtr image = savertest::PatternImage(QV_PIXEL_COLOR8, 6, 3);
    CqvImageLoader loader;
    for (const SaverCase& c : kSavers) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/picture" + c.extension;
        WriteBytes(path, kOldContent);
        // 0640 differs from the 0644 a new file gets under the common umask 022, so the mode has
        // to come from the old file.
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        ASSERT_TRUE(SaverFor(c)->Save(image.get(), path));
        EXPECT_EQ(loader.ReadHeader(path).fileFormat, c.fileFormat);
        struct stat st
        {
        };
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        // The mask drops the file type bits: a regular file's 0100640 becomes 0640.
        EXPECT_EQ(st.st_mode & 07777, 0640u);
        EXPECT_EQ(FileNames(dir), std::set<std::string>{"picture" + std::string(c.extension)});
        std::filesystem::remove(path);
    }
}

TEST(ImageSaver, RefusedOrFailedWriteLeavesExistingFileUntouched)
{
    const std::string dir = FreshDir("refused");
    const std::string path = dir + "/picture.jpg";
    struct Case
    {
        const char* what;
        // The lambdas capture the images and path by reference and run only in the loop below,
        // after the old content is in place.
        std::function<bool()> save;
    };
    const ImagePtr wide = savertest::PatternImage(QV_PIXEL_COLOR16, 4, 4);
    // Wider than libjpeg's 65500 pixels: the encoder fails after the file was started.
    const ImagePtr tooWide(CreateImage(QV_PIXEL_GRAY8, 70000, 1));
    // The savers are called directly, so the .jpg name does not matter to the choice. The 70000
    // pixel width serves two rows: it also exceeds 65535, the most GIF's 16-bit size fields hold.
    const Case cases[] = {
        {"16-bit to JPEG", [&] { return CqvSaverJPEG().Save(wide.get(), path); }},
        {"16-bit to BMP", [&] { return CqvSaverBMP().Save(wide.get(), path); }},
        {"null image", [&] { return CqvSaverPNG().Save(nullptr, path); }},
        {"libjpeg error", [&] { return CqvSaverJPEG().Save(tooWide.get(), path); }},
        {"too wide for GIF", [&] { return CqvSaverGIF().Save(tooWide.get(), path); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Written afresh each round, so damage done by one case cannot show up in the next.
        WriteBytes(path, kOldContent);
        EXPECT_FALSE(c.save());
        EXPECT_EQ(ReadBytes(path), kOldContent);
        EXPECT_EQ(FileNames(dir), std::set<std::string>{"picture.jpg"});
    }
}

TEST(ImageSaver, NameAtTheLengthLimitStillSaves)
{
    const std::string dir = FreshDir("long-name");
    // 251 + 4 = 255 bytes, the usual limit for one file name. A temporary name made by adding a
    // suffix to this one would be too long to create.
    const std::string name = std::string(251, 'n') + ".png";
    const ImagePtr image = savertest::PatternImage(QV_PIXEL_GRAY8, 3, 3);
    ASSERT_TRUE(CqvSaverPNG().Save(image.get(), dir + "/" + name));
    EXPECT_EQ(FileNames(dir), std::set<std::string>{name});
}

TEST(ImageSaver, SymbolicLinkGivesWayAndTheFileItNamedStays)
{
    // The link may name a picture outside the folder the user chose: it stays byte for byte.
    const std::string dir = FreshDir("symlink");
    WriteBytes(dir + "/real.png", kOldContent);
    // The relative target is resolved from the link's own folder, so it names the real.png written
    // above.
    std::filesystem::create_symlink("real.png", dir + "/link.png");
    const ImagePtr image = savertest::PatternImage(QV_PIXEL_GRAY8, 3, 3);
    ASSERT_TRUE(CqvSaverPNG().Save(image.get(), dir + "/link.png"));
    EXPECT_FALSE(std::filesystem::is_symlink(dir + "/link.png"));
    CqvImageLoader loader;
    EXPECT_EQ(loader.ReadHeader(dir + "/link.png").fileFormat, QV_FILE_PNG);
    EXPECT_EQ(ReadBytes(dir + "/real.png"), kOldContent);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(FileNames(dir), (std::set<std::string>{"link.png", "real.png"}));
}

TEST(ImageSaver, SourceFormatPicksTheSaverOrRefuses)
{
    const std::string dir = FreshDir("source-format");
    CqvImageLoader loader;
    for (const SaverCase& c : kSavers) {
        SCOPED_TRACE(c.name);
        ImagePtr image = savertest::PatternImage(QV_PIXEL_COLOR8, 4, 4);
        // The dispatch goes by this field of the image.
        image->fileFormat = c.fileFormat;
        const std::string path = dir + "/picture" + c.extension;
        ASSERT_TRUE(SaveImageInSourceFormat(image.get(), path));
        EXPECT_EQ(loader.ReadHeader(path).fileFormat, c.fileFormat);
    }
    // Zero, three formats that have no saver, and an unknown number. The casts give the list a
    // single element type.
    for (int code : {0, int(QV_FILE_RAW), int(QV_FILE_PNM), int(QV_FILE_PSD), 42}) {
        ImagePtr image = savertest::PatternImage(QV_PIXEL_COLOR8, 4, 4);
        image->fileFormat = code;
        EXPECT_FALSE(SaveImageInSourceFormat(image.get(), dir + "/other"));
        EXPECT_EQ(CreateImageSaver(code), nullptr);
    }
    // All refused codes used this same path, so one check after the loop covers them.
    EXPECT_FALSE(std::filesystem::exists(dir + "/other"));
    EXPECT_FALSE(SaveImageInSourceFormat(nullptr, dir + "/other"));
}

}  // namespace
