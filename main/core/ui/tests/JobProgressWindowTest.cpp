// A long command under the progress window as the user meets it: the window shows over its
// disabled owner with the job's text, every way of cancelling it stops the job soon, and the
// finishing step runs on the window's thread once the window has closed.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "framework/ResourceUi.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ProgressDlg.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/UserInput.h"

using testsupport::SpinUntil;

namespace {

class JobProgressWindowTest : public ::testing::Test
{
protected:
    void SetUp() override { m_owner.show(); }

    // The job's loop until it is cancelled, at most a few seconds so a lost cancel fails.
    static void WorkUntilCancelled(CWorker::CJobContext& context)
    {
        for (int i = 0; i < 1000 && !context.IsCancelled(); ++i) QThread::msleep(5);
    }

    testsupport::EnglishTexts m_english;
    QWidget m_owner;
};

}  // namespace

TEST_F(JobProgressWindowTest, ShowsTheJobOverItsDisabledOwnerAndFinishesOnceTheWindowIsGone)
{
    CJobProgressWindow job;
    std::string text;
    bool ownerDisabled = false, windowGoneAtFinish = false, ownerBackAtFinish = false;
    int finished = 0;
    ASSERT_TRUE(job.Start(
        &m_owner, 3,
        [&](CWorker::CJobContext& context) {
            job.ShowText(context, "b.jpg");
            // Runs after the text line's post: the window's thread takes them in order.
            (void)context.Call([&] {
                text = FindControl<QLabel>(job.ProgressWindow(), IDC_PROGRESS_TEXT)
                           ->text()
                           .toStdString();
                ownerDisabled = !m_owner.isEnabled();
            });
            context.ReportProgress(3, 3);
        },
        [&] {
            ++finished;
            windowGoneAtFinish = job.ProgressWindow() == nullptr;
            ownerBackAtFinish = m_owner.isEnabled();
        }));
    ASSERT_NE(job.ProgressWindow(), nullptr);
    EXPECT_TRUE(job.ProgressWindow()->isVisible());
    EXPECT_EQ(FindControl<QProgressBar>(job.ProgressWindow(), IDC_PROGRESS_BAR)->maximum(), 3);
    EXPECT_TRUE(job.IsRunning());
    // One job at a time: a second start does nothing.
    EXPECT_FALSE(job.Start(&m_owner, 1, [](CWorker::CJobContext&) { FAIL(); }));

    ASSERT_TRUE(SpinUntil([&] { return !job.IsRunning(); }));
    EXPECT_EQ(text, "b.jpg");
    EXPECT_TRUE(ownerDisabled);
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(windowGoneAtFinish);
    EXPECT_TRUE(ownerBackAtFinish);
}

TEST_F(JobProgressWindowTest, EveryWayOfCancellingTheWindowStopsTheJobAndStillFinishes)
{
    const std::vector<std::pair<const char*, void (*)(QWidget*)>> ways = {
        {"button", [](QWidget* window) { FindControl<QPushButton>(window, IDCANCEL)->click(); }},
        {"Escape", [](QWidget* window) { QTest::keyClick(window, Qt::Key_Escape); }},
        {"close box", [](QWidget* window) { window->close(); }},
    };
    for (const auto& [name, cancel] : ways) {
        SCOPED_TRACE(name);
        CJobProgressWindow job;
        std::atomic<bool> running = false, sawCancel = false;
        bool finished = false;
        const auto start = [&] {
            running = sawCancel = finished = false;
            return job.Start(
                &m_owner, 1,
                [&](CWorker::CJobContext& context) {
                    running = true;
                    WorkUntilCancelled(context);
                    sawCancel = context.IsCancelled();
                },
                [&] { finished = true; });
        };
        // At once, mostly before the worker has taken the job up (it is then dropped unrun) ...
        ASSERT_TRUE(start());
        cancel(job.ProgressWindow());
        ASSERT_TRUE(SpinUntil([&] { return finished; }));
        EXPECT_FALSE(job.IsRunning());
        // ... and while it runs.
        ASSERT_TRUE(start());
        ASSERT_TRUE(SpinUntil([&] { return running.load(); }));
        cancel(job.ProgressWindow());
        ASSERT_TRUE(SpinUntil([&] { return finished; }));
        EXPECT_TRUE(sawCancel);
        EXPECT_FALSE(job.IsRunning());
        EXPECT_EQ(job.ProgressWindow(), nullptr);
        EXPECT_TRUE(m_owner.isEnabled());
    }
}

TEST_F(JobProgressWindowTest, RunWaitsForAJobThatOpensAndClosesItsOwnWindow)
{
    CJobProgressWindow job(&m_owner);
    std::vector<std::string> events;
    job.SetProgressWindowHandler([&](bool shown) {
        events.push_back(shown ? "window shows" : "window closed");
        // The handler comes while the window exists, before it shows, and after it is gone.
        EXPECT_EQ(job.ProgressWindow() != nullptr && !job.ProgressWindow()->isVisible(), shown);
    });
    int maximum = 0;
    job.Run([&](CWorker::CJobContext& context) {
        // Nothing shows until the job knows its count.
        (void)context.Call([&] { events.push_back(job.ProgressWindow() ? "early" : "counting"); });
        job.OpenProgress(context, 4);
        (void)context.Call([&] {
            maximum = FindControl<QProgressBar>(job.ProgressWindow(), IDC_PROGRESS_BAR)->maximum();
            events.push_back(m_owner.isEnabled() ? "owner enabled" : "owner disabled");
        });
        for (int i = 0; i < 4; ++i) job.Step(context);
        job.CloseProgress(context);
        (void)context.Call([&] { events.push_back("job ends"); });
    });
    events.push_back("run returned");
    EXPECT_EQ(maximum, 4);
    EXPECT_EQ(events, (std::vector<std::string>{"counting", "window shows", "owner disabled",
                                                "window closed", "job ends", "run returned"}));
    EXPECT_FALSE(job.IsRunning());
    EXPECT_TRUE(m_owner.isEnabled());
}

TEST_F(JobProgressWindowTest, DestroyingItCancelsAndJoinsTheJobWithoutFinishing)
{
    auto job = std::make_unique<CJobProgressWindow>();
    std::atomic<bool> jobRunning = false, jobReturned = false;
    bool finished = false;
    ASSERT_TRUE(job->Start(
        &m_owner, 1,
        [&](CWorker::CJobContext& context) {
            jobRunning = true;
            WorkUntilCancelled(context);
            jobReturned = true;
        },
        [&] { finished = true; }));
    ASSERT_TRUE(SpinUntil([&] { return jobRunning.load(); }));
    job.reset();
    EXPECT_TRUE(jobReturned);
    EXPECT_TRUE(m_owner.isEnabled());
    QCoreApplication::processEvents();
    EXPECT_FALSE(finished);
}
