// The USB still-image device list: which interfaces count as still-image devices, and the
// opener that tests put a simulated camera behind.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/UsbStillImage.h"

namespace {

TEST(UsbStillImage, AnImageInterfaceWithOneBulkPairIsAStillImageDevice)
{
    using platform::UsbEndpointInfo;
    // Transfer types as USB numbers them. The direction is not listed apart: it is the top bit of
    // the endpoint address, so 0x81 is an in endpoint and 0x02 an out endpoint.
    constexpr uint8_t bulk = 2, interrupt = 3;
    struct Case
    {
        const char* what;
        platform::UsbInterfaceInfo interface;
        bool found;
        uint8_t in, out;
    };
    // The pair is told apart by address, not by position: {0x01, 0x82} gives in 0x82 and out 0x01.
    // An interrupt endpoint neither spoils a pair nor stands in for a missing bulk out, and a
    // second bulk in rejects the interface.
    const Case cases[] = {
        {"bulk pair with an interrupt endpoint",
         {6, {{0x81, bulk}, {0x02, bulk}, {0x83, interrupt}}},
         true,
         0x81,
         0x02},
        {"bulk pair in the other order", {6, {{0x01, bulk}, {0x82, bulk}}}, true, 0x82, 0x01},
        {"mass storage", {8, {{0x81, bulk}, {0x02, bulk}}}, false, 0, 0},
        {"no bulk out", {6, {{0x81, bulk}, {0x83, interrupt}}}, false, 0, 0},
        {"two bulk ins", {6, {{0x81, bulk}, {0x82, bulk}, {0x03, bulk}}}, false, 0, 0},
        {"no endpoints", {6, {}}, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto endpoints = platform::StillImageEndpoints(c.interface);
        ASSERT_EQ(endpoints.has_value(), c.found);
        // A rejected interface leaves the optional empty, so it must not be dereferenced below.
        if (!c.found) continue;
        EXPECT_EQ(endpoints->in, c.in);
        EXPECT_EQ(endpoints->out, c.out);
    }
}

// The least a device needs to be opened: writes report their full length, reads return no bytes.
class CountingDevice : public platform::IUsbStillImageDevice
{
public:
    long BulkWrite(const uint8_t*, size_t length, int) override
    {
        return static_cast<long>(length);
    }
    long BulkRead(uint8_t*, size_t, int) override { return 0; }
    void ResetPipes() override {}
};

TEST(UsbStillImage, TheOpenerCanBeReplacedAndPutBack)
{
    std::vector<int> asked;
    // The opener keeps a reference to the local vector, so it has to be replaced before this test
    // returns.
    platform::SetUsbStillImageOpener([&asked](int number) {
        asked.push_back(number);
        return number == 1 ? std::make_unique<CountingDevice>()
                           : std::unique_ptr<platform::IUsbStillImageDevice>();
    });
    EXPECT_EQ(platform::OpenUsbStillImageDevice(0), nullptr);
    EXPECT_NE(platform::OpenUsbStillImageDevice(1), nullptr);
    EXPECT_EQ(asked, (std::vector<int>{0, 1}));
    // An empty function brings the built-in opener back for later callers.
    platform::SetUsbStillImageOpener({});

    // Back on libusb: a number beyond the devices present does not open.
    const size_t present = platform::ListUsbStillImageDevices().size();
    // Cleared first, so that ENODEV can only come from the call below.
    errno = 0;
    EXPECT_EQ(platform::OpenUsbStillImageDevice(static_cast<int>(present) + 50), nullptr);
    EXPECT_EQ(errno, ENODEV);
    EXPECT_EQ(platform::OpenUsbStillImageDevice(-1), nullptr);
}

}  // namespace
