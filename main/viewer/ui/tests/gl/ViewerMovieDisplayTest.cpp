// A movie in the viewer's slideshow on a real display: its picture plays on the screen, and its
// end, told by the media player, moves the show on to the next picture, which then shows.
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSlider>

#include "playback/MediaPlayer.h"
#include "main/viewer/ui/tests/ViewerShowSupport.h"
#include "testsupport/Fixtures.h"
#include "testsupport/SampleClips.h"

namespace {

using viewertest::SpinUntil;

class ViewerMovieDisplay : public viewertest::ViewerShowTest
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs a real display (run under xvfb-run with QT_QPA_PLATFORM=xcb)";
        REQUIRE_TOOL("ffmpeg");
        ViewerShowTest::SetUp();
        setenv("PULSE_SERVER", "/nonexistent/no-sound-server", 1);
        App().WriteProfileBool("Slideshow", "Use Transitions", false);
        // The picture after the movie stays until the test ends the show.
        App().WriteProfileDouble("Slideshow", "Delay Between Images", 60.0);
    }

    // The colour at the middle of the screen.
    static QColor MiddleOfScreen()
    {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QImage shot = screen->grabWindow(0).toImage();
        return shot.pixelColor(shot.width() / 2, shot.height() / 2);
    }
};

TEST_F(ViewerMovieDisplay, TheMoviesEndMovesTheShowToThePictureThatThenShows)
{
    // A minute of movie: its end comes when the test, having seen it play, drags the control
    // bar's slider to its last second, not when a clock ran out on a machine too busy to look.
    // The show's own limit is only a ceiling above the test's waits (a loaded machine took
    // more than 13 s from the drag to the next picture).
    const std::string movie = MakeBroken("bars.avi");
    ASSERT_TRUE(testsupport::MakeClipWithFfmpeg(
        movie,
        {"-f", "lavfi", "-i", "color=green:size=320x240:rate=5:duration=60", "-c:v", "mjpeg"}));
    const std::string picture = MakePicture("red.png", 320, 240, 255, 0, 0);
    bool sawMovie = false;
    bool sawPicture = false;
    Show(
        {movie, picture}, movie,
        [&](CImageViewer& viewer) {
            // The movie plays in the viewer: green in the middle of the screen. The minute is a
            // ceiling against a movie that never starts, not a measure.
            sawMovie = SpinUntil(
                [&] {
                    const QColor c = MiddleOfScreen();
                    return viewer.IsMovieMode() && c.green() > 100 && c.red() < 60;
                },
                60000);
            if (!sawMovie) return;
            QSlider* slider = nullptr;
            ASSERT_TRUE(SpinUntil(
                [&] {
                    slider = viewer.findChild<QSlider*>();
                    return slider && slider->isEnabled();
                },
                60000))
                << "the movie's control bar has no usable position slider";
            // Pressed, moved to the last second and let go, as a drag does.
            slider->setSliderDown(true);
            slider->setSliderPosition(slider->maximum() - slider->maximum() / 60);
            slider->setSliderDown(false);
            // Its end reaches the viewer, which shows the red picture.
            sawPicture = SpinUntil(
                [&] {
                    const QColor c = MiddleOfScreen();
                    return viewer.GetShownPath() == picture && !viewer.IsMovieMode() &&
                           c.red() > 200 && c.green() < 60;
                },
                60000);
            viewer.CloseViewer();
        },
        true, false, 300000);
    EXPECT_TRUE(sawMovie);
    EXPECT_TRUE(sawPicture);
}

}  // namespace
