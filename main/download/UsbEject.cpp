#include "main/download/UsbEject.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "main/download/DownloadOptions.h"

namespace {

// Written by the ejection thread, read by anyone.
std::atomic<uint32_t> g_lastEjectResult{CR_FAILURE};

// The ejections started and not yet ended.
std::mutex g_ejectionsMutex;
std::condition_variable g_ejectionEnded;
int g_ejectionsRunning = 0;

int EjectionsRunning()
{
    std::lock_guard lock(g_ejectionsMutex);
    return g_ejectionsRunning;
}

uint32_t ResultCode(platform::UdisksStatus status)
{
    switch (status) {
        case platform::UdisksStatus::Ok:
            return CR_SUCCESS;
        case platform::UdisksStatus::Busy:
            return CR_REMOVE_VETOED;
        case platform::UdisksStatus::NotAuthorized:
            return CR_ACCESS_DENIED;
        case platform::UdisksStatus::NoSuchDevice:
        case platform::UdisksStatus::Failed:
            break;
    }
    return CR_FAILURE;
}

}  // namespace

bool IsUsbEjectSupported() { return platform::CurrentUdisksClient()->IsAvailable(); }

bool EnumUsbDevices(
    const std::function<bool(const UsbDevice&, const platform::UdisksDrive&)>& visit)
{
    return platform::EnumerateUsbDrives(*platform::CurrentUdisksClient(), visit);
}

void ListRemovableUsbDevices(UsbDeviceList& list)
{
    platform::ListRemovableUsbDrives(*platform::CurrentUdisksClient(), list);
}

bool EjectUsbDevice(const std::string& description, const std::string& location)
{
    g_lastEjectResult = CR_FAILURE;
    const platform::UdisksStatus status =
        platform::EjectUsbDrive(*platform::CurrentUdisksClient(), UsbDevice{description, location});
    g_lastEjectResult = ResultCode(status);
    return g_lastEjectResult == CR_SUCCESS;
}

uint32_t GetLastUsbEjectResult() { return g_lastEjectResult; }

std::string UsbDeviceLineText(const UsbDevice& device)
{
    if (device.location.empty()) return device.description;
    return device.description + " @ " + device.location;
}

CDisconnectUSBThread* CDisconnectUSBThread::Start(std::function<void()> onFailure)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return nullptr;
    auto* thread = new CDisconnectUSBThread;
    thread->m_onFailure = std::move(onFailure);
    // The object belongs to the UI thread, whose event loop deletes it once the run is over.
    thread->moveToThread(app->thread());
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    {
        std::lock_guard lock(g_ejectionsMutex);
        ++g_ejectionsRunning;
    }
    thread->start();
    return thread;
}

void CDisconnectUSBThread::run()
{
    InitInstance();
    std::lock_guard lock(g_ejectionsMutex);
    --g_ejectionsRunning;
    g_ejectionEnded.notify_all();
}

bool WaitForUsbEjections(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        std::unique_lock lock(g_ejectionsMutex);
        const auto none = [] { return g_ejectionsRunning == 0; };
        if (timeoutMs < 0) {
            g_ejectionEnded.wait(lock, none);
            return true;
        }
        return g_ejectionEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs), none);
    }
    // The ejection may ask this thread to show its failure notice and waits for that, so this
    // thread handles its events while it waits. Events, not a local loop: this also runs once
    // the application has been told to quit, when local loops return at once.
    QTimer tick;
    tick.start(20);
    while (EjectionsRunning() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::WaitForMoreEvents);
    return EjectionsRunning() == 0;
}

bool CDisconnectUSBThread::InitInstance()
{
    const std::string description = ReadOption(CameraOptions::kUsbDeviceDesc);
    const std::string location = ReadOption(CameraOptions::kUsbDeviceLocation);
    if (!EjectUsbDevice(description, location) && m_onFailure) m_onFailure();
    return false;
}
