// Whether the session bus answers, asked of a real bus, of one that takes the connection and says
// nothing, of a socket nothing listens on, and of addresses the check does not speak.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/SessionBus.h"
#include "testsupport/Fixtures.h"
#include "testsupport/PrivateBus.h"
#include "testsupport/TestEnvironment.h"

TEST(SessionBus, AnswersOnlyWhenTheBusTakesTheHello)
{
    REQUIRE_TOOL(testsupport::PrivateBus::kDaemon);
    using platform::BusAnswer;
    testsupport::PrivateBus bus;
    ASSERT_TRUE(bus.Running()) << bus.Error().toStdString();
    EXPECT_EQ(platform::AskBus(bus.Address().toStdString()), BusAnswer::Answers);

    // Listening, never accepting: the system completes the connection and nothing comes back.
    const std::string path = testsupport::PrivateHome() + "/silent-bus-socket";
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    ::unlink(path.c_str());
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    EXPECT_EQ(platform::AskBus("unix:path=" + path), BusAnswer::Silent);
    // The clients take the first address that connects, and stay with it.
    EXPECT_EQ(platform::AskBus("unix:path=" + path + "-gone;" + bus.Address().toStdString()),
              BusAnswer::Answers);
    EXPECT_EQ(platform::AskBus("unix:path=" + path + ";" + bus.Address().toStdString()),
              BusAnswer::Silent);
    ::close(silent);
    ::unlink(path.c_str());

    EXPECT_EQ(platform::AskBus("unix:path=" + path + "-gone"), BusAnswer::Refuses);
    EXPECT_EQ(platform::AskBus("disabled:"), BusAnswer::Unknown);
    EXPECT_EQ(platform::AskBus(""), BusAnswer::NotSet);

    // What the check switches off is refused by every client at once.
    testsupport::ScopedEnv set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nowhere");
    platform::SwitchOffSessionBus();
    EXPECT_EQ(platform::ProbeSessionBus().answer, BusAnswer::Unknown);
}
