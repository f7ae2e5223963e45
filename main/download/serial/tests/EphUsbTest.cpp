// The serial camera protocol over a USB still-image device, with the simulated camera behind
// a fake device: each packet and each byte is one transfer.
#include <gtest/gtest.h>

#include <cerrno>

#include "main/download/serial/tests/EphTestSupport.h"
#include "platform/UsbStillImage.h"

using namespace ephtest;

namespace {

std::vector<uint8_t> UsbPacket(uint8_t type, uint8_t seq, size_t declared,
                               const std::vector<uint8_t>& data, uint16_t sumDelta = 0)
{
    std::vector<uint8_t> packet;
    packet.push_back(type);
    packet.push_back(seq);
    packet.push_back(static_cast<uint8_t>(declared & 0xff));
    packet.push_back(static_cast<uint8_t>(declared >> 8));
    for (uint8_t byte : data) packet.push_back(byte);
    const uint16_t sum = static_cast<uint16_t>(eph_checksum(data.data(), data.size()) + sumDelta);
    packet.push_back(static_cast<uint8_t>(sum & 0xff));
    packet.push_back(static_cast<uint8_t>(sum >> 8));
    return packet;
}

class EphUsb : public SessionTest
{
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // Only device number 2 is a camera; the numbers before it do not open.
        platform::SetUsbStillImageOpener([this](int number) {
            ++openAttempts;
            if (number != 2) {
                errno = ENODEV;
                return std::unique_ptr<platform::IUsbStillImageDevice>();
            }
            return sim.MakeUsbDevice();
        });
    }

    void TearDown() override
    {
        SessionTest::TearDown();
        platform::SetUsbStillImageOpener({});
        eph_set_usb_mode(false);
    }

    void OpenUsb()
    {
        eph_set_usb_mode(true);
        ASSERT_EQ(open_usb(iob.get()), 0) << Errors();
        errors.clear();
    }

    int openAttempts = 0;
};

TEST_F(EphUsb, TheFirstDeviceThatTakesTheInitialisationIsOpened)
{
    OpenUsb();
    EXPECT_TRUE(eph_is_open(iob.get()));
    EXPECT_EQ(openAttempts, 3);
    ASSERT_FALSE(registers.setInts.empty());
    EXPECT_EQ(registers.setInts.front(), (std::pair<int, int32_t>{77, 32762}));
    EXPECT_EQ(sim.InitCount(), 0);
    eph_close(iob.get());
    EXPECT_FALSE(eph_is_open(iob.get()));
}

TEST_F(EphUsb, NoDeviceThatAnswersGivesUpAfterAHundredNumbers)
{
    registers.refused = {77};
    eph_set_usb_mode(true);
    EXPECT_EQ(open_usb(iob.get()), -1);
    EXPECT_EQ(openAttempts, 100);
    EXPECT_FALSE(eph_is_open(iob.get()));
    // The refusals while probing are reported as retries, the write errors are not.
    EXPECT_TRUE(Reported(10009, "excessive retries on setint")) << Errors();
}

TEST_F(EphUsb, CommandsWorkOverWholeTransfers)
{
    OpenUsb();
    EXPECT_EQ(eph_setint(iob.get(), 12, 42), 0);
    long value = 0;
    EXPECT_EQ(eph_getint(iob.get(), 12, &value), 0);
    EXPECT_EQ(value, 42);
    const std::vector<uint8_t> args{7};
    EXPECT_EQ(eph_action(iob.get(), 4, args.data(), args.size()), 0);

    const std::vector<uint8_t> value5000 = Pattern(5000, 1);
    registers.setInts.clear();
    ASSERT_EQ(eph_setvar(iob.get(), 84, value5000.data(), value5000.size()), 0) << Errors();
    EXPECT_EQ(registers.vars[84], value5000);
    // A USB camera is told that the value is complete.
    EXPECT_EQ(registers.setInts, (std::vector<std::pair<int, int32_t>>{{32, 0}}));

    std::vector<uint8_t> buffer;
    size_t size = 0;
    ASSERT_EQ(eph_getvar(iob.get(), 84, &buffer, &size), 0) << Errors();
    EXPECT_EQ(buffer, value5000);
    EXPECT_TRUE(errors.empty()) << Errors();
}

// A USB transfer is checked like a packet off the line: its header's length must fit the
// buffer and the transfer, and its checksum must agree.
TEST_F(EphUsb, TransfersThatDisagreeWithTheirHeaderOrChecksumAreRefused)
{
    OpenUsb();
    registers.ints[12] = 5;
    struct Case
    {
        const char* what;
        std::vector<uint8_t> transfer;
        int code;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"longer than the buffer", UsbPacket(0x03, 0, 40, Pattern(40)), 10001,
         "length in pkt header 40 bigger than buffer size 4"},
        {"header promises more than came", UsbPacket(0x03, 0, 4, {1, 2}), 10003,
         "pkt read return 8, rc 10"},
        {"header promises less than came", UsbPacket(0x03, 0, 2, {1, 2, 3, 4}), 10003,
         "pkt read return 10, rc 8"},
        {"bad checksum", UsbPacket(0x03, 0, 4, {1, 2, 3, 4}, 1), 10005,
         "crc received=0x000b counted=0x000a"},
        {"too short for a packet", {0x03, 0x00, 0x04}, 10003, "pkt read return 3, rc -1"},
        {"not a packet", {0x41, 0x00, 0x00, 0x00, 0x00, 0x00}, 10004, "pkt start got 0x41"},
    };
    std::vector<uint8_t> unit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The camera repeats its answer to the host's NAK; that repeat is left unread.
        while (sim.TakeUnit(unit)) {
        }
        errors.clear();
        sim.SendGarbageNext(c.transfer);
        long value = -1;
        EXPECT_EQ(eph_getint(iob.get(), 12, &value), 0x11);
        EXPECT_EQ(value, 0);
        EXPECT_TRUE(Reported(c.code, c.text)) << Errors();
    }
    while (sim.TakeUnit(unit)) {
    }
    long value = 0;
    EXPECT_EQ(eph_getint(iob.get(), 12, &value), 0);
    EXPECT_EQ(value, 5);
}

TEST_F(EphUsb, GetvarAsksAgainForABadPacketAndGivesUpOnASilentCamera)
{
    OpenUsb();
    ExpectSpoiledPacketsAskedAgain(14, Pattern(7000, 5));
    if (HasFatalFailure()) return;
    EXPECT_TRUE(Reported(10003)) << Errors();
    std::vector<uint8_t> buffer;
    size_t size = 0;

    errors.clear();
    sim.SetSilent(true);
    EXPECT_NE(eph_getvar(iob.get(), 14, &buffer, &size), 0);
    EXPECT_TRUE(Reported(10009, "excessive retries on getvar")) << Errors();
}

// A still-image device that takes everything and never answers.
class DeafDevice : public platform::IUsbStillImageDevice
{
public:
    explicit DeafDevice(std::vector<int>& waits) : waits_(waits) {}
    long BulkWrite(const uint8_t*, size_t length, int) override
    {
        return static_cast<long>(length);
    }
    long BulkRead(uint8_t*, size_t, int timeoutMs) override
    {
        waits_.push_back(timeoutMs);
        errno = ETIMEDOUT;
        return -1;
    }
    void ResetPipes() override {}

private:
    std::vector<int>& waits_;
};

TEST(EphUsbProbe, ADeviceThatNeverAnswersIsPassedOverAfterShortWaits)
{
    std::vector<int> waits;
    platform::SetUsbStillImageOpener([&waits](int number) {
        return number == 0 ? std::make_unique<DeafDevice>(waits)
                           : std::unique_ptr<platform::IUsbStillImageDevice>();
    });
    auto iob = eph_iob_create([](int, const std::string&) {}, nullptr, nullptr, 0);
    eph_set_usb_mode(true);
    EXPECT_EQ(open_usb(iob.get()), -1);
    platform::SetUsbStillImageOpener({});
    eph_set_usb_mode(false);
    // Four tries of the initialisation, none waiting the minute an answer may otherwise take.
    ASSERT_EQ(waits.size(), 4u);
    for (int wait : waits) EXPECT_LE(wait, 2000);
}

}  // namespace
