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

#include "framework/QvApp.h"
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
    void Start(std::vector<std::string> arguments)
    {
        m_threads.emplace_back([this, arguments = std::move(arguments)] {
            QStringList list;
            for (const std::string& argument : arguments) list << QString::fromStdString(argument);
            QProcess start;
            start.setProcessChannelMode(QProcess::MergedChannels);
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

}  // namespace

TEST(ResidentHandOverTest, FiveStartsAtOnceThatEachOpenAWindowLeaveTheInstanceRunning)
{
    testsupport::EnglishTexts english;
    ASSERT_TRUE(fs::exists(testsupport::BinaryDir() + "/bin/lumbra"));
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    app.WriteProfileBool("General", "Wizard 3.1 Run", true);
    app.WriteProfileBool("Transfer", "Auto Download", false);
    app.WriteProfileInt("Camera", "Type", CameraMassStorage);
    const std::string root = testsupport::PrivateHome() + "/resident";
    for (const char* folder : {"/card/DCIM", "/one", "/two"}) fs::create_directories(root + folder);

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

    // The instance is still there for the next start.
    {
        SecondStarts starts;
        const size_t before = browserUser.Seen().size();
        starts.Start({"/browse"});
        EXPECT_TRUE(SpinUntil(
            [&] { return browserUser.Seen().size() == before + 1 && starts.Ended() == 1; }, 30000));
        EXPECT_EQ(starts.Failed(), 0);
    }
}
