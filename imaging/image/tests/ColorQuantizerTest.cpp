// The octree quantizer: exact colours while they fit, at most the wanted number otherwise,
// each entry the mean of what it stands for, and the limits on its parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "imaging/image/QvColorQuantizer.h"
#include "testsupport/SaverTestUtil.h"

namespace {

uint32_t Rgb(const CqvPaletteEntry& e)
{
    return uint32_t(e.red) << 16 | uint32_t(e.green) << 8 | e.blue;
}

std::vector<CqvPaletteEntry> Table(const CqvColorQuantizer& q)
{
    std::vector<CqvPaletteEntry> table(256);
    q.GetColorTable(table.data());
    table.resize(size_t(q.GetColorCount()));
    return table;
}

std::unique_ptr<CqvImageColor8> Cube(int steps)
{
    // steps^3 colours spread over the whole cube, one pixel each.
    const int n = steps * steps * steps;
    auto image = std::make_unique<CqvImageColor8>(n, 1);
    int i = 0;
    for (int r = 0; r < steps; ++r)
        for (int g = 0; g < steps; ++g)
            for (int b = 0; b < steps; ++b)
                image->At(i++, 0) = {(unsigned char)(b * 255 / (steps - 1)),
                                     (unsigned char)(g * 255 / (steps - 1)),
                                     (unsigned char)(r * 255 / (steps - 1))};
    return image;
}

TEST(ColorQuantizer, ColoursThatFitAreKeptExactly)
{
    const auto image = Cube(6);  // 216 colours
    CqvColorQuantizer q(256, 8);
    ASSERT_TRUE(q.ProcessImage(image.get()));
    EXPECT_EQ(q.GetColorCount(), 216);
    std::set<uint32_t> expected, actual;
    for (int x = 0; x < image->width; ++x) {
        const auto& p = image->At(x, 0);
        expected.insert(uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue);
    }
    for (const CqvPaletteEntry& e : Table(q)) actual.insert(Rgb(e));
    EXPECT_EQ(actual, expected);
}

TEST(ColorQuantizer, ManyColoursAreFoldedToTheLimit)
{
    const auto image = Cube(16);  // 4096 colours
    for (const int limit : {256, 64, 8, 1}) {
        SCOPED_TRACE(limit);
        CqvColorQuantizer q(limit, 8);
        ASSERT_TRUE(q.ProcessImage(image.get()));
        EXPECT_LE(q.GetColorCount(), limit);
        EXPECT_GE(q.GetColorCount(), std::min(limit, 8));
        // Every colour finds an entry near it: folding keeps cubes of the octree together.
        const std::vector<CqvPaletteEntry> table = Table(q);
        int worst = 0;
        for (int x = 0; x < image->width; ++x) {
            const auto& p = image->At(x, 0);
            int best = 1 << 30;
            for (const CqvPaletteEntry& e : table)
                best =
                    std::min(best, std::max({std::abs(p.red - e.red), std::abs(p.green - e.green),
                                             std::abs(p.blue - e.blue)}));
            worst = std::max(worst, best);
        }
        if (limit == 256) {
            EXPECT_LE(worst, 48);
        }
    }
    // One colour left: the mean of all pixels.
    CqvColorQuantizer single(1, 8);
    ASSERT_TRUE(single.ProcessImage(image.get()));
    ASSERT_EQ(single.GetColorCount(), 1);
    const CqvPaletteEntry mean = Table(single)[0];
    EXPECT_EQ(mean.red, 128);
    EXPECT_EQ(mean.green, 128);
    EXPECT_EQ(mean.blue, 128);
}

TEST(ColorQuantizer, ParametersAreHeldToTheirRanges)
{
    const auto image = Cube(16);
    CqvColorQuantizer tooMany(1000, 8);
    ASSERT_TRUE(tooMany.ProcessImage(image.get()));
    EXPECT_LE(tooMany.GetColorCount(), 256);
    // One bit per channel: at most the eight corners of the cube.
    CqvColorQuantizer coarse(256, 1);
    ASSERT_TRUE(coarse.ProcessImage(image.get()));
    EXPECT_EQ(coarse.GetColorCount(), 8);
    CqvColorQuantizer none(0, 0);
    ASSERT_TRUE(none.ProcessImage(image.get()));
    EXPECT_EQ(none.GetColorCount(), 1);

    CqvColorQuantizer q(256, 8);
    EXPECT_FALSE(q.ProcessImage(nullptr));
    EXPECT_EQ(q.GetColorCount(), 0);
    q.GetColorTable(nullptr);
}

TEST(ColorQuantizer, PicturesAccumulateAndRunsCountEveryPixel)
{
    // Three pixels of one colour and one of another, in runs: their mean weighs by count.
    CqvImageColor8 first(4, 1);
    first.Fill(CqvColorT<unsigned char>::FromRgb(0x000000));
    first.At(3, 0) = CqvColorT<unsigned char>::FromRgb(0xFCFCFC);
    CqvImageColor8 second(2, 1);
    second.Fill(CqvColorT<unsigned char>::FromRgb(0xFCFCFC));
    CqvColorQuantizer q(1, 8);
    ASSERT_TRUE(q.ProcessImage(&first));
    ASSERT_TRUE(q.ProcessImage(&second));
    ASSERT_EQ(q.GetColorCount(), 1);
    // (3 x 0 + 3 x 252) / 6
    EXPECT_EQ(Table(q)[0].green, 126);

    CqvColorQuantizer two(2, 8);
    ASSERT_TRUE(two.ProcessImage(&first));
    ASSERT_TRUE(two.ProcessImage(&second));
    EXPECT_EQ(two.GetColorCount(), 2);
}

}  // namespace
