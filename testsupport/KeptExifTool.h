// One exiftool kept running for the whole test program (its "-stay_open" mode), taking one
// command after another. The tests check what we write with exiftool hundreds of times; each
// fresh start costs Perl's start and the loading of its modules, several times the work of the
// check itself, so a kept process saves most of the suite's time spent in exiftool.
//
// RunTool (testsupport/ToolOutput.h) uses it for every exiftool run it can pass this way and
// starts a process of its own otherwise: from a thread other than the main one, with an argument
// that the argument stream would alter (empty, leading blanks, a line end, a leading '#', blanks
// around the first '='), or when the kept process cannot start. A change of working folder or of
// the environment (a test setting TZ, for one) starts a fresh one, so every command sees what a
// process started at that moment would see. A forked child never touches its parent's.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <regex>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace testsupport {

class KeptExifTool
{
public:
    static KeptExifTool& Instance()
    {
        static KeptExifTool instance;
        return instance;
    }

    KeptExifTool(const KeptExifTool&) = delete;
    KeptExifTool& operator=(const KeptExifTool&) = delete;

    // Runs exiftool (at path) with the arguments. False when this command cannot go through the
    // kept process; otherwise output receives its standard output, errors (when given) its
    // standard error, and exitCode its exit status, or -1 when it did not answer within
    // timeoutMs (the kept process is then ended).
    bool Run(const std::string& path, const std::vector<std::string>& arguments,
             std::string& output, int& exitCode, int timeoutMs, std::string* errors = nullptr)
    {
        if (static_cast<pid_t>(syscall(SYS_gettid)) != getpid()) return false;
        for (const std::string& argument : arguments)
            if (!Passable(argument)) return false;

        std::lock_guard<std::mutex> lock(m_mutex);
        const std::string key = KeyNow(path);
        if (m_pid > 0 && key != m_key) Stop();
        if (m_pid <= 0 && !Start(path)) return false;
        m_key = key;

        const std::string id = std::to_string(++m_commands);
        const std::string marker = "@@lumbra-exiftool-status-" + id + "@@";
        std::string command;
        for (const std::string& argument : arguments) command += argument + '\n';
        command += "-echo3\n" + marker + "${status}\n-execute" + id + '\n';
        if (!WriteAll(command)) {
            Stop();
            return false;
        }

        const std::string ready = "{ready" + id + "}\n";
        std::string received, errorText;
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            if (received.size() >= ready.size() &&
                received.compare(received.size() - ready.size(), ready.size(), ready) == 0) {
                const size_t at = received.rfind(marker);
                if (at != std::string::npos) {
                    // Its errors were flushed before the ready line was written.
                    while (ReadSome(received, errorText, 0)) {
                    }
                    if (errors) *errors = errorText;
                    output = received.substr(0, at);
                    exitCode = std::atoi(received.c_str() + at + marker.size());
                    return true;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0 || !ReadSome(received, errorText, static_cast<int>(left))) {
                // Silent or gone: what it said so far, as for a process that did not end.
                Stop();
                if (errors) *errors = errorText;
                output = received;
                exitCode = -1;
                return true;
            }
        }
    }

private:
    KeptExifTool() = default;
    ~KeptExifTool()
    {
        if (m_owner == getpid() && m_pid > 0) {
            WriteAll("-stay_open\nFalse\n");
            Close();
            // It ends by itself on the line above; no waiting at the program's exit.
        }
    }

    // Whether the argument reaches exiftool unchanged as one line of its argument stream: the
    // stream drops empty lines and '#' lines, strips leading blanks and line ends, and removes
    // blanks around the '=' of an assignment.
    static bool Passable(const std::string& argument)
    {
        if (argument.empty() || argument[0] == '#' ||
            std::isspace(static_cast<unsigned char>(argument[0])))
            return false;
        if (argument.find_first_of("\r\n") != std::string::npos) return false;
        static const std::regex assignment(R"(^-[-:\w]+#?(\s*)[-+<]?=( ?))");
        std::smatch match;
        return !std::regex_search(argument, match, assignment) ||
               (match[1].length() == 0 && match[2].length() == 0);
    }

    // What a fresh process would inherit: the program, the working folder and the environment.
    static std::string KeyNow(const std::string& path)
    {
        std::string key = path + '\n';
        char folder[4096];
        if (getcwd(folder, sizeof folder)) key += folder;
        key += '\n';
        for (char** variable = environ; variable && *variable; ++variable) {
            key += *variable;
            key += '\n';
        }
        return key;
    }

    bool Start(const std::string& path)
    {
        int input[2], output[2], error[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) != 0) return false;
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, output) != 0) {
            close(input[0]);
            close(input[1]);
            return false;
        }
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, error) != 0) {
            for (int fd : {input[0], input[1], output[0], output[1]}) close(fd);
            return false;
        }
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid == 0) {
            // Ends with the test program, however that ends.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            dup2(input[1], 0);
            dup2(output[1], 1);
            dup2(error[1], 2);
            syscall(SYS_close_range, 3U, ~0U, 0U);
            const char* argv[] = {"exiftool", "-stay_open", "True", "-@", "-", nullptr};
            execv(path.c_str(), const_cast<char* const*>(argv));
            _exit(127);
        }
        close(input[1]);
        close(output[1]);
        close(error[1]);
        if (pid < 0) {
            for (int fd : {input[0], output[0], error[0]}) close(fd);
            return false;
        }
        m_pid = pid;
        m_owner = parent;
        m_in = input[0];
        m_out = output[0];
        m_err = error[0];
        return true;
    }

    void Close()
    {
        if (m_in >= 0) close(m_in);
        if (m_out >= 0) close(m_out);
        if (m_err >= 0) close(m_err);
        m_in = m_out = m_err = -1;
    }

    void Stop()
    {
        if (m_pid > 0 && m_owner == getpid()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        Close();
        m_pid = -1;
    }

    bool WriteAll(const std::string& text)
    {
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = send(m_in, text.data() + done, text.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    // Appends what arrives on standard output or standard error within timeoutMs (both are read
    // as they come, so that neither fills up while the other is awaited); false on silence, an
    // error or the end of standard output.
    bool ReadSome(std::string& output, std::string& errors, int timeoutMs)
    {
        pollfd wait[2] = {{m_out, POLLIN, 0}, {m_err, POLLIN, 0}};
        int ready;
        do ready = poll(wait, m_err >= 0 ? 2 : 1, timeoutMs);
        while (ready < 0 && errno == EINTR);
        if (ready <= 0) return false;
        char buffer[65536];
        if (m_err >= 0 && (wait[1].revents & (POLLIN | POLLHUP))) {
            const ssize_t n = read(m_err, buffer, sizeof buffer);
            if (n > 0)
                errors.append(buffer, static_cast<size_t>(n));
            else if (n == 0)
                close(std::exchange(m_err, -1));
        }
        if (wait[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n;
            do n = read(m_out, buffer, sizeof buffer);
            while (n < 0 && errno == EINTR);
            if (n <= 0) return false;
            output.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }

    std::mutex m_mutex;
    pid_t m_pid = -1;
    pid_t m_owner = -1;
    int m_in = -1;
    int m_out = -1;
    int m_err = -1;
    unsigned m_commands = 0;
    std::string m_key;
};

}  // namespace testsupport
