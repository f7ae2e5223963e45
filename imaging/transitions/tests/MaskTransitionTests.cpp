// The mask wipes: each builder's defining shape, the bitmap masks of the language library, the
// user's masks with their two scaling methods, and the strict threshold.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "framework/SystemUtils.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverBMP.h"
#include "imaging/transitions/SoftwareTransitions.h"
#include "imaging/transitions/tests/TransitionTestSupport.h"
#include "testsupport/EnglishTexts.h"

using namespace transition_test;

namespace {

int V(const CqvImage& mask, int x, int y) { return mask.Row(y)[x]; }

std::unique_ptr<CqvImage> Prepared(int effect, int w, int h, const TransitionMask* custom = nullptr)
{
    SeedRandomNumber(1234);
    auto mask = transitions::PrepareMask(effect, w, h, custom);
    EXPECT_NE(mask, nullptr) << effect;
    if (mask) {
        EXPECT_EQ(mask->PixelFormat(), 1);
        EXPECT_EQ(mask->width, w);
        EXPECT_EQ(mask->height, h);
    }
    return mask;
}

std::set<int> Values(const CqvImage& mask)
{
    std::set<int> values;
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) values.insert(V(mask, x, y));
    return values;
}

// Rows in bands P = max(10, H / 40) deep: the flag flips after row y when y > 0 and y is a
// multiple of P, so the first band holds rows 0 to P.
TEST(MaskBuilders, BandsAlternateTwoRampsEveryPRows)
{
    const int w = 127, h = 480;  // P = 12
    struct Case
    {
        int effect;
        int set0, setEnd, clear0, clearEnd;  // the values at x = 0 and x = w - 1
    } cases[] = {{55, 0, 126, 127, 253},
                 {56, 127, 1, 255, 129},
                 {57, 0, 126, 255, 129},
                 {58, 127, 1, 127, 253},
                 {59, 0, 252, 255, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        auto mask = Prepared(c.effect, w, h);
        ASSERT_TRUE(mask);
        for (int y : {0, 12}) {
            EXPECT_EQ(V(*mask, 0, y), c.set0);
            EXPECT_EQ(V(*mask, w - 1, y), c.setEnd);
        }
        for (int y : {13, 24}) {
            EXPECT_EQ(V(*mask, 0, y), c.clear0);
            EXPECT_EQ(V(*mask, w - 1, y), c.clearEnd);
        }
        EXPECT_EQ(V(*mask, w - 1, 25), c.setEnd);
    }
    // The column bands of 60 take P from the height too and the ramp runs down.
    auto columns = Prepared(60, 200, 480);
    ASSERT_TRUE(columns);
    EXPECT_EQ(V(*columns, 12, 0), 0);
    EXPECT_EQ(V(*columns, 12, 479), 126);
    EXPECT_EQ(V(*columns, 13, 0), 127);
    EXPECT_EQ(V(*columns, 25, 479), 126);
}

// Each wipe opens where its mask is lowest (0) and closes where it is highest (255).
TEST(MaskBuilders, CornerAndCentreWipesStartWhereTheySay)
{
    const int w = 64, h = 48;
    struct Point
    {
        int x, y;
    };
    const Point tl{0, 0}, tr{w - 1, 0}, br{w - 1, h - 1}, bl{0, h - 1}, centre{w / 2, h / 2};
    struct Case
    {
        int effect;
        Point lowest, highest;
    } cases[] = {
        {65, tl, br},     {66, br, tl},     {67, bl, tr}, {68, tr, bl},  // diagonal ramps
        {76, centre, tl}, {75, tl, centre},                              // from and to the centre
        {78, tl, br},     {77, br, tl},     {80, tr, bl}, {79, bl, tr},  // from and to the corners
        {82, br, tl},     {81, tl, br},     {84, bl, tr}, {83, tr, bl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        auto mask = Prepared(c.effect, w, h);
        ASSERT_TRUE(mask);
        int low = 255, high = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                low = std::min(low, V(*mask, x, y));
                high = std::max(high, V(*mask, x, y));
            }
        EXPECT_EQ(V(*mask, c.lowest.x, c.lowest.y), low);
        EXPECT_LE(low, 6);
        EXPECT_EQ(V(*mask, c.highest.x, c.highest.y), high);
        EXPECT_GE(high, 245);
    }
    // The centre distance is normalised by half the diagonal: corner (0, 0) is exactly 255.
    auto centred = Prepared(76, w, h);
    EXPECT_EQ(V(*centred, w / 2, h / 2), 0);
    EXPECT_EQ(V(*centred, 0, 0), 255);
}

// The clock hand starts at twelve o'clock and runs clockwise.
TEST(MaskBuilders, ClockSweepStartsAtTwelveAndRunsClockwise)
{
    const int w = 101, h = 81;
    auto mask = Prepared(87, w, h);
    ASSERT_TRUE(mask);
    EXPECT_LE(V(*mask, w / 2 + 1, 0), 3);    // just past twelve
    EXPECT_GE(V(*mask, w / 2 - 1, 0), 252);  // just before twelve
    EXPECT_EQ(V(*mask, w - 1, h / 2), 64);   // three o'clock: a quarter
    EXPECT_EQ(V(*mask, w / 2, h - 1), 128);  // six o'clock: a half
    EXPECT_EQ(V(*mask, 0, h / 2), 191);      // nine o'clock: three quarters
    // The fan sweeps several sectors at once: its values repeat around the circle.
    auto fan = Prepared(88, w, h);
    ASSERT_TRUE(fan);
    EXPECT_GT(Values(*fan).size(), 100u);
}

// 74 changes the picture in exactly 256 rectangular blocks, one threshold each.
TEST(MaskBuilders, BlocksAreTwoHundredFiftySixDistinctRectangles)
{
    const int w = 320, h = 240;  // blocks of 20 x 15
    auto mask = Prepared(74, w, h);
    ASSERT_TRUE(mask);
    // Every value fills exactly the rectangle that bounds it.
    struct Bounds
    {
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1, count = 0;
    };
    std::map<int, Bounds> blocks;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Bounds& b = blocks[V(*mask, x, y)];
            b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y);
            b.x1 = std::max(b.x1, x), b.y1 = std::max(b.y1, y);
            ++b.count;
        }
    for (const auto& [value, b] : blocks) {
        EXPECT_EQ(b.count, (b.x1 - b.x0 + 1) * (b.y1 - b.y0 + 1)) << value;
        EXPECT_NEAR(b.x1 - b.x0 + 1, 20, 1) << value;
        EXPECT_NEAR(b.y1 - b.y0 + 1, 15, 1) << value;
    }
    std::set<int> blockValues;
    for (const auto& entry : blocks) blockValues.insert(entry.first);
    EXPECT_EQ(blockValues.size(), 256u);
}

TEST(MaskBuilders, NoiseRampsAndBlobsSpanTheirRanges)
{
    auto noise = Prepared(69, 64, 64);
    ASSERT_TRUE(noise);
    EXPECT_GT(Values(*noise).size(), 200u);
    // The rough ramps stay within five levels of their ramp.
    auto rough = Prepared(70, 255, 10);
    ASSERT_TRUE(rough);
    for (int x = 0; x < 255; x += 17) {
        EXPECT_LE(std::abs(V(*rough, x, 3) - x), 5) << x;
    }
    auto down = Prepared(73, 10, 255);
    ASSERT_TRUE(down);
    EXPECT_GE(V(*down, 4, 0), 250);
    EXPECT_LE(V(*down, 4, 254), 6);
    // The blobs are built on 256 x 256 and normalised to their largest cell.
    SeedRandomNumber(99);
    auto blobs = transitions::BuildMask(89, 10, 10, nullptr);
    ASSERT_TRUE(blobs);
    EXPECT_EQ(blobs->width, 256);
    EXPECT_EQ(blobs->height, 256);
    EXPECT_EQ(*Values(*blobs).rbegin(), 255);
}

// A mask value of 255 never reaches the threshold, which is at most 255 and must be exceeded.
TEST(MaskWipe, ThresholdIsStrictlyAboveTheMaskValue)
{
    auto from = Solid(3, 1, {1, 1, 1});
    auto to = Solid(3, 1, {9, 9, 9});
    auto mask = std::make_unique<CqvImageGray8>(3, 1);
    mask->At(0, 0).gray = 0;
    mask->At(1, 0).gray = 100;
    mask->At(2, 0).gray = 255;
    QImage canvas = transitions::MakeCanvas(QRect(0, 0, 3, 1));
    transitions::CopyPicture(canvas, {0, 0}, *from);
    struct Case
    {
        int threshold;
        bool a, b, c;
    } cases[] = {{0, false, false, false},
                 {1, true, false, false},
                 {100, true, false, false},
                 {101, true, true, false},
                 {255, true, true, false}};
    for (const Case& c : cases) {
        transitions::ComposeMaskFrame(canvas, {0, 0}, *from, *to, *mask, c.threshold);
        EXPECT_EQ(PixelOf(canvas, 0, 0).b == 9, c.a) << c.threshold;
        EXPECT_EQ(PixelOf(canvas, 1, 0).b == 9, c.b) << c.threshold;
        EXPECT_EQ(PixelOf(canvas, 2, 0).b == 9, c.c) << c.threshold;
    }
}

// Effect 76: the centre turns in the first frame with trunc(255 t) >= 1, the corners only with
// the closing draw.
TEST(MaskWipe, CentreOpensFirstAndCornersOnlyWithTheClosingDraw)
{
    const int w = 64, h = 48;
    auto from = Solid(w, h, {0, 0, 0});
    auto to = Solid(w, h, {255, 255, 255});
    RecordingSink sink;
    EXPECT_TRUE(
        PlayTransition(&sink, 0, 0, w, h, from.get(), to.get(), 76, 0.0f, nullptr, nullptr));
    ASSERT_EQ(sink.LoopFrames(), 31);
    EXPECT_EQ(PixelOf(sink.shown[0].image, w / 2, h / 2).b, 0);
    EXPECT_EQ(PixelOf(sink.shown[1].image, w / 2, h / 2).b, 255);
    for (int i = 0; i < 31; ++i) EXPECT_EQ(PixelOf(sink.shown[size_t(i)].image, 0, 0).b, 0) << i;
    EXPECT_EQ(PixelOf(sink.shown.back().image, 0, 0).b, 255);
}

class BitmapMasks : public ::testing::Test
{
protected:
    testsupport::EnglishTexts english;
};

// The two bitmaps ship as 100 x 100 grey pictures; 20001 is a diamond, dark at the centre.
TEST_F(BitmapMasks, LanguageLibraryHoldsBothGreyBitmaps)
{
    CqvImageLoader loader;
    for (uint32_t id : {20000u, 20001u}) {
        SCOPED_TRACE(id);
        auto bitmap = loader.LoadBitmapResource(id);
        ASSERT_TRUE(bitmap);
        EXPECT_EQ(bitmap->width, 100);
        EXPECT_EQ(bitmap->height, 100);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const Bgr p = PixelOf(*bitmap, x, y);
                ASSERT_TRUE(p.b == p.g && p.g == p.r) << x << "," << y;
            }
        EXPECT_GT(Values(*transitions::BuildMask(90, 1, 1, nullptr)).size(), 100u);
    }
    auto diamond = transitions::BuildMask(86, 50, 50, nullptr);
    ASSERT_TRUE(diamond);
    EXPECT_EQ(diamond->width, 100);
    EXPECT_LE(V(*diamond, 50, 50), 5);
    EXPECT_GE(V(*diamond, 0, 0), 250);
    EXPECT_GE(V(*diamond, 99, 99), 250);
    // A diamond: equal along |dx| + |dy|.
    EXPECT_NEAR(V(*diamond, 50 + 30, 50), V(*diamond, 50 + 15, 50 + 15), 3);
    auto inverted = transitions::BuildMask(85, 50, 50, nullptr);
    ASSERT_TRUE(inverted);
    EXPECT_EQ(V(*inverted, 50, 50), 255 - V(*diamond, 50, 50));
    // Scaled to the picture, as every mask is.
    auto scaled = Prepared(86, 200, 150);
    ASSERT_TRUE(scaled);
    EXPECT_LE(V(*scaled, 100, 75), 8);
}

TEST(BitmapMasksMissing, WithoutTheBitmapsTheWipesAreCuts)
{
    // No language library is loaded here: the bitmap wipes have no mask and cut.
    auto from = Solid(10, 10, {0, 0, 0});
    auto to = Solid(10, 10, {1, 1, 1});
    for (int effect : {85, 86, 90}) {
        RecordingSink sink;
        EXPECT_TRUE(PlayTransition(&sink, 0, 0, 10, 10, from.get(), to.get(), effect, 1.0f, nullptr,
                                   nullptr));
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_TRUE(sink.shown[0].info.final);
    }
}

// The user's masks are scaled with their own method: nearest neighbour keeps the bitmap's
// blocks, bilinear makes a smooth ramp.
TEST(CustomMasks, MethodZeroGivesBlocksMethodOneASmoothWipe)
{
    auto small = std::make_unique<CqvImageGray8>(2, 2);
    small->At(0, 0).gray = 0;
    small->At(1, 0).gray = 80;
    small->At(0, 1).gray = 160;
    small->At(1, 1).gray = 240;
    const std::string path = ::testing::TempDir() + "te_custom_2x2.bmp";
    ASSERT_TRUE(CqvSaverBMP().Save(small.get(), path));

    const TransitionMask nearest{path, 0}, bilinear{path, 1};
    auto blocks = Prepared(101, 40, 40, &nearest);
    ASSERT_TRUE(blocks);
    EXPECT_EQ(Values(*blocks), (std::set<int>{0, 80, 160, 240}));
    EXPECT_EQ(V(*blocks, 0, 0), 0);
    EXPECT_EQ(V(*blocks, 39, 0), 80);
    EXPECT_EQ(V(*blocks, 0, 39), 160);
    EXPECT_EQ(V(*blocks, 39, 39), 240);

    auto smooth = Prepared(101, 40, 40, &bilinear);
    ASSERT_TRUE(smooth);
    EXPECT_GT(Values(*smooth).size(), 30u);
    // The ramp between the bitmap's pixels climbs step by step.
    for (int i = 1; i < 20; ++i) EXPECT_LT(V(*smooth, i - 1, i - 1), V(*smooth, i, i)) << i;

    // A colour bitmap is taken by its grey levels.
    auto colour = Solid(4, 4, {90, 90, 90});
    const std::string colourPath = ::testing::TempDir() + "te_custom_colour.bmp";
    ASSERT_TRUE(CqvSaverBMP().Save(colour.get(), colourPath));
    const TransitionMask colourEntry{colourPath, 1};
    auto grey = Prepared(101, 8, 8, &colourEntry);
    ASSERT_TRUE(grey);
    EXPECT_EQ(Values(*grey), (std::set<int>{90}));

    const TransitionMask missing{::testing::TempDir() + "te_no_such_mask.bmp", 1};
    EXPECT_EQ(transitions::PrepareMask(101, 8, 8, &missing), nullptr);
    EXPECT_EQ(transitions::PrepareMask(101, 8, 8, nullptr), nullptr);
}

}  // namespace
