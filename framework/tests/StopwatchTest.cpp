#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "framework/Stopwatch.h"

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(StopwatchTest, NewWatchIsStoppedAtZero)
{
    CStopwatch watch;
    EXPECT_EQ(watch.GetElapsedMs(), 0.0f);
    EXPECT_EQ(watch.GetTotalMs(), 0.0f);
    watch.Stop();
    EXPECT_EQ(watch.GetTotalMs(), 0.0f);
}

TEST(StopwatchTest, TotalsAddUpOverStoppedPeriods)
{
    // The time the watch ran, as seen from outside: its total never exceeds it, however late
    // this thread runs.
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) {
        return static_cast<float>(std::chrono::duration<double, std::milli>(d).count());
    };
    CStopwatch watch;
    auto before = Clock::now();
    watch.Start();
    SleepMs(100);
    watch.Stop();
    float outside = ms(Clock::now() - before);
    EXPECT_EQ(watch.GetElapsedMs(), 0.0f);
    const float first = watch.GetTotalMs();
    EXPECT_GE(first, 99.0f);

    // A stopped watch does not count the time between periods.
    SleepMs(60);
    EXPECT_EQ(watch.GetTotalMs(), first);

    before = Clock::now();
    watch.Start();
    SleepMs(50);
    EXPECT_GE(watch.GetElapsedMs(), 49.0f);
    EXPECT_GE(watch.GetTotalMs(), first + 49.0f);
    watch.Stop();
    outside += ms(Clock::now() - before);
    const float total = watch.GetTotalMs();
    EXPECT_GE(total, 149.0f);
    // The pause between the periods is not in the total.
    EXPECT_LE(total, outside + 0.5f);

    watch.Start();
    watch.Reset();
    EXPECT_EQ(watch.GetTotalMs(), 0.0f);
    EXPECT_EQ(watch.GetElapsedMs(), 0.0f);
}

TEST(StopwatchTest, RestartWhileRunningBeginsANewPeriod)
{
    CStopwatch watch;
    watch.Start();
    SleepMs(30);
    // Counted from the second start: never more than the time since just before it, however
    // late this thread runs (from the first start it would be at least 30 ms more).
    const auto beforeRestart = std::chrono::steady_clock::now();
    watch.Start();
    const float elapsed = watch.GetElapsedMs();
    const float sinceBefore = static_cast<float>(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - beforeRestart)
            .count());
    EXPECT_LE(elapsed, sinceBefore);
}

}  // namespace
