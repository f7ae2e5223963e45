// The transition runner as its windows use it: a run to its end, a stop in the middle (its end
// never reported, nothing drawn after, the pictures free at once), input that comes while a stop
// is waited for (held back, then handled in its order), and a runner destroyed mid-run.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "imaging/transitions/TransitionRunner.h"
#include "imaging/transitions/tests/TransitionTestSupport.h"
#include "testsupport/UserInput.h"

using transition_test::Bgr;
using transition_test::Solid;

namespace {

// Runs the application's events until done() or the ceiling (a guard against a hang, not a
// measure).
bool SpinUntil(const std::function<bool()>& done, int ceilingMs = 20000)
{
    return testsupport::SpinUntil(done, ceilingMs);
}

// Notes each key it gets, and whether the runner was waiting then.
class KeyLog : public QObject
{
public:
    explicit KeyLog(const bool& waiting) : m_waiting(waiting) {}
    struct Got
    {
        int key;
        bool duringWait;
    };
    std::vector<Got> got;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress) return QObject::event(event);
        got.push_back({static_cast<QKeyEvent*>(event)->key(), m_waiting});
        return true;
    }

private:
    const bool& m_waiting;
};

class TransitionRunnerTest : public ::testing::Test
{
protected:
    // A cross-fade between two solid pictures, seconds long.
    void StartFade(CTransitionRunner& runner, float seconds)
    {
        bool enabled[kBuiltInTransitionCount] = {};
        enabled[0] = true;
        runner.StartRandom(Solid(160, 120, {200, 0, 0}), m_to.get(), enabled, seconds,
                           [this](bool completed) { m_ends.push_back(completed); });
    }

    QWidget m_window;
    std::unique_ptr<CqvImage> m_to = Solid(160, 120, {0, 0, 200});
    std::vector<bool> m_ends;
};

}  // namespace

TEST_F(TransitionRunnerTest, ARunToItsEndReportsOnceAndLeavesTheNewPicture)
{
    CTransitionRunner runner(&m_window);
    StartFade(runner, 0.2f);
    EXPECT_TRUE(runner.Running());
    ASSERT_TRUE(SpinUntil([&] { return !runner.Running(); }));
    SpinUntil([] { return false; }, 50);  // nothing more comes
    EXPECT_EQ(m_ends, std::vector<bool>{true});
    EXPECT_GT(runner.FrameCount(), 1);
    EXPECT_TRUE(runner.LatestInfo().final);
    QImage frame;
    QRect rect;
    ASSERT_TRUE(runner.LatestFrame(frame, rect));
    EXPECT_EQ(rect, QRect(0, 0, 160, 120));
    EXPECT_EQ(transition_test::PixelOf(frame, 80, 60), (Bgr{0, 0, 200}));
}

TEST_F(TransitionRunnerTest, AStoppedRunIsNeverReportedAndDrawsNothingMore)
{
    for (const bool wait : {false, true}) {
        SCOPED_TRACE(wait);
        m_ends.clear();
        CTransitionRunner runner(&m_window);
        StartFade(runner, 60.0f);
        ASSERT_TRUE(SpinUntil([&] { return runner.FrameCount() >= 2; }));
        if (wait) {
            runner.Wait();
            // The run has left the pictures: the window may change them now.
            m_to = Solid(160, 120, {0, 200, 0});
        } else {
            runner.Stop();
        }
        EXPECT_FALSE(runner.Running());
        const int frames = runner.FrameCount();
        SpinUntil([] { return false; }, 100);
        EXPECT_EQ(runner.FrameCount(), frames);
        EXPECT_TRUE(m_ends.empty());
        EXPECT_FALSE(runner.LatestInfo().final);

        // The next run starts from nothing kept and reports its own end.
        StartFade(runner, 0.05f);
        ASSERT_TRUE(SpinUntil([&] { return !runner.Running(); }));
        EXPECT_EQ(m_ends, std::vector<bool>{true});
        EXPECT_TRUE(runner.LatestInfo().final);
    }
}

// Keys that reach the window while a stop is waited for wait too: none is handled in the
// middle of the stop, none is lost, and they come in their order once the wait is over.
TEST_F(TransitionRunnerTest, InputDuringTheWaitIsHeldBackAndHandledAfterInOrder)
{
    bool waiting = false;
    KeyLog window(waiting);
    CTransitionRunner runner(&m_window);
    StartFade(runner, 60.0f);
    ASSERT_TRUE(SpinUntil([&] { return runner.FrameCount() >= 1; }));
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Escape})
        QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    waiting = true;
    runner.Wait();
    waiting = false;
    EXPECT_TRUE(window.got.empty());
    ASSERT_TRUE(SpinUntil([&] { return window.got.size() == 2; }));
    EXPECT_EQ(window.got[0].key, Qt::Key_Right);
    EXPECT_EQ(window.got[1].key, Qt::Key_Escape);
    EXPECT_FALSE(window.got[0].duringWait);
    EXPECT_FALSE(window.got[1].duringWait);
}

// A run that something handled during the wait starts is stopped too: when the wait returns,
// no run reads the pictures.
TEST_F(TransitionRunnerTest, ARunStartedDuringTheWaitIsStoppedBeforeItReturns)
{
    CTransitionRunner runner(&m_window);
    StartFade(runner, 60.0f);
    ASSERT_TRUE(SpinUntil([&] { return runner.FrameCount() >= 1; }));
    bool restarted = false;
    QMetaObject::invokeMethod(
        &m_window,
        [&] {
            restarted = true;
            StartFade(runner, 60.0f);
        },
        Qt::QueuedConnection);
    runner.Wait();
    EXPECT_TRUE(restarted);
    EXPECT_FALSE(runner.Running());
    m_to.reset();  // under the address sanitizer, a run still reading it would be caught
    SpinUntil([] { return false; }, 100);
    EXPECT_TRUE(m_ends.empty());
}

TEST_F(TransitionRunnerTest, DestroyingTheRunnerMidRunEndsItWithoutAReport)
{
    {
        CTransitionRunner runner(&m_window);
        StartFade(runner, 60.0f);
        ASSERT_TRUE(SpinUntil([&] { return runner.FrameCount() >= 1; }));
    }
    m_to.reset();
    SpinUntil([] { return false; }, 100);
    EXPECT_TRUE(m_ends.empty());
}
