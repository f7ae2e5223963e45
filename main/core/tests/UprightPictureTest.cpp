// Pictures stored turned made upright: the turn for every EXIF orientation, which files still
// need one after decoding, and a wallpaper made from a turned portrait.
#include "main/core/UprightPicture.h"

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageQt.h"
#include "main/core/Wallpaper.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/TurnedPictures.h"

namespace {

std::string UprightFolder(const std::string& name)
{
    const std::string dir = testsupport::PrivateHome() + "/" + name;
    std::filesystem::create_directories(dir);
    return dir;
}

}  // namespace

// A 3 x 2 picture whose pixels all differ: the upright picture's top-left pixel and the one
// right of it come from the stored corners each orientation names.
TEST(UprightPicture, EveryOrientationTurnsTheStoredPixelsUpright)
{
    struct Case
    {
        int orientation, width, height;
        int firstX, firstY, secondX, secondY;  // stored pixels of upright (0,0) and (1,0)
    };
    const Case cases[] = {
        {1, 3, 2, 0, 0, 1, 0}, {2, 3, 2, 2, 0, 1, 0}, {3, 3, 2, 2, 1, 1, 1}, {4, 3, 2, 0, 1, 1, 1},
        {5, 2, 3, 0, 0, 0, 1}, {6, 2, 3, 0, 1, 0, 0}, {7, 2, 3, 2, 1, 2, 0}, {8, 2, 3, 2, 0, 2, 1},
    };
    auto value = [](int x, int y) { return static_cast<unsigned char>(10 + 40 * y + 10 * x); };
    for (const Case& c : cases) {
        auto stored = std::make_unique<CqvImageGray8>(3, 2);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) stored->At(x, y).gray = value(x, y);
        std::unique_ptr<CqvImage> picture = std::move(stored);
        ASSERT_TRUE(TurnUpright(picture, c.orientation));
        ASSERT_TRUE(picture);
        auto& upright = static_cast<CqvImageGray8&>(*picture);
        EXPECT_EQ(upright.width, c.width) << c.orientation;
        EXPECT_EQ(upright.height, c.height) << c.orientation;
        EXPECT_EQ(upright.At(0, 0).gray, value(c.firstX, c.firstY)) << c.orientation;
        EXPECT_EQ(upright.At(1, 0).gray, value(c.secondX, c.secondY)) << c.orientation;
    }
    std::unique_ptr<CqvImage> none;
    EXPECT_TRUE(TurnUpright(none, 6));
    EXPECT_FALSE(none);
}

// Only a JPEG's pixels come out of the decoder as stored; its tag says how to turn them. The
// header then gives the upright size, and the decoder's size hint keeps its scale.
TEST(UprightPicture, JpegFilesNeedTheirTagsTurnOthersNone)
{
    REQUIRE_TOOL("exiftool");
    const std::string dir = UprightFolder("pending");
    for (const int orientation : testsupport::kQuarterTurnOrientations) {
        const std::string path = testsupport::WriteTurnedPortrait(
            dir + "/turned" + std::to_string(orientation) + ".jpg", orientation);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(PendingOrientation(path), orientation);
        CqvImageLoader loader;
        const CqvImageHeader stored = loader.ReadHeader(path);
        const CqvImageHeader upright = UprightHeader(stored, path);
        EXPECT_EQ(stored.width, 144);
        EXPECT_EQ(upright.width, 96);
        EXPECT_EQ(upright.height, 144);
        EXPECT_EQ(StoredWidthHint(48, stored, upright), 72);
        EXPECT_EQ(StoredWidthHint(0, stored, upright), 0);

        std::unique_ptr<CqvImage> picture = loader.Load(path);
        ASSERT_TRUE(picture);
        EXPECT_FALSE(testsupport::StandsUpright(ToQImage(*picture)));
        ASSERT_TRUE(TurnUpright(picture, path));
        EXPECT_TRUE(testsupport::StandsUpright(ToQImage(*picture))) << orientation;
    }

    // The same tag on a TIFF (whose decoder turns the pixels itself), a picture without EXIF
    // and a file that is not there need nothing.
    REQUIRE_FIXTURE(testsupport::FixturePath("ExifTool.tif"));
    const std::string tiff = dir + "/tagged.tif";
    std::filesystem::copy_file(testsupport::FixturePath("ExifTool.tif"), tiff,
                               std::filesystem::copy_options::overwrite_existing);
    int code = -1;
    testsupport::RunTool(
        "exiftool",
        {"-q", "-overwrite_original", "-n", "-Orientation=6", QString::fromStdString(tiff)}, &code);
    ASSERT_EQ(code, 0);
    const std::string plain = dir + "/plain.jpg";
    ASSERT_TRUE(QImage(40, 20, QImage::Format_RGB888).save(QString::fromStdString(plain)));
    for (const std::string& path : {tiff, plain, dir + "/missing.jpg"}) {
        EXPECT_EQ(PendingOrientation(path), 1) << path;
        CqvImageHeader header;
        header.width = 40;
        header.height = 20;
        EXPECT_EQ(UprightHeader(header, path).width, 40) << path;
    }
}

TEST(UprightPicture, AWallpaperOfATurnedPortraitStandsUpright)
{
    REQUIRE_TOOL("exiftool");
    const std::string dir = UprightFolder("wallpaper");
    for (const int orientation : testsupport::kQuarterTurnOrientations) {
        const std::string path = testsupport::WriteTurnedPortrait(
            dir + "/turned" + std::to_string(orientation) + ".jpg", orientation);
        ASSERT_FALSE(path.empty());
        // The screen holds the stored 144 x 96 whole; the upright 96 x 144 shrinks to its
        // height.
        const WallpaperBitmap bitmap = WriteWallpaperBitmap(path, QSize(200, 100), false, true);
        ASSERT_EQ(bitmap.outcome, WallpaperOutcome::Set) << bitmap.reason;
        const QImage written(QString::fromStdString(bitmap.file));
        EXPECT_EQ(written.height(), 100);
        EXPECT_TRUE(testsupport::StandsUpright(written)) << orientation;
        std::filesystem::remove(bitmap.file);
    }
}
