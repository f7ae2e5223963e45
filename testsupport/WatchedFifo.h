// A FIFO with a picture's name for tests of what may never be waited on. Whoever opens it for
// reading is noted and let go at once (the watch opens the writing end and closes it, so the
// reader meets the end of the file): a program that would wait on it for ever is found out
// instead of hanging the test.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <utility>

namespace testsupport {

// Made at path while the object lives, and removed with it.
class WatchedFifo
{
public:
    explicit WatchedFifo(std::string path) : m_path(std::move(path))
    {
        m_made = ::mkfifo(m_path.c_str(), 0644) == 0;
        m_watch = std::thread([this] {
            while (!m_stop) {
                // Opening the writing end without waiting succeeds only while a reader holds
                // the other.
                const int fd = ::open(m_path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_opened = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~WatchedFifo()
    {
        m_stop = true;
        m_watch.join();
        ::unlink(m_path.c_str());
    }
    WatchedFifo(const WatchedFifo&) = delete;
    WatchedFifo& operator=(const WatchedFifo&) = delete;

    bool Made() const { return m_made; }
    bool Opened() const { return m_opened; }

private:
    const std::string m_path;
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_opened{false};
    std::thread m_watch;
};

}  // namespace testsupport
