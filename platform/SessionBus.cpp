#include "platform/SessionBus.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <bit>
#include <cstddef>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace platform {

namespace {

using BusClock = std::chrono::steady_clock;

// How long the bus may take for the hello. A bus on this machine answers within milliseconds;
// one that takes the connection and says nothing must not hold the start.
constexpr std::chrono::milliseconds kBusAnswerLimit{5000};

// Waits until fd is ready for events (or hung up, or in error: the next call on it tells) or
// the deadline has passed; false when the deadline passed.
bool WaitUntilReady(int fd, short events, BusClock::time_point deadline)
{
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - BusClock::now());
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, left.count() > 0 ? int(left.count()) : 0);
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// The value of a D-Bus address, its %XX escapes undone.
std::string Unescaped(const std::string& value)
{
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '%' && i + 2 < value.size()) {
            out.push_back(char(std::strtol(value.substr(i + 1, 2).c_str(), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(value[i]);
        }
    }
    return out;
}

// One address ("kind:key=value,key=value") as its kind and its keys.
std::string ParseAddress(const std::string& address, std::map<std::string, std::string>& keys)
{
    const size_t colon = address.find(':');
    if (colon == std::string::npos) return {};
    size_t start = colon + 1;
    while (start < address.size()) {
        size_t end = address.find(',', start);
        if (end == std::string::npos) end = address.size();
        const std::string pair = address.substr(start, end - start);
        const size_t equals = pair.find('=');
        if (equals != std::string::npos)
            keys[pair.substr(0, equals)] = Unescaped(pair.substr(equals + 1));
        start = end + 1;
    }
    return address.substr(0, colon);
}

// The hello every client sends after the authentication: a method call of
// org.freedesktop.DBus.Hello, in the machine's byte order, without a body.
std::string HelloMessage()
{
    std::string message;
    const auto pad = [&](size_t alignment) {
        while (message.size() % alignment) message.push_back('\0');
    };
    const auto put32 = [&](uint32_t value) {
        pad(4);
        char bytes[4];
        std::memcpy(bytes, &value, 4);
        message.append(bytes, 4);
    };
    message.push_back(std::endian::native == std::endian::little ? 'l' : 'B');
    message.push_back(1);  // method call
    message.push_back(0);  // flags
    message.push_back(1);  // protocol version
    put32(0);              // body length
    put32(1);              // serial
    const size_t lengthAt = message.size();
    put32(0);  // length of the header fields, filled in below
    const size_t fieldsStart = message.size();
    const auto field = [&](char code, char signature, const std::string& value) {
        pad(8);
        message.push_back(code);
        message.push_back(1);
        message.push_back(signature);
        message.push_back('\0');
        put32(uint32_t(value.size()));
        message += value;
        message.push_back('\0');
    };
    field(1, 'o', "/org/freedesktop/DBus");
    field(2, 's', "org.freedesktop.DBus");
    field(3, 's', "Hello");
    field(6, 's', "org.freedesktop.DBus");
    const uint32_t length = uint32_t(message.size() - fieldsStart);
    std::memcpy(&message[lengthAt], &length, 4);
    pad(8);
    return message;
}

// Sends all of bytes before the deadline; false when the peer hung up or time ran out
// (timedOut tells which).
bool SendAll(int fd, const std::string& bytes, BusClock::time_point deadline, bool& timedOut)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        if (!WaitUntilReady(fd, POLLOUT, deadline)) {
            timedOut = true;
            return false;
        }
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0)
            sent += size_t(n);
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            return false;
    }
    return true;
}

// Reads until wanted(received) holds; Refuses when the peer hangs up, Silent when time runs out.
template <typename Wanted>
BusAnswer ReadUntil(int fd, std::string& received, BusClock::time_point deadline, Wanted wanted)
{
    while (!wanted(received)) {
        if (!WaitUntilReady(fd, POLLIN, deadline)) return BusAnswer::Silent;
        char buffer[512];
        const ssize_t got = ::recv(fd, buffer, sizeof(buffer), 0);
        if (got > 0)
            received.append(buffer, size_t(got));
        else if (got == 0 || (errno != EINTR && errno != EAGAIN))
            return BusAnswer::Refuses;
    }
    return BusAnswer::Answers;
}

// The authentication (EXTERNAL: who this process is, the system vouches for it) and the hello,
// on a connected socket.
BusAnswer Greet(int fd, BusClock::time_point deadline)
{
    std::string uid = std::to_string(::geteuid());
    std::string hexUid;
    static const char kHex[] = "0123456789abcdef";
    for (const char c : uid) {
        hexUid.push_back(kHex[(static_cast<unsigned char>(c) >> 4) & 0xf]);
        hexUid.push_back(kHex[static_cast<unsigned char>(c) & 0xf]);
    }
    bool timedOut = false;
    const std::string auth = std::string(1, '\0') + "AUTH EXTERNAL " + hexUid + "\r\n";
    if (!SendAll(fd, auth, deadline, timedOut))
        return timedOut ? BusAnswer::Silent : BusAnswer::Refuses;
    std::string received;
    const BusAnswer line = ReadUntil(fd, received, deadline, [](const std::string& bytes) {
        return bytes.find("\r\n") != std::string::npos;
    });
    if (line != BusAnswer::Answers) return line;
    // A bus that refuses this way of signing in has answered: the clients try another one
    // and are told at once.
    if (received.rfind("OK ", 0) != 0) return BusAnswer::Answers;
    received.erase(0, received.find("\r\n") + 2);
    if (!SendAll(fd, "BEGIN\r\n" + HelloMessage(), deadline, timedOut))
        return timedOut ? BusAnswer::Silent : BusAnswer::Refuses;
    // Any message back (the hello's answer comes first) has a header of at least 16 bytes.
    return ReadUntil(fd, received, deadline,
                     [](const std::string& bytes) { return bytes.size() >= 16; });
}

// Connects a non-blocking socket to address before the deadline: the socket, or -1 when the
// connection fails (silent set when it did not complete in time).
int ConnectBefore(int family, const sockaddr* address, socklen_t length,
                  BusClock::time_point deadline, bool& silent)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::connect(fd, address, length) == 0) return fd;
    if (errno == EINPROGRESS) {
        if (!WaitUntilReady(fd, POLLOUT, deadline)) {
            silent = true;
            ::close(fd);
            return -1;
        }
        int error = 0;
        socklen_t size = sizeof(error);
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) return fd;
    }
    ::close(fd);
    return -1;
}

// The answer of one address: Refuses when it cannot be connected, so that the next is tried.
BusAnswer AskOneAddress(const std::string& address, BusClock::time_point deadline)
{
    std::map<std::string, std::string> keys;
    const std::string kind = ParseAddress(address, keys);
    int fd = -1;
    bool silent = false;
    if (kind == "unix" && (keys.count("path") || keys.count("abstract"))) {
        const bool abstract = !keys.count("path");
        const std::string name = abstract ? keys["abstract"] : keys["path"];
        sockaddr_un unixAddress{};
        unixAddress.sun_family = AF_UNIX;
        const size_t offset = abstract ? 1 : 0;
        if (name.size() + offset >= sizeof(unixAddress.sun_path)) return BusAnswer::Refuses;
        std::memcpy(unixAddress.sun_path + offset, name.data(), name.size());
        const socklen_t length =
            socklen_t(offsetof(sockaddr_un, sun_path) + offset + name.size() + (abstract ? 0 : 1));
        fd = ConnectBefore(AF_UNIX, reinterpret_cast<const sockaddr*>(&unixAddress), length,
                           deadline, silent);
    } else if (kind == "tcp" && keys.count("port")) {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_family = keys["family"] == "ipv6"   ? AF_INET6
                          : keys["family"] == "ipv4" ? AF_INET
                                                     : AF_UNSPEC;
        addrinfo* found = nullptr;
        const std::string host = keys.count("host") ? keys["host"] : "localhost";
        if (::getaddrinfo(host.c_str(), keys["port"].c_str(), &hints, &found) != 0 || !found)
            return BusAnswer::Refuses;
        for (addrinfo* entry = found; entry && fd < 0 && !silent; entry = entry->ai_next)
            fd = ConnectBefore(entry->ai_family, entry->ai_addr, entry->ai_addrlen, deadline,
                               silent);
        ::freeaddrinfo(found);
    } else {
        return BusAnswer::Unknown;
    }
    if (fd < 0) return silent ? BusAnswer::Silent : BusAnswer::Refuses;
    const BusAnswer answer = Greet(fd, deadline);
    ::close(fd);
    return answer;
}

}  // namespace

BusAnswer AskBus(const std::string& address)
{
    if (address.empty()) return BusAnswer::NotSet;
    const BusClock::time_point deadline = BusClock::now() + kBusAnswerLimit;
    BusAnswer answer = BusAnswer::Refuses;
    size_t start = 0;
    // The clients try the addresses in turn until one connects, and stay with that one.
    while (start < address.size()) {
        size_t end = address.find(';', start);
        if (end == std::string::npos) end = address.size();
        const std::string one = address.substr(start, end - start);
        start = end + 1;
        if (one.empty()) continue;
        answer = AskOneAddress(one, deadline);
        if (answer != BusAnswer::Refuses) return answer;
    }
    return answer;
}

BusProbe ProbeSessionBus()
{
    std::string address;
    if (const char* set = std::getenv("DBUS_SESSION_BUS_ADDRESS"); set && *set) {
        address = set;
    } else if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        // Without the variable the clients use the bus socket of the runtime folder.
        const std::string socket = std::string(runtime) + "/bus";
        struct stat info = {};
        if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode))
            address = "unix:path=" + socket;
    }
    return {AskBus(address), address};
}

void SwitchOffSessionBus()
{
    // An address of no kind any client speaks: libdbus and GDBus both refuse it at once.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

BusProbe ProbeSystemBus()
{
    const char* set = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    const std::string address = set && *set ? set : "unix:path=/var/run/dbus/system_bus_socket";
    return {AskBus(address), address};
}

void SwitchOffSystemBus() { ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "disabled:", 1); }

}  // namespace platform
