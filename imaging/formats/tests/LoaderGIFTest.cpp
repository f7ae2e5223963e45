// The GIF loader: first frame over the matte, transparency, interlacing, the 1 x 1 screen
// rule and damaged files. Files are written here by giflib.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/formats/QvLoaderGIF.h"
#include "imaging/formats/tests/DecodeBytes.h"
#include "testsupport/ImageTestUtil.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FileBytes.h"

namespace {

// One picture for WriteGif, placed at left and top on the screen. Pixel (x, y) is indices[y *
// width + x], a number into kColours. The indices stay in top-down order even when interlace is
// set, because WriteGif does the reordering. They must number width * height, as WriteGif slices
// rows out of them unchecked.
struct GifFrame
{
    int left = 0;
    int top = 0;
    int width = 4;
    int height = 3;
    std::vector<uint8_t> indices;  // row-major, top row first
    int transparent = NO_TRANSPARENT_COLOR;
    bool interlace = false;
};

// Palette: 0 black, 1 red, 2 green, 3 blue.
const GifColorType kColours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// Creates the directory but not the file, so a test can also use it to name a file that does not
// exist. An existing directory is left as it is.
std::string GifPath(const std::string& name)
{
    const std::string dir = testsupport::PrivateHome() + "/gif";
    std::filesystem::create_directories(dir);
    return dir + "/" + name;
}

// Writes the frames in the given order, all sharing one colour map, and returns the path. If the
// file cannot be opened the test is marked failed and the path still comes back, so the caller
// goes on to a failing load instead of a null handle.
std::string WriteGif(const std::string& name, int screenWidth, int screenHeight,
                     const std::vector<GifFrame>& frames)
{
    const std::string path = GifPath(name);
    int error = 0;
    GifFileType* gif = EGifOpenFileName(path.c_str(), false, &error);
    EXPECT_TRUE(gif);
    if (!gif) return path;
    // The version is written out together with the screen descriptor, so it has to be chosen
    // before that call.
    EGifSetGifVersion(gif, true);
    ColorMapObject* map = GifMakeMapObject(4, kColours);
    EGifPutScreenDesc(gif, screenWidth, screenHeight, 2, 0, map);
    for (const GifFrame& f : frames) {
        GraphicsControlBlock gcb{};
        // The control block describes the picture that follows it, so it must be written ahead of
        // the image descriptor. NO_TRANSPARENT_COLOR leaves the transparency flag off.
        gcb.TransparentColor = f.transparent;
        GifByteType ext[4];
        const size_t len = EGifGCBToExtension(&gcb, ext);
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext);
        EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, nullptr);
        std::vector<int> order;
        // giflib stores lines in the order they are handed over and does not interlace them
        // itself. For 11 rows the four passes give 0 8, then 4, then 2 6 10, then 1 3 5 7 9.
        if (f.interlace) {
            static constexpr int kStart[4] = {0, 4, 2, 1};
            static constexpr int kStep[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int y = kStart[pass]; y < f.height; y += kStep[pass]) order.push_back(y);
        } else {
            for (int y = 0; y < f.height; ++y) order.push_back(y);
        }
        for (int y : order) {
            // A copy, because EGifPutLine wants a writable line while the frame is const.
            std::vector<GifPixelType> line(f.indices.begin() + y * f.width,
                                           f.indices.begin() + (y + 1) * f.width);
            EGifPutLine(gif, line.data(), f.width);
        }
    }
    // Closing writes the end of the file, so it must come before anything reads the path.
    EGifCloseFile(gif, &error);
    // giflib made its own copy of the map for the screen, so this one is still ours to free.
    GifFreeMapObject(map);
    return path;
}

// A frame of one colour at the screen's top left corner, neither transparent nor interlaced unless
// the caller changes it.
GifFrame Solid(int width, int height, uint8_t index)
{
    GifFrame f;
    f.width = width;
    f.height = height;
    f.indices.assign(size_t(width * height), index);
    return f;
}

// The matte is stored blue, green, red, so 0x123456 becomes 56 34 12. A new loader for each call
// keeps one test's matte out of the next load.
ImagePtr LoadWith(const std::string& path, uint32_t matteRgb)
{
    CqvLoaderGIF loader;
    loader.matte[0] = uint8_t(matteRgb);
    loader.matte[1] = uint8_t(matteRgb >> 8);
    loader.matte[2] = uint8_t(matteRgb >> 16);
    return ImagePtr(loader.Load(path, false, 0));
}

// Red, green, blue of pixel (x, y) as 0xRRGGBB.
uint32_t Rgb(const CqvImage& image, int x, int y)
{
    // Channel 0 is blue and channel 2 is red, so the two are swapped to build 0xRRGGBB.
    return uint32_t(Channel(image, x, y, 2) << 16 | Channel(image, x, y, 1) << 8 |
                    Channel(image, x, y, 0));
}

}  // namespace

TEST(LoaderGIF, FixtureDecodes)
{
    const std::string path = testsupport::FixturePath("GIF.gif");
    REQUIRE_FIXTURE(path);
    CqvLoaderGIF loader;
    ASSERT_TRUE(loader.CanRead(path));
    CqvImageHeader header;
    loader.ReadHeader(header, path);
    EXPECT_EQ(header.fileFormat, QV_FILE_GIF);
    EXPECT_EQ(header.pixelFormat, QV_PIXEL_COLOR8);
    ImagePtr image(loader.Load(path, false, 0));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, header.width);
    EXPECT_EQ(image->height, header.height);
    EXPECT_EQ(image->width, 8);
    EXPECT_EQ(image->PixelFormat(), QV_PIXEL_COLOR8);
    EXPECT_EQ(image->fileFormat, QV_FILE_GIF);
}

TEST(LoaderGIF, TransparentPixelsTakeTheMatte)
{
    GifFrame f = Solid(4, 3, 1);
    // Index 2 is green in the palette, so a loader that ignored transparency would show green here
    // instead of the matte.
    f.indices[5] = 2;  // (1, 1)
    f.transparent = 2;
    const std::string path = WriteGif("transparent.gif", 4, 3, {f});
    ImagePtr white = LoadWith(path, 0xFFFFFF);
    ASSERT_TRUE(white);
    EXPECT_EQ(white->fileFormat, QV_FILE_GIF);
    EXPECT_EQ(Rgb(*white, 1, 1), 0xFFFFFFu);
    EXPECT_EQ(Rgb(*white, 0, 0), 0xFF0000u);
    // The same file over a second matte shows that the colour comes from the matte and is not a
    // fixed white.
    ImagePtr black = LoadWith(path, 0x000000);
    ASSERT_TRUE(black);
    EXPECT_EQ(Rgb(*black, 1, 1), 0x000000u);
}

TEST(LoaderGIF, FirstFrameAtItsPlaceOnTheScreen)
{
    GifFrame first = Solid(2, 2, 3);
    first.left = 1;
    first.top = 2;
    // The second frame would paint the whole screen red, so any trace of it would show in the
    // checks below. The first covers only x 1 to 2 and y 2 to 3, which makes (3, 2) the first
    // pixel past its right edge.
    const GifFrame second = Solid(6, 5, 1);
    const std::string path = WriteGif("animated.gif", 6, 5, {first, second});
    ImagePtr image = LoadWith(path, 0x123456);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, 6);
    ASSERT_EQ(image->height, 5);
    EXPECT_EQ(Rgb(*image, 1, 2), 0x0000FFu);
    EXPECT_EQ(Rgb(*image, 2, 3), 0x0000FFu);
    EXPECT_EQ(Rgb(*image, 0, 0), 0x123456u);
    EXPECT_EQ(Rgb(*image, 3, 2), 0x123456u);
}

TEST(LoaderGIF, InterlacedRowsInPlace)
{
    GifFrame f;
    f.width = 3;
    f.height = 11;
    f.interlace = true;
    // Neighbouring rows get different colours, so a row put one place too high or too low is
    // noticed.
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x) f.indices.push_back(uint8_t(y % 4));
    ImagePtr image = LoadWith(WriteGif("interlaced.gif", 3, 11, {f}), 0);
    ASSERT_TRUE(image);
    for (int y = 0; y < 11; ++y) {
        const GifColorType& c = kColours[y % 4];
        EXPECT_EQ(Rgb(*image, 2, y), uint32_t(c.Red << 16 | c.Green << 8 | c.Blue)) << "row " << y;
    }
}

TEST(LoaderGIF, OneByOneScreenReportsThePictureSize)
{
    CqvLoaderGIF loader;
    CqvImageHeader header;
    // A 1 x 1 screen is taken as a placeholder, and the header then reports the 200 x 100 of the
    // picture itself.
    const std::string placeholder = WriteGif("onebyone.gif", 1, 1, {Solid(200, 100, 2)});
    loader.ReadHeader(header, placeholder);
    EXPECT_EQ(header.width, 200);
    EXPECT_EQ(header.height, 100);
    EXPECT_EQ(header.fileFormat, QV_FILE_GIF);
    EXPECT_EQ(header.pixelFormat, QV_PIXEL_COLOR8);
    ImagePtr image = LoadWith(placeholder, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 200);
    // The last pixel shows that the picture was not clipped to the 1 x 1 screen.
    EXPECT_EQ(Rgb(*image, 199, 99), 0x00FF00u);

    // Other screens are reported as the header says, without decoding.
    const std::string normal = WriteGif("screen.gif", 30, 20, {Solid(5, 5, 1)});
    loader.ReadHeader(header, normal);
    EXPECT_EQ(header.width, 30);
    EXPECT_EQ(header.height, 20);
}

TEST(LoaderGIF, ShortMissingAndForeignFiles)
{
    CqvLoaderGIF loader;
    CqvImageHeader header;
    const std::string missing = GifPath("none.gif");
    EXPECT_FALSE(loader.CanRead(missing));
    EXPECT_EQ(loader.ReadHeader(header, missing).fileFormat, QV_FILE_NONE);
    EXPECT_FALSE(loader.Load(missing, false, 0));
    // A short header leaves the missing bytes 0.
    std::ofstream(GifPath("short.gif"), std::ios::binary) << "GIF89a\x07";
    // Six signature bytes are enough for CanRead. The seventh is the low byte of the width, so the
    // header reads as 7 x 0, a size that Load refuses.
    EXPECT_TRUE(loader.CanRead(GifPath("short.gif")));
    loader.ReadHeader(header, GifPath("short.gif"));
    EXPECT_EQ(header.width, 7);
    EXPECT_EQ(header.height, 0);
    EXPECT_FALSE(loader.Load(GifPath("short.gif"), false, 0));
    std::ofstream(GifPath("gif88.gif"), std::ios::binary) << "GIF88a0000";
    EXPECT_FALSE(loader.CanRead(GifPath("gif88.gif")));
}

TEST(LoaderGIF, FuzzTruncationsAndGarbles)
{
    CqvLoaderGIF loader;
    GifFrame first = Solid(5, 4, 1);
    first.indices[3] = 3;
    first.interlace = true;
    first.transparent = 0;
    // The 1 x 1 screen brings in the rule that looks for the picture's own size, and the
    // interlaced first frame brings in the row reordering, so damage can reach both.
    const std::vector<uint8_t> valid =
        testsupport::ReadFileBytes(WriteGif("fuzz.gif", 1, 1, {first, Solid(2, 2, 2)}));
    ASSERT_FALSE(valid.empty());
    for (size_t len = 0; len < valid.size(); ++len) DecodeBytes(loader, valid.data(), len);
    for (size_t i = 0; i < valid.size(); ++i)
        for (uint8_t v : {uint8_t(0x00), uint8_t(0x3F), uint8_t(0xFF)}) {
            std::vector<uint8_t> garbled = valid;
            garbled[i] = v;
            DecodeBytes(loader, garbled.data(), garbled.size());
        }
}
