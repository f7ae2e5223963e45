// Automatic levels, contrast and colour balance on tiny pictures of every pixel format, with
// expected values worked out from the clip points, gains and factors by hand.
#include <gtest/gtest.h>

#include "testsupport/ImageTestUtil.h"
#include "imaging/ops/QvAutoCorrect.h"

namespace {

// A one-row picture from pixels given channel by channel in memory order.
ImagePtr Row(int format, const std::vector<std::vector<int>>& pixels)
{
    ImagePtr image(CreateImage(format, int(pixels.size()), 1));
    // The channel count of the format decides how much of each inner vector is read: surplus
    // entries are ignored, so four values per pixel can feed every format, but a vector shorter
    // than the format's channel count would be read past its end.
    for (int x = 0; x < image->width; ++x)
        for (int k = 0; k < image->ChannelCount(); ++k)
            SetChannel(*image, x, 0, k, pixels[size_t(x)][size_t(k)]);
    return image;
}

// Reads a picture back in the layout that Row takes, so that a whole result can be compared with,
// and printed beside, the expected table.
std::vector<std::vector<int>> Pixels(const CqvImage& image)
{
    std::vector<std::vector<int>> out;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            out.emplace_back();
            for (int k = 0; k < image.ChannelCount(); ++k)
                out.back().push_back(Channel(image, x, y, k));
        }
    return out;
}

// Takes its argument by value and returns the changed copy, leaving the caller's table as it was.
// Factor 257 carries 8-bit values to 16 bits exactly at both ends: 0 stays 0 and 255 x 257 =
// 65535.
std::vector<std::vector<int>> Scaled(std::vector<std::vector<int>> pixels, int factor)
{
    for (auto& p : pixels)
        for (int& v : p) v *= factor;
    return pixels;
}

}  // namespace

TEST(AutoCorrect, LevelsStretchEveryChannelOnItsOwnIncludingAlpha)
{
    for (int format : kFormats) {
        const int unit = Is16(format) ? 257 : 1;
        // Channel k runs from 10 k upwards in steps of 50: each maps onto 0, 1/3, 2/3, 1.
        std::vector<std::vector<int>> pixels(4);
        // Channel 2, for example, gets 20, 70, 120 and 170. The largest value, 30 + 150 = 180,
        // still fits 8 bits. Because each channel starts elsewhere, limits shared between channels
        // would miss the expected values.
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 4; ++k) pixels[size_t(x)].push_back((10 * k + 50 * x) * unit);
        ImagePtr image = Row(format, pixels);
        AutoLevels(image.get());
        // Thirds of full scale: 255 / 3 = 85 and 65535 / 3 = 21845. One list serves all channels,
        // since their different offsets must vanish.
        const std::vector<int> expected = Is16(format) ? std::vector<int>{0, 21845, 43690, 65535}
                                                       : std::vector<int>{0, 85, 170, 255};
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < image->ChannelCount(); ++k)
                EXPECT_EQ(Channel(*image, x, 0, k), expected[size_t(x)])
                    << "format " << format << " pixel " << x << " channel " << k;
    }
}

TEST(AutoCorrect, LevelsKeepFullRangeAndFlatChannels)
{
    // 0 ... 255 with more than 0.5 % of the pixels at both ends: already stretched.
    std::vector<int> ramp;
    for (int i = 0; i < 256; ++i) ramp.push_back(i);
    // With these extras 0 and 255 each occur three times in 260 pixels, about 1.15 %. In the bare
    // ramp each would be 1 of 256, about 0.39 %, which is below the 0.5 % named above.
    for (int v : {0, 0, 255, 255}) ramp.push_back(v);
    ImagePtr grey = GreyImage(int(ramp.size()), 1, ramp);
    AutoLevels(grey.get());
    EXPECT_EQ(GreyValues(*grey), ramp);

    // A channel of one value keeps it while the others stretch.
    ImagePtr colour = Row(QV_PIXEL_ALPHA8, {{7, 50, 90, 200}, {7, 100, 90, 200}});
    // In memory order blue, red and alpha are flat here, and green alone has two values, 50 and
    // 100, which go to the ends of the range.
    AutoLevels(colour.get());
    EXPECT_EQ(Pixels(*colour), (std::vector<std::vector<int>>{{7, 0, 90, 200}, {7, 255, 90, 200}}));
}

TEST(AutoCorrect, ContrastScalesAllChannelsByTheLuminanceGain)
{
    // Luminances 21, 83, 143 and 211: the darkest goes black, the brightest to about 255.
    const std::vector<std::vector<int>> pixels = {
        {10, 20, 30, 40}, {60, 80, 100, 100}, {120, 140, 160, 160}, {200, 210, 220, 250}};
    // In the 8-bit rows luminance 143 of the range 21 ... 211 stretches to about 164, a gain of
    // about 1.145, which takes 120, 140 and 160 to 137, 160 and 183; alpha follows with the same
    // gain. The 16-bit results are listed separately because they are not the 8-bit ones times
    // 257: 30840 becomes 35097, while 137 x 257 is 35209.
    const struct
    {
        int format;
        std::vector<std::vector<int>> expected;
    } rows[] = {
        {QV_PIXEL_ALPHA8,
         {{0, 0, 0, 0}, {60, 80, 100, 100}, {137, 160, 183, 183}, {242, 254, 255, 255}}},
        {QV_PIXEL_COLOR8, {{0, 0, 0}, {60, 80, 100}, {137, 160, 183}, {242, 254, 255}}},
        {QV_PIXEL_ALPHA16,
         {{0, 0, 0, 0},
          {15293, 20391, 25488, 25488},
          {35097, 40947, 46796, 46796},
          {61870, 64963, 65535, 65535}}},
        {QV_PIXEL_GRAY8, {{0}, {85}, {170}, {255}}},
        {QV_PIXEL_GRAY16, {{0}, {21845}, {43690}, {65535}}},
    };
    for (const auto& row : rows) {
        // Relies on the grey formats being numbered below the colour ones. Grey rows need input of
        // their own, with one value per pixel.
        const bool grey = row.format <= QV_PIXEL_GRAY16;
        const auto input = grey ? std::vector<std::vector<int>>{{50}, {100}, {150}, {200}} : pixels;
        ImagePtr image = Row(row.format, Scaled(input, Is16(row.format) ? 257 : 1));
        AutoContrast(image.get());
        EXPECT_EQ(Pixels(*image), row.expected) << "format " << row.format;
    }
}

TEST(AutoCorrect, OneLuminanceOrOnePixelIsLeftUnchanged)
{
    for (int format : kFormats) {
        const int unit = Is16(format) ? 257 : 1;
        // Two pixels of one colour (luminance 141 in 8 bits) that differ only in alpha.
        ImagePtr image = Row(format, Scaled({{100, 120, 200, 3}, {100, 120, 200, 250}}, unit));
        const auto before = Pixels(*image);
        // AutoLevels is not run on this pair: it stretches alpha on its own, so the values 3 and
        // 250 would change. For contrast the two pixels have a single luminance and there is no
        // range to stretch.
        AutoContrast(image.get());
        EXPECT_EQ(Pixels(*image), before) << format;

        // With one pixel every channel has a single value, so both corrections must leave it
        // alone.
        ImagePtr single = Row(format, Scaled({{30, 60, 90, 120}}, unit));
        const auto one = Pixels(*single);
        AutoLevels(single.get());
        AutoContrast(single.get());
        EXPECT_EQ(Pixels(*single), one) << format;
    }
}

TEST(AutoCorrect, ColourBalanceFactors)
{
    // The two-pixel rows show the whole calculation. The 8-bit means are blue 80, green 120 and
    // red 115, so green is strongest. Blue is multiplied by 120 / 80 and divided by 1.1 x 1.05,
    // about 1.299, so 100 becomes 130 and 60 becomes 78. Green is divided by 1.05, and red gets
    // 120 / 115 / 1.05 / 1.05, about 0.946, so 200 becomes 189.
    const struct
    {
        int format;
        std::vector<std::vector<int>> pixels, expected;
    } rows[] = {
        // Equal means: blue counts as strongest; red / 1.1 / 1.05, green / 1.05 / 1.05.
        {QV_PIXEL_COLOR8, {{200, 200, 200}}, {{190, 181, 173}}},
        {QV_PIXEL_COLOR16, {{51400, 51400, 51400}}, {{48952, 46621, 44502}}},
        // Red, blue and green strongest in turn; alpha is never touched.
        {QV_PIXEL_ALPHA8, {{100, 150, 200, 9}}, {{173, 181, 190, 9}}},
        {QV_PIXEL_COLOR8, {{200, 150, 100}}, {{190, 181, 173}}},
        {QV_PIXEL_COLOR8, {{100, 200, 150}}, {{173, 190, 181}}},
        {QV_PIXEL_ALPHA8,
         {{100, 150, 200, 9}, {60, 90, 30, 9}},
         {{130, 143, 189, 9}, {78, 86, 28, 9}}},
        {QV_PIXEL_ALPHA16,
         {{25700, 38550, 51400, 9}, {15420, 23130, 7710, 9}},
         {{33377, 36714, 48648, 9}, {20026, 22029, 7297, 9}}},
    };
    for (const auto& row : rows) {
        ImagePtr image = Row(row.format, row.pixels);
        AutoColorBalance(image.get());
        EXPECT_EQ(Pixels(*image), row.expected) << "format " << row.format;
    }
}

TEST(AutoCorrect, ColourBalanceLeavesGreyAndUnmeasurablePicturesAlone)
{
    const struct
    {
        int format;
        std::vector<std::vector<int>> pixels;
    } rows[] = {
        {QV_PIXEL_GRAY8, {{100}, {200}}},
        {QV_PIXEL_GRAY16, {{100}, {40000}}},
        // Red never lies inside 5 ... N - 5: it has no mean.
        {QV_PIXEL_COLOR8, {{100, 150, 0}, {120, 60, 3}}},
        {QV_PIXEL_COLOR8, {{100, 150, 255}, {120, 60, 252}}},
        {QV_PIXEL_ALPHA8, {{100, 2, 30, 40}}},
        {QV_PIXEL_COLOR16, {{100, 150, 65535}, {120, 60, 65532}}},
        {QV_PIXEL_ALPHA16, {{4, 4, 4, 1000}}},
    };
    // One channel without a mean is enough to keep the whole picture, even where the others could
    // be measured. In the 8-bit alpha row that channel is green with its 2, and in the last row an
    // alpha of 1000 inside the range does not help.
    for (const auto& row : rows) {
        ImagePtr image = Row(row.format, row.pixels);
        AutoColorBalance(image.get());
        EXPECT_EQ(Pixels(*image), row.pixels) << "format " << row.format;
    }
}

TEST(AutoCorrect, ColourBalanceOfALargePictureMatchesItsThumbnail)
{
    // More pixels than a single-precision counter can count one by one (2^24).
    ImagePtr large(CreateImage(QV_PIXEL_COLOR8, 4100, 4100));
    ASSERT_TRUE(large && large->IsValid());
    // The cast relies on the format requested above, and the assertion before it stops the test if
    // the large picture could not be created.
    static_cast<CqvImageColor8&>(*large).Fill({100, 150, 200});
    ImagePtr small = Row(QV_PIXEL_COLOR8, {{100, 150, 200}});
    AutoColorBalance(large.get());
    AutoColorBalance(small.get());
    // Pins the small result to known numbers; without this, two equally wrong pictures would still
    // agree with each other.
    EXPECT_EQ(Pixels(*small), (std::vector<std::vector<int>>{{173, 181, 190}}));
    // The last column of the first, a middle and the last row shows that the correction reached
    // the far end of the picture.
    for (int y : {0, 2049, 4099})
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(Channel(*large, 4099, y, k), Channel(*small, 0, 0, k)) << y << " " << k;
}

TEST(AutoCorrect, NullEmptyAndThinPictures)
{
    // These calls have no result to compare; the test passes if they return.
    AutoLevels(nullptr);
    AutoContrast(nullptr);
    AutoColorBalance(nullptr);
    for (int format : kFormats) {
        ImagePtr empty(CreateImage(format, 0, 0));
        AutoLevels(empty.get());
        AutoContrast(empty.get());
        AutoColorBalance(empty.get());
        // A column of one pixel's width stretches like a row.
        ImagePtr column(CreateImage(format, 1, 4));
        for (int y = 0; y < 4; ++y)
            for (int k = 0; k < column->ChannelCount(); ++k)
                SetChannel(*column, 0, y, k, (10 * k + 50 * y) * (Is16(format) ? 257 : 1));
        // Channel 0 holds 0, 50, 100 and 150 from top to bottom, one value per row, so the limits
        // must be gathered across rows and not within one.
        AutoLevels(column.get());
        EXPECT_EQ(Channel(*column, 0, 0, 0), 0) << format;
        EXPECT_EQ(Channel(*column, 0, 3, 0), Is16(format) ? 65535 : 255) << format;
    }
}
