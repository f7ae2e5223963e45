#include "platform/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>

extern char** environ;

namespace platform {

namespace {

bool IsExecutableFile(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The executable that posix_spawnp would run, or empty when there is none.
std::string FindExecutable(const std::string& program)
{
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos)
        return IsExecutableFile(program) ? program : std::string();
    const char* pathEnv = getenv("PATH");
    const std::string path = pathEnv ? pathEnv : "/usr/local/bin:/usr/bin:/bin";
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find(':', begin);
        if (end == std::string::npos) end = path.size();
        // An empty entry of PATH means the current folder.
        std::string candidate = end > begin ? path.substr(begin, end - begin) : ".";
        candidate.append("/").append(program);
        if (IsExecutableFile(candidate)) return candidate;
        begin = end + 1;
    }
    return {};
}

int DecodeStatus(int status)
{
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int WaitForChild(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return DecodeStatus(status);
}

// Runs argv, in workingFolder when one is given; returns the spawn error (0 on success). A
// hidden run writes its error output to errorFd when one is given.
int Spawn(const std::vector<std::string>& argv, bool hidden, pid_t* pid,
          const std::string& workingFolder = {}, int errorFd = -1)
{
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (hidden) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        if (errorFd >= 0)
            posix_spawn_file_actions_adddup2(&actions, errorFd, 2);
        else
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    if (!workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    // The child gets the default signal dispositions, whatever this process changed.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    const int rc = posix_spawnp(pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc;
}

// True on the application's main thread, whose event loop paints the windows.
bool ProcessOnEventLoopThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Waits for the child on the event-loop thread without freezing it: waitpid runs on a helper
// thread while a local loop goes on painting and running timers and queued calls. User input
// stays queued until the program ends, so nothing the user clicks can start new work meanwhile.
int WaitForChildKeepingEventLoop(pid_t pid)
{
    QEventLoop loop;
    std::atomic<int> status{-1};
    std::thread waiter;
    try {
        waiter = std::thread([pid, &status, &loop] {
            status = WaitForChild(pid);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        // No thread to be had: waiting plainly still gives the right status.
        return WaitForChild(pid);
    }
    // The loop also ends early when the application quits; joining then is the plain wait.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    waiter.join();
    return status;
}

// The wait of SpawnProgramUntil: until the child ends or stopped() says to stop waiting.
using StopWaiting = std::function<bool()>;

SpawnResult Finish(pid_t pid, bool wait, const StopWaiting& stopped = {})
{
    SpawnResult result;
    result.started = true;
    if (wait && stopped) {
        for (;;) {
            int status = 0;
            const pid_t done = waitpid(pid, &status, WNOHANG);
            if (done == pid) {
                result.exitStatus = DecodeStatus(status);
                return result;
            }
            if (done < 0 && errno != EINTR) return result;
            if (stopped()) {
                // The program goes on; only the wait ends. Its end is still reaped.
                std::thread([pid] { WaitForChild(pid); }).detach();
                return result;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    if (wait) {
        result.exitStatus =
            ProcessOnEventLoopThread() ? WaitForChildKeepingEventLoop(pid) : WaitForChild(pid);
    } else {
        // A detached reaper keeps the finished child from lingering as a zombie without
        // touching the process-wide SIGCHLD disposition (which Qt's process handling needs).
        std::thread([pid] { WaitForChild(pid); }).detach();
    }
    return result;
}

SpawnResult OpenWithDesktop(const std::string& target, bool wait, bool hidden,
                            const StopWaiting& stopped = {})
{
    std::string what = target;
    // A relative document name becomes absolute, so a name starting with '-' can never be
    // read as an option of the opener.
    if (!LooksLikeUrl(what) && !what.empty() && what[0] != '/') {
        char* cwd = getcwd(nullptr, 0);
        if (cwd) {
            what = std::string(cwd) + "/" + what;
            free(cwd);
        }
    }
    pid_t pid = 0;
    if (Spawn({"xdg-open", what}, hidden, &pid) != 0) return {};
    return Finish(pid, wait, stopped);
}

}  // namespace

bool LooksLikeUrl(const std::string& text)
{
    const size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2) return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!alpha(text[0])) return false;
    for (size_t i = 1; i < colon; ++i) {
        const char c = text[i];
        if (!alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

namespace {
SpawnResult SpawnAndFinish(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingFolder, bool wait, bool hidden,
                           const StopWaiting& stopped);
}  // namespace

SpawnResult SpawnProgram(const std::string& program, const std::vector<std::string>& arguments,
                         bool wait, bool hidden)
{
    return SpawnProgramIn(program, arguments, std::string(), wait, hidden);
}

SpawnResult SpawnProgramIn(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingFolder, bool wait, bool hidden)
{
    return SpawnAndFinish(program, arguments, workingFolder, wait, hidden, {});
}

SpawnResult SpawnProgramUntil(const std::string& program, const std::vector<std::string>& arguments,
                              bool hidden, const std::function<bool()>& stopped)
{
    return SpawnAndFinish(
        program, arguments, std::string(), true, hidden, stopped ? stopped : [] { return false; });
}

namespace {

SpawnResult SpawnAndFinish(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workingFolder, bool wait, bool hidden,
                           const StopWaiting& stopped)
{
    if (program.empty()) return {};
    // A folder that cannot be entered starts nothing (and never turns the program into a
    // document to open below).
    if (!workingFolder.empty() && access(workingFolder.c_str(), X_OK) != 0) return {};
    const std::string executable = FindExecutable(program);
    if (!executable.empty()) {
        std::vector<std::string> argv;
        argv.reserve(arguments.size() + 1);
        // The resolved path, so that what runs is the file checked above.
        argv.push_back(executable);
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        pid_t pid = 0;
        const int rc = Spawn(argv, hidden, &pid, workingFolder);
        if (rc == 0) return Finish(pid, wait, stopped);
        // A file that carries the executable bit but is no program (any file on a FAT card)
        // is a document: open it as one.
        if (rc != ENOEXEC && rc != EACCES) return {};
        return OpenWithDesktop(program, wait, hidden, stopped);
    }
    struct stat st
    {
    };
    if (stat(program.c_str(), &st) == 0 || LooksLikeUrl(program))
        return OpenWithDesktop(program, wait, hidden, stopped);
    return {};
}

}  // namespace

ProgramRun RunProgramCapturingErrors(const std::string& program,
                                     const std::vector<std::string>& arguments, int timeoutMs)
{
    ProgramRun run;
    const std::string executable = FindExecutable(program);
    if (executable.empty()) return run;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return run;
    std::vector<std::string> argv;
    argv.push_back(executable);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    pid_t pid = 0;
    const int rc = Spawn(argv, true, &pid, {}, fds[1]);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return run;
    }
    run.started = true;
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    // The program's children (a mail program it starts) may keep the pipe open long after it
    // ended: the end of the program, not of its output, ends the wait.
    bool outputOpen = true;
    auto drain = [&] {
        char buffer[4096];
        while (outputOpen) {
            const ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n > 0) {
                if (run.errorOutput.size() < 65536) run.errorOutput.append(buffer, size_t(n));
            } else {
                if (n == 0 || (errno != EAGAIN && errno != EINTR)) outputOpen = false;
                if (n < 0 && errno == EINTR) continue;
                break;
            }
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        drain();
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            drain();
            run.exitStatus = DecodeStatus(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            std::thread([pid] { WaitForChild(pid); }).detach();
            break;
        }
        pollfd watch{fds[0], POLLIN, 0};
        poll(&watch, outputOpen ? 1 : 0, 50);
    }
    close(fds[0]);
    return run;
}

}  // namespace platform
