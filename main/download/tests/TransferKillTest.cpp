// A download killed at any moment loses no picture: each source is either still on the card or
// complete at its target, and no file under a final name is cut short. The download runs in a
// child process (the helper program transfer_kill_child) that is killed with SIGKILL at a
// random point.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <thread>

#include "main/download/tests/TransferTestSupport.h"
#include "testsupport/BuildPaths.h"

extern char** environ;

using namespace transfertest;
namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 40;
constexpr size_t kFileSize = 1 << 20;

std::string Relative(int i)
{
    return "DCIM/10" + std::to_string(i % 3) + "CANON/IMG_" + std::to_string(1000 + i) + ".JPG";
}

// Starts the helper program that downloads the card into the destination. It inherits this
// program's private home and settings.
pid_t StartChild(const std::string& card, const std::string& destination, bool move)
{
    std::string program = testsupport::BinaryDir() + "/bin/transfer_kill_child";
    std::string cardArg = card;
    std::string destinationArg = destination;
    std::string action = move ? "move" : "copy";
    char* argv[] = {program.data(), cardArg.data(), destinationArg.data(), action.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    return pid;
}

int Wait(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

}  // namespace

TEST(TransferKill, KilledDownloadLosesNothing)
{
    const std::string root = Scratch("kill");
    const std::string card = root + "/card";
    const std::string out = root + "/out";
    std::map<std::string, std::string> contents;
    std::mt19937 random(std::random_device{}());
    for (int i = 0; i < kFiles; ++i) {
        std::string data(kFileSize, '\0');
        for (size_t at = 0; at + 4 <= data.size(); at += 4) {
            const uint32_t word = random();
            std::memcpy(&data[at], &word, 4);
        }
        contents[Relative(i)] = std::move(data);
    }
    auto restoreCard = [&] {
        for (const auto& [relative, data] : contents)
            if (!Exists(card + "/" + relative)) WriteText(card + "/" + relative, data);
    };
    restoreCard();

    // A whole run first: it must finish, and it tells how long a run takes.
    const auto start = std::chrono::steady_clock::now();
    const int status = Wait(StartChild(card, out, false));
    const auto whole = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const auto& [relative, data] : contents) ASSERT_EQ(ReadText(out + "/" + relative), data);

    const auto wholeMicroseconds =
        std::chrono::duration_cast<std::chrono::microseconds>(whole).count();
    const unsigned seed = std::random_device{}();
    std::mt19937 when(seed);
    for (int round = 0; round < 8; ++round) {
        const bool move = round % 2 == 1;
        fs::remove_all(out);
        restoreCard();
        const pid_t child = StartChild(card, out, move);
        ASSERT_GT(child, 0);
        const auto delay = std::uniform_int_distribution<long>(0, wholeMicroseconds)(when);
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        ::kill(child, SIGKILL);
        Wait(child);

        const std::string context = "seed " + std::to_string(seed) + " round " +
                                    std::to_string(round) + " after " + std::to_string(delay) +
                                    " us";
        for (const auto& [relative, data] : contents) {
            const std::string source = card + "/" + relative;
            if (Exists(source))
                EXPECT_EQ(ReadText(source), data) << relative << ", " << context;
            else
                EXPECT_EQ(ReadText(out + "/" + relative), data)
                    << relative << " is gone from the card, " << context;
        }
        if (!fs::exists(out)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(out)) {
            if (!entry.is_regular_file()) continue;
            const std::string name = entry.path().filename().string();
            if (name[0] == '.') continue;  // a copy still under its temporary name
            const std::string relative = fs::relative(entry.path(), out).string();
            ASSERT_TRUE(contents.count(relative)) << relative << ", " << context;
            EXPECT_EQ(ReadText(entry.path().string()), contents[relative])
                << relative << " is cut short, " << context;
        }
    }
}
