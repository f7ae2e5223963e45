// Program, XDG and private temporary folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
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
