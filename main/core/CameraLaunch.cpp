// Placeholder until the desktop registrations land.
#include "main/core/CameraLaunch.h"

bool IsDeviceKindSupported(int) { return false; }
bool IsCameraLaunchRegistered(int) { return false; }
void RegisterCameraLaunch(int) {}
void UnregisterCameraLaunch() {}
void SetRunAtStartup() {}
void RemoveRunAtStartup() {}
bool IsRunAtStartup() { return false; }
