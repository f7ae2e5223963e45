// The questions around the program's start in the tray at log-on, which its own watch for
// cameras and cards and the wallpaper rotation need, and the message boxes of the start
// registrations.
#pragma once

class QWidget;

// The boxes of the application's pages these questions read and tick while the sheet is open
// (the pages live above this library, so they are found by these ids): the wallpaper page's
// rotation and the desktop integration page's start at log-on.
inline constexpr int kWallpaperRotateBox = 1074;
inline constexpr int kRunAtStartupBox = 1060;

// Unless the program already starts in the tray at log-on, asks whether it should (Yes/No) and
// on Yes arranges it.
void AskRunAtStartup(QWidget* parent);
// Before the start at log-on is switched off: true at once when neither the watch for connected
// cameras and cards nor the wallpaper rotation is on; otherwise asks (Yes/No) and returns
// whether the answer was Yes.
bool ConfirmStopRunAtStartup(QWidget* parent);

// Lets the start registrations show their messages in the program's message boxes; the
// application calls it once at start-up.
void InstallCameraLaunchMessages();
