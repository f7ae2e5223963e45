// Dead-pixel detection in calibration shots, outliers across files, and repair from neighbours.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>

#include "testsupport/ImageTestUtil.h"
#include "framework/SystemUtils.h"
#include "imaging/ops/QvDeadPixels.h"
#include "testsupport/TestEnvironment.h"

namespace {

using Color16 = CqvColorT<unsigned short>;

// Every channel gets the same value, so a test that then changes one pixel, or one channel of it,
// knows the whole background. The int is narrowed to a byte, so callers keep it within 0 to 255.
std::unique_ptr<CqvImageColor8> Flat8(int w, int h, int value)
{
    auto image = std::make_unique<CqvImageColor8>(w, h);
    const auto v = (unsigned char)value;
    image->Fill({v, v, v});
    return image;
}

// The same for 16-bit pictures, with values from 0 to 65535.
std::unique_ptr<CqvImageColor16> Flat16(int w, int h, int value)
{
    auto image = std::make_unique<CqvImageColor16>(w, h);
    const auto v = (unsigned short)value;
    image->Fill({v, v, v});
    return image;
}

// Writes an 8-bit binary pixmap whose pixels come from the function (blue, green, red).
std::string WritePixmap(const std::string& name, int w, int h,
                        const std::function<Color8(int, int)>& pixel)
{
    // The name is used as it stands, so a second call with the same name replaces the earlier
    // picture.
    const std::string path = testsupport::PrivateHome() + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    std::fprintf(file, "P6\n%d %d\n255\n", w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Color8 p = pixel(x, y);
            // The pixmap format stores red first, while a Color8 is filled blue first. Picking the
            // members by name puts them in file order.
            const unsigned char rgb[3] = {p.red, p.green, p.blue};
            std::fwrite(rgb, 1, 3, file);
        }
    std::fclose(file);
    return path;
}

// A grey picture of 12 x 10 with the given bright spots.
std::string SpotPicture(const std::string& name, std::vector<QPoint> spots)
{
    // The list is captured by value, so the function owns its spots. A linear search per pixel is
    // enough for 120 pixels and a few spots.
    return WritePixmap(name, 12, 10, [spots](int x, int y) {
        for (const QPoint& s : spots)
            if (s == QPoint(x, y)) return Color8{200, 200, 200};
        return Color8{50, 50, 50};
    });
}

// Collects what a run reports. Its address travels through the callback's integer argument, so the
// object has to outlive the search that uses it.
struct ProgressLog
{
    std::vector<std::tuple<int, std::string, bool>> calls;
    // The index after whose finishing call the log answers false. File indices are not negative,
    // so -1 lets the run go to its end.
    int cancelAfter = -1;
};

// Turns the integer back into the log and appends the call. The path is cut down to the file name
// so that expected values don't depend on where the private home lies.
bool LogProgress(uintptr_t user, int index, std::string path, bool starting)
{
    auto* log = reinterpret_cast<ProgressLog*>(user);
    log->calls.emplace_back(index, std::filesystem::path(path).filename().string(), starting);
    // A starting call gets true whatever the index, so a run can be stopped only once a file has
    // been dealt with.
    return starting || index != log->cancelAfter;
}

// The repair as described, one radius at a time over whole squares, for comparison.
void ReferenceCorrect(CqvImageColor8& image, const DeadPixelList& list)
{
    const int w = image.width, h = image.height;
    // One byte per pixel marks the listed ones, which then never serve as sources, not even after
    // their own repair. That makes the result independent of the order of the list and of
    // duplicates in it. Points outside the picture must be skipped, as they have no place in this
    // map.
    std::vector<uint8_t> listed(size_t(w * h), 0);
    for (const QPoint& p : list)
        if (p.x() >= 0 && p.y() >= 0 && p.x() < w && p.y() < h) listed[p.y() * w + p.x()] = 1;
    for (const QPoint& p : list) {
        if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h) continue;
        // The square grows until it holds an unlisted pixel. A radius of max(w, h) covers the
        // whole picture from any point, so a pixel that finds nothing by then keeps its value.
        for (int r = 1; r <= std::max(w, h); ++r) {
            float n = 0, sums[3] = {0, 0, 0};
            // Summing the whole square equals summing its outer ring: the smaller squares were
            // passed over because they held no unlisted pixel, so they add nothing here.
            for (int y = std::max(0, p.y() - r); y <= std::min(h - 1, p.y() + r); ++y)
                for (int x = std::max(0, p.x() - r); x <= std::min(w - 1, p.x() + r); ++x) {
                    if (listed[y * w + x]) continue;
                    ++n;
                    sums[0] += image.At(x, y).blue;
                    sums[1] += image.At(x, y).green;
                    sums[2] += image.At(x, y).red;
                }
            if (n == 0) continue;
            Color8& t = image.At(p.x(), p.y());
            // Adding 0.5 before the cast rounds halves up: 10 and 11 average 10.5 and give 11.
            // Writing in place can't disturb later repairs, because the target is listed and so is
            // never read.
            t = {(unsigned char)(sums[0] / n + 0.5f), (unsigned char)(sums[1] / n + 0.5f),
                 (unsigned char)(sums[2] / n + 0.5f)};
            break;
        }
    }
}

}  // namespace

TEST(DeadPixels, DarkShotInAutomaticModeListsTheBrightPixels)
{
    // Seeding first keeps any random numbers drawn by the search the same from run to run.
    SeedRandomNumber(1);
    auto shot = Flat8(40, 30, 0);
    shot->At(7, 3) = {0, 0, 40};    // red 40: at or above the dark limit
    shot->At(9, 5) = {31, 31, 31};  // just below it
    DeadPixelList list{{-1, -1}};   // the list is appended to
    int mode = DEAD_PIXEL_MODE_AUTO;
    EXPECT_TRUE(FindDeadPixels8(shot.get(), list, mode));
    // The mode is passed in and out: the search replaces automatic with the kind of shot it
    // recognised.
    EXPECT_EQ(mode, DEAD_PIXEL_MODE_DARK_SHOT);
    EXPECT_EQ(list, (DeadPixelList{{-1, -1}, {7, 3}}));
}

TEST(DeadPixels, ModesDecideWhatIsListed)
{
    struct Case
    {
        const char* what;
        int background;
        Color8 spot;
        // Going by the rows, 0 is automatic, 1 a dark shot and 2 a bright shot; 7 stands for a
        // value with no meaning.
        int modeIn, modeOut;
        bool listed;
    };
    // The rows set the limits from both sides. One channel at 32 is enough in a dark shot, where
    // the test above leaves out 31 in all three. One channel at 239 is enough in a bright shot,
    // while 240 in all three is not.
    const Case cases[] = {
        {"mid-grey stays automatic", 128, {255, 255, 255}, 0, 0, false},
        {"white shot turns to bright-shot mode", 255, {200, 255, 255}, 0, 2, true},
        {"bright shot: one channel at 239", 255, {255, 239, 255}, 2, 2, true},
        {"bright shot: 240 everywhere", 255, {240, 240, 240}, 2, 2, false},
        {"dark shot: 32 in one channel", 0, {32, 0, 0}, 1, 1, true},
        {"unknown mode lists nothing", 0, {255, 255, 255}, 7, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SeedRandomNumber(2);
        auto shot = Flat8(30, 20, c.background);
        shot->At(4, 6) = c.spot;
        DeadPixelList list;
        int mode = c.modeIn;
        // The result is true even when nothing is listed, the unknown mode included. It tells that
        // the picture was accepted, not that a dead pixel was found.
        EXPECT_TRUE(FindDeadPixels8(shot.get(), list, mode));
        EXPECT_EQ(mode, c.modeOut);
        EXPECT_EQ(list, c.listed ? DeadPixelList({{4, 6}}) : DeadPixelList());
    }
}

TEST(DeadPixels, SixteenBitLevelsAndWrongFormats)
{
    auto shot = Flat16(5, 4, 0);
    // The 8-bit limit of 32 scaled by 257 is 8224. One channel at that level is listed, while 8223
    // in all three channels of the next pixel is not.
    shot->At(1, 1) = {0, 8224, 0};
    shot->At(2, 2) = {8223, 8223, 8223};
    DeadPixelList list;
    int mode = DEAD_PIXEL_MODE_DARK_SHOT;
    EXPECT_TRUE(FindDeadPixels16(shot.get(), list, mode));
    EXPECT_EQ(list, (DeadPixelList{{1, 1}}));

    auto bright = Flat16(5, 4, 65535);
    // 239 x 257 = 61423 is still listed, and 61424, one step up, no longer is. The limit thus lies
    // directly above the scaled 239, not at 240 x 257 = 61680.
    bright->At(3, 0) = {65535, 61423, 65535};
    bright->At(0, 3) = {61424, 61424, 61424};
    list.clear();
    mode = DEAD_PIXEL_MODE_BRIGHT_SHOT;
    EXPECT_TRUE(FindDeadPixels16(bright.get(), list, mode));
    EXPECT_EQ(list, (DeadPixelList{{3, 0}}));

    // A picture of the other depth, or none, is refused and the list left alone.
    list.clear();
    EXPECT_FALSE(FindDeadPixels8(shot.get(), list, mode));
    EXPECT_FALSE(FindDeadPixels16(nullptr, list, mode));
    // The outlier search returns nothing, so the list staying empty is the sole sign that the
    // 8-bit picture was refused.
    FindOutlierPixels16(Flat8(3, 3, 0).get(), list);
    EXPECT_TRUE(list.empty());
}

TEST(DeadPixels, OutliersStandOutFromTheirWindow)
{
    struct Case
    {
        const char* what;
        int w, h;
        QPoint at;
        int level;
        bool listed;
    };
    // On a black background a pixel with n neighbours scores n x level - level, with n being 8
    // inside, 5 at an edge, 3 in a corner and 2 within a single row. The rows put the limit
    // between 31, not listed, and 32, listed.
    const Case cases[] = {
        {"inside, 8 brighter gives 56", 7, 7, {3, 3}, 8, true},
        {"inside, 4 brighter gives 28", 7, 7, {3, 3}, 4, false},
        {"corner, 3 x 16 - 16 = 32", 7, 7, {0, 0}, 16, true},
        {"corner, 3 x 15 - 15 = 30", 7, 7, {6, 6}, 15, false},
        {"edge, 5 x 7 - 7 = 28", 7, 7, {3, 0}, 7, false},
        {"edge, 5 x 8 - 8 = 32", 7, 7, {6, 3}, 8, true},
        {"single pixel has no surroundings", 1, 1, {0, 0}, 255, false},
        {"single row, 2 x 40 - 40 = 40", 5, 1, {2, 0}, 40, true},
        {"single row, 2 x 31 - 31 = 31", 5, 1, {2, 0}, 31, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto picture = Flat8(c.w, c.h, 0);
        // Raising green alone shows that one channel is enough to make a pixel an outlier.
        picture->At(c.at.x(), c.at.y()).green = (unsigned char)c.level;
        DeadPixelList list;
        FindOutlierPixels8(picture.get(), list);
        EXPECT_EQ(list, c.listed ? DeadPixelList{c.at} : DeadPixelList{});
    }

    DeadPixelList list;
    FindOutlierPixels8(Flat8(9, 9, 77).get(), list);
    EXPECT_TRUE(list.empty());

    auto wide = Flat16(6, 6, 1000);
    // Levels are scaled by 257, so these two spots repeat the 8-bit rows inside the picture: 8
    // steps brighter is listed, 4 steps is not. Using red and blue covers the channels left out
    // above.
    wide->At(2, 2).red = 1000 + 8 * 257;
    wide->At(4, 4).blue = 1000 + 4 * 257;
    FindOutlierPixels16(wide.get(), list);
    EXPECT_EQ(list, (DeadPixelList{{2, 2}}));
}

TEST(DeadPixels, PersistentOutliersAcrossFiles)
{
    DeadPixelList list;
    // Without files the answer is false, and a null callback is accepted.
    EXPECT_FALSE(FindDeadPixelsInFiles({}, list, nullptr, 0));

    // The first two pictures share both spots and the third shares only (0, 0), so (5, 5) is
    // missing from one of the three.
    const std::string a = SpotPicture("a.ppm", {{0, 0}, {5, 5}});
    const std::string b = SpotPicture("b.ppm", {{0, 0}, {5, 5}});
    const std::string c = SpotPicture("c.ppm", {{0, 0}, {8, 2}});
    // This one loads but measures 4 x 4 instead of 12 x 10, so it can't be compared with the
    // others.
    const std::string small = WritePixmap("small.ppm", 4, 4, [](int, int) {
        return Color8{50, 50, 50};
    });
    // No such file is written, so loading it fails.
    const std::string broken = testsupport::PrivateHome() + "/missing.ppm";

    // Two usable pictures are not enough.
    EXPECT_TRUE(FindDeadPixelsInFiles({a, b, small}, list, nullptr, 0));
    EXPECT_TRUE(list.empty());

    // (5, 5) is in two of three pictures only; (0, 0) in all three yields its 5 x 5
    // neighbourhood ordered by x, then y, partly outside the picture.
    ProgressLog log;
    EXPECT_TRUE(FindDeadPixelsInFiles({broken, a, small, b, c}, list, LogProgress,
                                      reinterpret_cast<uintptr_t>(&log)));
    // 25 points from (-2, -2) to (2, 2). Coordinates outside the picture stay in the list, which
    // the repair tolerates because it skips them.
    DeadPixelList expected;
    for (int x = -2; x <= 2; ++x)
        for (int y = -2; y <= 2; ++y) expected.emplace_back(x, y);
    EXPECT_EQ(list, expected);
    // The unloadable file gets no call; the odd-sized one is counted but not analysed.
    using Call = std::tuple<int, std::string, bool>;
    // The index counts loaded pictures from 1. The missing file comes first in the list but uses
    // up no number, so a.ppm is 1 and the odd-sized picture takes 2.
    EXPECT_EQ(log.calls, (std::vector<Call>{{1, "a.ppm", true},
                                            {1, "a.ppm", false},
                                            {2, "small.ppm", true},
                                            {2, "small.ppm", false},
                                            {3, "b.ppm", true},
                                            {3, "b.ppm", false},
                                            {4, "c.ppm", true},
                                            {4, "c.ppm", false}}));

    // A false answer after a picture ends the run with nothing added.
    ProgressLog cancel;
    cancel.cancelAfter = 2;
    list.clear();
    EXPECT_FALSE(
        FindDeadPixelsInFiles({a, b, c}, list, LogProgress, reinterpret_cast<uintptr_t>(&cancel)));
    EXPECT_TRUE(list.empty());
    // Index 2 is b.ppm. Two calls each for a.ppm and b.ppm make 4, and c.ppm is never started.
    EXPECT_EQ(cancel.calls.size(), 4u);
}

TEST(DeadPixels, RepairTakesTheNearestUnlistedPixels)
{
    struct Case
    {
        const char* what;
        std::vector<int> neighbours;  // values of the unlisted pixels around (2, 2)
        int expected;
    };
    // A 5 x 5 picture: (2, 2) and its 8 neighbours are listed except the first few of these.
    const QPoint ring[] = {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {3, 2}, {1, 3}, {2, 3}, {3, 3}};
    const Case cases[] = {
        {"10, 11, 12 give 11", {10, 11, 12}, 11},
        {"10 and 11 round up to 11", {10, 11}, 11},
        {"one neighbour", {99}, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The outer ring stays at 200 and unlisted. If the repair looked past radius 1 although a
        // neighbour was usable, the result would jump: 99 with the 16 outer pixels averages about
        // 194.
        auto picture = Flat8(5, 5, 200);
        DeadPixelList list{{2, 2}};
        for (size_t i = 0; i < 8; ++i) {
            const QPoint p = ring[i];
            if (i < c.neighbours.size()) {
                const auto v = (unsigned char)c.neighbours[i];
                picture->At(p.x(), p.y()) = {v, v, v};
            } else {
                list.push_back(p);
            }
        }
        CorrectDeadPixels8(picture.get(), list);
        EXPECT_EQ(picture->At(2, 2), (Color8{(unsigned char)c.expected, (unsigned char)c.expected,
                                             (unsigned char)c.expected}));
    }

    // All 8 neighbours listed: the 16 unlisted pixels of the 5 x 5 square count, and the
    // listed neighbours (repaired or not) never feed each other.
    auto picture = Flat8(7, 7, 0);
    // The ring values 10x + y are symmetric about (3, 3), so they sum to 16 x 33 = 528 and the
    // repaired red is 33. The eight listed neighbours hold 0, and counting them as well would give
    // 528 / 24 = 22.
    int sum = 0;
    for (int y = 1; y <= 5; ++y)
        for (int x = 1; x <= 5; ++x)
            if (std::max(std::abs(x - 3), std::abs(y - 3)) == 2) {
                picture->At(x, y).red = (unsigned char)(10 * x + y);
                sum += 10 * x + y;
            }
    DeadPixelList list{{3, 3}};
    for (int y = 2; y <= 4; ++y)
        for (int x = 2; x <= 4; ++x)
            if (x != 3 || y != 3) list.emplace_back(x, y);
    CorrectDeadPixels8(picture.get(), list);
    EXPECT_EQ(picture->At(3, 3).red, int(sum / 16.0f + 0.5f));

    auto wide = Flat16(3, 1, 0);
    wide->At(0, 0) = {1000, 2000, 65535};
    wide->At(2, 0) = {1001, 2000, 65535};
    // Blue averages 1000.5 and rounds up to 1001, while 65535 twice stays 65535. The two points
    // outside the 3 x 1 picture are ignored.
    CorrectDeadPixels16(wide.get(), {{1, 0}, {7, 7}, {-1, 0}});
    EXPECT_EQ(wide->At(1, 0), (Color16{1001, 2000, 65535}));
}

TEST(DeadPixels, RepairEndsWhenNothingIsLeftToRepairFrom)
{
    // A single listed pixel, and a picture whose every pixel is listed: both stay as they are.
    auto one = Flat8(1, 1, 42);
    CorrectDeadPixels8(one.get(), {{0, 0}});
    EXPECT_EQ(one->At(0, 0), (Color8{42, 42, 42}));

    auto all = Flat8(64, 48, 0);
    DeadPixelList list;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            // The values differ from pixel to pixel, so a repair that wrote anything would show.
            // The largest is 63 + 47 = 110, which fits a byte.
            all->At(x, y).green = (unsigned char)(x + y);
            list.emplace_back(x, y);
        }
    CorrectDeadPixels8(all.get(), list);
    EXPECT_EQ(all->At(63, 47).green, 110);

    // Everything but one corner pixel: the far repairs all reach it.
    list.pop_back();
    all->At(63, 47) = {1, 2, 3};
    CorrectDeadPixels8(all.get(), list);
    EXPECT_EQ(all->At(0, 0), (Color8{1, 2, 3}));
    // From here the corner is 27 rows and 23 columns away, so the square has to grow to radius 27;
    // from (0, 0) it takes 63.
    EXPECT_EQ(all->At(40, 20), (Color8{1, 2, 3}));
}

TEST(DeadPixels, RepairMatchesTheDirectSearchNearAndFar)
{
    std::mt19937 random(7);
    for (int round = 0; round < 6; ++round) {
        // Sizes run from 20 x 15 to 65 x 50, so the block below and the distance to its nearest
        // source grow with the round.
        const int w = 20 + round * 9, h = 15 + round * 7;
        auto picture = std::make_unique<CqvImageColor8>(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture->At(x, y) = {(unsigned char)random(), (unsigned char)random(),
                                     (unsigned char)random()};
        // A solid block (repairs from far away), scattered points and a few outside.
        DeadPixelList list{{-3, 2}, {w, 0}};
        // The start is at most 4 and the block covers three quarters of each side, so it stays
        // inside even the smallest picture and leaves unlisted pixels around it.
        const int bx = int(random() % 5), by = int(random() % 5);
        for (int y = by; y < by + h * 3 / 4; ++y)
            for (int x = bx; x < bx + w * 3 / 4; ++x) list.emplace_back(x, y);
        // These may fall into the block or on each other, which puts duplicates in the list.
        for (int i = 0; i < 40; ++i) list.emplace_back(int(random() % w), int(random() % h));
        // Shuffled because the result must not depend on the order of the list.
        std::shuffle(list.begin(), list.end(), random);

        // Copied before either repair runs, so both start from the same pixels.
        auto expected = std::unique_ptr<CqvImageColor8>(new CqvImageColor8(*picture));
        ReferenceCorrect(*expected, list);
        CorrectDeadPixels8(picture.get(), list);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(picture->At(x, y), expected->At(x, y)) << x << "," << y;
    }
}
