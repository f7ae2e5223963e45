// The progress bar of a loop of quick steps: the position counts at once while the bar is drawn
// at a limited pace, and the bar always catches up with the last position.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QThread>

#include "framework/ResourceUi.h"
#include "main/core/ui/ProgressDlg.h"
#include "platform/Resources.h"
#include "testsupport/EnglishTexts.h"

namespace {

bool WaitUntil(const std::function<bool()>& done, int milliseconds = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return done();
}

}  // namespace

TEST(ProgressBarPaceTest, BarCatchesUpWithEveryQuickStep)
{
    testsupport::EnglishTexts english;
    {
        CProgressDlg dlg(nullptr);
        dlg.SetRange(1000);
        dlg.ShowWindow();
        auto* bar = FindControl<QProgressBar>(dlg.GetWindow(), IDC_PROGRESS_BAR);
        ASSERT_NE(bar, nullptr);

        // The first step after a new range is drawn at once.
        dlg.SetPos(10);
        EXPECT_EQ(bar->value(), 10);
        // Steps in quick succession: each counts at once, and the bar ends at the last one.
        for (int position = 11; position <= 400; ++position) {
            dlg.SetPos(position);
            EXPECT_EQ(dlg.GetPos(), position);
        }
        dlg.OffsetPos(100);
        EXPECT_EQ(dlg.GetPos(), 500);
        EXPECT_TRUE(WaitUntil([&] { return bar->value() == 500; })) << bar->value();

        // A new range starts from nothing, drawn at once.
        dlg.SetRange(50);
        EXPECT_EQ(dlg.GetPos(), 0);
        EXPECT_EQ(bar->value(), 0);
        dlg.SetPos(80);  // kept inside the range
        EXPECT_EQ(dlg.GetPos(), 50);
        EXPECT_EQ(bar->value(), 50);

        dlg.Close();
        EXPECT_EQ(dlg.GetPos(), 0);
        // A step after closing reaches nothing.
        dlg.SetPos(5);
        EXPECT_EQ(dlg.GetPos(), 0);
    }
}
