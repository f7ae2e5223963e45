// A batch of settings saved in a hostile world: the disk is full when the batch is written, or
// the process is killed while it writes. The settings file is then the old one or the new one
// as a whole, never a mix, and the values read back say which.
#include "SettingsFixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>

#include "platform/AtomicFile.h"
#include "testsupport/FileSizeLimit.h"

using platform::RegValue;

namespace {

// The files of the settings folder that are left-over temporaries of a save.
int TemporariesBeside(const std::string& file)
{
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(file).parent_path()))
        if (platform::IsTemporaryBesideName(entry.path().filename().string())) ++count;
    return count;
}

// One generation of the settings: a tag and a payload big enough that writing the file takes
// a while, both of one generation.
void WriteGeneration(CqvApp& app, char generation, size_t size)
{
    app.WriteProfileStdString("Hostile", "Tag", std::string(1, generation));
    app.WriteProfileStdString("Hostile", "Payload", std::string(size, generation));
    app.WriteProfileInt("Hostile Two", "Number", static_cast<uint32_t>(generation));
}

}  // namespace

// The disk takes no more when the batch ends: the batch says so, the file is byte for byte the
// old one with no temporary beside it, and a later batch, with room again, saves everything.
TEST_F(SettingsTest, ABatchOnAFullDiskLeavesTheOldSettingsWhole)
{
    {
        CqvApp::SettingsBatch batch;
        WriteGeneration(app, 'a', 64 * 1024);
        EXPECT_TRUE(batch.End());
    }
    const std::string hive = platform::RegHiveFile(platform::RegRoot::CurrentUser);
    const std::string before = HiveText();
    {
        const testsupport::FileSizeLimit full(16 * 1024);
        CqvApp::SettingsBatch batch;
        WriteGeneration(app, 'b', 64 * 1024);
        EXPECT_FALSE(batch.End());
    }
    EXPECT_EQ(HiveText(), before);
    EXPECT_EQ(TemporariesBeside(hive), 0);
    EXPECT_EQ(app.GetProfileString("Hostile", "Tag", ""), "a");

    {
        CqvApp::SettingsBatch batch;
        WriteGeneration(app, 'c', 64 * 1024);
    }
    EXPECT_EQ(app.GetProfileString("Hostile", "Tag", ""), "c");
    EXPECT_EQ(app.GetProfileString("Hostile", "Payload", ""), std::string(64 * 1024, 'c'));
    EXPECT_EQ(app.GetProfileInt("Hostile Two", "Number", 0), static_cast<uint32_t>('c'));
}

// A process that saves batch after batch is killed at random moments: every time, the file
// holds one generation whole (tag, payload and the value of the other section agree), and the
// next save leaves no temporary of the killed ones behind.
TEST_F(SettingsTest, AKillDuringABatchLeavesTheOldOrTheNewSettings)
{
    constexpr size_t kPayload = 512 * 1024;
    // The kills fall anywhere within a save of the child, however fast this machine saves.
    const auto start = std::chrono::steady_clock::now();
    {
        CqvApp::SettingsBatch batch;
        WriteGeneration(app, 'a', kPayload);
    }
    const auto save = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    std::mt19937 random(12345);
    std::uniform_int_distribution<int64_t> delay(0, save / 2);
    std::set<std::string> seen;
    for (int round = 0; round < 16; ++round) {
        // The child tells of each save it finished; the kill comes after one or two of them,
        // so that the rounds end in both generations however loaded the machine is.
        int saved[2];
        ASSERT_EQ(::pipe(saved), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(saved[0]);
            for (int i = 0;; ++i) {
                {
                    CqvApp::SettingsBatch batch;
                    WriteGeneration(app, i % 2 ? 'b' : 'c', kPayload);
                }
                (void)!::write(saved[1], "s", 1);
            }
        }
        ::close(saved[1]);
        char byte = 0;
        for (int wait = 0; wait < 1 + round % 2; ++wait)
            ASSERT_EQ(::read(saved[0], &byte, 1), 1) << "round " << round;
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(child, SIGKILL);
        ::close(saved[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);

        const std::string tag = app.GetProfileString("Hostile", "Tag", "");
        ASSERT_EQ(tag.size(), 1u) << "round " << round;
        EXPECT_EQ(app.GetProfileString("Hostile", "Payload", ""), std::string(kPayload, tag[0]))
            << "round " << round;
        EXPECT_EQ(app.GetProfileInt("Hostile Two", "Number", 0), static_cast<uint32_t>(tag[0]))
            << "round " << round;
        seen.insert(tag);
    }
    // The kills came at different moments of the saves, not all before the first one ended.
    EXPECT_GE(seen.size(), 2u);
    {
        CqvApp::SettingsBatch batch;
        WriteGeneration(app, 'd', 16);
    }
    EXPECT_EQ(TemporariesBeside(platform::RegHiveFile(platform::RegRoot::CurrentUser)), 0);
    EXPECT_EQ(app.GetProfileString("Hostile", "Tag", ""), "d");
}
