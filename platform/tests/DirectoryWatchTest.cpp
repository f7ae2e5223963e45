#include "platform/DirectoryWatch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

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
