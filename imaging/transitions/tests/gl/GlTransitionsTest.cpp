// The OpenGL effects on a real context (Mesa under Xvfb): frames are read back and checked
// pixel by pixel against the pictures they came from.
#include <QOpenGLContext>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "imaging/image/QvImage.h"
#include "imaging/transitions/GlTransitions.h"

namespace {

// A picture of four quadrants of different colours, so that a turned or mirrored frame shows.
struct Quadrants
{
    QRgb topLeft, topRight, bottomLeft, bottomRight;
};

const Quadrants kOld{qRgb(220, 30, 30), qRgb(30, 220, 30), qRgb(30, 30, 220), qRgb(220, 220, 30)};
const Quadrants kNew{qRgb(30, 220, 220), qRgb(220, 30, 220), qRgb(240, 240, 240), qRgb(90, 90, 90)};

std::unique_ptr<CqvImageColor8> MakePicture(int w, int h, const Quadrants& q)
{
    auto picture = std::make_unique<CqvImageColor8>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool top = y < h / 2, left = x < w / 2;
            const QRgb c =
                top ? (left ? q.topLeft : q.topRight) : (left ? q.bottomLeft : q.bottomRight);
            auto& p = picture->At(x, y);  // row 0 is the top row
            p.red = uint8_t(qRed(c));
            p.green = uint8_t(qGreen(c));
            p.blue = uint8_t(qBlue(c));
        }
    return picture;
}

std::unique_ptr<CqvImageColor8> MakeUniform(int w, int h, QRgb c)
{
    return MakePicture(w, h, {c, c, c, c});
}

::testing::AssertionResult Near(const QImage& frame, int x, int y, QRgb expected, int tolerance)
{
    const QRgb got = frame.pixel(x, y);
    const int d =
        std::max({std::abs(qRed(got) - qRed(expected)), std::abs(qGreen(got) - qGreen(expected)),
                  std::abs(qBlue(got) - qBlue(expected))});
    if (d <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "pixel (" << x << ", " << y << ") is " << qRed(got) << "," << qGreen(got) << ","
           << qBlue(got) << ", expected " << qRed(expected) << "," << qGreen(expected) << ","
           << qBlue(expected);
}

// The centres of the quadrants, chosen off the tile seams of the 20 x 20 and 6 x 6 grids.
void ExpectQuadrants(const QImage& frame, const Quadrants& q, const std::string& what)
{
    SCOPED_TRACE(what);
    ASSERT_FALSE(frame.isNull());
    const int w = frame.width(), h = frame.height();
    const int xl = w * 27 / 100, xr = w * 73 / 100, yt = h * 27 / 100, yb = h * 77 / 100;
    EXPECT_TRUE(Near(frame, xl, yt, q.topLeft, 12));
    EXPECT_TRUE(Near(frame, xr, yt, q.topRight, 12));
    EXPECT_TRUE(Near(frame, xl, yb, q.bottomLeft, 12));
    EXPECT_TRUE(Near(frame, xr, yb, q.bottomRight, 12));
}

// Whether skips are failures (LUMBRA_NO_SKIP set and not "0", as CI sets it).
bool NoSkip()
{
    const char* value = std::getenv("LUMBRA_NO_SKIP");
    return value && *value && std::string(value) != "0";
}

// The tests need a context. Without one they fail under LUMBRA_NO_SKIP, so that a run that
// checked no effect never passes; otherwise they skip with the reason.
#define REQUIRE_GL()                                                               \
    do {                                                                           \
        if (!CglArea(QSize(8, 8)).IsValid()) {                                     \
            const char* reason =                                                   \
                "no OpenGL context (run under xvfb-run with QT_QPA_PLATFORM=xcb)"; \
            if (NoSkip()) FAIL() << reason;                                        \
            GTEST_SKIP() << reason;                                                \
        }                                                                          \
    } while (false)

GlRandoms Randoms(int r0) { return {r0, 7, 11, 13, 17, 19, 23, 29, 31, 37}; }

class RecordingSink : public ITransitionSink
{
public:
    void ShowFrame(const QImage& frame, const QRect& rect, const TransitionFrame& info) override
    {
        frames.push_back(info);
        rects.push_back(rect);
        last = frame.copy();
    }
    std::vector<TransitionFrame> frames;
    std::vector<QRect> rects;
    QImage last;
};

}  // namespace

// Every effect starts on the old picture and ends on the new one, the right way up and filling
// the rectangle, whichever way its random choices turn it.
TEST(GlTransitions, EveryEffectStartsOnTheOldAndEndsOnTheNewPictureUpright)
{
    REQUIRE_GL();
    for (const QSize size : {QSize(320, 240), QSize(333, 171)}) {
        const auto from = MakePicture(size.width(), size.height(), kOld);
        const auto to = MakePicture(size.width(), size.height(), kNew);
        for (int effect = 91; effect <= 100; ++effect) {
            // The cube's variant is r_0 mod 4; the other effects read only its parity.
            const std::vector<int> choices =
                effect == 92 ? std::vector<int>{4, 5, 6, 7} : std::vector<int>{4, 5};
            for (const int r0 : choices) {
                const std::string what = "effect " + std::to_string(effect) + " r0 " +
                                         std::to_string(r0) + " size " +
                                         std::to_string(size.width());
                const QImage first = RenderGlFrame(effect, from.get(), to.get(), 0.0, Randoms(r0));
                ASSERT_EQ(first.size(), size);
                ExpectQuadrants(first, kOld, what + " at t = 0");
                ExpectQuadrants(RenderGlFrame(effect, from.get(), to.get(), 1.0, Randoms(r0)), kNew,
                                what + " at t = 1");
            }
        }
    }
}

TEST(GlTransitions, AdditiveCrossFadeGivesHalfOfEachPictureAtHalfTime)
{
    REQUIRE_GL();
    const auto from = MakeUniform(200, 150, qRgb(200, 40, 0));
    const auto to = MakeUniform(200, 150, qRgb(0, 40, 160));
    struct Case
    {
        double t;
        QRgb expected;
    };
    for (const Case& c : {Case{0.5, qRgb(100, 40, 80)}, Case{0.25, qRgb(150, 40, 40)}}) {
        const QImage frame = RenderGlFrame(91, from.get(), to.get(), c.t, Randoms(0));
        ASSERT_FALSE(frame.isNull());
        for (const QPoint p : {QPoint(5, 5), QPoint(100, 75), QPoint(194, 144)})
            EXPECT_TRUE(Near(frame, p.x(), p.y(), c.expected, 3)) << "t " << c.t;
    }
}

// The card shows the old picture's front until the half turn, then the new picture, read
// the right way round (not mirrored), for both directions of the turn and both axes.
TEST(GlTransitions, CardFlipShowsOldThenNewNotMirrored)
{
    REQUIRE_GL();
    const int w = 320, h = 240;
    const auto from = MakePicture(w, h, kOld);
    const auto to = MakePicture(w, h, kNew);
    for (const int effect : {93, 94}) {
        for (const int r0 : {2, 3}) {
            for (const double t : {0.2, 0.4, 0.6, 0.8}) {
                SCOPED_TRACE("effect " + std::to_string(effect) + " r0 " + std::to_string(r0) +
                             " t " + std::to_string(t));
                const QImage frame = RenderGlFrame(effect, from.get(), to.get(), t, Randoms(r0));
                ASSERT_FALSE(frame.isNull());
                const Quadrants& q = t < 0.5 ? kOld : kNew;
                // Points near the axis of the turn stay on the card at any angle.
                if (effect == 93) {
                    EXPECT_TRUE(Near(frame, w / 2 - 6, h / 4, q.topLeft, 12));
                    EXPECT_TRUE(Near(frame, w / 2 + 6, h / 4, q.topRight, 12));
                    EXPECT_TRUE(Near(frame, w / 2 - 6, 3 * h / 4, q.bottomLeft, 12));
                    EXPECT_TRUE(Near(frame, w / 2 + 6, 3 * h / 4, q.bottomRight, 12));
                } else {
                    EXPECT_TRUE(Near(frame, w / 4, h / 2 - 6, q.topLeft, 12));
                    EXPECT_TRUE(Near(frame, 3 * w / 4, h / 2 - 6, q.topRight, 12));
                    EXPECT_TRUE(Near(frame, w / 4, h / 2 + 6, q.bottomLeft, 12));
                    EXPECT_TRUE(Near(frame, 3 * w / 4, h / 2 + 6, q.bottomRight, 12));
                }
            }
        }
    }
}

// Tiles turn one after another from the corner of tile (0, 0), the bottom-left of the picture:
// it starts at t = 0, the opposite corner's tile only at t = 1/3 (large tiles: 4/9).
TEST(GlTransitions, TilesTurnFromTheFirstCornerOnward)
{
    REQUIRE_GL();
    const int w = 320, h = 240;
    const QRgb red = qRgb(220, 20, 20), blue = qRgb(20, 20, 220), black = qRgb(0, 0, 0);
    const auto from = MakeUniform(w, h, red);
    const auto to = MakeUniform(w, h, blue);
    for (const int r0 : {2, 3}) {
        SCOPED_TRACE("r0 " + std::to_string(r0));
        // 20 x 20 tiles swing about the picture's axis: at t = 0.3 the bottom-left corner tile
        // has swung away (black shows), the top-right one has not moved.
        const QImage swing = RenderGlFrame(95, from.get(), to.get(), 0.3, Randoms(r0));
        ASSERT_FALSE(swing.isNull());
        EXPECT_TRUE(Near(swing, 4, h - 4, black, 12));
        EXPECT_TRUE(Near(swing, w - 8, 6, red, 12));
        // 6 x 6 tiles turn about their own centres: at t = 0.4 the first tile is past its half
        // turn (new picture), the last has not started.
        const QImage own = RenderGlFrame(97, from.get(), to.get(), 0.4, Randoms(r0));
        ASSERT_FALSE(own.isNull());
        EXPECT_TRUE(Near(own, w / 12, h - h / 12, blue, 12));
        EXPECT_TRUE(Near(own, w - w / 12, h / 12, red, 12));
        EXPECT_TRUE(Near(own, w - 3, 3, red, 12));
    }
}

// With a duration of 0 the loop draws 31 frames, t = 0, 1/30, ..., 1, each the whole rectangle
// handed over at its place; the last shows the new picture.
TEST(GlTransitions, PlayAtDurationZeroShowsThirtyOneFrames)
{
    REQUIRE_GL();
    const auto from = MakePicture(160, 120, kOld);
    const auto to = MakePicture(160, 120, kNew);
    for (const int effect : {91, 95, 100}) {
        RecordingSink sink;
        const QRect rect(40, 30, 160, 120);
        EXPECT_TRUE(
            PlayGlTransition(&sink, rect, from.get(), to.get(), effect, 0.0f, nullptr, nullptr));
        ASSERT_EQ(sink.frames.size(), 31u) << "effect " << effect;
        for (int k = 0; k < 31; ++k) {
            EXPECT_EQ(sink.frames[size_t(k)].index, k);
            EXPECT_NEAR(sink.frames[size_t(k)].t, k / 30.0, 1e-9);
            EXPECT_FALSE(sink.frames[size_t(k)].final);
            EXPECT_EQ(sink.rects[size_t(k)], rect);
        }
        EXPECT_EQ(sink.last.size(), QSize(160, 120));
        ExpectQuadrants(sink.last, kNew, "last frame of effect " + std::to_string(effect));
        EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
    }
}

// Through the engine's entry: the OpenGL frames, then the engine's closing draw of the new
// picture at the caller's rectangle.
TEST(GlTransitions, EngineDispatchesToTheOpenGlEffects)
{
    REQUIRE_GL();
    const auto from = MakePicture(160, 120, kOld);
    const auto to = MakePicture(160, 120, kNew);
    RecordingSink sink;
    EXPECT_TRUE(
        PlayTransition(&sink, 10, 20, 170, 140, from.get(), to.get(), 98, 0.0f, nullptr, nullptr));
    ASSERT_EQ(sink.frames.size(), 32u);
    for (size_t k = 0; k < 31; ++k) EXPECT_FALSE(sink.frames[k].final);
    EXPECT_TRUE(sink.frames.back().final);
    EXPECT_EQ(sink.rects.front(), QRect(10, 20, 160, 120));
    ExpectQuadrants(sink.last, kNew, "final draw");
}

// A callback that says stop on its first call ends the transition after the first rendered
// frame (the old picture), with the result false, and leaves no context behind; the next
// transition runs normally.
TEST(GlTransitions, StoppingLeavesTheFirstFrameAndReleasesEverything)
{
    REQUIRE_GL();
    const auto from = MakePicture(160, 120, kOld);
    const auto to = MakePicture(160, 120, kNew);
    for (const int effect : {92, 99}) {
        RecordingSink sink;
        int calls = 0;
        const auto stop = [](void* user) {
            ++*static_cast<int*>(user);
            return false;
        };
        EXPECT_FALSE(PlayGlTransition(&sink, QRect(0, 0, 160, 120), from.get(), to.get(), effect,
                                      2.0f, stop, &calls));
        EXPECT_EQ(calls, 1);
        ASSERT_EQ(sink.frames.size(), 1u);
        EXPECT_EQ(sink.frames[0].index, 0);
        EXPECT_EQ(sink.frames[0].t, 0.0);
        ExpectQuadrants(sink.last, kOld, "stopped effect " + std::to_string(effect));
        EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);

        RecordingSink again;
        EXPECT_TRUE(PlayGlTransition(&again, QRect(0, 0, 160, 120), from.get(), to.get(), effect,
                                     0.0f, nullptr, nullptr));
        EXPECT_EQ(again.frames.size(), 31u);
    }
}

// The viewer and the players run the engine on a worker thread: with the surface prepared on
// the user-interface thread, the worker renders real frames.
TEST(GlTransitions, RendersOnAWorkerThreadAfterPreparation)
{
    REQUIRE_GL();
    PrepareGlTransitions();
    const auto from = MakePicture(160, 120, kOld);
    const auto to = MakePicture(160, 120, kNew);
    RecordingSink sink;
    bool result = false;
    std::thread worker([&] {
        result = PlayGlTransition(&sink, QRect(0, 0, 160, 120), from.get(), to.get(), 93, 0.0f,
                                  nullptr, nullptr);
    });
    worker.join();
    EXPECT_TRUE(result);
    ASSERT_EQ(sink.frames.size(), 31u);
    ExpectQuadrants(sink.last, kNew, "worker's last frame");
}

// Where no frame can be rendered (an empty rectangle here, like a missing context) nothing is
// shown, yet the loop keeps its steps and its callback, and the result is true unless stopped.
TEST(GlTransitions, WithoutAContextNothingIsShownAndTheLoopStillRuns)
{
    RecordingSink sink;
    const auto from = MakePicture(16, 16, kOld);
    int calls = 0;
    const auto count = [](void* user) {
        ++*static_cast<int*>(user);
        return true;
    };
    EXPECT_TRUE(PlayGlTransition(&sink, QRect(0, 0, 0, 0), from.get(), from.get(), 91, 0.0f, count,
                                 &calls));
    EXPECT_TRUE(sink.frames.empty());
    EXPECT_EQ(calls, 31);
    const auto stop = [](void*) { return false; };
    EXPECT_FALSE(PlayGlTransition(&sink, QRect(0, 0, 0, 0), from.get(), from.get(), 91, 0.0f, stop,
                                  nullptr));
    // The duration still runs (the loop ends when its time is up or t reached 1 just before).
    calls = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(PlayGlTransition(&sink, QRect(0, 0, 0, 0), from.get(), from.get(), 95, 0.3f, count,
                                 &calls));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    EXPECT_GT(calls, 1);
    EXPECT_TRUE(sink.frames.empty());
}

// A rectangle wider than any renderer's framebuffer gets no frames, and the transition still
// ends normally for the final draw.
TEST(GlTransitions, RectangleBeyondTheRendererGivesNoFrames)
{
    REQUIRE_GL();
    const auto wide = MakeUniform(40000, 4, qRgb(10, 10, 10));
    RecordingSink sink;
    EXPECT_TRUE(PlayGlTransition(&sink, QRect(0, 0, 40000, 4), wide.get(), wide.get(), 92, 0.0f,
                                 nullptr, nullptr));
    EXPECT_TRUE(sink.frames.empty());
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}

// Pictures the engine is not meant to get (missing, grey, tiny) give frames, never a crash.
TEST(GlTransitions, OddPicturesStillGiveFrames)
{
    REQUIRE_GL();
    const auto colour = MakeUniform(64, 48, qRgb(200, 200, 200));
    CqvImageGray8 grey(64, 48);
    grey.Fill(CqvGrayT<unsigned char>{128});
    const auto tiny = MakeUniform(1, 1, qRgb(10, 200, 10));
    struct Case
    {
        const CqvImage* from;
        const CqvImage* to;
        QRect rect;
        QRgb end;
    };
    for (const Case& c : {Case{colour.get(), nullptr, QRect(0, 0, 64, 48), qRgb(0, 0, 0)},
                          Case{colour.get(), &grey, QRect(0, 0, 64, 48), qRgb(128, 128, 128)},
                          Case{tiny.get(), tiny.get(), QRect(0, 0, 1, 1), qRgb(10, 200, 10)}}) {
        RecordingSink sink;
        EXPECT_TRUE(PlayGlTransition(&sink, c.rect, c.from, c.to, 96, 0.0f, nullptr, nullptr));
        ASSERT_EQ(sink.frames.size(), 31u);
        EXPECT_TRUE(Near(sink.last, c.rect.width() / 2, c.rect.height() / 2, c.end, 4));
    }
}
