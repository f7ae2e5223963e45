// Program, XDG, private temporary and work folders.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/MachineMark.h"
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

// This machine's part of a work name, as WorkNamePattern writes it: "-0a1b2c3d-".
std::string ThisMachinePart()
{
    const std::string pattern = platform::WorkNamePattern("qv");
    const size_t first = pattern.find('-');
    return pattern.substr(first, pattern.rfind('-') - first + 1);
}

// The same part of another machine's names: its digits differ from this machine's.
std::string OtherMachinePart()
{
    std::string other = ThisMachinePart();
    other[1] = other[1] == '0' ? '1' : '0';
    return other;
}

// A folder that belongs to another user and that this process may write into, as a run of root
// with a user's environment meets the user's folders: given to nobody (65534) when the test
// runs as root, else the system's temporary folder, which is root's.
std::string AnotherUsersFolder(const std::string& name)
{
    if (::geteuid() != 0) return "/tmp";
    const std::string path = MakeFolder(name, 0700);
    EXPECT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    return path;
}

// Runs check in a child process (for the environment and rights it changes) and answers its
// exit code: 0 when every check held, else the number of the one that failed.
int InChild(const std::function<int()>& check)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) ::_exit(check());
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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

// Without a runtime folder (ssh, su, cron) the usual name lies in the shared temporary folder,
// where another user may make it first, as a folder or a link: the start is not stopped for it,
// and every process of the user finds the same folder of its own in its cache.
TEST(Paths, AnotherUsersFolderInTheSharedTemporaryFolderLocksNobodyOut)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a folder of another user's";
    const uid_t user = 65534, other = 4243;
    const std::string temp = MakeFolder("shared-temp", 01777);
    const std::string home = MakeFolder("sq-home", 0700);
    ASSERT_EQ(::chown(home.c_str(), user, user), 0);
    const std::string top = testsupport::PrivateHome();
    struct stat topInfo = {};
    ASSERT_EQ(::stat(top.c_str(), &topInfo), 0);
    ::chmod(top.c_str(), 0711);
    const std::string squatted = temp + "/lumbra-" + std::to_string(user);
    const std::string cache = home + "/.cache";

    // What the user's process finds: its folder, whether that is private, and whether the
    // start would stop for files of another user's.
    const auto asUser = [&](std::string* said) {
        int out[2];
        if (::pipe(out) != 0) return -1;
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(out[0]);
            if (::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0)
                ::_exit(100);
            ::setenv("HOME", home.c_str(), 1);
            ::unsetenv("XDG_RUNTIME_DIR");
            ::setenv("TMPDIR", temp.c_str(), 1);
            ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
            const std::string folder = platform::PrivateTempFolder();
            const std::string text = folder +
                                     (platform::IsPrivateFolder(folder) ? " private" : " open") +
                                     (platform::OwnFilesOfAnotherUser().empty() ? "" : " foreign");
            (void)!::write(out[1], text.data(), text.size());
            ::_exit(0);
        }
        ::close(out[1]);
        char buffer[1024];
        ssize_t got = 0;
        said->clear();
        while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) said->append(buffer, size_t(got));
        ::close(out[0]);
        int status = 0;
        if (::waitpid(child, &status, 0) != child) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string expected =
        cache + "/dravelux/lumbra/run-" + platform::MachineMark() + " private";
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link made first" : "a folder made first");
        std::filesystem::remove_all(squatted);
        if (link) {
            ASSERT_EQ(::symlink(home.c_str(), squatted.c_str()), 0);
            ASSERT_EQ(::lchown(squatted.c_str(), other, other), 0);
        } else {
            ASSERT_EQ(::mkdir(squatted.c_str(), 0700), 0);
            ASSERT_EQ(::chown(squatted.c_str(), other, other), 0);
        }
        std::string said;
        EXPECT_EQ(asUser(&said), 0);
        EXPECT_EQ(said, expected);
        // A second start finds the same folder, where the first one's socket is.
        EXPECT_EQ(asUser(&said), 0);
        EXPECT_EQ(said, expected);
    }
    ::chmod(top.c_str(), topInfo.st_mode & 07777);
}

// Run by the test below as a program of its own that ends as the program does: with the usual
// name taken and no cache of its own, the process makes a folder for itself alone.
TEST(Paths, DISABLED_AFolderOfTheProcessAlone)
{
    const char* temp = std::getenv("LUMBRA_TEST_SHARED_TEMP");
    const char* cache = std::getenv("LUMBRA_TEST_OTHERS_CACHE");
    ASSERT_TRUE(temp && cache);
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", temp, 1);
    ::setenv("XDG_CACHE_HOME", cache, 1);
    const std::string folder = platform::PrivateTempFolder();
    ASSERT_TRUE(platform::IsPrivateFolder(folder)) << folder;
    ASSERT_TRUE(std::ofstream(folder + "/lumbra-instance-checker.lock") << "lock");
    std::printf("folder: %s\n", folder.c_str());
}

// The folder of the process alone is gone when the process ends.
TEST(Paths, AFolderOfTheProcessAloneGoesWithIt)
{
    if (::geteuid() != 0) GTEST_SKIP() << "only root can make a folder of another user's";
    const uid_t other = 4243;
    const std::string temp = MakeFolder("shared-temp-alone", 01777);
    const std::string squatted = temp + "/lumbra-" + std::to_string(::geteuid());
    ASSERT_EQ(::mkdir(squatted.c_str(), 0700), 0);
    ASSERT_EQ(::chown(squatted.c_str(), other, other), 0);
    const std::string othersCache = MakeFolder("others-cache-alone", 0755);
    ASSERT_EQ(::chown(othersCache.c_str(), other, other), 0);

    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        ::dup2(out[1], 1);
        ::setenv("LUMBRA_TEST_SHARED_TEMP", temp.c_str(), 1);
        ::setenv("LUMBRA_TEST_OTHERS_CACHE", (othersCache + "/cache").c_str(), 1);
        const std::string program = platform::ProgramPath();
        ::execl(program.c_str(), program.c_str(), "--gtest_also_run_disabled_tests",
                "--gtest_filter=Paths.DISABLED_AFolderOfTheProcessAlone", nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    std::string output;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, size_t(got));
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    const size_t at = output.find("folder: ");
    ASSERT_NE(at, std::string::npos) << output;
    const std::string folder = output.substr(at + 8, output.find('\n', at) - at - 8);
    EXPECT_EQ(folder.rfind(squatted + "-", 0), 0u) << folder;
    EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
    EXPECT_FALSE(std::filesystem::exists(othersCache + "/cache"));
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

TEST(Paths, WorkNamesCarryTheirProcessAndMachine)
{
    const std::string self = std::to_string(getpid());
    const std::string here = ThisMachinePart();
    ASSERT_EQ(here.size(), 10u);
    EXPECT_EQ(platform::WorkNamePattern("qv"), "qv" + self + here + "XXXXXX");
    const std::string other = OtherMachinePart();
    const struct
    {
        std::string name;
        const char* prefix;
        long owner;
    } cases[] = {{"qv1234" + here + "aB3dE9", "qv", 1234},
                 {"qv1234" + here + "aB3dE9.tmp", "qv", 1234},
                 {"player-77" + here + "xxxxxx", "player-", 77},
                 // Another machine's process numbers are not this machine's to judge, nor
                 // those of a name that says no machine.
                 {"qv1234" + other + "aB3dE9", "qv", 0},
                 {"qv1234-aB3dE9", "qv", 0},
                 {"qv1234" + here + "aB3dE9x", "qv", 0},
                 {"qv1234" + here + "aB3", "qv", 0},
                 {"qvAbC123", "qv", 0},
                 {"qv123456", "qv", 0},
                 {"qv" + here + "aB3dE9", "qv", 0},
                 {"qv0" + here + "aB3dE9", "qv", 0},
                 {"holiday", "qv", 0},
                 {"qv12" + here + "aB/dE9", "qv", 0}};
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
    const std::string here = ThisMachinePart();
    makeFolder("qv" + dead + here + "AbCdEf");
    makeFolder("player-" + dead + here + "GhIjKl");
    ASSERT_TRUE(std::ofstream(work + "/qv" + dead + here + "MnOpQr.tmp") << "work");
    makeFolder("qv" + live + here + "StUvWx");
    makeFolder("qv" + parent + here + "StUvWx");
    makeFolder("holiday");
    makeFolder("qv" + dead + here + "AbCdEf-mine");
    // The cache is shared with another machine (an NFS home): a process number that is free
    // here may be a live process there.
    const std::string otherMachine = "qv" + dead + OtherMachinePart() + "NfSoNe";
    makeFolder(otherMachine);
    ASSERT_EQ(symlink(outside.c_str(), (work + "/qv" + dead + here + "LnKlNk").c_str()), 0);
    // An old run's folder in the runtime folder goes too.
    const std::string runtime = platform::PrivateTempFolder();
    ASSERT_EQ(mkdir((runtime + "/player-" + dead + here + "OlDrUn").c_str(), 0700), 0);

    EXPECT_EQ(platform::RemoveAbandonedWorkFiles(), 4);
    std::set<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(work))
        left.insert(entry.path().filename().string());
    EXPECT_EQ(left,
              (std::set<std::string>{"qv" + live + here + "StUvWx", "qv" + parent + here + "StUvWx",
                                     "holiday", "qv" + dead + here + "AbCdEf-mine", otherMachine,
                                     "qv" + dead + here + "LnKlNk"}));
    EXPECT_FALSE(std::filesystem::exists(runtime + "/player-" + dead + here + "OlDrUn"));
    EXPECT_TRUE(std::filesystem::exists(outside + "/keep.jpg"));
    EXPECT_TRUE(std::filesystem::exists(work + "/qv" + live + here + "StUvWx/part.bin"));
    EXPECT_TRUE(std::filesystem::exists(work + "/" + otherMachine + "/part.bin"));
}

// A process of root that works with a user's cache and runtime folder (their variables kept)
// makes nothing in them: the user could neither change nor remove it, and would find the names
// their own runs need taken.
TEST(Paths, NoFolderIsMadeInAnotherUsersFolders)
{
    const std::string cacheParent = AnotherUsersFolder("others-cache");
    const std::string cache = cacheParent + "/cache-" + std::to_string(getpid());
    const std::string runtime = AnotherUsersFolder("others-runtime");
    const std::string temp = MakeFolder("own-temp", 01777);
    const int result = InChild([&] {
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::setenv("TMPDIR", temp.c_str(), 1);
        const std::string privateFolder = platform::PrivateTempFolder();
        if (privateFolder != temp + "/lumbra-" + std::to_string(geteuid())) return 1;
        const std::string work = platform::WorkFolder();
        if (work != privateFolder) return 2;
        if (std::filesystem::exists(cache)) return 3;
        return 0;
    });
    EXPECT_EQ(result, 0);
    if (::geteuid() == 0) {
        EXPECT_TRUE(std::filesystem::is_empty(runtime));
    }
}

// sudo -E: root with the user's home takes its own home and leaves the user's alone; anyone
// else stays where they are.
TEST(Paths, RootLeavesAnotherUsersHome)
{
    const std::string home = AnotherUsersFolder("others-home");
    const std::string runtime = AnotherUsersFolder("others-runtime-left");
    const std::string cookie = home + "/.Xauthority";
    if (::geteuid() == 0) {
        ASSERT_TRUE(std::ofstream(cookie) << "cookie");
    }
    const int result = InChild([&] {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::unsetenv("XAUTHORITY");
        const std::string left = platform::LeaveAnotherUsersHome();
        if (::geteuid() != 0) return left.empty() && platform::HomeFolder() == home ? 0 : 1;
        if (left != home) return 2;
        const passwd* root = ::getpwuid(0);
        if (!root || platform::HomeFolder() != root->pw_dir) return 3;
        if (std::getenv("XDG_CONFIG_HOME") || std::getenv("XDG_CACHE_HOME")) return 4;
        if (platform::ConfigHome() != std::string(root->pw_dir) + "/.config") return 5;
        if (std::getenv("XDG_RUNTIME_DIR")) return 6;
        // The display still lets the process in with the user's cookie.
        if (!std::getenv("XAUTHORITY") || std::getenv("XAUTHORITY") != cookie) return 7;
        return 0;
    });
    EXPECT_EQ(result, 0);
}

// What a run of root left in a user's home is named to the user, and only that.
TEST(Paths, OwnFilesOfAnotherUserAreNamed)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can leave files of another user's";
    }
    const std::string home = MakeFolder("damaged-home", 0700);
    const std::string config = home + "/.config";
    const std::string data = home + "/.local/share";
    const std::string runtime = MakeFolder("damaged-runtime", 0700);
    for (const std::string& folder :
         {config + "/dravelux/registry", data + "/applications", data + "/dravelux/lumbra"})
        std::filesystem::create_directories(folder);
    ASSERT_TRUE(std::ofstream(config + "/dravelux/registry/HKCU.reg") << "hive");
    ASSERT_TRUE(std::ofstream(data + "/applications/lumbra-browse-media.desktop") << "entry");
    ASSERT_TRUE(std::ofstream(data + "/applications/viewer.desktop") << "entry");
    ASSERT_EQ(::mkdir((runtime + "/lumbra").c_str(), 0700), 0);
    // Everything is the user's but the hive, the desktop entry and the runtime folder.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
        ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(home.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chown(runtime.c_str(), 65534, 65534), 0);
    for (const std::string& root : {config + "/dravelux/registry/HKCU.reg",
                                    data + "/applications/lumbra-browse-media.desktop"})
        ASSERT_EQ(::chown(root.c_str(), 0, 0), 0);

    const auto named = [&] {
        ::setenv("HOME", home.c_str(), 1);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            ::unsetenv(name);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        const std::vector<std::string> found = platform::OwnFilesOfAnotherUser();
        return std::set<std::string>(found.begin(), found.end());
    };
    // The user reaches the home through the test's own folder.
    const std::string top = testsupport::PrivateHome();
    struct stat topInfo = {};
    ASSERT_EQ(::stat(top.c_str(), &topInfo), 0);
    ::chmod(top.c_str(), 0711);
    const int result = InChild([&] {
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            return 10;
        const std::set<std::string> expected = {config + "/dravelux/registry/HKCU.reg",
                                                data + "/applications/lumbra-browse-media.desktop",
                                                runtime + "/lumbra"};
        return named() == expected ? 0 : 1;
    });
    ::chmod(top.c_str(), topInfo.st_mode & 07777);
    EXPECT_EQ(result, 0);
    // Root itself can use them all.
    EXPECT_EQ(InChild([&] { return named().empty() ? 0 : 1; }), 0);
}
