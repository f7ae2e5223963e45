#include "main/media/ShowBuilder.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "imaging/formats/QvImageLoader.h"
#include "main/metadata/exif/ExifFile.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FreshSettings.h"

namespace {

std::string Write(const QTemporaryDir& dir, const std::string& name, int width, int height)
{
    const std::string path = dir.path().toStdString() + "/" + name;
    QImage picture(width, height, QImage::Format_RGB888);
    picture.fill(QColor(30, 120, 200));
    EXPECT_TRUE(picture.save(QString::fromStdString(path), "JPEG", 90));
    return path;
}

CqvImageHeader HeaderOf(const std::string& path)
{
    CqvImageLoader loader;
    return loader.ReadHeader(path);
}

}  // namespace

// How large pictures become: a PDF fits the screen by its limiting side whatever the action;
// the program shows resize only when asked, to the chosen length.
TEST(ShowBuilder, FitsPicturesToTheScreenOrTheChosenLength)
{
    struct Case
    {
        int type, action, resizeType, width, height, screenWidth, screenHeight;
        bool resize;
        int length;
    };
    const Case cases[] = {
        {kShowPdf, 0, 1, 4000, 3000, 1280, 1024, true, 1280},
        {kShowPdf, 0, 1, 3000, 4000, 1280, 1024, true, 1024},
        // Limited by the height: the longer side follows from the scale the height sets.
        {kShowPdf, 0, 1, 4000, 3000, 1440, 900, true, 1200},
        {kShowPdf, 0, 1, 2400, 1600, 1600, 1000, true, 1500},
        {kShowPdf, 0, 1, 1600, 2400, 1000, 1600, true, 1500},
        // A PDF picture that fits the screen keeps its size unless the action resizes it.
        {kShowPdf, 0, 1, 800, 600, 1280, 1024, false, 1024},
        {kShowProgram, 0, 1, 4000, 3000, 1280, 1024, false, 1024},
        {kShowProgram, 1, 0, 4000, 3000, 1280, 1024, true, 1600},
        {kShowScreensaver, 1, 2, 4000, 3000, 1280, 1024, true, 640},
        {kShowProgram, 1, 3, 4000, 3000, 1280, 1024, true, 640},
    };
    for (const Case& c : cases) {
        ShowOptions options;
        options.type = c.type;
        options.action = c.action;
        options.resizeType = c.resizeType;
        const ShowFit fit =
            FitShowPicture(options, c.width, c.height, {c.screenWidth, c.screenHeight});
        EXPECT_EQ(fit.resize, c.resize) << c.type << " " << c.width << "x" << c.height;
        EXPECT_EQ(fit.length, c.length) << c.type << " " << c.width << "x" << c.height;
    }
}

TEST(ShowBuilder, PreparesPicturesAsFittedJpegsAndMoviesAsCopies)
{
    QTemporaryDir dir;
    ShowOptions options;
    options.action = 1;
    options.resizeType = 1;
    const std::string large = Write(dir, "large.jpg", 2048, 1536);
    // A name that is not UTF-8 (Latin-1) is read by its bytes.
    const std::string latin1 = dir.path().toStdString() + "/caf\xe9.jpg";
    std::filesystem::copy_file(large, latin1);
    for (const std::string& source : {large, latin1}) {
        const std::string prepared = PrepareShowPicture(source, options, {});
        ASSERT_FALSE(prepared.empty()) << source;
        EXPECT_EQ(GetFileExtLower(prepared), ".jpg");
        const CqvImageHeader header = HeaderOf(prepared);
        EXPECT_EQ(header.width, 1024);
        EXPECT_EQ(header.height, 768);
        EXPECT_EQ(header.fileFormat, QV_FILE_JPEG);
        std::filesystem::remove(prepared);
    }
    std::filesystem::remove(latin1);  // Qt cannot remove what it cannot name

    // Never enlarged.
    const std::string small = Write(dir, "small.jpg", 320, 240);
    const std::string kept = PrepareShowPicture(small, options, {});
    EXPECT_EQ(HeaderOf(kept).width, 320);
    std::filesystem::remove(kept);

    // A movie goes into a program show unchanged, with its extension in lower case, and is
    // left out of a PDF show; a file that is neither is left out of both.
    const std::string movie = dir.path().toStdString() + "/clip.AVI";
    std::ofstream(movie, std::ios::binary) << "RIFF-not-really-a-movie";
    std::filesystem::permissions(movie, std::filesystem::perms::owner_read);
    const std::string copy = PrepareShowPicture(movie, options, {});
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(GetFileExtLower(copy), ".avi");
    EXPECT_EQ(testsupport::ReadWholeFile(copy), "RIFF-not-really-a-movie");
    EXPECT_TRUE((std::filesystem::status(copy).permissions() &
                 std::filesystem::perms::owner_write) != std::filesystem::perms::none);
    std::filesystem::remove(copy);
    options.type = kShowPdf;
    EXPECT_TRUE(PrepareShowPicture(movie, options, {}).empty());
    const std::string text = dir.path().toStdString() + "/notes.txt";
    std::ofstream(text) << "hello";
    options.type = kShowProgram;
    EXPECT_TRUE(PrepareShowPicture(text, options, {}).empty());
}

TEST(ShowBuilder, CarriesThePictureCommentWhenAsked)
{
    QTemporaryDir dir;
    const std::string source = Write(dir, "commented.jpg", 64, 48);
    {
        CExifFile exif;
        exif.SetUserComment("Beach at noon");
        ASSERT_TRUE(exif.SaveTo(source));
    }
    ShowOptions options;
    for (const bool show : {true, false}) {
        options.showComments = show;
        const std::string prepared = PrepareShowPicture(source, options, {});
        ASSERT_FALSE(prepared.empty());
        CExifFile exif;
        const bool hasExif = exif.Load(prepared);
        EXPECT_EQ(hasExif && exif.GetUserComment() == "Beach at noon", show);
        std::filesystem::remove(prepared);
    }
}

TEST(ShowBuilder, ShortensNamesForCds)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/media/My Holiday Photos.exe", "/media/MyHolida.exe"},
        {"/media/show.jpeg", "/media/show.jpe"},
        {"/media/SLIDESHW.EXE", "/media/SLIDESHW.EXE"},
        {"/media/a b.pdf", "/media/ab.pdf"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(CdFileName(path), expected) << path;
}

TEST(ShowBuilder, WritesAutorunNamingTheShow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(WriteAutorun(dir.path().toStdString() + "/SLIDESHW.PDF"));
    EXPECT_EQ(testsupport::ReadWholeFile(dir.path().toStdString() + "/autorun.inf"),
              "[AutoRun]\nopen=SLIDESHW.PDF\nicon=SLIDESHW.PDF,0\n");
    EXPECT_FALSE(WriteAutorun("/nonexistent-folder/show.exe"));
}

// The flags are one binary value of exactly one byte per effect; anything else reads as all on.
TEST(ShowBuilder, TransitionFlagsReadAsAllOnUnlessComplete)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    ShowOptions options;
    options.transitions.assign(kShowTransitionFlagCount, 0);
    options.transitions[7] = 1;
    ASSERT_TRUE(options.SaveTransitions());
    ShowOptions read;
    read.LoadTransitions();
    EXPECT_EQ(read.transitions, options.transitions);
    ASSERT_TRUE(app.WriteProfileBinary(kShowSection, "Transitions", std::string(100, '\0')));
    read.LoadTransitions();
    EXPECT_EQ(read.transitions, std::vector<uint8_t>(kShowTransitionFlagCount, 1));
}
