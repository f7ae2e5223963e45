// USB still-image devices (interface class 6 with a bulk-in and a bulk-out endpoint) through
// libusb: listed in bus order and numbered from 0, opened by number, spoken to by whole bulk
// transfers. The opener can be replaced, so tests put a simulated camera behind it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// An open still-image interface. Failures return -1 with errno set (ETIMEDOUT when nothing
// came in time, ENODEV when the device is gone, EIO, EPIPE for a stalled endpoint, ...).
class IUsbStillImageDevice
{
public:
    virtual ~IUsbStillImageDevice() = default;
    // Sends data as one bulk transfer. The count sent or -1.
    virtual long BulkWrite(const uint8_t* data, size_t length, int timeoutMs) = 0;
    // Receives one bulk transfer of up to capacity bytes. The count received or -1.
    virtual long BulkRead(uint8_t* buffer, size_t capacity, int timeoutMs) = 0;
    // Clears a halt on both endpoints: the reset of the pipes after each transfer.
    virtual void ResetPipes() = 0;
};

// What the device list knows of one endpoint and one interface.
struct UsbEndpointInfo
{
    uint8_t address = 0;     // bit 7 set: in (device to host)
    uint8_t attributes = 0;  // bits 0-1: transfer type, 2 = bulk
};

struct UsbInterfaceInfo
{
    uint8_t interfaceClass = 0;
    std::vector<UsbEndpointInfo> endpoints;
};

// The bulk endpoints a still-image interface is spoken to through.
struct UsbStillImageEndpoints
{
    uint8_t in = 0;
    uint8_t out = 0;
};

// The endpoints when the interface is of class 6 with exactly one bulk-in and one bulk-out
// endpoint (an interrupt endpoint beside them is allowed); nothing otherwise.
std::optional<UsbStillImageEndpoints> StillImageEndpoints(const UsbInterfaceInfo& interface);

// One still-image interface as listed.
struct UsbStillImageInfo
{
    int busNumber = 0;
    int deviceAddress = 0;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    int interfaceNumber = 0;
    UsbStillImageEndpoints endpoints;
};

// The still-image interfaces present, in bus order; their index is their number. Empty when
// libusb cannot be used (no USB bus visible).
std::vector<UsbStillImageInfo> ListUsbStillImageDevices();

// Opens still-image interface number (see the list) and claims it. Null with errno set (ENODEV
// for a number beyond the list).
std::unique_ptr<IUsbStillImageDevice> OpenUsbStillImageDevice(int number);

// Replaces how OpenUsbStillImageDevice opens devices, for the whole process; an empty opener
// returns to libusb. Tests only.
using UsbStillImageOpener = std::function<std::unique_ptr<IUsbStillImageDevice>(int number)>;
void SetUsbStillImageOpener(UsbStillImageOpener opener);

}  // namespace platform
