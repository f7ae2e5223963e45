// Second starts of the real program against a running lumbra of every kind a user may meet: one
// that answers (and keeps the work the user chose to keep), one that is stopped ("kill -STOP"),
// one stopped while it holds the start lock, one that crashed and left its socket, one that
// closes every connection at once, and one on its way out (it hangs up, then is gone). Each
// start ends by itself: what the running one took is done, a crashed or ended one is taken
// over, and otherwise the start says why nothing was done and ends with a non-zero status,
// before the stopped one is let go. A start that meets an instance inside its own end, which
// takes longer than a start waits for an answer, waits for that end and then goes on.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "main/app/CommandLineInfo.h"
#include "main/core/CommandIds.h"
#include "platform/InstanceChecker.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"
#include "testsupport/BuildPaths.h"
#include "testsupport/Ceilings.h"
#include "testsupport/RunningInstance.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/UserInput.h"

namespace instancepeertest {

namespace fs = std::filesystem;

constexpr char kPeerCheckerName[] = "lumbra instance checker";

enum class Peer
{
    KeepsWork,   // answers every request; a quit is refused (the user kept work open)
    Stopped,     // a real lumbra in the tray, stopped with SIGSTOP
    LockHolder,  // a start stopped while it holds the start lock
    Crashed,     // a real lumbra killed with SIGKILL: its socket is left, nobody listens
    HangsUp,     // takes every connection and closes it at once without a word
    Ending,      // hangs up a few times, then is gone with its socket
};

const char* PeerName(Peer peer)
{
    switch (peer) {
        case Peer::KeepsWork:
            return "keeps work";
        case Peer::Stopped:
            return "stopped";
        case Peer::LockHolder:
            return "stopped holding the start lock";
        case Peer::Crashed:
            return "crashed, socket left";
        case Peer::HangsUp:
            return "hangs up";
        case Peer::Ending:
            return "ending";
    }
    return "?";
}

// What a second start must do.
struct Outcome
{
    int code = 0;
    // The line on the error output (empty: none of ours).
    std::string told;
    // The start became the instance itself and stays (it is ended by the test).
    bool takesOver = false;
};

struct StartCase
{
    const char* name;
    QStringList arguments;
    int mode;
    int command;  // handed to an instance that answers
};

std::string Line(const std::string& text) { return "lumbra: " + text + "\n"; }

uint32_t NotDoneId(int mode)
{
    switch (mode) {
        case StartImportSettings:
            return IDS_SETTINGS_IMPORT_NOT_DONE;
        case StartExportSettings:
            return IDS_SETTINGS_EXPORT_NOT_DONE;
        case StartQuit:
            return IDS_INSTANCE_NOT_CLOSED;
        default:
            return IDS_INSTANCE_NOTHING_DONE;
    }
}

// The table: every start against every kind of running instance.
Outcome Expected(Peer peer, const StartCase& start)
{
    const int seconds = platform::kInstanceAnswerLimitMs / 1000;
    const std::string notDone = " " + LoadResString(NotDoneId(start.mode));
    switch (peer) {
        case Peer::KeepsWork:
            if (start.mode == StartQuit) return {1, Line(LoadResString(IDS_QUIT_INSTANCE_STAYS))};
            if (start.mode == StartImportSettings)
                return {1, Line(LoadResString(IDS_SETTINGS_IMPORT_INSTANCE_STAYS))};
            if (start.mode == StartExportSettings)
                return {1, Line(LoadResString(IDS_SETTINGS_EXPORT_INSTANCE_STAYS))};
            return {0, ""};
        case Peer::Stopped:
            return {1, Line(FormatResString(IDS_INSTANCE_NO_ANSWER, seconds) + notDone)};
        case Peer::LockHolder:
            return {1, Line(FormatResString(IDS_INSTANCE_START_NO_ANSWER, seconds) + notDone)};
        case Peer::Crashed:
        case Peer::Ending:
            // Nothing runs to be quit; every other start becomes the instance.
            if (start.mode == StartQuit) return {0, ""};
            return {0, "", true};
        case Peer::HangsUp:
            return {1, Line(LoadResString(IDS_INSTANCE_CLOSED) + notDone)};
    }
    return {};
}

std::string Program() { return testsupport::BinaryDir() + "/bin/lumbra"; }

// How one start ended.
struct Ended
{
    bool ended = false;  // by itself, within the ceiling
    int code = -1;
    std::string errors;
};

// Runs the starts at once on threads of their own; a start that has not ended within the
// ceiling is killed and counts as hanging. Against a peer that is stopped, the test lets the
// peer go only after Join: a start that waited for it could not end by itself before.
class ConcurrentStarts
{
public:
    explicit ConcurrentStarts(const std::vector<StartCase>& starts) : m_results(starts.size())
    {
        for (size_t i = 0; i < starts.size(); ++i)
            m_threads.emplace_back([this, i, arguments = starts[i].arguments] {
                QProcess process;
                process.start(QString::fromStdString(Program()), arguments);
                Ended& result = m_results[i];
                result.ended = process.waitForStarted(testsupport::kBoundedWaitCeilingMs) &&
                               process.waitForFinished(testsupport::kBoundedWaitCeilingMs) &&
                               process.exitStatus() == QProcess::NormalExit;
                if (!result.ended) {
                    process.kill();
                    process.waitForFinished(testsupport::kAtOnceCeilingMs);
                }
                result.code = process.exitCode();
                result.errors = process.readAllStandardError().toStdString();
                ++m_done;
            });
    }
    ~ConcurrentStarts() { Join(); }
    bool AllEnded() const { return m_done == m_results.size(); }
    const std::vector<Ended>& Join()
    {
        for (std::thread& thread : m_threads)
            if (thread.joinable()) thread.join();
        return m_results;
    }

private:
    std::vector<Ended> m_results;
    std::vector<std::thread> m_threads;
    std::atomic<size_t> m_done{0};
};

// A listener on the published socket that takes each connection and closes it at once, as an
// instance does that is being taken apart; with hangUps, it is gone (its socket too) after that
// many connections, as such an instance is once it has ended.
class HangingUpPeer
{
public:
    explicit HangingUpPeer(const std::string& path, int hangUps = -1)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
        ::unlink(path.c_str());
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(m_fd, 64) != 0)
            return;
        m_path = path;
        m_thread = std::thread([this, hangUps]() mutable {
            while (!m_stop) {
                pollfd entry{m_fd, POLLIN, 0};
                if (::poll(&entry, 1, 50) <= 0) continue;
                const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0) continue;
                ::close(client);
                if (hangUps > 0 && --hangUps == 0) {
                    // Connections still waiting to be taken are closed with the listener.
                    ::unlink(m_path.c_str());
                    ::close(m_fd);
                    m_fd = -1;
                    m_gone = true;
                    return;
                }
            }
        });
    }
    ~HangingUpPeer()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_fd >= 0) ::close(m_fd);
        // Once gone by itself, the name may be another's already.
        if (!m_path.empty() && !m_gone) ::unlink(m_path.c_str());
    }
    bool Listening() const { return !m_path.empty(); }

private:
    int m_fd = -1;
    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_gone{false};
    std::thread m_thread;
};

// A running instance inside its own end (saving its settings, closing the catalogue): it tells
// every request that it is ending and keeps the connection, for as long as the test lets it
// end; then it is gone, its socket with it.
class EndingPeer
{
public:
    explicit EndingPeer(const std::string& path) : m_path(path)
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
        ::unlink(path.c_str());
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(m_fd, 64) != 0)
            return;
        m_listening = true;
        m_thread = std::thread([this] { Serve(); });
    }
    ~EndingPeer() { GoAway(); }
    bool Listening() const { return m_listening; }
    // How many requests it answered that it is ending.
    int Told() const { return m_told; }
    // Its end is done: every connection closes and the socket goes.
    void GoAway()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        for (const int connection : m_held) ::close(connection);
        m_held.clear();
        if (m_fd >= 0) {
            ::unlink(m_path.c_str());
            ::close(m_fd);
            m_fd = -1;
        }
    }

private:
    void Serve()
    {
        std::vector<std::string> pending;
        while (!m_stop) {
            std::vector<pollfd> entries{{m_fd, POLLIN, 0}};
            for (const int connection : m_held) entries.push_back({connection, POLLIN, 0});
            if (::poll(entries.data(), entries.size(), 20) <= 0) continue;
            for (size_t i = 1; i < entries.size(); ++i) {
                if (entries[i].revents == 0) continue;
                char chunk[128];
                const ssize_t n = ::recv(entries[i].fd, chunk, sizeof(chunk), MSG_DONTWAIT);
                if (n <= 0) continue;
                // Each whole line is a request; each has its answer.
                std::string& text = pending[i - 1];
                text.append(chunk, size_t(n));
                for (size_t end; (end = text.find('\n')) != std::string::npos;
                     text.erase(0, end + 1)) {
                    (void)!::write(entries[i].fd, "ending\n", 7);
                    ++m_told;
                }
            }
            if (entries[0].revents != 0) {
                const int connection = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection >= 0) {
                    m_held.push_back(connection);
                    pending.emplace_back();
                }
            }
        }
    }

    std::string m_path;
    int m_fd = -1;
    bool m_listening = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_told{0};
    std::vector<int> m_held;  // the serving thread's until it is joined
    std::thread m_thread;
};

class InstancePeerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(Program()));
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        app.WriteProfileBool("General", "Wizard 3.1 Run", true);
        app.WriteProfileBool("General", "Auto Update", false);
        app.WriteProfileBool("General", "Show Splash Screen", false);
        folder = testsupport::PrivateHome() + "/peer-folder";
        fs::create_directories(folder);
        picture = folder + "/beach.jpg";
        QImage image(32, 24, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(QString::fromStdString(picture), "JPEG"));
        starts = {
            {"/browse DIR", {"/browse", QString::fromStdString(folder)}, StartBrowse, ID_BROWSE},
            {"picture", {QString::fromStdString(picture)}, StartOpenFile, ID_VIEW},
            {"/tray", {"/tray"}, StartTray, ID_STAY_RESIDENT},
            {"/quit", {"/quit"}, StartQuit, 0},
            {"/import", {"/import"}, StartImportSettings, 0},
            {"/export", {"/export"}, StartExportSettings, 0},
        };
    }

    // The settings that a hand-over writes, as they were before the starts.
    void KeepSettings()
    {
        app.WriteProfileStdString("Image Browser", "Directory", "/kept");
        app.WriteProfileStdString("Full-screen Viewing", "Source", "/kept.jpg");
    }
    void ExpectSettingsKept()
    {
        EXPECT_EQ(app.GetProfileStdString("Image Browser", "Directory", ""), "/kept");
        EXPECT_EQ(app.GetProfileStdString("Full-screen Viewing", "Source", ""), "/kept.jpg");
    }

    // A real lumbra in the tray that answers: its process.
    void StartResident(QProcess& resident, platform::InstanceChecker& probe)
    {
        resident.start(QString::fromStdString(Program()), {"/tray"});
        ASSERT_TRUE(resident.waitForStarted(testsupport::kBoundedWaitCeilingMs));
        ASSERT_TRUE(testsupport::SpinUntil(
            [&] { return probe.BringPreviousToFront() == platform::PeerAnswer::Answered; },
            testsupport::kBoundedWaitCeilingMs));
    }

    void ExpectOutcome(Peer peer, const StartCase& start, const Ended& ended)
    {
        SCOPED_TRACE(std::string(PeerName(peer)) + ": lumbra " + start.name);
        const Outcome expected = Expected(peer, start);
        ASSERT_TRUE(ended.ended) << ended.errors;
        EXPECT_EQ(ended.code, expected.code) << ended.errors;
        if (expected.told.empty()) {
            EXPECT_EQ(ended.errors.find("lumbra: "), std::string::npos) << ended.errors;
        } else {
            EXPECT_NE(ended.errors.find(expected.told), std::string::npos)
                << "wanted: " << expected.told << "got: " << ended.errors;
        }
    }

    // Runs one start on its own: one that takes the instance's place must answer in it and
    // stay (it is then killed, and leaves its socket as a crashed one does); any other must end.
    void RunAlone(Peer peer, const StartCase& start, platform::InstanceChecker& probe)
    {
        QProcess second;
        second.start(QString::fromStdString(Program()), start.arguments);
        ASSERT_TRUE(second.waitForStarted(testsupport::kBoundedWaitCeilingMs));
        Ended ended;
        if (Expected(peer, start).takesOver) {
            EXPECT_TRUE(testsupport::SpinUntil(
                [&] { return probe.BringPreviousToFront() == platform::PeerAnswer::Answered; },
                testsupport::kBoundedWaitCeilingMs))
                << start.name;
            EXPECT_EQ(second.state(), QProcess::Running) << start.name;
            second.kill();
            ASSERT_TRUE(second.waitForFinished(testsupport::kBoundedWaitCeilingMs));
            ended = {true, 0, second.readAllStandardError().toStdString()};
        } else {
            ended.ended = second.waitForFinished(testsupport::kBoundedWaitCeilingMs);
            ended.code = second.exitCode();
            ended.errors = second.readAllStandardError().toStdString();
        }
        ExpectOutcome(peer, start, ended);
    }

    testsupport::EnglishTexts english;
    CqvApp app;
    std::string folder;
    std::string picture;
    std::vector<StartCase> starts;
};

}  // namespace instancepeertest

using instancepeertest::InstancePeerTest;

TEST_F(InstancePeerTest, EverySecondStartEndsAndSaysWhyAgainstEveryKindOfRunningInstance)
{
    using namespace instancepeertest;
    platform::InstanceChecker probe(kPeerCheckerName);

    // An instance that answers: it takes every hand-over, and refuses the quits (the user kept
    // the work open in it).
    {
        SCOPED_TRACE(PeerName(Peer::KeepsWork));
        platform::InstanceChecker instance(kPeerCheckerName);
        ASSERT_TRUE(instance.Activate());
        ASSERT_TRUE(instance.PublishWindow());
        std::vector<int> received;
        QObject::connect(&instance, &platform::InstanceChecker::commandReceived, [&](int command) {
            received.push_back(command);
            if (command == ID_APP_QUIT) instance.AnswerQuitRefused();
        });
        ConcurrentStarts run(starts);
        EXPECT_TRUE(testsupport::SpinUntil([&] { return run.AllEnded(); },
                                           testsupport::kBoundedWaitCeilingMs));
        const std::vector<Ended>& ended = run.Join();
        for (size_t i = 0; i < starts.size(); ++i) {
            ExpectOutcome(Peer::KeepsWork, starts[i], ended[i]);
            const int wanted = starts[i].command ? starts[i].command : ID_APP_QUIT;
            EXPECT_EQ(std::count(received.begin(), received.end(), wanted),
                      wanted == ID_APP_QUIT ? 3 : 1)
                << starts[i].name;
        }
        EXPECT_EQ(app.GetProfileStdString("Image Browser", "Directory", ""), folder);
        EXPECT_EQ(app.GetProfileStdString("Full-screen Viewing", "Source", ""), picture);
    }

    // A real instance, stopped: every start ends with its message while it is still stopped
    // (the starts are joined before it is let go), nothing was handed over (no setting was
    // written for it), and once it goes on it answers and ends when asked. That it drops the
    // withdrawn requests is proved where its event handling can be held exactly (the platform's
    // InstanceCheckerTest).
    {
        SCOPED_TRACE(PeerName(Peer::Stopped));
        KeepSettings();
        QProcess resident;
        StartResident(resident, probe);
        if (HasFatalFailure()) return;
        ASSERT_EQ(::kill(pid_t(resident.processId()), SIGSTOP), 0);
        std::vector<Ended> ended;
        {
            ConcurrentStarts run(starts);
            ended = run.Join();
        }
        ASSERT_EQ(::kill(pid_t(resident.processId()), SIGCONT), 0);
        for (size_t i = 0; i < starts.size(); ++i)
            ExpectOutcome(Peer::Stopped, starts[i], ended[i]);
        EXPECT_EQ(probe.BringPreviousToFront(), platform::PeerAnswer::Answered);
        ExpectSettingsKept();
        EXPECT_EQ(probe.AskToQuit(ID_APP_QUIT, {}, testsupport::kBoundedWaitCeilingMs),
                  platform::QuitAnswer::Ended);
        EXPECT_TRUE(resident.waitForFinished(testsupport::kBoundedWaitCeilingMs));
    }

    // A start stopped while it holds the start lock (this test holds it in its place): no start
    // waits for it for ever.
    {
        SCOPED_TRACE(PeerName(Peer::LockHolder));
        platform::InstanceChecker holder(kPeerCheckerName);
        ASSERT_EQ(holder.TakeLock(0), platform::LockAnswer::Taken);
        std::vector<Ended> ended;
        {
            ConcurrentStarts run(starts);
            ended = run.Join();
        }
        holder.ReleaseLock();
        for (size_t i = 0; i < starts.size(); ++i)
            ExpectOutcome(Peer::LockHolder, starts[i], ended[i]);
        EXPECT_FALSE(probe.PreviousInstanceRunning());
    }

    // A crashed instance left its socket: each start takes its place (and crashes in turn for
    // the next one), and "/quit" finds nothing to quit.
    {
        SCOPED_TRACE(PeerName(Peer::Crashed));
        QProcess crashed;
        StartResident(crashed, probe);
        if (HasFatalFailure()) return;
        crashed.kill();
        ASSERT_TRUE(crashed.waitForFinished(testsupport::kBoundedWaitCeilingMs));
        for (const StartCase& start : starts) {
            ASSERT_TRUE(fs::exists(probe.SocketPath()));
            ASSERT_FALSE(probe.PreviousInstanceRunning());
            RunAlone(Peer::Crashed, start, probe);
        }
    }

    // An instance on its way out hangs up a few times and then is gone with its socket: the
    // start asks again meanwhile, and then takes its place. (The settings archive modes ask
    // again under their wait's window; they do not publish themselves, so this test cannot
    // see them take the place.)
    {
        SCOPED_TRACE(PeerName(Peer::Ending));
        for (const StartCase& start : starts) {
            if (start.mode == StartImportSettings || start.mode == StartExportSettings) continue;
            HangingUpPeer peer(probe.SocketPath(), 3);
            ASSERT_TRUE(peer.Listening());
            RunAlone(Peer::Ending, start, probe);
        }
    }

    // A listener that closes every connection at once: the start says so, in other words than
    // for one that does not answer.
    {
        SCOPED_TRACE(PeerName(Peer::HangsUp));
        KeepSettings();
        HangingUpPeer peer(probe.SocketPath());
        ASSERT_TRUE(peer.Listening());
        ConcurrentStarts run(starts);
        const std::vector<Ended>& ended = run.Join();
        for (size_t i = 0; i < starts.size(); ++i)
            ExpectOutcome(Peer::HangsUp, starts[i], ended[i]);
        ExpectSettingsKept();
    }
}

// Starts that meet an instance inside its own end, which takes longer than a start waits for an
// answer: each is told that the instance is ending and waits past the answer limit, without
// saying that it does not answer; once the instance is gone, each start becomes the instance
// itself, and "/quit" has nothing left to do. Each start has a runtime folder (and so an
// instance) of its own, so that they do not meet each other once the ending one is gone.
TEST_F(InstancePeerTest, AStartWaitsForAnInstanceInsideItsEndAndThenGoesOn)
{
    using namespace instancepeertest;
    struct Waiting
    {
        const StartCase* start = nullptr;
        std::unique_ptr<platform::InstanceChecker> probe;
        std::unique_ptr<EndingPeer> peer;
        std::unique_ptr<QProcess> process;
    };
    std::vector<Waiting> waiting;
    const char* runtimeBefore = std::getenv("XDG_RUNTIME_DIR");
    const std::string keptRuntime = runtimeBefore ? runtimeBefore : "";
    for (const StartCase& start : starts) {
        // The settings archive modes wait for the end under their own window: their wait is
        // proved in SettingsArchiveWaitTest.
        if (start.mode == StartImportSettings || start.mode == StartExportSettings) continue;
        Waiting entry;
        entry.start = &start;
        const std::string runtime =
            testsupport::PrivateHome() + "/runtime-" + std::to_string(waiting.size());
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        entry.probe = std::make_unique<platform::InstanceChecker>(kPeerCheckerName);
        entry.peer = std::make_unique<EndingPeer>(entry.probe->SocketPath());
        ASSERT_TRUE(entry.peer->Listening()) << start.name;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
        entry.process = std::make_unique<QProcess>();
        entry.process->setProcessEnvironment(environment);
        entry.process->start(QString::fromStdString(Program()), start.arguments);
        waiting.push_back(std::move(entry));
    }
    if (runtimeBefore)
        ::setenv("XDG_RUNTIME_DIR", keptRuntime.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    for (Waiting& entry : waiting)
        ASSERT_TRUE(entry.process->waitForStarted(testsupport::kBoundedWaitCeilingMs));

    // Every start has been told; then the instance's end outlasts the time a start waits for an
    // answer (the test lets that time pass, and asserts no time of its own).
    ASSERT_TRUE(testsupport::SpinUntil(
        [&] {
            return std::all_of(waiting.begin(), waiting.end(),
                               [](const Waiting& entry) { return entry.peer->Told() > 0; });
        },
        testsupport::kBoundedWaitCeilingMs));
    std::this_thread::sleep_for(std::chrono::milliseconds(platform::kInstanceAnswerLimitMs + 1000));
    for (Waiting& entry : waiting) {
        EXPECT_FALSE(testsupport::ProcessEnded(entry.process->processId()))
            << entry.start->name << ": ended before the running lumbra had\n"
            << entry.process->readAllStandardError().toStdString();
        entry.peer->GoAway();
    }

    for (Waiting& entry : waiting) {
        const StartCase& start = *entry.start;
        SCOPED_TRACE(std::string("ending: lumbra ") + start.name);
        Ended ended;
        if (start.mode == StartQuit) {
            // Seen as ended already while the others were looked at, or seen now.
            ended.ended = (entry.process->state() == QProcess::NotRunning ||
                           entry.process->waitForFinished(testsupport::kBoundedWaitCeilingMs)) &&
                          entry.process->exitStatus() == QProcess::NormalExit;
            ended.code = entry.process->exitCode();
        } else {
            EXPECT_TRUE(testsupport::SpinUntil(
                [&] {
                    return entry.probe->BringPreviousToFront() == platform::PeerAnswer::Answered;
                },
                testsupport::kBoundedWaitCeilingMs));
            EXPECT_EQ(entry.process->state(), QProcess::Running);
            entry.process->kill();
            ended.ended = entry.process->waitForFinished(testsupport::kBoundedWaitCeilingMs);
            ended.code = 0;
        }
        ended.errors = entry.process->readAllStandardError().toStdString();
        // Nothing to tell: neither that the running lumbra does not answer, nor anything else.
        ASSERT_TRUE(ended.ended) << ended.errors;
        EXPECT_EQ(ended.code, 0) << ended.errors;
        EXPECT_EQ(ended.errors.find("lumbra: "), std::string::npos) << ended.errors;
    }
}
