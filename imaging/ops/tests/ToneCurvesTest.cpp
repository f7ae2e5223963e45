// Brightness and contrast tables, saturation mixing and the shadows and highlights balance,
// with expected values worked out from the curve definitions, in all six pixel formats.
#include <gtest/gtest.h>

#include <random>

#include "testsupport/ImageTestUtil.h"
#include "imaging/ops/QvToneCurves.h"

namespace {

// One pixel's channels after the operation.
std::vector<int> PixelAfter(int format, const std::vector<int>& pixel, void (*operation)(CqvImage*))
{
    // A single pixel is enough because each result is compared channel by channel. The operation
    // must take the image alone, so those with an amount cannot be passed here.
    ImagePtr image = Filled(format, 1, 1, pixel);
    operation(image.get());
    return AllChannels(*image);
}

}  // namespace

TEST(ToneCurves, LuminanceIsTheFixedWeightedSumTruncated)
{
    // The extra parentheses keep the preprocessor from splitting the macro arguments at the commas
    // inside the braces.
    EXPECT_EQ((CqvColorT<unsigned char>{255, 255, 255}.Luminance()), 255);
    // The weighted sum of equal channels can fall just below their value in floating point, and
    // truncation then loses a whole step: 128 gives 127, while 8-bit white still gives 255.
    EXPECT_EQ((CqvColorT<unsigned char>{128, 128, 128}.Luminance()), 127);
    EXPECT_EQ((CqvColorT<unsigned char>{100, 120, 200}.Luminance()), 141);
    EXPECT_EQ((CqvColorT<unsigned short>{65535, 65535, 65535}.Luminance()), 65534);
    // Alpha takes no part.
    EXPECT_EQ((CqvAlphaT<unsigned char>{100, 120, 200, 0}.Luminance()), 141);
    EXPECT_EQ((CqvAlphaT<unsigned char>{100, 120, 200, 255}.Luminance()), 141);
}

TEST(ToneCurves, NeutralBrightnessAndContrastChangeNothing)
{
    for (int format : kFormats) {
        ImagePtr image = Random(format, 7, 5, unsigned(format));
        const std::vector<int> before = AllChannels(*image);
        // Brightness 0 and contrast 0 must map every level to itself, or repeated neutral
        // adjustments would slowly alter the picture.
        AdjustBrightnessContrast(image.get(), 0, 0);
        EXPECT_EQ(AllChannels(*image), before) << "format " << format;
    }
}

TEST(ToneCurves, BrightnessContrastTable8)
{
    // Brightness alone moves a level in proportion to its distance from the far end: 51 turns 100
    // into 100 + 51 x 155 / 255 = 131, and -80 turns it into 100 - 80 x 100 / 255 = 68.6, rounded
    // to 69. Contrast 300 is not held at 127: the curve then falls, so 200 gives 19 and 20 gives
    // 255.
    const struct
    {
        int brightness, contrast, input, expected;
    } rows[] = {
        {51, 0, 0, 51},    {51, 0, 100, 131},  {-80, 0, 255, 175}, {-80, 0, 100, 69},
        {0, 64, 64, 32},   {0, 64, 200, 232},  {0, -64, 30, 62},   {100, 50, 100, 178},
        {17, 18, 0, 12},   {17, 18, 128, 138}, {17, 18, 255, 255}, {255, 0, 0, 255},
        {-255, 0, 255, 0}, {400, -300, 7, 0},  {0, 300, 200, 19},  {0, 300, 20, 255},
    };
    for (const auto& row : rows) {
        ImagePtr image = GreyImage(1, 1, {row.input});
        AdjustBrightnessContrast(image.get(), row.brightness, row.contrast);
        EXPECT_EQ(GreyValues(*image)[0], row.expected)
            << row.brightness << "/" << row.contrast << " at " << row.input;
    }
}

TEST(ToneCurves, SteepestContrastSplitsAroundMidGrey)
{
    // The ramp holds each level at its own index, so the output picture is the table itself.
    std::vector<int> ramp(256);
    for (int i = 0; i < 256; ++i) ramp[size_t(i)] = i;
    ImagePtr image = GreyImage(256, 1, ramp);
    AdjustBrightnessContrast(image.get(), 0, 127);
    const std::vector<int> out = GreyValues(*image);
    // Levels 123 to 132 form the steep part, whose exact values are left open; the last loop only
    // demands that the curve never falls.
    for (int i = 0; i <= 122; ++i) EXPECT_EQ(out[size_t(i)], 0) << i;
    for (int i = 133; i <= 255; ++i) EXPECT_EQ(out[size_t(i)], 255) << i;
    for (int i = 1; i < 256; ++i) EXPECT_LE(out[size_t(i) - 1], out[size_t(i)]) << i;
}

TEST(ToneCurves, LowestContrastFlattensEveryChannelIncludingAlpha)
{
    for (int format : kFormats) {
        ImagePtr image = Random(format, 4, 3, 7u);
        AdjustBrightnessContrast(image.get(), 0, -127);
        // Contrast -127 sends every input to the middle level, so the random contents do not
        // matter. The check is fatal to report one wrong channel instead of a long list.
        for (int v : AllChannels(*image)) ASSERT_EQ(v, Is16(format) ? 32768 : 128) << format;
    }
}

TEST(ToneCurves, BrightnessContrastTable16)
{
    // Factor 257 spreads 8-bit levels over 16 bits, since 255 x 257 = 65535. The results stay near
    // the 8-bit table: 8166 / 257 is about 31.8, against 32 there.
    const struct
    {
        int brightness, contrast, input, expected;
    } rows[] = {
        {17, 18, 0, 3132},       {17, 18, 32768, 35299},    {17, 18, 65535, 65535},
        {0, 64, 64 * 257, 8166}, {0, 64, 200 * 257, 59518}, {-255, 0, 65535, 0},
    };
    for (const auto& row : rows) {
        ImagePtr image = Filled(QV_PIXEL_ALPHA16, 1, 1, {row.input, row.input, row.input, 9});
        AdjustBrightnessContrast(image.get(), row.brightness, row.contrast);
        EXPECT_EQ(Channel(*image, 0, 0, 1), row.expected)
            << row.brightness << "/" << row.contrast << " at " << row.input;
    }
}

TEST(ToneCurves, SaturationMixesWithTheLuminance)
{
    // A channel becomes value + f x (value - luminance), truncated and held in range, where f is 3
    // x amount / 127 above zero and amount / 127 below. For 63, f is 1.488, so 120 gives 120 -
    // 1.488 x 21 = 88.75, hence 88. For -60, f is -0.472 and 100 gives 119.37, hence 119. Alpha is
    // mixed in the same way, but does not count towards the luminance.
    const struct
    {
        int format, amount;
        std::vector<int> pixel, expected;
    } rows[] = {
        // 127: 4 x value - 3 x luminance (141).
        {QV_PIXEL_COLOR8, 127, {100, 120, 200}, {0, 57, 255}},
        {QV_PIXEL_COLOR16, 127, {25700, 30840, 51400}, {0, 14157, 65535}},
        {QV_PIXEL_ALPHA8, 63, {100, 120, 200, 90}, {38, 88, 255, 14}},
        {QV_PIXEL_ALPHA16, 63, {25700, 30840, 51400, 23130}, {9774, 22564, 65535, 3380}},
        {QV_PIXEL_ALPHA8, -60, {100, 120, 200, 90}, {119, 129, 172, 114}},
        // -127: every channel, alpha included, becomes the luminance.
        {QV_PIXEL_ALPHA8, -127, {100, 120, 200, 7}, {141, 141, 141, 141}},
        {QV_PIXEL_COLOR8, -127, {100, 120, 200}, {141, 141, 141}},
        {QV_PIXEL_ALPHA16, -127, {65535, 65535, 65535, 0}, {65534, 65534, 65534, 65534}},
        {QV_PIXEL_COLOR8, 0, {100, 120, 200}, {100, 120, 200}},
        {QV_PIXEL_ALPHA16, 0, {1, 40000, 65535, 3}, {1, 40000, 65535, 3}},
    };
    for (const auto& row : rows) {
        ImagePtr image = Filled(row.format, 2, 1, row.pixel);
        AdjustSaturation(image.get(), row.amount);
        // The picture is two equal pixels wide, so the expected channels are repeated to show that
        // the second pixel is treated like the first.
        std::vector<int> twice = row.expected;
        twice.insert(twice.end(), row.expected.begin(), row.expected.end());
        EXPECT_EQ(AllChannels(*image), twice) << "format " << row.format << " " << row.amount;
    }
}

TEST(ToneCurves, GreyPicturesIgnoreSaturationAndBalance)
{
    for (int format : {QV_PIXEL_GRAY8, QV_PIXEL_GRAY16}) {
        ImagePtr image = Random(format, 5, 4, 3u);
        const std::vector<int> before = AllChannels(*image);
        // The calls run one after another on the same picture and are compared once, so any one of
        // them changing a level would show, including the amount far out of range.
        for (int amount : {-127, -30, 50, 127, 1000}) AdjustSaturation(image.get(), amount);
        BalanceShadowsHighlights(image.get());
        EXPECT_EQ(AllChannels(*image), before) << format;
    }
}

TEST(ToneCurves, ShadowsHighlightsBalance)
{
    // Black has luminance 0, so the blend leaves it alone and the curve alone gives 12, or 3132 in
    // 16 bits, as brightness 17 with contrast 18 does in the tables above. Alpha passes through as
    // well: 77 becomes 89, while 255 stays at the top. The last row is the 40, 90, 200, 77 row
    // times 257.
    const struct
    {
        int format;
        std::vector<int> pixel, expected;
    } rows[] = {
        {QV_PIXEL_COLOR8, {0, 0, 0}, {12, 12, 12}},
        {QV_PIXEL_COLOR8, {255, 255, 255}, {255, 255, 255}},
        // The luminance of 128-grey is 127, so the blend lifts it to 129 before the curve.
        {QV_PIXEL_ALPHA8, {128, 128, 128, 128}, {139, 139, 139, 139}},
        {QV_PIXEL_ALPHA8, {40, 90, 200, 77}, {50, 102, 215, 89}},
        {QV_PIXEL_ALPHA8, {0, 0, 0, 255}, {12, 12, 12, 255}},
        {QV_PIXEL_COLOR16, {0, 0, 0}, {3132, 3132, 3132}},
        {QV_PIXEL_ALPHA16, {65535, 65535, 65535, 65535}, {65535, 65535, 65535, 65535}},
        {QV_PIXEL_ALPHA16, {10280, 23130, 51400, 19789}, {12794, 26249, 55018, 22667}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(PixelAfter(row.format, row.pixel, BalanceShadowsHighlights), row.expected)
            << "format " << row.format;
}

TEST(ToneCurves, NullAndEmptyImagesAreLeftAlone)
{
    // The null calls have no result to compare; they pass by returning.
    AdjustBrightnessContrast(nullptr, 10, 10);
    AdjustSaturation(nullptr, 10);
    BalanceShadowsHighlights(nullptr);
    ImagePtr empty(CreateImage(QV_PIXEL_COLOR8, 0, 0));
    AdjustBrightnessContrast(empty.get(), 10, 10);
    AdjustSaturation(empty.get(), 10);
    BalanceShadowsHighlights(empty.get());
    // A 0 x 0 picture counts as not valid, and the operations must leave it that way.
    EXPECT_FALSE(empty->IsValid());
}
