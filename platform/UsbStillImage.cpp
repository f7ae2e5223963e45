/*
 * Finds USB interfaces of the still-image class through libusb, opens one by its position in a
 * sorted list and moves data over its two bulk endpoints. Listing and opening share the same
 * search and sort, so a number from the list opens the same interface as long as the attached
 * devices have not changed in between. Opening first looks for a replacement opener, guarded by a
 * mutex, and turns to libusb when none is set. An opened device owns its libusb handle, and failed
 * opens and transfers report their reason through errno.
 */
#include "platform/UsbStillImage.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <libusb.h>
#include <mutex>
#include <tuple>

namespace platform {
namespace {

// errno for a libusb error, so that callers report every device failure the same way.
int ErrnoOf(int usbError)
{
    switch (usbError) {
        case LIBUSB_ERROR_TIMEOUT:
            return ETIMEDOUT;
        case LIBUSB_ERROR_NO_DEVICE:
            return ENODEV;
        case LIBUSB_ERROR_NOT_FOUND:
            return ENOENT;
        case LIBUSB_ERROR_ACCESS:
            return EACCES;
        case LIBUSB_ERROR_BUSY:
            return EBUSY;
        case LIBUSB_ERROR_PIPE:
            return EPIPE;
        case LIBUSB_ERROR_OVERFLOW:
            return EOVERFLOW;
        case LIBUSB_ERROR_INTERRUPTED:
            return EINTR;
        case LIBUSB_ERROR_NO_MEM:
            return ENOMEM;
        case LIBUSB_ERROR_INVALID_PARAM:
            return EINVAL;
        case LIBUSB_ERROR_NOT_SUPPORTED:
            return ENOTSUP;
        default:
            return EIO;
    }
}

// Guards the function object behind Opener(), so it must be held while that object is read or
// replaced.
std::mutex& OpenerMutex()
{
    static std::mutex mutex;
    return mutex;
}

UsbStillImageOpener& Opener()
{
    static UsbStillImageOpener opener;
    return opener;
}

// One libusb context for the process, made when first needed; null when libusb cannot start
// (no USB file system in a container, for example).
libusb_context* UsbStillImageContext()
{
    // The initialiser runs once, even when several threads arrive together, and its outcome stays:
    // after a failed start the null is kept and libusb is not tried again.
    static libusb_context* context = [] {
        libusb_context* made = nullptr;
        return libusb_init(&made) == 0 ? made : nullptr;
    }();
    return context;
}

// A matching interface with what is needed to sort and open it. The device pointer is borrowed
// from the libusb device list and holds no reference of its own, so it must not be used after that
// list is freed.
struct Found
{
    UsbStillImageInfo info;
    libusb_device* device = nullptr;
    std::vector<uint8_t> ports;
};

// The still-image interfaces of the devices in the list, in bus order (bus, then the port
// path, then the address).
std::vector<Found> FindStillImage(libusb_device** devices, ssize_t count)
{
    std::vector<Found> found;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device* device = devices[i];
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(device, &descriptor) != 0) continue;
        libusb_config_descriptor* config = nullptr;
        // An unconfigured device has no active configuration; its first described one is used
        // then, and a device that gives neither is passed over.
        if (libusb_get_active_config_descriptor(device, &config) != 0 || config == nullptr) {
            if (libusb_get_config_descriptor(device, 0, &config) != 0 || config == nullptr)
                continue;
        }
        for (int n = 0; n < config->bNumInterfaces; ++n) {
            const libusb_interface& interface = config->interface[n];
            if (interface.num_altsetting < 1) continue;
            const libusb_interface_descriptor& setting = interface.altsetting[0];
            UsbInterfaceInfo info;
            info.interfaceClass = setting.bInterfaceClass;
            for (int e = 0; e < setting.bNumEndpoints; ++e)
                info.endpoints.push_back(
                    {setting.endpoint[e].bEndpointAddress, setting.endpoint[e].bmAttributes});
            const auto endpoints = StillImageEndpoints(info);
            if (!endpoints) continue;
            Found entry;
            entry.device = device;
            entry.info.busNumber = libusb_get_bus_number(device);
            entry.info.deviceAddress = libusb_get_device_address(device);
            entry.info.vendorId = descriptor.idVendor;
            entry.info.productId = descriptor.idProduct;
            entry.info.interfaceNumber = setting.bInterfaceNumber;
            entry.info.endpoints = *endpoints;
            uint8_t ports[8];
            const int depth = libusb_get_port_numbers(device, ports, 8);
            if (depth > 0) entry.ports.assign(ports, ports + depth);
            found.push_back(entry);
        }
        libusb_free_config_descriptor(config);
    }
    // Putting the port path before the address keeps numbers steady when a device returns to the
    // same port under a new address. Paths compare element by element, so on one bus port 1 comes
    // before 1.2, and 1.2 before 2.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::tie(a.info.busNumber, a.ports, a.info.deviceAddress, a.info.interfaceNumber) <
               std::tie(b.info.busNumber, b.ports, b.info.deviceAddress, b.info.interfaceNumber);
    });
    return found;
}

class LibusbStillImageDevice : public IUsbStillImageDevice
{
public:
    // Takes over the handle, on which the interface must already be claimed, since the destructor
    // releases and closes both.
    LibusbStillImageDevice(libusb_device_handle* handle, const UsbStillImageInfo& info)
        : handle_(handle), info_(info)
    {
    }

    // The release must come before the close, which ends the handle. With automatic detaching on,
    // the release also lets the kernel driver have the interface back.
    ~LibusbStillImageDevice() override
    {
        libusb_release_interface(handle_, info_.interfaceNumber);
        libusb_close(handle_);
    }

    long BulkWrite(const uint8_t* data, size_t length, int timeoutMs) override
    {
        // libusb takes the length as an int, so a larger one is refused instead of being cut off
        // by the cast below.
        if (length > INT_MAX) {
            errno = EINVAL;
            return -1;
        }
        int sent = 0;
        const int rc =
            libusb_bulk_transfer(handle_, info_.endpoints.out, const_cast<uint8_t*>(data),
                                 static_cast<int>(length), &sent, Timeout(timeoutMs));
        if (rc != 0) {
            errno = ErrnoOf(rc);
            return -1;
        }
        return sent;
    }

    long BulkRead(uint8_t* buffer, size_t capacity, int timeoutMs) override
    {
        // One call asks for at most 32768 bytes: a capacity of 100000 still requests 32768, and
        // the caller reads again for the rest.
        const int wanted = static_cast<int>(std::min<size_t>(capacity, 32768));
        int got = 0;
        const int rc = libusb_bulk_transfer(handle_, info_.endpoints.in, buffer, wanted, &got,
                                            Timeout(timeoutMs));
        if (rc != 0) {
            errno = ErrnoOf(rc);
            return -1;
        }
        return got;
    }

    void ResetPipes() override
    {
        libusb_clear_halt(handle_, info_.endpoints.in);
        libusb_clear_halt(handle_, info_.endpoints.out);
    }

private:
    // libusb takes 0 for "no limit"; a wait here always has one.
    static unsigned int Timeout(int timeoutMs) { return timeoutMs > 0 ? timeoutMs : 1; }

    libusb_device_handle* handle_;
    UsbStillImageInfo info_;
};

}  // namespace

std::optional<UsbStillImageEndpoints> StillImageEndpoints(const UsbInterfaceInfo& interface)
{
    if (interface.interfaceClass != LIBUSB_CLASS_IMAGE) return std::nullopt;
    int ins = 0, outs = 0;
    UsbStillImageEndpoints endpoints;
    for (const UsbEndpointInfo& endpoint : interface.endpoints) {
        // The low two bits hold the transfer type. Given 0x81 bulk, 0x02 bulk and 0x83 interrupt,
        // the third is skipped and the result is in 0x81, out 0x02.
        if ((endpoint.attributes & 0x03) != LIBUSB_TRANSFER_TYPE_BULK) continue;
        if (endpoint.address & LIBUSB_ENDPOINT_IN) {
            ++ins;
            endpoints.in = endpoint.address;
        } else {
            ++outs;
            endpoints.out = endpoint.address;
        }
    }
    // A second bulk endpoint in one direction would have overwritten the first above, so the
    // counts, not the stored addresses, decide whether the pair is unambiguous.
    if (ins != 1 || outs != 1) return std::nullopt;
    return endpoints;
}

std::vector<UsbStillImageInfo> ListUsbStillImageDevices()
{
    std::vector<UsbStillImageInfo> list;
    libusb_context* context = UsbStillImageContext();
    if (context == nullptr) return list;
    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(context, &devices);
    if (count < 0) return list;
    for (const Found& entry : FindStillImage(devices, count)) list.push_back(entry.info);
    libusb_free_device_list(devices, 1);
    return list;
}

std::unique_ptr<IUsbStillImageDevice> OpenUsbStillImageDevice(int number)
{
    {
        std::lock_guard<std::mutex> lock(OpenerMutex());
        if (Opener()) {
            UsbStillImageOpener opener = Opener();
            return opener(number);
        }
    }
    libusb_context* context = UsbStillImageContext();
    // A negative number is turned away here, before the cast to size_t below could make it a huge
    // index.
    if (context == nullptr || number < 0) {
        errno = ENODEV;
        return nullptr;
    }
    libusb_device** devices = nullptr;
    const ssize_t count = libusb_get_device_list(context, &devices);
    if (count < 0) {
        errno = ErrnoOf(static_cast<int>(count));
        return nullptr;
    }
    std::unique_ptr<IUsbStillImageDevice> opened;
    const std::vector<Found> found = FindStillImage(devices, count);
    if (static_cast<size_t>(number) >= found.size()) {
        errno = ENODEV;
    } else {
        const Found& entry = found[static_cast<size_t>(number)];
        libusb_device_handle* handle = nullptr;
        int rc = libusb_open(entry.device, &handle);
        if (rc == 0) {
            // A kernel driver bound to the interface gives it up while we hold it.
            libusb_set_auto_detach_kernel_driver(handle, 1);
            // Claiming can fail after a good open, for instance when another program holds the
            // interface. No object owns the handle yet at that point, so it is closed here.
            rc = libusb_claim_interface(handle, entry.info.interfaceNumber);
            if (rc == 0)
                opened = std::make_unique<LibusbStillImageDevice>(handle, entry.info);
            else
                libusb_close(handle);
        }
        if (rc != 0) errno = ErrnoOf(rc);
    }
    // Freeing the list may change errno, so the reason for a failure is carried across it. An open
    // handle keeps its own reference to the device and outlives the list.
    const int error = errno;
    libusb_free_device_list(devices, 1);
    if (!opened) errno = error;
    return opened;
}

void SetUsbStillImageOpener(UsbStillImageOpener opener)
{
    std::lock_guard<std::mutex> lock(OpenerMutex());
    Opener() = std::move(opener);
}

}  // namespace platform
