// The desktop wallpaper that the program puts up and takes down: the picture is fitted to the
// screen, written to a bitmap file of the program's own in the data folder, and handed to the
// running desktop. Each wallpaper gets a bitmap of a new name: desktops that watch their
// picture setting (GNOME, Cinnamon) change the picture only when that name changes. The earlier
// bitmaps are removed once the desktop has taken the new one.
//
// Reading and fitting a camera picture takes up to a second, so it runs on a worker
// (WriteWallpaperBitmap); handing the bitmap to the desktop (ShowWallpaperBitmap) runs on the
// window's thread.
#pragma once

#include <QSize>
#include <string>

enum class WallpaperOutcome
{
    Set,
    // The picture could not be read.
    NotLoaded,
    // The bitmap could not be written (reason says why).
    NotWritten,
    // The desktop refused the bitmap or could not be reached.
    Refused,
};

struct WallpaperBitmap
{
    WallpaperOutcome outcome = WallpaperOutcome::NotLoaded;
    // The new bitmap when written.
    std::string file;
    std::string reason;
};

// The primary screen in pixels; a process without a screen takes the common 1024 x 768. Read on
// the window's thread.
QSize WallpaperScreenSize();
// Reads picture, fits it to screen and writes it to a bitmap of a new name; any thread.
WallpaperBitmap WriteWallpaperBitmap(const std::string& picture, QSize screen, bool enlarge,
                                     bool stretch);
// Puts a written bitmap up; on success the earlier bitmaps go, on refusal the new one.
// Returns the bitmap's outcome when it was not written.
WallpaperOutcome ShowWallpaperBitmap(const WallpaperBitmap& bitmap);
// The text that tells the user why a wallpaper was not set; empty for Set.
std::string WallpaperFailureText(const WallpaperBitmap& bitmap, WallpaperOutcome outcome,
                                 const std::string& picture);

// Both steps at once, on the window's thread.
WallpaperOutcome SetDesktopWallpaper(const std::string& path, bool enlarge, bool stretch);
void RemoveDesktopWallpaper();

// The bitmap the desktop shows now ("<product name> wallpaper <number>.bmp" in the data
// folder), empty when the program has set none.
std::string GetWallpaperFilePath();
// The factor a width x height picture is scaled by on the screen, in single precision: pictures
// larger than the screen shrink to fit with stretch, smaller ones grow to fit with enlarge, and
// 1 otherwise.
float WallpaperScaleFactor(int screenWidth, int screenHeight, int width, int height, bool enlarge,
                           bool stretch);
