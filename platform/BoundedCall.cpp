/*
 * Runs the given work on its own thread while the caller sleeps on the shared state's condition
 * variable until the result is in or the deadline passes. The helper stores the result and sets
 * done under the state's mutex, then notifies, and the waiter rechecks done after each wake-up. A
 * finished helper is joined, a late one detached.
 */
#include "platform/BoundedCall.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <algorithm>
#include <system_error>
#include <thread>

namespace platform {

namespace {

using BoundedCallClock = std::chrono::steady_clock;

// How often a waiting event-loop thread paints and runs its timers.
constexpr std::chrono::milliseconds kPumpInterval{30};

bool OnEventLoopThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

}  // namespace

BoundedOutcome RunBounded(const std::shared_ptr<BoundedCallState>& state, std::function<int()> work,
                          std::chrono::milliseconds limit, Bound bound, int& result)
{
    std::thread helper;
    try {
        // The lambda holds its own shared_ptr, so the state outlives a waiter that gives up. An
        // exception leaving work would end the process.
        helper = std::thread([state, work = std::move(work)] {
            const int value = work();
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->result = value;
                state->done = true;
            }
            state->changed.notify_all();
        });
    } catch (const std::system_error&) {
        return BoundedOutcome::NoThread;
    }

    const bool pump = OnEventLoopThread();
    BoundedCallClock::time_point deadline = BoundedCallClock::now() + limit;
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!state->done) {
        // Progress is looked at before the deadline: with a Stall limit of 10 s, a Touch seen at 8
        // s moves the deadline to 18 s.
        if (state->updates != seen) {
            seen = state->updates;
            if (bound == Bound::Stall) deadline = BoundedCallClock::now() + limit;
        }
        const BoundedCallClock::time_point now = BoundedCallClock::now();
        if (now >= deadline) break;
        if (pump) {
            // The helper and Touch need the mutex while events run. done is then checked again,
            // because a notification sent meanwhile finds nobody waiting.
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            lock.lock();
            if (state->done) break;
            state->changed.wait_until(lock, std::min(deadline, now + kPumpInterval));
        } else {
            state->changed.wait_until(lock, deadline);
        }
    }
    if (!state->done) {
        // The helper keeps its state alive and may still look at it.
        state->abandoned = true;
        lock.unlock();
        helper.detach();
        return BoundedOutcome::TimedOut;
    }
    result = state->result;
    lock.unlock();
    helper.join();
    return BoundedOutcome::Finished;
}

}  // namespace platform
