#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Elevation.h"
#include "platform/Process.h"
#include "testsupport/TestEnvironment.h"

namespace {

bool FileExists(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0;
}

TEST(ProcessTest, WaitedSpawnReportsExitStatus)
{
    const platform::SpawnResult ok = platform::SpawnProgram("true", {}, true, true);
    EXPECT_TRUE(ok.started);
    ASSERT_TRUE(ok.exitStatus.has_value());
    EXPECT_EQ(*ok.exitStatus, 0);

    const platform::SpawnResult failed = platform::SpawnProgram("false", {}, true, true);
    EXPECT_TRUE(failed.started);
    ASSERT_TRUE(failed.exitStatus.has_value());
    EXPECT_EQ(*failed.exitStatus, 1);
}

TEST(ProcessTest, ArgumentsReachTheProgramVerbatimWithoutAShell)
{
    // Blanks and shell syntax in an argument stay part of one file name.
    const std::string name = testsupport::PrivateHome() + "/proc a b;$(echo x)`y`&.txt";
    const platform::SpawnResult result = platform::SpawnProgram("touch", {name}, true, true);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitStatus.value_or(-1), 0);
    EXPECT_TRUE(FileExists(name));
    EXPECT_FALSE(FileExists(testsupport::PrivateHome() + "/proc"));
    unlink(name.c_str());
}

TEST(ProcessTest, UnwaitedSpawnStartsWithoutStatus)
{
    const std::string name = testsupport::PrivateHome() + "/proc-unwaited";
    const platform::SpawnResult result =
        platform::SpawnProgram("/usr/bin/touch", {name}, false, true);
    EXPECT_TRUE(result.started);
    EXPECT_FALSE(result.exitStatus.has_value());
    for (int i = 0; i < 200 && !FileExists(name); ++i) usleep(10000);
    EXPECT_TRUE(FileExists(name));
}

TEST(ProcessTest, MissingProgramDoesNotStart)
{
    EXPECT_FALSE(platform::SpawnProgram("lumbra-no-such-program-xyz", {}, true, true).started);
    EXPECT_FALSE(platform::SpawnProgram("/nonexistent/dir/prog", {}, true, true).started);
    EXPECT_FALSE(platform::SpawnProgram("", {}, true, true).started);
}

TEST(ProcessTest, UrlRecognition)
{
    struct Case
    {
        const char* text;
        bool url;
    };
    const Case cases[] = {
        {"http://example.com/", true}, {"mailto:a@b.c", true},   {"svn+ssh://h/x", true},
        {"c:\\windows", false},        {"/usr/bin/true", false}, {"photo.jpg", false},
        {"1http://x", false},          {"ht tp://x", false},     {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::LooksLikeUrl(c.text), c.url) << c.text;
}

TEST(ProcessTest, ElevationIsEffectiveRoot)
{
    EXPECT_EQ(platform::IsProcessElevated(), geteuid() == 0);
}

}  // namespace
