#include "main/core/Wallpaper.h"

// Setting the wallpaper comes with the desktop-wallpaper feature; until then no picture is
// accepted, so the rotation changes nothing.
bool SetDesktopWallpaper(const std::string&, bool, bool) { return false; }

void RemoveDesktopWallpaper() {}
