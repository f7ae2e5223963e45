// Pixel-format conversion: the full table between the six formats, the luminance formulas,
// lossless round trips and ConvertPixelFormat's ownership rules.
#include <gtest/gtest.h>

#include "testsupport/ImageTestUtil.h"
#include "imaging/image/QvImageConvert.h"

namespace {

struct Pixel
{
    int format;
    std::vector<int> channels;
};

// One source pixel per format: grey 200, grey 0x12FF, colour (B 10, G 20, R 30), colour
// (B 1000, G 20000, R 50000), and the same colours with alpha 200 / 60000.
const Pixel kSources[] = {{1, {200}},
                          {2, {0x12FF}},
                          {3, {10, 20, 30}},
                          {4, {1000, 20000, 50000}},
                          {5, {10, 20, 30, 200}},
                          {6, {1000, 20000, 50000, 60000}}};

ImagePtr Filled(int format, const std::vector<int>& channels, int w = 3, int h = 2)
{
    ImagePtr image(CreateImage(format, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (size_t k = 0; k < channels.size(); ++k)
                SetChannel(*image, x, y, int(k), channels[k]);
    return image;
}

std::vector<int> PixelAt(const CqvImage& image, int x, int y)
{
    std::vector<int> out;
    for (int k = 0; k < image.ChannelCount(); ++k) out.push_back(Channel(image, x, y, k));
    return out;
}

ImagePtr Converted(const CqvImage& source, int format)
{
    std::unique_ptr<CqvImage> image = source.Clone();
    EXPECT_TRUE(ConvertPixelFormat(&image, format));
    return image;
}

}  // namespace

TEST(QvImageConvert, TableBetweenAllSixFormats)
{
    // Widening is x * 257, narrowing the high byte; grey from 8-bit colour is
    // (9798 R + 19235 G + 3736 B + 16384) >> 15, from 16-bit colour the same limited to 65535
    // (narrowed afterwards for an 8-bit target); a target alpha starts at 0.
    const struct
    {
        int from, to;
        std::vector<int> expected;
    } rows[] = {
        {1, 1, {200}},
        {1, 2, {51400}},
        {1, 3, {200, 200, 200}},
        {1, 4, {51400, 51400, 51400}},
        {1, 5, {200, 200, 200, 0}},
        {1, 6, {51400, 51400, 51400, 0}},
        {2, 1, {18}},
        {2, 2, {4863}},
        {2, 3, {18, 18, 18}},
        {2, 4, {4863, 4863, 4863}},
        {2, 5, {18, 18, 18, 0}},
        {2, 6, {4863, 4863, 4863, 0}},
        {3, 1, {22}},
        {3, 2, {5616}},
        {3, 3, {10, 20, 30}},
        {3, 4, {2570, 5140, 7710}},
        {3, 5, {10, 20, 30, 0}},
        {3, 6, {2570, 5140, 7710, 0}},
        {4, 1, {104}},
        {4, 2, {26805}},
        {4, 3, {3, 78, 195}},
        {4, 4, {1000, 20000, 50000}},
        {4, 5, {3, 78, 195, 0}},
        {4, 6, {1000, 20000, 50000, 0}},
        {5, 1, {22}},
        {5, 2, {5616}},
        {5, 3, {10, 20, 30}},
        {5, 4, {2570, 5140, 7710}},
        {5, 5, {10, 20, 30, 200}},
        {5, 6, {2570, 5140, 7710, 0}},
        {6, 1, {104}},
        {6, 2, {26805}},
        {6, 3, {3, 78, 195}},
        {6, 4, {1000, 20000, 50000}},
        {6, 5, {3, 78, 195, 0}},
        {6, 6, {1000, 20000, 50000, 60000}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.from << " -> " << row.to);
        ImagePtr source = Filled(row.from, kSources[row.from - 1].channels);
        source->fileFormat = QV_FILE_TIFF;
        ImagePtr out = Converted(*source, row.to);
        ASSERT_EQ(out->PixelFormat(), row.to);
        EXPECT_EQ(out->width, 3);
        EXPECT_EQ(out->height, 2);
        if (row.from != row.to) {
            EXPECT_EQ(out->fileFormat, 0);
        }
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelAt(*out, x, y), row.expected);
    }
}

TEST(QvImageConvert, LuminanceAndNarrowingEdgeValues)
{
    const struct
    {
        int from, to;
        std::vector<int> source, expected;
    } rows[] = {
        {3, 1, {0, 0, 255}, {76}},
        {3, 1, {255, 0, 0}, {29}},
        {3, 1, {255, 255, 255}, {255}},
        {5, 1, {255, 255, 255, 0}, {255}},
        {4, 2, {65535, 65535, 65535}, {65535}},
        {4, 1, {65535, 65535, 65535}, {255}},
        {3, 2, {255, 255, 255}, {65535}},
        {1, 2, {255}, {65535}},
        {2, 1, {65535}, {255}},
        {2, 1, {0x12FF}, {0x12}},
        {5, 6, {10, 20, 30, 200}, {2570, 5140, 7710, 0}},
        {6, 5, {0x12FF, 0x34FF, 0x5600, 0xFFFF}, {0x12, 0x34, 0x56, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.from << " -> " << row.to);
        ImagePtr out = Converted(*Filled(row.from, row.source, 1, 1), row.to);
        EXPECT_EQ(PixelAt(*out, 0, 0), row.expected);
    }
}

TEST(QvImageConvert, LosslessRoundTrips)
{
    // Every 8-bit value survives widening and narrowing, and grey survives a trip through
    // colour because the luminance weights of a grey pixel add up to one.
    const struct
    {
        int format, via;
    } trips[] = {{1, 2}, {1, 3}, {1, 5}, {3, 4}, {3, 5}, {3, 6}, {5, 3}};
    for (const auto& trip : trips) {
        SCOPED_TRACE(testing::Message() << trip.format << " via " << trip.via);
        ImagePtr source(CreateImage(trip.format, 256, 1));
        for (int x = 0; x < 256; ++x)
            for (int k = 0; k < source->ChannelCount(); ++k)
                SetChannel(*source, x, 0, k, k == 3 ? 0 : (x + 50 * k) % 256);
        ImagePtr back = Converted(*Converted(*source, trip.via), trip.format);
        for (int x = 0; x < 256; ++x) EXPECT_EQ(PixelAt(*back, x, 0), PixelAt(*source, x, 0)) << x;
    }
}

TEST(QvImageConvert, GreyThroughSixteenBitColourIsNotLossless)
{
    // The 16-bit luminance weights add up to 32769 / 32768, which lifts a widened grey by up
    // to 2 and can carry its high byte: 254 comes back as 255.
    ImagePtr grey = GreyImage(2, 1, {254, 128});
    for (int via : {4, 6}) {
        ImagePtr back = Converted(*Converted(*grey, via), 1);
        EXPECT_EQ(GreyValues(*back), (std::vector<int>{255, 128})) << via;
    }
}

TEST(QvImageConvert, ConvertPixelFormatOwnership)
{
    EXPECT_FALSE(ConvertPixelFormat(nullptr, 3));
    std::unique_ptr<CqvImage> none;
    EXPECT_FALSE(ConvertPixelFormat(&none, 3));

    std::unique_ptr<CqvImage> image = GreyImage(3, 2, {1, 2, 3, 4, 5, 6});
    const CqvImage* before = image.get();
    EXPECT_TRUE(ConvertPixelFormat(&image, 7));
    EXPECT_EQ(image.get(), before);
    EXPECT_TRUE(ConvertPixelFormat(&image, 1));
    EXPECT_EQ(image.get(), before);
    EXPECT_TRUE(ConvertPixelFormat(&image, 3));
    ASSERT_EQ(image->PixelFormat(), 3);
    EXPECT_EQ(PixelAt(*image, 2, 1), (std::vector<int>{6, 6, 6}));

    // The converting constructor is the same conversion.
    CqvImageColor8 source(1, 1);
    source.At(0, 0) = {0, 0, 255};
    CqvImageGray8 grey(source);
    EXPECT_EQ(grey.At(0, 0).gray, 76);
}
