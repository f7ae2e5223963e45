// The wizard's start-up page: whether the download window opens by itself when the camera is
// connected, whether the desktop starts the program for it, and whether the program starts in
// the tray at log-on to watch for the camera itself.
#pragma once

#include <QWizardPage>

class CWizard;
class QCheckBox;

class CWizAutoDetectPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit CWizAutoDetectPage(CWizard* wizard);

    bool AutoStart() const { return m_autoStart; }
    bool SystemHandler() const { return m_systemHandler; }
    bool TrayStart() const { return m_trayStart; }

    // The page became current: takes the camera page's type and proposes the choices for it.
    void OnSetActive();
    int nextId() const override;

    // Finish step 2: the desktop's registrations, "Monitor Device Arrival" and the tray start.
    void FinishStartup();

private:
    // Reads the check boxes, then enables them and forces the choices that go together.
    void UpdateControls();
    bool KindSupported() const;

    CWizard* m_wizard;
    QCheckBox* m_autoStartBox;
    QCheckBox* m_systemHandlerBox;
    QCheckBox* m_trayStartBox;
    int m_cameraType = -1;
    bool m_autoStart = false;
    bool m_systemHandler = false;
    bool m_trayStart = false;
};
