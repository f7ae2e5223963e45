// "lumbra /download <card>" as the desktop's media handler runs it, with the camera to be ejected
// after the download: the program that ends right after the download still gets its ejection to
// udisks2 (a stand-in on a private system bus), which answers slowly as the real one does.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QImage>
#include <QProcess>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/QvApp.h"
#include "main/download/FileTransferer.h"
#include "testsupport/BuildPaths.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/PrivateBus.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

const char kCameraDrive[] = "/org/freedesktop/UDisks2/drives/Canon_EOS_DIGITAL_0042";
const char kCameraFs[] = "/org/freedesktop/UDisks2/block_devices/sdb1";

// udisks2 with one USB camera whose file system is mounted; every request takes a while, as
// letting go of a card does, and is noted.
class SlowUdisks : public QDBusVirtualObject
{
public:
    // No description of the objects is offered; calls reach handleMessage without one.
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // The pause comes before the request is noted, so three requests take at least 1.2 seconds
        // to appear in the list. A program that ended without waiting for its answers could be
        // gone before the last of them is there, and the test would see a shorter list.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        {
            // The lock covers the list alone, not the pause, so a reader is not held up for 400
            // ms.
            std::lock_guard lock(mutex);
            requests.push_back(message.member().toStdString() + " " + message.path().toStdString());
        }
        if (message.member() == "GetManagedObjects") {
            const QDBusObjectPath camera(kCameraDrive);
            ManagedObjects objects;
            // Vendor and model joined by a space, and the Id, are the same texts the test writes
            // as the camera's description and location in the settings.
            objects[camera] = Interfaces{
                {"org.freedesktop.UDisks2.Drive", QVariantMap{{"Vendor", "Canon"},
                                                              {"Model", "EOS DIGITAL"},
                                                              {"Id", "Canon-EOS-DIGITAL-0042"},
                                                              {"ConnectionBus", "usb"},
                                                              {"Removable", true},
                                                              {"CanPowerOff", true}}}};
            // The block device names its drive by object path, which leads from the mounted file
            // system to the drive to switch off. Mount points are byte strings with a closing
            // zero: the path has 21 characters, and the length of 22 takes the zero in, where a
            // plain C string would end before it.
            objects[QDBusObjectPath(kCameraFs)] = Interfaces{
                {"org.freedesktop.UDisks2.Block",
                 QVariantMap{{"Drive", QVariant::fromValue(camera)}}},
                {"org.freedesktop.UDisks2.Filesystem",
                 QVariantMap{{"MountPoints", QVariant::fromValue(QByteArrayList{
                                                 QByteArray("/media/me/EOS_DIGITAL\0", 22)})}}}};
            return connection.send(message.createReply(QVariant::fromValue(objects)));
        }
        // Unmount and PowerOff land here; an empty reply tells the caller that the request
        // succeeded.
        return connection.send(message.createReply());
    }

    // Gives a copy made under the lock, as the service's thread may be adding to the list
    // meanwhile.
    std::vector<std::string> Requests()
    {
        std::lock_guard lock(mutex);
        return requests;
    }

private:
    std::mutex mutex;
    std::vector<std::string> requests;
};

}  // namespace

TEST(CommandLineEjectTest, DownloadFromTheCommandLineEndsOnlyOnceTheCameraIsEjected)
{
    REQUIRE_TOOL(testsupport::PrivateBus::kDaemon);
    ASSERT_TRUE(fs::exists(testsupport::BinaryDir() + "/bin/lumbra"));
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    const std::string root = testsupport::PrivateHome() + "/eject";
    // Files left by an earlier run would be counted as downloads.
    fs::remove_all(root);
    const std::string card = root + "/card", out = root + "/out";
    fs::create_directories(card + "/DCIM/100CANON");
    for (int n = 1; n <= 2; ++n) {
        QImage picture(64, 48, QImage::Format_RGB32);
        // The red part is 60 for the first picture and 120 for the second, so the two files differ
        // in content.
        picture.fill(QColor(60 * n, 90, 140));
        ASSERT_TRUE(picture.save(
            QString::fromStdString(card + "/DCIM/100CANON/IMG_000" + std::to_string(n) + ".JPG")));
    }
    // The settings are stored before the program starts, as it is a process of its own and gets
    // just the card's folder on its command line.
    app.WriteProfileBool("General", "Wizard 3.1 Run", true);
    app.WriteProfileInt("Camera", "Type", CameraMassStorage);
    app.WriteProfileBool("Camera", "Unplug USB Device", true);
    app.WriteProfileStdString("Camera", "USB Device Desc", "Canon EOS DIGITAL");
    app.WriteProfileStdString("Camera", "USB Device Location", "Canon-EOS-DIGITAL-0042");
    app.WriteProfileBool("Transfer", "Auto Download", true);
    app.WriteProfileStdString("Transfer", "Destination", out);
    app.WriteProfileBool("Transfer", "Post Process Images", false);
    app.WriteProfileInt("Transfer", "Directory Structure", 1);
    app.WriteProfileBool("Mask and Renaming", "Use Mask", false);

    testsupport::PrivateBus bus(testsupport::PrivateBus::Kind::System);
    ASSERT_TRUE(bus.Running()) << bus.Error().toStdString();
    // Qt can put these nested types into a reply only once they are registered with its D-Bus type
    // system.
    qDBusRegisterMetaType<QByteArrayList>();
    qDBusRegisterMetaType<Interfaces>();
    qDBusRegisterMetaType<ManagedObjects>();
    QDBusConnection serviceBus = bus.Connect("udisks-stand-in");
    ASSERT_TRUE(serviceBus.isConnected());
    SlowUdisks udisks;
    testsupport::ServiceThread serviceThread;
    // With SubPath the one object also receives the calls made on the drive and block device paths
    // below it.
    ASSERT_TRUE(serviceBus.registerVirtualObject("/org/freedesktop/UDisks2", &udisks,
                                                 QDBusConnection::SubPath));
    // The test's own thread blocks while it waits for the program and could not answer requests,
    // so they are handled in the service's thread.
    udisks.moveToThread(&serviceThread.thread);
    // The name is taken last, so that whoever finds the service on the bus finds its objects too.
    ASSERT_TRUE(serviceBus.registerService("org.freedesktop.UDisks2"));

    QProcess lumbra;
    lumbra.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set for the child alone, which then takes the private bus for the system's.
    environment.insert("DBUS_SYSTEM_BUS_ADDRESS", bus.Address());
    lumbra.setProcessEnvironment(environment);
    lumbra.start(QString::fromStdString(testsupport::BinaryDir() + "/bin/lumbra"),
                 {"/download", QString::fromStdString(card)});
    ASSERT_TRUE(lumbra.waitForStarted(10000));
    // Waits up to two minutes; a program still running then is killed, so that its output can be
    // read and shown with the failure.
    const bool ended = lumbra.waitForFinished(120000);
    if (!ended) lumbra.kill();
    ASSERT_TRUE(ended) << lumbra.readAll().toStdString();
    EXPECT_EQ(lumbra.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(lumbra.exitCode(), 0) << lumbra.readAll().toStdString();

    size_t downloaded = 0;
    // Iterating over a folder that does not exist would throw; this way the count stays 0 and the
    // check below fails plainly.
    if (fs::exists(out))
        for (const auto& entry : fs::recursive_directory_iterator(out))
            downloaded += entry.is_regular_file();
    EXPECT_EQ(downloaded, 2u);
    // The camera's file system was let go, then the camera was switched off, all before the
    // program ended.
    EXPECT_EQ(udisks.Requests(),
              (std::vector<std::string>{"GetManagedObjects /org/freedesktop/UDisks2",
                                        std::string("Unmount ") + kCameraFs,
                                        std::string("PowerOff ") + kCameraDrive}));
    serviceBus.unregisterObject("/org/freedesktop/UDisks2", QDBusConnection::UnregisterTree);
}
