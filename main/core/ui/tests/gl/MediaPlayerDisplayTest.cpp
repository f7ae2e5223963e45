// The media player on a real display: the movie's picture reaches the screen inside the player's
// rectangle above its control bar, and the pointer moved and double-clicked by the X server
// (not by synthetic events) reaches the parent through the picture's own surface.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "playback/MediaPlayer.h"
#include "testsupport/Fixtures.h"
#include "testsupport/SampleClips.h"

namespace {

class MediaPlayerDisplay : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs a real display (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
        REQUIRE_TOOL("ffmpeg");
        REQUIRE_TOOL("xdotool");
        setenv("PULSE_SERVER", m_dir.filePath("no-sound-server").toUtf8().constData(), 1);
        // Colour bars that move: the picture is far from black everywhere but its bottom strip.
        m_clip = m_dir.filePath("bars.avi").toStdString();
        ASSERT_TRUE(testsupport::MakeClipWithFfmpeg(
            m_clip,
            {"-f", "lavfi", "-i", "smptebars=size=320x240:rate=10", "-t", "3", "-c:v", "mjpeg"}));
    }

    // Lets events run until done() holds, at most ten seconds; whether it holds. The player,
    // GStreamer and the X server answer in their own time, later on a busy machine.
    template <class Done>
    static bool WaitUntil(Done done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 30000) QTest::qWait(20);
        return done();
    }

    static void Xdotool(const QStringList& args)
    {
        QProcess xdotool;
        xdotool.start("xdotool", args);
        ASSERT_TRUE(xdotool.waitForFinished(10000) && xdotool.exitCode() == 0)
            << args.join(' ').toStdString();
    }

    QTemporaryDir m_dir;
    std::string m_clip;
};

// A window that notes the mouse events it receives.
class MouseLog : public QWidget
{
public:
    std::vector<std::pair<QEvent::Type, QPoint>> events;

    bool Has(QEvent::Type type, const QPoint& at) const
    {
        for (const auto& [t, p] : events)
            if (t == type && p == at) return true;
        return false;
    }

protected:
    void mouseMoveEvent(QMouseEvent* event) override
    {
        events.emplace_back(event->type(), event->position().toPoint());
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override
    {
        events.emplace_back(event->type(), event->position().toPoint());
    }
};

TEST_F(MediaPlayerDisplay, ThePictureShowsAndThePointerReachesTheParent)
{
    MouseLog parent;
    parent.setMouseTracking(true);
    parent.setWindowFlag(Qt::FramelessWindowHint);
    parent.setStyleSheet("background: black");
    parent.setGeometry(0, 0, 640, 480);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));

    CMediaPlayer player;
    player.SetFullScreenAllowed(false);
    player.SetForwardMouse(true);
    const QRect rect = CMediaPlayer::GetDisplayRect(320, 240, parent.rect(), false);
    ASSERT_EQ(rect, QRect(160, 112, 320, 256));
    player.Open(m_clip, &parent, rect);
    ASSERT_TRUE(player.IsOpen());

    // The bars fill the picture part of the rectangle; the window around it stays black. The
    // first clip of the process loads the media back-end first, so the picture is waited for.
    const QPoint origin = parent.mapToGlobal(QPoint(0, 0));
    QImage screen;
    const auto brightness = [&](int x, int y) {
        const QColor c = screen.pixelColor(origin.x() + x, origin.y() + y);
        return c.red() + c.green() + c.blue();
    };
    int lit = 0;
    WaitUntil([&] {
        screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        lit = 0;
        for (int x = 170; x < 470; x += 10) lit += brightness(x, 150) > 150 ? 1 : 0;
        return lit >= 25;
    });
    EXPECT_GE(lit, 25) << "the movie's picture is not on the screen";
    EXPECT_LT(brightness(20, 20), 30);
    EXPECT_LT(brightness(600, 400), 30);

    // The X server's own pointer over the picture.
    const QPoint target = origin + QPoint(300, 200);
    Xdotool({"mousemove", QString::number(target.x()), QString::number(target.y())});
    QTest::qWait(300);
    Xdotool({"mousemove", QString::number(target.x() + 5), QString::number(target.y() + 5)});
    EXPECT_TRUE(WaitUntil([&] { return parent.Has(QEvent::MouseMove, QPoint(305, 205)); }))
        << parent.events.size() << " events";
    Xdotool({"click", "--repeat", "2", "--delay", "60", "1"});
    EXPECT_TRUE(
        WaitUntil([&] { return parent.Has(QEvent::MouseButtonDblClick, QPoint(305, 205)); }));
    EXPECT_FALSE(player.IsFullScreen());
    player.Close();
}

}  // namespace

namespace {

// The viewer opens one movie after another, in the same player and in a new one: each must
// play and show its picture, not only the first of the process.
TEST_F(MediaPlayerDisplay, EveryClipOfTheProcessShowsItsPicture)
{
    QWidget parent;
    parent.setWindowFlag(Qt::FramelessWindowHint);
    parent.setStyleSheet("background: black");
    parent.setGeometry(0, 0, 640, 480);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    const QRect rect = CMediaPlayer::GetDisplayRect(320, 240, parent.rect(), false);
    const auto pictureShown = [&] {
        const QPoint origin = parent.mapToGlobal(QPoint(0, 0));
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        int lit = 0;
        for (int x = rect.left() + 10; x < rect.right() - 10; x += 10)
            lit += screen.pixelColor(origin + QPoint(x, rect.top() + 40)).value() > 60 ? 1 : 0;
        return lit >= 25;
    };

    auto first = std::make_unique<CMediaPlayer>();
    first->Open(m_clip, &parent, rect);
    EXPECT_TRUE(WaitUntil(pictureShown));
    // Again in the same player, straight away.
    first->Open(m_clip, &parent, rect);
    EXPECT_TRUE(WaitUntil([&] { return pictureShown() && first->GetPositionMs() > 300; }))
        << "second clip of the same player";
    first.reset();
    EXPECT_TRUE(WaitUntil([&] { return !pictureShown(); }));

    // In a new player once the first has gone.
    CMediaPlayer second;
    second.Open(m_clip, &parent, rect);
    EXPECT_TRUE(WaitUntil([&] { return pictureShown() && second.GetPositionMs() > 300; }))
        << "clip of a new player";
}

TEST_F(MediaPlayerDisplay, FullScreenAndBack)
{
    QWidget parent;
    parent.setGeometry(0, 0, 640, 480);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    CMediaPlayer player;
    player.Open(m_clip, &parent, QRect(160, 112, 320, 256));
    ASSERT_TRUE(player.IsOpen());
    QWidget* picture = player.Window()->childAt(50, 50);
    ASSERT_NE(picture, nullptr);
    // A double click fills the screen with the picture, another puts it back.
    QTest::mouseDClick(picture, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(WaitUntil([&] {
        return player.IsFullScreen() &&
               picture->geometry().size() == QGuiApplication::primaryScreen()->size();
    }));
    QTest::mouseDClick(picture, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(WaitUntil([&] { return !player.IsFullScreen(); }));
    EXPECT_EQ(picture->parentWidget(), player.Window());
    EXPECT_EQ(picture->geometry(), QRect(0, 0, 320, 240));
    // Escape leaves full screen too.
    player.ToggleFullScreen();
    ASSERT_TRUE(WaitUntil([&] { return player.IsFullScreen(); }));
    QTest::keyClick(picture, Qt::Key_Escape);
    EXPECT_TRUE(WaitUntil([&] { return !player.IsFullScreen(); }));
}

// Play, pause, seek and the end, driven through the control bar's own widgets.
TEST_F(MediaPlayerDisplay, TheControlBarPausesSeeksAndTheClipEnds)
{
    QWidget parent;
    parent.setGeometry(0, 0, 640, 480);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    // Six seconds, so that a loaded machine still finds it in its first half when paused.
    const std::string clip = m_dir.filePath("long.avi").toStdString();
    ASSERT_TRUE(testsupport::MakeClipWithFfmpeg(
        clip, {"-f", "lavfi", "-i", "smptebars=size=320x240:rate=10", "-t", "6", "-c:v", "mjpeg"}));
    CMediaPlayer player;
    QSignalSpy ended(&player, &CMediaPlayer::clipEnded);
    player.Open(clip, &parent, QRect(160, 112, 320, 256));
    ASSERT_TRUE(player.IsOpen());
    EXPECT_EQ(player.GetFrameCount(), 60);
    EXPECT_DOUBLE_EQ(player.GetFrameRate(), 10.0);
    QToolButton* play = player.PlayButton();
    // Held weakly: a clip the back-end fails closes the player and its bar.
    const QPointer<QSlider> slider = player.PositionSlider();
    ASSERT_NE(play, nullptr);
    ASSERT_NE(slider, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return player.IsPlaying() && player.GetPositionMs() > 0; }));

    // The play/pause button stops the clip where it is.
    QTest::mouseClick(play, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([&] { return !player.IsPlaying(); }));
    const int64_t paused = player.GetPositionMs();
    QTest::qWait(400);
    EXPECT_NEAR(double(player.GetPositionMs()), double(paused), 150.0);

    // Dragging the slider's handle to three quarters moves the clip there, still paused.
    ASSERT_TRUE(WaitUntil([&] { return slider->isEnabled(); }));
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.subControls = QStyle::SC_All;
    const QPoint handle =
        slider->style()
            ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider)
            .center();
    const QPoint target(handle.x() + (slider->width() - handle.x()) * 3 / 4 - 2, handle.y());
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, handle);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(slider, handle + (target - handle) * step / 10, 5);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, target);
    EXPECT_GT(slider->value(), 5000);
    EXPECT_TRUE(WaitUntil([&] { return player.GetPositionMs() >= 4000; }))
        << player.GetPositionMs() << " after pausing at " << paused;
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_EQ(ended.count(), 0);

    // Playing on from there reaches the end, which the parent is told once; the clip rests at
    // its start.
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_TRUE(WaitUntil([&] { return player.IsPlaying(); }));
    EXPECT_TRUE(WaitUntil([&] { return ended.count() == 1; }));
    ASSERT_TRUE(player.IsOpen()) << "the clip failed instead of ending";
    EXPECT_FALSE(player.IsPlaying());
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->value(), 0);
    QTest::qWait(300);
    EXPECT_EQ(ended.count(), 1);
    player.Close();
}

}  // namespace
