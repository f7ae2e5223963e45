// Program, XDG, private temporary and work folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/Paths.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/BuildPaths.h"

using testsupport::ScopedEnv;

namespace {

std::string MakeFolder(const std::string& name, mode_t mode)
{
    const std::string path = testsupport::PrivateHome() + "/" + name;
    mkdir(path.c_str(), mode);
    chmod(path.c_str(), mode);
    return path;
}

}  // namespace

TEST(Paths, ProgramAndBuildTree)
{
    const std::string program = platform::ProgramPath();
    EXPECT_EQ(program, platform::ProgramFolder() + "/lumbra_platform_tests");
    char binary[PATH_MAX];
    ASSERT_NE(realpath(testsupport::BinaryDir().c_str(), binary), nullptr);
    EXPECT_EQ(platform::ProgramFolder(), std::string(binary) + "/bin");
    EXPECT_EQ(platform::ShareFolder(), std::string(binary) + "/share/lumbra");
    EXPECT_TRUE(platform::IsBuildTree());
}

TEST(Paths, XdgFoldersWithDefaults)
{
    const std::string home = testsupport::PrivateHome();
    EXPECT_EQ(platform::HomeFolder(), home);
    EXPECT_EQ(platform::ConfigHome(), home + "/.config");
    EXPECT_EQ(platform::DataHome(), home + "/.local/share");
    EXPECT_EQ(platform::UserDataFolder(), home + "/.local/share/dravelux/lumbra");
    {
        ScopedEnv data("XDG_DATA_HOME", nullptr);
        ScopedEnv cache("XDG_CACHE_HOME", "relative/cache");
        ScopedEnv config("XDG_CONFIG_HOME", "/elsewhere/config/");
        EXPECT_EQ(platform::DataHome(), home + "/.local/share");
        // A relative value is not a base folder (XDG): the default applies.
        EXPECT_EQ(platform::CacheHome(), home + "/.cache");
        EXPECT_EQ(platform::ConfigHome(), "/elsewhere/config");
    }
    EXPECT_EQ(platform::PicturesFolder(), home + "/Pictures");
    EXPECT_EQ(platform::DocumentsFolder(), home + "/Documents");
    EXPECT_EQ(platform::DesktopFolder(), home + "/Desktop");
    EXPECT_EQ(platform::MusicFolder(), home + "/Music");
    EXPECT_EQ(platform::VideosFolder(), home + "/Videos");
}

TEST(Paths, PrivateTempFolderUnderRuntimeDir)
{
    const std::string runtime = MakeFolder("runtime-ok", 0700);
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.c_str());
    const std::string folder = platform::PrivateTempFolder();
    EXPECT_EQ(folder, runtime + "/lumbra");
    struct stat info = {};
    ASSERT_EQ(lstat(folder.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(platform::PrivateTempFolder(), folder);
}

TEST(Paths, PrivateTempFolderRefusesAPlantedLinkOrOpenFolder)
{
    const std::string target = MakeFolder("planted-target", 0700);
    const std::string runtime = MakeFolder("runtime-planted", 0700);
    ASSERT_EQ(symlink(target.c_str(), (runtime + "/lumbra").c_str()), 0);
    ScopedEnv env("XDG_RUNTIME_DIR", runtime.c_str());
    // The fallback goes to the system temporary folder: keep it inside the test's home.
    ScopedEnv tmpdir("TMPDIR", MakeFolder("fallback-temp", 01777).c_str());

    const std::string folder = platform::PrivateTempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder, runtime + "/lumbra");
    EXPECT_TRUE(platform::IsPrivateFolder(folder));
    EXPECT_FALSE(platform::IsPrivateFolder(runtime + "/lumbra/"));
    char resolved[PATH_MAX];
    ASSERT_NE(realpath(folder.c_str(), resolved), nullptr);
    EXPECT_NE(std::string(resolved), target);
    // The fallback folder is kept for later calls rather than made anew each time.
    EXPECT_EQ(platform::PrivateTempFolder(), folder);

    // A real folder that others may read is not private either.
    const std::string openRuntime = MakeFolder("runtime-open", 0700);
    MakeFolder("runtime-open/lumbra", 0755);
    ScopedEnv openEnv("XDG_RUNTIME_DIR", openRuntime.c_str());
    EXPECT_NE(platform::PrivateTempFolder(), openRuntime + "/lumbra");
    EXPECT_TRUE(platform::IsPrivateFolder(platform::PrivateTempFolder()));
}

TEST(Paths, PrivateTempFolderWithoutRuntimeDir)
{
    const std::string temp = MakeFolder("systemp", 01777);
    ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    ScopedEnv tmpdir("TMPDIR", temp.c_str());
    const std::string expected = temp + "/lumbra-" + std::to_string(geteuid());
    EXPECT_EQ(platform::PrivateTempFolder(), expected);
    EXPECT_TRUE(platform::IsPrivateFolder(expected));
}

// Work files live on disk under the user's cache folder, in a folder only this user can reach;
// a link or an open folder planted in its place is not taken for it.
TEST(Paths, WorkFolderIsAPrivateFolderUnderTheCache)
{
    const std::string cache = MakeFolder("cache-work", 0755);
    ScopedEnv env("XDG_CACHE_HOME", cache.c_str());
    const std::string folder = platform::WorkFolder();
    EXPECT_EQ(folder, cache + "/dravelux/lumbra/work");
    EXPECT_TRUE(platform::IsPrivateFolder(folder));

    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "planted link" : "open folder");
        const std::string planted = MakeFolder(link ? "cache-linked" : "cache-open", 0755);
        MakeFolder((link ? "cache-linked" : "cache-open") + std::string("/dravelux"), 0700);
        MakeFolder((link ? "cache-linked" : "cache-open") + std::string("/dravelux/lumbra"), 0700);
        const std::string target = MakeFolder(link ? "work-target" : "cache-open/x", 0700);
        if (link)
            ASSERT_EQ(symlink(target.c_str(), (planted + "/dravelux/lumbra/work").c_str()), 0);
        else
            MakeFolder("cache-open/dravelux/lumbra/work", 0755);
        ScopedEnv plantedEnv("XDG_CACHE_HOME", planted.c_str());
        const std::string used = platform::WorkFolder();
        EXPECT_NE(used, planted + "/dravelux/lumbra/work");
        EXPECT_TRUE(platform::IsPrivateFolder(used)) << used;
        char resolved[PATH_MAX];
        ASSERT_NE(realpath(used.c_str(), resolved), nullptr);
        EXPECT_NE(std::string(resolved), target);
    }
}

TEST(Paths, WorkNamesCarryTheirProcess)
{
    const std::string self = std::to_string(getpid());
    EXPECT_EQ(platform::WorkNamePattern("qv"), "qv" + self + "-XXXXXX");
    const struct
    {
        const char* name;
        const char* prefix;
        long owner;
    } cases[] = {{"qv1234-aB3dE9", "qv", 1234},
                 {"qv1234-aB3dE9.tmp", "qv", 1234},
                 {"player-77-xxxxxx", "player-", 77},
                 {"qv1234-aB3dE9x", "qv", 0},
                 {"qv1234-aB3", "qv", 0},
                 {"qvAbC123", "qv", 0},
                 {"qv123456", "qv", 0},
                 {"qv-aB3dE9", "qv", 0},
                 {"qv0-aB3dE9", "qv", 0},
                 {"holiday", "qv", 0},
                 {"qv12-aB/dE9", "qv", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(platform::WorkNameOwner(c.name, c.prefix), c.owner) << c.name;
}

// What a killed run left goes; a live process's work, a link, and names not ours stay.
TEST(Paths, AbandonedWorkFilesOfGoneProcessesGo)
{
    const std::string cache = MakeFolder("cache-sweep", 0700);
    ScopedEnv env("XDG_CACHE_HOME", cache.c_str());
    const std::string work = platform::WorkFolder();
    ASSERT_FALSE(work.empty());
    // A process number no process can have: one above the kernel's highest pid_max (a reaped
    // child's number may be handed out again while the test runs).
    constexpr long kAbovePidMaxLimit = 4 * 1024 * 1024 + 1;
    ASSERT_EQ(::kill(pid_t(kAbovePidMaxLimit), 0), -1);
    ASSERT_EQ(errno, ESRCH);
    const std::string dead = std::to_string(kAbovePidMaxLimit);
    const std::string live = std::to_string(getpid());
    const std::string parent = std::to_string(getppid());

    const std::string outside = MakeFolder("sweep-outside", 0700);
    ASSERT_TRUE(std::ofstream(outside + "/keep.jpg") << "keep");
    const auto makeFolder = [&](const std::string& name) {
        const std::string path = work + "/" + name;
        EXPECT_EQ(mkdir(path.c_str(), 0700), 0) << name;
        EXPECT_TRUE(std::ofstream(path + "/part.bin") << "work");
    };
    makeFolder("qv" + dead + "-AbCdEf");
    makeFolder("player-" + dead + "-GhIjKl");
    ASSERT_TRUE(std::ofstream(work + "/qv" + dead + "-MnOpQr.tmp") << "work");
    makeFolder("qv" + live + "-StUvWx");
    makeFolder("qv" + parent + "-StUvWx");
    makeFolder("holiday");
    makeFolder("qv" + dead + "-AbCdEf-mine");
    ASSERT_EQ(symlink(outside.c_str(), (work + "/qv" + dead + "-LnKlNk").c_str()), 0);
    // An old run's folder in the runtime folder goes too.
    const std::string runtime = platform::PrivateTempFolder();
    ASSERT_EQ(mkdir((runtime + "/player-" + dead + "-OlDrUn").c_str(), 0700), 0);

    EXPECT_EQ(platform::RemoveAbandonedWorkFiles(), 4);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(work))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left,
              (std::set<std::string>{"qv" + live + "-StUvWx", "qv" + parent + "-StUvWx", "holiday",
                                     "qv" + dead + "-AbCdEf-mine", "qv" + dead + "-LnKlNk"}));
    EXPECT_FALSE(std::filesystem::exists(runtime + "/player-" + dead + "-OlDrUn"));
    EXPECT_TRUE(std::filesystem::exists(outside + "/keep.jpg"));
    EXPECT_TRUE(std::filesystem::exists(work + "/qv" + live + "-StUvWx/part.bin"));
}
