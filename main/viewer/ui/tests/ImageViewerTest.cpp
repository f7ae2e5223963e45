// The viewer's life as its callers meet it: the blocking show, its results, the window it puts
// up, the file list, navigation at the list's ends and over unreadable files, and closing from
// outside.
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "framework/QvLocalization.h"
#include "imaging/formats/QvImageLoader.h"
#include "testsupport/FixturePaths.h"
#include "testsupport/Fixtures.h"
#include "testsupport/WatchedFifo.h"
#include "main/viewer/ui/tests/ViewerShowSupport.h"
#include "resources/TextIds.h"

namespace {

using viewertest::Spin;
using viewertest::SpinUntil;

class ImageViewerTest : public viewertest::ViewerShowTest
{
};

TEST_F(ImageViewerTest, AnEmptyListShowsNothingAndReturnsFalse)
{
    EXPECT_FALSE(ShowImageViewer(nullptr, {}, false, false, ""));
    EXPECT_TRUE(m_messages.empty());
    EXPECT_FALSE(IsViewerVisible());
}

TEST_F(ImageViewerTest, AnUndecodableFirstFileIsReportedByNameAndReturnsFalse)
{
    const std::string broken = MakeBroken("broken.jpg");
    const std::string good = MakePicture("good.jpg", 64, 48);
    bool shown = false;
    EXPECT_FALSE(Show({broken, good}, broken, [&](CImageViewer&) { shown = true; }));
    EXPECT_FALSE(shown);
    EXPECT_FALSE(IsViewerVisible());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, FormatResString(IDS_VIEWER_CANNOT_OPEN, "broken.jpg"));
    EXPECT_EQ(m_messages[0].icon, uint32_t(MB_ICONSTOP));
}

// A first file that cannot be shown is named with what keeps it from being shown: the system's
// reason when it cannot be opened, that it is no regular file (a FIFO or a folder, which the
// viewer never opens, so a FIFO holds nothing up), or that it does not decode.
TEST_F(ImageViewerTest, AFirstFileThatCannotBeShownIsNamedWithTheReason)
{
    const std::string good = MakePicture("good.jpg", 64, 48);
    const std::string folder = std::filesystem::path(good).parent_path().string();
    const std::string broken = MakeBroken("broken.jpg");
    const std::string pipe = folder + "/pipe.jpg";
    const std::string album = folder + "/album.jpg";
    const std::string gone = folder + "/gone.jpg";
    ASSERT_TRUE(std::filesystem::create_directory(album));
    testsupport::WatchedFifo fifo(pipe);
    ASSERT_TRUE(fifo.Made());
    const struct
    {
        std::string path;
        std::string told;
    } cases[] = {
        {broken, FormatResString(IDS_VIEWER_CANNOT_OPEN, "broken.jpg")},
        {pipe, FormatResString(IDS_VIEWER_NOT_REGULAR_FILE, "pipe.jpg")},
        {album, FormatResString(IDS_VIEWER_NOT_REGULAR_FILE, "album.jpg")},
        {gone, FormatResString(IDS_VIEWER_CANNOT_OPEN_REASON, "gone.jpg", std::strerror(ENOENT))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        m_messages.clear();
        bool shown = false;
        EXPECT_FALSE(Show({c.path, good}, c.path, [&](CImageViewer&) { shown = true; }));
        EXPECT_FALSE(shown);
        EXPECT_FALSE(IsViewerVisible());
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_EQ(m_messages[0].text, c.told);
        EXPECT_EQ(m_messages[0].icon, uint32_t(MB_ICONSTOP));
    }
    EXPECT_FALSE(fifo.Opened()) << "the viewer opened the FIFO";
}

// A FIFO among the pictures is passed over like a damaged file by the prefetch threads and by
// navigation, and never opened: the window and the threads it joins never wait on it.
TEST_F(ImageViewerTest, AFifoAmongThePicturesIsPassedOverAndNeverOpened)
{
    const std::string a = MakePicture("a.jpg", 40, 30);
    const std::string b = MakePicture("b.jpg", 30, 40);
    const std::string pipe = std::filesystem::path(a).parent_path().string() + "/pipe.jpg";
    testsupport::WatchedFifo fifo(pipe);
    ASSERT_TRUE(fifo.Made());
    Show({a, pipe, b}, a, [&](CImageViewer& viewer) {
        // The prefetch thread walking forward meets the FIFO first.
        ASSERT_TRUE(SpinUntil([&] { return viewer.m_badFiles->Contains(pipe); }));
        viewer.RunCommand(ID_VIEWER_NEXT);
        EXPECT_EQ(viewer.GetShownPath(), b);
        viewer.RunCommand(ID_VIEWER_PREVIOUS);
        EXPECT_EQ(viewer.GetShownPath(), a);
        viewer.CloseViewer();
    });
    EXPECT_FALSE(fifo.Opened()) << "the viewer opened the FIFO";
}

TEST_F(ImageViewerTest, TheWindowCoversTheScreenAndStartsAtTheFirstEntryForAnUnknownFirstFile)
{
    const std::string a = MakePicture("a.jpg", 64, 48);
    const std::string b = MakePicture("b.jpg", 64, 48);
    bool checked = false;
    const bool result = Show({a, b}, "/nowhere/else.jpg", [&](CImageViewer& viewer) {
        checked = true;
        EXPECT_EQ(viewer.CurrentIndex(), 0);
        EXPECT_EQ(viewer.GetShownPath(), a);
        EXPECT_EQ(GetViewerFileName(), a);
        ASSERT_NE(viewer.GetShownPicture(), nullptr);
        EXPECT_EQ(viewer.GetShownPicture()->width, 64);
        EXPECT_TRUE(IsViewerVisible());
        EXPECT_TRUE(viewer.isEnabled());
        EXPECT_TRUE(viewer.isWindow());
        EXPECT_TRUE(viewer.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_EQ(viewer.geometry(), QGuiApplication::primaryScreen()->geometry());
        EXPECT_EQ(viewer.windowTitle().toStdString(), LoadResString(IDS_VIEWER_TITLE));
        EXPECT_FALSE(viewer.windowIcon().isNull());
        viewer.RunCommand(ID_CLOSE);
    });
    EXPECT_TRUE(checked);
    EXPECT_FALSE(result);
    // The viewer stays, hidden and disabled, for the next show.
    ASSERT_NE(GetImageViewer(), nullptr);
    EXPECT_FALSE(GetImageViewer()->isVisible());
    EXPECT_FALSE(GetImageViewer()->isEnabled());
    // The hint is shown with a check box that can switch it off.
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, LoadResString(IDS_VIEWER_HINT));
    EXPECT_TRUE(m_messages[0].checkBox);
}

TEST_F(ImageViewerTest, LeavingForTheBrowserReturnsTrueAndClosingReturnsFalse)
{
    const std::string a = MakePicture("a.jpg", 32, 32);
    EXPECT_TRUE(Show({a}, a, [](CImageViewer& v) { v.RunCommand(ID_BROWSE); }));
    EXPECT_FALSE(Show({a}, a, [](CImageViewer& v) { v.RunCommand(ID_CLOSE); }));
    // The window's own close (the window manager's close button) ends the show too.
    EXPECT_FALSE(Show({a}, a, [](CImageViewer& v) { v.close(); }));
    // A show left for the browser does not make the next one return true.
    EXPECT_FALSE(Show({a}, a, [](CImageViewer& v) { v.hide(); }));
}

TEST_F(ImageViewerTest, AViewerShownFromAModalDialogTakesTheInput)
{
    const std::string a = MakePicture("a.jpg", 32, 32);
    QDialog dialog;
    bool checked = false;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(0, [&] {
            CImageViewer* viewer = GetImageViewer();
            ASSERT_TRUE(viewer && viewer->isVisible());
            checked = true;
            // Keys and clicks go to the viewer, not to the dialog under it.
            EXPECT_EQ(QApplication::activeModalWidget(), viewer);
            viewer->RunCommand(ID_CLOSE);
        });
        EXPECT_FALSE(ShowImageViewer(&dialog, {a}, false, false, a));
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        dialog.reject();
    });
    dialog.exec();
    EXPECT_TRUE(checked);
    // Shown from a window that is not modal, the viewer blocks nothing.
    Show({a}, a, [&](CImageViewer& viewer) {
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        viewer.RunCommand(ID_CLOSE);
    });
}

TEST_F(ImageViewerTest, ACameraRawFileBringsTheHintAboutHalfSizeUntilItIsSwitchedOff)
{
    const std::string raw = testsupport::FixturePath("Nikon.nef");
    REQUIRE_FIXTURE(raw);
    // A real camera file that decodes: a failure here is a fault, not a reason to skip.
    ASSERT_NE(CqvImageLoader().Load(raw, true), nullptr) << "the raw fixture does not decode";
    const auto rawHints = [&] {
        return std::count_if(m_messages.begin(), m_messages.end(), [](const MessageBoxRequest& m) {
            return m.text == LoadResString(IDS_VIEWER_RAW_HINT);
        });
    };
    Show({raw}, raw, [](CImageViewer& viewer) { viewer.RunCommand(ID_CLOSE); });
    ASSERT_EQ(rawHints(), 1);
    const MessageBoxRequest& hint = m_messages.back();
    EXPECT_EQ(hint.style & MB_TYPEMASK, uint32_t(MB_YESNO));
    EXPECT_TRUE(hint.checkBox);
    // Switched off ("do not ask again"), it is not asked any more.
    ClumMessageBox::SetRememberedAnswer(5403, IDNO);
    Show({raw}, raw, [](CImageViewer& viewer) { viewer.RunCommand(ID_CLOSE); });
    EXPECT_EQ(rawHints(), 1);
}

TEST_F(ImageViewerTest, EndActionDecidesWhatNextDoesOnTheLastPicture)
{
    const std::string a = MakePicture("a.jpg", 32, 32);
    const std::string b = MakePicture("b.jpg", 32, 32);
    const std::string c = MakePicture("c.jpg", 32, 32);
    struct Case
    {
        int endAction;
        bool staysOpen;
        std::string shownAfter;
        int indexAfter;
        bool wrapNotice;
    };
    for (const Case& test :
         {Case{0, true, c, 2, false}, Case{1, true, a, 0, true}, Case{2, false, c, 2, false}}) {
        SCOPED_TRACE(test.endAction);
        App().WriteProfileInt("Full-screen Viewing", "End Action", uint32_t(test.endAction));
        if (CImageViewer* viewer = GetImageViewer()) viewer->OnOptionsChanged();
        bool stillOpen = false;
        const bool result = Show({a, b, c}, c, [&](CImageViewer& viewer) {
            EXPECT_EQ(viewer.CurrentIndex(), 2);
            viewer.RunCommand(ID_VIEWER_NEXT);
            stillOpen = !viewer.m_closePosted;
            if (!stillOpen) return;
            EXPECT_EQ(viewer.GetShownPath(), test.shownAfter);
            EXPECT_EQ(viewer.CurrentIndex(), test.indexAfter);
            EXPECT_EQ(viewer.IsWrapNoticeShown(), test.wrapNotice);
            if (test.wrapNotice) {
                // The notice goes after one second.
                Spin(700);
                EXPECT_TRUE(viewer.IsWrapNoticeShown());
                EXPECT_TRUE(SpinUntil([&] { return !viewer.IsWrapNoticeShown(); }, 1500));
                EXPECT_FALSE(viewer.IsViewerTimerArmed(kWrapNoticeTimer));
            }
            viewer.CloseViewer();
        });
        EXPECT_FALSE(result);
        EXPECT_EQ(stillOpen, test.staysOpen);
    }
}

TEST_F(ImageViewerTest, PreviousOnTheFirstPictureWrapsToTheLast)
{
    const std::string a = MakePicture("a.jpg", 32, 32);
    const std::string b = MakePicture("b.jpg", 32, 32);
    Show({a, b}, a, [&](CImageViewer& viewer) {
        viewer.RunCommand(ID_VIEWER_PREVIOUS);
        EXPECT_EQ(viewer.GetShownPath(), b);
        EXPECT_TRUE(viewer.IsWrapNoticeShown());
        viewer.RunCommand(ID_VIEWER_FIRST);
        EXPECT_EQ(viewer.GetShownPath(), a);
        EXPECT_FALSE(viewer.IsWrapNoticeShown());
        viewer.RunCommand(ID_VIEWER_LAST);
        EXPECT_EQ(viewer.GetShownPath(), b);
        viewer.CloseViewer();
    });
}

TEST_F(ImageViewerTest, UnreadableFilesAreMarkedBadAndTheRoundEndsOnTheCurrentPicture)
{
    const std::string good = MakePicture("good.jpg", 40, 30);
    const std::string bad1 = MakeBroken("bad1.jpg");
    const std::string bad2 = MakeBroken("bad2.jpg");
    Show({good, bad1, bad2}, good, [&](CImageViewer& viewer) {
        viewer.RunCommand(ID_VIEWER_NEXT);
        EXPECT_TRUE(viewer.isVisible());
        EXPECT_EQ(viewer.GetShownPath(), good);
        EXPECT_EQ(viewer.CurrentIndex(), 0);
        ASSERT_NE(viewer.GetShownPicture(), nullptr);
        EXPECT_EQ(viewer.m_badFiles->Size(), 2u);
        EXPECT_TRUE(viewer.m_badFiles->Contains(bad1));
        EXPECT_TRUE(viewer.m_badFiles->Contains(bad2));
        EXPECT_TRUE(viewer.IsWrapNoticeShown());
        // Backwards the bad files are skipped at once.
        viewer.RunCommand(ID_VIEWER_PREVIOUS);
        EXPECT_EQ(viewer.GetShownPath(), good);
        viewer.CloseViewer();
    });
    // Only the hint: no message for the bad files met while moving.
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].text, LoadResString(IDS_VIEWER_HINT));
}

TEST_F(ImageViewerTest, WhenNoFileIsLeftToShowTheViewerCloses)
{
    const std::string good = MakePicture("good.jpg", 40, 30);
    const std::string bad = MakeBroken("bad.jpg");
    const bool result = Show({good, bad}, good, [&](CImageViewer& viewer) {
        // The shown file breaks on disk; a reload that bypasses the prefetched pictures (a
        // new screen size) finds it bad.
        MakeBroken("good.jpg");
        viewer.OnScreenSizeChanged(QRect(0, 0, 640, 400));
        EXPECT_TRUE(viewer.m_badFiles->Contains(good));
        EXPECT_FALSE(viewer.m_closePosted);
        viewer.RunCommand(ID_VIEWER_NEXT);
        EXPECT_TRUE(viewer.m_closePosted);
    });
    EXPECT_FALSE(result);
    EXPECT_FALSE(IsViewerVisible());
}

TEST_F(ImageViewerTest, CloseImageViewerEndsARunningShowAndDeletesTheViewer)
{
    const std::string a = MakePicture("a.jpg", 32, 32);
    const bool result = Show({a}, a, [](CImageViewer&) { CloseImageViewer(); });
    EXPECT_FALSE(result);
    EXPECT_EQ(GetImageViewer(), nullptr);
    EXPECT_EQ(GetViewerFileName(), "");

    // Idle: deleted at once; twice is harmless.
    CreateImageViewer(false);
    ASSERT_NE(GetImageViewer(), nullptr);
    CloseImageViewer();
    EXPECT_EQ(GetImageViewer(), nullptr);
    CloseImageViewer();
    EXPECT_EQ(GetImageViewer(), nullptr);

    // A new show builds a new viewer.
    bool shown = false;
    Show({a}, a, [&](CImageViewer&) {
        shown = true;
        CloseImageViewer();
        CloseImageViewer();
    });
    EXPECT_TRUE(shown);
    EXPECT_EQ(GetImageViewer(), nullptr);
}

TEST_F(ImageViewerTest, SetFileListReplacesTheListAndForgetsTheBadFiles)
{
    const std::string a = MakePicture("a.jpg", 32, 32);
    const std::string b = MakePicture("b.jpg", 32, 32);
    const std::string bad = MakeBroken("bad.jpg");
    CreateImageViewer(false);
    CImageViewer& viewer = *GetImageViewer();
    viewer.SetFileList({a, bad, b}, bad);
    EXPECT_EQ(viewer.CurrentIndex(), 1);
    EXPECT_FALSE(viewer.LoadCurrentPicture(false));
    EXPECT_TRUE(viewer.m_badFiles->Contains(bad));
    // A bad file is not tried again while the list stays.
    EXPECT_FALSE(viewer.LoadCurrentPicture(false));

    // The threads may still walk the old list: it stays as it was, and the viewer has a new
    // one.
    const ViewerFileSnapshot old = viewer.m_files;
    viewer.SetFileList({bad, b}, b);
    EXPECT_EQ(*old, (std::vector<std::string>{a, bad, b}));
    EXPECT_EQ(viewer.Files(), (std::vector<std::string>{bad, b}));
    EXPECT_EQ(viewer.CurrentIndex(), 1);
    EXPECT_EQ(viewer.m_badFiles->Size(), 0u);
    viewer.m_current = 0;
    EXPECT_FALSE(viewer.LoadCurrentPicture(false));  // tried again, and bad again

    // An empty list has no current file.
    viewer.SetFileList({}, "");
    EXPECT_FALSE(viewer.LoadCurrentPicture(false));
}

TEST_F(ImageViewerTest, ACameraRawFileIsDecodedAtHalfSizeUnlessSwitchedOff)
{
    const std::string raw = testsupport::FixturePath("Nikon.nef");
    REQUIRE_FIXTURE(raw);
    std::unique_ptr<CqvImage> full = CqvImageLoader().Load(raw);
    ASSERT_NE(full, nullptr);
    CreateImageViewer(false);
    CImageViewer& viewer = *GetImageViewer();
    for (bool half : {true, false}) {
        SCOPED_TRACE(half);
        ASSERT_TRUE(CqvApp::Current()->WriteProfileInt("Full-screen Viewing", "Half-size RAW",
                                                       half ? 1 : 0));
        viewer.SetFileList({raw}, raw);
        // Bypassing the threads decodes on this thread, by the same rule as they do.
        ASSERT_TRUE(viewer.LoadCurrentPicture(true));
        EXPECT_EQ(viewer.GetShownPicture()->width, half ? (full->width + 1) / 2 : full->width);
    }
}

TEST_F(ImageViewerTest, ReplacingTheListWhilePrefetchingNeverLosesTheShownPicture)
{
    std::vector<std::string> first, second;
    for (int i = 0; i < 6; ++i) {
        first.push_back(MakePicture("f" + std::to_string(i) + ".jpg", 640, 480));
        second.push_back(MakePicture("s" + std::to_string(i) + ".jpg", 320, 240));
    }
    CreateImageViewer(false);
    CImageViewer& viewer = *GetImageViewer();
    for (int round = 0; round < 30; ++round) {
        const auto& list = round % 2 ? second : first;
        viewer.SetFileList(list, list[size_t(round % 6)]);
        ASSERT_TRUE(viewer.LoadCurrentPicture(false));
        ASSERT_NE(viewer.GetShownPicture(), nullptr);
        EXPECT_EQ(viewer.GetShownPicture()->width, round % 2 ? 320 : 640);
        viewer.OnNextPicture();
        EXPECT_EQ(viewer.GetShownPath(), list[size_t((round % 6 + 1) % 6)]);
    }
}

TEST_F(ImageViewerTest, ChangedScreenSizeReloadsTheShownPicture)
{
    const std::string a = MakePicture("a.jpg", 32, 32);
    Show({a}, a, [&](CImageViewer& viewer) {
        const CqvImage* before = viewer.GetShownPicture();
        ASSERT_NE(before, nullptr);
        viewer.OnScreenSizeChanged(QRect(0, 0, 640, 400));
        EXPECT_EQ(viewer.Geometry().W, 640);
        EXPECT_EQ(viewer.Geometry().H, 400);
        EXPECT_EQ(viewer.geometry(), QRect(0, 0, 640, 400));
        EXPECT_EQ(viewer.GetShownPath(), a);
        EXPECT_NE(viewer.GetShownPicture(), nullptr);
        viewer.CloseViewer();
    });
}

TEST_F(ImageViewerTest, SettingsAreReadAtConstructionAndSavedForThePreferences)
{
    App().WriteProfileInt("Full-screen Viewing", "End Action", 2);
    App().WriteProfileDouble("Slideshow", "Delay Between Images", 4.5);
    App().WriteProfileInt("Full-screen Viewing", "OSD Color", 0x00112233);
    CreateImageViewer(false);
    CImageViewer& viewer = *GetImageViewer();
    EXPECT_EQ(viewer.Options().endAction, 2);
    EXPECT_EQ(viewer.Options().delayBetweenImages, 4.5);
    EXPECT_EQ(viewer.Options().osdColor, 0x00112233u);
    EXPECT_TRUE(viewer.Options().useTransitions);
    EXPECT_EQ(viewer.Options().movieZoom, "1");
    viewer.Options().endAction = 0;
    viewer.OnSaveOptions();
    EXPECT_EQ(App().GetProfileInt("Full-screen Viewing", "End Action", 9), 0u);
    App().WriteProfileInt("Full-screen Viewing", "End Action", 1);
    viewer.OnOptionsChanged();
    EXPECT_EQ(viewer.Options().endAction, 1);
}

// The hive is a text file anyone may edit: a delay, transition duration or zoom out of range is
// held in range when the settings are read (at construction and when they change), so that no
// timer, transition or zoom is computed from a value that is not a number or beyond all use.
TEST_F(ImageViewerTest, SettingsOutOfRangeInTheHiveAreHeldInRange)
{
    struct Case
    {
        const char* delay;
        const char* duration;
        const char* zoom;
        double delayHeld, durationHeld, zoomHeld;
    } cases[] = {
        {"nan", "nan", "nan", 3, 2, 1},
        {"inf", "inf", "inf", 3, 2, 1},
        {"1e300", "1e300", "1e300", 86400, 3600, 200},
        {"-5", "-inf", "0", 0, 2, 1},
        {"-inf", "-1", "-2", 3, 0, 1},
        {"2.5", "0.25", "3", 2.5, 0.25, 3},
    };
    const auto write = [&](const Case& c) {
        App().WriteProfileStdString("Slideshow", "Delay Between Images", c.delay);
        App().WriteProfileStdString("Slideshow", "Transition Duration", c.duration);
        App().WriteProfileStdString("Full-screen Viewing", "Zoom", c.zoom);
    };
    const auto expectHeld = [](CImageViewer& viewer, const Case& c) {
        EXPECT_EQ(viewer.Options().delayBetweenImages, c.delayHeld);
        EXPECT_EQ(viewer.Options().transitionDuration, c.durationHeld);
        EXPECT_EQ(viewer.Options().zoom, c.zoomHeld);
    };
    App().WriteProfileBool("Full-screen Viewing", "Zoom Lock", true);
    const std::string picture = MakePicture("a.png", 40, 30);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.delay) + " " + c.duration + " " + c.zoom);
        write(c);
        CreateImageViewer(false);
        CImageViewer& viewer = *GetImageViewer();
        expectHeld(viewer, c);
        EXPECT_EQ(viewer.Geometry().Z, c.zoomHeld);
        // Under "Zoom Lock" a new picture keeps that zoom: the window shows it at that size.
        bool seen = false;
        Show({picture}, picture, [&](CImageViewer& shown) {
            seen = true;
            EXPECT_EQ(shown.Geometry().Z, c.zoomHeld);
            const QRectF rect = shown.Geometry().VisiblePictureRect();
            EXPECT_TRUE(std::isfinite(rect.width()) && std::isfinite(rect.height()));
            EXPECT_FALSE(rect.isEmpty());
            shown.RunCommand(ID_CLOSE);
        });
        EXPECT_TRUE(seen);
        // Changed while the viewer exists: read again and held again.
        const Case& other = cases[(i + 1) % std::size(cases)];
        write(other);
        viewer.OnOptionsChanged();
        expectHeld(viewer, other);
        CloseImageViewer();
    }
}

// A delay that is not a number waits the default 3 seconds; it never turns into a timer that
// changes the picture at once.
TEST_F(ImageViewerTest, ASlideshowWithADelayThatIsNotANumberWaitsTheDefault)
{
    App().WriteProfileBool("Slideshow", "Use Transitions", false);
    App().WriteProfileStdString("Slideshow", "Delay Between Images", "nan");
    // Without the loop a show that raced on would stand still on the last picture.
    App().WriteProfileBool("Slideshow", "Loop at end", false);
    const std::vector<std::string> files = {MakePicture("a.png", 40, 30),
                                            MakePicture("b.png", 40, 30)};
    bool checked = false;
    Show(
        files, files[0],
        [&](CImageViewer& viewer) {
            ASSERT_TRUE(viewer.IsSlideshowRunning());
            Spin(500);
            EXPECT_EQ(viewer.GetShownPath(), files[0]);
            EXPECT_TRUE(viewer.IsSlideshowRunning());
            checked = true;
            viewer.CloseViewer();
        },
        true);
    EXPECT_TRUE(checked);
}

}  // namespace
