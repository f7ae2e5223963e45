// The dead-pixel repair: the keys of real camera files, the choice of a map, and repairs of
// JPEG files with a real camera's EXIF by each file option, checked with djpeg and exiftool.
#include <gtest/gtest.h>

#include <QProcess>
#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/formats/QvImageSaverPNG.h"
#include "imaging/ops/QvDeadPixels.h"
#include "main/core/FileHelpers.h"
#include "main/editing/DeadPixelsMgr.h"
#include "main/editing/tests/DeadPixelPictures.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ToolOutput.h"

using namespace deadpixeltest;
namespace fs = std::filesystem;

namespace {

std::string ExifToolValue(const std::string& path, const char* tag)
{
    return QByteArray::fromStdString(
               testsupport::RunTool("exiftool",
                                    {"-s3", QString("-") + tag, QString::fromStdString(path)}))
        .trimmed()
        .toStdString();
}

// Records what a repair reports and cancels it when the progress names a chosen file.
class RecordingRepairPrompts : public IDeadPixelRepairPrompts
{
public:
    void StartProgress(int count) override { range = count; }
    void SetProgressText(const std::string& fileName) override
    {
        if (fileName == cancelAt) cancelled = true;
    }
    void AdvanceProgress() override { ++position; }
    void EndProgress() override { ended = true; }
    void ReportCopyFailed(const std::string& baseName) override { copyFailed.push_back(baseName); }
    void ReportDamaged(const std::vector<std::string>& paths) override { damaged = paths; }
    bool IsCancelled() override { return cancelled; }

    std::string cancelAt;
    bool cancelled = false;
    int range = 0;
    int position = 0;
    bool ended = false;
    std::vector<std::string> copyFailed;
    std::vector<std::string> damaged;
};

class DeadPixelRepair : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        REQUIRE_TOOL("djpeg");
        REQUIRE_TOOL("exiftool");
        REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
        folder = CreateTempFolder();
        exif = ExifSegmentOf("Canon.jpg");
        ASSERT_FALSE(exif.empty());
        photo = folder + "/photo.jpg";
        WriteJpegWithExif(photo, Scene(true), exif);
        const std::string dark = folder + "/dark.jpg";
        WriteJpegWithExif(dark, DarkFrame(), exif);

        // The map as the map editor makes it: the stuck pixels of the dark frame, for this
        // camera and kind.
        int mode = DEAD_PIXEL_MODE_DARK_SHOT;
        const DeadPixelMap map = MapOfFrame(dark, mode);
        ASSERT_EQ(map.pixels, HotPixels());
        manager.Maps() = {map};
        manager.ReloadOptions();
    }
    void TearDown() override
    {
        if (!folder.empty()) (void)DeleteFolderTree(folder);
    }

    // The hot pixels are gone: each is near the scene without them; every other pixel within
    // JPEG tolerance of the picture before the repair.
    void ExpectRepaired(const std::string& repaired, const std::string& before)
    {
        const std::string clean = folder + "/clean.jpg";
        WriteJpegWithExif(clean, Scene(false), exif);
        const Decoded after = Djpeg(repaired), old = Djpeg(before), reference = Djpeg(clean);
        ASSERT_EQ(after.width, 320);
        ASSERT_EQ(old.width, 320);
        std::vector<bool> hot(320 * 240, false);
        for (const PixelPosition& p : HotPixels()) {
            hot[p.y * 320 + p.x] = true;
            int lit = 0;
            for (int k = 0; k < 3; ++k) lit += old.At(p.x, p.y, k) - reference.At(p.x, p.y, k);
            EXPECT_GT(lit, 90) << p.x << "," << p.y;
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(after.At(p.x, p.y, k), reference.At(p.x, p.y, k), 12)
                    << p.x << "," << p.y;
            }
        }
        int changed = 0;
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                for (int k = 0; k < 3 && !hot[y * 320 + x]; ++k) {
                    EXPECT_NEAR(after.At(x, y, k), old.At(x, y, k), 12) << x << "," << y;
                    changed += after.At(x, y, k) != old.At(x, y, k);
                }
        // Only the blocks of the hot pixels were encoded again (six blocks of at most 16 x 16
        // pixels, and the rows and columns beside them that share their colour samples).
        EXPECT_LT(changed, 6 * 18 * 18 * 3);
    }

    CqvApp app;
    testsupport::EnglishTexts english;
    CDeadPixelsMgr manager;
    RecordingRepairPrompts prompts;
    std::string folder, exif, photo;
};

}  // namespace

TEST(DeadPixelKeys, CameraAndFormatKeysOfRealCameraFiles)
{
    REQUIRE_TOOL("exiftool");
    for (const char* name : {"Canon.jpg", "Nikon.jpg", "GPS.jpg", "ExifTool.tif", "IPTC.jpg"}) {
        const std::string path = testsupport::FixturePath(name);
        REQUIRE_FIXTURE(path);
        std::string camera, format;
        CDeadPixelsMgr::GetCameraKey(path, camera, format);
        const std::string make = ExifToolValue(path, "Make"), model = ExifToolValue(path, "Model");
        if (make.empty() && model.empty()) {
            EXPECT_EQ(camera, "") << name;
            EXPECT_EQ(format, "") << name;
            continue;
        }
        EXPECT_EQ(camera, make + " " + model) << name;
        const std::string offset = ExifToolValue(path, "IFD1:ThumbnailOffset");
        const std::string bits = ExifToolValue(path, "CompressedBitsPerPixel");
        if (std::string(name).ends_with(".tif"))
            EXPECT_EQ(format, "TIFF") << name;
        else if (!offset.empty())  // exiftool counts from the file, the tag from the block
            EXPECT_EQ(format, std::to_string(std::stoi(offset) - 12)) << name;
        else if (!bits.empty())
            EXPECT_EQ(format, bits) << name;
        else
            EXPECT_EQ(format, "JPEG") << name;
    }
}

TEST(DeadPixelChoice, BestScoreWinsAndTheFirstOfEqualScores)
{
    CDeadPixelsMgr manager;
    auto& maps = manager.Maps();
    maps = {
        {30, 20, "Cam", "Other", {}},  // 0: camera 2 + nothing = 2
        {30, 20, "*", "Kind", {}},     // 1: 1 + 2 = 3
        {30, 20, "Cam", "*", {}},      // 2: 2 + 1 = 3, later than 1
        {20, 30, "Cam", "Kind", {}},   // 3: portrait, never a candidate for 30 x 20
        {30, 20, "Else", "Kind", {}},  // 4: another camera, never a candidate
        {30, 20, "*", "*", {}},        // 5: 1 + 1 = 2
    };
    struct
    {
        int w, h;
        const char* camera;
        const char* format;
        int expected;  // index of the map, -1 for none
    } cases[] = {
        {30, 20, "Cam", "Kind", 1},  {30, 20, "Cam", "Else", 2}, {30, 20, "New", "Kind", 1},
        {30, 20, "", "", 5},         {20, 30, "Cam", "Kind", 3}, {20, 30, "Cam", "Else", 3},
        {30, 21, "Cam", "Kind", -1}, {20, 30, "", "", -1},
    };
    for (const auto& c : cases) {
        const DeadPixelMap* map = manager.FindBestMap(c.w, c.h, c.camera, c.format);
        EXPECT_EQ(map ? int(map - maps.data()) : -1, c.expected)
            << c.w << "x" << c.h << " " << c.camera << "/" << c.format;
    }
    maps.push_back({30, 20, "Cam", "Kind", {}});  // 6: 4, the best
    EXPECT_EQ(manager.FindBestMap(30, 20, "Cam", "Kind"), &maps[6]);
}

TEST_F(DeadPixelRepair, DefaultOptionsKeepTheOriginalInItsSubfolderAndRepairThePicture)
{
    const std::string before = ReadAll(photo);
    const std::vector<std::string> tagsBefore = ExifToolTags(photo);
    ASSERT_GT(tagsBefore.size(), 30u);
    manager.FixFiles({photo}, prompts);

    const std::string backup = folder + "/original/photo.jpg";
    ASSERT_TRUE(fs::exists(backup));
    EXPECT_EQ(ReadAll(backup), before);
    ExpectRepaired(photo, backup);
    EXPECT_EQ(ExifToolTags(photo), tagsBefore);
}

TEST_F(DeadPixelRepair, RenameAndOverwriteOptions)
{
    // Rename with its defaults: the repaired picture beside the untouched original.
    app.WriteProfileInt("Dead Pixels", "File Option", CDeadPixelsMgr::FILE_OPTION_RENAME);
    manager.ReloadOptions();
    const std::string before = ReadAll(photo);
    const std::string copy = folder + "/before.jpg";
    WriteAll(copy, before);
    manager.FixFiles({photo}, prompts);
    EXPECT_EQ(ReadAll(photo), before);
    ExpectRepaired(folder + "/photo_retouched.jpg", photo);

    // Rename with the original taking the new name: the repair reads the copy it made.
    app.WriteProfileInt("Dead Pixels", "Rename Target", CDeadPixelsMgr::TARGET_ORIGINAL);
    app.WriteProfileString("Dead Pixels", "Rename Prefix", "raw-");
    app.WriteProfileString("Dead Pixels", "Rename Suffix", "");
    manager.ReloadOptions();
    manager.FixFiles({photo}, prompts);
    EXPECT_EQ(ReadAll(folder + "/raw-photo.jpg"), before);
    ExpectRepaired(photo, copy);

    // Overwrite: the picture is read whole before its file is replaced.
    WriteAll(photo, before);
    app.WriteProfileInt("Dead Pixels", "File Option", CDeadPixelsMgr::FILE_OPTION_OVERWRITE);
    manager.ReloadOptions();
    manager.FixFiles({photo}, prompts);
    ExpectRepaired(photo, copy);
}

TEST_F(DeadPixelRepair, ASecondRepairNeverReplacesTheKeptOriginal)
{
    const std::string before = ReadAll(photo);
    manager.FixFiles({photo}, prompts);
    const std::string once = ReadAll(photo);
    ASSERT_NE(once, before);
    manager.FixFiles({photo}, prompts);

    EXPECT_EQ(ReadAll(folder + "/original/photo.jpg"), before);
    // The second repair keeps what it started from beside it.
    EXPECT_EQ(ReadAll(folder + "/original/photo (2).jpg"), once);
    ExpectRepaired(photo, folder + "/original/photo.jpg");
}

TEST_F(DeadPixelRepair, AnOriginalThatCannotBeKeptIsReportedAndThePictureLeftAlone)
{
    const std::string before = ReadAll(photo);
    // The sub-folder cannot be made: a file has its name.
    WriteAll(folder + "/original", "not a folder");
    // Settings that name the picture itself leave no place for the original either.
    const std::string second = folder + "/second.jpg";
    WriteAll(second, before);
    manager.FixFiles({photo}, prompts);
    manager.moveFolder = "./";
    manager.FixFiles({second}, prompts);

    EXPECT_EQ(prompts.copyFailed, (std::vector<std::string>{"photo", "second"}));
    EXPECT_EQ(ReadAll(photo), before);
    EXPECT_EQ(ReadAll(second), before);
}

// A picture cut short would be written back with a grey fill where its data was lost: with
// overwrite on that would destroy what is left of it. It stays as it is, and the user is told.
TEST_F(DeadPixelRepair, ADamagedPictureIsNamedAndLeftAsItIs)
{
    const std::string whole = ReadAll(photo);
    const std::string cut = whole.substr(0, whole.size() * 2 / 3);
    WriteAll(photo, cut);
    manager.fileOption = CDeadPixelsMgr::FILE_OPTION_OVERWRITE;
    manager.FixFiles({photo}, prompts);

    EXPECT_EQ(prompts.damaged, std::vector<std::string>{photo});
    EXPECT_TRUE(ReadAll(photo) == cut) << "the damaged picture was written over";
}

TEST_F(DeadPixelRepair, PicturesWithoutAFittingMapOrNotInColourStayUntouched)
{
    // A picture of 16 bits a channel of the camera's size, a portrait scene, and a scene of
    // another camera.
    const std::string deep = folder + "/deep.png";
    {
        CqvImageColor16 image(320, 240);
        CqvSaverPNG saver;
        ASSERT_TRUE(saver.Save(&image, deep));
    }
    const std::string portrait = folder + "/portrait.jpg";
    {
        CqvImageColor8 image(240, 320);
        WriteJpegWithExif(portrait, image, exif);
    }
    const std::string other = folder + "/other.jpg";
    REQUIRE_FIXTURE(testsupport::FixturePath("Nikon.jpg"));
    WriteJpegWithExif(other, Scene(true), ExifSegmentOf("Nikon.jpg"));
    std::map<std::string, std::string> before;
    for (const std::string& path : {deep, portrait, other}) before[path] = ReadAll(path);

    manager.FixFiles({deep, portrait, other, folder + "/missing.jpg"}, prompts);
    for (const auto& [path, bytes] : before) EXPECT_EQ(ReadAll(path), bytes) << path;
    EXPECT_FALSE(fs::exists(folder + "/original"));

    // Nor is the deep picture by a map that fits any camera.
    manager.Maps() = {{320, 240, "*", "*", {{5, 5}}}};
    manager.FixFiles({deep}, prompts);
    EXPECT_EQ(ReadAll(deep), before[deep]);
    EXPECT_FALSE(fs::exists(folder + "/original"));
}

TEST_F(DeadPixelRepair, ATiffPictureIsRepairedWithItsShootingData)
{
    REQUIRE_TOOL("convert");
    REQUIRE_FIXTURE(testsupport::FixturePath("ExifTool.tif"));
    // A scene written as TIFF, with the EXIF and IPTC of a real TIFF file put in by exiftool.
    const std::string tiff = folder + "/scan.tif";
    CqvImageColor8 scene = Scene(true);
    scene.fileFormat = QV_FILE_TIFF;
    ASSERT_TRUE(scene.SaveInSourceFormat(tiff));
    int exitCode = -1;
    testsupport::RunTool("exiftool",
                         {"-q", "-overwrite_original", "-TagsFromFile",
                          QString::fromStdString(testsupport::FixturePath("ExifTool.tif")),
                          "-EXIF:all", "-IPTC:all", QString::fromStdString(tiff)},
                         &exitCode);
    ASSERT_EQ(exitCode, 0);
    const char* kept[] = {"Make",         "Model",         "DateTimeOriginal",
                          "ExposureTime", "IPTC:Keywords", "IPTC:By-line"};
    std::vector<std::string> before;
    for (const char* tag : kept) before.push_back(ExifToolValue(tiff, tag));
    ASSERT_FALSE(before[0].empty());
    ASSERT_FALSE(before[4].empty());
    const std::string original = ReadAll(tiff);

    manager.Maps() = {{320, 240, "*", "TIFF", HotPixels()}};
    manager.FixFiles({tiff}, prompts);

    EXPECT_EQ(ReadAll(folder + "/original/scan.tif"), original);
    std::vector<std::string> after;
    for (const char* tag : kept) after.push_back(ExifToolValue(tiff, tag));
    EXPECT_EQ(after, before);
    // The pixels by ImageMagick: each hot pixel now has the mean of its neighbours; the
    // scene is lossless here, so every other pixel is as it was.
    QProcess magick;
    magick.start("convert", {QString::fromStdString(tiff), "-depth", "8", "rgb:-"});
    ASSERT_TRUE(magick.waitForFinished(60000));
    const QByteArray rgb = magick.readAllStandardOutput();
    ASSERT_EQ(rgb.size(), 320 * 240 * 3);
    const CqvImageColor8 clean = Scene(false);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            const auto& expected = clean.At(x, y);
            const int at = (y * 320 + x) * 3;
            EXPECT_NEAR(uint8_t(rgb[at]), expected.red, 1) << x << "," << y;
            EXPECT_NEAR(uint8_t(rgb[at + 1]), expected.green, 1) << x << "," << y;
            EXPECT_NEAR(uint8_t(rgb[at + 2]), expected.blue, 1) << x << "," << y;
        }
}

// A cancel ends the run: a picture skipped before any repair does not look at it, and the picture
// in hand when it comes is left as it was, nothing written for it.
TEST_F(DeadPixelRepair, CancelLeavesThePictureInHandAndTheRestAsTheyWere)
{
    const std::string before = ReadAll(photo);
    const std::string second = folder + "/second.jpg", other = folder + "/other.jpg";
    REQUIRE_FIXTURE(testsupport::FixturePath("Nikon.jpg"));
    WriteJpegWithExif(other, Scene(true), ExifSegmentOf("Nikon.jpg"));
    const struct
    {
        const char* cancelAt;
        bool photoRepaired;
    } cases[] = {{"other.jpg", false}, {"second.jpg", true}};
    for (const auto& c : cases) {
        WriteAll(photo, before);
        WriteAll(second, before);
        fs::remove_all(folder + "/original");
        RecordingRepairPrompts cancelling;
        cancelling.cancelAt = c.cancelAt;
        manager.FixFiles({other, photo, second}, cancelling);
        EXPECT_EQ(ReadAll(photo) != before, c.photoRepaired) << c.cancelAt;
        EXPECT_EQ(fs::exists(folder + "/original/photo.jpg"), c.photoRepaired) << c.cancelAt;
        EXPECT_EQ(ReadAll(second), before) << c.cancelAt;
        EXPECT_FALSE(fs::exists(folder + "/original/second.jpg")) << c.cancelAt;
        EXPECT_TRUE(cancelling.ended) << c.cancelAt;
    }
}
