// A writer killed in the middle of its work, for tests that check what a kill leaves behind:
// the work runs in a forked child whose file-size limit is lowered with the signal left at its
// default, so the kernel ends the child (SIGXFSZ) on the first write past the limit, wherever
// in its files that write falls.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>

namespace testsupport {

// True when the child running work was ended by the limit of bytes; false when the work
// finished or the child died otherwise (then the test learns nothing of a kill).
inline bool KilledWhileWriting(const std::function<void()>& work, rlim_t bytes)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        // No core file: it would be written under the same limit.
        rlimit core{0, 0};
        ::setrlimit(RLIMIT_CORE, &core);
        work();
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

}  // namespace testsupport
