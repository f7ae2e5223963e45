/*
 * Lets the user choose how the program reacts when the chosen camera is connected, and on Finish
 * turns the choices into desktop registrations, a stored setting and a log-on start. OnSetActive
 * takes the type from the camera page and proposes choices, UpdateControls copies the boxes into
 * the members and enforces the combinations a type demands, and FinishStartup acts on the members,
 * not on the boxes. The calls behind Launch() may be empty, so each is tested before use.
 */
#include "main/download/ui/WizAutoDetectPage.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

#include "framework/QvSerializer.h"
#include "framework/ResourceUi.h"
#include "main/download/FileTransferer.h"
#include "main/download/ui/WizCameraPage.h"
#include "main/download/ui/WindowsSetupDlg.h"
#include "main/download/ui/WizPageLayout.h"
#include "main/download/ui/Wizard.h"
#include "resources/TextIds.h"
#include "main/download/DownloadOptions.h"

CWizAutoDetectPage::CWizAutoDetectPage(CWizard* wizard) : m_wizard(wizard)
{
    QLabel* intro = AddPageIntro(this, IDS_WIZ_START_TITLE, IDS_WIZ_START_SUBTITLE);
    m_autoStartBox = new QCheckBox(this);
    SetControlId(m_autoStartBox, IDC_WIZ_AUTO_START);
    m_systemHandlerBox = new QCheckBox(this);
    SetControlId(m_systemHandlerBox, IDC_WIZ_SYSTEM_HANDLER);
    m_trayStartBox = new QCheckBox(this);
    SetControlId(m_trayStartBox, IDC_WIZ_TRAY_START);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addSpacing(8);
    layout->addWidget(m_autoStartBox);
    // The desktop's start belongs to the automatic start: indented under it.
    auto* handlerRow = new QHBoxLayout;
    handlerRow->addSpacing(20);
    handlerRow->addWidget(m_systemHandlerBox);
    layout->addLayout(handlerRow);
    layout->addWidget(m_trayStartBox);
    layout->addStretch(1);

    ApplyDialogTexts(this, IDD_WIZ_AUTO_DETECT);
    intro->setText(ResText(IDS_WIZ_START_INTRO));

    // The signal clicked comes only from the user; setChecked() does not emit it, so the boxes
    // that UpdateControls ticks itself do not call it again.
    for (QCheckBox* box : {m_autoStartBox, m_systemHandlerBox, m_trayStartBox})
        connect(box, &QCheckBox::clicked, this, &CWizAutoDetectPage::UpdateControls);
}

int CWizAutoDetectPage::nextId() const { return IDD_WIZ_MASK; }

bool CWizAutoDetectPage::KindSupported() const
{
    // An empty function counts as "not supported", and so does type -1.
    const auto& supported = m_wizard->Launch().isKindSupported;
    return m_cameraType != -1 && supported && supported(m_cameraType);
}

void CWizAutoDetectPage::OnSetActive()
{
    // A type that is neither supported nor a memory card matches no branch below and keeps the
    // choices of the last visit, at first all off.
    m_cameraType = m_wizard->CameraPage()->CameraType();
    if (KindSupported()) {
        m_autoStart = true;
        m_systemHandler = true;
        m_trayStart = false;
    } else if (m_cameraType == CameraMassStorage) {
        // Without the desktop's start, a card is noticed by the program in the tray.
        m_autoStart = true;
        m_systemHandler = false;
        m_trayStart = true;
    }
    // The boxes must take the proposal before UpdateControls runs, because it reads them back into
    // the members and would otherwise restore the old choices.
    m_autoStartBox->setChecked(m_autoStart);
    m_systemHandlerBox->setChecked(m_systemHandler);
    m_trayStartBox->setChecked(m_trayStart);
    UpdateControls();
}

void CWizAutoDetectPage::UpdateControls()
{
    m_autoStart = m_autoStartBox->isChecked();
    m_systemHandler = m_systemHandlerBox->isChecked();
    m_trayStart = m_trayStartBox->isChecked();
    if (m_cameraType == -1) {
        m_autoStartBox->setEnabled(false);
        m_systemHandlerBox->setEnabled(false);
        return;
    }
    const bool supported = KindSupported();
    m_autoStartBox->setEnabled(m_cameraType == CameraMassStorage || supported);
    // Clearing the automatic start greys this box but keeps its tick, so m_systemHandler counts
    // only together with m_autoStart.
    m_systemHandlerBox->setEnabled(m_autoStart && supported);
    m_trayStartBox->setEnabled(true);
    // Cameras on USB and Canon cameras are found only by the desktop.
    if (m_cameraType == CameraWia || m_cameraType == CameraCanonSdk) {
        m_systemHandler = true;
        m_systemHandlerBox->setChecked(true);
        m_systemHandlerBox->setEnabled(false);
    }
    // A card that the desktop does not announce is seen only by the program in the tray.
    if (m_autoStart && m_cameraType == CameraMassStorage && !(supported && m_systemHandler)) {
        // Example: for a supported card, clearing the handler box ticks and locks the tray box;
        // ticking it again unlocks the tray box above but leaves its tick.
        m_trayStart = true;
        m_trayStartBox->setChecked(true);
        m_trayStartBox->setEnabled(false);
    }
}

void CWizAutoDetectPage::FinishStartup()
{
    const CameraLaunchCalls& launch = m_wizard->Launch();
    // A page skipped because no camera was chosen may still hold the choices of an earlier
    // visit; without a camera nothing starts by itself.
    const bool noCamera = m_wizard->CameraPage()->CameraType() == -1;
    const bool autoStart = m_autoStart && !noCamera;
    const bool trayStart = m_trayStart && !noCamera;
    // KindSupported() uses the type of the last activation, which may be stale, so noCamera is
    // tested first.
    const bool supported = !noCamera && KindSupported();

    // True when the program itself must watch for the camera: the automatic start is on, but the
    // desktop does not handle it.
    bool monitorDeviceArrival = false;
    if (autoStart && supported) {
        if (m_systemHandler) {
            // Without an isRegistered call the kind counts as not yet registered.
            if (!(launch.isRegistered && launch.isRegistered(m_cameraType)) &&
                launch.registerLaunch)
                launch.registerLaunch(m_cameraType);
            monitorDeviceArrival = false;
        } else {
            if (launch.unregisterLaunch) launch.unregisterLaunch();
            monitorDeviceArrival = true;
        }
    } else {
        if (launch.unregisterLaunch) launch.unregisterLaunch();
        monitorDeviceArrival = autoStart;
    }
    CqvSerializer settings;
    bool stored = false;
    Bind(settings, CameraOptions::kMonitorDeviceArrival, &stored);
    settings.Load();
    // Set after Load(), so that the value read from the settings cannot replace the new one.
    stored = monitorDeviceArrival;
    settings.Save();

    if (autoStart && m_systemHandler &&
        (m_cameraType == CameraWia || m_cameraType == CameraCanonSdk)) {
        CWindowsSetupDlg note(m_wizard);
        note.exec();
    }

    if (trayStart) {
        if (launch.setRunAtStartup) launch.setRunAtStartup();
    } else if (launch.removeRunAtStartup) {
        launch.removeRunAtStartup();
    }
}
