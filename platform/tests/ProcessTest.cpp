/*
 * Starts small real programs through platform::SpawnProgram and checks the SpawnResult that comes
 * back: whether the program started and which exit status it left. The third argument decides
 * whether the caller waits: with true a started program is expected to bring a status, with false
 * it brings none. The cases run from waits on the main and on a worker thread over death by signal
 * and literal arguments to names that cannot be started. Files made on the way lie in the private
 * home of the test support. Two short tests at the end check LooksLikeUrl and IsProcessElevated
 * against known answers.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <thread>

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

TEST(ProcessTest, WaitOnTheMainThreadKeepsTimersAndPaintingGoing)
{
    class PaintCounter : public QWidget
    {
    public:
        int paints = 0;

    protected:
        void paintEvent(QPaintEvent*) override { ++paints; }
    };
    PaintCounter window;
    window.resize(64, 64);
    window.show();
    QCoreApplication::processEvents();
    // Showing the window may already have painted it, so the count restarts here and covers the
    // wait alone.
    window.paints = 0;
    // Queued before the wait, due while the program runs.
    bool fired = false;
    QTimer::singleShot(20, &window, [&] {
        fired = true;
        // update() only queues a paint event, so the count rises only if events are still handled
        // after the timer fired.
        window.update();
    });
    QElapsedTimer clock;
    clock.start();
    const platform::SpawnResult result = platform::SpawnProgram("sleep", {"0.3"}, true, true);
    // The program sleeps 300 ms; 50 ms of slack keep clock differences from failing the test.
    EXPECT_GE(clock.elapsed(), 250);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitStatus.value_or(-1), 0);
    // Nothing ran the event loop since the program ended: both happened during the wait.
    EXPECT_TRUE(fired);
    EXPECT_GE(window.paints, 1);
}

TEST(ProcessTest, ExitStatusAndSignalsOnMainAndWorkerThreads)
{
    struct Case
    {
        const char* script;
        int status;
    };
    // Death by a signal is expected as 128 plus its number: SIGTERM, 15, gives 143 and SIGKILL, 9,
    // gives 137.
    const Case cases[] = {
        {"exit 0", 0},
        {"exit 3", 3},
        {"exit 255", 255},
        {"kill -TERM $$", 128 + SIGTERM},
        {"kill -KILL $$", 128 + SIGKILL},
        // The child starts with default dispositions though this process ignores SIGTERM.
        {"sleep 0.1; kill -TERM $$; exit 7", 128 + SIGTERM},
    };
    const auto run = [](const Case& c) {
        return platform::SpawnProgram("sh", {"-c", c.script}, true, true).exitStatus.value_or(-1);
    };
    struct sigaction ignore
    {
    };
    ignore.sa_handler = SIG_IGN;
    struct sigaction old
    {
    };
    // An ignored signal stays ignored across exec, so without a reset in the child the last script
    // would survive its own kill and exit with 7.
    sigaction(SIGTERM, &ignore, &old);
    for (const Case& c : cases) {
        EXPECT_EQ(run(c), c.status) << "main thread: " << c.script;
        // -2 tells a thread that stored nothing from a missing status, which run turns into -1.
        int onWorker = -2;
        std::thread([&] { onWorker = run(c); }).join();
        EXPECT_EQ(onWorker, c.status) << "worker thread: " << c.script;
    }
    sigaction(SIGTERM, &old, nullptr);
}

TEST(ProcessTest, ArgumentsReachTheProgramVerbatimWithoutAShell)
{
    // Blanks and shell syntax in an argument stay part of one file name.
    const std::string name = testsupport::PrivateHome() + "/proc a b;$(echo x)`y`&.txt";
    const platform::SpawnResult result = platform::SpawnProgram("touch", {name}, true, true);
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.exitStatus.value_or(-1), 0);
    EXPECT_TRUE(FileExists(name));
    // A shell would have split the name at its first blank and created this file.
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
    // Nothing signals the end of an unwaited program, so this polls every 10 ms, for 60 s at most.
    for (int i = 0; i < 6000 && !FileExists(name); ++i) usleep(10000);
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
