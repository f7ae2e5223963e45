// Starting the program when a camera or memory card is connected, and at log-on in the tray:
// the program's registrations as the desktop's handler for cameras and cards, by camera kind
// (the values of "Camera"/"Type").
#pragma once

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
