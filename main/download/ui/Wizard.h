// The camera set-up wizard: six pages that find the user's camera, choose whether the download
// starts by itself when the camera is connected, propose a folder layout and file names, and on
// Finish write the settings, the desktop's start registrations and the report to the maker.
#pragma once

#include <QWizard>
#include <cstdint>
#include <functional>

class CWizWelcomePage;
class CWizCameraPage;
class CWizAutoDetectPage;
class CWizMaskPage;
class CWizRenamePage;
class CWizFinishPage;

// The pages' dialog numbers, which are also their page ids in the wizard.
enum : int
{
    IDD_WIZ_WELCOME = 2030,
    IDD_WIZ_CAMERA = 2031,
    IDD_WIZ_MASK = 2032,
    IDD_WIZ_RENAME = 2047,
    IDD_WIZ_FINISH = 2049,
    IDD_WIZ_AUTO_DETECT = 2060,
    IDD_WINDOWS_SETUP = 2084,
};

// Control ids of the pages.
enum : int
{
    IDC_WIZ_TITLE = 1280,
    IDC_WIZ_INTRO = 1022,
    IDC_WIZ_STATUS = 1014,
    IDC_WIZ_ANIMATION = 1288,
    IDC_WIZ_REPORT = 1563,
    IDC_WIZ_DETECT = 1658,
    IDC_WIZ_SEARCH_PORTS = 1659,
    IDC_WIZ_AUTO_START = 1573,
    IDC_WIZ_SYSTEM_HANDLER = 1548,
    IDC_WIZ_TRAY_START = 1547,
    IDC_WIZ_LAYOUT = 1006,
    IDC_WIZ_LAYOUT_TEXT = 1023,
    IDC_WIZ_RENAMING = 1051,
    IDC_WIZ_RENAMING_TEXT = 1289,
    IDC_WINDOWS_SETUP_TEXT = 1020,
    IDC_WINDOWS_SETUP_LINE = 1372,
};

// The wizard's pictures: the tall one beside the welcome and finish pages, and the small one
// in the heading of the pages between them.
enum : uint32_t
{
    IDB_WIZ_WATERMARK = 3078,
    IDB_WIZ_HEADER = 3079,
};

// The wizard's own buttons carry the ids of a property sheet's wizard buttons.
enum : int
{
    ID_WIZBACK = 12323,
    ID_WIZNEXT = 12324,
    ID_WIZFINISH = 12325,
};

// How the wizard has the desktop start the program: the camera-launch registrations by
// default (main/core/CameraLaunch.h); tests put their own in place.
struct CameraLaunchCalls
{
    std::function<bool(int kind)> isKindSupported;
    std::function<bool(int kind)> isRegistered;
    std::function<void(int kind)> registerLaunch;
    std::function<void()> unregisterLaunch;
    std::function<void()> setRunAtStartup;
    std::function<void()> removeRunAtStartup;

    static CameraLaunchCalls Desktop();
};

class CWizard : public QWizard
{
    Q_OBJECT
public:
    // firstPage is the index of the page shown first (0: the welcome page).
    CWizard(const QString& caption, QWidget* parent, int firstPage = 0);
    ~CWizard() override;

    CWizWelcomePage* WelcomePage() const { return m_welcomePage; }
    CWizCameraPage* CameraPage() const { return m_cameraPage; }
    CWizAutoDetectPage* AutoDetectPage() const { return m_autoDetectPage; }
    CWizMaskPage* MaskPage() const { return m_maskPage; }
    CWizRenamePage* RenamePage() const { return m_renamePage; }
    CWizFinishPage* FinishPage() const { return m_finishPage; }

    CameraLaunchCalls& Launch() { return m_launch; }

    // Finish: the pages' finish steps in their order, then the engine takes the new settings.
    void accept() override;

private:
    void OnPageChanged(int id);

    CWizWelcomePage* m_welcomePage;
    CWizCameraPage* m_cameraPage;
    CWizAutoDetectPage* m_autoDetectPage;
    CWizMaskPage* m_maskPage;
    CWizRenamePage* m_renamePage;
    CWizFinishPage* m_finishPage;
    CameraLaunchCalls m_launch = CameraLaunchCalls::Desktop();
};

// Runs the wizard modally over the parent with the program's name as its caption; true unless
// it was cancelled.
bool RunWizard(QWidget* parent);
