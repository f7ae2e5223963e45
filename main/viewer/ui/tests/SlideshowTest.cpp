// The viewer's slideshow: its order and end, the delay counted from each change, transitions
// reaching the window through the transition runner, keys during a transition, the pictures
// fitted for a change, and no picture kept after a change in a long random show.
#include <QElapsedTimer>
#include <QTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QScreen>
#include <array>

#include "framework/SystemUtils.h"
#include "testsupport/Fixtures.h"
#include "testsupport/SampleClips.h"
#include "main/viewer/transitions/CustomTransitions.h"
#include "playback/MediaPlayer.h"
#include "imaging/transitions/TransitionRunner.h"
#include "main/viewer/ui/tests/ViewerShowSupport.h"
#include "testsupport/Ceilings.h"
#include "testsupport/HeapInUse.h"

namespace {

using testsupport::HeapInUse;
using viewertest::Spin;
using viewertest::SpinUntil;

class SlideshowTest : public viewertest::ViewerShowTest
{
protected:
    void SetUp() override
    {
        ViewerShowTest::SetUp();
        GetCustomTransitions().Load();  // no custom masks in a fresh settings root
        App().WriteProfileBool("Slideshow", "Use Transitions", false);
        App().WriteProfileDouble("Slideshow", "Delay Between Images", 0.15);
    }

    // Enables only the cross-fade among the built-in effects.
    void OnlyCrossFade()
    {
        std::string usage(size_t(kBuiltInTransitionCount), '\0');
        usage[0] = 1;
        App().WriteProfileBinary("Slideshow", "Transitions Usage", usage);
    }

    // A clip of testsrc, seconds long; empty when ffmpeg could not make it.
    std::string MakeClip(const std::string& name, double seconds)
    {
        const std::string target = MakeBroken(name);
        const bool made = testsupport::MakeTestPatternClip(target, 160, 120, seconds);
        EXPECT_TRUE(made) << "ffmpeg could not make " << name;
        return made ? target : std::string();
    }

    std::vector<std::string> Pictures(int count, int width = 64, int height = 48)
    {
        std::vector<std::string> files;
        for (int i = 0; i < count; ++i)
            files.push_back(MakePicture("p" + std::to_string(i) + ".png", width, height,
                                        40 * i % 256, 255 - 30 * i % 256, 90));
        return files;
    }
};

// The colour of the picture at a point of the picture.
std::array<int, 3> PixelAt(const CqvImage& picture, int x, int y)
{
    const auto& p = static_cast<const CqvImageColor8&>(picture).At(x, y);
    return {p.red, p.green, p.blue};
}

TEST_F(SlideshowTest, WithoutLoopAtEndTheShowStopsOnTheLastPictureAndTheViewerStays)
{
    App().WriteProfileBool("Slideshow", "Loop at end", false);
    const auto files = Pictures(3);
    bool checked = false;
    Show(
        files, files[1],
        [&](CImageViewer& viewer) {
            EXPECT_TRUE(viewer.IsSlideshowRunning());
            EXPECT_TRUE(viewer.m_screenSaverGuard != nullptr);
            ASSERT_TRUE(SpinUntil([&] { return !viewer.IsSlideshowRunning(); }, 30000));
            checked = true;
            EXPECT_EQ(viewer.CurrentIndex(), 2);
            EXPECT_EQ(viewer.GetShownPath(), files[2]);
            EXPECT_FALSE(viewer.m_closePosted);
            EXPECT_FALSE(viewer.IsViewerTimerArmed(kSlideshowTimer));
            EXPECT_EQ(viewer.m_screenSaverGuard, nullptr);
            EXPECT_EQ(viewer.m_previousFitted, nullptr);
            viewer.CloseViewer();
        },
        true);
    EXPECT_TRUE(checked);
}

TEST_F(SlideshowTest, WithLoopAtEndTheFirstPictureFollowsTheLast)
{
    const auto files = Pictures(2);
    Show(
        files, files[1],
        [&](CImageViewer& viewer) {
            EXPECT_TRUE(SpinUntil([&] { return viewer.GetShownPath() == files[0]; }, 30000));
            EXPECT_TRUE(viewer.IsSlideshowRunning());
            // Preferences closed with OK: the settings are read again and the show goes on
            // with them.
            App().WriteProfileDouble("Slideshow", "Delay Between Images", 30);
            viewer.OnOptionsChanged();
            EXPECT_EQ(viewer.Options().delayBetweenImages, 30);
            EXPECT_TRUE(viewer.IsSlideshowRunning());
            EXPECT_TRUE(viewer.IsViewerTimerArmed(kSlideshowTimer));
            Spin(300);
            EXPECT_EQ(viewer.GetShownPath(), files[0]);
            // The command stops the show; the picture is shown by the normal rules again.
            viewer.RunCommand(ID_SLIDESHOW);
            EXPECT_FALSE(viewer.IsSlideshowRunning());
            ASSERT_NE(viewer.GetShownPicture(), nullptr);
            EXPECT_EQ(viewer.GetShownPicture()->width, 64);
            viewer.CloseViewer();
        },
        true);
}

TEST_F(SlideshowTest, WithoutTransitionsPicturesChangeAtOnceAndTheDelayCountsFromTheChange)
{
    App().WriteProfileDouble("Slideshow", "Delay Between Images", 0.4);
    const auto files = Pictures(4);
    Show(
        files, files[0],
        [&](CImageViewer& viewer) {
            EXPECT_TRUE(viewer.IsViewerTimerArmed(kSlideshowTimer));
            // A manual step during the show changes at once and starts the delay again.
            Spin(250);
            // A precise look 300 ms after the step, set before it. The 150 ms the old delay had
            // left would end before it; a whole delay after the change (a timer may fire 5 %
            // early, so not before 380 ms) ends after it, and timers due together run in the
            // order they are due: the look sees the stepped picture however late it runs.
            std::string shownAtLook;
            QTimer look;
            look.setTimerType(Qt::PreciseTimer);
            look.setSingleShot(true);
            QObject::connect(&look, &QTimer::timeout, [&] { shownAtLook = viewer.GetShownPath(); });
            look.start(300);
            viewer.RunCommand(ID_VIEWER_NEXT);
            EXPECT_EQ(viewer.GetShownPath(), files[1]);
            EXPECT_FALSE(viewer.IsTransitionRunning());
            EXPECT_EQ(viewer.Transitions()->FrameCount(), 0);
            EXPECT_TRUE(viewer.IsViewerTimerArmed(kSlideshowTimer));
            ASSERT_TRUE(SpinUntil([&] { return viewer.GetShownPath() == files[2]; }, 30000));
            EXPECT_EQ(shownAtLook, files[1]);
            EXPECT_TRUE(viewer.IsViewerTimerArmed(kSlideshowTimer));
            viewer.CloseViewer();
        },
        true);
}

TEST_F(SlideshowTest, TransitionFramesReachTheSinkAndTheTimerIsArmedAfterTheChange)
{
    App().WriteProfileBool("Slideshow", "Use Transitions", true);
    App().WriteProfileDouble("Slideshow", "Transition Duration", 0.3);
    App().WriteProfileDouble("Slideshow", "Delay Between Images", 0.2);
    OnlyCrossFade();
    const auto files = Pictures(3, 120, 80);
    bool checked = false;
    Show(
        files, files[0],
        [&](CImageViewer& viewer) {
            EXPECT_EQ(viewer.Transitions()->FrameCount(),
                      0);  // the first picture comes without one
            ASSERT_TRUE(SpinUntil([&] { return viewer.IsTransitionRunning(); }, 30000));
            // While the change runs the delay does not.
            EXPECT_FALSE(viewer.IsViewerTimerArmed(kSlideshowTimer));
            EXPECT_EQ(viewer.GetShownPath(), files[1]);
            ASSERT_TRUE(SpinUntil([&] { return !viewer.IsTransitionRunning(); }, 5000));
            checked = true;
            EXPECT_TRUE(viewer.IsViewerTimerArmed(kSlideshowTimer));
            CTransitionRunner& sink = *viewer.Transitions();
            EXPECT_GT(sink.FrameCount(), 2);
            const TransitionFrame last = sink.LatestInfo();
            EXPECT_TRUE(last.final);
            QImage frame;
            QRect rect;
            ASSERT_TRUE(sink.LatestFrame(frame, rect));
            // The closing frame is the new picture on its canvas.
            const CqvImage* shown = viewer.GetShownPicture();
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(rect, QRect(0, 0, shown->width, shown->height));
            const auto expected = PixelAt(*shown, shown->width / 2, shown->height / 2);
            const QRgb got = frame.pixel(frame.width() / 2, frame.height() / 2);
            EXPECT_EQ(qRed(got), expected[0]);
            EXPECT_EQ(qGreen(got), expected[1]);
            EXPECT_EQ(qBlue(got), expected[2]);
            viewer.CloseViewer();
        },
        true);
    EXPECT_TRUE(checked);
}

// An infinite "Transition Duration" in the hive counts as the default two seconds: the change
// ends on the new picture instead of staying at its first frame for ever.
TEST_F(SlideshowTest, AnInfiniteTransitionDurationEndsAfterTheDefault)
{
    App().WriteProfileBool("Slideshow", "Use Transitions", true);
    App().WriteProfileStdString("Slideshow", "Transition Duration", "inf");
    App().WriteProfileDouble("Slideshow", "Delay Between Images", 0.05);
    OnlyCrossFade();
    const auto files = Pictures(2, 120, 80);
    bool checked = false;
    // Started before the viewer opens, so the whole change lies inside what it measures,
    // however late the test sees the change begin.
    QElapsedTimer clock;
    clock.start();
    Show(
        files, files[0],
        [&](CImageViewer& viewer) {
            EXPECT_EQ(viewer.Options().transitionDuration, 2.0);
            ASSERT_TRUE(SpinUntil([&] { return viewer.IsTransitionRunning(); }, 30000));
            ASSERT_TRUE(SpinUntil([&] { return !viewer.IsTransitionRunning(); }, 10000));
            EXPECT_GE(clock.elapsed(), 1900);
            EXPECT_TRUE(viewer.Transitions()->LatestInfo().final);
            EXPECT_EQ(viewer.GetShownPath(), files[1]);
            checked = true;
            viewer.CloseViewer();
        },
        true);
    EXPECT_TRUE(checked);
}

TEST_F(SlideshowTest, StoppingTheShowDuringATransitionEndsIt)
{
    App().WriteProfileBool("Slideshow", "Use Transitions", true);
    App().WriteProfileDouble("Slideshow", "Transition Duration", 60.0);
    App().WriteProfileDouble("Slideshow", "Delay Between Images", 0.05);
    OnlyCrossFade();
    const auto files = Pictures(2, 200, 150);
    Show(
        files, files[0],
        [&](CImageViewer& viewer) {
            ASSERT_TRUE(SpinUntil([&] { return viewer.IsTransitionRunning(); }, 30000));
            QElapsedTimer clock;
            clock.start();
            viewer.RunCommand(ID_SLIDESHOW);
            // A minute's change was not waited out.
            EXPECT_LT(clock.elapsed(), testsupport::kAtOnceCeilingMs);
            EXPECT_FALSE(viewer.IsTransitionRunning());
            EXPECT_FALSE(viewer.IsSlideshowRunning());
            EXPECT_FALSE(viewer.IsViewerTimerArmed(kSlideshowTimer));
            viewer.CloseViewer();
        },
        true);
}

// A key while a transition plays steps at once, with a transition of its own. A key that comes
// while that step waits for the transition to stop waits its turn: it is not handled in the
// middle of the step (which would leave the step waiting out the next whole transition) and
// not lost. Escape in the middle of a transition leaves the viewer.
TEST_F(SlideshowTest, KeysDuringATransitionStepAtOnceAndWaitTheirTurnWhileItStops)
{
    App().WriteProfileBool("Slideshow", "Use Transitions", true);
    App().WriteProfileDouble("Slideshow", "Transition Duration", 30.0);
    App().WriteProfileDouble("Slideshow", "Delay Between Images", 0.05);
    OnlyCrossFade();
    const auto files = Pictures(5, 200, 150);
    bool checked = false;
    Show(
        files, files[0],
        [&](CImageViewer& viewer) {
            ASSERT_TRUE(SpinUntil([&] { return viewer.IsTransitionRunning(); }, 30000));
            ASSERT_EQ(viewer.GetShownPath(), files[1]);
            QCoreApplication::postEvent(
                &viewer, new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier));
            QTest::keyClick(&viewer, Qt::Key_Space);
            EXPECT_EQ(viewer.GetShownPath(), files[2]);
            EXPECT_TRUE(viewer.IsTransitionRunning());
            ASSERT_TRUE(SpinUntil([&] { return viewer.GetShownPath() == files[3]; }, 30000));
            EXPECT_TRUE(viewer.IsTransitionRunning());
            EXPECT_TRUE(viewer.IsSlideshowRunning());
            checked = true;
            QTest::keyClick(&viewer, Qt::Key_Escape);
        },
        true);
    EXPECT_TRUE(checked);
}

TEST_F(SlideshowTest, NoEnabledEffectChangesWithAPlainCut)
{
    App().WriteProfileBool("Slideshow", "Use Transitions", true);
    App().WriteProfileBinary("Slideshow", "Transitions Usage",
                             std::string(size_t(kBuiltInTransitionCount), '\0'));
    const auto files = Pictures(3);
    Show(
        files, files[0],
        [&](CImageViewer& viewer) {
            ASSERT_TRUE(SpinUntil([&] { return viewer.GetShownPath() == files[2]; }, 4000));
            EXPECT_TRUE(viewer.IsSlideshowRunning());
            viewer.CloseViewer();
        },
        true);
}

TEST_F(SlideshowTest, TransitionsUsageOfAnotherLengthEnablesEveryEffect)
{
    CreateImageViewer(false);
    CImageViewer& viewer = *GetImageViewer();
    App().WriteProfileBinary("Slideshow", "Transitions Usage", std::string(100, '\0'));
    viewer.LoadTransitionUsage();
    for (bool enabled : viewer.m_transitionEnabled) EXPECT_TRUE(enabled);
    std::string usage(size_t(kBuiltInTransitionCount), '\1');
    usage[7] = 0;
    App().WriteProfileBinary("Slideshow", "Transitions Usage", usage);
    viewer.LoadTransitionUsage();
    EXPECT_FALSE(viewer.m_transitionEnabled[7]);
    EXPECT_TRUE(viewer.m_transitionEnabled[8]);
}

TEST_F(SlideshowTest, FitForTransitionFollowsTheResolutionAndFitRules)
{
    CreateImageViewer(false);
    CImageViewer& viewer = *GetImageViewer();
    viewer.m_geo.SetClientSize(1280, 1024);
    const auto Picture = [](int w, int h) {
        auto p = std::make_unique<CqvImageColor8>(w, h);
        CqvColorT<unsigned char> c{};
        c.red = 250;
        p->Fill(c);
        return p;
    };
    struct Case
    {
        bool reduce;
        std::string resolution;
        int fitWhat;
        bool zoomLock;
        int w, h;
        int expectW, expectH;
    };
    const Case cases[] = {
        {false, "", 0, false, 2000, 1000, 1280, 640},  // shrunk to the screen
        {true, "640x480", 0, false, 2000, 1000, 640, 320},
        {true, "800x600", 0, false, 2000, 1000, 800, 400},
        {true, "2000x600", 0, false, 2000, 1000, 1200, 600},  // 1280 x 600
        {true, "0x0", 0, false, 2000, 1000, 1280, 640},
        {true, "junk", 0, false, 2000, 1000, 1280, 640},
        {false, "", 0, false, 100, 50, 100, 50},    // small pictures stay
        {false, "", 1, false, 100, 50, 1280, 640},  // ... or are enlarged
        {false, "", 2, false, 100, 50, 1280, 640},
        {false, "", 2, true, 100, 50, 100, 50},  // not under the zoom lock
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution + " fit " + std::to_string(c.fitWhat));
        App().WriteProfileBool("Slideshow", "Reduce Resolution", c.reduce);
        App().WriteProfileStdString("Slideshow", "Resolution", c.resolution);
        viewer.Options().fitWhat = c.fitWhat;
        viewer.Options().zoomLock = c.zoomLock;
        const auto fitted = viewer.FitForTransition(*Picture(c.w, c.h), 0, 0);
        ASSERT_NE(fitted, nullptr);
        EXPECT_EQ(fitted->width, c.expectW);
        EXPECT_EQ(fitted->height, c.expectH);
        EXPECT_EQ(fitted->PixelFormat(), QV_PIXEL_COLOR8);
    }

    // On a canvas the picture is centred on black.
    viewer.Options().fitWhat = 0;
    App().WriteProfileBool("Slideshow", "Reduce Resolution", false);
    const auto padded = viewer.FitForTransition(*Picture(100, 50), 201, 100);
    ASSERT_NE(padded, nullptr);
    EXPECT_EQ(padded->width, 201);
    EXPECT_EQ(padded->height, 100);
    // x = (201 - 100) / 2 + 0.5 = 51, y = 25.
    EXPECT_EQ(PixelAt(*padded, 50, 40), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(PixelAt(*padded, 51, 40), (std::array<int, 3>{250, 0, 0}));
    EXPECT_EQ(PixelAt(*padded, 150, 40), (std::array<int, 3>{250, 0, 0}));
    EXPECT_EQ(PixelAt(*padded, 151, 40), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(PixelAt(*padded, 80, 24), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(PixelAt(*padded, 80, 25), (std::array<int, 3>{250, 0, 0}));
    EXPECT_EQ(PixelAt(*padded, 80, 74), (std::array<int, 3>{250, 0, 0}));
    EXPECT_EQ(PixelAt(*padded, 80, 75), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(SlideshowTest, APortraitAfterALandscapeChangesOnACanvasHoldingBoth)
{
    App().WriteProfileBool("Slideshow", "Use Transitions", true);
    App().WriteProfileDouble("Slideshow", "Delay Between Images", 30);
    const std::string landscape = MakePicture("land.png", 400, 200);
    const std::string portrait = MakePicture("port.png", 100, 300, 10, 20, 30);
    Show(
        {landscape, portrait}, landscape,
        [&](CImageViewer& viewer) {
            viewer.m_geo.SetClientSize(1280, 1024);
            viewer.m_previousFitted = viewer.FitForTransition(*viewer.GetShownPicture(), 0, 0);
            viewer.m_current = 1;
            auto decoded = std::make_unique<CqvImageColor8>(100, 300);
            const auto source = viewer.PrepareTransitionPictures(std::move(decoded));
            ASSERT_NE(source, nullptr);
            const CqvImage* shown = viewer.GetShownPicture();
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(source->width, 400);
            EXPECT_EQ(source->height, 300);
            EXPECT_EQ(shown->width, 400);
            EXPECT_EQ(shown->height, 300);
            // The canvas is centred on the screen at zoom 1.
            EXPECT_EQ(viewer.Geometry().Z, 1.0);
            EXPECT_EQ(viewer.Geometry().PX, -440);
            EXPECT_EQ(viewer.Geometry().PY, -362);
            // The landscape picture lies centred on the source canvas: black above and below.
            EXPECT_EQ(PixelAt(*source, 200, 10), (std::array<int, 3>{0, 0, 0}));
            EXPECT_NE(PixelAt(*source, 200, 150), (std::array<int, 3>{0, 0, 0}));
            // The portrait one is kept as the next change's source.
            ASSERT_NE(viewer.m_previousFitted, nullptr);
            EXPECT_EQ(viewer.m_previousFitted->width, 100);
            EXPECT_EQ(viewer.m_previousFitted->height, 300);
            viewer.CloseViewer();
        },
        true);
}

TEST_F(SlideshowTest, MoviesPlayToTheirEndBeforeTheShowMovesOn)
{
    REQUIRE_TOOL("ffmpeg");
    const std::string first = MakeClip("first.avi", 0.6);
    const std::string second = MakeClip("second.avi", 0.6);
    ASSERT_FALSE(first.empty() || second.empty());
    Show(
        {first, second}, first,
        [&](CImageViewer& viewer) {
            // A list of movies only: the first one plays inside the viewer.
            EXPECT_TRUE(viewer.IsMovieMode());
            EXPECT_EQ(viewer.GetShownPath(), first);
            ASSERT_NE(viewer.m_moviePlayer, nullptr);
            EXPECT_TRUE(viewer.m_moviePlayer->IsOpen());
            // While a movie plays the delay does not run: its end moves the show on.
            EXPECT_TRUE(viewer.IsSlideshowRunning());
            EXPECT_FALSE(viewer.IsViewerTimerArmed(kSlideshowTimer));
            Spin(300);
            EXPECT_EQ(viewer.GetShownPath(), first);
            ASSERT_TRUE(SpinUntil([&] { return viewer.GetShownPath() == second; }, 10000));
            EXPECT_TRUE(viewer.IsMovieMode());
            EXPECT_TRUE(viewer.m_moviePlayer->IsOpen());
            ASSERT_TRUE(SpinUntil([&] { return viewer.GetShownPath() == first; }, 10000));
            viewer.CloseViewer();
            EXPECT_FALSE(viewer.m_moviePlayer->IsOpen());
        },
        true);
}

TEST_F(SlideshowTest, ALongRandomShowKeepsNoReplacedPicture)
{
    App().WriteProfileBool("Slideshow", "Random", true);
    App().WriteProfileDouble("Slideshow", "Delay Between Images", 3600);
    SeedRandomNumber(12345);
    // Pictures as large as the screen, so that every kept one shows.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i)
        files.push_back(MakePicture("r" + std::to_string(i) + ".bmp", screen.width(),
                                    screen.height(), 30 * i, 60, 90));
    const size_t canvasBytes = size_t(screen.width()) * size_t(screen.height()) * 3;
    Show(
        files, files[0],
        [&](CImageViewer& viewer) {
            for (int i = 0; i < 5; ++i) viewer.AdvanceSlideshow();
            Spin(200);
            const size_t before = HeapInUse();
            for (int i = 0; i < 60; ++i) viewer.AdvanceSlideshow();
            Spin(200);
            const size_t after = HeapInUse();
            EXPECT_TRUE(viewer.IsSlideshowRunning());
            // A few pictures may be held by the prefetch threads at either moment; sixty kept
            // canvases would be far more.
            EXPECT_LT(after, before + 6 * canvasBytes)
                << "grew by " << (after - before) / canvasBytes << " canvases";
            viewer.CloseViewer();
        },
        true, false, 60000);
}

}  // namespace
