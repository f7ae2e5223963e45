#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "framework/Worker.h"
#include "testsupport/Ceilings.h"

namespace {

using namespace std::chrono_literals;

// Spins until flag is set, at most half a minute, so a fault fails the test instead of hanging.
void AwaitFlag(const std::atomic<bool>& flag)
{
    for (int i = 0; i < 30000 && !flag.load(); ++i) std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(flag.load());
}

bool OnMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

TEST(WorkerTest, JobsRunInOrderAndDeliverResultsAndProgressOnTheReceiverThread)
{
    QObject receiver;
    CWorker worker;
    std::vector<int> results;
    bool allOnMainThread = true;
    std::atomic<bool> jobOnMainThread = false;
    for (int i = 0; i < 20; ++i) {
        worker.Schedule(&receiver, [&, i](CWorker::CJobContext& context) {
            if (OnMainThread()) jobOnMainThread = true;
            context.Post([&, i] {
                allOnMainThread = allOnMainThread && OnMainThread();
                results.push_back(i);
            });
        });
    }
    // Progress arrives coalesced, never backwards, and the last report is never lost.
    std::vector<std::pair<int, int>> reports;
    worker.Schedule(
        &receiver,
        [](CWorker::CJobContext& context) {
            for (int i = 1; i <= 1000; ++i) context.ReportProgress(i, 1000);
        },
        [&](int position, int range) {
            allOnMainThread = allOnMainThread && OnMainThread();
            reports.emplace_back(position, range);
        });

    ASSERT_TRUE(worker.Wait(10000));
    EXPECT_FALSE(worker.IsBusy());
    EXPECT_FALSE(jobOnMainThread.load());
    EXPECT_TRUE(allOnMainThread);
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) expected[i] = i;
    // Everything posted by finished jobs has run when the wait returns.
    EXPECT_EQ(results, expected);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), std::make_pair(1000, 1000));
    for (size_t i = 1; i < reports.size(); ++i) EXPECT_LE(reports[i - 1].first, reports[i].first);
}

TEST(WorkerTest, WaitOnAWorkerThatIsAlreadyIdleDeliversWhatItsJobsPosted)
{
    QObject receiver;
    CWorker worker;
    for (const int timeoutMs : {-1, 0, 1000}) {
        bool delivered = false;
        worker.Schedule(&receiver, [&](CWorker::CJobContext& context) {
            context.Post([&] { delivered = true; });
        });
        while (worker.IsBusy()) std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(worker.Wait(timeoutMs)) << timeoutMs;
        EXPECT_TRUE(delivered) << timeoutMs;
    }
}

TEST(WorkerTest, CancelStopsTheRunningJobDropsQueuedJobsAndTheirUndeliveredResults)
{
    QObject receiver;
    CWorker worker;
    std::atomic<bool> posted = false;
    std::atomic<bool> sawCancel = false;
    std::atomic<int> queuedRan = 0;
    bool earlyResultDelivered = false;
    worker.Schedule(&receiver, [&](CWorker::CJobContext& context) {
        context.Post([&] { earlyResultDelivered = true; });
        posted = true;
        while (!context.IsCancelled()) std::this_thread::sleep_for(1ms);
        sawCancel = true;
        // Posts after cancel go nowhere.
        context.Post([&] { earlyResultDelivered = true; });
        context.ReportProgress(1, 1);
    });
    for (int i = 0; i < 5; ++i)
        worker.Schedule(&receiver, [&](CWorker::CJobContext&) { ++queuedRan; });
    AwaitFlag(posted);
    // The result posted before the cancel is still queued for this thread: it must not run.
    worker.Cancel();
    ASSERT_TRUE(worker.Wait(10000));
    EXPECT_TRUE(sawCancel.load());
    EXPECT_EQ(queuedRan.load(), 0);
    EXPECT_FALSE(earlyResultDelivered);

    // The worker goes on with jobs scheduled after the cancel.
    bool laterDelivered = false;
    worker.Schedule(&receiver, [&](CWorker::CJobContext& context) {
        EXPECT_FALSE(context.IsCancelled());
        context.Post([&] { laterDelivered = true; });
    });
    ASSERT_TRUE(worker.Wait(10000));
    EXPECT_TRUE(laterDelivered);
}

TEST(WorkerTest, DeliveryToADestroyedReceiverIsDropped)
{
    CWorker worker;
    auto receiver = std::make_unique<QObject>();
    std::atomic<bool> firstPosted = false;
    std::atomic<bool> receiverGone = false;
    std::atomic<int> callResult = -1;
    bool delivered = false;
    worker.Schedule(
        receiver.get(),
        [&](CWorker::CJobContext& context) {
            // Queued while the receiver lives, destroyed before delivery.
            context.Post([&] { delivered = true; });
            context.ReportProgress(1, 2);
            firstPosted = true;
            while (!receiverGone) std::this_thread::sleep_for(1ms);
            // Posted after the receiver is gone.
            context.Post([&] { delivered = true; });
            callResult = context.Call([&] { delivered = true; }) ? 1 : 0;
        },
        [&](int, int) { delivered = true; });
    AwaitFlag(firstPosted);
    receiver.reset();
    receiverGone = true;
    ASSERT_TRUE(worker.Wait(10000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
    // The blocked call is let go instead of waiting for a receiver that will never answer.
    EXPECT_EQ(callResult.load(), 0);
}

TEST(WorkerTest, WaitOnTheUiThreadServesCallsOfTheJob)
{
    // The job needs the UI thread twice before it can finish; a blocking wait would hang here.
    QObject receiver;
    CWorker worker;
    std::atomic<int> answered = 0;
    int uiValue = 0;
    bool timerRan = false;
    QTimer::singleShot(0, [&] { timerRan = true; });
    worker.Schedule(&receiver, [&](CWorker::CJobContext& context) {
        for (int i = 1; i <= 2; ++i) {
            int seen = 0;
            if (context.Call([&] { seen = ++uiValue; }) && seen == i) ++answered;
        }
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(worker.Wait(10000));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(answered.load(), 2);
    EXPECT_TRUE(timerRan);
}

TEST(WorkerTest, WaitTimesOutWhileBusyOnTheUiThreadAndOnOtherThreads)
{
    CWorker worker;
    std::atomic<bool> release = false;
    worker.Schedule(nullptr, [&](CWorker::CJobContext&) {
        while (!release) std::this_thread::sleep_for(1ms);
    });
    EXPECT_FALSE(worker.Wait(50));
    EXPECT_TRUE(worker.IsBusy());
    bool otherThreadResult = true;
    std::thread([&] { otherThreadResult = worker.Wait(50); }).join();
    EXPECT_FALSE(otherThreadResult);

    std::thread releaser([&] {
        std::this_thread::sleep_for(50ms);
        release = true;
    });
    bool idleSeenElsewhere = false;
    std::thread([&] { idleSeenElsewhere = worker.Wait(10000); }).join();
    releaser.join();
    EXPECT_TRUE(idleSeenElsewhere);
    EXPECT_TRUE(worker.Wait(0));
}

// The application quitting ends every local loop at once; a wait must still last until its job
// has ended (the job uses the waiting caller's data), and serve the job's calls meanwhile.
TEST(WorkerTest, AWaitOutlastsTheApplicationQuittingAndServesTheJobsCalls)
{
    QObject receiver;
    CWorker worker;
    std::atomic<bool> quitSent = false;
    std::atomic<bool> done = false;
    bool called = false;
    bool waited = false;
    bool doneAtReturn = false;
    QTimer::singleShot(0, [&] {
        worker.Schedule(&receiver, [&](CWorker::CJobContext& context) {
            AwaitFlag(quitSent);
            std::this_thread::sleep_for(100ms);
            (void)context.Call([&] { called = true; });
            done = true;
        });
        QTimer::singleShot(10, [&] {
            QCoreApplication::quit();
            quitSent = true;
        });
        waited = worker.Wait();
        doneAtReturn = done;
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(waited);
    EXPECT_TRUE(doneAtReturn);
    EXPECT_TRUE(called);
}

TEST(WorkerTest, AJobWaitingForItsOwnWorkerAndAFailingJobDoNotStopIt)
{
    QObject receiver;
    CWorker worker;
    std::atomic<int> selfWait = -1;
    worker.Schedule(&receiver, [&](CWorker::CJobContext&) { selfWait = worker.Wait(10000); });
    worker.Schedule(&receiver, [](CWorker::CJobContext&) { throw std::runtime_error("broken"); });
    bool after = false;
    worker.Schedule(&receiver,
                    [&](CWorker::CJobContext& context) { context.Post([&] { after = true; }); });
    ASSERT_TRUE(worker.Wait(10000));
    EXPECT_EQ(selfWait.load(), 0);
    EXPECT_TRUE(after);
}

TEST(WorkerTest, APoolRunsJobsAtTheSameTime)
{
    // Each job waits for all three to have started: only parallel threads get past the latch.
    CWorker worker(3);
    std::latch started(3);
    std::atomic<int> finished = 0;
    for (int i = 0; i < 3; ++i) {
        worker.Schedule(nullptr, [&](CWorker::CJobContext&) {
            started.count_down();
            started.wait();
            ++finished;
        });
    }
    ASSERT_TRUE(worker.Wait(10000));
    EXPECT_EQ(finished.load(), 3);
}

TEST(WorkerTest, DestructionCancelsRunningAndBlockedJobsAndJoins)
{
    QObject receiver;
    std::atomic<bool> pollerRunning = false;
    std::atomic<bool> caller = false;
    std::atomic<bool> pollerEnded = false;
    std::atomic<int> callResult = -1;
    std::atomic<bool> queuedRan = false;
    bool callbackRan = false;
    auto worker = std::make_unique<CWorker>(2);
    worker->Schedule(&receiver, [&](CWorker::CJobContext& context) {
        pollerRunning = true;
        while (!context.IsCancelled()) std::this_thread::sleep_for(1ms);
        pollerEnded = true;
    });
    worker->Schedule(&receiver, [&](CWorker::CJobContext& context) {
        caller = true;
        // Blocks: this thread runs no event loop until the worker is gone.
        callResult = context.Call([&] { callbackRan = true; }) ? 1 : 0;
    });
    worker->Schedule(&receiver, [&](CWorker::CJobContext&) { queuedRan = true; });
    AwaitFlag(pollerRunning);
    AwaitFlag(caller);
    std::this_thread::sleep_for(20ms);

    QElapsedTimer clock;
    clock.start();
    worker.reset();
    EXPECT_LT(clock.elapsed(), testsupport::kAtOnceCeilingMs);
    EXPECT_TRUE(pollerEnded.load());
    EXPECT_EQ(callResult.load(), 0);
    EXPECT_FALSE(queuedRan.load());
    // The call queued before the destruction stays dropped.
    QCoreApplication::processEvents();
    EXPECT_FALSE(callbackRan);
}

}  // namespace
