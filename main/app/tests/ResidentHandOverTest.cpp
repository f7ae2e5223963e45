// A resident instance and the second starts that hand it their requests: real lumbra processes
// start while the windows that earlier requests opened are still up, and the instance outlives
// every one of those windows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QImage>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include "framework/QvApp.h"
#include "main/core/ui/MessageBox.h"
#include "main/viewer/ui/ImageViewer.h"
#include "main/app/MainWnd.h"
#include "main/app/tests/BrowserCloser.h"
#include "testsupport/WindowCloser.h"
#include "main/download/ui/DownloadDlg.h"
#include "main/download/FileTransferer.h"
#include "platform/InstanceChecker.h"
#include "platform/Resources.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/BuildPaths.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;

using testsupport::SpinUntil;

namespace {

std::string HandOverWindowName(QWidget* window)
{
    if (qobject_cast<CDownloadDlg*>(window)) return "download window";
    return window->metaObject()->className() + (": " + WindowCloser::MessageText(window));
}

// Starts lumbra with the arguments on threads of their own and notes how each one ended. A
// start that has not ended after a minute is killed and counts as failed, with what it wrote,
// so that a start that stays up fails the test instead of holding it forever.
class SecondStarts
{
public:
    // folder: the working folder of the start (empty: this process's).
    void Start(std::vector<std::string> arguments, std::string folder = {})
    {
        m_threads.emplace_back([this, arguments = std::move(arguments), folder] {
            QStringList list;
            for (const std::string& argument : arguments) list << QString::fromStdString(argument);
            QProcess start;
            start.setProcessChannelMode(QProcess::MergedChannels);
            if (!folder.empty()) start.setWorkingDirectory(QString::fromStdString(folder));
            start.start(QString::fromStdString(testsupport::BinaryDir() + "/bin/lumbra"), list);
            const bool ended = start.waitForStarted(10000) && start.waitForFinished(60000);
            if (!ended) {
                start.kill();
                start.waitForFinished(5000);
            }
            const bool failed =
                !ended || start.exitStatus() != QProcess::NormalExit || start.exitCode() != 0;
            if (failed)
                ADD_FAILURE() << "lumbra " << list.join(' ').toStdString()
                              << (ended ? " failed" : " did not end") << ":\n"
                              << start.readAll().toStdString();
            m_failed += failed;
            ++m_ended;
        });
    }
    int Ended() const { return m_ended; }
    int Failed() const { return m_failed; }
    ~SecondStarts()
    {
        for (std::thread& thread : m_threads) thread.join();
    }

private:
    std::vector<std::thread> m_threads;
    std::atomic<int> m_ended{0};
    std::atomic<int> m_failed{0};
};

// The resident instance's settings as a user's are after the first start: empty, the camera
// set-up wizard already run.
void PrepareResident(CqvApp& app)
{
    ASSERT_TRUE(fs::exists(testsupport::BinaryDir() + "/bin/lumbra"));
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    app.WriteProfileBool("General", "Wizard 3.1 Run", true);
}

}  // namespace

TEST(ResidentHandOverTest, FiveStartsAtOnceThatEachOpenAWindowLeaveTheInstanceRunning)
{
    testsupport::EnglishTexts english;
    CqvApp app;
    PrepareResident(app);
    if (HasFatalFailure()) return;
    app.WriteProfileBool("Transfer", "Auto Download", false);
    app.WriteProfileInt("Camera", "Type", CameraMassStorage);
    const std::string root = testsupport::PrivateHome() + "/resident";
    for (const char* folder : {"/card/DCIM", "/one", "/two", "/three"})
        fs::create_directories(root + folder);

    // The resident instance as start-up makes it: the hidden main window takes the requests.
    CMainWnd wnd;
    ASSERT_TRUE(wnd.Create());
    platform::InstanceChecker checker("lumbra instance checker");
    ASSERT_TRUE(checker.Activate());
    ASSERT_FALSE(checker.PreviousInstanceRunning());
    wnd.AttachInstanceChecker(&checker);
    ASSERT_TRUE(checker.PublishWindow());

    // The user leaves each window up until its start has long ended, then closes it.
    WindowCloser user(HandOverWindowName, 400);
    BrowserCloser browserUser(400);
    {
        SecondStarts starts;
        starts.Start({"/browse", root + "/one"});
        starts.Start({"/download", root + "/card/DCIM"});
        starts.Start({"/browse", root + "/two"});
        starts.Start({"/download", root + "/card/DCIM"});
        starts.Start({"/browse"});
        // Browse requests that come while the browser is up are shown in the same window.
        EXPECT_TRUE(SpinUntil(
            [&] {
                return user.Seen().size() == 2 && !browserUser.Seen().empty() &&
                       starts.Ended() == 5 && !IsImageBrowserVisible();
            },
            30000));
        EXPECT_EQ(starts.Failed(), 0);
    }
    EXPECT_EQ(user.Seen(), (std::vector<std::string>{"download window", "download window"}));
    // The browser keeps the folder it showed last, with its trailing separator.
    std::string folder = app.GetProfileStdString("Image Browser", "Directory", "");
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    EXPECT_TRUE(folder == root + "/one" || folder == root + "/two") << folder;

    // The instance is still there for the next start. A request of the five that came while the
    // browser was closing may still be served after the five ended (it waits for the close), so
    // the browser may show once more before this start's folder: the start is seen in its folder.
    {
        SecondStarts starts;
        starts.Start({"/browse", root + "/three"});
        auto three = [&] {
            for (std::string shown : browserUser.Seen()) {
                if (!shown.empty() && shown.back() == '/') shown.pop_back();
                if (shown == root + "/three") return true;
            }
            return false;
        };
        EXPECT_TRUE(SpinUntil([&] { return three() && starts.Ended() == 1; }, 30000));
        EXPECT_EQ(starts.Failed(), 0);
    }
}

// A second start from another working folder names files and folders from there: "lumbra
// rel.jpg" shows and deletes the picture of its own folder, and "lumbra /browse ." browses its
// own folder, never the resident instance's.
TEST(ResidentHandOverTest, RelativePathsNameWhatTheyNameInTheSecondStartsFolder)
{
    testsupport::EnglishTexts english;
    CqvApp app;
    PrepareResident(app);
    if (HasFatalFailure()) return;
    const std::string root = testsupport::PrivateHome() + "/relative";
    fs::remove_all(root);
    const std::string residentFolder = root + "/A", startFolder = root + "/B";
    for (const std::string& folder : {residentFolder, startFolder}) {
        fs::create_directories(folder);
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(folder == residentFolder ? Qt::red : Qt::blue);
        ASSERT_TRUE(picture.save(QString::fromStdString(folder + "/rel.jpg")));
    }

    // The resident instance works in a folder of its own.
    const fs::path before = fs::current_path();
    ASSERT_EQ(chdir(residentFolder.c_str()), 0);
    struct Back
    {
        fs::path folder;
        ~Back() { fs::current_path(folder); }
    } back{before};
    CMainWnd wnd;
    ASSERT_TRUE(wnd.Create());
    platform::InstanceChecker checker("lumbra instance checker");
    ASSERT_TRUE(checker.Activate());
    ASSERT_FALSE(checker.PreviousInstanceRunning());
    wnd.AttachInstanceChecker(&checker);
    ASSERT_TRUE(checker.PublishWindow());

    // The user deletes the picture the viewer shows for good, answering Yes.
    ScopedMessageBoxResponder yes([](const MessageBoxRequest&) {
        return MessageBoxResponse{IDYES, false};
    });
    std::vector<std::string> viewed;
    QTimer viewerUser;
    QObject::connect(&viewerUser, &QTimer::timeout, [&] {
        CImageViewer* viewer = GetImageViewer();
        if (!viewer || !viewer->isVisible() || viewer->GetShownPath().empty()) return;
        viewed.push_back(viewer->GetShownPath());
        QTest::keyClick(viewer, Qt::Key_Delete, Qt::ShiftModifier);
        if (viewer->isVisible()) viewer->CloseViewer();
    });
    viewerUser.start(20);
    {
        SecondStarts starts;
        starts.Start({"rel.jpg"}, startFolder);
        EXPECT_TRUE(SpinUntil([&] { return starts.Ended() == 1 && !viewed.empty(); }, 30000));
        EXPECT_EQ(starts.Failed(), 0);
    }
    viewerUser.stop();
    EXPECT_EQ(viewed, std::vector<std::string>{startFolder + "/rel.jpg"});
    EXPECT_EQ(app.GetProfileStdString("Full-screen Viewing", "Source", ""),
              startFolder + "/rel.jpg");
    EXPECT_FALSE(fs::exists(startFolder + "/rel.jpg"));
    EXPECT_TRUE(fs::exists(residentFolder + "/rel.jpg"));

    BrowserCloser browserUser(200);
    {
        SecondStarts starts;
        starts.Start({"/browse", "."}, startFolder);
        EXPECT_TRUE(SpinUntil([&] { return starts.Ended() == 1 && browserUser.Seen().size() == 1; },
                              30000));
        EXPECT_EQ(starts.Failed(), 0);
    }
    ASSERT_EQ(browserUser.Seen().size(), 1u);
    std::string shown = browserUser.Seen()[0];
    if (!shown.empty() && shown.back() == '/') shown.pop_back();
    EXPECT_EQ(shown, startFolder);
    std::string stored = app.GetProfileStdString("Image Browser", "Directory", "");
    if (!stored.empty() && stored.back() == '/') stored.pop_back();
    EXPECT_EQ(stored, startFolder);
}
