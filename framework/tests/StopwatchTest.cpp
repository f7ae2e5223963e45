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
    CStopwatch watch;
    watch.Start();
    SleepMs(100);
    watch.Stop();
    EXPECT_EQ(watch.GetElapsedMs(), 0.0f);
    const float first = watch.GetTotalMs();
    EXPECT_GE(first, 99.0f);

    // A stopped watch does not count the time between periods.
    SleepMs(60);
    EXPECT_EQ(watch.GetTotalMs(), first);

    watch.Start();
    SleepMs(50);
    EXPECT_GE(watch.GetElapsedMs(), 49.0f);
    EXPECT_GE(watch.GetTotalMs(), first + 49.0f);
    watch.Stop();
    const float total = watch.GetTotalMs();
    EXPECT_GE(total, 149.0f);
    // Loose: a loaded machine may oversleep, but not by seconds.
    EXPECT_LT(total, 2000.0f);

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
