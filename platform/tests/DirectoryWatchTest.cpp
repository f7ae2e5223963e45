#include "platform/DirectoryWatch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

using platform::DirectoryWatch;

TEST(DirectoryWatchTest, ReportsChangesOfTheFolderButNotOfItsSubfolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0755), 0);
    DirectoryWatch watch;
    ASSERT_TRUE(watch.Watch(folder));
    EXPECT_EQ(watch.Wait(0), DirectoryWatch::Result::Timeout);

    // Inside a subfolder: not reported.
    std::ofstream(folder + "/sub/inner.jpg") << "x";
    EXPECT_EQ(watch.Wait(50), DirectoryWatch::Result::Timeout);

    // Created, written, renamed, touched, deleted: each reported; one wait takes them all.
    std::ofstream(folder + "/a.jpg") << "x";
    EXPECT_EQ(watch.Wait(1000), DirectoryWatch::Result::Changed);
    EXPECT_EQ(watch.Wait(0), DirectoryWatch::Result::Timeout);
    ASSERT_EQ(std::rename((folder + "/a.jpg").c_str(), (folder + "/b.jpg").c_str()), 0);
    EXPECT_EQ(watch.Wait(1000), DirectoryWatch::Result::Changed);
    ASSERT_EQ(chmod((folder + "/b.jpg").c_str(), 0600), 0);
    EXPECT_EQ(watch.Wait(1000), DirectoryWatch::Result::Changed);
    ASSERT_EQ(unlink((folder + "/b.jpg").c_str()), 0);
    EXPECT_EQ(watch.Wait(1000), DirectoryWatch::Result::Changed);
}

TEST(DirectoryWatchTest, StopFromAnotherThreadEndsWaitsAndAnUnwatchableFolderWaitsForStopAlone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DirectoryWatch watch;
    EXPECT_FALSE(watch.Watch(dir.path().toStdString() + "/missing"));
    EXPECT_EQ(watch.Wait(20), DirectoryWatch::Result::Timeout);
    EXPECT_FALSE(watch.WaitForStop(20));

    std::thread stopper([&] { watch.Stop(); });
    EXPECT_EQ(watch.Wait(-1), DirectoryWatch::Result::Stopped);
    stopper.join();
    // The stop lasts.
    EXPECT_EQ(watch.Wait(-1), DirectoryWatch::Result::Stopped);
    EXPECT_TRUE(watch.WaitForStop(-1));
}

TEST(DirectoryWatchTest, WithoutAStopDescriptorNothingIsWatchedAndWaitsEndAtOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // No descriptors left while the watch is made: a low limit, and every number below it
    // taken.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    std::vector<int> fillers;
    std::unique_ptr<DirectoryWatch> watch;
    {
        rlimit low = old;
        low.rlim_cur = std::min<rlim_t>(256, old.rlim_max);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
        watch = std::make_unique<DirectoryWatch>();
        for (int fd : fillers) close(fd);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
    }
    EXPECT_FALSE(watch->Watch(dir.path().toStdString()));
    // Stop has nothing to raise, so a waiter must not wait for it (a limit here only keeps a
    // fault from hanging the test).
    watch->Stop();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(watch->Wait(3000), DirectoryWatch::Result::Stopped);
    EXPECT_TRUE(watch->WaitForStop(3000));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}
