// The general settings several subsystems read (the tray, the menus, how exposure times are
// written) and the wallpaper rotation the tray runs and the browser starts: each with its one
// key and default, for the windows that bind them and the preference pages that edit them.
#pragma once

#include <cstdint>
#include <string>

#include "framework/Option.h"
#include "main/metadata/MetadataOptions.h"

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
    // The metadata engine reads it itself, so its home is there.
    static constexpr BoolOption kCleanExposureTime = MetadataOptions::kCleanExposureTime;
    static constexpr BoolOption kAutoUpdate{kGeneralSection, "Auto Update", true};
    // The maker's server that answers the update check, as scheme and host.
    static constexpr StringOption kUpdateServer{kGeneralSection, "Update Server",
                                                "https://www.dravelux.com"};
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

// What the program keeps for itself under "General" between runs, on no options page (the
// language is chosen on its own page, which writes it alone).
struct GeneralStateOptions
{
    // When the program last looked for a newer version, in seconds since 1970.
    static constexpr IntOption kLastAutoUpdate{kGeneralSection, "Last Auto Update", 0};
    static constexpr BoolOption kScreenDepthWarned{kGeneralSection, "Already warn for screen depth",
                                                   false};
    // The camera set-up wizard has run: the first browser or download window offers it till then.
    static constexpr BoolOption kWizardRun{kGeneralSection, "Wizard 3.1 Run", false};
    static constexpr StringOption kLanguage{kGeneralSection, "Language", "English"};
};

// Viewer settings that the browser reads as well, to know what the viewer will open.
struct SharedViewerOptions
{
    static constexpr BoolOption kPlayMovies{"Full-screen Viewing", "Play Movies", true};
};

// Browser settings that the start-up registration fills in as well.
struct SharedBrowserOptions
{
    // The folder the browser starts in when told to start in a named folder.
    static constexpr StringOption kStartFolderName{"Image Browser", "Start Folder Name", ""};
};

// The settings of the shared preview pane (CImagePreview), which the browser shows with them;
// kept by the pane itself through its context menu.
struct PreviewOptions
{
    // The pane's background around the picture, 0x00BBGGRR.
    static constexpr ColorOption kBackground{"Image Browser", "Preview Background", 0xC0C0C0};
};

// Download settings that the browser and the start-up registration read as well.
struct SharedDownloadOptions
{
    // Downloads sort the pictures into folders named by the folder mask.
    static constexpr BoolOption kUseMask{"Mask and Renaming", "Use Mask", false};
    // The program starts with the desktop and watches for cameras being plugged in.
    static constexpr BoolOption kMonitorDeviceArrival{"Camera", "Monitor Device Arrival", false};
};

// How pictures are sent by mail: through the desktop's mail program, or by the program itself
// through a mail server; with neither the browser offers to set one up before sending. The
// mail settings as a whole are the publishing subsystem's MailOptions.
struct SharedMailOptions
{
    static constexpr BoolOption kDesktopMailer{"Mail", "MAPI Mailer", false};
    static constexpr StringOption kServer{"Mail", "Server", ""};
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
