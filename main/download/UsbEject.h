// Ejecting the USB camera after a download: the present USB devices and the thread that ejects
// the chosen one without holding up the windows. The dialog that picks the camera, and the
// start of an ejection that tells the user of a failure, are in main/download/ui/UsbEjectDlg.h.
#pragma once

#include <QThread>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/UsbDevices.h"

using UsbDevice = platform::UsbDevice;
using UsbDeviceList = std::vector<UsbDevice>;

// Results of an eject request, with the configuration manager's values.
enum : uint32_t
{
    CR_SUCCESS = 0,
    CR_FAILURE = 19,        // no device matched, udisks2 is missing or refused
    CR_REMOVE_VETOED = 23,  // a file system of the device is in use
    CR_ACCESS_DENIED = 51,  // the system's policy refused the request
};

// True when udisks2 answers, so ejection can be offered.
bool IsUsbEjectSupported();

// Calls visit for each present USB device with its record and what udisks2 says of the drive,
// until it returns false. False when udisks2 did not answer.
bool EnumUsbDevices(
    const std::function<bool(const UsbDevice&, const platform::UdisksDrive&)>& visit);

// The present USB devices that report themselves removable, in enumeration order.
void ListRemovableUsbDevices(UsbDeviceList& list);

// Ejects the first present USB device whose description and location both equal these; true
// when it was ejected. The outcome is kept as the last result.
bool EjectUsbDevice(const std::string& description, const std::string& location);

// The result of the last eject request in this process (CR_FAILURE before any).
uint32_t GetLastUsbEjectResult();

// The line a device shows in the choice list: its description, then " @ " and its location
// when it has one.
std::string UsbDeviceLineText(const UsbDevice& device);

// One ejection attempt on a thread of its own: it reads the chosen device from the settings,
// ejects it, and on failure calls the failure notice given to Start (on its own thread; the
// windows tell the user). The windows never wait for it; it deletes itself when done. Only the
// program's end waits for it (WaitForUsbEjections), or the request would die with the process.
class CDisconnectUSBThread : public QThread
{
    Q_OBJECT
public:
    // Creates and starts a thread that deletes itself after its attempt; null without an
    // application object.
    static CDisconnectUSBThread* Start(std::function<void()> onFailure = {});

    // The attempt itself. Always false: the thread has nothing more to do afterwards.
    bool InitInstance();

protected:
    void run() override;

private:
    CDisconnectUSBThread() = default;
    std::function<void()> m_onFailure;
};

// Waits until every ejection started in this process has ended, at most timeoutMs; true when
// none is left. On the application's thread the thread's events go on meanwhile, so a failure
// notice it shows is answered (and the wait for that answer is the user's, not counted).
bool WaitForUsbEjections(int timeoutMs);
