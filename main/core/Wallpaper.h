// The desktop wallpaper that the program puts up and takes down.
#pragma once

#include <string>

// Puts the picture up as the desktop wallpaper; true when the picture could be loaded.
bool SetDesktopWallpaper(const std::string& path, bool enlarge, bool stretch);
void RemoveDesktopWallpaper();
