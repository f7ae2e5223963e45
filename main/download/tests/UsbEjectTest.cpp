// Ejecting the USB camera: the devices udisks2 reports, the eject request and the result it
// keeps, and the thread that ejects the configured camera without holding up the windows.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QPointer>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "main/download/DownloadOptions.h"
#include "main/download/UsbEject.h"
#include "resources/TextIds.h"

using platform::UdisksDrive;
using platform::UdisksStatus;

namespace {

// Builds a drive whose object path and only filesystem both carry the name: "a" gives /drives/a
// and /fs/a. The tests can then tell from a path which drive was unmounted or powered off.
UdisksDrive UsbDrive(const std::string& name, const std::string& model, const std::string& id,
                     bool removable = true)
{
    UdisksDrive drive;
    drive.objectPath = "/drives/" + name;
    drive.connectionBus = "usb";
    drive.vendor = "Canon";
    drive.model = model;
    drive.id = id;
    drive.removable = removable;
    drive.canPowerOff = true;
    drive.mountedFilesystems = {"/fs/" + name};
    return drive;
}

// udisks2 with fixed drives; records the drives it powered off. The ejection thread calls it
// too, hence the lock.
class FakeClient : public platform::IUdisksClient
{
public:
    bool IsAvailable() override { return true; }
    bool GetDrives(std::vector<UdisksDrive>& out) override
    {
        out = drives;
        return true;
    }
    UdisksStatus Unmount(const std::string& path) override
    {
        // Only the one filesystem named in busyFilesystem refuses; the others unmount at once.
        return path == busyFilesystem ? UdisksStatus::Busy : UdisksStatus::Ok;
    }
    UdisksStatus PowerOff(const std::string& path) override
    {
        std::lock_guard lock(mutex);
        poweredOff.push_back(path);
        return UdisksStatus::Ok;
    }
    // This fails for every drive, so an eject that succeeds in these tests must have gone through
    // PowerOff.
    UdisksStatus Eject(const std::string&) override { return UdisksStatus::Failed; }

    // Returns a copy made under the lock, so the test compares a snapshot while the ejection
    // thread may still be adding paths.
    std::vector<std::string> PoweredOff()
    {
        std::lock_guard lock(mutex);
        return poweredOff;
    }

    // Not covered by the lock: the tests set the drives and the busy filesystem before any
    // ejection thread runs.
    std::vector<UdisksDrive> drives;
    std::string busyFilesystem;
    std::mutex mutex;
    std::vector<std::string> poweredOff;
};

class UsbEject : public ::testing::Test
{
protected:
    void SetUp() override
    {
        client = std::make_shared<FakeClient>();
        // Drives a and b share vendor and model and differ only in their id, which forces a match
        // by location. Drive c is not removable and has no id.
        client->drives = {UsbDrive("a", "EOS", "Canon-EOS-1"), UsbDrive("b", "EOS", "Canon-EOS-2"),
                          UsbDrive("c", "Card Reader", "", false)};
        platform::ReplaceUdisksClient(client);
    }
    // The client is held outside the fixture, so it is taken out again here and the fake does not
    // stay in place for later tests.
    void TearDown() override { platform::ReplaceUdisksClient(nullptr); }

    std::shared_ptr<FakeClient> client;
};

TEST_F(UsbEject, DevicesAreListedFromUdisks)
{
    EXPECT_TRUE(IsUsbEjectSupported());
    std::vector<std::string> all;
    // The visitor returns true each time and so sees all three drives.
    EXPECT_TRUE(EnumUsbDevices([&](const UsbDevice& device, const UdisksDrive&) {
        all.push_back(UsbDeviceLineText(device));
        return true;
    }));
    // Vendor and model form the description and the id follows after " @ "; drive c has no id, so
    // its line ends with the description.
    EXPECT_EQ(all, (std::vector<std::string>{"Canon EOS @ Canon-EOS-1", "Canon EOS @ Canon-EOS-2",
                                             "Canon Card Reader"}));

    UsbDeviceList removable;
    ListRemovableUsbDevices(removable);
    EXPECT_EQ(removable,
              (UsbDeviceList{{"Canon EOS", "Canon-EOS-1"}, {"Canon EOS", "Canon-EOS-2"}}));
}

TEST_F(UsbEject, EjectPowersOffTheMatchingDeviceAndKeepsTheResult)
{
    // The description fits both a and b, so only the location can lead to /drives/b.
    ASSERT_TRUE(EjectUsbDevice("Canon EOS", "Canon-EOS-2"));
    EXPECT_EQ(GetLastUsbEjectResult(), CR_SUCCESS);
    EXPECT_EQ(client->PoweredOff(), std::vector<std::string>{"/drives/b"});

    struct Case
    {
        const char* description;
        const char* location;
        uint32_t result;
    };
    // Makes drive a refuse its unmount. In the table below, the unknown and missing locations give
    // CR_FAILURE, while Canon-EOS-1 is found but busy and gives CR_REMOVE_VETOED.
    client->busyFilesystem = "/fs/a";
    for (const Case& c :
         {Case{"Canon EOS", "Canon-EOS-3", CR_FAILURE}, Case{"Canon EOS", "", CR_FAILURE},
          Case{"", "", CR_FAILURE}, Case{"Canon EOS", "Canon-EOS-1", CR_REMOVE_VETOED}}) {
        SCOPED_TRACE(std::string(c.description) + " @ " + c.location);
        EXPECT_FALSE(EjectUsbDevice(c.description, c.location));
        EXPECT_EQ(GetLastUsbEjectResult(), c.result);
    }
    // Still only the first eject of this test: a drive that could not be unmounted is not powered
    // off.
    EXPECT_EQ(client->PoweredOff().size(), 1u);
}

TEST_F(UsbEject, WithoutUdisksNothingIsListedAndEjectFails)
{
    // This is the real bus client instead of the fake, on a connection that was never opened, so
    // it has no udisks2 to talk to.
    platform::ReplaceUdisksClient(
        std::make_shared<platform::UdisksBusClient>(QDBusConnection(QString())));
    EXPECT_FALSE(IsUsbEjectSupported());
    int visited = 0;
    EXPECT_FALSE(EnumUsbDevices([&](const UsbDevice&, const UdisksDrive&) {
        ++visited;
        return true;
    }));
    EXPECT_EQ(visited, 0);
    // The old entry proves that the list is emptied even when the devices cannot be read.
    UsbDeviceList list{{"old", "entry"}};
    ListRemovableUsbDevices(list);
    EXPECT_TRUE(list.empty());

    EXPECT_FALSE(EjectUsbDevice("Canon EOS", "Canon-EOS-1"));
    EXPECT_EQ(GetLastUsbEjectResult(), CR_FAILURE);
}

class DisconnectThread : public UsbEject
{
protected:
    void SetUp() override
    {
        // Overriding SetUp hides the base version, so it is called here to put the fake client in
        // place before the application starts.
        UsbEject::SetUp();
        ASSERT_TRUE(app.InitApp(""));
    }

    // Runs one attempt and waits, events flowing, until the thread has deleted itself; the
    // failure notices it gave (on its own thread) are counted.
    void RunAttempt()
    {
        // The thread object deletes itself, so a plain pointer would dangle; QPointer turns null
        // at that moment, which ends the loop below.
        QPointer<CDisconnectUSBThread> thread = CDisconnectUSBThread::Start([this] { ++failures; });
        ASSERT_NE(thread, nullptr);
        QElapsedTimer clock;
        clock.start();
        // The limit of ten seconds turns a thread that hangs into a failed check instead of a test
        // run that never ends.
        while (thread && clock.elapsed() < 10000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // processEvents leaves deferred deletions alone, so they are sent explicitly; without
            // this the thread object could stay alive until the limit.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        EXPECT_TRUE(thread.isNull());
    }

    CqvApp app;
    // Atomic because the callback counts on the ejection thread while the test reads the value on
    // its own.
    std::atomic<int> failures{0};
};

TEST_F(DisconnectThread, EjectsTheConfiguredDeviceQuietly)
{
    // Both options are written before RunAttempt, since the thread is given no device and works
    // from the configuration.
    WriteOption(CameraOptions::kUsbDeviceDesc, "Canon EOS");
    WriteOption(CameraOptions::kUsbDeviceLocation, "Canon-EOS-1");
    RunAttempt();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(client->PoweredOff(), std::vector<std::string>{"/drives/a"});
}

TEST_F(DisconnectThread, AbsentDeviceIsReportedAsAFailure)
{
    WriteOption(CameraOptions::kUsbDeviceDesc, "Canon EOS");
    WriteOption(CameraOptions::kUsbDeviceLocation, "Canon-EOS-9");
    RunAttempt();
    EXPECT_EQ(failures, 1);
    EXPECT_TRUE(client->PoweredOff().empty());
    // The result set on the ejection thread can be read from the test's thread afterwards.
    EXPECT_EQ(GetLastUsbEjectResult(), CR_FAILURE);
}

}  // namespace
