/*
 * Checks the time-left arithmetic on its own and then the progress dialog that shows it. Tables of
 * elapsed times and positions go through CTimeLeftEstimator without a window, while the dialog
 * tests call CProgressDlg and read its controls by id. Time comes from a replaced clock in
 * milliseconds, except where the dialog's own periodic update is tested and real time passes in
 * the event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>

#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ProgressDlg.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"

namespace {

class ProgressDlgTest : public ::testing::Test
{
protected:
    void SetUp() override { m_parent.show(); }

    static QString TimeLeftText(const CProgressDlg& dlg)
    {
        return FindControl<QLabel>(dlg.GetWindow(), IDC_PROGRESS_TIME_LEFT)->text();
    }
    static void RunEventsFor(int milliseconds)
    {
        QElapsedTimer clock;
        clock.start();
        // Handles events instead of just sleeping, because Qt timers of this thread fire only
        // while its events are processed.
        while (clock.elapsed() < milliseconds)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    testsupport::EnglishTexts m_english;
    QWidget m_parent;
};

}  // namespace

struct EstimateStep
{
    int64_t elapsedMs;
    int position;
    std::optional<int64_t> totalMs;  // nothing: no estimate at this step
    int minutes;
    int seconds;
};

TEST(TimeLeftEstimatorTest, EstimatesAndKeepsTheTotalSteady)
{
    // The steps of one inner list share an estimator, so a later step depends on the total the
    // earlier ones left behind.
    const std::vector<std::vector<EstimateStep>> cases = {
        // Half way after 20 s: 40 s in total, 20 s left.
        {{20000, 50, 40000, 0, 20}},
        // Then 60 % after 30 s: 50 s differs from 40 s by at least 9 s, so it replaces it.
        {{20000, 50, 40000, 0, 20}, {30000, 60, 50000, 0, 20}},
        // Then 70 % after 30 s: 42.857 s is within 9 s of 40 s, which stays.
        {{20000, 50, 40000, 0, 20}, {30000, 70, 40000, 0, 10}},
        // Positions below 5 give nothing; the first estimate comes at 5.
        {{1000, 4, std::nullopt, 0, 0}, {2000, 5, 40000, 0, 38}},
        // At the upper limit: 00:00 whatever the estimate.
        {{20000, 50, 40000, 0, 20}, {25000, 100, 25000, 0, 0}},
        // Minutes are not limited to 59; an estimate behind the clock gives 0.
        {{4000000, 50, 8000000, 66, 40}},
        {{30000, 60, 50000, 0, 20}, {60000, 90, 50000, 0, 0}},
    };
    for (size_t c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        CTimeLeftEstimator estimator(0, 100);
        for (const EstimateStep& step : cases[c]) {
            const auto left = estimator.Update(step.elapsedMs, step.position);
            ASSERT_EQ(left.has_value(), step.totalMs.has_value());
            if (!left) continue;
            // The total is elapsed time times range over position: 2000 ms at position 5 of 100
            // gives 40000 ms, which leaves 38 s.
            EXPECT_EQ(estimator.TotalEstimateMs(), step.totalMs);
            // For 4000000 ms at half way, another 4000000 ms remain, which is 66 minutes and 40
            // seconds.
            EXPECT_EQ(left->minutes, step.minutes);
            EXPECT_EQ(left->seconds, step.seconds);
        }
    }
}

TEST_F(ProgressDlgTest, DisablesTheParentAndCancelOnlyRaisesAFlag)
{
    CProgressDlg dlg(&m_parent);
    QWidget* window = dlg.GetWindow();
    ASSERT_NE(window, nullptr);
    // Constructing the dialog is enough to disable the parent; ShowWindow has not been called yet.
    EXPECT_FALSE(m_parent.isEnabled());
    EXPECT_TRUE(window->isEnabled());
    dlg.ShowWindow();
    // Without StartTimeLeft there is no time-left row.
    EXPECT_FALSE(FindControl(window, IDC_PROGRESS_TIME_LEFT)->isVisible());

    auto* cancel = FindControl<QPushButton>(window, IDCANCEL);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(cancel->text(), "Cancel");
    EXPECT_FALSE(dlg.IsCancelled());
    cancel->click();
    EXPECT_TRUE(dlg.IsCancelled());
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_TRUE(window->isVisible());
    // Lowers the flag again, so that the next time it is raised can only come from closing the
    // window.
    dlg.ResetCancel();
    EXPECT_FALSE(dlg.IsCancelled());
    EXPECT_TRUE(cancel->isEnabled());
    // Escape and the close box act as Cancel and leave the dialog open.
    window->close();
    EXPECT_TRUE(dlg.IsCancelled());
    EXPECT_TRUE(window->isVisible());

    dlg.Close();
    EXPECT_EQ(dlg.GetWindow(), nullptr);
    EXPECT_TRUE(m_parent.isEnabled());
    dlg.SetText("after close");  // harmless without a window
    EXPECT_EQ(dlg.GetPos(), 0);
}

TEST_F(ProgressDlgTest, PositionsTextsAndPreview)
{
    CProgressDlg dlg(&m_parent);
    dlg.SetRange(200);
    dlg.SetPos(150);
    dlg.OffsetPos(10);
    EXPECT_EQ(dlg.GetPos(), 160);
    dlg.OffsetPos(100);  // kept inside the range
    EXPECT_EQ(dlg.GetPos(), 200);
    // A position below the range is raised to 0, just as one above it is lowered to the end.
    dlg.SetPos(-5);
    EXPECT_EQ(dlg.GetPos(), 0);

    dlg.ShowWindow();
    dlg.SetTextId(IDS_DONT_ASK_AGAIN);
    EXPECT_EQ(FindControl<QLabel>(dlg.GetWindow(), IDC_PROGRESS_TEXT)->text().toStdString(),
              LoadResString(IDS_DONT_ASK_AGAIN));

    QWidget* preview = FindControl(dlg.GetWindow(), IDC_PROGRESS_PREVIEW);
    QWidget* placeholder = FindControl(dlg.GetWindow(), IDC_PROGRESS_PLACEHOLDER);
    EXPECT_FALSE(preview->isVisible());
    EXPECT_TRUE(placeholder->isVisible());
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    dlg.SetPreviewImage(picture);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_FALSE(placeholder->isVisible());
    // A null image takes the preview away and brings the placeholder back, so exactly one of the
    // two is visible.
    dlg.SetPreviewImage(QImage());
    EXPECT_FALSE(preview->isVisible());
    EXPECT_TRUE(placeholder->isVisible());
}

TEST_F(ProgressDlgTest, TimeLeftLineFollowsTheEstimate)
{
    double now = 0;
    CProgressDlg dlg(&m_parent);
    // Set before StartTimeLeft, so that the start is read from this clock at 0 and later values of
    // now are the elapsed time.
    dlg.SetTimeSource([&] { return now; });
    dlg.SetRange(100);
    dlg.StartTimeLeft();
    dlg.ShowWindow();
    EXPECT_TRUE(FindControl(dlg.GetWindow(), IDC_PROGRESS_TIME_LEFT)->isVisible());
    EXPECT_EQ(dlg.TimeLeftLabel(), "Time left");
    const QString initial = TimeLeftText(dlg);

    dlg.SetPos(3);
    now = 5000;
    dlg.UpdateTimeLeft();
    EXPECT_EQ(TimeLeftText(dlg), initial);  // below position 5: the template text stays

    dlg.SetPos(50);
    now = 20000;
    dlg.UpdateTimeLeft();
    EXPECT_EQ(TimeLeftText(dlg), "Time left: 00:20");
    dlg.SetPos(70);
    // A new estimate would give about 29.9 s in total, more than 9 s away from the 40 s held, and
    // would change the text. The unchanged text shows that none was made.
    now = 20900;  // less than a second since the last estimate
    dlg.UpdateTimeLeft();
    EXPECT_EQ(TimeLeftText(dlg), "Time left: 00:20");
    // 30 s at position 70 gives about 42.9 s, close enough for the 40 s to stay, so 10 s are left.
    now = 30000;
    dlg.UpdateTimeLeft();
    EXPECT_EQ(TimeLeftText(dlg), "Time left: 00:10");
    dlg.SetPos(100);
    now = 31000;
    dlg.UpdateTimeLeft();
    EXPECT_EQ(TimeLeftText(dlg), "Time left: 00:00");
}

TEST_F(ProgressDlgTest, TheEstimateRunsOnTheUiThreadAndEndsWithTheDialog)
{
    int reads = 0;
    auto dlg = std::make_unique<CProgressDlg>(&m_parent);
    dlg->StartTimeLeft();
    dlg->ShowWindow();
    dlg->SetTimeSource([&] {
        ++reads;
        return 0.0;
    });
    // Nothing here calls UpdateTimeLeft, so the clock is read only by what the event loop runs.
    RunEventsFor(600);
    EXPECT_GT(reads, 0);
    dlg->Close();
    const int afterClose = reads;
    RunEventsFor(600);
    EXPECT_EQ(reads, afterClose);
    // Destroying the dialog after Close must not start the updates again either.
    dlg.reset();
    RunEventsFor(300);
    EXPECT_EQ(reads, afterClose);
}

TEST_F(ProgressDlgTest, ParentDestroyedFirst)
{
    auto parent = std::make_unique<QWidget>();
    CProgressDlg dlg(parent.get());
    dlg.StartTimeLeft();
    // The dialog's window goes together with its parent, so GetWindow must give null from here on
    // and the calls below must cope without a window.
    parent.reset();
    EXPECT_EQ(dlg.GetWindow(), nullptr);
    dlg.SetPos(10);
    dlg.UpdateTimeLeft();
    dlg.Close();
}
