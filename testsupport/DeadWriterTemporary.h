// The hidden temporary file a writer leaves beside its target when it is killed mid-save: made
// by a forked child through the one atomic writer's own naming, after which the child is killed
// and reaped, and the file named for a process id no process can have.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/AtomicFile.h"

namespace testsupport {

// The path of the temporary file of target that a killed writer left; "" when none was made.
inline std::string DeadWriterTemporary(const std::string& target, bool keepExtension = false)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return {};
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        std::string made;
        if (platform::CreateTemporaryBeside(target, 0600, made, keepExtension) >= 0)
            (void)!::write(pipeFds[1], made.data(), made.size());
        ::close(pipeFds[1]);
        // Killed with the file open, as a save is.
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    ::close(pipeFds[1]);
    std::string path;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        path.append(buffer, size_t(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // The reaped child's number may be handed out again to a process that then lives: the file
    // is named for a writer number no process can have (one above the kernel's highest
    // pid_max), the rest of its name as the writer made it.
    const std::string writer = "-" + std::to_string(child) + "-";
    const size_t mark = path.rfind("~lumbra");
    const size_t at = mark == std::string::npos ? mark : path.find(writer, mark);
    if (at == std::string::npos) return path;
    std::string dead = path;
    dead.replace(at, writer.size(), "-4194305-");
    if (std::rename(path.c_str(), dead.c_str()) != 0) return {};
    return dead;
}

}  // namespace testsupport
