// USB storage devices as udisks2 sees them: listing the drives on the USB bus, choosing the
// removable ones, and ejecting one (unmount its file systems, then power it off).
#pragma once

#include <QDBusConnection>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// A USB device as the user chooses it: its description (vendor and model) and its location
// (udisks2's drive Id, which names the unit; empty when udisks2 gives none). A device is
// identified by both strings together.
struct UsbDevice
{
    std::string description;
    std::string location;

    bool operator==(const UsbDevice&) const = default;
};

// What udisks2 says of one drive (org.freedesktop.UDisks2.Drive).
struct UdisksDrive
{
    std::string objectPath;
    std::string vendor;
    std::string model;
    std::string serial;
    std::string id;
    std::string siblingId;
    std::string connectionBus;
    bool removable = false;
    bool mediaRemovable = false;
    bool canPowerOff = false;
    bool ejectable = false;
    // Object paths of the mounted file systems on the drive's block devices.
    std::vector<std::string> mountedFilesystems;
};

// How a udisks2 request ended.
enum class UdisksStatus
{
    Ok,
    NoSuchDevice,   // nothing matched the wanted device (or udisks2 did not answer)
    Busy,           // a file system is in use
    NotAuthorized,  // the policy refused the caller
    Failed,
};

// The few udisks2 requests ejection needs. The bus client talks to the daemon; tests give a
// fake. Implementations are called from the ejection thread as well as the UI thread.
class IUdisksClient
{
public:
    virtual ~IUdisksClient() = default;
    // True when udisks2 is there to answer (running, or startable on demand).
    virtual bool IsAvailable() = 0;
    // The drives in the order udisks2 lists them; false when it does not answer.
    virtual bool GetDrives(std::vector<UdisksDrive>& drives) = 0;
    virtual UdisksStatus Unmount(const std::string& filesystemPath) = 0;
    virtual UdisksStatus PowerOff(const std::string& drivePath) = 0;
    virtual UdisksStatus Eject(const std::string& drivePath) = 0;
};

// udisks2 over D-Bus: on the system bus by default, or on a given connection (tests run a
// private bus). Without a QCoreApplication the system bus is not opened and nothing answers.
class UdisksBusClient : public IUdisksClient
{
public:
    UdisksBusClient();
    explicit UdisksBusClient(const QDBusConnection& bus);

    bool IsAvailable() override;
    bool GetDrives(std::vector<UdisksDrive>& drives) override;
    UdisksStatus Unmount(const std::string& filesystemPath) override;
    UdisksStatus PowerOff(const std::string& drivePath) override;
    UdisksStatus Eject(const std::string& drivePath) override;

private:
    QDBusConnection Bus() const;
    UdisksStatus Call(const std::string& path, const char* interface, const char* method,
                      int timeoutMs);

    bool systemBus_;
    QDBusConnection bus_;
};

// The client every caller uses: the system bus one unless replaced. Safe on any thread.
std::shared_ptr<IUdisksClient> CurrentUdisksClient();
// Replaces it (tests); null goes back to the system bus.
void ReplaceUdisksClient(std::shared_ptr<IUdisksClient> client);

// The record of a drive that is a USB device with a description; false for any other drive
// (another bus, or neither vendor nor model).
bool UsbDeviceFromDrive(const UdisksDrive& drive, UsbDevice& device);
// Removable as the drive reports it: the drive or its medium can be taken away.
bool IsRemovableDrive(const UdisksDrive& drive);

// Calls visit for each USB device, in udisks2's order, until it returns false. False when
// udisks2 did not answer (nothing is visited then).
bool EnumerateUsbDrives(IUdisksClient& client,
                        const std::function<bool(const UsbDevice&, const UdisksDrive&)>& visit);
// The removable USB devices in enumeration order (list is replaced).
void ListRemovableUsbDrives(IUdisksClient& client, std::vector<UsbDevice>& list);
// Ejects the first USB device whose description and location both equal the wanted ones
// (exact comparison): unmounts every mounted file system of the drive and of the drives that
// share its unit, then powers it off, or ejects its medium when it cannot be powered off. A
// file system that cannot be unmounted ends the attempt with the drive left powered.
UdisksStatus EjectUsbDrive(IUdisksClient& client, const UsbDevice& wanted);

}  // namespace platform
