// A serial line through termios: opened exclusively without becoming the controlling terminal,
// set to raw 8N1 at a chosen speed, with timed reads; its settings are put back on close.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <termios.h>

namespace platform {

class SerialLine
{
public:
    // Opens an existing tty for reading and writing, exclusive, without making it the
    // controlling terminal, and remembers its settings. Null on failure with errno set.
    static std::unique_ptr<SerialLine> Open(const std::string& path);

    // Puts the remembered settings back and closes the line.
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Raw 8 data bits, no parity, 1 stop bit, no flow control, at speed bits per second
    // (one of the standard rates). False with errno set.
    [[nodiscard]] bool SetRaw(long speed);
    // Puts back the settings the line had when it was opened. False with errno set.
    [[nodiscard]] bool RestoreSettings();

    // Reads up to count bytes, waiting until all came or timeoutMs milliseconds passed. The
    // count read (0 when nothing came), or -1 with errno set; a line that hung up gives what
    // came before, then -1 with EIO at once.
    long ReadWithin(uint8_t* buffer, size_t count, long timeoutMs);
    // Reads what is there now, up to count bytes, without waiting. The count or -1.
    long ReadAvailable(uint8_t* buffer, size_t count);
    // Writes all bytes (waiting while the line is busy, at most a few seconds). The count
    // written or -1 with errno set.
    long Write(const uint8_t* data, size_t length);
    // Drops input not read yet. False with errno set.
    [[nodiscard]] bool FlushInput();

    // Maps a rate in bits per second to its termios code; false for a rate termios lacks.
    static bool SpeedCode(long speed, speed_t* code);

    int Descriptor() const { return fd_; }
    // Whether the line hung up: its other end went away (the far side of a pseudo-terminal
    // closed, a USB serial adapter was unplugged). Nothing more comes or goes on it.
    bool HungUp() const { return hungUp_; }

private:
    explicit SerialLine(int fd);

    int fd_ = -1;
    termios saved_{};
    bool hungUp_ = false;
};

}  // namespace platform
