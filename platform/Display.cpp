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

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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

std::vector<std::string> QtPlatformOrder(const std::string& platformArgument)
{
    std::string list = platformArgument;
    if (list.empty())
        if (const char* chosen = std::getenv("QT_QPA_PLATFORM"); chosen && *chosen) list = chosen;
    std::vector<std::string> order;
    if (list.empty()) {
        // Qt asks only whether WAYLAND_DISPLAY is set, not what it holds.
        const char* session = std::getenv("XDG_SESSION_TYPE");
        if (std::getenv("WAYLAND_DISPLAY") || (session && std::strcmp(session, "wayland") == 0))
            order.emplace_back("wayland");
        order.emplace_back("xcb");
        return order;
    }
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        std::string entry = list.substr(start, end - start);
        entry = entry.substr(0, entry.find(':'));
        for (char& c : entry) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!entry.empty()) order.push_back(entry);
        start = end + 1;
    }
    return order;
}

std::string PlatformArgument(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0)
            return argv[i + 1];
    return {};
}

namespace {

// How much a failure tells the user: a display that refused says more than a variable that is
// not set, which says more than a plugin that is not installed.
int Weight(DisplayAnswer answer)
{
    switch (answer) {
        case DisplayAnswer::Refuses:
            return 3;
        case DisplayAnswer::NotSet:
            return 2;
        case DisplayAnswer::Missing:
            return 1;
        default:
            return 0;
    }
}

}  // namespace

DisplayProbe ProbeDisplay(const std::string& platformArgument)
{
    DisplayProbe told;
    int toldWeight = 0;
    for (const std::string& platform : QtPlatformOrder(platformArgument)) {
        DisplayProbe probe;
        if (platform == "xcb") {
            const char* display = std::getenv("DISPLAY");
            if (display && *display) probe = {AskXServer(display), display};
        } else if (platform.rfind("wayland", 0) == 0) {
            if (!QtHasWaylandPlatform()) {
                probe = {DisplayAnswer::Missing, platform};
            } else {
                // Without WAYLAND_DISPLAY the client library connects to "wayland-0".
                const char* wayland = std::getenv("WAYLAND_DISPLAY");
                const std::string name = wayland && *wayland ? wayland : "wayland-0";
                probe = {AskWaylandCompositor(name), name};
            }
        } else {
            // offscreen, minimal, vnc, eglfs ...: Qt's to open, with no server to ask.
            return {DisplayAnswer::NotNeeded, platform};
        }
        if (probe.answer == DisplayAnswer::Answers || probe.answer == DisplayAnswer::Silent)
            return probe;
        if (Weight(probe.answer) > toldWeight) {
            told = probe;
            toldWeight = Weight(probe.answer);
        }
    }
    return told;
}

bool DisplayAnswers() { return ProbeDisplay().answer == DisplayAnswer::Answers; }

}  // namespace platform
