/*
 * Checks which of the drives udisks2 reports are offered as USB devices, and what is asked of
 * udisks2 when one is ejected. Most tests run the list and eject functions against a scripted
 * client that logs its requests, so the log shows their order as well as the result. A later test
 * puts the real bus client on a private bus, opposite a fake service on its own thread whose log
 * is shared under a lock. There the object is registered, moved to its thread and only then given
 * its service name. The last test has no bus at all.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/UsbDevices.h"
#include "testsupport/Fixtures.h"
#include "testsupport/PrivateBus.h"

using platform::UdisksDrive;
using platform::UdisksStatus;
using platform::UsbDevice;

namespace {

// Builds a drive that is removable and can be powered off, the plain case for ejecting. Tests then
// change the one or two fields they are about. The sibling id and the mounted file systems are
// left unset, so such a drive stands alone and needs no unmount.
UdisksDrive Drive(const std::string& name, const std::string& bus, const std::string& vendor,
                  const std::string& model, const std::string& id)
{
    UdisksDrive drive;
    // The short name ends up in the object path, so a drive made as "cam2" shows in the log as
    // power-off /org/freedesktop/UDisks2/drives/cam2.
    drive.objectPath = "/org/freedesktop/UDisks2/drives/" + name;
    drive.connectionBus = bus;
    drive.vendor = vendor;
    drive.model = model;
    drive.id = id;
    drive.removable = true;
    drive.canPowerOff = true;
    return drive;
}

// Plays udisks2 with a fixed list of drives and records every request.
class FakeClient : public platform::IUdisksClient
{
public:
    bool IsAvailable() override { return available; }
    // The output is replaced in both cases and is empty when udisks2 is away, so a caller cannot
    // go on with drives from an earlier call.
    bool GetDrives(std::vector<UdisksDrive>& out) override
    {
        out = available ? drives : std::vector<UdisksDrive>{};
        return available;
    }
    UdisksStatus Unmount(const std::string& path) override
    {
        // Logged before the result is looked up, so a refused request shows in the log too.
        calls.push_back("unmount " + path);
        const auto found = unmountResults.find(path);
        // A path without an entry in the map succeeds, so a test names just the file systems that
        // should fail.
        return found == unmountResults.end() ? UdisksStatus::Ok : found->second;
    }
    UdisksStatus PowerOff(const std::string& path) override
    {
        calls.push_back("power-off " + path);
        return powerOffResult;
    }
    UdisksStatus Eject(const std::string& path) override
    {
        calls.push_back("eject " + path);
        return UdisksStatus::Ok;
    }

    bool available = true;
    std::vector<UdisksDrive> drives;
    // Keyed by the path of the file system, not of the drive it lies on.
    std::map<std::string, UdisksStatus> unmountResults;
    UdisksStatus powerOffResult = UdisksStatus::Ok;
    // Requests of the three kinds share one log, which keeps their order across kinds. It grows
    // until a test clears it between attempts.
    std::vector<std::string> calls;
};

TEST(UsbDevicesTest, OnlyUsbDrivesWithADescriptionBecomeDevices)
{
    struct Case
    {
        const char* bus;
        const char* vendor;
        const char* model;
        const char* id;
        // When this is false, the description of the row is not compared.
        bool listed;
        const char* description;
    };
    // The bus name is compared without regard to case but as a whole, so "USB" passes and "usbx"
    // does not. Vendor and model are joined by one blank, with none left over when one of them is
    // empty. With both empty there is nothing to show the user, and the drive is left out even
    // though it is on USB. An empty id does not keep a drive out.
    const Case cases[] = {
        {"usb", "Canon", "EOS DIGITAL", "Canon-EOS-DIGITAL-0042", true, "Canon EOS DIGITAL"},
        {"USB", "Canon", "EOS DIGITAL", "", true, "Canon EOS DIGITAL"},
        {"Usb", "", "Mass Storage", "x", true, "Mass Storage"},
        {"usb", "Generic", "", "y", true, "Generic"},
        {"usb", "", "", "Unnamed-1", false, ""},
        {"ata", "WDC", "WD10EZEX", "WDC-1", false, ""},
        {"sdio", "", "SD Card", "SD-1", false, ""},
        {"", "QEMU", "HARDDISK", "q", false, ""},
        {"usbx", "Odd", "Bus", "o", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bus) + "/" + c.vendor + "/" + c.model);
        UsbDevice device;
        ASSERT_EQ(platform::UsbDeviceFromDrive(Drive("d", c.bus, c.vendor, c.model, c.id), device),
                  c.listed);
        if (!c.listed) continue;
        EXPECT_EQ(device.description, c.description);
        // The drive's id serves as the location, which tells two devices with the same description
        // apart when one is ejected.
        EXPECT_EQ(device.location, c.id);
    }
}

TEST(UsbDevicesTest, EnumerationVisitsUsbDrivesInOrderAndStopsWhenAsked)
{
    FakeClient client;
    // The ata disk stands between USB drives, so skipping it must not end the walk or change the
    // order of the rest.
    client.drives = {Drive("a", "usb", "A", "One", "a-1"), Drive("disk", "ata", "WDC", "Disk", ""),
                     Drive("b", "usb", "B", "Two", "b-2"), Drive("c", "usb", "C", "Three", "")};
    std::vector<std::string> seen;
    ASSERT_TRUE(
        platform::EnumerateUsbDrives(client, [&](const UsbDevice& d, const UdisksDrive& drive) {
            seen.push_back(d.description + "|" + drive.objectPath);
            return true;
        }));
    EXPECT_EQ(seen, (std::vector<std::string>{"A One|/org/freedesktop/UDisks2/drives/a",
                                              "B Two|/org/freedesktop/UDisks2/drives/b",
                                              "C Three|/org/freedesktop/UDisks2/drives/c"}));

    seen.clear();
    platform::EnumerateUsbDrives(client, [&](const UsbDevice& d, const UdisksDrive&) {
        seen.push_back(d.description);
        // The callback's answer says whether to go on. After "A One" the list has 1 entry and the
        // answer is true; after "B Two" it has 2, the answer is false, and "C Three" is not
        // visited.
        return seen.size() < 2;
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"A One", "B Two"}));

    client.available = false;
    seen.clear();
    // A failed listing is reported through the return value and the callback is not run, so a
    // caller can tell it from a computer without USB drives.
    EXPECT_FALSE(platform::EnumerateUsbDrives(client, [&](const UsbDevice& d, const UdisksDrive&) {
        seen.push_back(d.description);
        return true;
    }));
    EXPECT_TRUE(seen.empty());
}

TEST(UsbDevicesTest, RemovableListKeepsDrivesOrMediaThatCanBeTakenAway)
{
    FakeClient client;
    // The three drives beside the camera each test one condition. This one has neither a removable
    // drive nor removable media and is left out. The reader is fixed, but its cards can be taken
    // out, which is enough. The ata caddy is removable but on the wrong bus.
    UdisksDrive fixed = Drive("fixed", "usb", "Ext", "Disk", "ext-1");
    fixed.removable = false;
    UdisksDrive reader = Drive("reader", "usb", "Generic", "Card Reader", "rd-1");
    reader.removable = false;
    reader.mediaRemovable = true;
    UdisksDrive ata = Drive("ata", "ata", "Slot", "Caddy", "ata-1");
    client.drives = {Drive("cam", "usb", "Nikon", "DSC", "nk-7"), fixed, reader, ata};

    // Starts with an old entry to show that the list is replaced and not added to.
    std::vector<UsbDevice> list = {{"stale", "entry"}};
    platform::ListRemovableUsbDrives(client, list);
    EXPECT_EQ(list,
              (std::vector<UsbDevice>{{"Nikon DSC", "nk-7"}, {"Generic Card Reader", "rd-1"}}));

    client.available = false;
    platform::ListRemovableUsbDrives(client, list);
    // The list is emptied here as well, so devices from the earlier call do not linger once
    // udisks2 is gone.
    EXPECT_TRUE(list.empty());
}

TEST(UsbDevicesTest, EjectTakesOnlyTheDriveMatchingDescriptionAndLocation)
{
    FakeClient client;
    // Both cameras have the description "Canon EOS" and differ in the id alone, so a match on the
    // description would take the first one.
    UdisksDrive first = Drive("cam1", "usb", "Canon", "EOS", "Canon-EOS-1");
    first.mountedFilesystems = {"/org/freedesktop/UDisks2/block_devices/sdb1"};
    UdisksDrive second = Drive("cam2", "usb", "Canon", "EOS", "Canon-EOS-2");
    second.mountedFilesystems = {"/org/freedesktop/UDisks2/block_devices/sdc1",
                                 "/org/freedesktop/UDisks2/block_devices/sdc2"};
    client.drives = {first, second};

    EXPECT_EQ(platform::EjectUsbDrive(client, {"Canon EOS", "Canon-EOS-2"}), UdisksStatus::Ok);
    // Both file systems are unmounted in their listed order before the power goes off. Nothing is
    // asked of the first camera: neither drive has a sibling id, and two empty ids do not make
    // them one unit.
    EXPECT_EQ(client.calls,
              (std::vector<std::string>{"unmount /org/freedesktop/UDisks2/block_devices/sdc1",
                                        "unmount /org/freedesktop/UDisks2/block_devices/sdc2",
                                        "power-off /org/freedesktop/UDisks2/drives/cam2"}));

    // Matching is exact on both strings.
    for (const UsbDevice& wanted : std::vector<UsbDevice>{{"Canon EOS", "Canon-EOS-3"},
                                                          {"canon eos", "Canon-EOS-1"},
                                                          {"Canon EOS", ""},
                                                          {"", ""},
                                                          {"Canon EOS ", "Canon-EOS-1"}}) {
        // Cleared for each wrong device, so the empty log proves that not even an unmount was
        // sent.
        client.calls.clear();
        EXPECT_EQ(platform::EjectUsbDrive(client, wanted), UdisksStatus::NoSuchDevice);
        EXPECT_TRUE(client.calls.empty());
    }

    // Without udisks2 nothing can match.
    client.available = false;
    EXPECT_EQ(platform::EjectUsbDrive(client, {"Canon EOS", "Canon-EOS-1"}),
              UdisksStatus::NoSuchDevice);
}

TEST(UsbDevicesTest, EjectLetsGoOfTheWholeUnitAndStopsWhenAFileSystemIsBusy)
{
    FakeClient client;
    UdisksDrive sd = Drive("sd", "usb", "Multi", "Reader SD", "rd-sd");
    // The two slots share a sibling id, which marks them as parts of one reader. Cutting the power
    // for one slot cuts it for the other, so the file systems of both have to be let go first.
    sd.siblingId = "/sys/devices/usb1/1-2";
    sd.mountedFilesystems = {"/fs/sd1"};
    UdisksDrive cf = Drive("cf", "usb", "Multi", "Reader CF", "rd-cf");
    cf.siblingId = "/sys/devices/usb1/1-2";
    cf.mountedFilesystems = {"/fs/cf1"};
    UdisksDrive stick = Drive("stick", "usb", "Other", "Stick", "st");
    stick.mountedFilesystems = {"/fs/stick1"};
    client.drives = {sd, cf, stick};

    // The CF slot is asked for, yet the SD card is unmounted too, and first, as it comes first in
    // the drive list. The power-off goes once, to the drive that was asked for. The stick has no
    // sibling id and is left alone.
    EXPECT_EQ(platform::EjectUsbDrive(client, {"Multi Reader CF", "rd-cf"}), UdisksStatus::Ok);
    EXPECT_EQ(client.calls,
              (std::vector<std::string>{"unmount /fs/sd1", "unmount /fs/cf1",
                                        "power-off /org/freedesktop/UDisks2/drives/cf"}));

    // A busy file system keeps the unit powered.
    client.calls.clear();
    // The busy file system is on the other slot, not on the one being ejected, and still stops the
    // attempt.
    client.unmountResults["/fs/sd1"] = UdisksStatus::Busy;
    EXPECT_EQ(platform::EjectUsbDrive(client, {"Multi Reader CF", "rd-cf"}), UdisksStatus::Busy);
    // The first failure ends the attempt: /fs/cf1 is not unmounted and no power-off follows.
    EXPECT_EQ(client.calls, std::vector<std::string>{"unmount /fs/sd1"});

    // A refused power-off is the attempt's result.
    client.calls.clear();
    client.powerOffResult = UdisksStatus::NotAuthorized;
    // The busy result for /fs/sd1 is still set but does not matter here, because the stick belongs
    // to another unit. Its own unmount succeeds, so the result comes from the power-off.
    EXPECT_EQ(platform::EjectUsbDrive(client, {"Other Stick", "st"}), UdisksStatus::NotAuthorized);
}

TEST(UsbDevicesTest, DriveThatCannotBePoweredOffHasItsMediumEjected)
{
    FakeClient client;
    UdisksDrive ejectable = Drive("e", "usb", "Cam", "E", "e");
    // Drive sets canPowerOff to true, so it has to be switched off here for the eject path to be
    // taken.
    ejectable.canPowerOff = false;
    ejectable.ejectable = true;
    UdisksDrive neither = Drive("n", "usb", "Cam", "N", "n");
    neither.canPowerOff = false;
    client.drives = {ejectable, neither};

    EXPECT_EQ(platform::EjectUsbDrive(client, {"Cam E", "e"}), UdisksStatus::Ok);
    EXPECT_EQ(client.calls, std::vector<std::string>{"eject /org/freedesktop/UDisks2/drives/e"});
    client.calls.clear();
    // With neither way open the attempt fails before a request is sent. No file system is mounted
    // on this drive, so the log stays empty.
    EXPECT_EQ(platform::EjectUsbDrive(client, {"Cam N", "n"}), UdisksStatus::Failed);
    EXPECT_TRUE(client.calls.empty());
}

using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

// These paths are used both in the object tree the fake reports and in the checks of the requests
// it receives, so the two cannot drift apart.
const char kCameraDrive[] = "/org/freedesktop/UDisks2/drives/Canon_EOS_DIGITAL_0042";
const char kCameraFs[] = "/org/freedesktop/UDisks2/block_devices/sdb1";
// The fake answers requests on this path with a busy error, whatever the method.
const char kBusyFs[] = "/org/freedesktop/UDisks2/block_devices/sdb2";

// Answers as udisks2 does: a camera with one mounted and one busy file system, an unmounted
// partition, and a fixed disk. Runs on a thread of its own, since the client's calls block.
class FakeUdisksService : public QDBusVirtualObject
{
public:
    // The base class requires this method. The fake describes no interfaces and answers calls
    // through handleMessage.
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        {
            // This runs on the service's thread while the test reads the log from its own. The
            // inner block lets go of the lock before a reply is sent.
            std::lock_guard lock(mutex);
            // An entry reads interface, dot, method, blank, path, for instance
            // "org.freedesktop.UDisks2.Drive.Eject" followed by the drive's path. It is logged
            // before the answer is chosen, so refused requests are in the log as well.
            requests.push_back(message.interface().toStdString() + "." +
                               message.member().toStdString() + " " + message.path().toStdString());
        }
        // Answered first because this call carries no arguments and would fail the count check
        // below.
        if (message.member() == "GetManagedObjects")
            return connection.send(message.createReply(QVariant::fromValue(Objects())));
        if (message.path() == kBusyFs)
            return connection.send(message.createErrorReply(
                "org.freedesktop.UDisks2.Error.DeviceBusy", "target is busy"));
        // The three requests each take one argument, the map of options. A client that left it out
        // would get an error here instead of a quiet success.
        if (message.arguments().size() != 1)
            return connection.send(message.createErrorReply(
                "org.freedesktop.DBus.Error.InvalidArgs", "options expected"));
        // An empty reply stands for success.
        return connection.send(message.createReply());
    }

    static ManagedObjects Objects()
    {
        const QDBusObjectPath camera(kCameraDrive);
        const QDBusObjectPath disk("/org/freedesktop/UDisks2/drives/WDC_1");
        // The length is given because udisks2 ends its mount points with a zero byte. The text has
        // 21 characters, so 22 keeps that byte, which a plain string constructor would drop.
        const QByteArrayList mounted{QByteArray("/media/me/EOS_DIGITAL\0", 22)};
        ManagedObjects objects;
        objects[camera] = Interfaces{
            {"org.freedesktop.UDisks2.Drive", QVariantMap{{"Vendor", "Canon"},
                                                          {"Model", "EOS DIGITAL "},
                                                          {"Serial", "0042"},
                                                          {"Id", "Canon-EOS-DIGITAL-0042"},
                                                          {"SiblingId", "/sys/devices/usb1/1-3"},
                                                          {"ConnectionBus", "usb"},
                                                          {"Removable", true},
                                                          {"MediaRemovable", false},
                                                          {"CanPowerOff", true},
                                                          {"Ejectable", false}}}};
        // Several properties, the id and serial among them, are absent here, and the client still
        // has to list the disk.
        objects[disk] =
            Interfaces{{"org.freedesktop.UDisks2.Drive", QVariantMap{{"Vendor", "WDC"},
                                                                     {"Model", "WD10"},
                                                                     {"ConnectionBus", ""},
                                                                     {"Removable", false}}}};
        // A file system belongs to a drive through the Drive property of its block, so the client
        // has to join two kinds of objects to fill the list of mounted file systems.
        objects[QDBusObjectPath(kCameraFs)] = Interfaces{
            {"org.freedesktop.UDisks2.Block", QVariantMap{{"Drive", QVariant::fromValue(camera)}}},
            {"org.freedesktop.UDisks2.Filesystem",
             QVariantMap{{"MountPoints", QVariant::fromValue(mounted)}}}};
        objects[QDBusObjectPath(kBusyFs)] = Interfaces{
            {"org.freedesktop.UDisks2.Block", QVariantMap{{"Drive", QVariant::fromValue(camera)}}},
            {"org.freedesktop.UDisks2.Filesystem",
             QVariantMap{{"MountPoints", QVariant::fromValue(mounted)}}}};
        // An empty list of mount points means not mounted, so this partition must not be sent an
        // unmount.
        objects[QDBusObjectPath("/org/freedesktop/UDisks2/block_devices/sdb3")] = Interfaces{
            {"org.freedesktop.UDisks2.Block", QVariantMap{{"Drive", QVariant::fromValue(camera)}}},
            {"org.freedesktop.UDisks2.Filesystem",
             QVariantMap{{"MountPoints", QVariant::fromValue(QByteArrayList{})}}}};
        // Mounted, but on the other drive, so it must not turn up among the camera's file systems.
        objects[QDBusObjectPath("/org/freedesktop/UDisks2/block_devices/sda1")] = Interfaces{
            {"org.freedesktop.UDisks2.Block", QVariantMap{{"Drive", QVariant::fromValue(disk)}}},
            {"org.freedesktop.UDisks2.Filesystem",
             QVariantMap{{"MountPoints", QVariant::fromValue(QByteArrayList{"/\0"})}}}};
        return objects;
    }

    std::vector<std::string> Requests()
    {
        // The copy is made under the lock, so the test can look at it while the service goes on
        // logging.
        std::lock_guard lock(mutex);
        return requests;
    }

    // Guards requests, which the service's thread fills and the test's thread reads.
    std::mutex mutex;
    std::vector<std::string> requests;
};

TEST(UsbDevicesTest, BusClientReadsDrivesAndSendsRequestsToUdisks)
{
    REQUIRE_TOOL(testsupport::PrivateBus::kDaemon);
    testsupport::PrivateBus bus(testsupport::PrivateBus::Kind::System);  // udisks2's bus
    ASSERT_TRUE(bus.Running()) << bus.Error().toStdString();
    // Qt can put these nested types into a message, or take them out again, only once they are
    // registered, so this comes before the first call.
    qDBusRegisterMetaType<QByteArrayList>();
    qDBusRegisterMetaType<Interfaces>();
    qDBusRegisterMetaType<ManagedObjects>();
    // The client and the service get a connection each, so requests really travel over the bus, as
    // they would between two programs.
    QDBusConnection clientBus = bus.Connect("usb-client");
    QDBusConnection serviceBus = bus.Connect("usb-service");
    ASSERT_TRUE(clientBus.isConnected() && serviceBus.isConnected());

    platform::UdisksBusClient client(clientBus);
    // The bus is up, but nobody owns the udisks2 name yet, and that counts as not available.
    EXPECT_FALSE(client.IsAvailable());

    FakeUdisksService service;
    // Declared after the service, so it is destroyed before it.
    testsupport::ServiceThread serviceThread;
    // Registering gives the object a helper child, so it moves to its thread afterwards.
    ASSERT_TRUE(serviceBus.registerVirtualObject("/org/freedesktop/UDisks2", &service,
                                                 QDBusConnection::SubPath));
    service.moveToThread(&serviceThread.thread);
    // The name comes last: once the client can see udisks2, the object is in place and its thread
    // can answer.
    ASSERT_TRUE(serviceBus.registerService("org.freedesktop.UDisks2"));
    EXPECT_TRUE(client.IsAvailable());

    std::vector<UdisksDrive> drives;
    ASSERT_TRUE(client.GetDrives(drives));
    ASSERT_EQ(drives.size(), 2u);
    // The order of the drives is left open. If neither is the camera, the check of the path on the
    // next line fails.
    const UdisksDrive& camera = drives[0].objectPath == kCameraDrive ? drives[0] : drives[1];
    EXPECT_EQ(camera.objectPath, kCameraDrive);
    EXPECT_EQ(camera.vendor, "Canon");
    // The fake reports the model with a blank at its end, which the client has to trim. Otherwise
    // the description would not match the one used for ejecting below.
    EXPECT_EQ(camera.model, "EOS DIGITAL");
    EXPECT_EQ(camera.serial, "0042");
    EXPECT_EQ(camera.id, "Canon-EOS-DIGITAL-0042");
    EXPECT_EQ(camera.siblingId, "/sys/devices/usb1/1-3");
    EXPECT_EQ(camera.connectionBus, "usb");
    EXPECT_TRUE(camera.removable);
    EXPECT_FALSE(camera.mediaRemovable);
    EXPECT_TRUE(camera.canPowerOff);
    EXPECT_FALSE(camera.ejectable);
    // The partition without a mount point is left alone.
    EXPECT_EQ(camera.mountedFilesystems, (std::vector<std::string>{kCameraFs, kBusyFs}));

    EXPECT_EQ(client.Unmount(kCameraFs), UdisksStatus::Ok);
    EXPECT_EQ(client.Unmount(kBusyFs), UdisksStatus::Busy);
    EXPECT_EQ(client.PowerOff(kCameraDrive), UdisksStatus::Ok);
    EXPECT_EQ(client.Eject(kCameraDrive), UdisksStatus::Ok);
    const std::vector<std::string> requests = service.Requests();
    // One listing and the four requests above make 5. The calls of IsAvailable are not among them,
    // so they do not reach the object.
    ASSERT_EQ(requests.size(), 5u);
    // Entry 0 is the listing and entry 2 the refused unmount, which leaves 1, 3 and 4 for the
    // requests that succeeded.
    EXPECT_EQ(requests[1], std::string("org.freedesktop.UDisks2.Filesystem.Unmount ") + kCameraFs);
    EXPECT_EQ(requests[3], std::string("org.freedesktop.UDisks2.Drive.PowerOff ") + kCameraDrive);
    EXPECT_EQ(requests[4], std::string("org.freedesktop.UDisks2.Drive.Eject ") + kCameraDrive);

    // The whole attempt over the bus: the busy file system keeps the camera powered.
    EXPECT_EQ(platform::EjectUsbDrive(client, {"Canon EOS DIGITAL", "Canon-EOS-DIGITAL-0042"}),
              UdisksStatus::Busy);
    // The last request is the refused unmount, so no power-off was sent after it.
    EXPECT_EQ(service.Requests().back(),
              std::string("org.freedesktop.UDisks2.Filesystem.Unmount ") + kBusyFs);

    // The object is taken off the bus with its subtree while the service still exists, so no
    // message can reach it once it is destroyed.
    serviceBus.unregisterObject("/org/freedesktop/UDisks2", QDBusConnection::UnregisterTree);
}

TEST(UsbDevicesTest, WithoutABusNothingAnswers)
{
    // An empty name refers to no open connection, so the client holds one that is not connected.
    platform::UdisksBusClient client{QDBusConnection(QString())};
    EXPECT_FALSE(client.IsAvailable());
    // Starts with one drive so that the check below shows the list being emptied on failure.
    std::vector<UdisksDrive> drives{UdisksDrive{}};
    EXPECT_FALSE(client.GetDrives(drives));
    EXPECT_TRUE(drives.empty());
    EXPECT_EQ(client.PowerOff(kCameraDrive), UdisksStatus::Failed);
    // With no drives to search the result is that the device was not found, whereas a direct
    // request such as the power-off above reports a failure.
    EXPECT_EQ(platform::EjectUsbDrive(client, {"Canon EOS DIGITAL", "Canon-EOS-DIGITAL-0042"}),
              UdisksStatus::NoSuchDevice);
}

}  // namespace
