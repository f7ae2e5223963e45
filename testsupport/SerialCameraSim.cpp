/*
 * Plays the camera's end of the line: the host's bytes go in, register calls and queued answers
 * come out. Run, on its own thread, feeds what it reads from the pseudo-terminal, and SimUsbDevice
 * feeds what is written to it; both go through Feed, and Process cuts the input into packets and
 * single bytes. Answers pass through Queue into output_, which Run or BulkRead empties with
 * TakeUnit. A getint or getvar answer moves one packet at a time, each further one waiting for the
 * host's ACK. One non-recursive mutex guards this state and stays locked during register calls, so
 * a register must not call the locking methods here.
 */
#include "testsupport/SerialCameraSim.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {
namespace {

constexpr uint8_t kInit = 0x00;
constexpr uint8_t kAck = 0x06;
constexpr uint8_t kNak = 0x15;
constexpr uint8_t kComplete = 0x05;
constexpr uint8_t kCommand = 0x1b;
constexpr uint8_t kData = 0x02;
constexpr uint8_t kLastData = 0x03;
constexpr uint8_t kSpeed = 0x53;
// Limit on the data in one packet sent. A setvar's first packet spends two of its data bytes on
// the command and the register, which is why 2046 value bytes fill it.
constexpr size_t kPiece = 2048;
// Value bytes that fill the first packet of a setvar: more may follow in data packets.
constexpr size_t kFirstSetvarBytes = 2046;

// Covers the data only, not the four header bytes, and wraps at 65536: 2048 bytes of 0x5a add up
// to 184320, which leaves 53248 (0xd000), sent as 00 d0.
uint16_t Sum(const uint8_t* data, size_t length)
{
    uint16_t sum = 0;
    for (size_t i = 0; i < length; ++i) sum = static_cast<uint16_t>(sum + data[i]);
    return sum;
}

// Least significant byte first: 10 27 00 00 gives 10000 and ff ff ff ff gives -1. The top byte is
// made unsigned before the shift so that it never shifts into the sign bit of an int.
int32_t GetLong(const uint8_t* data)
{
    return static_cast<int32_t>(data[0] | (data[1] << 8) | (data[2] << 16) |
                                (static_cast<uint32_t>(data[3]) << 24));
}

// Unknown codes fall back to 19200, the value lineSpeed_ starts with. The result must never be 0,
// since Run divides by it.
long SpeedOfCode(int code)
{
    switch (code) {
        case 1:
            return 9600;
        case 2:
            return 19200;
        case 3:
            return 38400;
        case 4:
            return 57600;
        case 5:
            return 115200;
        default:
            return 19200;
    }
}

// The fake USB still-image device: each write is fed to the camera, each read takes one unit
// the camera queued. A read with nothing queued fails at once as a time-out would, since the
// camera only ever answers what it was sent.
class SimUsbDevice : public platform::IUsbStillImageDevice
{
public:
    explicit SimUsbDevice(SerialCameraSim& sim) : sim_(sim) {}

    // The camera handles the bytes inside this call, so its answer is already queued when the
    // write returns and a read needs no waiting; that is why the time-out is ignored.
    long BulkWrite(const uint8_t* data, size_t length, int) override
    {
        sim_.Feed(data, length);
        return static_cast<long>(length);
    }

    long BulkRead(uint8_t* buffer, size_t capacity, int) override
    {
        std::vector<uint8_t> unit;
        if (!sim_.TakeUnit(unit)) {
            errno = ETIMEDOUT;
            return -1;
        }
        // The unit has left the queue by now, so the caller's buffer must hold a whole one: up to
        // 2054 bytes for a full packet (4 header, 2048 data, 2 checksum).
        if (unit.size() > capacity) {
            errno = EOVERFLOW;
            return -1;
        }
        std::memcpy(buffer, unit.data(), unit.size());
        return static_cast<long>(unit.size());
    }

    void ResetPipes() override {}

private:
    SerialCameraSim& sim_;
};

}  // namespace

// The members are set only once every needed step has worked. An early return leaves master_ at
// -1, which Ok() reports, and no thread runs.
SerialCameraSim::SerialCameraSim(ISerialCameraRegisters& registers) : registers_(registers)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return;
    char name[256];
    if (grantpt(master) != 0 || unlockpt(master) != 0 ||
        ptsname_r(master, name, sizeof name) != 0) {
        ::close(master);
        return;
    }
    // The camera keeps its own hold on the line, so that the pseudo-terminal lives on between
    // the host's openings and keeps its settings.
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        ::close(master);
        return;
    }
    termios settings{};
    if (tcgetattr(slave, &settings) == 0) {
        // Without raw mode the terminal would act on protocol bytes as control characters, such as
        // 0x03 (interrupt) and 0x15 (line kill), and echo what it is sent.
        cfmakeraw(&settings);
        tcsetattr(slave, TCSANOW, &settings);
    }
    // Run reads in each round whether or not poll found anything, so a blocking descriptor would
    // stall it there, and with it the output and the stop flag.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    master_ = master;
    slaveHold_ = slave;
    path_ = name;
    thread_ = std::thread([this] { Run(); });
}

SerialCameraSim::~SerialCameraSim()
{
    // The thread must have ended before the descriptors close, as Run uses master_ until it sees
    // the flag. It looks at least every 10 ms, unless it is sleeping to pace a unit.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (slaveHold_ >= 0) ::close(slaveHold_);
    if (master_ >= 0) ::close(master_);
}

std::unique_ptr<platform::IUsbStillImageDevice> SerialCameraSim::MakeUsbDevice()
{
    // Nothing sets this back: from here on Run leaves the output queue alone, and answers wait for
    // BulkRead.
    usbMode_ = true;
    return std::make_unique<SimUsbDevice>(*this);
}

void SerialCameraSim::SetInitNoise(std::vector<uint8_t> noise)
{
    std::lock_guard<std::mutex> lock(mutex_);
    initNoise_ = std::move(noise);
}

void SerialCameraSim::SetAnswerInit(bool answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answerInit_ = answer;
}

void SerialCameraSim::CorruptNextDataPackets(int count)
{
    // Packets sent again after a NAK count too: with 2, the first sending and the first repeat are
    // both wrong and the second repeat is right.
    std::lock_guard<std::mutex> lock(mutex_);
    corruptPackets_ = count;
}

void SerialCameraSim::ShortenNextDataPacket()
{
    std::lock_guard<std::mutex> lock(mutex_);
    shortenPacket_ = true;
}

void SerialCameraSim::SetSilent(bool silent)
{
    // Affects only what would be queued from now on; units already in the queue still go out.
    std::lock_guard<std::mutex> lock(mutex_);
    silent_ = silent;
}

void SerialCameraSim::SendGarbageNext(std::vector<uint8_t> garbage)
{
    std::lock_guard<std::mutex> lock(mutex_);
    garbage_ = std::move(garbage);
}

void SerialCameraSim::RepeatNextDataPacket()
{
    std::lock_guard<std::mutex> lock(mutex_);
    repeatPacket_ = true;
}

void SerialCameraSim::SetGetIntPacketType(uint8_t type)
{
    std::lock_guard<std::mutex> lock(mutex_);
    getIntType_ = type;
}

void SerialCameraSim::RefuseNextCommands(int count)
{
    // Only command packets with a right checksum use up the count, speed changes included. Further
    // setvar packets do not.
    std::lock_guard<std::mutex> lock(mutex_);
    refuseCommands_ = count;
}

void SerialCameraSim::SetPaceToLine(bool pace)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pace_ = pace;
}

void SerialCameraSim::SetSilentAfterInit(bool silent)
{
    std::lock_guard<std::mutex> lock(mutex_);
    silentAfterInit_ = silent;
}

void SerialCameraSim::SetRepeatDataPacketsForever(bool repeat)
{
    std::lock_guard<std::mutex> lock(mutex_);
    repeatForever_ = repeat;
}

void SerialCameraSim::SetEndlessRegister(int reg)
{
    std::lock_guard<std::mutex> lock(mutex_);
    endlessReg_ = reg;
}

void SerialCameraSim::SetSilentInRegister(int reg)
{
    std::lock_guard<std::mutex> lock(mutex_);
    silentReg_ = reg;
}

std::vector<std::vector<uint8_t>> SerialCameraSim::ReceivedPackets() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_;
}

std::vector<uint8_t> SerialCameraSim::ReceivedBytes() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

int SerialCameraSim::SpeedCode() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return speedCode_;
}

int SerialCameraSim::InitCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return initCount_;
}

void SerialCameraSim::Feed(const uint8_t* data, size_t length)
{
    std::lock_guard<std::mutex> lock(mutex_);
    bytesReceived_ += length;
    input_.insert(input_.end(), data, data + length);
    // Any input restarts the 100 ms of quiet after which Run takes a waiting setvar as complete.
    lastInput_ = std::chrono::steady_clock::now();
    Process();
}

bool SerialCameraSim::TakeUnit(std::vector<uint8_t>& unit)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (output_.empty()) return false;
    unit = std::move(output_.front());
    output_.pop_front();
    // Counted when the unit leaves the queue, which on the line is before Run has written it.
    bytesSent_ += unit.size();
    return true;
}

void SerialCameraSim::Run()
{
    uint8_t chunk[4096];
    std::vector<uint8_t> pending;
    size_t pendingOffset = 0;
    while (!stop_) {
        // POLLOUT is asked for only while something waits to be written; a line that is nearly
        // always writable would otherwise end each poll at once and keep the loop spinning. The 10
        // ms limit keeps the stop flag and the setvar check below going on a quiet line.
        pollfd wait{master_, static_cast<short>(POLLIN | (pending.empty() ? 0 : POLLOUT)), 0};
        ::poll(&wait, 1, 10);
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        if (n > 0) Feed(chunk, static_cast<size_t>(n));
        {
            // A setvar that filled its first packet exactly and had nothing after it is
            // complete once the host has gone quiet.
            std::lock_guard<std::mutex> lock(mutex_);
            if (setvarPending_ &&
                std::chrono::steady_clock::now() - lastInput_ > std::chrono::milliseconds(100))
                CommitPendingSetVar();
        }
        // Placed after the setvar check, so that a waiting setvar is also completed when the host
        // is on the fake USB device.
        if (usbMode_) continue;
        if (pending.empty()) {
            std::vector<uint8_t> unit;
            if (!TakeUnit(unit)) continue;
            bool pace;
            long speed;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                pace = pace_;
                speed = lineSpeed_;
            }
            // The whole unit is held back for the time its bits would take, then written at once:
            // 2054 bytes at 19200 are 20540 bits, about 1.07 seconds. The mutex is free during the
            // sleep, so other threads can still feed and query the camera.
            if (pace)
                std::this_thread::sleep_for(
                    std::chrono::microseconds(unit.size() * 10 * 1000000 / speed));
            pending = std::move(unit);
            pendingOffset = 0;
        }
        // The line may take only part of a unit, or nothing. The rest stays in pending for the
        // next round, and no new unit is taken before it is gone, which keeps the output in order.
        const ssize_t written =
            ::write(master_, pending.data() + pendingOffset, pending.size() - pendingOffset);
        if (written > 0) pendingOffset += static_cast<size_t>(written);
        if (pendingOffset >= pending.size()) pending.clear();
    }
}

// Takes whole packets and single bytes off the host's input, in order.
void SerialCameraSim::Process()
{
    while (!input_.empty()) {
        const uint8_t first = input_[0];
        // 0x02 and 0x03 open a packet only while a setvar waits for more; at other times they are
        // single bytes like INIT, ACK and NAK.
        const bool packetStart =
            first == kCommand || (setvarPending_ && (first == kData || first == kLastData));
        if (!packetStart) {
            bytes_.push_back(first);
            input_.erase(input_.begin());
            HandleByte(first);
            continue;
        }
        // An incomplete packet stays in input_ until a later Feed brings the rest. The 6 are four
        // header bytes and two of checksum: a getint with two data bytes is 8 bytes long.
        if (input_.size() < 4) return;
        const size_t length = input_[2] | (input_[3] << 8);
        if (input_.size() < length + 6) return;
        std::vector<uint8_t> packet(input_.begin(), input_.begin() + length + 6);
        input_.erase(input_.begin(), input_.begin() + length + 6);
        packets_.push_back(packet);
        HandlePacket(packet);
    }
}

// INIT works at any time and drops the transfer under way, whereas ACK and NAK mean something only
// during one.
void SerialCameraSim::HandleByte(uint8_t byte)
{
    if (byte == kInit) {
        ++initCount_;
        transferActive_ = false;
        CommitPendingSetVar();
        if (!answerInit_) return;
        // Each noise byte is a unit of its own, so a USB host needs one read for each before it
        // gets the NAK.
        for (uint8_t noise : initNoise_) Queue({noise});
        SendByte(kNak);
        // Set after the NAK is queued, because Queue drops everything once silent_ is true.
        if (silentAfterInit_) silent_ = true;
        return;
    }
    if (!transferActive_) return;
    // Sends the same piece again under the same sequence number, since neither has moved on.
    if (byte == kNak) {
        SendTransferPacket();
        return;
    }
    if (byte != kAck) return;
    // The ACK is treated as missed: offset and number stay put, so the host gets a duplicate it
    // has to recognise. getint answers are exempt.
    if (repeatPending_ || (repeatForever_ && !transferIsInt_)) {
        repeatPending_ = false;
        SendTransferPacket();
        return;
    }
    ++transferSeq_;
    // The offset stays at 0 and only the number moves on, so the same block goes out under a new
    // number each time.
    if (endless_) {
        SendTransferPacket();
        return;
    }
    // A value of 5000 bytes goes out from offsets 0, 2048 and 4096 in pieces of 2048, 2048 and
    // 904; the third ACK brings the offset to 5000 and ends the transfer.
    transferOffset_ += transferPiece_;
    if (transferOffset_ >= transfer_.size()) {
        transferActive_ = false;
        return;
    }
    SendTransferPacket();
}

void SerialCameraSim::HandlePacket(const std::vector<uint8_t>& packet)
{
    const size_t length = packet.size() - 6;
    const uint8_t* data = packet.data() + 4;
    const uint16_t sum = packet[4 + length] | (packet[5 + length] << 8);
    // A damaged packet gets a NAK before anything else changes, so a waiting setvar or a running
    // transfer survives it and the host can send the packet again.
    if (sum != Sum(data, length)) {
        SendByte(kNak);
        return;
    }
    const uint8_t type = packet[0];
    const uint8_t second = packet[1];

    if (type != kCommand) {
        // A further packet of a setvar.
        if (second == (setvarSeq_ & 0xff)) {
            setvarValue_.insert(setvarValue_.end(), data, data + length);
            ++setvarSeq_;
            // The register sees the value only now, in one piece, so this answer carries its
            // verdict; the earlier ACKs only confirm that a packet arrived.
            if (type == kLastData) {
                setvarPending_ = false;
                SendByte(registers_.SetVar(setvarReg_, setvarValue_) ? kAck : kNak);
            } else {
                SendByte(kAck);
            }
        } else {
            // The number before the expected one means that the host repeated a packet whose ACK
            // it missed. It is confirmed again but not appended, which would double its bytes in
            // the value.
            SendByte(second == ((setvarSeq_ - 1) & 0xff) ? kAck : kNak);
        }
        return;
    }

    // A new command shows that the waiting setvar had no more packets. It has to reach the
    // register first, so that a getvar sent right after it sees the new value.
    CommitPendingSetVar();
    transferActive_ = false;
    endless_ = false;
    if (refuseCommands_ > 0) {
        --refuseCommands_;
        SendByte(kNak);
        return;
    }
    if (length < 2) {
        SendByte(kNak);
        return;
    }
    const uint8_t command = data[0];
    const int reg = data[1];
    // A speed change never reaches the registers. It needs command 0, register 0x11 and a
    // four-byte code, and here it only alters the pacing and what SpeedCode() returns.
    if (second == kSpeed) {
        if (command != 0x00 || reg != 0x11 || length != 6) {
            SendByte(kNak);
            return;
        }
        speedCode_ = GetLong(data + 2);
        SendByte(kAck);
        lineSpeed_ = SpeedOfCode(speedCode_);
        return;
    }
    switch (command) {
        case 0x00:
            // The length tells the two forms apart: 6 is command, register and a four-byte value,
            // while 2 has no value and goes to SetNullInt.
            if (length == 6)
                SendByte(registers_.SetInt(reg, GetLong(data + 2)) ? kAck : kNak);
            else if (length == 2)
                SendByte(registers_.SetNullInt(reg) ? kAck : kNak);
            else
                SendByte(kNak);
            return;
        case 0x01: {
            int32_t value = 0;
            if (!registers_.GetInt(reg, value)) {
                SendByte(kNak);
                return;
            }
            const auto bits = static_cast<uint32_t>(value);
            transfer_ = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
                         static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
            transferIsInt_ = true;
            break;
        }
        case 0x02: {
            const std::vector<uint8_t> args(data + 2, data + length);
            if (!registers_.Action(reg, args)) {
                SendByte(kNak);
                return;
            }
            // An accepted action is answered by two units, the ACK and then the completion byte,
            // queued without waiting for the host in between.
            SendByte(kAck);
            SendByte(kComplete);
            return;
        }
        case 0x03: {
            std::vector<uint8_t> value(data + 2, data + length);
            // 2045 bytes leave the packet short, so the value is complete and set at once. From
            // 2046 on more may follow, and the register call waits for a last data packet, the
            // next command, an INIT or 100 ms of quiet.
            if (value.size() < kFirstSetvarBytes) {
                SendByte(registers_.SetVar(reg, value) ? kAck : kNak);
                return;
            }
            setvarValue_ = std::move(value);
            setvarReg_ = reg;
            setvarSeq_ = 0;
            setvarPending_ = true;
            SendByte(kAck);
            return;
        }
        case 0x04: {
            std::vector<uint8_t> value;
            // Checked before the registers are asked, so the register need not exist. The default
            // of -1 matches nothing, as reg comes from one byte.
            if (reg == endlessReg_) {
                // The same block again and again, each time as "more to follow".
                transfer_.assign(kPiece, 0x5a);
                transferIsInt_ = false;
                endless_ = true;
                break;
            }
            if (!registers_.GetVar(reg, value)) {
                SendByte(kNak);
                return;
            }
            transfer_ = std::move(value);
            transferIsInt_ = false;
            break;
        }
        default:
            SendByte(kNak);
            return;
    }
    // Accepted getint and getvar commands meet here. The first packet goes out without a separate
    // ACK for the command, and HandleByte drives the rest.
    transferOffset_ = 0;
    transferSeq_ = 0;
    transferActive_ = true;
    SendTransferPacket();
    // Has to follow the first packet, which Queue would otherwise drop. The silence lasts until
    // SetSilent(false).
    if (command == 0x04 && reg == silentReg_) silent_ = true;
}

void SerialCameraSim::SendTransferPacket()
{
    const size_t left = transfer_.size() - transferOffset_;
    transferPiece_ = left < kPiece ? left : kPiece;
    // An empty value still gets one packet, with no data and marked as the last. An endless
    // transfer never marks one.
    const bool last = !endless_ && transferOffset_ + transferPiece_ >= transfer_.size();
    const uint8_t type = transferIsInt_ ? getIntType_ : (last ? kLastData : kData);
    const std::vector<uint8_t> piece(transfer_.begin() + transferOffset_,
                                     transfer_.begin() + transferOffset_ + transferPiece_);
    // A last packet or a getint answer does not use up the request; it waits for the next getvar
    // packet that has another after it.
    if (repeatPacket_ && !transferIsInt_ && !last) {
        repeatPacket_ = false;
        repeatPending_ = true;
    }
    SendPacket(type, static_cast<uint8_t>(transferSeq_), piece, true);
}

void SerialCameraSim::SendPacket(uint8_t type, uint8_t seq, const std::vector<uint8_t>& data,
                                 bool isData)
{
    std::vector<uint8_t> unit{type, seq, static_cast<uint8_t>(data.size() & 0xff),
                              static_cast<uint8_t>(data.size() >> 8)};
    unit.insert(unit.end(), data.begin(), data.end());
    uint16_t sum = Sum(data.data(), data.size());
    if (isData && corruptPackets_ > 0) {
        --corruptPackets_;
        // One more than the true sum is wrong for any data, even where it wraps from 65535 to 0.
        sum = static_cast<uint16_t>(sum + 1);
    }
    unit.push_back(static_cast<uint8_t>(sum & 0xff));
    unit.push_back(static_cast<uint8_t>(sum >> 8));
    if (isData && shortenPacket_) {
        shortenPacket_ = false;
        // The header keeps the full length while half the data and the checksum are cut off: a
        // packet of 2048 data bytes ends after 1028.
        unit.resize(4 + data.size() / 2);
    }
    Queue(std::move(unit));
}

void SerialCameraSim::SendByte(uint8_t byte) { Queue({byte}); }

// Each answer passes through here, with the mutex held by the caller. Silence is checked first, so
// garbage that is set meanwhile is kept for the first unit after it. The garbage replaces one
// whole unit, be it a packet or a single byte.
void SerialCameraSim::Queue(std::vector<uint8_t> unit)
{
    if (silent_) return;
    if (!garbage_.empty()) {
        unit = std::move(garbage_);
        garbage_.clear();
    }
    output_.push_back(std::move(unit));
}

// Hands over what has arrived of a setvar that got no last data packet. The caller holds the
// mutex; without a waiting setvar nothing happens.
void SerialCameraSim::CommitPendingSetVar()
{
    if (!setvarPending_) return;
    setvarPending_ = false;
    (void)registers_.SetVar(setvarReg_, setvarValue_);  // no packet is left to answer
}

}  // namespace testsupport
