// The serial camera protocol on a serial line, against the simulated camera on a
// pseudo-terminal: the wire format, the opening handshake, the commands, and a camera that
// misbehaves.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "main/download/serial/tests/EphTestSupport.h"

using namespace ephtest;
using Clock = std::chrono::steady_clock;

namespace {

std::vector<uint8_t> Packet(uint8_t type, uint8_t seq, const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> packet;
    packet.reserve(data.size() + 6);
    packet.push_back(type);
    packet.push_back(seq);
    packet.push_back(static_cast<uint8_t>(data.size() & 0xff));
    packet.push_back(static_cast<uint8_t>(data.size() >> 8));
    for (uint8_t byte : data) packet.push_back(byte);
    const uint16_t sum = eph_checksum(data.data(), data.size());
    packet.push_back(static_cast<uint8_t>(sum & 0xff));
    packet.push_back(static_cast<uint8_t>(sum >> 8));
    return packet;
}

// Waits until the camera has taken count packets, for at most half a minute.
std::vector<std::vector<uint8_t>> PacketsWhenIn(const testsupport::SerialCameraSim& sim,
                                                size_t count)
{
    const auto end = Clock::now() + std::chrono::seconds(30);
    auto packets = sim.ReceivedPackets();
    while (packets.size() < count && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        packets = sim.ReceivedPackets();
    }
    return packets;
}

using EphWire = SessionTest;

TEST_F(EphWire, PacketsCarryLengthAndDataSumAndRefuseMoreThanTheLimitBeforeWriting)
{
    Open();
    const size_t before = sim.ReceivedPackets().size();
    ASSERT_EQ(eph_writepkt(iob.get(), EPH_PKT_COMMAND, EPH_CMD_C, nullptr, 0), 0);
    const std::vector<uint8_t> largest = Pattern(EPH_MAX_PKT_DATA);
    ASSERT_EQ(eph_writepkt(iob.get(), EPH_PKT_COMMAND, EPH_CMD_C, largest.data(), largest.size()),
              0);
    auto packets = PacketsWhenIn(sim, before + 2);
    ASSERT_EQ(packets.size(), before + 2);
    EXPECT_EQ(packets[before], (std::vector<uint8_t>{0x1b, 0x43, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_EQ(packets[before + 1], Packet(0x1b, 0x43, largest));
    EXPECT_EQ(packets[before + 1].size(), 32768u);

    const uint64_t received = sim.BytesReceived();
    const std::vector<uint8_t> tooLong(EPH_MAX_PKT_DATA + 1);
    EXPECT_EQ(eph_writepkt(iob.get(), EPH_PKT_COMMAND, EPH_CMD_C, tooLong.data(), tooLong.size()),
              -1);
    EXPECT_TRUE(Reported(10001, "trying to write 32763 in one pkt")) << Errors();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sim.BytesReceived(), received);
}

TEST_F(EphWire, OpeningSwitchesToTheAskedSpeedAndClosingReturnsTheCameraToItsStartSpeed)
{
    struct Case
    {
        long speed;
        int code;
    };
    for (const Case& c : {Case{0, 5}, Case{9600, 1}, Case{19200, 2}, Case{38400, 3}, Case{57600, 4},
                          Case{115200, 5}}) {
        SCOPED_TRACE(c.speed);
        ASSERT_EQ(eph_open(iob.get(), sim.DevicePath(), c.speed, 0), 0) << Errors();
        EXPECT_TRUE(eph_is_open(iob.get()));
        EXPECT_EQ(sim.SpeedCode(), c.code);
        eph_close(iob.get());
        EXPECT_FALSE(eph_is_open(iob.get()));
        EXPECT_EQ(sim.SpeedCode(), 0);
    }
    EXPECT_TRUE(errors.empty()) << Errors();
    // The data time-out follows the speed: 1.18 seconds at 115200.
    ASSERT_EQ(eph_open(iob.get(), sim.DevicePath(), 115200, 0), 0);
    EXPECT_EQ(iob->timeout, 1177770u);
}

TEST_F(EphWire, AnUnknownSpeedFailsBeforeTheLineIsTouched)
{
    EXPECT_EQ(eph_open(iob.get(), sim.DevicePath(), 14400, 0), -1);
    EXPECT_TRUE(Reported(10006, "specified speed 14400 invalid")) << Errors();
    EXPECT_FALSE(eph_is_open(iob.get()));
    EXPECT_EQ(sim.BytesReceived(), 0u);
}

TEST_F(EphWire, NoiseBeforeTheAnswerToInitIsSkipped)
{
    sim.SetInitNoise({0x00, 0xff, 0xff, 0x00, 0xff});
    ASSERT_EQ(eph_open(iob.get(), sim.DevicePath(), 57600, 0), 0) << Errors();
    EXPECT_EQ(sim.InitCount(), 1);
    EXPECT_EQ(sim.SpeedCode(), 4);
}

TEST_F(EphWire, FourUnansweredInitsCloseTheLine)
{
    sim.SetAnswerInit(false);
    const auto start = Clock::now();
    EXPECT_EQ(eph_open(iob.get(), sim.DevicePath(), 115200, 0), -1);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(eph_is_open(iob.get()));
    EXPECT_EQ(sim.InitCount(), 4);
    EXPECT_EQ(sim.SpeedCode(), -1);
}

TEST_F(EphWire, ClosingOnACameraThatWentSilentTakesSeconds)
{
    Open();
    iob->waitcap = 0;
    sim.SetSilent(true);
    const auto start = Clock::now();
    eph_close(iob.get());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(eph_is_open(iob.get()));
    EXPECT_TRUE(Reported(10009, "excessive retries on setispeed")) << Errors();
}

TEST_F(EphWire, AMissingLineIsReportedWithTheSystemText)
{
    EXPECT_EQ(eph_open(iob.get(), "/nonexistent/tty", 115200, 0), -1);
    EXPECT_TRUE(Reported(ENOENT, "open /nonexistent/tty error No such file or directory"))
        << Errors();
}

using EphCommands = SessionTest;

TEST_F(EphCommands, IntegersAndActionsReachTheRegisters)
{
    Open();
    EXPECT_EQ(eph_setint(iob.get(), 12, -1500), 0);
    EXPECT_EQ(eph_setnullint(iob.get(), 4), 0);
    long value = 0;
    EXPECT_EQ(eph_getint(iob.get(), 12, &value), 0);
    EXPECT_EQ(value, -1500);
    registers.ints[13] = 0x7fffffff;
    EXPECT_EQ(eph_getint(iob.get(), 13, &value), 0);
    EXPECT_EQ(value, 0x7fffffff);
    const std::vector<uint8_t> args{0x07};
    EXPECT_EQ(eph_action(iob.get(), 4, args.data(), args.size()), 0);
    EXPECT_EQ(eph_action(iob.get(), 9, nullptr, 0), 0);
    EXPECT_TRUE(errors.empty()) << Errors();
    EXPECT_EQ(registers.ints[12], -1500);
    EXPECT_EQ(registers.nullInts, std::vector<int>{4});
    ASSERT_EQ(registers.actions.size(), 2u);
    EXPECT_EQ(registers.actions[0], (std::pair<int, std::vector<uint8_t>>{4, args}));
    EXPECT_TRUE(registers.actions[1].second.empty());

    const std::vector<uint8_t> tooMany(EPH_MAX_ACTION_ARGS + 1);
    EXPECT_EQ(eph_action(iob.get(), 4, tooMany.data(), tooMany.size()), -1);
    EXPECT_TRUE(Reported(10001, "arg action length 2049")) << Errors();
}

TEST_F(EphCommands, GetintAnsweredByAnotherPacketTypeGivesZero)
{
    Open();
    registers.ints[12] = 77;
    sim.SetGetIntPacketType(0x02);
    long value = -5;
    EXPECT_EQ(eph_getint(iob.get(), 12, &value), 0);
    EXPECT_EQ(value, 0);
}

TEST_F(EphCommands, ARefusedCommandIsSentFourTimesThenReported)
{
    Open();
    registers.refused = {12};
    const size_t before = sim.ReceivedPackets().size();
    EXPECT_EQ(eph_setint(iob.get(), 12, 1), 0x15);
    EXPECT_EQ(sim.ReceivedPackets().size(), before + 4);
    EXPECT_TRUE(Reported(10009, "excessive retries on setint")) << Errors();

    // Two refusals and then the camera takes it: no report.
    errors.clear();
    sim.RefuseNextCommands(2);
    EXPECT_EQ(eph_setint(iob.get(), 13, 5), 0);
    EXPECT_EQ(registers.ints[13], 5);
    EXPECT_TRUE(errors.empty()) << Errors();
    // Three refusals: the fourth send succeeds, and the retries are still reported.
    sim.RefuseNextCommands(3);
    EXPECT_EQ(eph_setnullint(iob.get(), 13), 0);
    EXPECT_TRUE(Reported(10009, "excessive retries on setnullint")) << Errors();
}

TEST_F(EphCommands, SetvarSplitsAfterTheFirst2046Bytes)
{
    Open();
    const size_t before = sim.ReceivedPackets().size();
    const std::vector<uint8_t> fits = Pattern(2046);
    ASSERT_EQ(eph_setvar(iob.get(), 84, fits.data(), fits.size()), 0) << Errors();
    auto packets = sim.ReceivedPackets();
    ASSERT_EQ(packets.size(), before + 1);
    EXPECT_EQ(packets.back()[0], 0x1b);
    EXPECT_EQ(packets.back().size(), 2048u + 6);
    EXPECT_TRUE(progress.empty());

    const std::vector<uint8_t> over = Pattern(2047, 3);
    ASSERT_EQ(eph_setvar(iob.get(), 85, over.data(), over.size()), 0) << Errors();
    packets = sim.ReceivedPackets();
    ASSERT_EQ(packets.size(), before + 3);
    EXPECT_EQ(packets[before + 1].size(), 2048u + 6);
    EXPECT_EQ(packets[before + 2], Packet(0x03, 0x00, {over.back()}));
    EXPECT_EQ(registers.vars[85], over);
    EXPECT_EQ(progress, std::vector<int>{2046});

    // Larger values go on in numbered packets of 2048 bytes.
    const std::vector<uint8_t> large = Pattern(2046 + 2048 * 2 + 10, 9);
    ASSERT_EQ(eph_setvar(iob.get(), 86, large.data(), large.size()), 0) << Errors();
    packets = sim.ReceivedPackets();
    ASSERT_EQ(packets.size(), before + 7);
    EXPECT_EQ((std::vector<uint8_t>{packets[before + 4][0], packets[before + 4][1]}),
              (std::vector<uint8_t>{0x02, 0}));
    EXPECT_EQ((std::vector<uint8_t>{packets[before + 5][0], packets[before + 5][1]}),
              (std::vector<uint8_t>{0x02, 1}));
    EXPECT_EQ((std::vector<uint8_t>{packets[before + 6][0], packets[before + 6][1]}),
              (std::vector<uint8_t>{0x03, 2}));
    EXPECT_EQ(registers.vars[86], large);
    EXPECT_EQ(eph_setvar(iob.get(), 87, nullptr, 0), 0);
    EXPECT_EQ(sim.ReceivedPackets().size(), before + 7);
}

TEST_F(EphCommands, GetvarGathersPacketsIntoAGrowingBufferOrHandsThemToTheStore)
{
    Open();
    const std::vector<uint8_t> value = Pattern(2048 * 9 + 100);
    registers.vars[14] = value;
    std::vector<uint8_t> buffer;
    size_t size = 0;
    ASSERT_EQ(eph_getvar(iob.get(), 14, &buffer, &size), 0) << Errors();
    EXPECT_EQ(size, value.size());
    EXPECT_EQ(buffer, value);
    ASSERT_EQ(progress.size(), 10u);
    EXPECT_EQ(progress.back(), static_cast<int>(value.size()));

    // A value that fills its packets exactly, and an empty one.
    registers.vars[15] = Pattern(4096);
    ASSERT_EQ(eph_getvar(iob.get(), 15, &buffer, &size), 0) << Errors();
    EXPECT_EQ(buffer, registers.vars[15]);
    registers.vars[16] = {};
    ASSERT_EQ(eph_getvar(iob.get(), 16, &buffer, &size), 0) << Errors();
    EXPECT_EQ(size, 0u);

    std::vector<size_t> pieces;
    std::vector<uint8_t> stored;
    iob->storecb = [&](const uint8_t* data, size_t length) {
        pieces.push_back(length);
        stored.insert(stored.end(), data, data + length);
        return 0;
    };
    ASSERT_EQ(eph_getvar(iob.get(), 14, nullptr, &size), 0) << Errors();
    EXPECT_EQ(stored, value);
    EXPECT_EQ(pieces.size(), 10u);
    EXPECT_EQ(pieces.back(), 100u);

    // A store that fails ends the command.
    iob->storecb = [](const uint8_t*, size_t) { return 1; };
    EXPECT_EQ(eph_getvar(iob.get(), 14, nullptr, &size), -1);

    iob->storecb = nullptr;
    EXPECT_EQ(eph_getvar(iob.get(), 14, nullptr, &size), -1);
    EXPECT_TRUE(Reported(10008, "NULL buffer and no store callback for getvar")) << Errors();
}

TEST_F(EphCommands, GetvarCountsARepeatedPacketOnceAndAcknowledgesBoth)
{
    Open();
    const std::vector<uint8_t> value = Pattern(5000);
    registers.vars[14] = value;
    sim.RepeatNextDataPacket();
    const size_t acks = Count(EPH_ACK);
    std::vector<uint8_t> buffer;
    size_t size = 0;
    ASSERT_EQ(eph_getvar(iob.get(), 14, &buffer, &size), 0) << Errors();
    EXPECT_EQ(size, 5000u);
    EXPECT_EQ(buffer, value);
    // Three packets and the repeat of the first: the last ACK may still be on the line.
    size_t seen = 0;
    EXPECT_TRUE(TakenAtLeast(EPH_ACK, acks + 4, seen)) << seen - acks;
    EXPECT_EQ(seen - acks, 4u);
    EXPECT_EQ(progress, (std::vector<int>{2048, 4096, 5000}));
}

// A camera that misbehaves gives a reported error and a result, quickly, never a hang.
TEST_F(EphCommands, BrokenPacketsAreRefusedAndAskedForAgain)
{
    Open();
    // A bad checksum and a packet cut short are each asked for again, and the value arrives.
    ExpectSpoiledPacketsAskedAgain(14, Pattern(6000));
    if (HasFatalFailure()) return;
    EXPECT_FALSE(errors.empty());
    std::vector<uint8_t> buffer;
    size_t size = 0;

    // A camera that keeps sending bad checksums gives up after three retries.
    errors.clear();
    sim.CorruptNextDataPackets(100);
    const auto start = Clock::now();
    EXPECT_EQ(eph_getvar(iob.get(), 14, &buffer, &size), -1);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    EXPECT_TRUE(Reported(10009, "excessive retries on getvar")) << Errors();
    size_t crcReports = 0;
    for (const auto& error : errors) crcReports += error.code == 10005;
    EXPECT_EQ(crcReports, 4u);
}

TEST_F(EphCommands, GarbageInPlaceOfAPacketEndsTheCommandWithTheByteSeen)
{
    Open();
    // Garbage in place of an acknowledgement.
    sim.SendGarbageNext({0x99});
    EXPECT_EQ(eph_setint(iob.get(), 12, 3), 0x99);
    EXPECT_TRUE(Reported(10003, "eph_waitack got 153")) << Errors();

    // A zero byte where a packet should start is a bad packet, never a success.
    errors.clear();
    registers.ints[12] = 6;
    sim.SendGarbageNext({0x00});
    long value = 0;
    EXPECT_EQ(eph_getint(iob.get(), 12, &value), 0) << Errors();
    EXPECT_EQ(value, 6);
    EXPECT_TRUE(Reported(10004, "pkt start got 0x00")) << Errors();

    // Garbage in place of a data packet ends the command with the byte seen.
    errors.clear();
    registers.vars[14] = Pattern(100);
    sim.SendGarbageNext({0x41, 0x42, 0x43});
    std::vector<uint8_t> buffer;
    size_t size = 0;
    EXPECT_EQ(eph_getvar(iob.get(), 14, &buffer, &size), 0x41);
    EXPECT_TRUE(Reported(10004, "pkt start got 0x41")) << Errors();
}

TEST_F(EphCommands, ASilentCameraIsReportedAndNeverWaitedForLong)
{
    Open();
    registers.ints[12] = 5;
    registers.vars[14] = Pattern(100);
    sim.SetSilent(true);
    const auto start = Clock::now();
    long value = 1;
    EXPECT_EQ(eph_getint(iob.get(), 12, &value), -1);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(Reported(10009, "excessive retries on getint")) << Errors();
    errors.clear();
    EXPECT_EQ(eph_setint(iob.get(), 12, 1), -1);
    EXPECT_TRUE(Reported(ETIMEDOUT, "waitchar read error Connection timed out")) << Errors();
    errors.clear();
    std::vector<uint8_t> buffer;
    size_t size = 0;
    EXPECT_NE(eph_getvar(iob.get(), 14, &buffer, &size), 0);
    EXPECT_TRUE(Reported(10009, "excessive retries on getvar")) << Errors();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
}

TEST_F(EphCommands, AValuePacketOfTheWrongSizeIsNotTakenAsAValue)
{
    Open();
    // A last-data packet of 2 bytes where 4 are due: refused, then the camera's proper answer.
    sim.SendGarbageNext(Packet(0x03, 0x00, {0x01, 0x02}));
    registers.ints[12] = 0x12345678;
    long value = 0;
    EXPECT_EQ(eph_getint(iob.get(), 12, &value), 0) << Errors();
    EXPECT_EQ(value, 0x12345678);
}

TEST_F(EphCommands, APacketLongerThanTheBufferIsRefusedWithoutOverrunningIt)
{
    Open();
    sim.SendGarbageNext(Packet(0x03, 0x00, Pattern(40)));
    registers.ints[12] = 9;
    long value = 0;
    EXPECT_EQ(eph_getint(iob.get(), 12, &value), 0) << Errors();
    EXPECT_EQ(value, 9);
    EXPECT_TRUE(Reported(10001, "length in pkt header 40 bigger than buffer size 4")) << Errors();
}

// A camera whose value never ends, or that repeats a packet for ever, is given up with an error
// instead of being read for ever, and the value never grows past its bound.
TEST_F(EphCommands, AValueThatNeverEndsOrRepeatsForEverIsGivenUp)
{
    registers.vars[79] = Pattern(5000);
    const struct
    {
        const char* fault;
        int reg;
        bool repeat;
        int code;
        std::string text;
    } cases[] = {
        {"never ends", 47, false, 10001, "getvar(47) longer than 65536 bytes"},
        {"repeats its first packet", 79, true, 10009, "excessive retries on getvar"},
    };
    sim.SetEndlessRegister(47);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // Each camera afresh: what the last one left on the line is not read as an answer.
        Open();
        sim.SetRepeatDataPacketsForever(c.repeat);
        std::vector<uint8_t> buffer;
        size_t size = 0;
        EXPECT_NE(eph_getvar(iob.get(), c.reg, &buffer, &size), 0);
        EXPECT_TRUE(Reported(c.code, c.text)) << Errors();
        EXPECT_LE(buffer.size(), 2 * EPH_MAX_REGISTER_BYTES);
    }
}

// The owner's Cancel, from another thread, ends a wait for a camera that does not answer at
// once, and nothing more goes to the camera: every further command fails without a word sent.
TEST_F(EphCommands, CancelEndsTheWaitForASilentCameraAndSendsNothingMore)
{
    Open();
    iob->waitcap = 0;  // the acknowledgement's full minute
    std::atomic<bool> cancel{false};
    iob->cancel = &cancel;
    sim.SetSilent(true);
    const size_t before = sim.ReceivedPackets().size();
    std::thread owner([&] {
        // Once the command has reached the camera the host is waiting for its answer.
        while (sim.ReceivedPackets().size() == before)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        cancel = true;
    });
    EXPECT_EQ(eph_setint(iob.get(), 4, 1), -1);
    owner.join();
    long value = 0;
    std::vector<uint8_t> buffer;
    size_t size = 0;
    EXPECT_NE(eph_getint(iob.get(), 10, &value), 0);
    EXPECT_NE(eph_getvar(iob.get(), 47, &buffer, &size), 0);
    EXPECT_NE(eph_writeack(iob.get()), 0);
    Count(EPH_ACK);  // lets the camera take whatever reached the line
    EXPECT_EQ(sim.ReceivedPackets().size(), before + 1);
    EXPECT_TRUE(Reported(ECANCELED)) << Errors();
}

}  // namespace
