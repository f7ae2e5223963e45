// The exact output of the colour reduction on fixed pictures: palette, dithered pixels and the
// GIF file bytes, held as hashes. Any change of how the palette is chosen, how the nearest
// colour is found or how the error is spread shows here as a changed colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "imaging/image/QvImageDitherer.h"
#include "imaging/formats/QvImageSaverGIF.h"
#include "testsupport/SaverTestUtil.h"

namespace {

uint64_t Fnv(uint64_t hash, const unsigned char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    return hash;
}

constexpr uint64_t kFnvStart = 14695981039346656037ull;

// The pixels of every row (without the row padding).
uint64_t PixelHash(const CqvImage& image)
{
    uint64_t hash = kFnvStart;
    const size_t rowBytes = size_t(image.width) * size_t(image.BytesPerPixel());
    for (int y = 0; y < image.height; ++y) hash = Fnv(hash, image.Row(y), rowBytes);
    return hash;
}

uint64_t PaletteHash(const CqvImageDitherer& ditherer)
{
    return Fnv(kFnvStart, reinterpret_cast<const unsigned char*>(ditherer.palette.get()),
               sizeof(CqvPaletteEntry) * CqvImageDitherer::kPaletteSize);
}

// A photograph stand-in: smooth gradients with fine noise, a band of saturated colours whose
// diffused error is clamped at both ends, and a flat patch of one colour.
ImagePtr Photo(int format, int w, int h)
{
    ImagePtr image(CreateImage(format, w, h));
    const bool wide = image->BytesPerChannel() == 2;
    uint32_t state = 4711;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 28);
            int rgb[3] = {(x * 255 / w + noise) & 0xFF, (y * 255 / h + noise) & 0xFF,
                          ((x + y) * 255 / (w + h)) ^ noise};
            if (y > h / 2 && y < h / 2 + 12) {
                rgb[0] = x % 2 ? 255 : 250;
                rgb[1] = x % 3 ? 0 : 6;
                rgb[2] = (x / 4) % 2 ? 255 : 1;
            }
            if (x < w / 5 && y < h / 5) rgb[0] = rgb[1] = rgb[2] = 77;
            for (int k = 0; k < image->ChannelCount(); ++k) {
                // Pixels keep blue, green, red (and alpha) in that order.
                const int v = k < 3 ? rgb[2 - k] : 200;
                SetChannel(*image, x, y, k, wide ? v * 257 + (noise & 3) : v);
            }
        }
    return image;
}

TEST(DithererOutput, PaletteAndPixelsAreThoseOfTheReference)
{
    const struct
    {
        int format;
        uint64_t palette;
        uint64_t pixels;
    } cases[] = {
        {QV_PIXEL_COLOR8, 9338679452183603445ull, 17325612301338360458ull},
        {QV_PIXEL_COLOR16, 16226345469704108416ull, 3960506031695191924ull},
        {QV_PIXEL_ALPHA8, 9338679452183603445ull, 17325612301338360458ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const ImagePtr photo = Photo(c.format, 361, 243);
        CqvImageDitherer ditherer;
        const ImagePtr out(ditherer.Dither(photo.get()));
        ASSERT_TRUE(out);
        EXPECT_EQ(PaletteHash(ditherer), c.palette);
        EXPECT_EQ(PixelHash(*out), c.pixels);
        // The palette applied again to the same picture gives the same pixels.
        const ImagePtr again(ditherer.ApplyPalette(photo.get()));
        ASSERT_TRUE(again);
        EXPECT_EQ(PixelHash(*again), c.pixels);
    }
}

// The diffusion as a plain walk, row by row from the top and left to right, with the
// ditherer's own linear nearest-colour search.
std::vector<uint8_t> WalkRowByRow(const CqvImageDitherer& ditherer, const CqvImageColor8& picture)
{
    CqvImageColor8 working(picture);
    std::vector<uint8_t> indices;
    const auto add = [](unsigned char& channel, int error, int weight) {
        channel = (unsigned char)std::clamp(int(channel) + error * weight / 16, 0, 255);
    };
    for (int y = 0; y < working.height; ++y)
        for (int x = 0; x < working.width; ++x) {
            const CqvColorT<unsigned char> w = working.At(x, y);
            const int k = ditherer.NearestColorIndex(w);
            indices.push_back(uint8_t(k));
            const CqvPaletteEntry& e = ditherer.palette[size_t(k)];
            const int error[3] = {w.blue - e.blue, w.green - e.green, w.red - e.red};
            const auto spread = [&](int px, int py, int weight) {
                if (px < 0 || px >= working.width || py >= working.height) return;
                CqvColorT<unsigned char>& p = working.At(px, py);
                add(p.blue, error[0], weight);
                add(p.green, error[1], weight);
                add(p.red, error[2], weight);
            };
            spread(x + 1, y, 7);
            spread(x - 1, y + 1, 2);
            spread(x, y + 1, 4);
            spread(x + 1, y + 1, 1);
        }
    return indices;
}

// Whatever the picture's shape and the palette (ties, repeated entries, colours far apart),
// the mapped indices are those of the plain walk.
TEST(DithererOutput, MappingEqualsThePlainWalk)
{
    std::mt19937 rng(99);
    const auto randomPalette = [&](int distinct) {
        auto palette = std::make_unique<CqvPaletteEntry[]>(CqvImageDitherer::kPaletteSize);
        for (int i = 0; i < CqvImageDitherer::kPaletteSize; ++i) {
            if (i < distinct)
                palette[size_t(i)] = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 0};
            else
                palette[size_t(i)] = palette[size_t(rng() % unsigned(distinct))];
        }
        return palette;
    };
    const int sizes[][2] = {{1, 1}, {1, 6}, {6, 1}, {2, 2}, {3, 7}, {7, 3}, {2, 5}, {64, 33}};
    for (const int distinct : {1, 2, 7, 256}) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(testing::Message()
                         << distinct << " colours, " << size[0] << " x " << size[1]);
            CqvImageDitherer ditherer;
            ditherer.palette = randomPalette(distinct);
            const ImagePtr picture(Random(QV_PIXEL_COLOR8, size[0], size[1], rng()));
            const auto& colour = static_cast<const CqvImageColor8&>(*picture);
            std::vector<uint8_t> mapped;
            ASSERT_TRUE(ditherer.MapToIndices(picture.get(), [&](int y, uint8_t* indices, int w) {
                EXPECT_EQ(y * w, int(mapped.size()));
                mapped.insert(mapped.end(), indices, indices + w);
                return true;
            }));
            EXPECT_EQ(mapped, WalkRowByRow(ditherer, colour));
            // The picture's pixels are the colours of those indices.
            const ImagePtr out(ditherer.ApplyPalette(picture.get()));
            ASSERT_TRUE(out);
            const auto& result = static_cast<const CqvImageColor8&>(*out);
            for (int i = 0; i < int(mapped.size()); ++i) {
                const CqvPaletteEntry& e = ditherer.palette[mapped[size_t(i)]];
                const CqvColorT<unsigned char> expected{e.blue, e.green, e.red};
                ASSERT_EQ(result.At(i % size[0], i / size[0]), expected) << i;
            }
        }
    }
    // A grey palette where many colours lie at equal distance from two entries.
    CqvImageDitherer ditherer;
    ditherer.palette = std::make_unique<CqvPaletteEntry[]>(CqvImageDitherer::kPaletteSize);
    for (int i = 0; i < CqvImageDitherer::kPaletteSize; ++i) {
        const auto v = uint8_t((i % 16) * 16);
        ditherer.palette[size_t(i)] = {v, v, v, 0};
    }
    const ImagePtr picture(Random(QV_PIXEL_COLOR8, 40, 30, 5));
    std::vector<uint8_t> mapped;
    ASSERT_TRUE(ditherer.MapToIndices(picture.get(), [&](int, uint8_t* indices, int w) {
        mapped.insert(mapped.end(), indices, indices + w);
        return true;
    }));
    EXPECT_EQ(mapped, WalkRowByRow(ditherer, static_cast<const CqvImageColor8&>(*picture)));
    // A sink that stops ends the mapping with false.
    int rows = 0;
    EXPECT_FALSE(
        ditherer.MapToIndices(picture.get(), [&](int, uint8_t*, int) { return ++rows < 3; }));
    EXPECT_EQ(rows, 3);
    EXPECT_FALSE(
        CqvImageDitherer().MapToIndices(picture.get(), [](int, uint8_t*, int) { return true; }));
}

TEST(DithererOutput, GifFileIsThatOfTheReference)
{
    const std::string dir = savertest::FreshDir("gif-reference");
    const struct
    {
        int format;
        int width;
        int height;
        uint64_t file;
    } cases[] = {
        {QV_PIXEL_COLOR8, 361, 243, 7202148195322456943ull},
        {QV_PIXEL_GRAY16, 200, 120, 10845560517077653479ull},
        // Large enough for the rows to be coded on a second thread.
        {QV_PIXEL_COLOR8, 1100, 1000, 17883308193499339756ull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const ImagePtr photo = Photo(c.format, c.width, c.height);
        const std::string path = dir + "/photo" + std::to_string(c.format) + ".gif";
        ASSERT_TRUE(CqvSaverGIF().Save(photo.get(), path));
        const std::vector<unsigned char> bytes = savertest::ReadBytes(path);
        EXPECT_EQ(Fnv(kFnvStart, bytes.data(), bytes.size()), c.file);
    }
}

}  // namespace
