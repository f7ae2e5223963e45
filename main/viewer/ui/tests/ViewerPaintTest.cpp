// What the viewer window shows: the fit rules on a new picture, the three drawing qualities, the
// zoom steps from the keys and the wheel, panning with the mouse up to the picture's edges, and
// the on-screen display's blocks and marks at their places. The window runs in the viewer's own
// loop and is checked on its pixels.
#include <QFileInfo>
#include <QFontMetrics>
#include <QProcess>
#include <algorithm>
#include <functional>

#include "main/core/AppLinks.h"
#include "playback/MediaPlayer.h"
#include "main/viewer/OsdText.h"
#include "testsupport/Fixtures.h"
#include "testsupport/SampleClips.h"
#include "main/viewer/ui/tests/ViewerWindowSupport.h"

namespace {

using viewertest::Key;
using viewertest::Mouse;
using viewertest::Rgb;
using viewertest::Spin;
using viewertest::SpinUntil;
using viewertest::Wheel;

class ViewerPaintTest : public viewertest::ViewerWindowTest
{
};

// What the window shows on the screen now, scrolled content included (a grab of the widget
// would paint it afresh).
QImage OnScreen(QWidget& widget)
{
    QCoreApplication::processEvents();
    return widget.screen()->grabWindow(widget.winId()).toImage();
}

TEST_F(ViewerPaintTest, FitRulesShowASmallPictureCentredOrEnlargedAndALargeOneUnscaled)
{
    struct Case
    {
        int fitWhat;
        int width, height;
        double zoom;
        QRect onScreen;  // where the picture lands on the 800 x 600 screen
    };
    const Case cases[] = {
        {0, 100, 80, 1.0, QRect(350, 260, 100, 80)},
        {1, 100, 80, 7.5, QRect(25, 0, 750, 600)},
        {2, 100, 80, 7.5, QRect(25, 0, 750, 600)},
        {1, 1600, 1200, 1.0, QRect(0, 0, 800, 600)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fitWhat);
        SCOPED_TRACE(c.width);
        const std::string path = MakePicture("fit.png", c.width, c.height, 200, 30, 30);
        Run({path}, path, [&](CImageViewer& viewer) {
            viewer.Options().fitWhat = c.fitWhat;
            ASSERT_TRUE(viewer.LoadCurrentPicture(true));
            EXPECT_DOUBLE_EQ(viewer.Geometry().Z, c.zoom);
            const QImage shown = viewer.grab().toImage();
            const QRect& r = c.onScreen;
            for (const QPoint& inside : {r.topLeft(), r.bottomRight(), r.center()})
                EXPECT_EQ(Rgb(shown, inside.x(), inside.y()), 0xC81E1Eu) << inside.x();
            for (const QPoint& outside :
                 {r.topLeft() - QPoint(1, 0), r.bottomRight() + QPoint(1, 0)})
                if (shown.rect().contains(outside)) {
                    EXPECT_EQ(Rgb(shown, outside.x(), outside.y()), 0u) << outside.x();
                }
        });
    }
}

TEST_F(ViewerPaintTest, QualityZeroShowsSquareBlocksAndQCyclesToTheSmoothMethods)
{
    const uint32_t a = 0xF01414, b = 0x1414F0;
    const std::string path =
        MakePattern("checks.png", 20, 16, [&](int x, int y) { return (x + y) % 2 ? b : a; });
    Run({path}, path, [&](CImageViewer& viewer) {
        viewer.Options().viewerQuality = 0;
        ASSERT_DOUBLE_EQ(viewer.Geometry().Z, 1.0);
        for (double zoom : {1.5, 2.0, 3.0}) {
            Key(viewer, Qt::Key_Plus);
            EXPECT_DOUBLE_EQ(viewer.Geometry().Z, zoom);
        }
        // 60 x 48 window pixels, centred: from (370, 276).
        const auto blocksExact = [&](const QImage& shown) {
            int wrong = 0;
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 60; ++x)
                    if (Rgb(shown, 370 + x, 276 + y) != ((x / 3 + y / 3) % 2 ? b : a)) ++wrong;
            return wrong;
        };
        EXPECT_EQ(blocksExact(viewer.grab().toImage()), 0);
        EXPECT_EQ(Rgb(viewer.grab().toImage(), 369, 276), 0u);
        EXPECT_EQ(Rgb(viewer.grab().toImage(), 430, 276), 0u);

        // Bilinear, then the high-quality method: colours between the two appear.
        for (int quality : {1, 2}) {
            Key(viewer, Qt::Key_Q);
            EXPECT_EQ(viewer.Options().viewerQuality, quality);
            EXPECT_GT(blocksExact(viewer.grab().toImage()), 200) << quality;
        }
        QTest::keyClick(&viewer, Qt::Key_Q, Qt::ShiftModifier);
        EXPECT_EQ(viewer.Options().viewerQuality, 0);
        EXPECT_EQ(blocksExact(viewer.grab().toImage()), 0);
    });
}

TEST_F(ViewerPaintTest, ZoomKeysAndWheelFollowTheSteps)
{
    const std::string path = MakePicture("zoom.png", 200, 150);
    Run({path}, path, [&](CImageViewer& viewer) {
        ASSERT_DOUBLE_EQ(viewer.Geometry().Z, 1.0);
        struct Step
        {
            std::function<void()> input;
            double zoom;
        };
        const auto key = [&](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
            return [&viewer, k, m] { Key(viewer, k, m); };
        };
        const auto wheel = [&](int delta, Qt::KeyboardModifiers m) {
            return [&viewer, delta, m] { Wheel(viewer, delta, m); };
        };
        const Step steps[] = {
            {key(Qt::Key_Plus), 1.5},
            {key(Qt::Key_Equal), 2},
            {key(Qt::Key_Plus), 3},
            {key(Qt::Key_Plus), 4},
            {key(Qt::Key_Minus), 3},
            // CTRL: the fine steps without snapping.
            {key(Qt::Key_Plus, Qt::ControlModifier), 3.2},
            {key(Qt::Key_Minus), 3},
            {key(Qt::Key_Minus, Qt::ControlModifier), 2.8},
            // The wheel with CTRL takes the coarse steps: away zooms out (2.8 snaps to 2),
            // towards zooms in.
            {wheel(120, Qt::ControlModifier), 2},
            {wheel(-120, Qt::ControlModifier), 3},
            {wheel(-60, Qt::ControlModifier), 3},
            {wheel(-60, Qt::ControlModifier), 4},
            {key(Qt::Key_0), 1},
            {key(Qt::Key_Minus), 0.8},
            {key(Qt::Key_Minus), 0.6},
            {key(Qt::Key_Asterisk), 4},  // the whole picture: min(600 / 150, 800 / 200)
        };
        int n = 0;
        for (const Step& step : steps) {
            step.input();
            EXPECT_NEAR(viewer.Geometry().Z, step.zoom, 1e-9) << "step " << n;
            ++n;
        }
        // The zoom is what the next start uses.
        EXPECT_NEAR(viewer.Options().zoom, 4, 1e-9);
    });
}

// Picture pixels that say where they are.
uint32_t Position(int x, int y)
{
    return uint32_t((x & 255) << 16 | (y & 255) << 8 | (x >> 8) << 4 | (y >> 8));
}

TEST_F(ViewerPaintTest, PanningWithTheMouseScrollsTheContentAndStopsAtTheEdges)
{
    const std::string big = MakePattern("big.png", 1600, 1200, Position);
    Run({big}, big, [&](CImageViewer& viewer) {
        viewer.Options().fitWhat = 1;  // enlarge only: the large picture stays at zoom 1
        viewer.Options().osdFileInfo = true;
        ASSERT_TRUE(viewer.LoadCurrentPicture(true));
        const CViewerGeometry& g = viewer.Geometry();
        ASSERT_TRUE(g.SX && g.SY);
        EXPECT_DOUBLE_EQ(g.PX, 400);
        EXPECT_DOUBLE_EQ(g.PY, 300);
        viewer.repaint();
        EXPECT_FALSE(viewer.FileInfoBox().isEmpty());

        // What the screen must show for the current offsets, checked on a grid.
        const auto showsOffsets = [&](const QImage& screen) {
            int wrong = 0;
            for (int y = 0; y < 600; y += 37)
                for (int x = 0; x < 800; x += 41)
                    if (Rgb(screen, x, y) != Position(x + int(g.PX), y + int(g.PY))) ++wrong;
            return wrong;
        };

        Mouse(viewer, QEvent::MouseButtonPress, {400, 300}, Qt::LeftButton);
        EXPECT_EQ(viewer.cursor().shape(), Qt::ClosedHandCursor);
        // The display blocks make way while the picture moves.
        EXPECT_FALSE(viewer.Options().osdFileInfo);
        Mouse(viewer, QEvent::MouseMove, {100, 150}, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(g.PX, 700);
        EXPECT_DOUBLE_EQ(g.PY, 450);
        // The scrolled content and the uncovered strips together show the picture.
        EXPECT_EQ(showsOffsets(OnScreen(viewer)), 0);
        Mouse(viewer, QEvent::MouseMove, {-3000, -3000}, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(g.PX, 799);  // the last column reaches the window's right edge
        EXPECT_DOUBLE_EQ(g.PY, 599);
        EXPECT_EQ(showsOffsets(OnScreen(viewer)), 0);
        Mouse(viewer, QEvent::MouseMove, {-3010, -3000}, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(g.PX, 799);
        Mouse(viewer, QEvent::MouseMove, {5000, 5000}, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(g.PX, 0);
        EXPECT_DOUBLE_EQ(g.PY, 0);
        EXPECT_EQ(showsOffsets(OnScreen(viewer)), 0);
        Mouse(viewer, QEvent::MouseButtonRelease, {5000, 5000}, Qt::NoButton);
        EXPECT_TRUE(viewer.Options().osdFileInfo);
        EXPECT_FALSE(viewer.FileInfoBox().isEmpty());
        EXPECT_EQ(Rgb(viewer.grab().toImage(), 799, 599), Position(799, 599));
    });

    // A picture that fits the height cannot move up or down.
    const std::string wide = MakePattern("wide.png", 1600, 300, Position);
    Run({wide}, wide, [&](CImageViewer& viewer) {
        viewer.Options().fitWhat = 1;
        ASSERT_TRUE(viewer.LoadCurrentPicture(true));
        const CViewerGeometry& g = viewer.Geometry();
        EXPECT_TRUE(g.SX);
        EXPECT_FALSE(g.SY);
        EXPECT_DOUBLE_EQ(g.PY, -150);
        Mouse(viewer, QEvent::MouseButtonPress, {400, 300}, Qt::LeftButton);
        Mouse(viewer, QEvent::MouseMove, {300, 100}, Qt::LeftButton);
        Mouse(viewer, QEvent::MouseButtonRelease, {300, 100}, Qt::NoButton);
        EXPECT_DOUBLE_EQ(g.PX, 500);
        EXPECT_DOUBLE_EQ(g.PY, -150);
        const QImage shown = viewer.grab().toImage();
        EXPECT_EQ(Rgb(shown, 10, 149), 0u);
        EXPECT_EQ(Rgb(shown, 10, 150), Position(510, 0));
    });
}

TEST_F(ViewerPaintTest, AShiftDraggedBandIsZoomedToFillTheWindowAroundItsCentre)
{
    const std::string path = MakePattern("band.png", 100, 80, Position);
    Run({path}, path, [&](CImageViewer& viewer) {
        const CViewerGeometry& g = viewer.Geometry();
        ASSERT_DOUBLE_EQ(g.Z, 1.0);
        // A band 50 x 40 around the picture's pixel (50, 40), which lies at the window's centre.
        Mouse(viewer, QEvent::MouseButtonPress, {375, 280}, Qt::LeftButton, Qt::ShiftModifier);
        EXPECT_EQ(viewer.cursor().shape(), Qt::BitmapCursor);
        Mouse(viewer, QEvent::MouseMove, {425, 320}, Qt::LeftButton, Qt::ShiftModifier);
        Mouse(viewer, QEvent::MouseButtonRelease, {425, 320}, Qt::NoButton, Qt::ShiftModifier);
        // Wider than tall: 800 / 50 = 16 times, the band's centre at the window's centre.
        EXPECT_DOUBLE_EQ(g.Z, 16);
        EXPECT_DOUBLE_EQ(g.PX, 50 - 400.0 / 16);
        EXPECT_DOUBLE_EQ(g.PY, 40 - 300.0 / 16);
        EXPECT_EQ(Rgb(viewer.grab().toImage(), 400, 300), Position(50, 40));
    });
}

TEST_F(ViewerPaintTest, ZoomCommandsActOnAPlayingMovie)
{
    REQUIRE_TOOL("ffmpeg");
    const std::string clip = MakeClip("clip.avi", 20);
    ASSERT_FALSE(clip.empty());
    Run({clip}, clip, [&](CImageViewer& viewer) {
        ASSERT_TRUE(viewer.IsMovieMode());
        ASSERT_TRUE(viewer.m_moviePlayer && viewer.m_moviePlayer->Window());
        const QRect area(0, 0, 800, 600);
        const auto placeFor = [&](double zoom) {
            return CMediaPlayer::GetDisplayRect(int(160 * zoom), int(120 * zoom), area,
                                                zoom >= 1000);
        };
        struct Step
        {
            int key;
            const char* zoom;
        };
        const Step steps[] = {{Qt::Key_Plus, "1.5"},  {Qt::Key_Plus, "2"},
                              {Qt::Key_Minus, "1.5"}, {Qt::Key_Asterisk, "1000"},
                              {Qt::Key_Minus, "4"},   {Qt::Key_Plus, "1000"},
                              {Qt::Key_0, "1"},       {Qt::Key_Minus, "0.5"}};
        for (const Step& step : steps) {
            Key(viewer, step.key);
            EXPECT_EQ(viewer.Options().movieZoom, step.zoom);
            EXPECT_EQ(viewer.m_moviePlayer->Window()->geometry(), placeFor(std::atof(step.zoom)))
                << step.zoom;
        }
        // The picture's zoom is not touched, and the file cannot be turned while it plays.
        EXPECT_DOUBLE_EQ(viewer.Geometry().Z, 1.0);
        EXPECT_FALSE(viewer.IsCommandEnabled(ID_ROTATE_CW));
        EXPECT_FALSE(viewer.IsCommandEnabled(ID_ENHANCE));
    });
}

TEST_F(ViewerPaintTest, TheFileInformationOfAMovieGivesItsFrameSize)
{
    REQUIRE_TOOL("ffmpeg");
    const std::string clip = MakeClip("clip.avi", 20);
    ASSERT_FALSE(clip.empty());
    Run({clip}, clip, [&](CImageViewer& viewer) {
        ASSERT_TRUE(viewer.IsMovieMode());
        CImageViewer::Settings& set = viewer.Options();
        set.osdFileInfo = false;
        for (int press = 0; press < 4; ++press) Key(viewer, Qt::Key_I);
        ASSERT_TRUE(set.osdFileInfo);
        ASSERT_EQ(set.osdFileInfoLevel, 3);  // the one-line block: name, size, file size
        (void)viewer.grab();
        const QRect box = viewer.FileInfoBox();
        ASSERT_FALSE(box.isEmpty());
        // The block holds the clip's 160 x 120 frame size, not "0 x 0".
        QFont font(QString::fromStdString(set.osdFont));
        font.setPointSize(std::max(1, set.osdSize));
        const QFontMetrics metrics(font, &viewer);
        const auto blockSize = [&](int width, int height) {
            OsdFileInfo info;
            info.path = clip;
            info.width = width;
            info.height = height;
            info.sizeWithoutZoom = true;
            info.fileSize = QFileInfo(QString::fromStdString(clip)).size();
            info.exif = viewer.m_exif.get();
            const QString text = QString::fromStdString(BuildOsdFileInfoText(3, info));
            return metrics.boundingRect(viewer.rect(), Qt::AlignLeft | Qt::TextWordWrap, text)
                       .size() +
                   QSize(8, 8);
        };
        ASSERT_NE(blockSize(160, 120), blockSize(0, 0));
        EXPECT_EQ(box.size(), blockSize(160, 120));
    });
}

TEST_F(ViewerPaintTest, TextBlocksSitAtTheirPositionsOnTheirBoxes)
{
    const std::string path = MakePicture("info.png", 100, 80);
    Run({path}, path, [&](CImageViewer& viewer) {
        CImageViewer::Settings& set = viewer.Options();
        set.osdFileInfo = true;
        set.osdFileInfoLevel = 0;
        set.osdColor = 0x800000;  // dark blue text: a solid white box
        set.osdBackground = 2;
        for (int position : {0, 4}) {
            set.osdFileInfoPosition = position;
            const QImage shown = viewer.grab().toImage();
            const QRect box = viewer.FileInfoBox();
            ASSERT_FALSE(box.isEmpty());
            if (position == 0) {
                EXPECT_EQ(box.topLeft(), QPoint(-4, -4));
                // The margin right of the text is box.
                EXPECT_EQ(Rgb(shown, box.right() - 1, box.center().y()), 0xFFFFFFu);
                EXPECT_EQ(Rgb(shown, box.right() + 1, box.center().y()), 0u);
            } else {
                EXPECT_EQ(box.bottomRight(), QPoint(800 + 3, 600 + 3));
                EXPECT_EQ(Rgb(shown, box.left() + 1, box.center().y()), 0xFFFFFFu);
                EXPECT_EQ(Rgb(shown, box.left() - 1, box.center().y()), 0u);
            }
        }
        // Off: no box.
        Key(viewer, Qt::Key_I, Qt::ShiftModifier);
        EXPECT_FALSE(set.osdFileInfo);
        viewer.repaint();
        EXPECT_TRUE(viewer.FileInfoBox().isEmpty());
    });
}

TEST_F(ViewerPaintTest, TheHistogramIsSmallUpTo600PixelsHighAndLargeAbove)
{
    const std::string path = MakePicture("histogram.png", 100, 80, 128, 128, 128);
    Run({path}, path, [&](CImageViewer& viewer) {
        Key(viewer, Qt::Key_H);  // on, brightness
        ASSERT_TRUE(viewer.Options().osdHistogram);
        EXPECT_EQ(viewer.Options().osdHistogramType, 0);
        struct Case
        {
            QSize client;
            QRect box;  // at position 4, the bottom-right corner
        };
        const Case cases[] = {{{800, 600}, QRect(800 - 143, 600 - 80, 143, 80)},
                              {{1024, 768}, QRect(1024 - 271, 768 - 144, 271, 144)}};
        for (const Case& c : cases) {
            viewer.resize(c.client);
            const QImage shown = viewer.grab().toImage();
            EXPECT_EQ(viewer.HistogramBox(), c.box);
            // The brightness graph is drawn in white inside the box.
            int white = 0;
            for (int y = c.box.top(); y <= c.box.bottom(); ++y)
                for (int x = c.box.left(); x <= c.box.right(); ++x)
                    if (Rgb(shown, x, y) == 0xFFFFFFu) ++white;
            EXPECT_GT(white, 0) << c.client.height();
        }
    });
}

TEST_F(ViewerPaintTest, ThePixelReadoutFollowsThePointerAndLeavesWithIt)
{
    const std::string path = MakePicture("pixel.png", 100, 80, 200, 100, 50);
    Run({path}, path, [&](CImageViewer& viewer) {
        Key(viewer, Qt::Key_P);
        ASSERT_TRUE(viewer.Options().osdPixelInfo);
        EXPECT_EQ(viewer.cursor().shape(), Qt::CrossCursor);
        // Over the picture (centred at 350, 260): the readout at the bottom-left corner.
        Mouse(viewer, QEvent::MouseMove, {400, 300}, Qt::NoButton);
        QImage shown = viewer.grab().toImage();
        const QRect box = viewer.PixelInfoBox();
        ASSERT_FALSE(box.isEmpty());
        EXPECT_EQ(box.left(), 0);
        EXPECT_EQ(box.bottom(), 599);
        // The swatch at the right end shows the pixel's colour, the text is green.
        const QPoint swatch(box.right() - box.height() / 2, box.center().y());
        EXPECT_EQ(Rgb(shown, swatch.x(), swatch.y()), 0xC86432u);
        const auto greenIn = [&](const QImage& image) {
            int green = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.green() > 128 && c.red() < 64 && c.blue() < 64) ++green;
                }
            return green;
        };
        EXPECT_GT(greenIn(shown), 10);
        // Off the picture: nothing at its place.
        Mouse(viewer, QEvent::MouseMove, {10, 10}, Qt::NoButton);
        shown = viewer.grab().toImage();
        EXPECT_EQ(greenIn(shown), 0);
        EXPECT_EQ(Rgb(shown, swatch.x(), swatch.y()), 0u);
    });
}

TEST_F(ViewerPaintTest, TheStateMarkShowsTheShowTheWrapAndTheAlbum)
{
    const std::string a = MakePicture("a.png", 100, 80);
    const std::string b = MakePicture("b.png", 100, 80);
    AppLinks saved = GetAppLinks();
    std::string asked;
    GetAppLinks().isInCurrentAlbum = [&](QWidget*, const std::string& path) {
        asked = path;
        return true;
    };
    QWidget browser;
    Run({a, b}, b, [&](CImageViewer& viewer) {
        // Nothing marked without a browser behind the viewer.
        EXPECT_EQ(Rgb(viewer.grab().toImage(), 800 - 12, 12), 0u);
        // The list wraps from the last picture to the first: the wrap notice for a second.
        Key(viewer, Qt::Key_Space);
        ASSERT_TRUE(viewer.IsWrapNoticeShown());
        QImage shown = viewer.grab().toImage();
        EXPECT_EQ(Rgb(shown, 800 - 12, 12), 0x202020u);
        EXPECT_EQ(Rgb(shown, 800 - 24, 0), 0u);  // the key colour stays transparent
        // The picture belongs to the browser's current album.
        viewer.m_owner = &browser;
        viewer.m_ownerIsBrowser = true;
        Spin(1200);
        EXPECT_FALSE(viewer.IsWrapNoticeShown());
        shown = viewer.grab().toImage();
        EXPECT_EQ(asked, a);
        EXPECT_EQ(Rgb(shown, 800 - 12, 12), 0xE04040u);
        EXPECT_EQ(Rgb(shown, 800 - 24, 0), 0u);
        // A running show is marked with its icon in the corner instead.
        Key(viewer, Qt::Key_S);
        ASSERT_TRUE(viewer.IsSlideshowRunning());
        shown = viewer.grab().toImage();
        EXPECT_EQ(Rgb(shown, 800 - 16 + 6, 8), 0x40D040u);
        EXPECT_EQ(Rgb(shown, 800 - 16 + 3, 8), 0x1E1E1Eu);
        viewer.Options().displayIcon = false;
        EXPECT_EQ(Rgb(viewer.grab().toImage(), 800 - 16 + 6, 8), 0xE04040u);
    });
    GetAppLinks() = saved;
}

// Run by the test below in a child process whose media back-end lacks the MPEG program-stream
// demultiplexer, as a system without it plays an MPEG-1 movie.
TEST_F(ViewerPaintTest, DISABLED_AMovieThatCannotBePlayedIsNamed)
{
    const std::string clip = m_folder.path().toStdString() + "/clip.mpg";
    ASSERT_TRUE(testsupport::MakeClipWithFfmpeg(
        clip, {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-c:v", "mpeg1video",
               "-f", "mpeg"}));
    // Beside the viewer's first-start hint, one message names the movie and says why.
    const auto failure = [&] {
        return std::find_if(m_messages.begin(), m_messages.end(), [](const auto& message) {
            return message.text.find("cannot be played") != std::string::npos;
        });
    };
    Run({clip}, clip, [&](CImageViewer& viewer) {
        ASSERT_TRUE(viewer.IsMovieMode());
        EXPECT_TRUE(SpinUntil([&] { return failure() != m_messages.end(); }, 20000));
    });
    ASSERT_NE(failure(), m_messages.end());
    EXPECT_NE(failure()->text.find(clip), std::string::npos) << failure()->text;
}

TEST_F(ViewerPaintTest, AMovieThatCannotBePlayedIsNamedRatherThanLeftBlack)
{
    REQUIRE_TOOL("ffmpeg");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("GST_PLUGIN_FEATURE_RANK", "mpegpsdemux:NONE");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests",
                 "--gtest_filter=ViewerPaintTest.DISABLED_AMovieThatCannotBePlayedIsNamed"});
    ASSERT_TRUE(child.waitForFinished(120000));
    const std::string output = child.readAll().toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace
