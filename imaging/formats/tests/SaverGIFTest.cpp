// The GIF saver: few-colour pictures come back exactly, many-colour ones with at most 256
// colours close to the original, any pixel format is taken, and giflib and ImageMagick read
// the file.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverGIF.h"
#include "testsupport/SaverTestUtil.h"
#include "testsupport/Fixtures.h"

namespace {

using savertest::FreshDir;

// What a test needs to know of a GIF after the giflib handle is closed. When ok is false the other
// fields still hold their defaults, indicesInTable among them, so ok has to be checked first.
struct GifInfo
{
    bool ok = false;
    int width = 0, height = 0, colours = 0, frames = 0;
    bool indicesInTable = true;
};

// Reads the whole file with giflib, independently of our loader. A file that does not open, does
// not decode or has no global colour table comes back with ok false. Only the first frame's pixels
// are checked against the table.
GifInfo ReadGif(const std::string& path)
{
    GifInfo info;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return info;
    if (DGifSlurp(gif) == GIF_OK && gif->SColorMap) {
        info.ok = true;
        info.width = gif->SWidth;
        info.height = gif->SHeight;
        info.colours = gif->SColorMap->ColorCount;
        info.frames = gif->ImageCount;
        if (gif->ImageCount > 0) {
            const SavedImage& frame = gif->SavedImages[0];
            // RasterBits holds one byte per pixel, so the index count is width times height,
            // without row padding.
            const long n = long(frame.ImageDesc.Width) * frame.ImageDesc.Height;
            for (long i = 0; i < n; ++i)
                if (frame.RasterBits[i] >= info.colours) info.indicesInTable = false;
        }
    }
    // Reached after a failed slurp as well, so an opened handle is closed on both paths.
    DGifCloseFile(gif, &error);
    return info;
}

// Packs each pixel as 0xRRGGBB so that the set counts distinct colours: red 17, green 18, blue 20
// becomes 0x111214.
std::set<uint32_t> Colours(const CqvImageColor8& image)
{
    std::set<uint32_t> out;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            const auto& p = image.At(x, y);
            out.insert(uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue);
        }
    return out;
}

TEST(SaverGIF, FewColoursComeBackExactly)
{
    const std::string dir = FreshDir("gif-few");
    // 240 distinct colours.
    auto image = std::make_unique<CqvImageColor8>(16, 15);
    // Red steps by 17 and green by 18 without wrapping (at most 255 and 252), so each x, y pair
    // already gives its own colour. Blue may wrap past 255 without creating duplicates.
    for (int y = 0; y < 15; ++y)
        for (int x = 0; x < 16; ++x)
            image->At(x, y) = {(unsigned char)(x * 17), (unsigned char)(y * 18),
                               (unsigned char)((x * 7 + y * 13) & 0xFF)};
    ASSERT_TRUE(CqvSaverGIF().Save(image.get(), dir + "/few.gif"));
    CqvImageLoader loader;
    const ImagePtr back(loader.Load(dir + "/few.gif"));
    ASSERT_TRUE(back);
    EXPECT_TRUE(savertest::SameImage(*image, *back));
    const GifInfo info = ReadGif(dir + "/few.gif");
    ASSERT_TRUE(info.ok);
    // GIF colour tables have a power of two as their size, so 240 colours need a table of 256.
    EXPECT_EQ(info.colours, 256);
    EXPECT_EQ(info.frames, 1);
    EXPECT_EQ(info.width, 16);
    EXPECT_EQ(info.height, 15);
}

TEST(SaverGIF, ManyColoursAreReducedToThePalette)
{
    const std::string dir = FreshDir("gif-many");
    CqvImageLoader loader;
    for (int format : {QV_PIXEL_COLOR8, QV_PIXEL_COLOR16, QV_PIXEL_GRAY16, QV_PIXEL_ALPHA8}) {
        SCOPED_TRACE(format);
        // Smooth ramps of 4096 colours (or every grey), dithered onto 256.
        ImagePtr image(CreateImage(format, 64, 64));
        const int channels = image->ChannelCount();
        // 257 stretches 8-bit values over the full 16-bit range, since 255 * 257 = 65535.
        const int scale = image->BytesPerChannel() == 2 ? 257 : 1;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const int values[4] = {x * 4, y * 4, (x + y) * 2, 255};
                // A single channel gets 4 * x + y / 16, which runs through all the greys from 0 to
                // (63 * 64 + 63) / 16 = 255. Colour images take the three ramps, and a fourth
                // channel is opaque.
                for (int k = 0; k < channels; ++k)
                    SetChannel(*image, x, y, k,
                               (channels == 1 ? (x * 64 + y) / 16 : values[k]) * scale);
            }
        const std::string path = dir + "/many" + std::to_string(format) + ".gif";
        ASSERT_TRUE(CqvSaverGIF().Save(image.get(), path));
        const GifInfo info = ReadGif(path);
        ASSERT_TRUE(info.ok);
        EXPECT_LE(info.colours, 256);
        EXPECT_TRUE(info.indicesInTable);

        const ImagePtr back(loader.Load(path));
        ASSERT_TRUE(back);
        const auto& colour = static_cast<const CqvImageColor8&>(*back);
        EXPECT_LE(Colours(colour).size(), 256u);
        // Dithering keeps the local average: compare 8 x 8 block means.
        const CqvImageColor8 reference(*image);
        // The reference is 8-bit colour like the loaded picture, so grey and 16-bit sources are
        // compared on the same scale.
        for (int by = 0; by < 64; by += 8)
            for (int bx = 0; bx < 64; bx += 8)
                for (int k = 0; k < 3; ++k) {
                    int a = 0, b = 0;
                    for (int y = by; y < by + 8; ++y)
                        for (int x = bx; x < bx + 8; ++x) {
                            a += Channel(reference, x, y, k);
                            b += Channel(colour, x, y, k);
                        }
                    // Each sum covers 64 pixels, so the means may differ by 6 levels, a difference
                    // of 384 between a and b.
                    EXPECT_NEAR(a / 64.0, b / 64.0, 6.0) << bx << "," << by << " channel " << k;
                }
    }
}

TEST(SaverGIF, ImageMagickCountsAtMost256Colours)
{
    REQUIRE_TOOL("identify");
    const std::string dir = FreshDir("gif-identify");
    const ImagePtr image = savertest::PatternImage(QV_PIXEL_COLOR8, 40, 30);
    ASSERT_TRUE(CqvSaverGIF().Save(image.get(), dir + "/noise.gif"));
    // %k makes ImageMagick count the distinct colours it decodes, a check that does not go through
    // giflib or our loader in this test.
    const std::string description = savertest::Identify(dir + "/noise.gif", "%m %w %h %k");
    // The prefix is exactly 10 characters long. Asserting it first keeps the pointer below within
    // the string, and atoi then starts at the colour count.
    ASSERT_EQ(description.substr(0, 10), "GIF 40 30 ");
    const int colours = std::atoi(description.c_str() + 10);
    EXPECT_GT(colours, 1);
    EXPECT_LE(colours, 256);
}

}  // namespace
