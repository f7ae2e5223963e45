// A decoder that meets damage says so on the picture it returns: a JPEG or BMP file cut short
// still decodes (the lost part filled), marked damaged, while whole files, the camera fixtures
// included, are never marked.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <memory>
#include <string>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverBMP.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/image/QvImage.h"
#include "testsupport/Fixtures.h"

namespace {

TEST(DamagedDecode, AFileCutShortDecodesMarkedDamagedAndAWholeOneDoesNot)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Red, green and blue carry different patterns, so the picture has detail throughout. x stays
    // below 256 and y below 192, while the product wraps: x = 20, y = 13 gives 260, stored as 4.
    CqvImageColor8 picture(256, 192);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            picture.Pixels(y)[x] = {uint8_t(x), uint8_t(y), uint8_t((x * y) & 0xFF)};
    struct Case
    {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; one that
        // captured a variable would not convert to it.
        bool (*save)(const CqvImage&, const std::string&);
    };
    const Case cases[] = {
        {"cut.jpg",
         [](const CqvImage& p, const std::string& f) { return CqvSaverJPEG().Save(&p, f); }},
        {"cut.bmp",
         [](const CqvImage& p, const std::string& f) { return CqvSaverBMP().Save(&p, f); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.filePath(c.name).toStdString();
        ASSERT_TRUE(c.save(picture, path));
        CqvImageLoader loader;
        std::unique_ptr<CqvImage> whole = loader.Load(path);
        ASSERT_TRUE(whole);
        EXPECT_FALSE(whole->damaged);

        // The file is cut in place, so the second Load sees the same path with half the bytes. The
        // first picture is already checked by then.
        std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
        std::unique_ptr<CqvImage> cut = loader.Load(path);
        ASSERT_TRUE(cut);
        // The size must still be that of the saved picture, not of the part that survived.
        EXPECT_EQ(cut->width, picture.width);
        EXPECT_EQ(cut->height, picture.height);
        EXPECT_TRUE(cut->damaged);
    }
}

TEST(DamagedDecode, CameraFilesAreNotDamaged)
{
    for (const char* name : {"Canon.jpg", "Nikon.jpg", "GPS.jpg", "ExifTool.jpg", "IPTC.jpg",
                             "ExifTool.tif", "BMP.bmp", "PNG.png", "GIF.gif"}) {
        const std::string path = testsupport::FixturePath(name);
        REQUIRE_FIXTURE(path);
        // The temporary registry is gone after this statement; the picture lives on because the
        // unique_ptr owns it.
        std::unique_ptr<CqvImage> picture = CqvImageLoader().Load(path);
        ASSERT_TRUE(picture) << name;
        EXPECT_FALSE(picture->damaged) << name;
    }
}

}  // namespace
