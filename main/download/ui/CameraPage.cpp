/*
 * Shows and edits the camera options in the preferences, and ties the chosen kind of connection to
 * the desktop's launch registration. The constructor binds members to settings, loads them, builds
 * the controls and fills them; afterwards DoDataExchange carries values between members and
 * controls in either direction. The check box and USB button handlers read the controls first,
 * change members, then write the controls back, while Refresh refuses kinds the system cannot take
 * and sets which controls are enabled. Questions about the kinds of camera go through one shared
 * set of replaceable functions. The settings and the registration are written in OnOK.
 */
#include "main/download/ui/CameraPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "framework/ResourceUi.h"
#include "main/core/CameraLaunch.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PageControls.h"
#include "main/core/ui/RunAtStartup.h"
#include "main/core/ui/Separator.h"
#include "main/download/FileTransferer.h"
#include "main/download/TransfererCanon.h"
#include "main/download/UsbEject.h"
#include "main/download/ui/UsbEjectDlg.h"
#include "resources/TextIds.h"
#include "main/download/DownloadOptions.h"

namespace {

// The maker's page that says how to get the Canon camera layer.
std::string CanonDownloadPage() { return std::string(kProductWebPage) + "/download.php"; }

// The combo's rows follow this order, and a row's index is used directly as the camera kind, so
// the texts must stay in the order of the kind values.
constexpr uint32_t kTypeTexts[] = {IDS_CAMERA_TYPE_CARD, IDS_CAMERA_TYPE_PTP,
                                   IDS_CAMERA_TYPE_SERIAL_USB, IDS_CAMERA_TYPE_SERIAL_PORT,
                                   IDS_CAMERA_TYPE_CANON};
// Compares the counts only: five texts need the last kind, CameraCanonSdk, to be 4. A wrong order
// still compiles.
static_assert(std::size(kTypeTexts) == CameraCanonSdk + 1);

CameraPageSystem DefaultSystem()
{
    CameraPageSystem system;
    system.isCanonSdkReady = [] { return IsCanonSdkReady(); };
    system.isDeviceKindSupported = [](int kind) { return IsDeviceKindSupported(kind); };
    system.isLaunchRegistered = [](int kind) { return IsCameraLaunchRegistered(kind); };
    system.registerLaunch = [](int kind) { RegisterCameraLaunch(kind); };
    system.unregisterLaunch = [] { UnregisterCameraLaunch(); };
    return system;
}

}  // namespace

// Returns a reference to the one shared set, built on first use. A page asks for it again at each
// decision, so a replacement also reaches pages already open.
CameraPageSystem& GetCameraPageSystem()
{
    static CameraPageSystem system = DefaultSystem();
    return system;
}

// Takes the copy to restore before changing anything; the functions are then replaced one by one,
// in place. Objects that overlap must end in reverse order, as each puts back what it found.
ScopedCameraPageSystem::ScopedCameraPageSystem(CameraPageSystem system)
    : m_saved(GetCameraPageSystem())
{
    CameraPageSystem& current = GetCameraPageSystem();
    // A function the test leaves out stays the program's own.
    if (system.isCanonSdkReady) current.isCanonSdkReady = std::move(system.isCanonSdkReady);
    if (system.isDeviceKindSupported)
        current.isDeviceKindSupported = std::move(system.isDeviceKindSupported);
    if (system.isLaunchRegistered)
        current.isLaunchRegistered = std::move(system.isLaunchRegistered);
    if (system.registerLaunch) current.registerLaunch = std::move(system.registerLaunch);
    if (system.unregisterLaunch) current.unregisterLaunch = std::move(system.unregisterLaunch);
}

ScopedCameraPageSystem::~ScopedCameraPageSystem() { GetCameraPageSystem() = m_saved; }

CCameraPage::CCameraPage(QWidget* parent) : CSAPrefsSubDlg(parent)
{
    // The transfer engine and the download window bind the same options, and reload them when
    // the preferences close with OK.
    Bind(m_settings, CameraOptions::kOverwrite, &m_overwrite);
    Bind(m_settings, CameraOptions::kAutoDownload, &m_autoDownload);
    Bind(m_settings, CameraOptions::kShowThumbnail, &m_showThumbnail);
    Bind(m_settings, CameraOptions::kType, &m_type);
    Bind(m_settings, CameraOptions::kSerialPort, &m_serialPort);
    Bind(m_settings, CameraOptions::kMemoryCardDirectory, &m_memoryCardDirectory);
    Bind(m_settings, CameraOptions::kMonitorDeviceArrival, &m_monitorDeviceArrival);
    Bind(m_settings, CameraOptions::kUnplugUsbDevice, &m_unplugUsbDevice);
    Bind(m_settings, CameraOptions::kUsbDeviceDesc, &m_usbDeviceDesc);
    Bind(m_settings, CameraOptions::kUsbDeviceLocation, &m_usbDeviceLocation);
    // Each port keeps its own device: port 1 is bound to slot 0, the last port to slot
    // kSerialPortCount - 1.
    for (int port = 1; port <= kSerialPortCount; ++port)
        BindSerialPortDevice(m_settings, port, &m_portDevices[port - 1]);
    // Load fills the bound members, so every Bind has to come first.
    m_settings.Load();
    // A stored kind this version does not know is shown as the memory card.
    if (m_type < CameraMassStorage || m_type > CameraCanonSdk) m_type = CameraMassStorage;

    const CameraPageSystem& system = GetCameraPageSystem();
    // Asked after the kind was brought into range, because the registration is looked up per kind.
    m_systemHandler = system.isLaunchRegistered(m_type);
    // Taken before OnInitDialog, which may turn a stored Canon kind into the card. OnOK then sees
    // a difference and updates the registration even if the user touched nothing.
    m_loadedType = m_type;
    m_loadedSystemHandler = m_systemHandler;
    m_usbEjectSupported = IsUsbEjectSupported();
    m_usbDeviceText = UsbDeviceText(m_usbDeviceDesc, m_usbDeviceLocation);

    BuildControls();
    OnInitDialog();
}

CCameraPage::~CCameraPage() = default;

std::string CCameraPage::UsbDeviceText(const std::string& description, const std::string& location)
{
    if (description.empty()) return {};
    return location.empty() ? description : description + " @ " + location;
}

void CCameraPage::BuildControls()
{
    const auto check = [this](int id) {
        auto* box = MakeControl<QCheckBox>(this, id);
        return box;
    };
    const auto label = [this](int id) {
        auto* text = MakeControl<QLabel>(this, id);
        return text;
    };
    auto* cameraSection = new CStaticSeparator(QString(), this);
    SetControlId(cameraSection, IDC_CAMERA_SECTION);
    auto* downloadSection = new CStaticSeparator(QString(), this);
    SetControlId(downloadSection, IDC_DOWNLOAD_SECTION);

    m_typeCombo = MakeControl<QComboBox>(this, IDC_TYPE);
    for (uint32_t text : kTypeTexts) m_typeCombo->addItem(ResText(text));
    m_cardFolder = MakeControl<QLineEdit>(this, IDC_CARD_FOLDER);
    m_portCombo = MakeControl<QComboBox>(this, IDC_SERIAL_PORT);
    for (int port = 1; port <= kSerialPortCount; ++port)
        m_portCombo->addItem(QStringLiteral("COM%1").arg(port));
    m_portDevice = MakeControl<QLineEdit>(this, IDC_PORT_DEVICE);
    m_systemHandlerBox = check(IDC_SYSTEM_HANDLER);
    m_monitorBox = check(IDC_MONITOR_ARRIVAL);
    m_unplugBox = check(IDC_UNPLUG_USB);
    m_usbButton = MakeButton(this, IDC_USB_DEVICE);
    m_autoDownloadBox = check(IDC_AUTO_DOWNLOAD);
    m_overwriteBox = check(IDC_OVERWRITE);
    m_thumbnailBox = check(IDC_SHOW_THUMBNAIL);

    QLabel* typeLabel = label(IDC_TYPE_LABEL);
    QLabel* folderLabel = label(IDC_CARD_FOLDER_LABEL);
    QLabel* portLabel = label(IDC_SERIAL_PORT_LABEL);
    QLabel* deviceLabel = label(IDC_PORT_DEVICE_LABEL);
    typeLabel->setBuddy(m_typeCombo);
    folderLabel->setBuddy(m_cardFolder);
    portLabel->setBuddy(m_portCombo);
    deviceLabel->setBuddy(m_portDevice);

    auto* grid = new QGridLayout;
    grid->addWidget(typeLabel, 0, 0);
    grid->addWidget(m_typeCombo, 0, 1, 1, 3);
    grid->addWidget(folderLabel, 1, 0);
    grid->addWidget(m_cardFolder, 1, 1, 1, 3);
    grid->addWidget(portLabel, 2, 0);
    grid->addWidget(m_portCombo, 2, 1);
    grid->addWidget(deviceLabel, 2, 2);
    grid->addWidget(m_portDevice, 2, 3);
    grid->setColumnStretch(3, 1);

    auto* usbRow = new QHBoxLayout;
    usbRow->addSpacing(20);
    usbRow->addWidget(m_usbButton, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(cameraSection);
    layout->addLayout(grid);
    layout->addWidget(m_systemHandlerBox);
    layout->addWidget(m_monitorBox);
    layout->addWidget(m_unplugBox);
    layout->addLayout(usbRow);
    layout->addWidget(downloadSection);
    layout->addWidget(m_autoDownloadBox);
    layout->addWidget(m_overwriteBox);
    layout->addWidget(m_thumbnailBox);
    layout->addStretch(1);
    ApplyDialogTexts(this, IDD);

    // Only the user's own choices run the checks: the page's updates do not.
    connect(m_typeCombo, &QComboBox::activated, this, [this] { OnTypeChosen(); });
    connect(m_portCombo, &QComboBox::activated, this,
            [this](int index) { OnSerialPortChosen(index); });
    connect(m_unplugBox, &QCheckBox::clicked, this, [this] { Refresh(); });
    connect(m_monitorBox, &QCheckBox::clicked, this, [this] { OnMonitorArrivalClicked(); });
    connect(m_systemHandlerBox, &QCheckBox::clicked, this, [this] { OnSystemHandlerClicked(); });
    connect(m_usbButton, &QPushButton::clicked, this, [this] { OnChooseUsbDevice(); });
}

void CCameraPage::OnInitDialog()
{
    m_canon = std::make_unique<CTransfererCanon>();
    const CameraPageSystem& system = GetCameraPageSystem();
    // A Canon choice stored on a system that lost the Canon layer opens quietly as the card;
    // the message is kept for a choice the user makes now.
    if (m_type == CameraCanonSdk && !system.isCanonSdkReady()) {
        m_type = CameraMassStorage;
        // The flag read in the constructor belonged to the Canon kind, so it is asked again for
        // the card.
        m_systemHandler = system.isLaunchRegistered(m_type);
    }
    // The port less one is used as an index into m_portDevices, so a stored 0 or a number above
    // the count must not get through.
    if (m_serialPort <= 0 || m_serialPort > kSerialPortCount) m_serialPort = 1;
    // Has to come before Refresh, which starts by reading the controls: with the combos and boxes
    // still in their initial state it would overwrite the loaded values.
    DoDataExchange(false);
    Refresh();
    ShowUsbDeviceText();
}

// The USB device is not exchanged here: after loading, its description and location change only in
// OnChooseUsbDevice.
void CCameraPage::DoDataExchange(bool save)
{
    // Used for loading only, where m_serialPort has to lie in 1 to kSerialPortCount.
    const int portIndex = m_serialPort - 1;
    if (save) {
        m_type = m_typeCombo->currentIndex() < 0 ? CameraMassStorage : m_typeCombo->currentIndex();
        m_serialPort = m_portCombo->currentIndex() < 0 ? 1 : m_portCombo->currentIndex() + 1;
        m_memoryCardDirectory = m_cardFolder->text().toStdString();
        // An emptied device field means the port's usual device.
        const std::string device = m_portDevice->text().trimmed().toStdString();
        // Uses the port just read, so the field must already show that port's device.
        // OnSerialPortChosen sees to this when the port changes.
        m_portDevices[m_serialPort - 1] =
            device.empty() ? DefaultSerialPortDevice(m_serialPort) : device;
        m_systemHandler = m_systemHandlerBox->isChecked();
        m_monitorDeviceArrival = m_monitorBox->isChecked();
        m_unplugUsbDevice = m_unplugBox->isChecked();
        m_autoDownload = m_autoDownloadBox->isChecked();
        m_overwrite = m_overwriteBox->isChecked();
        m_showThumbnail = m_thumbnailBox->isChecked();
        return;
    }
    const QSignalBlocker quietType(m_typeCombo);
    const QSignalBlocker quietPort(m_portCombo);
    m_typeCombo->setCurrentIndex(m_type);
    m_portCombo->setCurrentIndex(portIndex);
    m_cardFolder->setText(QString::fromStdString(m_memoryCardDirectory));
    m_portDevice->setText(QString::fromStdString(m_portDevices[portIndex]));
    // setChecked does not emit clicked, so filling the boxes does not start the click handlers and
    // their questions.
    m_systemHandlerBox->setChecked(m_systemHandler);
    m_monitorBox->setChecked(m_monitorDeviceArrival);
    m_unplugBox->setChecked(m_unplugUsbDevice);
    m_autoDownloadBox->setChecked(m_autoDownload);
    m_overwriteBox->setChecked(m_overwrite);
    m_thumbnailBox->setChecked(m_showThumbnail);
}

// Runs inside Refresh, so it does not call it: Refresh goes on with the card. The start flag is
// asked again, because the one in the box belonged to the refused kind.
void CCameraPage::FallBackToCard()
{
    m_type = CameraMassStorage;
    m_systemHandler = GetCameraPageSystem().isLaunchRegistered(m_type);
    DoDataExchange(false);
}

// Starts by reading the controls, so a caller that changed members must have written them to the
// controls first.
void CCameraPage::Refresh()
{
    DoDataExchange(true);
    const CameraPageSystem& system = GetCameraPageSystem();
    // A refusal here leaves m_type at the card, so the check below does not show a second message.
    if (m_type == CameraCanonSdk && !system.isCanonSdkReady()) {
        ShowMessage(this, IDS_CANON_LAYER_MISSING, MB_ICONERROR, MB_OK);
        ShellOpenUrl(CanonDownloadPage());
        FallBackToCard();
    }
    if (m_type == CameraWia && !system.isDeviceKindSupported(CameraWia)) {
        ShowMessage(this, IDS_PTP_START_UNSUPPORTED, MB_ICONERROR, MB_OK);
        FallBackToCard();
    }

    // Worked out after the refusals, so the enabled states match the kind that remains.
    const bool card = m_type == CameraMassStorage;
    // lumbra's own watch looks for mounted cards only, so it goes with the card.
    if (!card) {
        // Member and box are both cleared; choosing the card again later does not tick the box
        // again.
        m_monitorDeviceArrival = false;
        m_monitorBox->setChecked(false);
    }
    m_unplugBox->setEnabled(card && m_usbEjectSupported);
    m_usbButton->setEnabled(card && m_usbEjectSupported && m_unplugUsbDevice);
    m_portCombo->setEnabled(m_type == CameraSerialPort);
    m_portDevice->setEnabled(m_type == CameraSerialPort);
    m_monitorBox->setEnabled(card);

    // An unsupported kind turns the switch off as well as grey, so OnOK cannot register a start
    // for it.
    if (system.isDeviceKindSupported(m_type)) {
        m_systemHandlerBox->setEnabled(true);
    } else {
        m_systemHandler = false;
        m_systemHandlerBox->setEnabled(false);
        DoDataExchange(false);
    }
}

void CCameraPage::OnTypeChosen() { Refresh(); }

void CCameraPage::OnSerialPortChosen(int index)
{
    if (index < 0 || index >= kSerialPortCount) return;
    // The field held the device of the port being left.
    const std::string device = m_portDevice->text().trimmed().toStdString();
    // m_serialPort is still the old port here. Going from COM1 to COM3 stores the text in slot 0,
    // sets m_serialPort to 3 and shows slot 2.
    m_portDevices[m_serialPort - 1] =
        device.empty() ? DefaultSerialPortDevice(m_serialPort) : device;
    m_serialPort = index + 1;
    m_portDevice->setText(QString::fromStdString(m_portDevices[index]));
}

// The watch and the desktop's start may both answer the same camera, so having both on needs a
// Yes. No takes back only the switch just clicked.
void CCameraPage::OnMonitorArrivalClicked()
{
    DoDataExchange(true);
    if (m_monitorDeviceArrival && m_systemHandler &&
        ShowMessage(this, IDS_CAMERA_STARTS_TWICE, MB_ICONEXCLAMATION, MB_YESNO) == IDNO) {
        m_monitorDeviceArrival = false;
        DoDataExchange(false);
    }
    // The watch works only while lumbra runs: offer the start in the tray at log-on.
    if (m_monitorDeviceArrival) AskRunAtStartup(this);
}

// The same question from the other side: here No clears the desktop's start and leaves the watch
// on.
void CCameraPage::OnSystemHandlerClicked()
{
    DoDataExchange(true);
    if (m_systemHandler && m_monitorDeviceArrival &&
        ShowMessage(this, IDS_CAMERA_STARTS_TWICE, MB_ICONEXCLAMATION, MB_YESNO) == IDNO) {
        m_systemHandler = false;
        DoDataExchange(false);
    }
}

void CCameraPage::OnChooseUsbDevice()
{
    // The exchange at the end writes the members to the controls, so edits not yet read would be
    // lost without this.
    DoDataExchange(true);
    UsbDeviceList devices;
    ListRemovableUsbDevices(devices);
    if (devices.empty()) {
        ShowMessage(this, IDS_NO_USB_DEVICE, MB_ICONEXCLAMATION, MB_OK);
        return;
    }
    // The dialog works on copies, so leaving it without accepting changes nothing on the page.
    std::string description = m_usbDeviceDesc;
    std::string location = m_usbDeviceLocation;
    CDevicesUSBDlg dialog(this, devices, description, location);
    if (dialog.DoModal() != QDialog::Accepted) return;
    m_usbDeviceDesc = description;
    m_usbDeviceLocation = location;
    m_usbDeviceText = UsbDeviceText(m_usbDeviceDesc, m_usbDeviceLocation);
    ShowUsbDeviceText();
    DoDataExchange(false);
}

void CCameraPage::ShowUsbDeviceText()
{
    // Without a chosen device the button says what it is for.
    m_usbButton->setText(m_usbDeviceText.empty() ? ResText(IDS_CHOOSE_USB_DEVICE)
                                                 : QString::fromStdString(m_usbDeviceText));
}

void CCameraPage::OnOK()
{
    DoDataExchange(true);
    // Compared with the state at loading: choosing another kind and going back, with the switch as
    // it was, leaves the registration alone.
    if (m_type != m_loadedType || m_systemHandler != m_loadedSystemHandler) {
        const CameraPageSystem& system = GetCameraPageSystem();
        if (m_systemHandler)
            system.registerLaunch(m_type);
        else
            system.unregisterLaunch();
    }
    m_settings.Save();
}
