// The engine's dispatch, progress loop, closing draw, random choice and mask registry.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "framework/SystemUtils.h"
#include "imaging/formats/QvImageSaverBMP.h"
#include "imaging/transitions/TransitionClock.h"
#include "imaging/transitions/tests/TransitionTestSupport.h"

using namespace transition_test;

namespace {

constexpr Bgr kEngineOld{10, 20, 30};
constexpr Bgr kEngineNew{200, 150, 100};
constexpr int kEngineW = 40, kEngineH = 30;

class TransitionEngineTest : public ::testing::Test
{
protected:
    void SetUp() override { ClearTransitionMasks(); }
    void TearDown() override { ClearTransitionMasks(); }

    bool Play(int effect, float seconds = 0.0f, TransitionContinueFn keepGoing = nullptr,
              void* user = nullptr)
    {
        return PlayTransition(&sink, 0, 0, kEngineW, kEngineH, from.get(), to.get(), effect,
                              seconds, keepGoing, user);
    }
    bool AllPixels(const QImage& image, Bgr colour) const
    {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!(PixelOf(image, x, y) == colour)) return false;
        return true;
    }
    // A grey BMP mask of one value, for the registry.
    std::string WriteMask(const std::string& name, int value)
    {
        auto mask = std::make_unique<CqvImageGray8>(8, 8);
        mask->Fill({(unsigned char)value});
        const std::string path = ::testing::TempDir() + name;
        EXPECT_TRUE(CqvSaverBMP().Save(mask.get(), path));
        return path;
    }

    std::unique_ptr<CqvImage> from = Solid(kEngineW, kEngineH, kEngineOld);
    std::unique_ptr<CqvImage> to = Solid(kEngineW, kEngineH, kEngineNew);
    RecordingSink sink;
};

bool Stop(void*) { return false; }

TEST(TransitionClock, FixedStepReachesOneExactlyAfterThirtySteps)
{
    CTransitionClock clock(0.0f);
    clock.Start();
    int steps = 0;
    while (clock.Advance()) {
        ++steps;
        EXPECT_DOUBLE_EQ(clock.T(), steps == 30 ? 1.0 : steps / 30.0);
    }
    EXPECT_EQ(steps, 30);
    EXPECT_EQ(clock.Frames(), 31);
    EXPECT_EQ(clock.T(), 1.0);
}

TEST(TransitionClock, PreparationThatUsesTheDurationEndsAfterTheFirstFrame)
{
    CTransitionClock clock(0.02f);
    clock.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    clock.SubtractPreparation();
    EXPECT_FALSE(clock.Advance());
    EXPECT_EQ(clock.Frames(), 1);
}

// A duration read from the settings may be anything. One that is not finite counts as the
// default two seconds and ends by its time (an infinite one made every step 0, so the change
// never ended); a huge one counts as an hour, and its progress moves on; a negative one counts
// as 0, the fixed step.
TEST(TransitionClock, DurationsOutOfRangeAreHeldInRange)
{
    const auto frameTen = [](CTransitionClock& clock) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return clock.Advance();
    };
    for (const float endless :
         {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
        SCOPED_TRACE(endless);
        CTransitionClock clock(endless);
        // Taken before the clock starts, so that the clock's two seconds lie inside what is
        // measured here however late this thread runs.
        const auto start = std::chrono::steady_clock::now();
        clock.Start();
        const auto elapsed = [&] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        // The clock ends the change by itself; the minute is only a ceiling against a change
        // that never ends.
        bool running = true;
        while ((running = frameTen(clock)) && elapsed() < 60) {
        }
        EXPECT_FALSE(running);
        EXPECT_GT(elapsed(), 1.5);
        EXPECT_GT(clock.T(), 0.5);  // the progress had moved near 1 by the end
    }
    for (const float huge : {1e30f, 7200.0f}) {
        SCOPED_TRACE(huge);
        CTransitionClock clock(huge);
        const auto start = std::chrono::steady_clock::now();
        clock.Start();
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(frameTen(clock));
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // About 50 ms of an hour, however long the frames took here: each step spreads the
        // rest over the frames that fit at the rate seen so far, so five steps add up to at
        // most the sum of 1/1 ... 1/5 (less than 2.3) times the time that passed.
        EXPECT_GT(clock.T(), 0.0);
        EXPECT_LT(clock.T(), 2.5 * seconds / 3600.0);
    }
    CTransitionClock negative(-1.0f);
    negative.Start();
    int steps = 0;
    while (negative.Advance()) ++steps;
    EXPECT_EQ(steps, 30);
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [stored, held] : std::vector<std::pair<double, double>>{{std::nan(""), 2.0},
                                                                             {inf, 2.0},
                                                                             {-inf, 2.0},
                                                                             {1e300, 3600.0},
                                                                             {-3.0, 0.0},
                                                                             {0.25, 0.25}}) {
        EXPECT_EQ(ClampTransitionSeconds(stored), held) << stored;
    }
}

// At duration 0 the band, mask and OpenGL families draw t = 0, 1/30, ..., 1 and the cross-fade
// stops short of 1; every completed transition ends with the closing draw of the new picture.
TEST_F(TransitionEngineTest, ZeroDurationFrameCountsPerFamily)
{
    struct Case
    {
        int effect;
        int frames;
        bool startsOld;  // 51 shows its mirrored strip of the new picture from t = 0
    } cases[] = {{0, 30, true},  {1, 31, true},  {33, 31, true}, {51, 31, false},
                 {55, 31, true}, {76, 31, true}, {89, 31, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.effect);
        sink.shown.clear();
        EXPECT_TRUE(Play(c.effect));
        ASSERT_EQ(sink.LoopFrames(), c.frames);
        ASSERT_TRUE(sink.EndsWithFinal());
        ASSERT_EQ(int(sink.shown.size()), c.frames + 1);
        for (int i = 0; i < c.frames; ++i) {
            EXPECT_EQ(sink.shown[size_t(i)].info.index, i);
            EXPECT_NEAR(sink.shown[size_t(i)].info.t, i / 30.0, 1e-12);
            EXPECT_EQ(sink.shown[size_t(i)].rect, QRect(0, 0, kEngineW, kEngineH));
        }
        EXPECT_EQ(sink.shown.back().info.index, c.frames);
        EXPECT_TRUE(AllPixels(sink.shown.back().image, kEngineNew));
        EXPECT_EQ(AllPixels(sink.shown.front().image, kEngineOld), c.startsOld);
    }
}

TEST_F(TransitionEngineTest, SlowFirstFrameEndsTheTransitionAfterIt)
{
    auto slow = [](void*) {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return true;
    };
    for (int effect : {0, 5, 80}) {
        SCOPED_TRACE(effect);
        sink.shown.clear();
        EXPECT_TRUE(Play(effect, 0.01f, slow));
        EXPECT_EQ(sink.LoopFrames(), 1);
        EXPECT_TRUE(sink.EndsWithFinal());
    }
}

// Each step spreads what is left of the progress over the frames that still fit into the
// remaining time at the rate seen so far. Frames of at least 100 ms in a 1.5 s change leave room
// for at most 15, so every step takes at least a fifteenth of what is left; slower frames only
// make the steps larger, so this holds however busy the machine is. A fixed step of 1/30 takes
// less from the first step on.
TEST_F(TransitionEngineTest, EveryStepTakesItsShareOfWhatIsLeftAtTheRateSeen)
{
    auto slowFrames = [](void*) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return true;
    };
    EXPECT_TRUE(Play(1, 1.5f, slowFrames));
    // Three frames need 0.3 of the 1.5 s; the rest is a margin no busy machine reaches.
    ASSERT_GE(sink.LoopFrames(), 3);
    for (int i = 1; i < sink.LoopFrames(); ++i) {
        SCOPED_TRACE(i);
        const double leftBefore = 1.0 - sink.shown[i - 1].info.t;
        const double leftAfter = 1.0 - sink.shown[i].info.t;
        EXPECT_LE(leftAfter, leftBefore * 14.0 / 15.0 + 1e-6);
        EXPECT_GE(leftAfter, 0.0);
    }
}

// The callback is asked once per frame, before the frame is shown.
TEST_F(TransitionEngineTest, CallbackIsAskedBeforeEachFrameIsShown)
{
    struct Probe
    {
        RecordingSink* sink;
        std::vector<size_t> shownWhenAsked;
    } probe{&sink, {}};
    auto record = [](void* user) {
        auto* p = static_cast<Probe*>(user);
        p->shownWhenAsked.push_back(p->sink->shown.size());
        return true;
    };
    for (int effect : {0, 12, 70}) {
        SCOPED_TRACE(effect);
        sink.shown.clear();
        probe.shownWhenAsked.clear();
        EXPECT_TRUE(Play(effect, 0.0f, record, &probe));
        ASSERT_EQ(int(probe.shownWhenAsked.size()), sink.LoopFrames());
        for (size_t i = 0; i < probe.shownWhenAsked.size(); ++i)
            EXPECT_EQ(probe.shownWhenAsked[i], i);
    }
}

// Stopped on its first frame, a transition shows nothing at all: the old picture stays.
TEST_F(TransitionEngineTest, StopOnFirstCallLeavesTheOldPictureAndReturnsFalse)
{
    for (int effect : {0, 1, 29, 51, 55, 74, 87}) {
        SCOPED_TRACE(effect);
        sink.shown.clear();
        EXPECT_FALSE(Play(effect, 1.0f, Stop));
        EXPECT_TRUE(sink.shown.empty());
    }
}

TEST_F(TransitionEngineTest, StopLaterLeavesTheLastFrameWithoutClosingDraw)
{
    struct Counter
    {
        int calls = 0;
    } counter;
    auto stopOnThird = [](void* user) { return ++static_cast<Counter*>(user)->calls < 3; };
    EXPECT_FALSE(Play(3, 0.0f, stopOnThird, &counter));
    EXPECT_EQ(sink.LoopFrames(), 2);
    EXPECT_FALSE(sink.EndsWithFinal());
}

// Numbers that cannot animate cut straight to the new picture and count as completed.
TEST_F(TransitionEngineTest, PlainCuts)
{
    struct Case
    {
        const char* what;
        int effect;
    } cases[] = {{"below 0", -1},
                 {"far below 0", -1000},
                 {"custom with no masks", 101},
                 {"150 with no masks", 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sink.shown.clear();
        EXPECT_TRUE(Play(c.effect, 1.0f, Stop));
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_TRUE(sink.shown[0].info.final);
        EXPECT_EQ(sink.shown[0].info.index, 0);
        EXPECT_TRUE(AllPixels(sink.shown[0].image, kEngineNew));
    }
}

TEST_F(TransitionEngineTest, UnreadableCustomMaskIsAPlainCut)
{
    const std::string garbage = ::testing::TempDir() + "te_garbage_mask.bmp";
    FILE* f = std::fopen(garbage.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("BM this is not a bitmap", f);
    std::fclose(f);
    for (const std::string& path : {garbage, ::testing::TempDir() + "te_missing_mask.bmp"}) {
        ClearTransitionMasks();
        AddTransitionMask({path, 1});
        sink.shown.clear();
        EXPECT_TRUE(Play(101, 1.0f, Stop));
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_TRUE(sink.shown[0].info.final);
    }
}

// Numbers past the registered masks play the last one: here the only mask that never lets the
// new picture through before the closing draw.
TEST_F(TransitionEngineTest, NumbersPastTheRegisteredMasksUseTheLastMask)
{
    EXPECT_EQ(AddTransitionMask({WriteMask("te_open.bmp", 0), 1}), 0);
    EXPECT_EQ(AddTransitionMask({WriteMask("te_open2.bmp", 0), 0}), 1);
    EXPECT_EQ(AddTransitionMask({WriteMask("te_closed.bmp", 255), 1}), 2);
    EXPECT_EQ(GetTransitionMaskCount(), 3);

    EXPECT_TRUE(Play(150));
    ASSERT_EQ(sink.LoopFrames(), 31);
    for (int i = 0; i < 31; ++i)
        EXPECT_TRUE(AllPixels(sink.shown[size_t(i)].image, kEngineOld)) << i;
    EXPECT_TRUE(AllPixels(sink.shown.back().image, kEngineNew));

    sink.shown.clear();
    EXPECT_TRUE(Play(101));
    ASSERT_EQ(sink.LoopFrames(), 31);
    EXPECT_TRUE(AllPixels(sink.shown[0].image, kEngineOld));
    EXPECT_TRUE(AllPixels(sink.shown[1].image, kEngineNew));
}

TEST_F(TransitionEngineTest, NullSinkStillRunsTheLoopAndItsCallback)
{
    int calls = 0;
    auto count = [](void* user) {
        ++*static_cast<int*>(user);
        return true;
    };
    EXPECT_TRUE(PlayTransition(nullptr, 0, 0, kEngineW, kEngineH, from.get(), to.get(), 20, 0.0f,
                               count, &calls));
    EXPECT_EQ(calls, 31);
}

// The rectangle is a window in picture co-ordinates: a frame shows what lies under it.
TEST_F(TransitionEngineTest, RectangleAwayFromTheOriginShowsThatPartOfThePictures)
{
    from = Coded(kEngineW, kEngineH, 1);
    to = Coded(kEngineW, kEngineH, 2);
    EXPECT_TRUE(
        PlayTransition(&sink, 10, 5, 30, 25, from.get(), to.get(), 1, 0.0f, nullptr, nullptr));
    ASSERT_FALSE(sink.shown.empty());
    EXPECT_EQ(sink.shown[0].rect, QRect(10, 5, 20, 20));
    EXPECT_EQ(sink.shown[0].image.size(), QSize(20, 20));
    EXPECT_EQ(PixelOf(sink.shown[0].image, 0, 0), (Bgr{10, 5, 1}));
    EXPECT_EQ(PixelOf(sink.shown.back().image, 19, 19), (Bgr{29, 24, 2}));
    // At t = 1/2 the wipe from the left has reached picture column 20 (canvas column 10).
    const QImage& half = sink.shown[15].image;
    EXPECT_EQ(PixelOf(half, 9, 3), (Bgr{19, 8, 2}));
    EXPECT_EQ(PixelOf(half, 10, 3), (Bgr{20, 8, 1}));
}

// A rectangle reaching past the picture on every side draws black there, in every family.
TEST_F(TransitionEngineTest, RectangleReachingPastThePictureHasBlackMargins)
{
    for (int effect : {0, 9, 28, 47, 51, 54, 66, 76, 89}) {
        SCOPED_TRACE(effect);
        sink.shown.clear();
        EXPECT_TRUE(PlayTransition(&sink, -3, -2, kEngineW + 4, kEngineH + 3, from.get(), to.get(),
                                   effect, 0.0f, nullptr, nullptr));
        ASSERT_GE(sink.shown.size(), 2u);
        for (const RecordingSink::Shown& s : sink.shown) {
            EXPECT_EQ(s.image.size(), QSize(kEngineW + 7, kEngineH + 5));
            EXPECT_EQ(PixelOf(s.image, 0, 0), (Bgr{0, 0, 0}));
            EXPECT_EQ(PixelOf(s.image, kEngineW + 6, kEngineH + 4), (Bgr{0, 0, 0}));
            EXPECT_EQ(PixelOf(s.image, 2, 5), (Bgr{0, 0, 0}));
        }
        EXPECT_EQ(PixelOf(sink.shown.front().image, 3, 2), effect == 51 ? kEngineNew : kEngineOld);
        EXPECT_EQ(PixelOf(sink.shown.back().image, 3, 2), kEngineNew);
        EXPECT_EQ(PixelOf(sink.shown.back().image, kEngineW + 2, kEngineH + 1), kEngineNew);
    }
}

// Pictures that do not fit the rules are never read out of bounds: a grey picture is taken as
// colour, pictures of different sizes are cut, a missing picture draws what there is.
TEST_F(TransitionEngineTest, MismatchedOrMissingPicturesAreCutSafely)
{
    auto grey = std::make_unique<CqvImageGray8>(kEngineW, kEngineH);
    grey->Fill({77});
    EXPECT_TRUE(PlayTransition(&sink, 0, 0, kEngineW, kEngineH, grey.get(), to.get(), 1, 0.0f,
                               nullptr, nullptr));
    EXPECT_EQ(sink.LoopFrames(), 31);
    EXPECT_EQ(PixelOf(sink.shown[0].image, 0, 0), (Bgr{77, 77, 77}));

    auto small = Solid(kEngineW / 2, kEngineH, kEngineOld);
    sink.shown.clear();
    EXPECT_TRUE(PlayTransition(&sink, 0, 0, kEngineW, kEngineH, small.get(), to.get(), 1, 0.0f,
                               nullptr, nullptr));
    ASSERT_EQ(sink.shown.size(), 1u);
    EXPECT_TRUE(AllPixels(sink.shown[0].image, kEngineNew));

    sink.shown.clear();
    EXPECT_TRUE(PlayTransition(&sink, 0, 0, kEngineW, kEngineH, nullptr, to.get(), 0, 0.0f, nullptr,
                               nullptr));
    EXPECT_EQ(sink.shown.size(), 1u);
    sink.shown.clear();
    EXPECT_TRUE(PlayTransition(&sink, 0, 0, kEngineW, kEngineH, from.get(), nullptr, 0, 0.0f,
                               nullptr, nullptr));
    EXPECT_TRUE(sink.shown.empty());
    EXPECT_TRUE(PlayTransition(&sink, 0, 0, 0, 0, from.get(), to.get(), 0, 0.0f, nullptr, nullptr));
    EXPECT_TRUE(sink.shown.empty());
}

TEST_F(TransitionEngineTest, RandomChoiceCandidates)
{
    bool enabled[kBuiltInTransitionCount] = {};
    enabled[7] = true;
    AddTransitionMask({"a.bmp", 1});
    AddTransitionMask({"b.bmp", 0});
    std::set<int> chosen;
    for (int r = 0; r <= 32767; ++r) chosen.insert(ChooseRandomTransition(enabled, r));
    EXPECT_EQ(chosen, (std::set<int>{7, 101, 102}));
    // index = trunc(r x count / 32768)
    EXPECT_EQ(ChooseRandomTransition(enabled, 10922), 7);
    EXPECT_EQ(ChooseRandomTransition(enabled, 10923), 101);
    EXPECT_EQ(ChooseRandomTransition(enabled, 21846), 102);

    // Masks are candidates whatever the flags say; the flags alone give the built-in numbers.
    bool none[kBuiltInTransitionCount] = {};
    EXPECT_EQ(ChooseRandomTransition(none, 0), 101);
    ClearTransitionMasks();
    EXPECT_EQ(ChooseRandomTransition(enabled, 32767), 7);
    EXPECT_EQ(ChooseRandomTransition(none, 0), -1);
    EXPECT_EQ(ChooseRandomTransition(nullptr, 123), -1);
}

TEST_F(TransitionEngineTest, RandomTransitionWithNoCandidateIsAPlainCut)
{
    bool none[kBuiltInTransitionCount] = {};
    for (const bool* flags : {static_cast<const bool*>(none), static_cast<const bool*>(nullptr)}) {
        sink.shown.clear();
        EXPECT_TRUE(PlayRandomTransition(&sink, 0, 0, kEngineW, kEngineH, from.get(), to.get(),
                                         flags, 1.0f, Stop, nullptr));
        ASSERT_EQ(sink.shown.size(), 1u);
        EXPECT_TRUE(sink.shown[0].info.final);
        EXPECT_TRUE(AllPixels(sink.shown[0].image, kEngineNew));
    }
}

TEST_F(TransitionEngineTest, RandomTransitionPlaysTheChosenEffect)
{
    bool enabled[kBuiltInTransitionCount] = {};
    enabled[3] = true;
    EXPECT_TRUE(PlayRandomTransition(&sink, 0, 0, kEngineW, kEngineH, from.get(), to.get(), enabled,
                                     0.0f, nullptr, nullptr));
    ASSERT_EQ(sink.LoopFrames(), 31);
    // Effect 3 wipes down from the top: at t = 1/2 the top half is new.
    EXPECT_EQ(PixelOf(sink.shown[15].image, 5, 14), kEngineNew);
    EXPECT_EQ(PixelOf(sink.shown[15].image, 5, 15), kEngineOld);
}

}  // namespace
