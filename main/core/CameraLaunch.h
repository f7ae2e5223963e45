// Starting the program when a camera or memory card is connected, and at log-on in the tray:
// the program's registrations as the desktop's handler for cameras and cards, by camera kind
// (the values of "Camera"/"Type").
//
// The registrations are kept in the registry as the system's camera services read them: the
// machine-wide ones (AutoPlay handler, Still Image launch, the WIA "Connected" event) only when
// the process has administrator rights, and the user's start at log-on in the Run key. What a
// user's desktop acts on is mirrored into the user's own freedesktop files (the handler for
// x-content/image-dcf, the autostart entry), which is all an ordinary user's registration
// needs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

// Whether the desktop can start the program for that kind of camera.
bool IsDeviceKindSupported(int kind);
// Whether the program is registered to be started for that kind of camera.
bool IsCameraLaunchRegistered(int kind);
// Removes every start registration of the program, then registers the one for the kind.
void RegisterCameraLaunch(int kind);
// Removes every start registration of the program for cameras and cards.
void UnregisterCameraLaunch();

// The program's start in the tray at log-on.
void SetRunAtStartup();
void RemoveRunAtStartup();
bool IsRunAtStartup();

// The AutoPlay verbs the program offers for connected media.
enum AutoPlayVerb : int
{
    AUTOPLAY_TRANSFER = 0,
    AUTOPLAY_BROWSE = 1
};

// The registrations one by one, for the kinds above and for set-up and start-up tasks.
void RegisterAutoPlay(int verb);
void UnregisterAutoPlay(int verb);
bool IsAutoPlayRegistered(int verb);
void RegisterStillImage();
void UnregisterStillImage();
// Refreshes the description and icon of an existing Still Image registration.
void UpdateStillImageRegistration();
bool IsStillImageRegistered();
void RegisterWiaHandler(bool registerHandler);
bool IsWiaHandlerRegistered();

// How the registrations speak to the user: the user interface sets a messenger at start-up
// (a message box with the text of that number, the answer remembered under rememberNumber
// when it is not 0). Without one nothing is shown.
enum class LaunchMessageIcon
{
    Error,
    Warning
};
using CameraLaunchMessenger =
    std::function<void(uint32_t textId, LaunchMessageIcon icon, int rememberNumber)>;
void SetCameraLaunchMessenger(CameraLaunchMessenger messenger);
// Shows the text through the messenger (nothing without one).
void ShowLaunchMessage(uint32_t textId, LaunchMessageIcon icon, int rememberNumber = 0);

// Whether this process has the administrator rights (effective root) that machine-wide
// registrations need, and so loads the system helper itself; without them the helper is asked
// for through pkexec when the process may ask (SystemHelperClient.h), and otherwise only the
// user's own registrations are made. Tests set the answer with a value and return to the real
// one with nothing.
void OverrideMachineWideRights(std::optional<bool> allowed);
// Whether the process has those rights now (the override, else the real rights).
bool MachineWideWritesAllowed();
