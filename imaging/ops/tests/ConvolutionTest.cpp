// 3x3 convolution and sharpen: the weight layout, normalisation by the weights inside the
// picture at edges and corners, one-pixel pictures, every pixel format.
#include <gtest/gtest.h>

#include <random>

#include "testsupport/ImageTestUtil.h"
#include "imaging/ops/QvConvolution.h"

namespace {

// Every channel of every pixel set from a row-major grid of values.
ImagePtr FromGrid(int format, int w, int h, const std::vector<int>& values)
{
    ImagePtr image(CreateImage(format, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < image->ChannelCount(); ++k)
                SetChannel(*image, x, y, k, values[size_t(y * w + x)]);
    return image;
}

}  // namespace

TEST(Convolution, SharpenKeepsUniformPicturesOfAnySize)
{
    const struct
    {
        int w, h;
    } sizes[] = {{1, 1}, {1, 5}, {5, 1}, {2, 2}, {3, 3}, {7, 5}};
    for (int format : kFormats)
        for (const auto& size : sizes) {
            const int value = Is16(format) ? 40000 : 177;
            ImagePtr image =
                FromGrid(format, size.w, size.h, std::vector<int>(size_t(size.w * size.h), value));
            for (float centre : {48.0f, 9.0f}) {
                ImagePtr out(Sharpen(image.get(), centre));
                ASSERT_TRUE(out);
                EXPECT_EQ(out->PixelFormat(), format);
                EXPECT_EQ(AllChannels(*out), AllChannels(*image))
                    << format << " " << size.w << "x" << size.h << " centre " << centre;
            }
        }
}

TEST(Convolution, SharpenNormalisesByTheWeightsInside)
{
    // Centre 48: interior weights add up to 40, edge ones to 43, corner ones to 45. Centre 8:
    // interior weights add up to 0, so the middle keeps its value; the rim is still filtered.
    const std::vector<int> grid = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    const struct
    {
        float centre;
        std::vector<int> expected8, expected16;
    } rows[] = {
        {48,
         {8, 18, 29, 39, 50, 61, 71, 82, 92},
         {2113, 4602, 7482, 10101, 12850, 15599, 18218, 21098, 23587}},
        {8,
         {0, 0, 22, 30, 50, 70, 78, 110, 106},
         {0, 0, 5654, 7710, 12850, 17990, 20046, 28270, 27242}},
    };
    for (const auto& row : rows)
        for (int format : kFormats) {
            const int unit = Is16(format) ? 257 : 1;
            std::vector<int> scaled = grid;
            for (int& v : scaled) v *= unit;
            ImagePtr out(Sharpen(FromGrid(format, 3, 3, scaled).get(), row.centre));
            ASSERT_TRUE(out);
            const std::vector<int>& expected = unit == 1 ? row.expected8 : row.expected16;
            for (int i = 0; i < 9; ++i)
                for (int k = 0; k < out->ChannelCount(); ++k)
                    EXPECT_EQ(Channel(*out, i % 3, i / 3, k), expected[size_t(i)])
                        << "pixel " << i << " format " << format << " centre " << row.centre;
        }
}

TEST(Convolution, InteriorPixelWithCentre48)
{
    for (int format : kFormats) {
        const int unit = Is16(format) ? 257 : 1;
        std::vector<int> grid(25, 90 * unit);
        grid[12] = 100 * unit;
        ImagePtr out(Sharpen(FromGrid(format, 5, 5, grid).get(), 48));
        ASSERT_TRUE(out);
        // (48 x 100 - 8 x 90) / 40 = 102; in 16 bits (48 x 25700 - 8 x 23130) / 40 = 26214.
        for (int k = 0; k < out->ChannelCount(); ++k)
            EXPECT_EQ(Channel(*out, 2, 2, k), unit == 1 ? 102 : 26214) << format;
    }
}

TEST(Convolution, WeightsAreStoredColumnByColumn)
{
    // A single weight of 1 copies one neighbour; where that neighbour lies outside, the used
    // weights add up to 0 and the pixel keeps its own value.
    const struct
    {
        int element, dx, dy;
    } rows[] = {{7, 1, 0}, {1, -1, 0}, {5, 0, 1}, {3, 0, -1}, {8, 1, 1}, {0, -1, -1}};
    for (int format : kFormats) {
        ImagePtr image = Random(format, 4, 3, 17u);
        for (const auto& row : rows) {
            float weights[9] = {};
            weights[row.element] = 1;
            ImagePtr out(Convolve3x3(image.get(), weights));
            ASSERT_TRUE(out);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 4; ++x) {
                    const int sx = x + row.dx, sy = y + row.dy;
                    const bool inside = sx >= 0 && sx < 4 && sy >= 0 && sy < 3;
                    for (int k = 0; k < image->ChannelCount(); ++k)
                        ASSERT_EQ(Channel(*out, x, y, k),
                                  inside ? Channel(*image, sx, sy, k) : Channel(*image, x, y, k))
                            << format << " element " << row.element << " at " << x << "," << y;
                }
        }
    }
}

TEST(Convolution, OnePixelAndThinPictures)
{
    const float box[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    for (int format : kFormats) {
        ImagePtr dot = Random(format, 1, 1, 1u);
        ImagePtr out(Sharpen(dot.get(), 48));
        EXPECT_EQ(AllChannels(*out), AllChannels(*dot));
        out = Sharpen(dot.get(), 0);
        EXPECT_EQ(AllChannels(*out), AllChannels(*dot)) << "weight sum 0 keeps the pixel";

        // A 1 x 3 column under the box filter: means of the neighbours that exist.
        const int unit = Is16(format) ? 257 : 1;
        ImagePtr column = FromGrid(format, 1, 3, {10 * unit, 40 * unit, 100 * unit});
        out = Convolve3x3(column.get(), box);
        ASSERT_TRUE(out);
        EXPECT_EQ(Channel(*out, 0, 0, 0), 25 * unit);
        EXPECT_EQ(Channel(*out, 0, 1, 0), 50 * unit);
        EXPECT_EQ(Channel(*out, 0, 2, 0), 70 * unit);
        ImagePtr row = FromGrid(format, 3, 1, {10 * unit, 40 * unit, 100 * unit});
        out = Convolve3x3(row.get(), box);
        const int means[3] = {25, 50, 70};
        for (int x = 0; x < 3; ++x) EXPECT_EQ(Channel(*out, x, 0, 0), means[x] * unit);
    }
    EXPECT_EQ(Sharpen(nullptr, 48), nullptr);
    ImagePtr empty(CreateImage(QV_PIXEL_GRAY8, 0, 0));
    EXPECT_EQ(Sharpen(empty.get(), 48), nullptr);
}
