// The termios serial line against a pseudo-terminal: raw settings, timed reads, writes, and
// the settings put back on close.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

#include "platform/SerialLine.h"

using Clock = std::chrono::steady_clock;

namespace {

// A pseudo-terminal pair: the test plays the device on the master side.
class PtyPair
{
public:
    PtyPair()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        char name[256];
        if (ptsname_r(master_, name, sizeof name) == 0) path_ = name;
        // Hold the slave open so that what the test writes is kept until the line reads it.
        hold_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    }
    ~PtyPair()
    {
        if (hold_ >= 0) ::close(hold_);
        if (master_ >= 0) ::close(master_);
    }
    const std::string& Path() const { return path_; }
    int Hold() const { return hold_; }
    void Send(const std::vector<uint8_t>& bytes)
    {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    std::vector<uint8_t> Receive(size_t count)
    {
        std::vector<uint8_t> bytes(count);
        size_t got = 0;
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (got < count && Clock::now() < end) {
            const ssize_t n = ::read(master_, bytes.data() + got, count - got);
            if (n > 0) got += static_cast<size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }

private:
    int master_ = -1;
    int hold_ = -1;
    std::string path_;
};

TEST(SerialLine, RawSettingsAtTheAskedSpeedAndTheOldOnesBackOnClose)
{
    PtyPair pty;
    ASSERT_FALSE(pty.Path().empty());
    termios before{};
    ASSERT_EQ(tcgetattr(pty.Hold(), &before), 0);
    // A cooked line with echo, as a terminal starts.
    ASSERT_TRUE(before.c_lflag & ICANON);
    ASSERT_TRUE(before.c_lflag & ECHO);
    {
        auto line = platform::SerialLine::Open(pty.Path());
        ASSERT_NE(line, nullptr) << std::strerror(errno);
        // Held exclusively: nobody else (but root) opens it meanwhile.
        int exclusive = 0;
        ASSERT_EQ(ioctl(pty.Hold(), TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 1);
        ASSERT_TRUE(line->SetRaw(115200));
        termios raw{};
        ASSERT_EQ(tcgetattr(pty.Hold(), &raw), 0);
        EXPECT_EQ(cfgetospeed(&raw), static_cast<speed_t>(B115200));
        EXPECT_EQ(cfgetispeed(&raw), static_cast<speed_t>(B115200));
        EXPECT_EQ(raw.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_FALSE(raw.c_cflag & (PARENB | CSTOPB | CRTSCTS));
        EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO | ISIG));
        EXPECT_FALSE(raw.c_iflag & (IXON | IXOFF | ICRNL));
        EXPECT_FALSE(raw.c_oflag & OPOST);

        EXPECT_FALSE(line->SetRaw(14400));
        EXPECT_EQ(errno, EINVAL);
    }
    int exclusive = 1;
    ASSERT_EQ(ioctl(pty.Hold(), TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    termios after{};
    ASSERT_EQ(tcgetattr(pty.Hold(), &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
}

TEST(SerialLine, TimedReadsWaitNoLongerThanAskedAndWritesArrive)
{
    PtyPair pty;
    ASSERT_FALSE(pty.Path().empty());
    auto line = platform::SerialLine::Open(pty.Path());
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->SetRaw(19200));

    uint8_t buffer[16];
    // Nothing there: "what is there now" returns at once, a timed read after its time.
    auto start = Clock::now();
    EXPECT_EQ(line->ReadAvailable(buffer, sizeof buffer), 0);
    EXPECT_EQ(line->ReadWithin(buffer, 4, 150), 0);
    const auto waited = Clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_LT(waited, std::chrono::milliseconds(1000));

    // Bytes that come in pieces are gathered until the count is reached.
    std::thread device([&pty] {
        pty.Send({1, 2});
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pty.Send({3, 4, 5});
    });
    start = Clock::now();
    EXPECT_EQ(line->ReadWithin(buffer, 4, 2000), 4);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
    device.join();
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    // Fewer than asked within the time: what came.
    EXPECT_EQ(line->ReadWithin(buffer, 4, 100), 1);
    EXPECT_EQ(buffer[0], 5);

    // Bytes that have come are thrown away by a flush: it comes once they are there.
    pty.Send({9, 9});
    int waiting = 0;
    for (const auto end = Clock::now() + std::chrono::seconds(30);
         ioctl(line->Descriptor(), FIONREAD, &waiting) == 0 && waiting < 2 && Clock::now() < end;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(waiting, 2);
    EXPECT_TRUE(line->FlushInput());
    EXPECT_EQ(line->ReadAvailable(buffer, sizeof buffer), 0);

    const std::vector<uint8_t> out{0x1b, 0x43, 0x00, 0x00, 0x0a, 0xff};
    EXPECT_EQ(line->Write(out.data(), out.size()), static_cast<long>(out.size()));
    EXPECT_EQ(pty.Receive(out.size()), out);
}

TEST(SerialLine, OnlyAnExistingTerminalOpens)
{
    EXPECT_EQ(platform::SerialLine::Open("/nonexistent/ttyS9"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    const auto file = std::filesystem::temp_directory_path() / "lumbra-not-a-tty";
    std::ofstream(file) << "x";
    EXPECT_EQ(platform::SerialLine::Open(file.string()), nullptr);
    EXPECT_EQ(errno, ENOTTY);
    std::filesystem::remove(file);
}

}  // namespace
