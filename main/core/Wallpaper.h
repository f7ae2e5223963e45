// The desktop wallpaper that the program puts up and takes down: the picture is fitted to the
// screen, written to one bitmap file of the program's own in the data folder, and handed to the
// running desktop.
#pragma once

#include <string>

// Puts the picture up as the desktop wallpaper; true when the picture could be loaded (also
// when the desktop then refused it).
bool SetDesktopWallpaper(const std::string& path, bool enlarge, bool stretch);
void RemoveDesktopWallpaper();

// The bitmap the desktop shows: "<product name> wallpaper.bmp" in the data folder.
std::string GetWallpaperFilePath();
// The factor a width x height picture is scaled by on the screen, in single precision: pictures
// larger than the screen shrink to fit with stretch, smaller ones grow to fit with enlarge, and
// 1 otherwise.
float WallpaperScaleFactor(int screenWidth, int screenHeight, int width, int height, bool enlarge,
                           bool stretch);
