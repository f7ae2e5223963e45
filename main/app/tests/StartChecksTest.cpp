// Starts of the real programs (lumbra, the players, a show lumbra built, the screensaver
// installer) where the display, the session bus, the home or the program's own folders are not
// what they should be: each ends by itself or goes on without the bus, says why in one line,
// and leaves nothing in a home that is not its own.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLibraryInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/QvLocalization.h"
#include "main/media/ShowBuilder.h"
#include "resources/TextIds.h"
#include "testsupport/BuildPaths.h"
#include "testsupport/Ceilings.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// An X server that takes connections and never answers (a hung server, a stale ssh forward):
// a socket listening on 127.0.0.1 at 6000 + the display's number that never reads; the system
// completes each connection on its own.
class SilentXServer
{
public:
    SilentXServer()
    {
        for (int display = 91; display < 200 && m_display < 0; ++display) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(uint16_t(6000 + display));
            if (fd >= 0 &&
                ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
                ::listen(fd, 16) == 0) {
                m_fd = fd;
                m_display = display;
            } else if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    ~SilentXServer()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    std::string Display() const { return "127.0.0.1:" + std::to_string(m_display); }
    bool Listening() const { return m_display >= 0; }

private:
    int m_fd = -1;
    int m_display = -1;
};

struct StartResult
{
    bool ended = false;
    int code = -1;
    std::string errors;
};

// Runs the program with the environment given; a run that does not end within a minute is
// killed and counts as hanging.
StartResult RunStart(const QStringList& arguments, const QProcessEnvironment& environment,
                     uid_t user = ::geteuid())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (user != ::geteuid())
        process.setChildProcessModifier([user] {
            if (::setresgid(user, user, user) != 0 || ::setresuid(user, user, user) != 0)
                ::_exit(99);
        });
    process.start(QString::fromStdString(testsupport::BinaryDir() + "/bin/lumbra"), arguments);
    StartResult result;
    result.ended = process.waitForFinished(60000);
    if (!result.ended) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.errors = QString::fromUtf8(process.readAllStandardError()).toStdString();
    return result;
}

// Every entry below folder (itself included) that belongs to root.
std::vector<std::string> RootsEntries(const std::string& folder)
{
    std::vector<std::string> found;
    struct stat info = {};
    if (::lstat(folder.c_str(), &info) == 0 && info.st_uid == 0) found.push_back(folder);
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error))
        if (::lstat(it->path().c_str(), &info) == 0 && info.st_uid == 0)
            found.push_back(it->path().string());
    return found;
}

// A folder of the test's home given to nobody (65534), as a user's home or runtime folder.
std::string NobodysFolder(const std::string& name)
{
    const std::string path = testsupport::PrivateHome() + "/" + name;
    fs::create_directories(path);
    EXPECT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    ::chmod(path.c_str(), 0700);
    return path;
}

// An X server of the test's own that answers: an Xvfb on the first free display number.
class OwnXServer
{
public:
    OwnXServer()
    {
        m_server.start("Xvfb", {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp",
                                "-noreset"});
        if (m_server.waitForStarted(10000) && m_server.waitForReadyRead(30000))
            m_display = ":" + m_server.readLine().trimmed().toStdString();
    }
    ~OwnXServer()
    {
        m_server.kill();
        m_server.waitForFinished(10000);
    }
    const std::string& Display() const { return m_display; }

private:
    QProcess m_server;
    std::string m_display;
};

// A session bus that takes connections and never answers: a Unix socket that listens and never
// accepts (the system completes each connection on its own).
class SilentBus
{
public:
    explicit SilentBus(const std::string& path) : m_path(path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
        ::unlink(path.c_str());
        if (m_fd >= 0 &&
            (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
             ::listen(m_fd, 64) != 0)) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~SilentBus()
    {
        if (m_fd >= 0) ::close(m_fd);
        ::unlink(m_path.c_str());
    }
    bool Listening() const { return m_fd >= 0; }
    std::string Address() const { return "unix:path=" + m_path; }

private:
    std::string m_path;
    int m_fd = -1;
};

// A program the suite ships, as a row of the start tables: how it is started, how its lines on
// the error output begin, and whether it says lumbra's texts or the stand-alone programs'.
struct Program
{
    std::string label;
    std::string path;
    QStringList arguments;
    std::string prefix;
    bool lumbraTexts;
};

// A show built by lumbra's show builder into folder: one picture for half a second, played once.
std::string BuildOneShow(const std::string& folder)
{
    fs::create_directories(folder);
    const std::string picture = folder + "/red.jpg";
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 30));
    EXPECT_TRUE(image.save(QString::fromStdString(picture), "JPEG"));
    ShowBuildRequest request;
    request.options.delay = 0.5;
    request.options.loop = false;
    request.options.useTransition = false;
    request.output = folder + "/Holiday";
    request.prepared.push_back(PrepareShowPicture(picture, request.options, request.screen));
    const ShowBuildResult built = BuildShowFile(request);
    EXPECT_TRUE(built.built) << built.error;
    return request.output;
}

// lumbra, the slideshow player, the screensaver, the screensaver installer, and the show.
std::vector<Program> EveryProgram(const std::string& show)
{
    const std::string bin = testsupport::BinaryDir() + "/bin/";
    // The players begin their lines with their own file's path.
    const auto own = [](const std::string& path) { return fs::canonical(path).string() + ": "; };
    return {
        {"lumbra", bin + "lumbra", {}, "lumbra: ", true},
        {"slideshow", bin + "slideshow", {}, own(bin + "slideshow"), false},
        {"screensaver", bin + "screensaver", {"/s"}, own(bin + "screensaver"), false},
        {"installer", bin + "pelorama-install", {}, "pelorama-install: ", false},
        {"built show", show, {}, own(show), false},
    };
}

// The environment of a start with neither display nor bus variables of the test's own.
QProcessEnvironment BareEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_SESSION_TYPE",
                             "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"})
        environment.remove(name);
    return environment;
}

// Starts every program at once and waits for each to end within the start ceiling, counted
// from the start: one still running then is killed and counts as hanging.
std::vector<StartResult> RunTogether(const std::vector<Program>& programs,
                                     const QProcessEnvironment& environment)
{
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QProcess>> processes;
    for (const Program& program : programs) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(environment);
        process->start(QString::fromStdString(program.path), program.arguments);
        processes.push_back(std::move(process));
    }
    std::vector<StartResult> results;
    for (const auto& process : processes) {
        StartResult result;
        const qint64 left = testsupport::kStartCeilingMs - clock.elapsed();
        result.ended = process->waitForFinished(int(std::max<qint64>(left, 1)));
        if (!result.ended) {
            process->kill();
            process->waitForFinished();
        } else if (process->exitStatus() == QProcess::NormalExit) {
            result.code = process->exitCode();
        }
        result.errors = QString::fromUtf8(process->readAllStandardError()).toStdString();
        results.push_back(result);
    }
    return results;
}

// The program's line of the text (lumbra's or the stand-alone programs'), with value for %s.
std::string LineOf(const Program& program, uint32_t lumbraText, uint32_t programText,
                   const std::string& value = {})
{
    return program.prefix + FormatResString(program.lumbraTexts ? lumbraText : programText, value) +
           "\n";
}

}  // namespace

// The display takes the connection and never answers: the windowless mode runs without it,
// a mode with windows ends at once and says so. Neither waits for the display.
TEST(StartChecks, ADisplayThatNeverAnswersHoldsNoStart)
{
    testsupport::EnglishTexts english;
    const SilentXServer server;
    ASSERT_TRUE(server.Listening());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("DISPLAY", QString::fromStdString(server.Display()));

    const StartResult quit = RunStart({"/quit"}, environment);
    ASSERT_TRUE(quit.ended) << "lumbra /quit waits for a display that never answers";
    EXPECT_EQ(quit.code, 0) << quit.errors;

    const std::string said = FormatResString(IDS_START_DISPLAY_SILENT, server.Display());
    ASSERT_FALSE(said.empty());
    for (const QStringList& arguments : {QStringList{}, QStringList{"/browse"}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const StartResult start = RunStart(arguments, environment);
        ASSERT_TRUE(start.ended) << "lumbra waits for a display that never answers";
        EXPECT_EQ(start.code, 1) << start.errors;
        EXPECT_NE(start.errors.find("lumbra: " + said), std::string::npos) << start.errors;
    }
}

// sudo -E: root with a user's home and runtime folder leaves nothing in them, and says so.
TEST(StartChecks, RootWithAUsersHomeLeavesNothingThere)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "runs as root with another user's home";
    }
    testsupport::EnglishTexts english;
    const std::string home = NobodysFolder("users-home");
    const std::string runtime = NobodysFolder("users-runtime");
    const std::string temp = testsupport::PrivateHome() + "/root-temp";
    fs::create_directories(temp);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(home));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(home + "/.config"));
    environment.insert("XDG_DATA_HOME", QString::fromStdString(home + "/.local/share"));
    environment.insert("XDG_CACHE_HOME", QString::fromStdString(home + "/.cache"));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    environment.insert("TMPDIR", QString::fromStdString(temp));

    const StartResult quit = RunStart({"/quit"}, environment);
    ASSERT_TRUE(quit.ended);
    EXPECT_EQ(quit.code, 0) << quit.errors;
    const passwd* root = ::getpwuid(0);
    ASSERT_NE(root, nullptr);
    const std::string said = FormatResString(IDS_START_LEFT_OTHER_HOME, home, root->pw_dir);
    EXPECT_NE(quit.errors.find("lumbra: " + said), std::string::npos) << quit.errors;
    EXPECT_EQ(RootsEntries(home), std::vector<std::string>());
    EXPECT_EQ(RootsEntries(runtime), std::vector<std::string>());
}

// A home where a run of root left the program's folders: the user's start names them and ends,
// rather than running as an instance that later starts cannot find.
TEST(StartChecks, FoldersOfAnotherUserInTheHomeAreNamed)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can leave folders of another user's";
    }
    testsupport::EnglishTexts english;
    // The user reaches the home and the program through the test's own folders.
    const std::string top = testsupport::PrivateHome();
    struct stat topInfo = {};
    ASSERT_EQ(::stat(top.c_str(), &topInfo), 0);
    ::chmod(top.c_str(), 0711);
    const std::string home = NobodysFolder("damaged-home");
    const std::string runtime = NobodysFolder("damaged-runtime");
    const std::string rootsCache = home + "/.cache/dravelux";
    fs::create_directories(rootsCache);
    ASSERT_EQ(::chown((home + "/.cache").c_str(), 65534, 65534), 0);
    ::chmod(rootsCache.c_str(), 0700);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(home));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.remove(name);
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));

    const StartResult quit = RunStart({"/quit"}, environment, 65534);
    ::chmod(top.c_str(), topInfo.st_mode & 07777);
    ASSERT_TRUE(quit.ended);
    EXPECT_EQ(quit.code, 1) << quit.errors;
    const std::string said = FormatResString(IDS_START_FILES_OF_OTHER_USER, rootsCache);
    EXPECT_NE(quit.errors.find("lumbra: " + said), std::string::npos) << quit.errors;
    // Nothing else was made meanwhile: no private folder of a second instance.
    EXPECT_FALSE(fs::exists(runtime + "/lumbra"));
}

// Every program the suite ships, and a show lumbra built, started where no window can be opened:
// a display that takes the connection and never answers, no display at all, and an X display
// that answers while Qt is told to use Wayland (the display Qt will open is the one asked). Each
// ends by itself with status 1 and one line that says what is wrong.
TEST(StartChecks, EveryProgramEndsAndSaysWhyWhereItsDisplayCannotBeOpened)
{
    REQUIRE_TOOL("Xvfb");
    testsupport::EnglishTexts english;
    const SilentXServer silent;
    ASSERT_TRUE(silent.Listening());
    const OwnXServer answering;
    ASSERT_FALSE(answering.Display().empty());
    const std::vector<Program> programs =
        EveryProgram(BuildOneShow(testsupport::PrivateHome() + "/start-show"));
    // Where Qt has a Wayland platform it connects to "wayland-0", which nothing here offers.
    const bool qtWayland = !QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms")
                                .entryList({"libqwayland*.so"}, QDir::Files)
                                .isEmpty();
    const struct
    {
        const char* what;
        std::vector<std::pair<QString, QString>> variables;
        uint32_t lumbraText;
        uint32_t programText;
        std::string value;
    } conditions[] = {
        {"a display that never answers",
         {{"DISPLAY", QString::fromStdString(silent.Display())}},
         IDS_START_DISPLAY_SILENT,
         IDS_PROGRAM_DISPLAY_SILENT,
         silent.Display()},
        {"no display", {}, IDS_START_NO_DISPLAY_SET, IDS_PROGRAM_NO_DISPLAY_SET, ""},
        {"an X display while Qt is told to use Wayland",
         {{"DISPLAY", QString::fromStdString(answering.Display())}, {"QT_QPA_PLATFORM", "wayland"}},
         qtWayland ? IDS_START_DISPLAY_REFUSED : IDS_START_PLATFORM_MISSING,
         qtWayland ? IDS_PROGRAM_DISPLAY_REFUSED : IDS_PROGRAM_PLATFORM_MISSING,
         qtWayland ? "wayland-0" : "wayland"},
    };
    for (const auto& condition : conditions) {
        SCOPED_TRACE(condition.what);
        QProcessEnvironment environment = BareEnvironment();
        for (const auto& [name, value] : condition.variables) environment.insert(name, value);
        const std::vector<StartResult> results = RunTogether(programs, environment);
        for (size_t i = 0; i < programs.size(); ++i) {
            SCOPED_TRACE(programs[i].label);
            EXPECT_TRUE(results[i].ended) << "waits for the display";
            EXPECT_EQ(results[i].code, 1) << results[i].errors;
            EXPECT_EQ(results[i].errors, LineOf(programs[i], condition.lumbraText,
                                                condition.programText, condition.value));
        }
    }
}

// Runs the programs together as RunTogether does while lumbra, the first of them, is asked by a
// second start without the bus to end, over and over until it has: only a window's thread that
// goes on working answers.
std::vector<StartResult> RunAndQuitLumbra(const std::vector<Program>& programs,
                                          const QProcessEnvironment& environment)
{
    QElapsedTimer clock;
    clock.start();
    std::atomic<bool> ended{false};
    std::thread quitter([&] {
        QProcessEnvironment quitting = BareEnvironment();
        quitting.insert("QT_QPA_PLATFORM", "offscreen");
        while (!ended && clock.elapsed() < testsupport::kStartCeilingMs) {
            QProcess quit;
            quit.setProcessEnvironment(quitting);
            quit.start(QString::fromStdString(programs[0].path), {"/quit"});
            quit.waitForFinished(testsupport::kStartCeilingMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    std::vector<StartResult> results = RunTogether(programs, environment);
    ended = true;
    quitter.join();
    return results;
}

// A session bus or a system bus that takes the connection and never answers: each program says
// so in one line and goes on without it on a display that answers. lumbra's windows answer a
// second start's /quit, and the show plays to its end, both within the start ceiling.
TEST(StartChecks, ABusThatNeverAnswersHoldsNoWindow)
{
    REQUIRE_TOOL("Xvfb");
    testsupport::EnglishTexts english;
    const OwnXServer answering;
    ASSERT_FALSE(answering.Display().empty());
    const SilentBus bus(testsupport::PrivateHome() + "/silent-bus");
    ASSERT_TRUE(bus.Listening());
    std::vector<Program> programs =
        EveryProgram(BuildOneShow(testsupport::PrivateHome() + "/bus-show"));
    // Windows that end by themselves or by /quit: lumbra's browser, the bare players, the
    // installer's uninstall mode.
    programs[0].arguments = {"/browse"};
    programs[3].arguments = {"--uninstall", "nothing-installed"};
    QProcessEnvironment environment = BareEnvironment();
    environment.insert("DISPLAY", QString::fromStdString(answering.Display()));
    environment.insert("QT_QPA_PLATFORM", "xcb");

    // The session bus: every program.
    environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus.Address()));
    std::vector<StartResult> results = RunAndQuitLumbra(programs, environment);
    for (size_t i = 0; i < programs.size(); ++i) {
        SCOPED_TRACE(programs[i].label);
        EXPECT_TRUE(results[i].ended) << "waits for the session bus";
        const std::string line =
            LineOf(programs[i], IDS_START_BUS_SILENT, IDS_PROGRAM_BUS_SILENT, bus.Address());
        // The installer's uninstall mode says its own line after it.
        if (i == 3) {
            EXPECT_EQ(results[i].errors.substr(0, line.size()), line);
        } else {
            EXPECT_EQ(results[i].errors, line);
            EXPECT_EQ(results[i].code, 0);
        }
    }

    // The system bus, which lumbra's mount watch and eject use.
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", QString::fromStdString(bus.Address()));
    programs.resize(1);
    results = RunAndQuitLumbra(programs, environment);
    EXPECT_TRUE(results[0].ended) << "lumbra waits for the system bus";
    EXPECT_EQ(results[0].code, 0);
    EXPECT_EQ(results[0].errors,
              LineOf(programs[0], IDS_START_SYSTEM_BUS_SILENT, 0, bus.Address()));
}

// Root with a home of its own but the user's XDG folders (sudo --preserve-env, su -m): the
// folders of the other user are left alone, the line names them and says what the user does.
// The install modes as well: the machine-wide registrations are made and taken away again,
// the per-user ones go to root's own folders, and the user's get nothing.
TEST(StartChecks, RootWithTheUsersXdgFoldersLeavesThemAlone)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "runs as root with another user's folders";
    }
    testsupport::EnglishTexts english;
    const std::string users = NobodysFolder("users-xdg");
    const std::string home = testsupport::PrivateHome() + "/roots-home";
    fs::create_directories(home);
    QProcessEnvironment environment = BareEnvironment();
    environment.insert("HOME", QString::fromStdString(home));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(users + "/.config"));
    environment.insert("XDG_DATA_HOME", QString::fromStdString(users + "/.local/share"));
    environment.insert("XDG_CACHE_HOME", QString::fromStdString(users + "/.cache"));
    const std::string machine = testsupport::PrivateHome() + "/roots-machine";
    environment.insert("LUMBRA_MACHINE_REGISTRY", QString::fromStdString(machine));
    const std::string said = FormatResString(IDS_START_LEFT_OTHER_HOME, users + "/.config", home);
    ASSERT_NE(said.find("lumbra /install"), std::string::npos);
    // The machine's AutoPlay handler for browsing connected media.
    const auto browseHandler = [&machine] {
        std::ifstream file(machine + "/HKLM.reg");
        const std::string text(std::istreambuf_iterator<char>(file), {});
        return text.find("\\AutoplayHandlers\\Handlers\\lumbra.Browse]") != std::string::npos;
    };
    const std::string rootsEntry = home + "/.local/share/applications/lumbra-browse-media.desktop";

    for (const char* mode : {"/quit", "/install", "/uninstall"}) {
        SCOPED_TRACE(mode);
        const StartResult start = RunStart({mode}, environment);
        ASSERT_TRUE(start.ended);
        EXPECT_EQ(start.code, 0) << start.errors;
        EXPECT_NE(start.errors.find("lumbra: " + said), std::string::npos) << start.errors;
        EXPECT_EQ(RootsEntries(users), std::vector<std::string>());
        EXPECT_FALSE(fs::exists(users + "/.config"));
        EXPECT_FALSE(fs::exists(users + "/.local"));
        EXPECT_EQ(browseHandler(), std::string(mode) == "/install");
        EXPECT_EQ(fs::exists(rootsEntry), std::string(mode) == "/install");
    }
}

// Without a runtime folder (ssh, su, cron) the instance's usual folder is named in the shared
// temporary folder, where another user may make it first: the user's start runs all the same,
// without a word about files of another user.
TEST(StartChecks, AnotherUsersFolderInTheSharedTemporaryFolderStopsNoStart)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can make a folder of another user's";
    }
    testsupport::EnglishTexts english;
    const std::string top = testsupport::PrivateHome();
    struct stat topInfo = {};
    ASSERT_EQ(::stat(top.c_str(), &topInfo), 0);
    ::chmod(top.c_str(), 0711);
    const std::string home = NobodysFolder("sq-users");
    const std::string temp = testsupport::PrivateHome() + "/shared-temp";
    fs::create_directories(temp);
    ::chmod(temp.c_str(), 01777);
    const std::string squatted = temp + "/lumbra-65534";
    ASSERT_EQ(::mkdir(squatted.c_str(), 0700), 0);
    ASSERT_EQ(::chown(squatted.c_str(), 4243, 4243), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(home));
    for (const char* name :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"})
        environment.remove(name);
    environment.insert("TMPDIR", QString::fromStdString(temp));

    const StartResult quit = RunStart({"/quit"}, environment, 65534);
    ::chmod(top.c_str(), topInfo.st_mode & 07777);
    ASSERT_TRUE(quit.ended);
    EXPECT_EQ(quit.code, 0) << quit.errors;
    const std::string said = FormatResString(IDS_START_FILES_OF_OTHER_USER, squatted);
    EXPECT_EQ(quit.errors.find(said), std::string::npos) << quit.errors;
    // The other user's folder is left as it was, and nothing of ours stays in the shared
    // temporary folder (Qt keeps a runtime folder of its own there).
    EXPECT_TRUE(fs::is_empty(squatted));
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temp))
        if (entry.path().filename().string().rfind("lumbra", 0) == 0)
            left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"lumbra-65534"});
}

// Settings kept as a link to a dotfile survive a session: a start that browses a folder (and
// writes its settings) and a second start that tells it to quit leave the link a link, and
// what they write goes into the dotfile, also when the link named a file not made yet. The
// catalogue made meanwhile is the user's alone.
TEST(StartChecks, SettingsKeptAsALinkSurviveASession)
{
    const std::string home = testsupport::PrivateHome() + "/linked-settings-home";
    const std::string registry = home + "/.config/dravelux/registry";
    const std::string runtime = home + "/runtime";
    fs::create_directories(registry);
    fs::create_directories(home + "/dotfiles");
    fs::create_directories(home + "/pictures");
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    const std::string dotfile = home + "/dotfiles/HKCU.reg";
    const std::string link = registry + "/HKCU.reg";
    fs::create_symlink("../../../dotfiles/HKCU.reg", link);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(home));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.remove(name);
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    const auto textOf = [](const std::string& path) {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const auto dotfileText = [&] { return textOf(dotfile); };
    const std::string kept = "[HKEY_CURRENT_USER\\Software\\Mine]\n\"Kept\"=dword:0000002a\n";
    for (const bool dangling : {true, false}) {
        SCOPED_TRACE(dangling ? "dangling link" : "dotfile written by hand");
        fs::remove(dotfile);
        if (!dangling) {
            ASSERT_TRUE(std::ofstream(dotfile) << "Windows Registry Editor Version 5.00\n\n"
                                               << kept);
        }
        // Read by the settings' own name: whatever the start leaves there, a link or a file.
        const std::string before = textOf(link);
        QProcess session;
        session.setProcessEnvironment(environment);
        session.start(QString::fromStdString(testsupport::BinaryDir() + "/bin/lumbra"),
                      {"/browse", QString::fromStdString(home + "/pictures")});
        ASSERT_TRUE(session.waitForStarted());
        // The session is up once its settings are written and its instance answers.
        const auto up = [&] {
            std::error_code none;
            bool socket = false;
            for (fs::directory_iterator it(runtime + "/lumbra", none), end; !none && it != end;
                 it.increment(none))
                socket = socket || it->path().extension() == ".socket";
            return socket && textOf(link) != before;
        };
        while (!up() && session.state() == QProcess::Running) session.waitForFinished(50);
        ASSERT_EQ(session.state(), QProcess::Running) << session.readAllStandardError().data();
        const StartResult quit = RunStart({"/quit"}, environment);
        ASSERT_TRUE(quit.ended);
        EXPECT_EQ(quit.code, 0) << quit.errors;
        ASSERT_TRUE(session.waitForFinished(60000));
        EXPECT_EQ(session.exitCode(), 0);

        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
        std::error_code noLink;
        EXPECT_EQ(fs::read_symlink(link, noLink), fs::path("../../../dotfiles/HKCU.reg"));
        const std::string text = dotfileText();
        EXPECT_NE(text.find("[HKEY_CURRENT_USER\\Software\\dravelux.\\lumbra"), std::string::npos)
            << text;
        if (!dangling) {
            EXPECT_NE(text.find(kept), std::string::npos) << text;
        }
        struct stat st = {};
        ASSERT_EQ(::stat(dotfile.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // Nothing but the link and its lock lie where the settings are.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(registry))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"HKCU.reg", "HKCU.reg.lock"}));
        // The catalogue of the folder's thumbnails is the user's alone.
        const std::string data = home + "/.local/share/dravelux/lumbra";
        ASSERT_EQ(::stat(data.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        ASSERT_EQ(::stat((data + "/lumbra.db").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}
