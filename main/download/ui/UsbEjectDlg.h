// The dialog that picks, once, the USB camera to eject after a download.
#pragma once

#include <QDialog>
#include <string>

#include "main/download/UsbEject.h"

class QListWidget;

// Modal choice of the USB device to eject. OK hands back the chosen device's description and
// location, or two empty strings when no line is selected; Cancel leaves both unchanged.
class CDevicesUSBDlg : public QDialog
{
    Q_OBJECT
public:
    enum
    {
        IDD = 2027,
        IDC_DEVICE_LIST = 1018,
    };

    CDevicesUSBDlg(QWidget* parent, const UsbDeviceList& devices, std::string& description,
                   std::string& location);

    int DoModal();
    void accept() override;

private:
    void OnInitDialog();

    UsbDeviceList m_devices;
    std::string& m_description;
    std::string& m_location;
    QListWidget* m_list = nullptr;
};

// Tells the user that the configured USB camera could not be ejected, in a message the user
// may silence. Safe on any thread: the message box is shown by the window's thread.
void ShowUsbEjectFailure();

// Ejects the configured USB camera on a thread of its own; a failure is told with
// ShowUsbEjectFailure.
void StartDisconnectUsbThread();
