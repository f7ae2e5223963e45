// Drop shadow geometry and values, the fixed-point HSL conversion, colourise and sepia.
#include <gtest/gtest.h>

#include <cmath>

#include "testsupport/ImageTestUtil.h"
#include "imaging/ops/QvEffects.h"

TEST(DropShadow, DefaultMarginFromTheLongerSide)
{
    const struct
    {
        int w, h, margin, cw, ch;
    } cases[] = {{400, 300, -1, 420, 320}, {30, 20, -1, 32, 22}, {1, 1, -1, 3, 3},
                 {5, 7, 0, 5, 7},          {5, 7, -3, 5, 7},     {10, 4, 6, 22, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " margin " << c.margin);
        auto source = Flat(c.w, c.h, Rgb(1, 2, 3));
        ImagePtr result(AddDropShadow(source.get(), c.margin, 0x606060, 0xFFFFFF));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->PixelFormat(), QV_PIXEL_COLOR8);
        EXPECT_EQ(result->width, c.cw);
        EXPECT_EQ(result->height, c.ch);
    }
    EXPECT_EQ(AddDropShadow(nullptr, 4, 0, 0), nullptr);
}

TEST(DropShadow, ShadowFadesFromShadowToBackground)
{
    const int w = 12, h = 16, m = 4;
    auto source = Flat(w, h, Rgb(10, 20, 30));
    ImagePtr result(AddDropShadow(source.get(), m, 0x606060, 0xFFFFFF));
    ASSERT_TRUE(result);
    const auto& canvas = static_cast<const CqvImageColor8&>(*result);
    const Color8 white = Rgb(255, 255, 255), shadow = Rgb(96, 96, 96);
    // 96 + i / 4 x 159, truncated.
    const Color8 fade[] = {shadow, Rgb(135, 135, 135), Rgb(175, 175, 175), Rgb(215, 215, 215)};

    EXPECT_EQ(canvas.At(m, m), Rgb(10, 20, 30));
    EXPECT_EQ(canvas.At(w + m - 1, h + m - 1), Rgb(10, 20, 30));
    EXPECT_EQ(canvas.At(0, 0), white);
    for (int i = 0; i < m; ++i) {
        SCOPED_TRACE(i);
        // Right strip from row 2m to the picture's last row; above it the background.
        EXPECT_EQ(canvas.At(w + m + i, 10), fade[i]);
        EXPECT_EQ(canvas.At(w + m + i, 2 * m), fade[i]);
        EXPECT_EQ(canvas.At(w + m + i, h + m - 1), fade[i]);
        EXPECT_EQ(canvas.At(w + m + i, 2 * m - 1), white);
        // Bottom strip from column 2m; left of it the background.
        EXPECT_EQ(canvas.At(2 * m, h + m + i), fade[i]);
        EXPECT_EQ(canvas.At(w + m - 1, h + m + i), fade[i]);
        EXPECT_EQ(canvas.At(2 * m - 1, h + m + i), white);
        // Corner by the larger distance.
        EXPECT_EQ(canvas.At(w + m + i, h + m), fade[i]);
        EXPECT_EQ(canvas.At(w + m, h + m + i), fade[i]);
    }
    EXPECT_EQ(canvas.At(w + m + 1, h + m + 3), fade[3]);
}

TEST(DropShadow, TinyAndNonColourPictures)
{
    // 1 x 1 with margin 1: only the corner is shadow.
    auto dot = Flat(1, 1, Rgb(9, 9, 9));
    ImagePtr result(AddDropShadow(dot.get(), -1, 0x102030, 0x405060));
    ASSERT_TRUE(result);
    const auto& canvas = static_cast<const CqvImageColor8&>(*result);
    EXPECT_EQ(canvas.At(1, 1), Rgb(9, 9, 9));
    EXPECT_EQ(canvas.At(2, 2), Rgb(0x10, 0x20, 0x30));
    EXPECT_EQ(canvas.At(2, 1), Rgb(0x40, 0x50, 0x60));
    EXPECT_EQ(canvas.At(1, 2), Rgb(0x40, 0x50, 0x60));

    // A grey picture is converted for the paste instead of leaving a hole.
    ImagePtr grey = GreyImage(2, 2, {7, 7, 7, 7});
    result = AddDropShadow(grey.get(), 1, 0, 0xFFFFFF);
    ASSERT_TRUE(result);
    EXPECT_EQ(static_cast<const CqvImageColor8&>(*result).At(1, 1), Rgb(7, 7, 7));
}

TEST(Hsl, ConversionTable)
{
    const struct
    {
        Color8 rgb;
        float hue, lightness, saturation;
    } cases[] = {
        {Rgb(0, 0, 0), 0, 0, 0},
        {Rgb(255, 255, 255), 0, 1, 0},
        {Rgb(128, 128, 128), 0, 16448 / 32768.0f, 0},
        {Rgb(255, 0, 0), 0, 0.5f, 1},
        {Rgb(0, 255, 0), 65536 / 196607.0f * 360, 0.5f, 1},
        {Rgb(0, 0, 255), 131072 / 196607.0f * 360, 0.5f, 1},
        // R = max, G < B: a negative hue wraps around (-32768 + 196608).
        {Rgb(255, 0, 255), 163840 / 196607.0f * 360, 0.5f, 1},
        // L above one half: S = d x 32768 / (510 - max - min).
        {Rgb(255, 128, 128), 0, 24608 / 32768.0f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.rgb.red) << "," << int(c.rgb.green) << "," << int(c.rgb.blue));
        const HslColor hsl = RgbToHsl(c.rgb);
        EXPECT_FLOAT_EQ(hsl.hue, c.hue);
        EXPECT_FLOAT_EQ(hsl.lightness, c.lightness);
        EXPECT_FLOAT_EQ(hsl.saturation, c.saturation);
        // Pure and grey colours survive the round trip exactly.
        EXPECT_EQ(HslToRgb(hsl), c.rgb);
    }
    // Out of the circle, or not numbers: black, never an undefined conversion.
    EXPECT_EQ(HslToRgb({400.0f, 0.5f, 1.0f}), Rgb(0, 0, 0));
    EXPECT_EQ(HslToRgb({NAN, 0.5f, 1.0f}), Rgb(0, 0, 0));
    EXPECT_EQ(HslToRgb({0.0f, 7.0f, 3.0f}), Rgb(255, 255, 255));
}

TEST(Colorize, SepiaAndHueReplacement)
{
    auto picture = std::make_unique<CqvImageColor8>(3, 1);
    picture->At(0, 0) = Rgb(0, 0, 0);
    picture->At(1, 0) = Rgb(255, 255, 255);
    picture->At(2, 0) = Rgb(128, 128, 128);
    ApplySepia(picture.get());
    EXPECT_EQ(picture->At(0, 0), Rgb(0, 0, 0));
    EXPECT_EQ(picture->At(1, 0), Rgb(255, 255, 255));
    EXPECT_EQ(picture->At(2, 0), Rgb(160, 136, 96));

    // A negative saturation keeps each pixel's own: red turns blue, grey stays grey.
    picture->At(0, 0) = Rgb(255, 0, 0);
    picture->At(1, 0) = Rgb(90, 90, 90);
    Colorize(picture.get(), 240.0f, -1.0f, 1.0f);
    EXPECT_EQ(picture->At(0, 0), Rgb(0, 0, 255));
    EXPECT_EQ(picture->At(1, 0), Rgb(90, 90, 90));

    // The lightness factor is limited to white; 0 gives black.
    picture->At(0, 0) = Rgb(128, 128, 128);
    Colorize(picture.get(), 0.0f, 0.0f, 2.5f);
    EXPECT_EQ(picture->At(0, 0), Rgb(255, 255, 255));
    Colorize(picture.get(), 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(picture->At(0, 0), Rgb(0, 0, 0));

    // Other pixel formats are left as they are.
    ImagePtr grey = GreyImage(2, 1, {10, 200});
    ApplySepia(grey.get());
    EXPECT_EQ(GreyValues(*grey), (std::vector<int>{10, 200}));
}
