// A server on loopback that takes connections and then says nothing (or only its greeting):
// a mail or FTP server that hangs. Connections are accepted on a thread of its own and held
// open until the server is destroyed. Or one that closes every connection at once, without a
// word.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace silenttest {

class SilentServer
{
public:
    // greeting, when not empty, is sent once to each connection (with CR LF) before the silence.
    explicit SilentServer(std::string greeting = std::string(), bool closeAtOnce = false)
        : m_greeting(std::move(greeting)), m_closeAtOnce(closeAtOnce)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 ||
            ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_listener, 8) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Accept(); });
    }
    ~SilentServer()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        for (const int connection : m_connections) ::close(connection);
        if (m_listener >= 0) ::close(m_listener);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    // 0 when the server could not start.
    int Port() const { return m_port; }
    int Connections() const { return m_accepted; }

private:
    void Accept()
    {
        while (!m_stop) {
            pollfd waiting{m_listener, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) continue;
            const int connection = ::accept(m_listener, nullptr, nullptr);
            if (connection < 0) continue;
            ++m_accepted;
            if (m_closeAtOnce) {
                ::close(connection);
                continue;
            }
            m_connections.push_back(connection);
            if (!m_greeting.empty()) {
                const std::string line = m_greeting + "\r\n";
                (void)!::write(connection, line.data(), line.size());
            }
        }
    }

    std::string m_greeting;
    bool m_closeAtOnce = false;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_accepted{0};
    std::vector<int> m_connections;
    std::thread m_thread;
};

}  // namespace silenttest
