// "lumbra /quit" from a second start, handed to the resident instance (this test program, as
// start-up makes it) while the user's work is under way: a job with its progress window, a
// modal dialog with a question over it. The instance stops the job and waits for it, closes the
// dialogs as Cancel and the browser (which saves its settings), and its event loop returns
// normally, with code 0, instead of the process being cut off.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QProcess>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "framework/QvApp.h"
#include "main/app/MainWnd.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/core/ui/MessageBox.h"
#include "platform/InstanceChecker.h"
#include "testsupport/BuildPaths.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs "lumbra /quit" once ready() holds (polled on a thread of its own); notes whether that
// start ended well.
class QuitStart
{
public:
    explicit QuitStart(std::function<bool()> ready)
        : m_thread([this, ready = std::move(ready)] {
              for (int i = 0; i < 3000 && !ready(); ++i) std::this_thread::sleep_for(10ms);
              QProcess start;
              start.setProcessChannelMode(QProcess::MergedChannels);
              start.start(QString::fromStdString(testsupport::BinaryDir() + "/bin/lumbra"),
                          {"/quit"});
              m_ok = start.waitForFinished(60000) && start.exitStatus() == QProcess::NormalExit &&
                     start.exitCode() == 0;
              if (!m_ok) start.kill();
          })
    {
    }
    ~QuitStart()
    {
        if (m_thread.joinable()) m_thread.join();
    }
    bool Ended()
    {
        m_thread.join();
        return m_ok;
    }

private:
    std::atomic<bool> m_ok{false};
    std::thread m_thread;
};

class QuitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(testsupport::BinaryDir() + "/bin/lumbra"));
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        app.WriteProfileBool("General", "Wizard 3.1 Run", true);
        ASSERT_TRUE(wnd.Create());
        ASSERT_TRUE(checker.Activate());
        ASSERT_FALSE(checker.PreviousInstanceRunning());
        wnd.AttachInstanceChecker(&checker);
        ASSERT_TRUE(checker.PublishWindow());
    }
    void TearDown() override
    {
        // The event loop has returned: as at the program's end, the quit helper stands down.
        NotifyCleanExitStarted();
    }

    testsupport::EnglishTexts english;
    CqvApp app;
    CMainWnd wnd;
    platform::InstanceChecker checker{"lumbra instance checker"};
};

}  // namespace

// The job stops at the quit and is waited for: it still writes to its caller's data after it
// noticed the cancel, and the waiting call returns only after that.
TEST_F(QuitTest, QuitWhileAJobRunsStopsTheJobAndWaitsForIt)
{
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    bool returned = false;
    bool endedAtReturn = false;
    QTimer::singleShot(0, [&] {
        CJobProgressWindow job;
        int written = 0;  // the caller's data the job uses to the end
        job.Run([&job, &written, started, ended](CWorker::CJobContext& context) {
            job.OpenProgress(context, 100);
            *started = true;
            while (!context.IsCancelled()) std::this_thread::sleep_for(5ms);
            // The last step after the cancel takes a moment, as closing a file does.
            std::this_thread::sleep_for(300ms);
            written = 1;
            *ended = true;
        });
        returned = true;
        endedAtReturn = *ended && written == 1;
    });
    QuitStart quit([started] { return started->load(); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(quit.Ended());
    EXPECT_TRUE(returned);
    EXPECT_TRUE(endedAtReturn);
}

// A modal dialog with a question over it, and the browser open: the question is answered No, the
// dialog cancelled, and the browser closed, saving its folder, before the loop returns.
TEST_F(QuitTest, QuitWithADialogOpenClosesItAsCancelAndSavesAtTheEnd)
{
    const std::string folder = testsupport::PrivateHome() + "/quit-browse";
    fs::create_directories(folder);
    app.WriteProfileStdString("Image Browser", "Directory", "");
    int answer = 0;
    int dialogResult = -1;
    std::atomic<bool> questionShown = false;
    QTimer::singleShot(0, [&] { OpenImageBrowser(folder, ""); });
    QTimer::singleShot(0, [&] {
        // Shown over the browser once it is up, as the user opens a tool's dialog.
        ASSERT_TRUE(testsupport::SpinUntil([] { return IsImageBrowserVisible(); }, 30000));
        QDialog dialog(GetImageBrowser());
        QTimer::singleShot(0, &dialog, [&] {
            questionShown = true;
            answer = ShowMessageText(&dialog, "Replace the file?", MB_ICONQUESTION, MB_YESNO);
        });
        dialogResult = dialog.exec();
    });
    QuitStart quit([&] { return questionShown.load(); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(quit.Ended());
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(dialogResult, QDialog::Rejected);
    EXPECT_FALSE(IsImageBrowserVisible());
    std::string saved = app.GetProfileStdString("Image Browser", "Directory", "");
    if (!saved.empty() && saved.back() == '/') saved.pop_back();
    EXPECT_EQ(saved, folder);
}
