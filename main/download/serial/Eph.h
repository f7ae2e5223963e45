// The link and command layer of the serial camera protocol: opening a serial line or a USB
// still-image device, waking the camera and switching its speed, framing and checking packets,
// and the seven commands on the camera's numbered registers. Plain functions over one session.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class SerialLine;
class IUsbStillImageDevice;
}  // namespace platform

// Error codes of the layer; other codes given to the error callback are errno values.
inline constexpr int EPH_ERR_DATA_TOO_LONG = 10001;
inline constexpr int EPH_ERR_TIMEOUT = 10002;
inline constexpr int EPH_ERR_UNEXPECTED_AMOUNT = 10003;
inline constexpr int EPH_ERR_BAD_HEADER = 10004;
inline constexpr int EPH_ERR_BAD_CRC = 10005;
inline constexpr int EPH_ERR_BAD_SPEED = 10006;
inline constexpr int EPH_ERR_NO_MEMORY = 10007;
inline constexpr int EPH_ERR_BAD_ARGUMENTS = 10008;
inline constexpr int EPH_ERR_EXCESSIVE_RETRIES = 10009;

// Bytes on the wire.
inline constexpr uint8_t EPH_PKT_COMMAND = 0x1b;
inline constexpr uint8_t EPH_PKT_DATA = 0x02;
inline constexpr uint8_t EPH_PKT_LAST_DATA = 0x03;
inline constexpr uint8_t EPH_CMD_C = 0x43;
inline constexpr uint8_t EPH_CMD_SPEED = 0x53;
inline constexpr uint8_t EPH_INIT = 0x00;
inline constexpr uint8_t EPH_ACK = 0x06;
inline constexpr uint8_t EPH_NAK = 0x15;
inline constexpr uint8_t EPH_COMPLETE = 0x05;
inline constexpr uint8_t EPH_DC1 = 0x11;
inline constexpr uint8_t EPH_CAN = 0x18;

// The largest data part of one packet, and of the arguments of an action.
inline constexpr size_t EPH_MAX_PKT_DATA = 32762;
inline constexpr size_t EPH_MAX_ACTION_ARGS = 2048;
// Size of one USB transfer read.
inline constexpr size_t EPH_USB_READ_SIZE = 32768;
// The longest register value eph_getvar reads into a buffer unless the caller allows another
// length. The values read that way (names, summaries) are a few hundred bytes: a camera that
// sends more is broken, and one that never stops would otherwise fill the memory.
inline constexpr size_t EPH_MAX_REGISTER_BYTES = 65536;
// The longest a wait of the layer goes without looking at the session's cancel flag.
inline constexpr long EPH_CANCEL_POLL_MS = 100;
// The longest a camera on a serial line may keep silent while the session waits for it, over
// all the waits and resends since it last sent a byte: then it does not answer, and every
// further wait of the session fails at once.
inline constexpr long EPH_SILENCE_LIMIT_MS = 10000;

// Receives every error: its code and its formatted text.
using eph_error_callback = std::function<void(int code, const std::string& text)>;
// Receives the number of bytes sent (setvar) or received (getvar) so far.
using eph_progress_callback = std::function<void(int count)>;
// Receives the data of each getvar packet when no buffer was given; nonzero stops the command.
using eph_store_callback = std::function<int(const uint8_t* data, size_t length)>;

// One session with one camera. Created by eph_iob_create; owns the open line or device.
struct eph_iob
{
    eph_iob();
    ~eph_iob();
    eph_iob(const eph_iob&) = delete;
    eph_iob& operator=(const eph_iob&) = delete;

    eph_error_callback errorcb;
    eph_progress_callback runcb;
    eph_store_callback storecb;
    // 0 silent; 1 one trace line per command; 2 also packet traces; 3 also packet data.
    int debug = 0;

    // The open serial line, or the open USB device; at most one of them.
    std::unique_ptr<platform::SerialLine> line;
    std::unique_ptr<platform::IUsbStillImageDevice> usb;

    // Time allowed for the data part of an incoming packet, in microseconds; set by eph_open
    // from the speed.
    unsigned long timeout = 0;

    // When nonzero, every wait of the session is cut to this many microseconds. Tests use it
    // to see a silent camera give up in well under a second instead of minutes; never set in
    // the program.
    unsigned long waitcap = 0;

    // The owner's cancel flag, raised from another thread (the window's Cancel) while the
    // session works on its own; may be null. Once it is up, every wait ends within
    // EPH_CANCEL_POLL_MS and nothing more is sent, so every command fails at once.
    const std::atomic<bool>* cancel = nullptr;

    // What became of the serial line since eph_open, kept after it is closed: whether the
    // camera sent anything, how long the session has waited for it in vain since its last byte,
    // and whether the line hung up.
    bool heard = false;
    long silentMs = 0;
    bool hungUp = false;
};

// Whether the session's owner asked it to stop.
bool eph_cancelled(const eph_iob* iob);

// A new session. Null callbacks take the defaults: errors go to the standard error stream as
// "Error %d: %s\n", progress goes nowhere; the store callback has no default.
std::unique_ptr<eph_iob> eph_iob_create(eph_error_callback errorcb, eph_progress_callback runcb,
                                        eph_store_callback storecb, int debug);

// The process-wide USB mode flag: true while the camera is a USB still-image device.
void eph_set_usb_mode(bool usb);
bool eph_usb_mode();

// Opens the serial line at portPath (a tty path), wakes the camera and switches it and the
// line to the speed (0: 115200). workingSpeed 0 means the same as speed. 0 or -1.
int eph_open(eph_iob* iob, const std::string& portPath, long speed, long workingSpeed);
// Opens the first USB still-image device (numbers 0 to 99) that accepts the initialisation.
// 0 or -1.
int open_usb(eph_iob* iob);
// Returns the camera to its start speed (serial), restores and closes the line, or closes the
// USB device. A cancelled session asks the camera once, with a short wait, so that closing never
// holds the user up.
void eph_close(eph_iob* iob);
bool eph_is_open(const eph_iob* iob);
// Whether the camera on the session's serial line kept silent for EPH_SILENCE_LIMIT_MS: it does
// not answer (eph_iob::heard tells whether it ever did).
bool eph_silence_over(const eph_iob* iob);

// Commands. Results: 0 success; -1 failure already reported; -2 time-out; a positive value is
// the byte the camera sent instead of the expected one (17 for 0x11, 21 for 0x15, 24 for 0x18).
int eph_setispeed(eph_iob* iob, long code);
int eph_setint(eph_iob* iob, int reg, long value);
int eph_setnullint(eph_iob* iob, int reg);
int eph_getint(eph_iob* iob, int reg, long* value);
int eph_action(eph_iob* iob, int reg, const uint8_t* args, size_t length);
int eph_setvar(eph_iob* iob, int reg, const uint8_t* value, size_t length);
// Reads a register's value into *buffer, which grows as needed, with the byte count in *size.
// With a null buffer the data go packet by packet to the store callback. A value longer than
// limit bytes (into a buffer) fails with EPH_ERR_DATA_TOO_LONG; a camera that sends the same
// packet again and again is refused after the retries like one that sends bad packets.
int eph_getvar(eph_iob* iob, int reg, std::vector<uint8_t>* buffer, size_t* size,
               size_t limit = EPH_MAX_REGISTER_BYTES);

// The link layer under the commands.
int eph_writepkt(eph_iob* iob, int type, int seq, const uint8_t* data, size_t length);
// Reads one packet into buffer (capacity *length); on 0 gives its type, second byte and data
// length. timeout in microseconds.
int eph_readpkt(eph_iob* iob, int* type, int* seq, uint8_t* buffer, size_t* length, long timeout);
int eph_writeinit(eph_iob* iob);
int eph_writeack(eph_iob* iob);
int eph_writenak(eph_iob* iob);
// The byte read, -1 on a read error, -2 when nothing came within the time-out (microseconds).
int eph_waitchar(eph_iob* iob, long timeout);
int eph_waitack(eph_iob* iob, long timeout);
int eph_waitcomplete(eph_iob* iob);
int eph_waitsig(eph_iob* iob);
int eph_flushinput(eph_iob* iob);
// Reads up to count bytes within the time-out (microseconds; 0: what is there now). The count
// read or -1; *arrived tells whether anything came. A cancelled session reads nothing: -1 with
// errno ECANCELED.
int eph_timeout_read(eph_iob* iob, uint8_t* buffer, size_t count, long timeout, bool* arrived);

// Formats the text (printf style; null: the table text of the code, or the system text of an
// errno value) and gives code and text to the session's error callback.
void eph_error(eph_iob* iob, int code, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// The 16-bit sum of the data bytes that closes every packet.
uint16_t eph_checksum(const uint8_t* data, size_t length);
// The speed code of a port speed (0 means 115200), or -1 for a speed the camera cannot take.
int eph_speed_code(long speed);
