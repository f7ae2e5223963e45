// The general settings several subsystems read (the tray, the menus, how exposure times are
// written) and the wallpaper rotation the tray runs and the browser starts: each with its one
// key and default, for the windows that bind them and the preference pages that edit them.
#pragma once

#include <cstdint>
#include <string>

#include "main/core/Option.h"

class CqvSerializer;

inline constexpr const char* kGeneralSection = "General";
inline constexpr const char* kWallpaperSection = "Wallpapering";

struct GeneralOptions
{
    // What a double click on the tray icon opens: 1 the browser, anything else the download.
    static constexpr IntOption kTrayDoubleClick{kGeneralSection, "Double Click on Tray Icon Runs",
                                                1};
    static constexpr BoolOption kWindowsXpMenus{kGeneralSection, "Windows XP Menus", true};
    static constexpr BoolOption kFlatLook{kGeneralSection, "Flat Look", true};
    // Exposure times written as 1/125 rather than as the stored fraction.
    static constexpr BoolOption kCleanExposureTime{kGeneralSection, "Clean Exposure Time", true};
    static constexpr BoolOption kAutoUpdate{kGeneralSection, "Auto Update", true};
    static constexpr BoolOption kShowSplashScreen{kGeneralSection, "Show Splash Screen", true};
    // The character set named in the pages the program writes.
    static constexpr StringOption kHtmlCharset{kGeneralSection, "HTML Charset", "iso-8859-1"};

    int32_t trayDoubleClick = kTrayDoubleClick.defaultValue;
    bool windowsXpMenus = kWindowsXpMenus.defaultValue;
    bool flatLook = kFlatLook.defaultValue;
    bool cleanExposureTime = kCleanExposureTime.defaultValue;
    bool autoUpdate = kAutoUpdate.defaultValue;
    bool showSplashScreen = kShowSplashScreen.defaultValue;
    std::string htmlCharset = kHtmlCharset.defaultValue;

    void Bind(CqvSerializer& s);
};

// How a picture becomes the desktop wallpaper, and the rotation through a folder.
struct WallpaperOptions
{
    static constexpr BoolOption kEnlarge{kWallpaperSection, "Enlarge", false};
    static constexpr BoolOption kStretch{kWallpaperSection, "Stretch", true};

    bool enlarge = kEnlarge.defaultValue;
    bool stretch = kStretch.defaultValue;

    void Bind(CqvSerializer& s);
};

struct WallpaperRotationOptions : WallpaperOptions
{
    static constexpr BoolOption kRotate{kWallpaperSection, "Rotate", false};
    // The period between two wallpapers, in the parts the page accepts.
    static constexpr IntOption kHours{kWallpaperSection, "Hour", 0, 0, 7200};
    static constexpr IntOption kMinutes{kWallpaperSection, "Minute", 10, 0, 60};
    static constexpr IntOption kSeconds{kWallpaperSection, "Second", 0, 0, 60};
    static constexpr StringOption kDirectory{kWallpaperSection, "Directory", ""};
    static constexpr BoolOption kRecursive{kWallpaperSection, "Recursive", true};

    bool rotate = kRotate.defaultValue;
    int32_t hours = kHours.defaultValue;
    int32_t minutes = kMinutes.defaultValue;
    int32_t seconds = kSeconds.defaultValue;
    std::string directory = kDirectory.defaultValue;
    bool recursive = kRecursive.defaultValue;

    void Bind(CqvSerializer& s);
};
