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

// Why a file gives no bytes, found without waiting: the system's reason, 0 for what is no file
// at all (nobody writes to the FIFO: it is never waited on), nothing for a file that reads.
TEST(FileContents, AReadFailureIsToldWithItsCauseWithoutWaiting)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    std::ofstream(folder + "/picture.jpg", std::ios::binary) << "bytes";
    ASSERT_EQ(::mkfifo((folder + "/fifo.jpg").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("picture.jpg", (folder + "/link.jpg").c_str()), 0);
    ASSERT_EQ(::symlink("missing.jpg", (folder + "/dangling.jpg").c_str()), 0);
    const struct
    {
        std::string name;
        std::optional<int> failure;
    } cases[] = {
        {"picture.jpg", std::nullopt}, {"link.jpg", std::nullopt}, {"fifo.jpg", 0},
        {"missing.jpg", ENOENT},       {"dangling.jpg", ENOENT},   {"", EISDIR},
    };
    for (const bool wholeFile : {false, true})
        for (const auto& each : cases) {
            SCOPED_TRACE(each.name + (wholeFile ? " (whole file)" : ""));
            EXPECT_EQ(platform::FileReadFailure(folder + "/" + each.name, wholeFile), each.failure);
        }
}

// A user's file opened as fopen opens it, except that what is no regular file is refused at once
// (nobody writes to the FIFO: it is never waited on); a regular file opened without waiting reads
// and writes as usual.
TEST(FileContents, OpensRegularFilesAsFopenAndRefusesTheRestAtOnce)
{
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    std::ofstream(folder + "/picture.jpg", std::ios::binary) << "bytes";
    ASSERT_EQ(::mkfifo((folder + "/fifo.jpg").c_str(), 0600), 0);

    std::FILE* read = platform::OpenRegularFile(folder + "/picture.jpg");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(::fcntl(::fileno(read), F_GETFL) & O_NONBLOCK, 0);
    char bytes[8] = {};
    EXPECT_EQ(std::fread(bytes, 1, sizeof bytes, read), 5u);
    EXPECT_EQ(std::string(bytes), "bytes");
    std::fclose(read);
    std::FILE* change = platform::OpenRegularFile(folder + "/picture.jpg", "r+b");
    ASSERT_NE(change, nullptr);
    EXPECT_EQ(std::fwrite("B", 1, 1, change), 1u);
    EXPECT_EQ(std::fclose(change), 0);
    EXPECT_EQ(platform::ReadFileContents(folder + "/picture.jpg"), "Bytes");

    const struct
    {
        std::string name;
        const char* mode;
        int error;
    } refused[] = {
        {"fifo.jpg", "rb", EINVAL},    {"fifo.jpg", "r+b", EINVAL},   {"", "rb", EISDIR},
        {"missing.jpg", "rb", ENOENT}, {"picture.jpg", "wb", EINVAL},
    };
    for (const auto& each : refused) {
        SCOPED_TRACE(each.name + " " + each.mode);
        errno = 0;
        EXPECT_EQ(platform::OpenRegularFile(folder + "/" + each.name, each.mode), nullptr);
        EXPECT_EQ(errno, each.error);
    }
}

}  // namespace
