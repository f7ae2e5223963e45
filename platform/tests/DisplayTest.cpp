// Whether a display answers, asked of peers that answer, refuse, or take the connection and
// say nothing.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/Display.h"
#include "testsupport/TestEnvironment.h"

namespace {

// A listening Unix socket at path; the caller decides whether anything is ever accepted.
int ListenAt(const std::string& path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 4) != 0)
        ADD_FAILURE() << "cannot listen at " << path;
    return fd;
}

}  // namespace

TEST(DisplayProbe, AWaylandCompositorAnswersOnlyWhenItRepliesToTheRoundTrip)
{
    const std::string folder = testsupport::PrivateHome();
    using platform::DisplayAnswer;
    testsupport::ScopedEnv runtime("XDG_RUNTIME_DIR", folder.c_str());

    // A compositor: takes the client's sync request and sends the callback's "done" event.
    const int answering = ListenAt(folder + "/wayland-answers");
    std::thread compositor([answering] {
        const int client = ::accept(answering, nullptr, nullptr);
        uint32_t request[3] = {};
        if (client >= 0 && ::recv(client, request, sizeof(request), MSG_WAITALL) == 12) {
            const uint32_t done[3] = {request[2], (12u << 16) | 0u, 1};
            (void)::send(client, done, sizeof(done), MSG_NOSIGNAL);
        }
        if (client >= 0) ::close(client);
    });
    EXPECT_EQ(platform::AskWaylandCompositor("wayland-answers"), DisplayAnswer::Answers);
    compositor.join();
    ::close(answering);

    // A compositor that hangs up on the client.
    const int closing = ListenAt(folder + "/wayland-closes");
    std::thread hangUp([closing] {
        const int client = ::accept(closing, nullptr, nullptr);
        if (client >= 0) ::close(client);
    });
    EXPECT_EQ(platform::AskWaylandCompositor("wayland-closes"), DisplayAnswer::Refuses);
    hangUp.join();
    ::close(closing);

    // A hung compositor: the connection is taken (the system queues it) and nothing comes back.
    const int silent = ListenAt(folder + "/wayland-silent");
    EXPECT_EQ(platform::AskWaylandCompositor(folder + "/wayland-silent"), DisplayAnswer::Silent);
    ::close(silent);

    EXPECT_EQ(platform::AskWaylandCompositor("wayland-gone"), DisplayAnswer::Refuses);
    EXPECT_EQ(platform::AskWaylandCompositor(""), DisplayAnswer::NotSet);
}

// The platforms asked are the ones Qt 6.4 tries, in its order: the -platform argument, else
// QT_QPA_PLATFORM's list, else Wayland first in a Wayland session, then X.
TEST(DisplayProbe, FollowsQtsOrderOfPlatforms)
{
    using Order = std::vector<std::string>;
    const struct
    {
        const char* qpa;
        const char* wayland;
        const char* session;
        const char* argument;
        Order order;
    } cases[] = {
        {nullptr, nullptr, nullptr, "", {"xcb"}},
        {nullptr, "wayland-1", nullptr, "", {"wayland", "xcb"}},
        {nullptr, nullptr, "wayland", "", {"wayland", "xcb"}},
        {nullptr, nullptr, "x11", "", {"xcb"}},
        {"xcb", "wayland-1", "wayland", "", {"xcb"}},
        {"wayland-egl;XCB:foo=1", nullptr, nullptr, "", {"wayland-egl", "xcb"}},
        {"offscreen", nullptr, nullptr, "", {"offscreen"}},
        {"xcb", nullptr, nullptr, "minimal", {"minimal"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.qpa ? c.qpa : "-") + " " + (c.wayland ? c.wayland : "-") + " " +
                     (c.session ? c.session : "-") + " " + c.argument);
        testsupport::ScopedEnv qpa("QT_QPA_PLATFORM", c.qpa);
        testsupport::ScopedEnv wayland("WAYLAND_DISPLAY", c.wayland);
        testsupport::ScopedEnv session("XDG_SESSION_TYPE", c.session);
        EXPECT_EQ(platform::QtPlatformOrder(c.argument), c.order);
    }
    // A platform without a display server is Qt's to open; X without DISPLAY is not set.
    testsupport::ScopedEnv qpa("QT_QPA_PLATFORM", "offscreen");
    EXPECT_EQ(platform::ProbeDisplay().answer, platform::DisplayAnswer::NotNeeded);
    testsupport::ScopedEnv x("QT_QPA_PLATFORM", "xcb");
    testsupport::ScopedEnv display("DISPLAY", nullptr);
    EXPECT_EQ(platform::ProbeDisplay().answer, platform::DisplayAnswer::NotSet);
}
