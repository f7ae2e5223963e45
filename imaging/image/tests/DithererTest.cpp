// The ditherer: exact output for pictures of few colours, the nearest-colour rule with its
// ties, and the diffusion weights with truncation toward zero on hand-made palettes.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "imaging/image/QvImageDitherer.h"
#include "testsupport/SaverTestUtil.h"

namespace {

using Colour = CqvColorT<unsigned char>;

Colour Grey(int v) { return {(unsigned char)v, (unsigned char)v, (unsigned char)v}; }

// A palette of the given greys; the remaining entries repeat the first, so that the lower
// index wins wherever they would match.
void SetGreyPalette(CqvImageDitherer& ditherer, const std::vector<int>& greys)
{
    ditherer.palette = std::make_unique<CqvPaletteEntry[]>(CqvImageDitherer::kPaletteSize);
    for (int i = 0; i < CqvImageDitherer::kPaletteSize; ++i) {
        const auto v = (uint8_t)greys[size_t(i) < greys.size() ? size_t(i) : 0];
        ditherer.palette[size_t(i)] = {v, v, v, 0};
    }
}

std::unique_ptr<CqvImageColor8> GreyPicture(int w, int h, const std::vector<int>& values)
{
    auto image = std::make_unique<CqvImageColor8>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image->At(x, y) = Grey(values[size_t(y * w + x)]);
    return image;
}

int GreyAt(const CqvImage& image, int x, int y)
{
    return static_cast<const CqvImageColor8&>(image).At(x, y).green;
}

TEST(Ditherer, FewColoursComeOutUnchangedInEveryFormat)
{
    for (int format : {QV_PIXEL_COLOR8, QV_PIXEL_GRAY8, QV_PIXEL_COLOR16, QV_PIXEL_ALPHA16}) {
        SCOPED_TRACE(format);
        ImagePtr image(CreateImage(format, 20, 10));
        const int scale = image->BytesPerChannel() == 2 ? 257 : 1;
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x)
                for (int k = 0; k < image->ChannelCount(); ++k)
                    SetChannel(*image, x, y, k, ((x * 12 + y * 5 + k * 40) & 0xFF) * scale);
        CqvImageDitherer ditherer;
        const ImagePtr out(ditherer.Dither(image.get()));
        ASSERT_TRUE(out);
        ASSERT_TRUE(ditherer.palette);
        EXPECT_TRUE(savertest::SameImage(CqvImageColor8(*image), *out));
    }
    // A single pixel: nothing to diffuse, the nearest colour is its own.
    const auto one = GreyPicture(1, 1, {77});
    CqvImageDitherer ditherer;
    const ImagePtr out(ditherer.Dither(one.get()));
    ASSERT_TRUE(out);
    EXPECT_EQ(GreyAt(*out, 0, 0), 77);
    EXPECT_EQ(CqvImageDitherer().Dither(nullptr), nullptr);
}

TEST(Ditherer, NearestColorIndexTiesAndExactMatches)
{
    CqvImageDitherer ditherer;
    EXPECT_EQ(ditherer.NearestColorIndex(Grey(10)), 0);  // no palette yet
    const struct
    {
        std::vector<int> greys;
        int pixel;
        int index;
    } cases[] = {
        {{0, 90, 110}, 100, 1},  // 90 and 110 at equal distance: the lower index
        {{0, 110, 90}, 100, 1},       {{100, 50, 100}, 100, 0},  // the first exact match
        {{0, 255, 101, 100}, 100, 3}, {{0, 255}, 128, 1},        // 3 x 127^2 < 3 x 128^2
        {{0, 255}, 127, 0},
    };
    for (const auto& c : cases) {
        SetGreyPalette(ditherer, c.greys);
        EXPECT_EQ(ditherer.NearestColorIndex(Grey(c.pixel)), c.index) << c.pixel;
        EXPECT_EQ(ditherer.NearestColor(Grey(c.pixel)), c.index);
    }
    // Channels weigh alike: red off by 3 is farther than green and blue off by 1 and 1.
    ditherer.palette[0] = {100, 100, 103, 0};
    ditherer.palette[1] = {101, 101, 100, 0};
    EXPECT_EQ(ditherer.NearestColorIndex(Grey(100)), 1);
}

TEST(Ditherer, GreyAreaOverBlackAndWhiteMixesBoth)
{
    CqvImageDitherer ditherer;
    SetGreyPalette(ditherer, {0, 255});
    const auto area = GreyPicture(8, 8, std::vector<int>(64, 128));
    const ImagePtr out(ditherer.ApplyPalette(area.get()));
    ASSERT_TRUE(out);
    // 128 is nearer white; its error -127 gives the next pixel -127 x 7 / 16 = -55: 73, black.
    EXPECT_EQ(GreyAt(*out, 0, 0), 255);
    EXPECT_EQ(GreyAt(*out, 1, 0), 0);
    int white = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) white += GreyAt(*out, x, y) == 255;
    EXPECT_GT(white, 16);
    EXPECT_LT(white, 48);
}

// An error of -7 reaches the right neighbour as -3 and the pixel below as -1 (truncation
// toward zero; flooring would give -4 and -2), the lower-right one not at all (-7/16 is 0).
TEST(Ditherer, SharesTruncateTowardZero)
{
    CqvImageDitherer ditherer;
    SetGreyPalette(ditherer, {107, 147, 146, 199, 198, 60, 59});
    const auto picture = GreyPicture(2, 2, {100, 150, 200, 60});
    const ImagePtr out(ditherer.ApplyPalette(picture.get()));
    ASSERT_TRUE(out);
    EXPECT_EQ(GreyAt(*out, 0, 0), 107);
    EXPECT_EQ(GreyAt(*out, 1, 0), 147);
    EXPECT_EQ(GreyAt(*out, 0, 1), 199);
    EXPECT_EQ(GreyAt(*out, 1, 1), 60);
    // The input is not touched.
    EXPECT_EQ(picture->At(1, 0), Grey(150));
    EXPECT_EQ(CqvImageDitherer().ApplyPalette(picture.get()), nullptr);  // no palette
}

// Shares are clamped to the channel range instead of wrapping.
TEST(Ditherer, DiffusionClampsAtTheEnds)
{
    CqvImageDitherer ditherer;
    SetGreyPalette(ditherer, {0, 64, 250});
    // 255 maps to 250 (error +5); the neighbour at 254 + 2 must stay 255, not wrap to 0.
    const auto picture = GreyPicture(2, 1, {255, 254});
    const ImagePtr out(ditherer.ApplyPalette(picture.get()));
    ASSERT_TRUE(out);
    EXPECT_EQ(GreyAt(*out, 1, 0), 250);
}

}  // namespace
