#include "platform/SerialLine.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {
namespace {

using SerialLineClock = std::chrono::steady_clock;

// Milliseconds left until the deadline, rounded up so that a wait is never cut short; never
// below 0.
int MillisecondsLeft(SerialLineClock::time_point deadline)
{
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - SerialLineClock::now()).count();
    if (left <= 0) return 0;
    return left > 1000000 ? 1000000 : static_cast<int>(left);
}

}  // namespace

std::unique_ptr<SerialLine> SerialLine::Open(const std::string& path)
{
    // Non-blocking open so that a line without carrier does not hang; reads wait through poll.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (!isatty(fd)) {
        ::close(fd);
        errno = ENOTTY;
        return nullptr;
    }
    // Another program that opens the line afterwards gets EBUSY.
    if (ioctl(fd, TIOCEXCL) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return nullptr;
    }
    std::unique_ptr<SerialLine> line(new SerialLine(fd));
    if (tcgetattr(fd, &line->saved_) != 0) {
        const int error = errno;
        ioctl(fd, TIOCNXCL);
        ::close(fd);
        line->fd_ = -1;
        errno = error;
        return nullptr;
    }
    // What arrived before we opened the line is not an answer to us.
    tcflush(fd, TCIFLUSH);
    return line;
}

SerialLine::SerialLine(int fd) : fd_(fd) {}

SerialLine::~SerialLine()
{
    if (fd_ < 0) return;
    tcsetattr(fd_, TCSANOW, &saved_);
    ioctl(fd_, TIOCNXCL);
    ::close(fd_);
}

bool SerialLine::SpeedCode(long speed, speed_t* code)
{
    struct Rate
    {
        long bits;
        speed_t code;
    };
    static constexpr Rate rates[] = {
        {1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},
        {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800},
    };
    for (const Rate& rate : rates)
        if (rate.bits == speed) {
            *code = rate.code;
            return true;
        }
    return false;
}

bool SerialLine::SetRaw(long speed)
{
    speed_t code;
    if (!SpeedCode(speed, &code)) {
        errno = EINVAL;
        return false;
    }
    termios settings{};
    if (tcgetattr(fd_, &settings) != 0) return false;
    cfmakeraw(&settings);
    settings.c_cflag &= ~(PARENB | CSTOPB | CSIZE | CRTSCTS);
    settings.c_cflag |= CS8 | CREAD | CLOCAL;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (cfsetispeed(&settings, code) != 0 || cfsetospeed(&settings, code) != 0) return false;
    return tcsetattr(fd_, TCSANOW, &settings) == 0;
}

bool SerialLine::RestoreSettings() { return tcsetattr(fd_, TCSANOW, &saved_) == 0; }

long SerialLine::ReadWithin(uint8_t* buffer, size_t count, long timeoutMs)
{
    const SerialLineClock::time_point deadline =
        SerialLineClock::now() + std::chrono::milliseconds(timeoutMs);
    size_t got = 0;
    while (got < count) {
        const ssize_t n = ::read(fd_, buffer + got, count - got);
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            if (errno == EIO) hungUp_ = true;
            return got > 0 ? static_cast<long>(got) : -1;
        }
        // With no byte waiting a raw line reads 0; a line that hung up does so too, and poll
        // tells which: it reports the hang-up at once, and no byte will ever come.
        const int left = MillisecondsLeft(deadline);
        if (left == 0) break;
        pollfd wait{fd_, POLLIN, 0};
        const int ready = ::poll(&wait, 1, left);
        if (ready < 0 && errno != EINTR) return got > 0 ? static_cast<long>(got) : -1;
        if (ready > 0 && (wait.revents & (POLLHUP | POLLERR))) {
            // What the other end sent before it went is read first.
            const ssize_t last = ::read(fd_, buffer + got, count - got);
            if (last > 0) {
                got += static_cast<size_t>(last);
                continue;
            }
            hungUp_ = true;
            if (got > 0) return static_cast<long>(got);
            errno = EIO;
            return -1;
        }
    }
    return static_cast<long>(got);
}

long SerialLine::ReadAvailable(uint8_t* buffer, size_t count)
{
    if (count == 0) return 0;
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, count);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        if (errno == EIO) hungUp_ = true;
        if (errno == EAGAIN || errno == EIO) return 0;
        return -1;
    }
}

long SerialLine::Write(const uint8_t* data, size_t length)
{
    // A line that takes nothing for this long is stuck (no reader, flow stopped).
    const SerialLineClock::time_point deadline = SerialLineClock::now() + std::chrono::seconds(5);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(fd_, data + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            if (errno == EIO) hungUp_ = true;
            return -1;
        }
        const int left = MillisecondsLeft(deadline);
        if (left == 0) {
            errno = ETIMEDOUT;
            return -1;
        }
        pollfd wait{fd_, POLLOUT, 0};
        ::poll(&wait, 1, left);
    }
    return static_cast<long>(done);
}

bool SerialLine::FlushInput() { return tcflush(fd_, TCIFLUSH) == 0; }

}  // namespace platform
