// A simulated camera of the serial camera protocol for tests: it answers on a pseudo-terminal
// (DevicePath() is the line to open) or behind a fake USB still-image device, leaves what the
// registers mean to the test, and can be told to misbehave.
#pragma once

#include "platform/UsbStillImage.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// What the camera's registers do; the test implements it. False: the camera refuses the
// command (answers NAK every time it is sent).
class ISerialCameraRegisters
{
public:
    virtual ~ISerialCameraRegisters() = default;
    virtual bool SetInt(int reg, int32_t value) = 0;
    virtual bool SetNullInt(int reg) = 0;
    virtual bool GetInt(int reg, int32_t& value) = 0;
    virtual bool Action(int reg, const std::vector<uint8_t>& args) = 0;
    virtual bool SetVar(int reg, const std::vector<uint8_t>& value) = 0;
    virtual bool GetVar(int reg, std::vector<uint8_t>& value) = 0;
};

class SerialCameraSim
{
public:
    // Opens the pseudo-terminal and starts answering on it. Ok() tells whether that worked.
    explicit SerialCameraSim(ISerialCameraRegisters& registers);
    ~SerialCameraSim();
    SerialCameraSim(const SerialCameraSim&) = delete;
    SerialCameraSim& operator=(const SerialCameraSim&) = delete;

    bool Ok() const { return master_ >= 0; }
    // The line the host opens (the pseudo-terminal's slave side).
    const std::string& DevicePath() const { return path_; }

    // A fake USB still-image device in front of the same camera: every packet and byte is
    // one transfer. The sim must outlive it.
    std::unique_ptr<platform::IUsbStillImageDevice> MakeUsbDevice();

    // Misbehaviour. Bytes sent before the NAK that answers INIT (0x00 and 0xFF noise).
    void SetInitNoise(std::vector<uint8_t> noise);
    // False: INIT is never answered.
    void SetAnswerInit(bool answer);
    // The next count data packets (getint and getvar answers) carry a wrong checksum.
    void CorruptNextDataPackets(int count);
    // The next data packet stops after half its data (its header promises all of it).
    void ShortenNextDataPacket();
    // True: the camera answers nothing at all.
    void SetSilent(bool silent);
    // The next packet or byte the camera would send is replaced by these bytes.
    void SendGarbageNext(std::vector<uint8_t> garbage);
    // The next getvar data packet is sent twice, as when the camera missed the host's ACK.
    void RepeatNextDataPacket();
    // getint is answered with a packet of this type (0x03 normally).
    void SetGetIntPacketType(uint8_t type);
    // The next count command packets are refused with NAK.
    void RefuseNextCommands(int count);
    // Pace the camera's output to the line speed the host asked for (10 bits a byte), as a
    // real line would; off by default.
    void SetPaceToLine(bool pace);
    // True: the camera answers the next INIT and then nothing more.
    void SetSilentAfterInit(bool silent);
    // True: every getvar data packet is sent again after each ACK, for ever.
    void SetRepeatDataPacketsForever(bool repeat);
    // A getvar of this register (-1: none) is answered with data packets that never end.
    void SetEndlessRegister(int reg);
    // A getvar of this register (-1: none) gets its first data packet, then the camera says
    // nothing more.
    void SetSilentInRegister(int reg);

    // What happened on the line.
    uint64_t BytesSent() const { return bytesSent_; }
    uint64_t BytesReceived() const { return bytesReceived_; }
    // Every packet the host sent (type, second byte, length, data, checksum), in order.
    std::vector<std::vector<uint8_t>> ReceivedPackets() const;
    // Every single byte the host sent outside packets (INIT, ACK, NAK).
    std::vector<uint8_t> ReceivedBytes() const;
    // The speed code the host last switched to (-1: none yet).
    int SpeedCode() const;
    int InitCount() const;

    // The protocol engine: fed with the host's bytes, it queues what the camera sends back,
    // one unit (a packet or a byte) at a time. Public for the fake USB device.
    void Feed(const uint8_t* data, size_t length);
    // Takes the next unit to send, false when there is none.
    bool TakeUnit(std::vector<uint8_t>& unit);

private:
    void Run();
    void Process();
    void HandlePacket(const std::vector<uint8_t>& packet);
    void HandleByte(uint8_t byte);
    void SendPacket(uint8_t type, uint8_t seq, const std::vector<uint8_t>& data, bool isData);
    void SendByte(uint8_t byte);
    void Queue(std::vector<uint8_t> unit);
    void SendTransferPacket();
    void CommitPendingSetVar();

    ISerialCameraRegisters& registers_;
    int master_ = -1;
    int slaveHold_ = -1;
    std::string path_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // Once a fake USB device is made, the camera's output goes to it, not to the line.
    std::atomic<bool> usbMode_{false};

    mutable std::mutex mutex_;
    std::vector<uint8_t> input_;
    std::deque<std::vector<uint8_t>> output_;

    // The getvar transfer under way.
    std::vector<uint8_t> transfer_;
    size_t transferOffset_ = 0;
    size_t transferPiece_ = 0;
    int transferSeq_ = 0;
    bool transferActive_ = false;
    // The transfer is a getint answer: one packet of the getint type.
    bool transferIsInt_ = false;
    // A setvar whose further packets may still come.
    std::vector<uint8_t> setvarValue_;
    int setvarReg_ = -1;
    int setvarSeq_ = 0;
    bool setvarPending_ = false;
    std::chrono::steady_clock::time_point lastInput_;

    std::vector<uint8_t> initNoise_;
    bool answerInit_ = true;
    int corruptPackets_ = 0;
    bool shortenPacket_ = false;
    bool silent_ = false;
    std::vector<uint8_t> garbage_;
    bool repeatPacket_ = false;
    bool repeatPending_ = false;
    uint8_t getIntType_ = 0x03;
    int refuseCommands_ = 0;
    bool pace_ = false;
    long lineSpeed_ = 19200;
    bool silentAfterInit_ = false;
    bool repeatForever_ = false;
    int endlessReg_ = -1;
    int silentReg_ = -1;
    // The getvar under way is of the endless register.
    bool endless_ = false;

    std::atomic<uint64_t> bytesSent_{0};
    std::atomic<uint64_t> bytesReceived_{0};
    std::vector<std::vector<uint8_t>> packets_;
    std::vector<uint8_t> bytes_;
    int speedCode_ = -1;
    int initCount_ = 0;
};

}  // namespace testsupport
