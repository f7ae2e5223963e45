// A movie in the viewer's slideshow on a real display: its picture plays on the screen, and its
// end, told by the media player, moves the show on to the next picture, which then shows.
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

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
    const std::string movie = MakeBroken("bars.avi");
    ASSERT_TRUE(testsupport::MakeClipWithFfmpeg(
        movie,
        {"-f", "lavfi", "-i", "color=green:size=320x240:rate=10:duration=1.5", "-c:v", "mjpeg"}));
    const std::string picture = MakePicture("red.png", 320, 240, 255, 0, 0);
    bool sawMovie = false;
    bool sawPicture = false;
    Show(
        {movie, picture}, movie,
        [&](CImageViewer& viewer) {
            // The movie plays in the viewer: green in the middle of the screen.
            sawMovie = SpinUntil(
                [&] {
                    const QColor c = MiddleOfScreen();
                    return viewer.IsMovieMode() && c.green() > 100 && c.red() < 60;
                },
                10000);
            // Its end reaches the viewer, which shows the red picture.
            sawPicture = SpinUntil(
                [&] {
                    const QColor c = MiddleOfScreen();
                    return viewer.GetShownPath() == picture && !viewer.IsMovieMode() &&
                           c.red() > 200 && c.green() < 60;
                },
                10000);
            viewer.CloseViewer();
        },
        true);
    EXPECT_TRUE(sawMovie);
    EXPECT_TRUE(sawPicture);
}

}  // namespace
