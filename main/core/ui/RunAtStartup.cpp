// The start-at-log-on questions and the registrations' messages.
#include "main/core/ui/RunAtStartup.h"

#include "framework/QvApp.h"
#include "main/core/CameraLaunch.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"

namespace {

bool ProfileBool(const char* section, const char* key)
{
    const CqvApp* app = CqvApp::Current();
    return app && app->GetProfileBool(section, key, false);
}

}  // namespace

void AskRunAtStartup(QWidget* parent)
{
    if (IsRunAtStartup()) return;
    if (ShowMessage(parent, IDS_ASK_RUN_AT_STARTUP, MB_ICONWARNING, MB_YESNO) == IDYES)
        SetRunAtStartup();
}

bool ConfirmStopRunAtStartup(QWidget* parent)
{
    if (!ProfileBool("Camera", "Monitor Device Arrival") && !ProfileBool("Wallpapering", "Rotate"))
        return true;
    return ShowMessage(parent, IDS_CONFIRM_STOP_RUN_AT_STARTUP, MB_ICONWARNING, MB_YESNO) == IDYES;
}

void InstallCameraLaunchMessages()
{
    SetCameraLaunchMessenger([](uint32_t textId, LaunchMessageIcon icon, int rememberNumber) {
        const uint32_t flags = icon == LaunchMessageIcon::Error ? MB_ICONERROR : MB_ICONWARNING;
        ShowMessage(nullptr, textId, flags, MB_OK, rememberNumber);
    });
}
