// Watches for newly mounted volumes (an inserted memory card, a plugged-in drive) and reports
// each new mount point once; stands for the shell's media-inserted and device-arrival messages.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "platform/Volumes.h"

class QDBusMessage;
class QSocketNotifier;
class QTimer;

namespace platform {

// The mount table is the one record of what is mounted: every trigger (a udisks2 signal, the
// kernel's POLLPRI on /proc/self/mountinfo, a slow timer) rescans it, and a mount is new when
// its mount was not in the previous scan. So a mount seen by several triggers is reported once.
class MediaWatch : public QObject
{
    Q_OBJECT
public:
    explicit MediaWatch(QObject* parent = nullptr);
    ~MediaWatch() override;

    // Starts watching; the volumes mounted now are the baseline and are not reported. Always
    // succeeds (the timer works everywhere); starting twice does nothing.
    bool Start();
    void Stop();
    bool IsRunning() const { return running_; }
    // True while udisks2 signals on the bus are listened to.
    bool UsesUdisks() const { return usesUdisks_; }
    // True while the kernel's mount-change notification is used.
    bool UsesKernelNotifier() const { return notifier_ != nullptr; }

    // Reads the mount table and reports what is new since the last reading.
    void Rescan();

    // Test hooks. The mount table comes from source instead of /proc/self/mountinfo (and the
    // kernel notifier is not used).
    void SetMountTableSource(std::function<std::string()> source);
    // Processes text as the next reading of the mount table; the first reading is the baseline.
    void FeedMountTable(const std::string& text);
    // Decides the removable flag instead of sysfs and udisks2.
    void SetRemovableResolver(std::function<bool(const MountEntry&)> resolver);
    // The bus on which udisks2 is listened to; the system bus by default. Set before Start().
    void SetBus(const QDBusConnection& bus);
    // The period of the safety-net poll in milliseconds (default 2000).
    void SetPollInterval(int milliseconds);

signals:
    void mediaInserted(QString mountPoint, bool removable);

private slots:
    void onUdisksSignal(const QDBusMessage& message);

private:
    using MountKey = std::tuple<unsigned, unsigned, unsigned, std::string>;

    void ConnectUdisks();
    void DisconnectUdisks();
    void ProcessTable(const std::string& text);

    QDBusConnection bus_;
    std::function<std::string()> source_;
    std::function<bool(const MountEntry&)> removableResolver_;
    std::optional<std::set<MountKey>> known_;
    QTimer* timer_ = nullptr;
    QSocketNotifier* notifier_ = nullptr;
    int mountInfoFd_ = -1;
    int pollInterval_ = 2000;
    bool running_ = false;
    bool usesUdisks_ = false;
};

}  // namespace platform
