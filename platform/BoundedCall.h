// A call that may hang on a device, run on a helper thread while the caller waits a bounded
// time: either for the whole call or for the time without any sign of progress. A call that
// runs out of time is left to finish on its own, so the caller never hangs with it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// How a call's time bound works: a fixed time for the whole call, or a time without any sign
// of progress (downloads and long listings, whose length depends on the data).
enum class Bound
{
    Total,
    Stall
};

// What one call on a helper thread shares with the thread that waits for it. The helper keeps
// it alive when the waiter gives up.
struct BoundedCallState
{
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    int result = 0;
    // How often the call showed progress.
    uint64_t updates = 0;
    // Set by whoever wants the call stopped early; the work looks at it where it can.
    std::atomic<bool> cancel{false};
    // Set when the waiter gave up: the work should stop as soon as it can.
    std::atomic<bool> abandoned{false};

    // The call made progress: a Bound::Stall wait starts again.
    void Touch()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++updates;
        }
        changed.notify_all();
    }
};

enum class BoundedOutcome
{
    Finished,  // the work returned; result holds what it gave
    TimedOut,  // the bound ran out; the helper runs on and sees state.abandoned
    NoThread   // no helper thread could be started; the work did not run
};

// Runs work on a helper thread while the calling thread waits, at most limit (or, with
// Bound::Stall, at most limit after the last Touch of state). On the application's main thread
// the wait keeps the windows painting (user input stays queued).
BoundedOutcome RunBounded(const std::shared_ptr<BoundedCallState>& state, std::function<int()> work,
                          std::chrono::milliseconds limit, Bound bound, int& result);

}  // namespace platform
