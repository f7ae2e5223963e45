// The start-at-log-on questions and the registrations' messages.
#include "main/core/ui/RunAtStartup.h"

#include <QCheckBox>

#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/core/CameraLaunch.h"
#include "main/core/GeneralOptions.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PrefsSheet.h"
#include "resources/TextIds.h"

namespace {

// The camera page's box "watch for memory cards while lumbra runs" (the page belongs to the
// download subsystem, so it is found by its id).
constexpr int kCameraMonitorBox = 1572;

bool ProfileBool(const char* section, const char* key)
{
    const CqvApp* app = CqvApp::Current();
    return app && app->GetProfileBool(section, key, false);
}

// The box of that id on the open sheet's page; null when no sheet is open or the page has not
// been built (then its setting counts).
QCheckBox* OpenPageBox(PrefsPage page, int id)
{
    CSAPrefsSubDlg* built = OpenPreferencePage(page);
    return built ? FindControl<QCheckBox>(built, id) : nullptr;
}

// The box while its page is open, else the setting.
bool BoxOrSetting(PrefsPage page, int id, const char* section, const char* key)
{
    const QCheckBox* box = OpenPageBox(page, id);
    return box ? box->isChecked() : ProfileBool(section, key);
}

}  // namespace

void AskRunAtStartup(QWidget* parent)
{
    // While the sheet shows the integration page, its box is what OK will write.
    if (QCheckBox* box = OpenPageBox(PrefsPage::ShellIntegration, kRunAtStartupBox);
        box ? box->isChecked() : IsRunAtStartup())
        return;
    if (ShowMessage(parent, IDS_ASK_RUN_AT_STARTUP, MB_ICONWARNING, MB_YESNO) != IDYES) return;
    // Ticked on the page too (the page writes what its box shows), so that its OK keeps the
    // start rather than undoing it.
    if (QCheckBox* box = OpenPageBox(PrefsPage::ShellIntegration, kRunAtStartupBox))
        box->setChecked(true);
    SetRunAtStartup();
}

bool ConfirmStopRunAtStartup(QWidget* parent)
{
    const bool monitor = BoxOrSetting(PrefsPage::Camera, kCameraMonitorBox,
                                      SharedDownloadOptions::kMonitorDeviceArrival.section,
                                      SharedDownloadOptions::kMonitorDeviceArrival.key);
    const bool rotate = BoxOrSetting(PrefsPage::Wallpaper, kWallpaperRotateBox,
                                     WallpaperRotationOptions::kRotate.section,
                                     WallpaperRotationOptions::kRotate.key);
    if (!monitor && !rotate) return true;
    return ShowMessage(parent, IDS_CONFIRM_STOP_RUN_AT_STARTUP, MB_ICONWARNING, MB_YESNO) == IDYES;
}

void InstallCameraLaunchMessages()
{
    SetCameraLaunchMessenger([](uint32_t textId, LaunchMessageIcon icon, int rememberNumber) {
        const uint32_t flags = icon == LaunchMessageIcon::Error ? MB_ICONERROR : MB_ICONWARNING;
        ShowMessage(nullptr, textId, flags, MB_OK, rememberNumber);
    });
}
