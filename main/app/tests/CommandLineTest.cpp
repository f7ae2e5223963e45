/*
 * Checks how a command line becomes a start mode and an argument, and how one start of the program
 * deals with another that is already running. Parsing fills in both values, and NormaliseStartMode
 * then changes them in place. The hand-over test keeps two InstanceChecker objects of one name in
 * a single process: a thread sends requests through the second while the main thread handles
 * events and records what arrives at the first. The last test forks processes that compete for one
 * name and report the outcome through their exit codes.
 */
#include "main/app/CommandLineInfo.h"

#include "framework/QvApp.h"
#include "main/core/CommandIds.h"
#include "platform/InstanceChecker.h"
#include "platform/Registry.h"
#include "testsupport/UserInput.h"

#include <QCoreApplication>
#include <atomic>
#include <thread>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Parsed
{
    int mode;
    std::string argument;
};

Parsed Parse(const std::vector<std::string>& arguments)
{
    // These starting values are also the expected result for an empty argument list, the first row
    // of the table below.
    Parsed p{StartOpenFile, ""};
    // Parsing leaves its results in p through info, so p is declared first and outlives it.
    ClumCommandLineInfo info(p.mode, p.argument);
    ParseCommandLine(info, arguments);
    return p;
}

}  // namespace

TEST(CommandLineTest, SwitchesGiveModesAndArguments)
{
    // Later arguments win: "/tray" followed by "/browse" gives StartBrowse, and of two pictures
    // the second remains. A path counts for a mode switch only when it follows it, so "/browse",
    // "/tmp" keeps "/tmp" while "/tmp", "/browse" ends with an empty argument. Switches are
    // case-sensitive: "/Browse" leaves the default mode, and it is not taken for a file name
    // either.
    const struct
    {
        std::vector<std::string> args;
        int mode;
        std::string argument;
    } cases[] = {
        {{}, StartOpenFile, ""},
        {{"/tray"}, StartTray, ""},
        {{"-tray"}, StartTray, ""},
        {{"/install"}, StartInstall, ""},
        {{"/browse"}, StartBrowse, ""},
        {{"/browse", "/tmp"}, StartBrowse, "/tmp"},
        {{"/tmp", "/browse"}, StartBrowse, ""},
        {{"/download", "/media/card/DCIM"}, StartTransfer, "/media/card/DCIM"},
        {{"/transfer"}, StartTransfer, ""},
        {{"/StiDevice:{6BDD1FC6-810F}\\0001", "/StiEvent:{61127F40}"}, StartTransfer, "sti:"},
        {{"/quit"}, StartQuit, ""},
        {{"/uninstall"}, StartUninstall, ""},
        {{"/export"}, StartExportSettings, ""},
        {{"/import"}, StartImportSettings, ""},
        {{"/forcemulti"}, StartForceMulti, ""},
        {{"/Browse"}, StartOpenFile, ""},
        {{"-Browse"}, StartOpenFile, ""},
        {{"/tray", "/browse"}, StartBrowse, ""},
        {{"/home/me/a.jpg", "/home/me/b.jpg"}, StartOpenFile, "/home/me/b.jpg"},
        {{"picture.jpg"}, StartOpenFile, "picture.jpg"},
    };
    for (const auto& c : cases) {
        const Parsed p = Parse(c.args);
        // All rows share the same two expectations, so the joined arguments tell which row failed.
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        EXPECT_EQ(p.mode, c.mode) << joined;
        EXPECT_EQ(p.argument, c.argument) << joined;
    }
}

TEST(CommandLineTest, NormalisationOfModes)
{
    CqvApp app;
    app.SetAppName("lumbra");
    app.InitApp("");
    int mode = StartForceMulti;
    std::string argument;
    // The return value is checked apart from the mode: this call and the next both end in
    // StartBrowse, but only this one returns true.
    EXPECT_TRUE(NormaliseStartMode(mode, argument));
    EXPECT_EQ(mode, StartBrowse);

    // The argument is still empty here, and an open-file start without a file becomes a browse
    // start.
    mode = StartOpenFile;
    EXPECT_FALSE(NormaliseStartMode(mode, argument));
    EXPECT_EQ(mode, StartBrowse);

    // A folder that is not a volume root keeps its name, without a trailing separator.
    QTemporaryDir dir;
    mode = StartTransfer;
    argument = dir.path().toStdString() + "/";
    NormaliseStartMode(mode, argument);
    EXPECT_EQ(argument, dir.path().toStdString());

    mode = StartTransfer;
    argument = "sti:";
    NormaliseStartMode(mode, argument);
    EXPECT_EQ(argument, "sti:");
}

// A relative path names what it names from the working folder of the start; an absolute one and
// the Still Image source stay as given.
TEST(CommandLineTest, RelativePathsBecomeAbsoluteFromTheWorkingFolder)
{
    CqvApp app;
    app.SetAppName("lumbra");
    app.InitApp("");
    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(QDir().mkpath(dir.path() + "/work/sub"));
    // Given a null buffer, getcwd allocates the string itself, hence the free at the end. The
    // working folder belongs to the whole process, so it is put back for later tests and before
    // dir is removed.
    char* saved = getcwd(nullptr, 0);
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(chdir((root + "/work").c_str()), 0);
    // With root/work as the working folder, "../up.jpg" becomes root/up.jpg, while
    // "./sub/../sub/a.jpg" loses only its leading "./" and keeps the inner "..". An empty argument
    // stays empty and does not turn into the working folder.
    const struct
    {
        int mode;
        std::string argument;
        int normalMode;
        std::string normal;
    } cases[] = {
        {StartOpenFile, "rel.jpg", StartOpenFile, root + "/work/rel.jpg"},
        {StartOpenFile, "./sub/../sub/a.jpg", StartOpenFile, root + "/work/sub/../sub/a.jpg"},
        {StartOpenFile, "../up.jpg", StartOpenFile, root + "/up.jpg"},
        {StartBrowse, ".", StartBrowse, root + "/work"},
        {StartBrowse, "sub/", StartBrowse, root + "/work/sub"},
        {StartBrowse, "", StartBrowse, ""},
        {StartForceMulti, "sub", StartBrowse, root + "/work/sub"},
        {StartTransfer, "sub", StartTransfer, root + "/work/sub"},
        {StartTransfer, "sti:", StartTransfer, "sti:"},
        {StartOpenFile, "/abs/./x.jpg", StartOpenFile, "/abs/./x.jpg"},
    };
    for (const auto& c : cases) {
        int mode = c.mode;
        std::string argument = c.argument;
        (void)NormaliseStartMode(mode, argument);
        // EXPECT rather than ASSERT, so that a failing row still lets the test reach the chdir
        // back.
        EXPECT_EQ(mode, c.normalMode) << c.argument;
        EXPECT_EQ(argument, c.normal) << c.argument;
    }
    EXPECT_EQ(chdir(saved), 0);
    free(saved);
}

TEST(InstanceHandOverTest, SecondStartWritesTheSettingThenPostsTheCommand)
{
    CqvApp app;
    app.SetAppName("lumbra");
    app.InitApp("");
    // The shared name ties the two checkers together. This one must be active and published before
    // the second is activated, or the second would find no previous instance.
    platform::InstanceChecker first("lumbra hand-over test");
    ASSERT_TRUE(first.Activate());
    EXPECT_FALSE(first.PreviousInstanceRunning());
    ASSERT_TRUE(first.PublishWindow());

    std::vector<int> received;
    // Filled inside the command handler, so it shows what the setting held when the command came
    // in. A setting written after its command would show up here as an older value.
    std::vector<std::string> settingAtArrival;
    int fronts = 0;
    QObject::connect(&first, &platform::InstanceChecker::commandReceived, [&](int command) {
        received.push_back(command);
        settingAtArrival.push_back(app.GetProfileStdString("Transfer", "Source From Tray", "?"));
    });
    QObject::connect(&first, &platform::InstanceChecker::bringToFrontRequested, [&] { ++fronts; });

    platform::InstanceChecker second("lumbra hand-over test");
    ASSERT_TRUE(second.Activate());
    ASSERT_TRUE(second.PreviousInstanceRunning());
    // A known folder is stored first, so that the last check can tell an untouched setting from a
    // cleared one.
    app.WriteProfileStdString("Image Browser", "Directory", "/kept");
    // A command of 0 marks a start that only brings the window to the front. Five rows therefore
    // give five front requests but three commands.
    const struct
    {
        int mode;
        std::string argument;
        int command;
    } cases[] = {
        {StartTransfer, "/media/card/DCIM", ID_TRANSFER},
        {StartBrowse, "", ID_BROWSE},
        {StartTray, "", ID_STAY_RESIDENT},
        // The quit of these modes is asked for apart, by a start that waits for the end.
        {StartQuit, "", 0},
        {StartExportSettings, "", 0},
    };
    std::vector<int> expected;
    for (const auto& c : cases)
        if (c.command) expected.push_back(c.command);
    // The second start waits for the instance to say it took each request: it runs on a
    // thread of its own while this one, the instance, handles events.
    std::atomic<int> answered{0};
    std::atomic<bool> handedOver{false};
    std::thread start([&] {
        for (const auto& c : cases)
            answered += HandOverToRunningInstance(second, c.mode, c.argument) ==
                        platform::PeerAnswer::Answered;
        handedOver = true;
    });
    // Joining straight away would block the thread that has to answer the requests. The join
    // follows even after a timeout, because destroying a thread that is still joinable ends the
    // process.
    EXPECT_TRUE(testsupport::SpinUntil([&] { return handedOver.load(); }, 60000));
    start.join();
    EXPECT_EQ(answered, static_cast<int>(std::size(cases)));
    second.ReleaseLock();

    QElapsedTimer clock;
    clock.start();
    // Waits for both counts, with a limit of five seconds so that a lost request fails the
    // expectations below and does not hang the test.
    while ((fronts < static_cast<int>(std::size(cases)) || received.size() < expected.size()) &&
           clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(received, expected);
    EXPECT_EQ(settingAtArrival[0], "/media/card/DCIM");
    EXPECT_EQ(fronts, static_cast<int>(std::size(cases)));
    // A browse start without a folder leaves the stored folder alone.
    EXPECT_EQ(app.GetProfileStdString("Image Browser", "Directory", ""), "/kept");
}

TEST(InstanceHandOverTest, OfTwoSimultaneousStartsExactlyOneIsFirst)
{
    // Each child races for the instance: takes the lock, checks, publishes, and reports
    // through its exit code whether it became the first instance. The lock makes the
    // check-and-publish of one wait for the other's.
    constexpr int kStarts = 4;
    pid_t children[kStarts];
    int readyPipe[2];
    ASSERT_EQ(pipe(readyPipe), 0);
    for (pid_t& child : children) {
        child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char go;
            // Nothing is ever written to the pipe: read returns 0 once every write end is closed.
            // A child that kept its own copy open would wait for itself forever.
            close(readyPipe[1]);
            if (read(readyPipe[0], &go, 1) < 0) _exit(3);
            platform::InstanceChecker checker("lumbra race test");
            checker.Activate();
            // The window is published only when no previous instance was found, so a child that
            // came too late never announces itself.
            const bool first = !checker.PreviousInstanceRunning() && checker.PublishWindow();
            // Stay published long enough for the others to see this instance.
            QElapsedTimer clock;
            clock.start();
            while (first && clock.elapsed() < 1500)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // Ends the child without running the exit handlers it inherited from the test program.
            _exit(first ? 0 : 1);
        }
    }
    close(readyPipe[0]);
    close(readyPipe[1]);  // releases every child at once
    int firsts = 0;
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        // Adds 1 for exit code 0 only; a late child (1) and a failed read (3) both add nothing.
        firsts += WEXITSTATUS(status) == 0;
    }
    EXPECT_EQ(firsts, 1);
}
