// Whole files read at once: every failure is an answer (errno), never an exception or a wait.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "platform/FileContents.h"

namespace {

TEST(FileContents, ReadsRegularFilesAndRefusesEverythingElse)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    std::ofstream(folder + "/picture.txt", std::ios::binary) << std::string("a\0b", 3);
    ASSERT_EQ(::mkfifo((folder + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("picture.txt", (folder + "/link").c_str()), 0);

    EXPECT_EQ(platform::ReadFileContents(folder + "/picture.txt"), std::string("a\0b", 3));
    EXPECT_EQ(platform::ReadFileContents(folder + "/link"), std::string("a\0b", 3));
    // A file of the kernel's, whose size says 0.
    const std::optional<std::string> stat = platform::ReadFileContents("/proc/self/stat");
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->substr(0, std::to_string(::getpid()).size()), std::to_string(::getpid()));

    const struct
    {
        std::string path;
        uint64_t limit;
        int error;
    } refused[] = {
        {folder, UINT64_MAX, EISDIR},            // a read of a folder throws from a stream
        {folder + "/fifo", UINT64_MAX, EINVAL},  // nobody writes: never waited on
        {folder + "/missing", UINT64_MAX, ENOENT},
        {folder + "/picture.txt", 2, EFBIG},
    };
    for (const auto& each : refused) {
        SCOPED_TRACE(each.path);
        errno = 0;
        EXPECT_FALSE(platform::ReadFileContents(each.path, each.limit));
        EXPECT_EQ(errno, each.error);
    }
}

}  // namespace
