// The media player: where a clip is placed, and playing real clips made here with ffmpeg (to
// their end, in repeat, muted, with and without a sound track), with the mouse over the player.
#include "playback/MediaPlayer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QSlider>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/Fixtures.h"
#include "testsupport/SampleClips.h"
#include "testsupport/ToolOutput.h"
#include "playback/MediaModule.h"
#include "playback/ModuleLoader.h"
#include "playback/VideoInfo.h"
#include <QFile>
#include <QFileInfo>

namespace {

TEST(MediaPlayerDisplayRect, PlacesTheClipWithItsControlBar)
{
    struct Case
    {
        int w, h;
        QRect area;
        bool enlarge, controls;
        QRect expected;
    };
    const QRect vga(0, 0, 640, 480);
    const Case cases[] = {
        // Smaller than the area: centred, the bar's 16 lines added under the picture.
        {320, 224, vga, false, true, QRect(160, 120, 320, 240)},
        {320, 240, vga, false, false, QRect(160, 120, 320, 240)},
        // The area's own offset moves the result.
        {320, 224, QRect(100, 50, 640, 480), false, true, QRect(260, 170, 320, 240)},
        // Enlarged to fit when asked: 320 x 240 (+16) grows by 480 / 256.
        {320, 240, vga, true, true, QRect(20, 0, 600, 480)},
        {320, 240, vga, true, false, QRect(0, 0, 640, 480)},
        // Too wide: shrunk by the larger ratio, the truncated sizes centred.
        {1280, 464, vga, false, true, QRect(0, 120, 640, 240)},
        // Too tall.
        {600, 944, vga, false, true, QRect(170, 0, 300, 480)},
        // As wide as the area but less tall: not enlarged (only when smaller both ways).
        {640, 200, vga, true, true, QRect(0, 132, 640, 216)},
        // No frame size: empty.
        {0, 240, vga, false, true, QRect(0, 0, 0, 0)},
        {320, 0, vga, true, true, QRect(0, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " enlarge " << c.enlarge
                                        << " controls " << c.controls);
        const QRect r = CMediaPlayer::GetDisplayRect(c.w, c.h, c.area, c.enlarge, c.controls);
        EXPECT_EQ(r, c.expected);
    }
    EXPECT_TRUE(CMediaPlayer::GetDisplayRect(0, 0, vga, false).isEmpty());
}

TEST(MediaPlayerFiles, SoundOnlyExtensions)
{
    EXPECT_TRUE(IsAudioOnlyFile("/music/a.WAV"));
    EXPECT_TRUE(IsAudioOnlyFile("b.mp3"));
    EXPECT_TRUE(IsAudioOnlyFile("c.wma"));
    EXPECT_FALSE(IsAudioOnlyFile("d.avi"));
    EXPECT_FALSE(IsAudioOnlyFile("mp3"));
    EXPECT_FALSE(IsAudioOnlyFile("/x.mp3/clip.mov"));
}

// Clips made once for the whole program.
class MediaPlayerClips : public testsupport::SampleClipSuite<MediaPlayerClips>
{
protected:
    static void SetUpTestSuite()
    {
        MakeFolder();
        // No sound server, here as in CI: the sound plays to no device, and a developer's
        // desktop stays quiet.
        setenv("PULSE_SERVER", s_dir->filePath("no-sound-server").toUtf8().constData(), 1);
        if (!testsupport::HasTool("ffmpeg")) return;
        s_made = Make("silent.avi", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-t", "1",
                                     "-c:v", "mjpeg"}) &&
                 Make("sound.avi", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-f",
                                    "lavfi", "-i", "sine=frequency=440:duration=1", "-t", "1",
                                    "-c:v", "mjpeg", "-c:a", "pcm_s16le"}) &&
                 Make("tone.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"}) &&
                 Make("long.mov", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "4",
                                   "-c:v", "mpeg4", "-g", "10"});
    }
};

// A parent that notes the mouse events it receives.
class MouseLog : public QWidget
{
public:
    std::vector<std::pair<QEvent::Type, QPoint>> events;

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

TEST_F(MediaPlayerClips, EachClipPlaysToItsEndAndSaysSoOnce)
{
    QWidget parent;
    parent.resize(640, 480);
    parent.show();
    // A name that is not UTF-8 (Latin-1) plays as well; it is made from the folder's bytes,
    // which a name through Qt would lose.
    const std::string latin1 = s_dir->path().toStdString() + "/caf\xe9.avi";
    std::filesystem::copy_file(Path("sound.avi"), latin1,
                               std::filesystem::copy_options::overwrite_existing);
    struct Case
    {
        std::string path;
        bool withParent;
    };
    for (const Case& c : {Case{Path("silent.avi"), true}, Case{Path("sound.avi"), true},
                          Case{Path("tone.wav"), false}, Case{latin1, true}}) {
        SCOPED_TRACE(c.path);
        CMediaPlayer player;
        QSignalSpy ended(&player, &CMediaPlayer::clipEnded);
        player.Open(c.path, c.withParent ? &parent : nullptr, QRect(160, 112, 320, 256));
        ASSERT_TRUE(player.IsOpen());
        EXPECT_EQ(player.Path(), c.path);
        if (c.withParent) {
            ASSERT_NE(player.Window(), nullptr);
            EXPECT_EQ(player.Window()->parentWidget(), &parent);
            EXPECT_EQ(player.Window()->geometry(), QRect(160, 112, 320, 256));
            EXPECT_TRUE(player.Window()->isVisible());
        } else {
            EXPECT_EQ(player.Window(), nullptr);
        }
        EXPECT_TRUE(ended.wait(30000));
        QTest::qWait(1200);
        EXPECT_EQ(ended.count(), 1);
        // The ended clip stays open, resting at its start.
        EXPECT_TRUE(player.IsOpen());
        EXPECT_FALSE(player.IsPlaying());
        player.Close();
        EXPECT_FALSE(player.IsOpen());
        EXPECT_EQ(player.Window(), nullptr);
        EXPECT_TRUE(player.Path().empty());
    }
    std::filesystem::remove(latin1);  // Qt cannot remove what it cannot name
}

TEST_F(MediaPlayerClips, RepeatKeepsPlayingUntilSwitchedOff)
{
    QWidget parent;
    parent.resize(640, 480);
    parent.show();
    CMediaPlayer player;
    player.SetRepeat(true);
    QSignalSpy ended(&player, &CMediaPlayer::clipEnded);
    player.Open(Path("silent.avi"), &parent, QRect(0, 0, 320, 256));
    ASSERT_TRUE(player.IsOpen());
    // Two and a half lengths of the one-second clip, counted once it plays.
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.IsPlaying(); }, 30000));
    QTest::qWait(2500);
    EXPECT_EQ(ended.count(), 0);
    EXPECT_TRUE(player.IsPlaying());
    player.SetRepeat(false);
    EXPECT_TRUE(ended.wait(30000));
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(MediaPlayerClips, ClosingOrReopeningDropsTheEndOfTheOldClip)
{
    QWidget parent;
    parent.resize(640, 480);
    parent.show();
    CMediaPlayer player;
    QSignalSpy ended(&player, &CMediaPlayer::clipEnded);
    player.Open(Path("silent.avi"), &parent, QRect(0, 0, 320, 256));
    ASSERT_TRUE(player.IsOpen());
    player.Close();
    player.Close();  // harmless when closed
    QTest::qWait(1800);
    EXPECT_EQ(ended.count(), 0);

    // A second Open replaces the first clip: one end, of the second clip.
    player.Open(Path("silent.avi"), &parent, QRect(0, 0, 320, 256));
    QTest::qWait(500);
    player.Open(Path("sound.avi"), &parent, QRect(0, 0, 320, 256));
    ASSERT_TRUE(player.IsOpen());
    EXPECT_EQ(parent.findChildren<QSlider*>().size(), 1) << "the old window stays";
    EXPECT_TRUE(ended.wait(30000));
    QTest::qWait(1200);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(player.Path(), Path("sound.avi"));
}

TEST_F(MediaPlayerClips, FilesThatAreNoClipLeaveThePlayerClosed)
{
    QWidget parent;
    std::ofstream(Path("notes.avi")) << "not a movie\n";
    CMediaPlayer player;
    QSignalSpy ended(&player, &CMediaPlayer::clipEnded);
    for (const std::string& path :
         {Path("notes.avi"), Path("missing.avi"), s_dir->path().toStdString(), std::string()}) {
        SCOPED_TRACE(path);
        player.Open(path, &parent, QRect(0, 0, 320, 256));
        EXPECT_FALSE(player.IsOpen());
        EXPECT_EQ(player.Window(), nullptr);
        EXPECT_FALSE(player.HasAudio());
        EXPECT_FALSE(player.Pause());
        EXPECT_FALSE(player.Resume());
        EXPECT_EQ(player.GetLength(), -1);
    }
    EXPECT_TRUE(parent.findChildren<QWidget*>().isEmpty());
    QTest::qWait(300);
    EXPECT_EQ(ended.count(), 0);
}

TEST_F(MediaPlayerClips, AClipWhoseEndIsNeverReportedStillEnds)
{
    // The back-end plays this container to its last frame and then stands still without
    // saying the clip has ended; a show waiting for the end must still move on.
    ASSERT_TRUE(Make("clip.nut", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-t", "1",
                                  "-c:v", "mpeg4"}));
    QWidget parent;
    parent.resize(640, 480);
    parent.show();
    CMediaPlayer player;
    QSignalSpy ended(&player, &CMediaPlayer::clipEnded);
    player.Open(Path("clip.nut"), &parent, QRect(0, 0, 320, 256));
    ASSERT_TRUE(player.IsOpen());
    EXPECT_TRUE(ended.wait(30000));
    QTest::qWait(4000);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(player.IsOpen());
    EXPECT_FALSE(player.IsPlaying());
}

TEST_F(MediaPlayerClips, SoundTrackAndTheSharedMute)
{
    QWidget parent;
    parent.resize(640, 480);
    CMediaPlayer movie;
    CMediaPlayer music;
    EXPECT_FALSE(CMediaPlayer::IsMuted());
    movie.Open(Path("silent.avi"), &parent, QRect(0, 0, 320, 256));
    EXPECT_FALSE(movie.HasAudio());
    EXPECT_TRUE(movie.HasVideo());
    EXPECT_FALSE(movie.OutputMuted());
    movie.Open(Path("sound.avi"), &parent, QRect(0, 0, 320, 256));
    EXPECT_TRUE(movie.HasAudio());
    EXPECT_TRUE(movie.HasVideo());
    music.Open(Path("tone.wav"), nullptr, QRect());
    EXPECT_TRUE(music.HasAudio());
    EXPECT_FALSE(music.HasVideo());
    EXPECT_FALSE(music.OutputMuted());

    // Muting the movie mutes it and, through the shared state, the next clip opened in the
    // sound player that already existed.
    movie.Mute(true);
    EXPECT_TRUE(movie.OutputMuted());
    EXPECT_TRUE(CMediaPlayer::IsMuted());
    music.Open(Path("tone.wav"), nullptr, QRect());
    EXPECT_TRUE(music.OutputMuted());
    movie.Mute(false);
    EXPECT_FALSE(movie.OutputMuted());
    movie.Mute(true);

    // A new player starts with the sound on for every player.
    CMediaPlayer fresh;
    EXPECT_FALSE(CMediaPlayer::IsMuted());
    fresh.Open(Path("sound.avi"), &parent, QRect(0, 0, 320, 256));
    EXPECT_FALSE(fresh.OutputMuted());

    // The bar's mute button switches the shared state both ways.
    ASSERT_NE(fresh.MuteButton(), nullptr);
    QTest::mouseClick(fresh.MuteButton(), Qt::LeftButton);
    EXPECT_TRUE(fresh.OutputMuted());
    EXPECT_TRUE(CMediaPlayer::IsMuted());
    QTest::mouseClick(fresh.MuteButton(), Qt::LeftButton);
    EXPECT_FALSE(fresh.OutputMuted());
}

TEST_F(MediaPlayerClips, ControlBarAlongTheBottom)
{
    QWidget parent;
    parent.resize(640, 480);
    parent.show();
    CMediaPlayer player;
    player.Open(Path("silent.avi"), &parent, QRect(100, 100, 320, 256));
    ASSERT_TRUE(player.IsOpen());
    QSlider* slider = player.PositionSlider();
    QToolButton* play = player.PlayButton();
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->geometry(), QRect(0, 240, 17, 16));
    EXPECT_EQ(slider->geometry(), QRect(24, 240, 320 - 48, 16));
    EXPECT_EQ(player.MuteButton()->geometry(), QRect(303, 240, 17, 16));

    // The play/pause button pauses and resumes. The back-end takes its time to start and may
    // change its state after the call returns.
    const auto playing = [&](bool want) {
        return QTest::qWaitFor([&] { return player.IsPlaying() == want; }, 30000);
    };
    ASSERT_TRUE(playing(true));
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_TRUE(playing(false));
    QTest::mouseClick(play, Qt::LeftButton);
    EXPECT_TRUE(playing(true));
    EXPECT_TRUE(player.Pause());
    EXPECT_TRUE(playing(false));
    EXPECT_TRUE(player.Resume());

    // Moving the player keeps the bar at the bottom of the new rectangle.
    player.MoveTo(QRect(0, 0, 400, 316));
    EXPECT_EQ(player.Window()->geometry(), QRect(0, 0, 400, 316));
    EXPECT_EQ(slider->geometry(), QRect(24, 300, 400 - 48, 16));

    // A sound-only file has no bar.
    player.Open(Path("tone.wav"), &parent, QRect(0, 0, 320, 256));
    ASSERT_TRUE(player.IsOpen());
    EXPECT_EQ(player.PositionSlider(), nullptr);

    // Without the bar the picture takes the whole rectangle.
    player.SetShowControls(false);
    player.Open(Path("silent.avi"), &parent, QRect(0, 0, 320, 240));
    EXPECT_EQ(player.PositionSlider(), nullptr);
    EXPECT_EQ(player.PlayButton(), nullptr);
    const QWidget* picture = player.Window()->childAt(160, 120);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->mapTo(player.Window(), QPoint(0, 0)), QPoint(0, 0));
}

TEST_F(MediaPlayerClips, MouseOverThePlayerReachesTheParent)
{
    MouseLog parent;
    parent.setMouseTracking(true);
    parent.resize(640, 480);
    parent.show();
    CMediaPlayer player;
    player.SetFullScreenAllowed(false);
    player.Open(Path("silent.avi"), &parent, QRect(100, 50, 320, 256));
    ASSERT_TRUE(player.IsOpen());
    QWidget* picture = player.Window()->childAt(50, 50);
    ASSERT_NE(picture, nullptr);
    const QPoint inPicture = picture->mapFrom(player.Window(), QPoint(50, 50));

    // Moves pass on only when asked.
    QMouseEvent move(QEvent::MouseMove, QPointF(inPicture),
                     picture->mapToGlobal(QPointF(inPicture)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    parent.events.clear();
    QCoreApplication::sendEvent(picture, &move);
    EXPECT_TRUE(parent.events.empty());
    player.SetForwardMouse(true);
    QCoreApplication::sendEvent(picture, &move);
    ASSERT_EQ(parent.events.size(), 1u);
    EXPECT_EQ(parent.events[0].first, QEvent::MouseMove);
    EXPECT_EQ(parent.events[0].second, QPoint(150, 100));

    // Without full screen a double click goes to the parent, at its place there.
    parent.events.clear();
    QTest::mouseDClick(picture, Qt::LeftButton, Qt::NoModifier, inPicture);
    ASSERT_FALSE(parent.events.empty());
    EXPECT_EQ(parent.events.back().first, QEvent::MouseButtonDblClick);
    EXPECT_EQ(parent.events.back().second, QPoint(150, 100));
    EXPECT_FALSE(player.IsFullScreen());
}

TEST_F(MediaPlayerClips, AParentMayCloseOrDeleteThePlayerFromAPassedOnDoubleClick)
{
    // The viewer leaves on a double click; closing the player removes the window whose event
    // is still being handled.
    for (const bool deletePlayer : {false, true}) {
        SCOPED_TRACE(deletePlayer ? "delete" : "close");
        auto player = std::make_unique<CMediaPlayer>();
        struct Closer : QWidget
        {
            std::function<void()> onDoubleClick;
            void mouseDoubleClickEvent(QMouseEvent*) override { onDoubleClick(); }
        } parent;
        parent.onDoubleClick = [&] {
            if (deletePlayer)
                player.reset();
            else
                player->Close();
        };
        parent.resize(640, 480);
        parent.show();
        player->SetFullScreenAllowed(false);
        player->SetForwardMouse(true);
        player->Open(Path("silent.avi"), &parent, QRect(0, 0, 320, 256));
        ASSERT_TRUE(player->IsOpen());
        QPointer<QWidget> window = player->Window();
        QWidget* picture = window->childAt(50, 50);
        ASSERT_NE(picture, nullptr);
        QTest::mouseDClick(picture, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::mouseMove(picture, QPoint(8, 8));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 30000));
        if (player) {
            EXPECT_FALSE(player->IsOpen());
        }
    }
}

TEST_F(MediaPlayerClips, DoubleClickTogglesFullScreenWhenAllowed)
{
    MouseLog parent;
    parent.resize(640, 480);
    parent.show();
    CMediaPlayer player;
    player.Open(Path("silent.avi"), &parent, QRect(0, 0, 320, 256));
    ASSERT_TRUE(player.IsOpen());
    QWidget* picture = player.Window()->childAt(50, 50);
    ASSERT_NE(picture, nullptr);
    QTest::mouseDClick(picture, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_TRUE(player.IsFullScreen());
    EXPECT_TRUE(parent.events.empty());
    player.ToggleFullScreen();
    EXPECT_FALSE(player.IsFullScreen());
    player.SetRepeat(true);
}

TEST_F(MediaPlayerClips, FramesAndTheSelection)
{
    QWidget parent;
    parent.resize(640, 480);
    parent.show();
    CMediaPlayer player;
    EXPECT_EQ(player.GetFrameCount(), -1);
    EXPECT_EQ(player.GetPosition(), -1);
    EXPECT_EQ(player.GetFrameRate(), -1.0);
    player.Open(Path("long.mov"), &parent, QRect(0, 0, 320, 256));
    ASSERT_TRUE(player.IsOpen());
    EXPECT_EQ(player.GetFrameCount(), 40);
    EXPECT_DOUBLE_EQ(player.GetFrameRate(), 10.0);
    EXPECT_EQ(player.SelectionFirst(), 0);
    EXPECT_EQ(player.SelectionLast(), 40);

    // The pair is ordered and bounded by the player.
    struct Case
    {
        int64_t first, last, wantFirst, wantLast;
    };
    for (const Case& c :
         {Case{10, 5, 5, 10}, Case{7, 7, 7, 8}, Case{-3, 12, 0, 12}, Case{30, 99, 30, 40}}) {
        player.SetSelection(c.first, c.last);
        EXPECT_EQ(player.SelectionFirst(), c.wantFirst) << c.first << " " << c.last;
        EXPECT_EQ(player.SelectionLast(), c.wantLast) << c.first << " " << c.last;
    }

    // Only the selection plays: it ends at its last frame and rests at its first.
    QSignalSpy ended(&player, &CMediaPlayer::clipEnded);
    player.SetSelection(20, 25);
    ASSERT_TRUE(player.Resume());
    ASSERT_TRUE(ended.wait(30000));
    EXPECT_FALSE(player.IsPlaying());
    // The back-end moves to the selection's start after the end was told.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(player.GetPosition() - 20) <= 1; }, 30000));
    EXPECT_NEAR(double(player.GetPosition()), 20.0, 1.0);
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(MediaPlayerClips, SaveSelectionWritesTheSelectedFrames)
{
    REQUIRE_TOOL("ffprobe");
    CMediaPlayer player;
    player.Open(Path("long.mov"), nullptr, QRect());
    ASSERT_TRUE(player.IsOpen());
    player.SetSelection(10, 30);
    const std::string output = Path("part.mov");
    {
        std::ofstream old(output);
        old << "an older file of that name";
    }
    ASSERT_TRUE(player.SaveSelection(output));
    EXPECT_TRUE(player.IsOpen());
    const std::string frames = testsupport::RunTool(
        "ffprobe", {"-v", "error", "-count_packets", "-show_entries", "stream=nb_read_packets",
                    "-of", "csv=p=0", QString::fromStdString(output)});
    EXPECT_EQ(std::atoi(frames.c_str()), 20);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("part_tmp.mov"))));

    // Over the open clip itself: the player closes first.
    const std::string copy = Path("self.mov");
    ASSERT_TRUE(
        QFile::copy(QString::fromStdString(Path("long.mov")), QString::fromStdString(copy)));
    player.Open(copy, nullptr, QRect());
    player.SetSelection(0, 10);
    ASSERT_TRUE(player.SaveSelection(copy));
    EXPECT_FALSE(player.IsOpen());
    VideoFrames left;
    ASSERT_TRUE(CountVideoFrames(copy, left));
    EXPECT_EQ(left.count, 10);

    // Nothing open, or a folder that does not exist: false, nothing written.
    EXPECT_FALSE(player.SaveSelection(Path("none.mov")));
    player.Open(Path("long.mov"), nullptr, QRect());
    EXPECT_FALSE(player.SaveSelection(Path("missing/x.mov")));
}

// A back-end made to go on where a failed one had been sought to is told the position while
// its clip is still loading: the clip plays from there, not from its beginning.
TEST_F(MediaPlayerClips, APositionSetWhileTheClipLoadsIsWhereItPlaysFrom)
{
    const mediamodule::Api* api =
        modules::LoadApi<mediamodule::Api>(mediamodule::kModuleName, mediamodule::kEntryName,
                                           mediamodule::kApiVersion, "movies cannot be played");
    ASSERT_NE(api, nullptr);
    bool ended = false;
    mediamodule::Events events;
    events.ended = [&] { ended = true; };
    mediamodule::BackEnd* backEnd =
        api->open(QString::fromStdString(Path("long.mov")), false, false, true, events);
    ASSERT_NE(backEnd, nullptr);
    backEnd->SetPosition(3000);
    // Played to its end, the clip shows from three seconds in (the key frame there) and never
    // the second and third seconds it would go through from its beginning.
    std::vector<int64_t> skipped;
    int64_t furthest = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const int64_t at = backEnd->Position();
            if (at > 1000 && at < 2800) skipped.push_back(at);
            furthest = std::max(furthest, at);
            return ended;
        },
        30000));
    EXPECT_TRUE(skipped.empty()) << "played from " << skipped.front() << " ms";
    EXPECT_GE(furthest, 2900);
    backEnd->Release();
}

}  // namespace
