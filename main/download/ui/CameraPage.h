// The camera page of the preferences: how pictures come off the camera (the kind of
// connection, the card folder, the serial port and its device), who notices a connected camera
// (lumbra's own watch, or the desktop starting lumbra), the USB camera to eject after a
// download, and a few download switches.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "framework/QvSerializer.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/download/TransfererSI.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class CTransfererCanon;

// What the page asks of the system about camera kinds; tests play systems with and without
// each facility. The defaults call the program's own functions.
struct CameraPageSystem
{
    std::function<bool()> isCanonSdkReady;
    std::function<bool(int kind)> isDeviceKindSupported;
    std::function<bool(int kind)> isLaunchRegistered;
    std::function<void(int kind)> registerLaunch;
    std::function<void()> unregisterLaunch;
};
// The functions every page uses now.
CameraPageSystem& GetCameraPageSystem();
// Replaces them for the life of the object (tests).
class ScopedCameraPageSystem
{
public:
    explicit ScopedCameraPageSystem(CameraPageSystem system);
    ~ScopedCameraPageSystem();
    ScopedCameraPageSystem(const ScopedCameraPageSystem&) = delete;
    ScopedCameraPageSystem& operator=(const ScopedCameraPageSystem&) = delete;

private:
    CameraPageSystem m_saved;
};

class CCameraPage : public CSAPrefsSubDlg
{
    Q_OBJECT
public:
    enum
    {
        IDD = 2018,
        IDC_CAMERA_SECTION = 1192,
        IDC_TYPE_LABEL = 1344,
        IDC_TYPE = 1345,
        IDC_CARD_FOLDER_LABEL = 1011,
        IDC_CARD_FOLDER = 1012,
        IDC_SERIAL_PORT_LABEL = 1085,
        IDC_SERIAL_PORT = 1086,
        IDC_PORT_DEVICE_LABEL = 1087,
        IDC_PORT_DEVICE = 1088,
        IDC_SYSTEM_HANDLER = 1269,
        IDC_MONITOR_ARRIVAL = 1572,
        IDC_UNPLUG_USB = 1218,
        IDC_USB_DEVICE = 1219,
        IDC_DOWNLOAD_SECTION = 1188,
        IDC_AUTO_DOWNLOAD = 1008,
        IDC_OVERWRITE = 1015,
        IDC_SHOW_THUMBNAIL = 1829,
    };

    // Loads the settings and builds the page.
    explicit CCameraPage(QWidget* parent = nullptr);
    ~CCameraPage() override;

    // Changes the desktop's start registration when the kind or its switch changed, then
    // writes the settings.
    void OnOK() override;

    // The text the USB device button shows: the description, then " @ " and the location when
    // there is one; empty without a description.
    static std::string UsbDeviceText(const std::string& description, const std::string& location);
    const std::string& GetUsbDeviceText() const { return m_usbDeviceText; }

private:
    void BuildControls();
    void OnInitDialog();
    // Moves the values into the controls, or (save) reads them back.
    void DoDataExchange(bool save);
    // Refuses kinds this system cannot take, then enables what the kind allows.
    void Refresh();
    void OnTypeChosen();
    void OnSerialPortChosen(int index);
    void OnMonitorArrivalClicked();
    void OnSystemHandlerClicked();
    void OnChooseUsbDevice();
    // Back to the memory card when a kind was refused.
    void FallBackToCard();
    void ShowUsbDeviceText();

    CqvSerializer m_settings;
    bool m_overwrite = false;
    bool m_autoDownload = false;
    bool m_showThumbnail = true;
    int32_t m_type = 0;
    int32_t m_serialPort = 1;
    std::string m_memoryCardDirectory;
    bool m_monitorDeviceArrival = false;
    bool m_unplugUsbDevice = false;
    std::string m_usbDeviceDesc;
    std::string m_usbDeviceLocation;
    std::array<std::string, kSerialPortCount> m_portDevices;

    // Whether the desktop starts lumbra for the chosen kind.
    bool m_systemHandler = false;
    // As loaded, so OK touches the registration only when either changed.
    int32_t m_loadedType = 0;
    bool m_loadedSystemHandler = false;
    bool m_usbEjectSupported = false;
    std::string m_usbDeviceText;
    // Made when the page opens so that the Canon layer's state is known.
    std::unique_ptr<CTransfererCanon> m_canon;

    QComboBox* m_typeCombo = nullptr;
    QLineEdit* m_cardFolder = nullptr;
    QComboBox* m_portCombo = nullptr;
    QLineEdit* m_portDevice = nullptr;
    QCheckBox* m_systemHandlerBox = nullptr;
    QCheckBox* m_monitorBox = nullptr;
    QCheckBox* m_unplugBox = nullptr;
    QPushButton* m_usbButton = nullptr;
    QCheckBox* m_autoDownloadBox = nullptr;
    QCheckBox* m_overwriteBox = nullptr;
    QCheckBox* m_thumbnailBox = nullptr;
};
