#include "platform/Display.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/BoundedCall.h"

namespace platform {

namespace {

using DisplayClock = std::chrono::steady_clock;

// How long a display may take to answer. A local server answers at once and one forwarded over
// ssh within a second; a server that takes the connection and says nothing (a hung server, a
// stale forward) must not hold the start, whatever mode it is.
constexpr std::chrono::milliseconds kAnswerLimit{5000};

DisplayAnswer AskXServer(const std::string& display)
{
    // The whole handshake, authorisation included: a server that refuses this user fails here.
    // The client library waits for the server's reply without a bound, so the handshake runs
    // on a helper thread; one that runs out of time is left there, blocked, and the display is
    // taken for one that does not answer.
    auto state = std::make_shared<BoundedCallState>();
    int answers = 0;
    const BoundedOutcome outcome = RunBounded(
        state,
        [display] {
            xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
            const bool ok = connection && xcb_connection_has_error(connection) == 0;
            if (connection) xcb_disconnect(connection);
            return ok ? 1 : 0;
        },
        kAnswerLimit, Bound::Total, answers);
    if (outcome == BoundedOutcome::TimedOut) return DisplayAnswer::Silent;
    return outcome == BoundedOutcome::Finished && answers == 1 ? DisplayAnswer::Answers
                                                               : DisplayAnswer::Refuses;
}

// Milliseconds left until deadline, at least 0.
int MillisecondsLeft(DisplayClock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - DisplayClock::now());
    return left.count() > 0 ? int(left.count()) : 0;
}

// Waits until fd is ready for events (or hung up, or in error: the next call on it tells) or
// the deadline has passed; false when the deadline passed.
bool WaitForSocket(int fd, short events, DisplayClock::time_point deadline)
{
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, MillisecondsLeft(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

}  // namespace

DisplayAnswer AskWaylandCompositor(const std::string& name)
{
    if (name.empty()) return DisplayAnswer::NotSet;
    std::string path = name;
    if (path[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) return DisplayAnswer::NotSet;
        path = std::string(runtime) + "/" + path;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return DisplayAnswer::Refuses;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return DisplayAnswer::Refuses;
    const DisplayClock::time_point deadline = DisplayClock::now() + kAnswerLimit;
    DisplayAnswer answer = DisplayAnswer::Refuses;
    // A local socket whose listener takes no more connections refuses at once (EAGAIN) rather
    // than making the caller wait.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        // wl_display (object 1), request 0 "sync" with the new callback object 2: twelve bytes
        // in the machine's byte order. The compositor answers with the callback's "done" event.
        const uint32_t sync[3] = {1, (12u << 16) | 0u, 2};
        if (!WaitForSocket(fd, POLLOUT, deadline)) {
            answer = DisplayAnswer::Silent;
        } else if (::send(fd, sync, sizeof(sync), MSG_NOSIGNAL) == ssize_t(sizeof(sync))) {
            char reply[64];
            size_t received = 0;
            bool closed = false;
            // An event is at least its eight-byte header.
            while (received < 8 && !closed && WaitForSocket(fd, POLLIN, deadline)) {
                const ssize_t got = ::recv(fd, reply, sizeof(reply), 0);
                if (got > 0)
                    received += size_t(got);
                else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                    closed = true;
            }
            // A compositor that hangs up on the client refuses it; one that keeps the
            // connection without a word does not answer.
            answer = received >= 8 ? DisplayAnswer::Answers
                     : closed      ? DisplayAnswer::Refuses
                                   : DisplayAnswer::Silent;
        }
    }
    ::close(fd);
    return answer;
}

namespace {

// Qt speaks Wayland only through a platform plugin that a separate package installs.
bool QtHasWaylandPlatform()
{
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms");
    return !platforms.entryList({"libqwayland*.so"}, QDir::Files).isEmpty();
}

}  // namespace

DisplayProbe ProbeDisplay()
{
    DisplayProbe probe;
    if (const char* display = std::getenv("DISPLAY"); display && *display) {
        probe = {AskXServer(display), display};
        if (probe.answer == DisplayAnswer::Answers) return probe;
    }
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland && QtHasWaylandPlatform()) {
        const DisplayProbe compositor{AskWaylandCompositor(wayland), wayland};
        // The X display's failure is told when there was one to ask.
        if (compositor.answer == DisplayAnswer::Answers || probe.answer == DisplayAnswer::NotSet)
            return compositor;
    }
    return probe;
}

bool DisplayAnswers() { return ProbeDisplay().answer == DisplayAnswer::Answers; }

}  // namespace platform
