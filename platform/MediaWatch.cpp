#include "platform/MediaWatch.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <vector>

namespace platform {

namespace {

const char kUdisksService[] = "org.freedesktop.UDisks2";
const char kUdisksPath[] = "/org/freedesktop/UDisks2";
const char kMediaWatchObjectManager[] = "org.freedesktop.DBus.ObjectManager";
const char kProperties[] = "org.freedesktop.DBus.Properties";
const char kFilesystem[] = "org.freedesktop.UDisks2.Filesystem";

}  // namespace

MediaWatch::MediaWatch(QObject* parent)
    : QObject(parent), bus_(QDBusConnection::systemBus()), timer_(new QTimer(this))
{
    connect(timer_, &QTimer::timeout, this, &MediaWatch::Rescan);
}

MediaWatch::~MediaWatch() { Stop(); }

bool MediaWatch::Start()
{
    if (running_) return true;
    running_ = true;
    known_.reset();
    Rescan();

    if (!source_) {
        // The kernel raises POLLPRI on an open mountinfo whenever the mount table changes;
        // QFileSystemWatcher sees nothing on /proc.
        mountInfoFd_ = open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
        if (mountInfoFd_ >= 0) {
            notifier_ = new QSocketNotifier(mountInfoFd_, QSocketNotifier::Exception, this);
            connect(notifier_, &QSocketNotifier::activated, this, &MediaWatch::Rescan);
        }
    }
    ConnectUdisks();
    // The timer is the safety net for a kernel or bus that never tells.
    timer_->start(pollInterval_);
    return true;
}

void MediaWatch::Stop()
{
    if (!running_) return;
    running_ = false;
    timer_->stop();
    DisconnectUdisks();
    delete notifier_;
    notifier_ = nullptr;
    if (mountInfoFd_ >= 0) close(mountInfoFd_);
    mountInfoFd_ = -1;
    known_.reset();
}

void MediaWatch::ConnectUdisks()
{
    usesUdisks_ = false;
    if (!bus_.isConnected() || !bus_.interface()) return;
    QDBusConnectionInterface* names = bus_.interface();
    const bool present = names->isServiceRegistered(kUdisksService).value() ||
                         names->activatableServiceNames().value().contains(kUdisksService);
    if (!present) return;
    // A new block device with a file system, and a file system whose mount points change.
    const bool added = bus_.connect(kUdisksService, kUdisksPath, kMediaWatchObjectManager,
                                    "InterfacesAdded", this, SLOT(onUdisksSignal(QDBusMessage)));
    const bool changed =
        bus_.connect(kUdisksService, QString(), kProperties, "PropertiesChanged",
                     QStringList{kFilesystem}, QString(), this, SLOT(onUdisksSignal(QDBusMessage)));
    usesUdisks_ = added && changed;
    if (!usesUdisks_) DisconnectUdisks();
}

void MediaWatch::DisconnectUdisks()
{
    if (!bus_.isConnected()) return;
    bus_.disconnect(kUdisksService, kUdisksPath, kMediaWatchObjectManager, "InterfacesAdded", this,
                    SLOT(onUdisksSignal(QDBusMessage)));
    bus_.disconnect(kUdisksService, QString(), kProperties, "PropertiesChanged",
                    QStringList{kFilesystem}, QString(), this, SLOT(onUdisksSignal(QDBusMessage)));
    usesUdisks_ = false;
}

void MediaWatch::onUdisksSignal(const QDBusMessage& message)
{
    // udisks2 learns of mounts from the same mount table, so by the time it speaks the table
    // holds the new mount; the rescan decides what is new.
    if (message.member() == "PropertiesChanged") {
        const QList<QVariant> args = message.arguments();
        if (args.size() < 2) return;
        const bool mountPoints =
            qdbus_cast<QVariantMap>(args.at(1)).contains("MountPoints") ||
            (args.size() > 2 && qdbus_cast<QStringList>(args.at(2)).contains("MountPoints"));
        if (!mountPoints) return;
    }
    if (running_) Rescan();
}

void MediaWatch::Rescan() { ProcessTable(source_ ? source_() : ReadMountInfo()); }

void MediaWatch::SetMountTableSource(std::function<std::string()> source)
{
    source_ = std::move(source);
}

void MediaWatch::FeedMountTable(const std::string& text)
{
    if (!source_) source_ = [] { return std::string(); };
    ProcessTable(text);
}

void MediaWatch::SetRemovableResolver(std::function<bool(const MountEntry&)> resolver)
{
    removableResolver_ = std::move(resolver);
}

void MediaWatch::SetBus(const QDBusConnection& bus) { bus_ = bus; }

void MediaWatch::SetPollInterval(int milliseconds)
{
    pollInterval_ = milliseconds;
    if (timer_->isActive()) timer_->start(pollInterval_);
}

void MediaWatch::ProcessTable(const std::string& text)
{
    // An unreadable table says nothing; taking it as "all unmounted" would report every
    // volume again on the next good reading.
    if (text.empty()) return;
    std::set<MountKey> current;
    std::vector<MountEntry> fresh;
    for (MountEntry& entry : ParseMountInfo(text)) {
        if (!IsVolumeRoot(entry)) continue;
        MountKey key{entry.mountId, entry.major, entry.minor, entry.mountPoint};
        if (known_ && !known_->count(key)) fresh.push_back(entry);
        current.insert(std::move(key));
    }
    known_ = std::move(current);
    if (fresh.empty()) return;

    std::vector<UdisksBlock> udisks;
    if (!removableResolver_ && usesUdisks_) QueryUdisksBlocks(udisks);
    QPointer<MediaWatch> self(this);
    for (const MountEntry& entry : fresh) {
        const bool removable =
            removableResolver_ ? removableResolver_(entry) : IsRemovableMount(entry, udisks);
        emit mediaInserted(QString::fromStdString(entry.mountPoint), removable);
        // A receiver may stop or delete the watch.
        if (!self) return;
    }
}

}  // namespace platform
