#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>
#include <utility>

#include "platform/MediaWatch.h"
#include "testsupport/Fixtures.h"
#include "testsupport/PrivateBus.h"

namespace {

const std::string kBase =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "23 22 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
    "24 22 0:22 / /tmp rw shared:13 - tmpfs tmpfs rw\n"
    "30 22 8:2 / /home rw,relatime shared:2 - ext4 /dev/sda2 rw\n";

// The base table plus a card, a stick with a blank in its name, and mounts that are no media:
// a tmpfs, a bind mount, a FUSE file system without a device.
const std::string kWithMedia =
    kBase +
    "60 22 8:17 / /media/me/EOS_DIGITAL rw,nosuid - vfat /dev/sdb1 rw\n"
    "61 22 8:33 / /media/me/My\\040Stick rw,nosuid - exfat /dev/sdc1 rw\n"
    "62 22 0:40 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "63 22 8:2 /me/Pictures /srv/pictures rw - ext4 /dev/sda2 rw\n"
    "64 22 0:41 / /mnt/sshfs rw - fuse.sshfs me@host:/ rw\n";

using Reports = std::vector<std::pair<std::string, bool>>;

// Collects what a watch reports.
class Recorder
{
public:
    explicit Recorder(platform::MediaWatch& watch)
    {
        QObject::connect(&watch, &platform::MediaWatch::mediaInserted,
                         [this](const QString& mountPoint, bool removable) {
                             reports_.emplace_back(mountPoint.toStdString(), removable);
                         });
    }
    // The reports so far, which are then forgotten.
    Reports Taken() { return std::exchange(reports_, {}); }
    bool Empty() const { return reports_.empty(); }

private:
    Reports reports_;
};

// Runs the event loop for ms milliseconds, or until done() holds when given.
void RunEvents(int ms, const std::function<bool()>& done = {})
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms && !(done && done())) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

// Only sdb (8:16 and its partitions) is removable in these tests.
bool CardReaderIsRemovable(const platform::MountEntry& e)
{
    return e.major == 8 && e.minor >= 16 && e.minor < 32;
}

TEST(MediaWatchTest, ReportsExactlyTheNewVolumesOnce)
{
    platform::MediaWatch watch;
    watch.SetRemovableResolver(CardReaderIsRemovable);
    Recorder spy(watch);

    // The first table is the baseline: what was mounted before is not news.
    watch.FeedMountTable(kWithMedia);
    EXPECT_TRUE(spy.Taken().empty());

    watch.FeedMountTable(kBase);
    EXPECT_TRUE(spy.Taken().empty());
    watch.FeedMountTable(kWithMedia);
    const Reports expected = {{"/media/me/EOS_DIGITAL", true}, {"/media/me/My Stick", false}};
    EXPECT_EQ(spy.Taken(), expected);

    // An unchanged table, and an unreadable one, report nothing and keep the baseline.
    watch.FeedMountTable(kWithMedia);
    watch.FeedMountTable("");
    watch.FeedMountTable(kWithMedia);
    EXPECT_TRUE(spy.Taken().empty());

    // The same card taken out and put in again between two readings is a new mount (new
    // mount ID) at the same mount point, and is reported again.
    std::string reinserted = kWithMedia;
    reinserted.replace(reinserted.find("60 22 8:17"), 10, "90 22 8:17");
    watch.FeedMountTable(reinserted);
    const Reports again = {{"/media/me/EOS_DIGITAL", true}};
    EXPECT_EQ(spy.Taken(), again);
}

TEST(MediaWatchTest, TimerPollFindsNewMountsWithoutAnyNotifier)
{
    std::string table = kBase;
    platform::MediaWatch watch;
    watch.SetMountTableSource([&table] { return table; });
    watch.SetRemovableResolver(CardReaderIsRemovable);
    watch.SetBus(QDBusConnection(QString()));
    watch.SetPollInterval(20);
    Recorder spy(watch);
    ASSERT_TRUE(watch.Start());
    EXPECT_FALSE(watch.UsesKernelNotifier());
    EXPECT_FALSE(watch.UsesUdisks());

    table = kWithMedia;
    RunEvents(5000, [&spy] { return !spy.Empty(); });
    // Later polls of the same table add nothing.
    RunEvents(100);
    const Reports expected = {{"/media/me/EOS_DIGITAL", true}, {"/media/me/My Stick", false}};
    EXPECT_EQ(spy.Taken(), expected);

    watch.Stop();
    table = kBase;
    RunEvents(60);
    table = kWithMedia;
    RunEvents(60);
    EXPECT_TRUE(spy.Taken().empty());
}

TEST(MediaWatchTest, RealMountTableStartsQuietly)
{
    platform::MediaWatch watch;
    Recorder spy(watch);
    ASSERT_TRUE(watch.Start());
    EXPECT_TRUE(watch.UsesKernelNotifier());
    watch.Rescan();
    RunEvents(50);
    EXPECT_TRUE(spy.Empty());
    watch.Stop();
    EXPECT_FALSE(watch.IsRunning());
}

TEST(MediaWatchTest, UdisksSignalsTriggerARescan)
{
    REQUIRE_TOOL(testsupport::PrivateBus::kDaemon);
    testsupport::PrivateBus bus(testsupport::PrivateBus::Kind::System);  // udisks2's bus
    ASSERT_TRUE(bus.Running()) << bus.Error().toStdString();
    QDBusConnection watchBus = bus.Connect("watch");
    QDBusConnection udisks = bus.Connect("udisks");
    ASSERT_TRUE(watchBus.isConnected() && udisks.isConnected());
    ASSERT_TRUE(udisks.registerService("org.freedesktop.UDisks2"));

    std::string table = kBase;
    int readings = 0;
    platform::MediaWatch watch;
    watch.SetMountTableSource([&] {
        ++readings;
        return table;
    });
    watch.SetRemovableResolver(CardReaderIsRemovable);
    watch.SetBus(watchBus);
    watch.SetPollInterval(3600 * 1000);
    Recorder spy(watch);
    ASSERT_TRUE(watch.Start());
    ASSERT_TRUE(watch.UsesUdisks());
    const int afterStart = readings;

    // A file system whose other properties change is no mount: no rescan.
    QDBusMessage other =
        QDBusMessage::createSignal("/org/freedesktop/UDisks2/block_devices/sdb1",
                                   "org.freedesktop.DBus.Properties", "PropertiesChanged");
    other << QString("org.freedesktop.UDisks2.Filesystem") << QVariantMap{{"Size", 5}}
          << QStringList();
    ASSERT_TRUE(udisks.send(other));

    // A card's file system gets a mount point.
    qDBusRegisterMetaType<QByteArrayList>();
    table = kWithMedia;
    QDBusMessage mounted =
        QDBusMessage::createSignal("/org/freedesktop/UDisks2/block_devices/sdb1",
                                   "org.freedesktop.DBus.Properties", "PropertiesChanged");
    mounted << QString("org.freedesktop.UDisks2.Filesystem")
            << QVariantMap{{"MountPoints", QVariant::fromValue(QByteArrayList{
                                               QByteArray("/media/me/EOS_DIGITAL\0", 22)})}}
            << QStringList();
    ASSERT_TRUE(udisks.send(mounted));
    RunEvents(5000, [&spy] { return !spy.Empty(); });
    EXPECT_EQ(readings, afterStart + 1);
    const Reports expected = {{"/media/me/EOS_DIGITAL", true}, {"/media/me/My Stick", false}};
    EXPECT_EQ(spy.Taken(), expected);

    // A new block device announced by the object manager rescans too; the same mounts seen
    // again are not reported twice.
    qDBusRegisterMetaType<QMap<QString, QVariantMap>>();
    QDBusMessage added = QDBusMessage::createSignal(
        "/org/freedesktop/UDisks2", "org.freedesktop.DBus.ObjectManager", "InterfacesAdded");
    added << QVariant::fromValue(QDBusObjectPath("/org/freedesktop/UDisks2/block_devices/sdc1"))
          << QVariant::fromValue(
                 QMap<QString, QVariantMap>{{"org.freedesktop.UDisks2.Filesystem", QVariantMap{}}});
    ASSERT_TRUE(udisks.send(added));
    RunEvents(5000, [&] { return readings >= afterStart + 2; });
    EXPECT_EQ(readings, afterStart + 2);
    EXPECT_TRUE(spy.Taken().empty());
    watch.Stop();
}

using Interfaces = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, Interfaces>;

// Answers GetManagedObjects as udisks2 does: a card reader with a mounted card, a fixed disk.
class FakeUdisks : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override { return {}; }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != "GetManagedObjects") return false;
        const QDBusObjectPath reader("/org/freedesktop/UDisks2/drives/Reader");
        const QDBusObjectPath disk("/org/freedesktop/UDisks2/drives/Disk");
        ManagedObjects objects;
        objects[QDBusObjectPath("/org/freedesktop/UDisks2/block_devices/sdb1")] = Interfaces{
            {"org.freedesktop.UDisks2.Block",
             QVariantMap{{"Device", QByteArray("/dev/sdb1\0", 10)},
                         {"DeviceNumber", QVariant::fromValue<qulonglong>(makedev(8, 17))},
                         {"IdLabel", "EOS_DIGITAL"},
                         {"IdUUID", "3C2A-91F0"},
                         {"IdType", "vfat"},
                         {"HintAuto", false},
                         {"HintSystem", false},
                         {"Drive", QVariant::fromValue(reader)}}},
            {"org.freedesktop.UDisks2.Filesystem",
             QVariantMap{{"MountPoints", QVariant::fromValue(QByteArrayList{
                                             QByteArray("/media/me/EOS_DIGITAL\0", 22)})}}}};
        objects[QDBusObjectPath("/org/freedesktop/UDisks2/block_devices/sda2")] = Interfaces{
            {"org.freedesktop.UDisks2.Block",
             QVariantMap{{"Device", QByteArray("/dev/sda2\0", 10)},
                         {"DeviceNumber", QVariant::fromValue<qulonglong>(makedev(8, 2))},
                         {"HintAuto", false},
                         {"HintSystem", true},
                         {"Drive", QVariant::fromValue(disk)}}}};
        objects[reader] =
            Interfaces{{"org.freedesktop.UDisks2.Drive", QVariantMap{{"Removable", true}}}};
        objects[disk] =
            Interfaces{{"org.freedesktop.UDisks2.Drive", QVariantMap{{"Removable", false}}}};
        return connection.send(message.createReply(QVariant::fromValue(objects)));
    }
};

TEST(MediaWatchTest, UdisksBlocksAreReadFromManagedObjects)
{
    REQUIRE_TOOL(testsupport::PrivateBus::kDaemon);
    testsupport::PrivateBus bus(testsupport::PrivateBus::Kind::System);  // udisks2's bus
    ASSERT_TRUE(bus.Running()) << bus.Error().toStdString();
    qDBusRegisterMetaType<QByteArrayList>();
    qDBusRegisterMetaType<Interfaces>();
    qDBusRegisterMetaType<ManagedObjects>();
    QDBusConnection client = bus.Connect("watch");
    QDBusConnection udisks = bus.Connect("udisks");
    ASSERT_TRUE(client.isConnected() && udisks.isConnected());
    // The call below blocks this thread, so the fake service answers from another one.
    FakeUdisks service;
    testsupport::ServiceThread serviceThread;
    service.moveToThread(&serviceThread.thread);
    ASSERT_TRUE(udisks.registerVirtualObject("/org/freedesktop/UDisks2", &service));
    ASSERT_TRUE(udisks.registerService("org.freedesktop.UDisks2"));

    std::vector<platform::UdisksBlock> blocks;
    ASSERT_TRUE(platform::QueryUdisksBlocks(client, blocks));
    ASSERT_EQ(blocks.size(), 2u);
    const auto card =
        std::find_if(blocks.begin(), blocks.end(),
                     [](const platform::UdisksBlock& b) { return b.device == "/dev/sdb1"; });
    ASSERT_NE(card, blocks.end());
    EXPECT_EQ(card->deviceNumber, makedev(8, 17));
    EXPECT_EQ(card->label, "EOS_DIGITAL");
    EXPECT_EQ(card->id, "3C2A-91F0");
    EXPECT_EQ(card->fsType, "vfat");
    EXPECT_FALSE(card->hintSystem);
    EXPECT_TRUE(card->driveRemovable);
    EXPECT_EQ(card->mountPoints, std::vector<std::string>{"/media/me/EOS_DIGITAL"});

    // The card counts as removable through its drive; the fixed disk does not.
    platform::MountEntry entry;
    entry.major = 8;
    entry.minor = 17;
    EXPECT_TRUE(platform::IsRemovableMount(entry, blocks));
    entry.minor = 2;
    if (!platform::IsRemovableBlockDevice(8, 2)) {
        EXPECT_FALSE(platform::IsRemovableMount(entry, blocks));
    }

    udisks.unregisterObject("/org/freedesktop/UDisks2");
}

}  // namespace
