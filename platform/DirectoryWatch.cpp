#include "platform/DirectoryWatch.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>

namespace platform {

namespace {

// What counts as a change of the folder's listing or of a file in it.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;

// poll that goes on after signals, with the time left.
int PollFor(pollfd* fds, nfds_t count, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        int wait = timeoutMs;
        if (timeoutMs >= 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            wait = left.count() < 0 ? 0 : static_cast<int>(left.count());
        }
        const int ready = poll(fds, count, wait);
        if (ready >= 0 || errno != EINTR) return ready;
    }
}

}  // namespace

DirectoryWatch::DirectoryWatch() : m_stop(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

DirectoryWatch::~DirectoryWatch()
{
    if (m_inotify >= 0) close(m_inotify);
    if (m_stop >= 0) close(m_stop);
}

bool DirectoryWatch::Watch(const std::string& folder)
{
    // A watch that could not be stopped would keep its waiter forever.
    if (m_stop < 0) return false;
    if (m_inotify < 0) m_inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (m_inotify < 0) return false;
    if (m_watch >= 0) inotify_rm_watch(m_inotify, m_watch);
    m_watch = inotify_add_watch(m_inotify, folder.c_str(), kWatchMask | IN_ONLYDIR);
    return m_watch >= 0;
}

void DirectoryWatch::Stop()
{
    if (m_stop >= 0) {
        const uint64_t one = 1;
        // The counter only grows; a full counter is still a raised stop.
        [[maybe_unused]] const ssize_t written = write(m_stop, &one, sizeof one);
    }
}

DirectoryWatch::Result DirectoryWatch::Wait(int timeoutMs)
{
    if (m_stop < 0) return Result::Stopped;
    pollfd fds[2] = {{m_stop, POLLIN, 0}, {m_watch >= 0 ? m_inotify : -1, POLLIN, 0}};
    const int ready = PollFor(fds, 2, timeoutMs);
    if (ready < 0 || (fds[0].revents & POLLIN)) return Result::Stopped;
    if (ready == 0) return Result::Timeout;
    // Take every notification that has come, so the next wait is for new ones.
    alignas(inotify_event) char buffer[4096];
    while (read(m_inotify, buffer, sizeof buffer) > 0) {
    }
    return Result::Changed;
}

bool DirectoryWatch::WaitForStop(int timeoutMs)
{
    if (m_stop < 0) return true;
    pollfd fds[1] = {{m_stop, POLLIN, 0}};
    const int ready = PollFor(fds, 1, timeoutMs);
    return ready != 0;
}

}  // namespace platform
