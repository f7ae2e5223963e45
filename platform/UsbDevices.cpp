/*
 * Lists USB drives and detaches them through the UDisks2 daemon on D-Bus. A listing reads the
 * daemon's whole object tree in one call and turns it into plain drive records with their mounted
 * file systems. The free functions work only on those records and an IUdisksClient, so they run
 * the same with a replaced client. Ejecting lists the drives afresh, unmounts what the unit has
 * mounted, and then cuts power or ejects.
 */
#include "platform/UsbDevices.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <map>
#include <mutex>
#include <utility>

namespace platform {

namespace {

const char kService[] = "org.freedesktop.UDisks2";
const char kRootPath[] = "/org/freedesktop/UDisks2";
const char kObjectManager[] = "org.freedesktop.DBus.ObjectManager";
const char kDriveInterface[] = "org.freedesktop.UDisks2.Drive";
const char kBlockInterface[] = "org.freedesktop.UDisks2.Block";
const char kFilesystemInterface[] = "org.freedesktop.UDisks2.Filesystem";

// Milliseconds that a blocking call waits for the daemon's reply.
const int kListTimeoutMs = 5000;
// Unmounting flushes what is still cached for the device, which takes long on slow cards.
const int kUnmountTimeoutMs = 180000;
// Bounds Eject as well as PowerOff.
const int kPowerOffTimeoutMs = 60000;

using Interfaces = std::map<QString, QVariantMap>;
// Object path and interfaces, in the order the daemon sent them.
using ManagedObjects = std::vector<std::pair<QString, Interfaces>>;

// Unpacks the nested reply by hand: object path, then interface name, then properties. Every begin
// call needs its matching end call, in this order, or the reading position no longer fits the
// data.
bool ReadManagedObjects(const QDBusMessage& reply, ManagedObjects& objects)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty() ||
        !reply.arguments().at(0).canConvert<QDBusArgument>())
        return false;
    const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
    // The reads below assume exactly this layout, so a reply of another shape is refused before
    // anything is extracted.
    if (arg.currentSignature() != "a{oa{sa{sv}}}") return false;
    arg.beginMap();
    while (!arg.atEnd()) {
        arg.beginMapEntry();
        QDBusObjectPath path;
        arg >> path;
        Interfaces interfaces;
        arg.beginMap();
        while (!arg.atEnd()) {
            arg.beginMapEntry();
            QString name;
            QVariantMap properties;
            arg >> name >> properties;
            interfaces[name] = properties;
            arg.endMapEntry();
        }
        arg.endMap();
        arg.endMapEntry();
        objects.emplace_back(path.path(), std::move(interfaces));
    }
    arg.endMap();
    return true;
}

// Number of entries of an array property (udisks2 sends mount points as "aay").
qsizetype ArrayLength(const QVariant& value)
{
    // An array may arrive still marshalled, in which case its elements are counted by reading
    // them, or already converted to a QByteArrayList, which knows its size.
    if (value.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = value.value<QDBusArgument>();
        if (arg.currentType() != QDBusArgument::ArrayType) return 0;
        qsizetype count = 0;
        arg.beginArray();
        while (!arg.atEnd()) {
            QByteArray bytes;
            // Reading the element is what moves the position on; without it atEnd() would never
            // become true.
            arg >> bytes;
            ++count;
        }
        arg.endArray();
        return count;
    }
    return value.value<QByteArrayList>().size();
}

// A missing property gives an empty string, and padding blanks around the daemon's text are
// dropped.
std::string Text(const QVariantMap& properties, const char* name)
{
    return properties.value(name).toString().trimmed().toStdString();
}

// A missing property gives an empty path, which matches no drive.
QString ObjectPath(const QVariantMap& properties, const char* name)
{
    return properties.value(name).value<QDBusObjectPath>().path();
}

UdisksStatus StatusFromError(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    // A file system unmounted meanwhile by someone else is as good as unmounted by us.
    if (name == "org.freedesktop.UDisks2.Error.NotMounted") return UdisksStatus::Ok;
    if (name == "org.freedesktop.UDisks2.Error.DeviceBusy") return UdisksStatus::Busy;
    // The prefix also covers the longer error names that begin the same way, such as the one for a
    // dismissed password prompt.
    if (name.startsWith("org.freedesktop.UDisks2.Error.NotAuthorized") ||
        name == "org.freedesktop.DBus.Error.AccessDenied")
        return UdisksStatus::NotAuthorized;
    return UdisksStatus::Failed;
}

// Guards g_client, both its creation on first use and its replacement.
std::mutex g_clientMutex;
std::shared_ptr<IUdisksClient> g_client;

}  // namespace

// QDBusConnection has no default constructor, so bus_ gets an unnamed placeholder that Bus() never
// returns while systemBus_ is set.
UdisksBusClient::UdisksBusClient() : systemBus_(true), bus_(QString()) {}

UdisksBusClient::UdisksBusClient(const QDBusConnection& bus) : systemBus_(false), bus_(bus) {}

QDBusConnection UdisksBusClient::Bus() const
{
    // Qt opens its buses only once the application object exists.
    if (!systemBus_) return bus_;
    // An unconnected bus makes the callers' isConnected() checks fail, so a call made too early
    // reports failure instead of opening the system bus.
    if (!QCoreApplication::instance()) return QDBusConnection(QString());
    return QDBusConnection::systemBus();
}

bool UdisksBusClient::IsAvailable()
{
    const QDBusConnection bus = Bus();
    if (!bus.isConnected() || !bus.interface()) return false;
    QDBusConnectionInterface* names = bus.interface();
    // A daemon that is not running still counts when the bus can start it on demand.
    return names->isServiceRegistered(kService).value() ||
           names->activatableServiceNames().value().contains(kService);
}

// Needs two passes: a block device may come before its drive in the reply, so all drives are
// recorded first and file systems are attached afterwards. On failure the list is left empty.
bool UdisksBusClient::GetDrives(std::vector<UdisksDrive>& drives)
{
    drives.clear();
    const QDBusConnection bus = Bus();
    if (!bus.isConnected()) return false;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kRootPath, kObjectManager, "GetManagedObjects");
    ManagedObjects objects;
    if (!ReadManagedObjects(bus.call(call, QDBus::Block, kListTimeoutMs), objects)) return false;

    std::map<QString, size_t> byPath;
    for (const auto& [path, interfaces] : objects) {
        const auto found = interfaces.find(kDriveInterface);
        if (found == interfaces.end()) continue;
        const QVariantMap& p = found->second;
        UdisksDrive drive;
        drive.objectPath = path.toStdString();
        drive.vendor = Text(p, "Vendor");
        drive.model = Text(p, "Model");
        drive.serial = Text(p, "Serial");
        drive.id = Text(p, "Id");
        drive.siblingId = Text(p, "SiblingId");
        drive.connectionBus = Text(p, "ConnectionBus");
        drive.removable = p.value("Removable").toBool();
        drive.mediaRemovable = p.value("MediaRemovable").toBool();
        drive.canPowerOff = p.value("CanPowerOff").toBool();
        drive.ejectable = p.value("Ejectable").toBool();
        // The index is taken before the push, so it is the new drive's own. An index stays valid
        // when the vector grows, where a pointer would not.
        byPath[path] = drives.size();
        drives.push_back(std::move(drive));
    }
    for (const auto& [path, interfaces] : objects) {
        const auto block = interfaces.find(kBlockInterface);
        const auto filesystem = interfaces.find(kFilesystemInterface);
        // Only a block device that also carries a file system can be unmounted; a bare partition
        // table, for example, is skipped.
        if (block == interfaces.end() || filesystem == interfaces.end()) continue;
        if (ArrayLength(filesystem->second.value("MountPoints")) == 0) continue;
        // File systems whose block device names no listed drive are left out.
        const auto drive = byPath.find(ObjectPath(block->second, "Drive"));
        if (drive != byPath.end())
            drives[drive->second].mountedFilesystems.push_back(path.toStdString());
    }
    return true;
}

UdisksStatus UdisksBusClient::Call(const std::string& path, const char* interface,
                                   const char* method, int timeoutMs)
{
    const QDBusConnection bus = Bus();
    if (!bus.isConnected()) return UdisksStatus::Failed;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, QString::fromStdString(path), interface, method);
    // The options argument, a map that each of the three methods called here expects even when it
    // is empty.
    call << QVariantMap();
    // The policy may ask the user for a password before it lets the request through.
    call.setInteractiveAuthorizationAllowed(true);
    // Blocks the calling thread until the reply or the timeout; a timeout comes back as an error
    // message and so ends as Failed.
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) return UdisksStatus::Ok;
    return StatusFromError(reply);
}

UdisksStatus UdisksBusClient::Unmount(const std::string& filesystemPath)
{
    return Call(filesystemPath, kFilesystemInterface, "Unmount", kUnmountTimeoutMs);
}

UdisksStatus UdisksBusClient::PowerOff(const std::string& drivePath)
{
    return Call(drivePath, kDriveInterface, "PowerOff", kPowerOffTimeoutMs);
}

UdisksStatus UdisksBusClient::Eject(const std::string& drivePath)
{
    return Call(drivePath, kDriveInterface, "Eject", kPowerOffTimeoutMs);
}

// Makes the bus client on first use. The returned shared pointer keeps a client alive for its
// caller even if it is replaced meanwhile.
std::shared_ptr<IUdisksClient> CurrentUdisksClient()
{
    std::lock_guard lock(g_clientMutex);
    if (!g_client) g_client = std::make_shared<UdisksBusClient>();
    return g_client;
}

// A null client makes the next CurrentUdisksClient() call create a fresh bus client.
void ReplaceUdisksClient(std::shared_ptr<IUdisksClient> client)
{
    std::lock_guard lock(g_clientMutex);
    g_client = std::move(client);
}

// Joins vendor and model with a blank only when both are present: "Acme" and "Reader" give "Acme
// Reader", a model alone gives just "Reader". Returns false, with device untouched, for a drive on
// another bus or one without any name.
bool UsbDeviceFromDrive(const UdisksDrive& drive, UsbDevice& device)
{
    if (QString::fromStdString(drive.connectionBus).compare("usb", Qt::CaseInsensitive) != 0)
        return false;
    std::string description = drive.vendor;
    if (!description.empty() && !drive.model.empty()) description += ' ';
    description += drive.model;
    if (description.empty()) return false;
    device.description = std::move(description);
    device.location = drive.id;
    return true;
}

bool IsRemovableDrive(const UdisksDrive& drive) { return drive.removable || drive.mediaRemovable; }

// A visitor that returns false ends the walk early, which still counts as success; false means
// only that the drives could not be listed.
bool EnumerateUsbDrives(IUdisksClient& client,
                        const std::function<bool(const UsbDevice&, const UdisksDrive&)>& visit)
{
    std::vector<UdisksDrive> drives;
    if (!client.GetDrives(drives)) return false;
    for (const UdisksDrive& drive : drives) {
        UsbDevice device;
        if (!UsbDeviceFromDrive(drive, device)) continue;
        if (!visit(device, drive)) break;
    }
    return true;
}

// The visitor always returns true so that the walk reaches every drive. An empty list can also
// mean that the listing failed.
void ListRemovableUsbDrives(IUdisksClient& client, std::vector<UsbDevice>& list)
{
    list.clear();
    EnumerateUsbDrives(client, [&list](const UsbDevice& device, const UdisksDrive& drive) {
        if (IsRemovableDrive(drive)) list.push_back(device);
        return true;
    });
}

// Acts on the first drive that matches wanted and returns from inside the loop. NoSuchDevice
// covers a failed listing as well as no match.
UdisksStatus EjectUsbDrive(IUdisksClient& client, const UsbDevice& wanted)
{
    std::vector<UdisksDrive> drives;
    if (!client.GetDrives(drives)) return UdisksStatus::NoSuchDevice;
    for (const UdisksDrive& drive : drives) {
        UsbDevice device;
        if (!UsbDeviceFromDrive(drive, device) || !(device == wanted)) continue;

        // Drives of one unit (the slots of a card reader) lose power together, so the file
        // systems of all of them must be let go first.
        for (const UdisksDrive& other : drives) {
            // The drive itself is compared by address, so it counts even without a sibling id. The
            // empty check keeps drives that have no id from being taken for one unit.
            const bool sameUnit = &other == &drive ||
                                  (!drive.siblingId.empty() && other.siblingId == drive.siblingId);
            if (!sameUnit) continue;
            for (const std::string& filesystem : other.mountedFilesystems) {
                const UdisksStatus status = client.Unmount(filesystem);
                // The first failure stops everything before power is touched; file systems
                // unmounted up to then stay unmounted.
                if (status != UdisksStatus::Ok) return status;
            }
        }
        // Powering off is preferred, and ejecting is the fallback for drives that cannot do it.
        // With neither, the result is Failed although the file systems are already unmounted.
        if (drive.canPowerOff) return client.PowerOff(drive.objectPath);
        if (drive.ejectable) return client.Eject(drive.objectPath);
        return UdisksStatus::Failed;
    }
    return UdisksStatus::NoSuchDevice;
}

}  // namespace platform
