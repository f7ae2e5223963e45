// Resampling: the three stretches, the filtered methods, FitInto and Scale.
#include <gtest/gtest.h>

#include "testsupport/ImageTestUtil.h"
#include "imaging/image/QvResampleFilters.h"

namespace {

// Methods 0 to 2 are the stretches, which have no filter function; 3 to 9 are the filtered ones.
// Resize returns null for numbers outside this range, so a new method has to be added here to be
// covered.
const int kAllMethods[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// Each channel gets its own value, so an exchange of channels would show. With four channels the
// largest are 40 + 180 = 220 and 10000 + 27000 = 37000, within the range of 8 and 16 bits.
ImagePtr Constant(int format, int w, int h)
{
    ImagePtr image(CreateImage(format, w, h));
    const int deep = image->BytesPerChannel() == 2;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < image->ChannelCount(); ++k)
                SetChannel(*image, x, y, k, deep ? 10000 + 9000 * k : 40 + 60 * k);
    return image;
}

}  // namespace

TEST(QvImageResample, Filters)
{
    // The box is open at -0.5 and closed at 0.5, so a pixel half-way between two outputs is
    // counted once, not twice. For the bell, B-spline and Mitchell filters, the weights at offsets
    // -1, 0 and 1 add up to one, for example 8/9 + 2 x 1/18.
    const struct
    {
        double (*filter)(double);
        double x, expected;
    } rows[] = {
        {HermiteFilter, 0.5, 0.5},      {HermiteFilter, 1.0, 0.0},
        {BoxFilter, 0.5, 1.0},          {BoxFilter, -0.5, 0.0},
        {TriangleFilter, 0.25, 0.75},   {BellFilter, 0.0, 0.75},
        {BellFilter, 1.0, 0.125},       {BSplineFilter, 0.0, 2.0 / 3},
        {BSplineFilter, 1.0, 1.0 / 6},  {Lanczos3Filter, 0.0, 1.0},
        {Lanczos3Filter, 1.0, 0.0},     {Lanczos3Filter, 3.0, 0.0},
        {MitchellFilter, 0.0, 8.0 / 9}, {MitchellFilter, 1.0, 1.0 / 18},
        {MitchellFilter, 2.0, 0.0},
    };
    for (const auto& r : rows) EXPECT_NEAR(r.filter(r.x), r.expected, 1e-12) << r.x;
    // Lanczos3 reaches three units to either side, which matches its zero at 3.0 above.
    EXPECT_EQ(ResampleFilterForMethod(8).support, 3.0);
    EXPECT_EQ(ResampleFilterForMethod(2).filter, nullptr);
}

TEST(QvImageResample, ConstantPictureStaysConstant)
{
    // Exact for every method but bicubic, whose single-precision weights may add up to a
    // hair below one; its sum is truncated toward zero and can lose one level.
    for (int format : {1, 3, 4, 5, 6}) {
        ImagePtr image = Constant(format, 7, 5);
        for (int method : kAllMethods) {
            for (auto [w, h] : {std::pair{3, 2}, std::pair{11, 9}, std::pair{1, 1}}) {
                SCOPED_TRACE(testing::Message() << "format " << format << " method " << method
                                                << " " << w << "x" << h);
                ImagePtr out(image->Resize(w, h, method));
                ASSERT_TRUE(out);
                ASSERT_EQ(out->width, w);
                ASSERT_EQ(out->height, h);
                EXPECT_EQ(out->fileFormat, 0);
                // The tolerance is one-sided: bicubic may come out one level low, but no method
                // may exceed the source value.
                const int slack = method == QV_RESIZE_BICUBIC ? 1 : 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        for (int k = 0; k < out->ChannelCount(); ++k) {
                            const int want = Channel(*image, 0, 0, k);
                            EXPECT_LE(Channel(*out, x, y, k), want);
                            EXPECT_GE(Channel(*out, x, y, k), want - slack);
                        }
            }
        }
    }
}

TEST(QvImageResample, CheckerboardDownscale)
{
    ImagePtr board = GreyImage(2, 2, {0, 255, 255, 0});
    for (int method : kAllMethods) {
        SCOPED_TRACE(method);
        ImagePtr out(board->Resize(1, 1, method));
        const int v = out->Row(0)[0];
        // These comparisons rely on the numeric order of the method constants: stretches first,
        // then the filters up to the triangle, then the wider ones.
        if (method <= QV_RESIZE_BICUBIC) {
            // The stretches sample where the source walk starts: the top-left pixel.
            EXPECT_EQ(v, 0);
        } else if (method <= QV_RESIZE_TRIANGLE) {
            // Equal weights on both pixels of each axis (mirrored at the edge).
            EXPECT_EQ(v, 128);
        } else {
            // Wider filters lean on the mirrored far pixel; still a mid grey.
            EXPECT_GT(v, 100);
            EXPECT_LT(v, 156);
        }
    }
}

TEST(QvImageResample, UpscaledRampIsMonotonic)
{
    // The ramp runs from 0 to 224 in steps of 32. Filters with negative lobes can overshoot at
    // abrupt changes, but on an even slope the output has to stay in order.
    std::vector<int> ramp;
    for (int i = 0; i < 8; ++i) ramp.push_back(i * 32);
    ImagePtr row = GreyImage(8, 1, ramp);
    for (int method : kAllMethods) {
        ImagePtr out(row->Resize(16, 1, method));
        const std::vector<int> v = GreyValues(*out);
        EXPECT_LE(v.front(), 16) << method;
        // Equal neighbours are allowed because doubling the width by nearest pixel repeats values.
        for (size_t i = 1; i < v.size(); ++i) EXPECT_LE(v[i - 1], v[i]) << method << " at " << i;
        EXPECT_GE(v.back(), 220) << method;
    }
}

TEST(QvImageResample, OnePixelPictures)
{
    // With a single pixel there is no neighbour to mirror or interpolate towards, so each method
    // has to find its whole window in that one pixel.
    for (int format : {1, 3, 6}) {
        ImagePtr dot = Constant(format, 1, 1);
        for (int method : kAllMethods) {
            SCOPED_TRACE(testing::Message() << format << " " << method);
            ImagePtr big(dot->Resize(3, 4, method));
            ASSERT_TRUE(big);
            const int slack = method == QV_RESIZE_BICUBIC ? 1 : 0;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 3; ++x)
                    EXPECT_NEAR(Channel(*big, x, y, 0), Channel(*dot, 0, 0, 0), slack);
            ImagePtr back(big->Resize(1, 1, method));
            ASSERT_TRUE(back);
            // Both the enlargement and the reduction may lose a level with bicubic, hence twice
            // the slack.
            EXPECT_NEAR(Channel(*back, 0, 0, 0), Channel(*dot, 0, 0, 0), 2 * slack);
        }
        ImagePtr turned(dot->Rotate(QV_ROTATE_90));
        EXPECT_EQ(Channel(*turned, 0, 0, 0), Channel(*dot, 0, 0, 0));
        ImagePtr blurred(dot->BoxBlur(3, 0, 0, 0, 0));
        EXPECT_EQ(Channel(*blurred, 0, 0, 0), Channel(*dot, 0, 0, 0));
        // With enlarging allowed, the square pixel grows until both sides reach 160.
        ImagePtr fitted(dot->FitInto(160, true, QV_RESIZE_LANCZOS3));
        EXPECT_EQ(fitted->width, 160);
        EXPECT_EQ(fitted->height, 160);
    }
}

TEST(QvImageResample, StretchWalks)
{
    ImagePtr row = GreyImage(4, 1, {10, 20, 30, 40});

    // Same size and format: an exact copy.
    CqvImageGray8 copy(4, 1);
    // The result must be exact although bicubic may lose a level when it computes weights, so
    // equal sizes have to bypass the interpolation.
    copy.StretchFrom(row.get(), 0, 0, 4, 1, QV_RESIZE_BICUBIC);
    EXPECT_EQ(GreyValues(copy), (std::vector<int>{10, 20, 30, 40}));

    // A destination reaching past the right edge squeezes the whole source into what shows.
    CqvImageGray8 squeezed(4, 1);
    // The arguments are the source rectangle followed by the destination rectangle. Only columns 2
    // and 3 of the destination are visible, so the step is 4 / 2 = 2 source pixels and picks 10
    // and 30; columns 0 and 1 keep their zeros.
    squeezed.StretchNearest(row.get(), 0, 0, 4, 1, 2, 0, 4, 1);
    EXPECT_EQ(GreyValues(squeezed), (std::vector<int>{0, 0, 10, 30}));

    // A destination left of the picture shows the part that falls inside it.
    CqvImageGray8 shifted(2, 1);
    // Here the step stays at one: the two columns cut off on the left skip 10 and 20. The left
    // edge therefore crops, while the right edge squeezes.
    shifted.StretchNearest(row.get(), 0, 0, 4, 1, -2, 0, 4, 1);
    EXPECT_EQ(GreyValues(shifted), (std::vector<int>{30, 40}));

    // Half-way between 0 and 255: 8.8 fixed point for 8-bit colour, floating point elsewhere.
    CqvImageColor8 pair(2, 1);
    pair.At(1, 0) = {255, 255, 255};
    CqvImageColor8 mid(1, 1);
    // Starting at source x = 0.5 weighs black and white equally: 255 x 128 / 256 = 127.5,
    // truncated to 127. The 16-bit case below likewise cuts 32767.5 to 32767.
    mid.StretchBilinear(&pair, 0.5f, 0, 1, 1, 0, 0, 1, 1);
    EXPECT_EQ(mid.At(0, 0), (CqvColorT<unsigned char>{127, 127, 127}));
    CqvImageGray16 pair16(2, 1);
    pair16.At(1, 0).gray = 65535;
    CqvImageGray16 mid16(1, 1);
    mid16.StretchBilinear(&pair16, 0.5f, 0, 1, 1, 0, 0, 1, 1);
    EXPECT_EQ(mid16.At(0, 0).gray, 32767);

    // Different formats and unknown methods leave the destination alone.
    CqvImageColor8 other(4, 1);
    other.StretchBicubic(row.get(), 0, 0, 4, 1, 0, 0, 4, 1);
    other.StretchFrom(row.get(), 0, 0, 4, 1, 3);
    EXPECT_EQ(other.At(3, 0), (CqvColorT<unsigned char>{}));
}

TEST(QvImageResample, ResizeFitScale)
{
    // Output pixel i of a halving box filter averages source pixels 2i - 1 and 2i; pixel -1 is
    // pixel 1 mirrored.
    ImagePtr row = GreyImage(4, 1, {10, 20, 30, 40});
    // Output 0 averages the mirrored 20 with 10, output 1 averages 20 with 30.
    ImagePtr halved(row->Resize(2, 1, QV_RESIZE_BOX));
    EXPECT_EQ(GreyValues(*halved), (std::vector<int>{15, 25}));
    EXPECT_EQ(row->Resize(2, 1, 10), nullptr);
    EXPECT_EQ(row->Resize(2, 1, -1), nullptr);

    // The longer side becomes the given size and the shorter one is truncated: 2000 x 160 / 3000 =
    // 106.67 gives 106. The 119 for 1600 x 1200 is one below the exact 120 and is part of the
    // expected output. A side that would vanish (0.16) is held at 1, and a picture that already
    // fits keeps its size unless enlarging is asked for.
    const struct
    {
        int w, h, size;
        bool enlarge;
        int outW, outH;
    } fits[] = {
        {100, 80, 160, false, 100, 80},     {1600, 1200, 160, false, 160, 119},
        {3000, 2000, 160, false, 160, 106}, {1200, 1600, 160, false, 120, 160},
        {1000, 1, 160, false, 160, 1},      {100, 80, 160, true, 160, 128},
    };
    for (const auto& f : fits) {
        SCOPED_TRACE(testing::Message() << f.w << "x" << f.h);
        CqvImageGray8 image(f.w, f.h);
        // The format is set so that the check below shows it is dropped, even when the size does
        // not change.
        image.fileFormat = QV_FILE_JPEG;
        ImagePtr out(image.FitInto(f.size, f.enlarge, QV_RESIZE_NEAREST));
        ASSERT_TRUE(out);
        EXPECT_EQ(out->width, f.outW);
        EXPECT_EQ(out->height, f.outH);
        EXPECT_EQ(out->fileFormat, 0);
    }

    // Mitchell gives neighbours a weight of 1/18 even at scale one, so filtering would turn the
    // first 10 into about 11 (80/9 + 2 x 20/18). Exact equality needs a plain copy at unchanged
    // size.
    ImagePtr same(row->Scale(1, 1, QV_RESIZE_MITCHELL));
    EXPECT_EQ(GreyValues(*same), (std::vector<int>{10, 20, 30, 40}));
    // The new size is 4 x 0.5 = 2 by 1 x 3 = 3; the step of 2 picks 10 and 30, repeated on each of
    // the three rows.
    ImagePtr scaled(row->Scale(0.5f, 3.0f, QV_RESIZE_NEAREST));
    EXPECT_EQ(scaled->width, 2);
    EXPECT_EQ(scaled->height, 3);
    EXPECT_EQ(GreyValues(*scaled), (std::vector<int>{10, 30, 10, 30, 10, 30}));
}
