// Decoding a show's pictures, their captions and fitting them to the window.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageQt.h"
#include "players/engine/PlayerPicture.h"
#include "players/tests/support/ShowFiles.h"

using namespace players;

namespace {

std::string Encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return std::string(bytes.constData(), size_t(bytes.size()));
}

}  // namespace

TEST(PlayerPicture, DecodesJpegsOnlyAsColour)
{
    auto colour = DecodeShowPicture(showtest::MakeJpeg(40, 30, Qt::blue));
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour->width, 40);
    EXPECT_EQ(colour->height, 30);
    EXPECT_EQ(colour->PixelFormat(), QV_PIXEL_COLOR8);

    QImage grey(16, 16, QImage::Format_Grayscale8);
    grey.fill(128);
    auto fromGrey = DecodeShowPicture(Encoded(grey, "JPEG"));
    ASSERT_NE(fromGrey, nullptr);
    EXPECT_EQ(fromGrey->PixelFormat(), QV_PIXEL_COLOR8);

    // Anything but a JPEG is left for the media player.
    QImage rgb(16, 16, QImage::Format_RGB32);
    rgb.fill(Qt::red);
    EXPECT_EQ(DecodeShowPicture(Encoded(rgb, "PNG")), nullptr);
    EXPECT_EQ(DecodeShowPicture(Encoded(rgb, "BMP")), nullptr);
    EXPECT_EQ(DecodeShowPicture(""), nullptr);
    const std::string jpeg = showtest::MakeJpeg(40, 30, Qt::blue);
    EXPECT_EQ(DecodeShowPicture(jpeg.substr(0, 40)), nullptr);
}

// The players link the loader core alone and register no other decoder: their registry (the
// transitions' masks go through it) reads JPEG and BMP, and a PNG not at all.
TEST(PlayerPicture, RegistryHoldsTheLoaderCoresDecodersOnly)
{
    CqvImageLoader registry;
    EXPECT_EQ(registry.Loaders().size(), 2u);
    QTemporaryDir dir;
    QImage rgb(16, 8, QImage::Format_RGB32);
    rgb.fill(Qt::red);
    for (const char* format : {"BMP", "PNG", "JPEG"}) {
        SCOPED_TRACE(format);
        const std::string path = dir.filePath(format).toStdString();
        ASSERT_TRUE(rgb.save(QString::fromStdString(path), format));
        std::unique_ptr<CqvImage> image = registry.Load(path);
        if (std::string(format) == "PNG") {
            EXPECT_EQ(image, nullptr);
            EXPECT_EQ(registry.ReadHeader(path).width, 0);
        } else {
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->width, 16);
        }
    }
}

// A picture larger than the window is decoded smaller, never below the size it is shown at:
// what reaches the screen is the same as from the full-size picture.
TEST(PlayerPicture, DecodesLargePicturesNoLargerThanTheWindowNeeds)
{
    const std::string jpeg = showtest::MakeJpeg(1600, 1200, Qt::darkCyan);
    const struct
    {
        int windowWidth, windowHeight;
        int decodedWidth;
    } cases[] = {
        {0, 0, 1600},        // no window: full size
        {3000, 2000, 1600},  // the picture fits: full size
        {400, 300, 400},     // a quarter is exactly the shown size
        {401, 301, 800},     // a quarter would be smaller than shown: a half
        {100, 75, 200},      // the decoder shrinks by 8 at most
        {1920, 300, 400},    // the height decides
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::to_string(each.windowWidth) + "x" + std::to_string(each.windowHeight));
        const auto decoded = DecodeShowPicture(jpeg, each.windowWidth, each.windowHeight);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(decoded->width, each.decodedWidth);
        EXPECT_EQ(decoded->height, each.decodedWidth * 3 / 4);
        if (each.windowWidth == 0) continue;
        const auto shown = FitPicture(*decoded, each.windowWidth, each.windowHeight);
        const auto fromFull =
            FitPicture(*DecodeShowPicture(jpeg), each.windowWidth, each.windowHeight);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->width, fromFull->width);
        EXPECT_EQ(shown->height, fromFull->height);
    }
}

TEST(PlayerPicture, CaptionIsTheTrimmedUserComment)
{
    EXPECT_EQ(ReadJpegUserComment(showtest::MakeJpeg(8, 8, Qt::red, "  Beach at dawn ")),
              "Beach at dawn");
    EXPECT_EQ(ReadJpegUserComment(showtest::MakeJpeg(8, 8, Qt::red, "    ")), "");
    EXPECT_EQ(ReadJpegUserComment(showtest::MakeJpeg(8, 8, Qt::red)), "");

    // Offsets that point outside the block give no caption and no crash, wherever the block
    // is cut or bent.
    const std::string good = showtest::MakeJpeg(8, 8, Qt::red, "Caption");
    for (size_t at = 4; at < 80; ++at) {
        std::string bent = good;
        bent[at] = '\xff';
        (void)ReadJpegUserComment(bent);
        (void)ReadJpegUserComment(good.substr(0, at));
    }
}

TEST(PlayerPicture, FitsIntoTheWindowAndPadsCentred)
{
    struct Case
    {
        int w, h;
        double windowW, windowH;
        int padW, padH;
        int expectW, expectH;
    };
    const Case cases[] = {
        {100, 50, 400, 300, 0, 0, 100, 50},     // smaller: own size
        {800, 400, 400, 300, 0, 0, 400, 200},   // wider: width decides
        {300, 600, 400, 300, 0, 0, 150, 300},   // taller: height decides
        {100, 50, 400, 300, 120, 80, 120, 80},  // padded to the transition's size
        {100, 50, 400, 300, 1, 1, 100, 50},     // no padding below 2
    };
    for (const Case& c : cases) {
        CqvImageColor8 picture(c.w, c.h);
        auto fitted = FitPicture(picture, c.windowW, c.windowH, c.padW, c.padH);
        ASSERT_NE(fitted, nullptr);
        EXPECT_EQ(fitted->width, c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(fitted->height, c.expectH) << c.w << "x" << c.h;
    }

    // The padding is black around the picture, centred.
    QImage white(10, 10, QImage::Format_RGB32);
    white.fill(Qt::white);
    auto source = Color8FromQImage(white);
    ASSERT_NE(source, nullptr);
    auto padded = FitPicture(*source, 100, 100, 20, 30);
    ASSERT_NE(padded, nullptr);
    const QImage shown = ToQImage(*padded);
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(5, 10), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(14, 19), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(15, 20), QColor(Qt::black));
}
