#include "main/download/UsbEject.h"

#include <QCoreApplication>
#include <atomic>

#include "main/download/DownloadOptions.h"

namespace {

// Written by the ejection thread, read by anyone.
std::atomic<uint32_t> g_lastEjectResult{CR_FAILURE};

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
    thread->start();
    return thread;
}

void CDisconnectUSBThread::run() { InitInstance(); }

bool CDisconnectUSBThread::InitInstance()
{
    const std::string description = ReadOption(CameraOptions::kUsbDeviceDesc);
    const std::string location = ReadOption(CameraOptions::kUsbDeviceLocation);
    if (!EjectUsbDevice(description, location) && m_onFailure) m_onFailure();
    return false;
}
