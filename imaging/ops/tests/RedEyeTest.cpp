// Red-eye correction: region growth on a red disc, the fallback, the rings, strength, the pixel
// formats and rectangles or regions past the picture's edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "testsupport/ImageTestUtil.h"
#include "imaging/ops/QvRedEye.h"

namespace {

// Skin (redness 0.95) with a disc of radius 4 of (200, 20, 20) centred at (10, 10).
std::unique_ptr<CqvImageColor8> RedDisc(int w = 21, int h = 21)
{
    auto image = std::make_unique<CqvImageColor8>(w, h);
    image->Fill(Rgb(180, 140, 120));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x - 10) * (x - 10) + (y - 10) * (y - 10) <= 16) image->At(x, y) = Rgb(200, 20, 20);
    return image;
}

bool InDisc(int x, int y) { return (x - 10) * (x - 10) + (y - 10) * (y - 10) <= 16; }

// 49 pixels lie within radius 4 of the centre.
constexpr size_t kDiscArea = 49;

RedEyePointList Sorted(RedEyePointList list)
{
    std::sort(list.begin(), list.end(), [](const QPoint& a, const QPoint& b) {
        return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y();
    });
    return list;
}

}  // namespace

TEST(RedEye, RedDiscIsGrownAndNeutralised)
{
    auto image = RedDisc();
    RedEyePointList corrected, region;
    CorrectRedEye(image.get(), 4, 4, 17, 17, corrected, 1.0, 1.0, &region);
    EXPECT_EQ(region.size(), kDiscArea);
    EXPECT_EQ(region.front(), QPoint(10, 10));
    EXPECT_EQ(Sorted(corrected), Sorted(region));
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
            EXPECT_EQ(image->At(x, y), InDisc(x, y) ? Rgb(20, 20, 20) : Rgb(180, 140, 120))
                << x << "," << y;

    // The kept region is reused as it stands; half strength pulls red half way.
    auto again = RedDisc();
    corrected.clear();
    CorrectRedEye(again.get(), 4, 4, 17, 17, corrected, 1.0, 0.5, &region);
    EXPECT_EQ(corrected.size(), kDiscArea);
    EXPECT_EQ(again->At(10, 10), Rgb(110, 20, 20));
}

TEST(RedEye, SeedOffCentreIsFoundAlongTheMiddleRow)
{
    // The rectangle's middle is skin; the disc is reached scanning right, then left.
    for (const int left : {0, 9}) {
        SCOPED_TRACE(left);
        auto image = RedDisc();
        RedEyePointList region;
        const int right = left == 0 ? 10 : 21;
        CorrectRedEyeRegion(image.get(), left, 0, right, 21, 1.0, 1.0, &region);
        EXPECT_EQ(region.size(), kDiscArea);
        EXPECT_EQ(image->At(10, 10), Rgb(20, 20, 20));
    }
}

TEST(RedEye, FallbackAndTheThreeLimits)
{
    // No pixel of the middle row has a reddish neighbour: every pixel of the rectangle is a
    // candidate for the strict limit 6, and the rings around corrected pixels use 2.45 and 1.57.
    auto image = std::make_unique<CqvImageColor8>(12, 11);
    image->Fill(Rgb(100, 100, 100));
    image->At(5, 2) = Rgb(255, 0, 0);       // redness 65025: core
    image->At(7, 2) = Rgb(200, 60, 60);     // 5.55: second ring (within 2 of the core)
    image->At(8, 2) = Rgb(200, 100, 100);   // 2.0: third ring (next to the second)
    image->At(3, 2) = Rgb(200, 100, 100);   // 2.0 in the first ring: below 2.45, stays
    image->At(10, 2) = Rgb(200, 100, 100);  // out of reach of every ring
    RedEyePointList corrected, region;
    CorrectRedEye(image.get(), 0, 0, 12, 11, corrected, 1.0, 1.0, &region);
    EXPECT_EQ(region.size(), 12u * 11u);
    EXPECT_EQ(region[13], QPoint(1, 1));
    EXPECT_EQ(corrected, (RedEyePointList{{5, 2}, {7, 2}, {8, 2}}));
    EXPECT_EQ(image->At(5, 2), Rgb(0, 0, 0));
    EXPECT_EQ(image->At(7, 2), Rgb(60, 60, 60));
    EXPECT_EQ(image->At(8, 2), Rgb(100, 100, 100));
    EXPECT_EQ(image->At(3, 2), Rgb(200, 100, 100));
    EXPECT_EQ(image->At(10, 2), Rgb(200, 100, 100));

    // Strength 0 changes nothing but still lists what would be corrected.
    auto untouched = std::make_unique<CqvImageColor8>(3, 3);
    untouched->At(0, 0) = Rgb(255, 0, 0);
    corrected.clear();
    CorrectRedEyeRegion(untouched.get(), 0, 0, 3, 3, 1.0, 0.0, nullptr);
    CorrectRedEye(untouched.get(), 0, 0, 3, 3, corrected, 1.0, 0.0, nullptr);
    EXPECT_EQ(corrected, (RedEyePointList{{0, 0}}));
    EXPECT_EQ(untouched->At(0, 0), Rgb(255, 0, 0));
}

TEST(RedEye, GivenRegionMayLieOutsideTheRectangleButNotThePicture)
{
    auto image = std::make_unique<CqvImageColor8>(10, 10);
    image->Fill(Rgb(100, 100, 100));
    image->At(1, 1) = Rgb(255, 0, 0);
    image->At(2, 1) = Rgb(200, 60, 60);
    image->At(8, 8) = Rgb(255, 0, 0);
    RedEyePointList region{{1, 1}, {-4, 1}, {1, 50}, {8, 8}, {-2000000000, 2000000000}};
    const RedEyePointList given = region;
    RedEyePointList corrected;
    // The rectangle holds only the lower right; the core still corrects (1, 1), but its ring
    // neighbour (2, 1) lies outside the rectangle and stays.
    CorrectRedEye(image.get(), 5, 5, 10, 10, corrected, 1.0, 1.0, &region);
    EXPECT_EQ(region, given);
    EXPECT_EQ(corrected, (RedEyePointList{{1, 1}, {8, 8}}));
    EXPECT_EQ(image->At(1, 1), Rgb(0, 0, 0));
    EXPECT_EQ(image->At(2, 1), Rgb(200, 60, 60));
}

TEST(RedEye, RectanglesPastTheEdgesAndTinyPictures)
{
    // A rectangle far larger than the picture acts as the whole picture.
    auto image = RedDisc();
    RedEyePointList corrected, region;
    CorrectRedEye(image.get(), -50, -50, 500, 500, corrected, 1.0, 1.0, &region);
    EXPECT_EQ(region.size(), kDiscArea);
    EXPECT_EQ(image->At(10, 10), Rgb(20, 20, 20));

    // Wholly outside, or empty: nothing happens.
    for (const auto& r : {std::array{30, 30, 40, 40}, std::array{-9, -9, -1, -1},
                          std::array{5, 5, 5, 9}, std::array{8, 8, 2, 2}}) {
        auto fresh = RedDisc();
        corrected.clear();
        region.clear();
        CorrectRedEye(fresh.get(), r[0], r[1], r[2], r[3], corrected, 1.0, 1.0, &region);
        EXPECT_TRUE(corrected.empty());
        EXPECT_TRUE(region.empty());
        EXPECT_EQ(fresh->At(10, 10), Rgb(200, 20, 20));
    }

    // A single red pixel: the growth finds no neighbour and the fallback corrects it.
    auto dot = std::make_unique<CqvImageColor8>(1, 1);
    dot->At(0, 0) = Rgb(250, 10, 30);
    corrected.clear();
    CorrectRedEye(dot.get(), -1, -1, 2, 2, corrected, 1.0, 1.0, nullptr);
    EXPECT_EQ(corrected, (RedEyePointList{{0, 0}}));
    EXPECT_EQ(dot->At(0, 0), Rgb(20, 10, 30));
}

TEST(RedEye, OtherColourFormatsUseTheWholeRectangleAndKeepAlpha)
{
    for (const int format : {QV_PIXEL_COLOR16, QV_PIXEL_ALPHA8, QV_PIXEL_ALPHA16}) {
        SCOPED_TRACE(format);
        ImagePtr image(CreateImage(format, 21, 21));
        const int scale = image->BytesPerChannel() == 2 ? 257 : 1;
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 21; ++x) {
                const bool red = InDisc(x, y);
                SetChannel(*image, x, y, 0, (red ? 20 : 120) * scale);
                SetChannel(*image, x, y, 1, (red ? 20 : 140) * scale);
                SetChannel(*image, x, y, 2, (red ? 200 : 180) * scale);
                if (image->ChannelCount() == 4) SetChannel(*image, x, y, 3, 77 * scale);
            }
        RedEyePointList corrected, region;
        CorrectRedEye(image.get(), 4, 4, 17, 17, corrected, 1.0, 1.0, &region);
        // Regions grow only in 24-bit pictures: here the rectangle is the region.
        EXPECT_EQ(region.size(), 13u * 13u);
        EXPECT_EQ(corrected.size(), kDiscArea);
        EXPECT_EQ(Channel(*image, 10, 10, 2), 20 * scale);
        EXPECT_EQ(Channel(*image, 10, 10, 1), 20 * scale);
        EXPECT_EQ(Channel(*image, 3, 10, 2), 180 * scale);
        if (image->ChannelCount() == 4) {
            EXPECT_EQ(Channel(*image, 10, 10, 3), 77 * scale);
        }
    }

    ImagePtr grey = GreyImage(2, 2, {255, 0, 0, 0});
    RedEyePointList corrected;
    CorrectRedEye(grey.get(), 0, 0, 2, 2, corrected, 1.0, 1.0, nullptr);
    EXPECT_TRUE(corrected.empty());
    EXPECT_EQ(GreyValues(*grey), (std::vector<int>{255, 0, 0, 0}));
}
