// Recursive Gaussian blur and unsharp mask: coefficients and short lines worked out by hand,
// rectangles inside and past the picture, one-pixel pictures, every pixel format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "testsupport/ImageTestUtil.h"
#include "imaging/ops/QvGaussianBlur.h"

namespace {

// Sets every channel to the value, alpha included where the format has it. The value has to fit
// the channel depth of the format.
ImagePtr Uniform(int format, int w, int h, int value)
{
    ImagePtr image(CreateImage(format, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < image->ChannelCount(); ++k) SetChannel(*image, x, y, k, value);
    return image;
}

// Takes ownership of the picture that GaussianBlur returns. A default rectangle means the whole
// picture, which RectangleLimitsTheBlur checks against an explicit one.
ImagePtr Blur(const CqvImage& image, float alpha, QvBlurRect rect = {})
{
    return ImagePtr(GaussianBlur(&image, alpha, rect));
}

// Channels run blue, green, red. Pictures with one channel use that value directly. The sum is
// truncated to an int, and the unsharp test compares these ints with its threshold, so other
// rounding could move a pixel across the limit.
int Luminance(const CqvImage& image, int x, int y)
{
    if (image.ChannelCount() == 1) return Channel(image, x, y, 0);
    return int((0.587 * Channel(image, x, y, 1) + 0.299 * Channel(image, x, y, 2)) +
               0.114 * Channel(image, x, y, 0));
}

}  // namespace

TEST(GaussianBlur, DericheCoefficients)
{
    // The six numbers hang together. With e = exp(-alpha), b1 is -2e and b2 is e squared. For a
    // gain of 1 the four a values must sum to 1 + b1 + b2, which is 0.35216 in the first row. a1
    // changes sign at alpha 1, so the rows take one alpha from either side.
    const struct
    {
        float alpha;
        float a0, a1, a2, a3, b1, b2;
    } rows[] = {
        {0.9f, 0.224802822f, -0.00913980324f, 0.17365621f, -0.037159659f, -0.813139319f,
         0.165298894f},
        {1.1f, 0.274472624f, 0.00913640205f, 0.191864401f, -0.0304124337f, -0.665742159f,
         0.110803157f},
    };
    for (const auto& row : rows) {
        const DericheCoefficients c = ComputeDericheCoefficients(row.alpha);
        // The comparison allows four units in the last place, so the coefficients must be right to
        // nearly full float precision.
        EXPECT_FLOAT_EQ(c.a0, row.a0);
        EXPECT_FLOAT_EQ(c.a1, row.a1);
        EXPECT_FLOAT_EQ(c.a2, row.a2);
        EXPECT_FLOAT_EQ(c.a3, row.a3);
        EXPECT_FLOAT_EQ(c.b1, row.b1);
        EXPECT_FLOAT_EQ(c.b2, row.b2);
    }
}

TEST(GaussianBlur, ShortLinesFollowTheRecursion)
{
    // The first row by hand: the forward sweep gives 0.27447 x 100 = 27.45, then 0.27447 x 200 +
    // 0.00914 x 100 + 0.66574 x 27.45 = 74.08. The backward sweep gives 0 at the last pixel and
    // 0.19186 x 200 = 38.37 at the first. Adding the sweeps gives 65.82 and 74.08, truncated to 65
    // and 74.
    const struct
    {
        int format;
        float alpha;
        std::vector<int> in, out;
    } rows[] = {
        {QV_PIXEL_GRAY8, 1.1f, {100, 200}, {65, 74}},
        {QV_PIXEL_GRAY8, 1.1f, {100, 200, 50}, {70, 83, 61}},
        // The filter starts from zero at both ends: a flat line sags there.
        {QV_PIXEL_GRAY8,
         0.9f,
         {200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 200},
         {122, 157, 177, 188, 194, 196, 196, 194, 188, 177, 157, 122}},
        {QV_PIXEL_GRAY8, 0.9f, {255, 0, 255, 0, 9}, {84, 89, 84, 60, 35}},
        {QV_PIXEL_GRAY16, 1.1f, {51400, 0, 65535, 7}, {20486, 22436, 22991, 14813}},
    };
    for (const auto& row : rows) {
        const int n = int(row.in.size());
        // The same line as a row and as a column.
        for (bool vertical : {false, true}) {
            // The picture is one pixel wide or high, and a line of one pixel is not filtered. The
            // result therefore shows a single pass, and both directions must give the same
            // numbers.
            ImagePtr image(CreateImage(row.format, vertical ? 1 : n, vertical ? n : 1));
            for (int i = 0; i < n; ++i)
                SetChannel(*image, vertical ? 0 : i, vertical ? i : 0, 0, row.in[size_t(i)]);
            ImagePtr out = Blur(*image, row.alpha);
            ASSERT_TRUE(out);
            EXPECT_EQ(AllChannels(*out), row.out) << "n " << n << " vertical " << vertical;
            EXPECT_EQ(AllChannels(*image), row.in) << "the source is not changed";
        }
    }
}

TEST(GaussianBlur, EveryChannelOfEveryFormatIsFiltered)
{
    for (int format : kFormats) {
        // 51400 is 200 x 257, the same relative level at both depths.
        const int value = Is16(format) ? 51400 : 200;
        ImagePtr out = Blur(*Uniform(format, 40, 30, value), 0.9f);
        ASSERT_TRUE(out);
        ASSERT_EQ(out->PixelFormat(), format);
        for (int k = 0; k < out->ChannelCount(); ++k) {
            // The middle is at least 14 pixels from every edge, where the sag has died out. For
            // 200 the limits are 198 to 200, which leaves room for truncation but not for a gain
            // above 1.
            const int middle = Channel(*out, 20, 15, k);
            EXPECT_LE(middle, value) << format;
            EXPECT_GE(middle, value - value / 100) << format;
            // A flat line of 200 drops to 122 at its end, about 61%, so an edge pixel lies under
            // three quarters. At a corner both passes sag, 0.61 x 0.61 = 0.37, hence the limit of
            // one half.
            EXPECT_LT(Channel(*out, 0, 15, k), value * 3 / 4) << format;
            EXPECT_LT(Channel(*out, 20, 29, k), value * 3 / 4) << format;
            EXPECT_LT(Channel(*out, 39, 0, k), value / 2) << format;
        }
    }
}

TEST(GaussianBlur, ColumnStripsMatchSingleColumns)
{
    // Rows all alike: after the row pass every column is flat, so each column of the result is
    // the blur of a flat column of its row-pass value. 150 columns span several strips.
    for (int format : {QV_PIXEL_COLOR8, QV_PIXEL_ALPHA16}) {
        // A single random row, pasted into all seven rows below so that each column is flat before
        // filtering.
        ImagePtr line = Random(format, 150, 1, 11u);
        ImagePtr image(CreateImage(format, 150, 7));
        for (int y = 0; y < 7; ++y) image->Paste(line.get(), 0, y);
        // The line is one pixel high, so this blur is the row pass alone, already reduced to whole
        // numbers as the column pass will receive it.
        ImagePtr rowPass = Blur(*line, 1.1f);
        ImagePtr out = Blur(*image, 1.1f);
        for (int x = 0; x < 150; ++x) {
            for (int k = 0; k < image->ChannelCount(); ++k) {
                // Only channel k is filled and only channel k is compared, which relies on the
                // channels not mixing.
                ImagePtr column(CreateImage(format, 1, 7));
                for (int y = 0; y < 7; ++y)
                    SetChannel(*column, 0, y, k, Channel(*rowPass, x, 0, k));
                ImagePtr expected = Blur(*column, 1.1f);
                // Compared exactly, because the strips a column is grouped into must not change a
                // single unit of its result.
                for (int y = 0; y < 7; ++y)
                    ASSERT_EQ(Channel(*out, x, y, k), Channel(*expected, 0, y, k))
                        << format << " at " << x << "," << y << " channel " << k;
            }
        }
    }
}

TEST(GaussianBlur, RowGroupsMatchSingleRows)
{
    // Every row flat: the row pass gives each row the blur of a flat line of its value, and
    // each column of the result is the column blur of those. 40 rows span several groups.
    for (int format : {QV_PIXEL_GRAY8, QV_PIXEL_COLOR16, QV_PIXEL_ALPHA8}) {
        // One random value per row and channel, spread across nine columns to make every row flat.
        ImagePtr values = Random(format, 1, 40, 12u);
        ImagePtr image(CreateImage(format, 9, 40));
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 9; ++x)
                for (int k = 0; k < image->ChannelCount(); ++k)
                    SetChannel(*image, x, y, k, Channel(*values, 0, y, k));
        ImagePtr out = Blur(*image, 0.9f);
        std::vector<ImagePtr> rowPass;
        for (int y = 0; y < 40; ++y) {
            // A row cut out alone is one pixel high, so its blur is again the row pass without a
            // column pass.
            ImagePtr row(image->Crop(0, y, 9, 1));
            rowPass.push_back(Blur(*row, 0.9f));
        }
        // The column is rebuilt from the row-pass results and blurred by itself, which supplies
        // the second pass. A row mixed up with another of its group would show as a difference
        // here.
        for (int x = 0; x < 9; ++x) {
            ImagePtr column(CreateImage(format, 1, 40));
            for (int y = 0; y < 40; ++y)
                for (int k = 0; k < image->ChannelCount(); ++k)
                    SetChannel(*column, 0, y, k, Channel(*rowPass[size_t(y)], x, 0, k));
            ImagePtr expected = Blur(*column, 0.9f);
            for (int y = 0; y < 40; ++y)
                for (int k = 0; k < image->ChannelCount(); ++k)
                    ASSERT_EQ(Channel(*out, x, y, k), Channel(*expected, 0, y, k))
                        << format << " at " << x << "," << y << " channel " << k;
        }
    }
}

TEST(GaussianBlur, RectangleLimitsTheBlur)
{
    for (int format : kFormats) {
        ImagePtr image = Random(format, 12, 9, 5u);
        const std::vector<int> source = AllChannels(*image);
        ImagePtr whole = Blur(*image, 0.9f, {0, 0, 12, 9});
        EXPECT_EQ(AllChannels(*Blur(*image, 0.9f)), AllChannels(*whole)) << format;

        // Right and bottom are exclusive: columns 2 to 6 and rows 3 to 7, a square of 5 x 5.
        // Pixels outside it must come back exactly as they were.
        ImagePtr part = Blur(*image, 0.9f, {2, 3, 7, 8});
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x) {
                if (x >= 2 && x < 7 && y >= 3 && y < 8) continue;
                for (int k = 0; k < image->ChannelCount(); ++k)
                    ASSERT_EQ(Channel(*part, x, y, k), Channel(*image, x, y, k)) << x << "," << y;
            }
        // Inside, the rectangle is blurred as a picture of its own.
        ImagePtr cut(image->Crop(2, 3, 5, 5));
        // The equality means that the filter starts from zero at the rectangle's sides, so the
        // pixels around it neither feed the result nor soften its edges.
        ImagePtr cutBlur = Blur(*cut, 0.9f);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                for (int k = 0; k < image->ChannelCount(); ++k)
                    ASSERT_EQ(Channel(*part, x + 2, y + 3, k), Channel(*cutBlur, x, y, k));
        EXPECT_EQ(AllChannels(*image), source);
    }
}

TEST(GaussianBlur, RectanglesPastTheEdgesAreClipped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int format : kFormats) {
        ImagePtr image = Random(format, 10, 8, 9u);
        // Serves as the expected result for every rectangle that covers the picture once clipped.
        const std::vector<int> whole = AllChannels(*Blur(*image, 1.1f));
        const std::vector<int> source = AllChannels(*image);
        // Sides are floats, so they can hold infinity, not-a-number or values far beyond int.
        // Clipping has to come before any conversion to int, which is undefined for such values.
        // Rectangles that are empty, reversed or have a NaN side must give an unchanged copy, not
        // null.
        const struct
        {
            QvBlurRect rect;
            bool blurred;
        } rows[] = {
            {{-5, -3, 17, 10}, true},  // covers all and more
            {{-1e12f, -1e12f, 1e12f, 1e12f}, true},
            {{20, 20, 30, 30}, false},  // wholly outside
            {{-8, 0, -2, 8}, false},
            {{0, 0, 10, -8}, false},  // upside down
            {{nan, 0, 10, 8}, false},
            {{0, 0, inf, 8}, true},  // reaches on without end
            {{0, nan, 10, nan}, false},
        };
        for (const auto& row : rows) {
            ImagePtr out = Blur(*image, 1.1f, row.rect);
            ASSERT_TRUE(out);
            EXPECT_EQ(AllChannels(*out), row.blurred ? whole : source)
                << format << " " << row.rect.left << " " << row.rect.right;
        }
        // A rectangle past the right and bottom edges blurs what lies inside as a picture of
        // its own; lines of one pixel (here the one-column and one-row rectangles) are too
        // short to filter, the other direction still is.
        const struct
        {
            QvBlurRect rect;
            int x, y, w, h;
        } parts[] = {
            {{6, 5, 14, 19}, 6, 5, 4, 3},
            {{3, 0, 4, 8}, 3, 0, 1, 8},
            {{0, 4, 10, 5}, 0, 4, 10, 1},
            {{9, -2, 12, 20}, 9, 0, 1, 8},
        };
        for (const auto& part : parts) {
            ImagePtr out = Blur(*image, 1.1f, part.rect);
            ImagePtr cut(image->Crop(part.x, part.y, part.w, part.h));
            ImagePtr cutBlur = Blur(*cut, 1.1f);
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 10; ++x) {
                    // One check covers both halves of the rule: inside, the pixel equals the blur
                    // of the cut-out piece, and outside it equals the source.
                    const bool inside =
                        x >= part.x && x < part.x + part.w && y >= part.y && y < part.y + part.h;
                    for (int k = 0; k < image->ChannelCount(); ++k)
                        ASSERT_EQ(Channel(*out, x, y, k),
                                  inside ? Channel(*cutBlur, x - part.x, y - part.y, k)
                                         : Channel(*image, x, y, k))
                            << format << " rect at " << part.x << "," << part.y << " pixel " << x
                            << "," << y;
                }
        }
    }
}

TEST(GaussianBlur, OnePixelPicturesAndOddAlphas)
{
    for (int format : kFormats) {
        ImagePtr dot = Random(format, 1, 1, 3u);
        // Neither direction has a line long enough to filter, so the pixel must come back
        // unchanged.
        EXPECT_EQ(AllChannels(*Blur(*dot, 1.1f)), AllChannels(*dot));
        ImagePtr image = Random(format, 6, 5, 4u);
        // An alpha that is zero, negative or not finite gives no usable filter. The caller still
        // gets a picture, an unchanged copy.
        for (float alpha : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()}) {
            ImagePtr out = Blur(*image, alpha);
            ASSERT_TRUE(out);
            EXPECT_EQ(AllChannels(*out), AllChannels(*image)) << alpha;
        }
    }
    // Null is kept for the case where there is nothing to copy: no picture at all, or one without
    // pixels.
    EXPECT_EQ(GaussianBlur(nullptr, 1.1f, {}), nullptr);
    ImagePtr empty(CreateImage(QV_PIXEL_COLOR8, 0, 0));
    EXPECT_EQ(GaussianBlur(empty.get(), 1.1f, {}), nullptr);
}

TEST(GaussianBlur, LargerAlphaStaysCloserToTheSource)
{
    ImagePtr image = Random(QV_PIXEL_COLOR8, 30, 20, 8u);
    const std::vector<int> source = AllChannels(*image);
    // Starting from the largest long lets the first alpha pass whatever its distance.
    long previous = std::numeric_limits<long>::max();
    // Alpha works against the spread, sigma = 2 / alpha: 0.5 blurs with sigma 4, and 4.0 with
    // sigma 0.5. The summed difference from the source must therefore shrink at each step.
    for (float alpha : {0.5f, 1.1f, 2.0f, 4.0f}) {
        const std::vector<int> out = AllChannels(*Blur(*image, alpha));
        long distance = 0;
        for (size_t i = 0; i < out.size(); ++i) distance += std::labs(out[i] - source[i]);
        EXPECT_LT(distance, previous) << alpha;
        previous = distance;
    }
}

TEST(UnsharpMask, SharpensOnlyPixelsPastTheThresholdInsideTheBorder)
{
    for (int format : kFormats) {
        const float amount = 0.5f;
        // In 16 bits the threshold of 1000 lies slightly under 4 x 257 = 1028, so nearly the same
        // share of pixels passes at both depths.
        const int threshold = Is16(format) ? 1000 : 4;
        // A soft step with noise: some pixels pass the threshold, some do not.
        ImagePtr image(CreateImage(format, 25, 21));
        std::mt19937 rng(21);
        const int scale = Is16(format) ? 257 : 1;
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 25; ++x)
                for (int k = 0; k < image->ChannelCount(); ++k)
                    SetChannel(*image, x, y, k,
                               (x < 12 ? 60 : 190) * scale + int(rng() % 6) * scale);
        // The mask works in place, so the original has to be kept for working out the expected
        // values.
        ImagePtr source(image->Clone());
        ImagePtr blurred = Blur(*image, 1.1f);
        UnsharpMask(image.get(), 1.1f, amount, threshold);
        const int top = Is16(format) ? 65535 : 255;
        int changed = 0, kept = 0;
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 25; ++x) {
                // Four pixels on each side are never sharpened, which leaves 17 x 13 of the 25 x
                // 21 pixels.
                const bool inside = x >= 4 && x < 21 && y >= 4 && y < 17;
                // The decision is taken once per pixel from the luminance and then holds for all
                // its channels. A difference equal to the threshold already counts.
                const bool sharpen = inside && std::abs(Luminance(*source, x, y) -
                                                        Luminance(*blurred, x, y)) >= threshold;
                (sharpen ? changed : kept) += 1;
                for (int k = 0; k < image->ChannelCount(); ++k) {
                    int expected = Channel(*source, x, y, k);
                    if (sharpen) {
                        // Pushes the value away from its blurred one by half the difference. With
                        // source 190 and blur 180 this is 0.5 + 285 - 90 = 195.5, stored as 195.
                        const double v =
                            0.5 + (1.0 + amount) * expected - amount * Channel(*blurred, x, y, k);
                        // Limited before the cast, because overshoot beside a step can leave the
                        // channel's range on either side.
                        expected = v <= 0 ? 0 : v >= top ? top : int(v);
                    }
                    ASSERT_EQ(Channel(*image, x, y, k), expected)
                        << format << " at " << x << "," << y << " channel " << k;
                }
            }
        EXPECT_GT(changed, 0) << format;
        // The border alone accounts for 525 - 221 = 304 kept pixels. More than that means that
        // some pixels inside it also fell short of the threshold, so both outcomes were tested
        // there.
        EXPECT_GT(kept, 25 * 21 - 17 * 13) << format;
    }
}

TEST(UnsharpMask, SmallAndThinPicturesAreLeftAlone)
{
    for (int format : kFormats) {
        const struct
        {
            int w, h;
        } sizes[] = {{1, 1}, {1, 30}, {30, 1}, {8, 8}, {8, 40}, {40, 8}};
        // Each size has a side of 8 or less, which the four border pixels on both sides use up.
        // The threshold of 0 means that the border, and not a small difference, is what keeps
        // these pictures unchanged.
        for (const auto& size : sizes) {
            ImagePtr image = Random(format, size.w, size.h, 6u);
            const std::vector<int> before = AllChannels(*image);
            UnsharpMask(image.get(), 1.1f, 0.5f, 0);
            EXPECT_EQ(AllChannels(*image), before) << format << " " << size.w << "x" << size.h;
        }
        // Nine pixels across: only the middle one can change, and nothing is read outside.
        ImagePtr nine = Random(format, 9, 9, 2u);
        UnsharpMask(nine.get(), 1.1f, 0.5f, 0);
        ImagePtr bad = Random(format, 12, 12, 2u);
        const std::vector<int> before = AllChannels(*bad);
        // An amount that is not a number must leave every pixel alone, although the picture is
        // large enough to have an interior.
        UnsharpMask(bad.get(), 1.1f, std::numeric_limits<float>::quiet_NaN(), 0);
        EXPECT_EQ(AllChannels(*bad), before);
    }
    // A null picture is accepted; returning from the call is all that is tested.
    UnsharpMask(nullptr, 1.1f, 0.5f, 4);
}

TEST(GaussianBlur, MatchesADirectGaussianConvolution)
{
    // The recursive filter's impulse response is k (1 + alpha |n|) exp(-alpha |n|) with unit
    // sum, whose variance is 4 / alpha^2: the Gaussian it stands for is the one of the same
    // spread, sigma = 2 / alpha. Values beyond the ends count as 0 in the recursion, so the
    // direct convolution pads with 0 too and the whole picture, edges included, is compared.
    auto direct = [](const CqvImage& image, float alpha) {
        // About 2.22 for alpha 0.9 and 1.82 for 1.1.
        const double sigma = 2.0 / alpha;
        // Six sigma gives a radius of 14 or 11 here. The weight beyond it is far too small to
        // matter against the 5% limit.
        const int radius = int(std::ceil(6 * sigma));
        std::vector<double> kernel(size_t(2 * radius + 1));
        double sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += kernel[size_t(i + radius)] = std::exp(-i * i / (2 * sigma * sigma));
        // Dividing by the sum gives the kernel a gain of 1, like the recursive filter.
        for (double& w : kernel) w /= sum;
        const int w = image.width, h = image.height, c = image.ChannelCount();
        auto at = [w, c](int x, int y, int k) { return (size_t(y) * w + x) * c + k; };
        // Both passes stay in double, so the reference has no truncation of its own and the
        // measured difference belongs to the filter under test.
        std::vector<double> across(size_t(w) * h * c), both(across.size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < c; ++k) {
                    double v = 0;
                    // The bounds keep x + i inside the picture, which has the same effect as
                    // adding zeros outside it. The weights cut off are not made up for, so the
                    // edges darken as they do in the recursion. Dividing by the remaining weight
                    // would make the edges disagree.
                    for (int i = std::max(-radius, -x); i <= std::min(radius, w - 1 - x); ++i)
                        v += kernel[size_t(i + radius)] * Channel(image, x + i, y, k);
                    across[at(x, y, k)] = v;
                }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < c; ++k) {
                    double v = 0;
                    for (int i = std::max(-radius, -y); i <= std::min(radius, h - 1 - y); ++i)
                        v += kernel[size_t(i + radius)] * across[at(x, y + i, k)];
                    both[at(x, y, k)] = v;
                }
        return both;
    };
    const struct
    {
        int format;
        unsigned seed;
    } pictures[] = {{QV_PIXEL_COLOR8, 31u}, {QV_PIXEL_GRAY16, 32u}};
    for (const auto& picture : pictures) {
        // Each side is longer than the widest kernel of 29 taps, so the picture has pixels that no
        // edge influences as well as edges and corners.
        ImagePtr image = Random(picture.format, 64, 48, picture.seed);
        const int top = Is16(picture.format) ? 65535 : 255;
        for (float alpha : {0.9f, 1.1f}) {
            ImagePtr out = Blur(*image, alpha);
            ASSERT_TRUE(out);
            const std::vector<double> expected = direct(*image, alpha);
            // The single worst channel value is kept rather than an average, so an error confined
            // to one row or corner can't be hidden by the rest.
            double largest = 0;
            for (int y = 0; y < image->height; ++y)
                for (int x = 0; x < image->width; ++x)
                    for (int k = 0; k < image->ChannelCount(); ++k) {
                        const size_t i = (size_t(y) * image->width + x) * image->ChannelCount() + k;
                        largest = std::max(largest, std::abs(Channel(*out, x, y, k) - expected[i]));
                    }
            // Printed even when the test passes, so the distance from the limit can be followed.
            // For 8 bits the limit is 12.75 levels, for 16 bits about 3277.
            std::printf("format %d alpha %.1f: largest difference %.3f (%.2f%% of full scale)\n",
                        picture.format, double(alpha), largest, 100.0 * largest / top);
            // 5% of full scale: the filter's kernel is exponential, not Gaussian (about 12 to
            // 15% apart in L1 per direction), and white noise, holding every frequency, shows
            // that gap at its worst (4.4% seen); truncating after each pass adds under 2 units.
            // A broken filter (a sweep missing, wrong weights, a gain other than 1) is off by
            // tens of percent.
            EXPECT_LE(largest, 0.05 * top) << picture.format << " alpha " << alpha;
        }
    }
}
