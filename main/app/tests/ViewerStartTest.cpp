// What the user asked to view is what the viewer tries: "lumbra <file>" and the main window's
// view command show the file's folder from that file, also when the folder's listing leaves the
// file out (a movie type the listing does not take, a hidden name, a file that is gone); a file
// that cannot be shown is reported by name instead of the viewer starting on another picture.
#include <gtest/gtest.h>

#include <QTimer>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "imaging/formats/QvImageSaver.h"
#include "imaging/image/QvImage.h"
#include "main/app/LumbraApp.h"
#include "main/app/MainWnd.h"
#include "main/app/tests/QuietStart.h"
#include "main/app/ViewerStart.h"
#include "main/core/CommandIds.h"
#include "main/core/ui/MessageBox.h"
#include "main/viewer/ui/ImageViewer.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/SaverTestUtil.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/WatchedFifo.h"

namespace {

// Answers every message and notes its text; closes the viewer whenever it is shown, noting
// the file it shows.
class ViewerWatch
{
public:
    ViewerWatch()
    {
        m_closer.setInterval(10);
        QObject::connect(&m_closer, &QTimer::timeout, [this] {
            CImageViewer* viewer = GetImageViewer();
            if (!viewer || !viewer->isVisible()) return;
            shown.push_back(viewer->GetShownPath());
            viewer->CloseViewer();
        });
        m_closer.start();
    }

    // Whether the message was shown; by default the one of a file that does not decode.
    bool Reported(const std::string& name, std::string text = {}) const
    {
        if (text.empty()) text = FormatResString(IDS_VIEWER_CANNOT_OPEN, name.c_str());
        for (const std::string& message : messages)
            if (message == text) return true;
        return false;
    }

    std::vector<std::string> messages;
    std::vector<std::string> shown;

private:
    QTimer m_closer;
    ScopedMessageBoxResponder m_answer{[this](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    }};
};

}  // namespace

TEST(ViewerStartTest, TheRequestedFileLeadsTheListWhenTheListingLeftItOut)
{
    const std::string a = "/p/a.jpg", b = "/p/b.jpg";
    struct Case
    {
        const char* what;
        std::vector<std::string> listed;
        std::string file;
        std::vector<std::string> expected;
    } cases[] = {
        {"a listed file stays where it is", {a, b}, b, {a, b}},
        {"a file left out goes first", {a, b}, "/p/clip.mp4", {"/p/clip.mp4", a, b}},
        {"a path spelt otherwise is the user's", {a}, "/p//a.jpg", {"/p//a.jpg", a}},
        {"an empty listing", {}, "/p/x.jpg", {"/p/x.jpg"}},
        {"no file", {a}, "", {a}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        PutRequestedFileFirst(c.listed, c.file);
        EXPECT_EQ(c.listed, c.expected);
    }
}

// The main window's view command (a second "lumbra <file>" handed to the running instance).
TEST(ViewerStartTest, TheViewCommandShowsTheRequestedFileOrSaysItCannot)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    const std::string folder = CreateTempFolder();
    const std::string first = savertest::SaveSmallJpeg(folder + "/a.jpg");
    const std::string hidden = savertest::SaveSmallJpeg(folder + "/.b.jpg");
    const std::string gone = folder + "/gone.jpg";
    CMainWnd wnd;
    ASSERT_TRUE(wnd.Create());

    {
        // A hidden picture the listing leaves out is shown all the same.
        ViewerWatch watch;
        app.WriteProfileStdString("Full-screen Viewing", "Source", hidden);
        EXPECT_TRUE(wnd.OnCommand(ID_VIEW));
        EXPECT_EQ(watch.shown, std::vector<std::string>{hidden});
        EXPECT_FALSE(watch.Reported(".b.jpg"));
    }
    {
        // A file that is gone is reported by name and reason; no other picture is shown in
        // its place.
        ViewerWatch watch;
        app.WriteProfileStdString("Full-screen Viewing", "Source", gone);
        EXPECT_TRUE(wnd.OnCommand(ID_VIEW));
        EXPECT_TRUE(watch.shown.empty()) << watch.shown.front();
        EXPECT_TRUE(watch.Reported("gone.jpg", FormatResString(IDS_VIEWER_CANNOT_OPEN_REASON,
                                                               "gone.jpg", std::strerror(ENOENT))));
    }
    CloseImageViewer();
    (void)DeleteFolderTree(folder);
}

// Start-up in open-file mode: "lumbra <file>" on a clip the folder's listing of pictures and
// movies does not take.
TEST(ViewerStartTest, StartingOnAFileTheListingLeavesOutReportsItByName)
{
    testsupport::EnglishTexts english;
    CLumbraApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    const std::string folder = CreateTempFolder();
    WriteQuietStartSettings(app, folder);
    savertest::SaveSmallJpeg(folder + "/a.jpg");
    const std::string clip = folder + "/clip.mp4";
    std::ofstream(clip) << "not a picture";

    ViewerWatch watch;
    EXPECT_FALSE(app.InitInstance({clip}));
    EXPECT_TRUE(watch.shown.empty()) << watch.shown.front();
    EXPECT_TRUE(watch.Reported("clip.mp4"));
    EXPECT_EQ(GetImageViewer(), nullptr);
    (void)app.ExitInstance();
    (void)DeleteFolderTree(folder);
}

// "lumbra pipe.jpg" on a FIFO: the program says it is no regular file and ends, without ever
// opening it (which would wait for a writer that never comes).
TEST(ViewerStartTest, StartingOnAFifoSaysItIsNoRegularFileAndNeverOpensIt)
{
    testsupport::EnglishTexts english;
    CLumbraApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    const std::string folder = CreateTempFolder();
    WriteQuietStartSettings(app, folder);
    savertest::SaveSmallJpeg(folder + "/a.jpg");
    const testsupport::WatchedFifo pipe(folder + "/pipe.jpg");
    ASSERT_TRUE(pipe.Made());

    ViewerWatch watch;
    EXPECT_FALSE(app.InitInstance({folder + "/pipe.jpg"}));
    EXPECT_TRUE(watch.shown.empty()) << watch.shown.front();
    EXPECT_TRUE(
        watch.Reported("pipe.jpg", FormatResString(IDS_VIEWER_NOT_REGULAR_FILE, "pipe.jpg")));
    EXPECT_FALSE(pipe.Opened()) << "the FIFO was opened";
    EXPECT_EQ(GetImageViewer(), nullptr);
    (void)app.ExitInstance();
    (void)DeleteFolderTree(folder);
}
