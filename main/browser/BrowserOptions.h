// The image browser's settings, each with its one key, default and range: the browser window,
// its thumbnail grid and the browser's preference page bind them from here.
#pragma once

#include <cstdint>
#include <string>

#include "main/core/Option.h"

class CqvSerializer;

inline constexpr const char* kBrowserSection = "Image Browser";

// What the browser page edits.
struct BrowserOptions
{
    // "Show What": which files the grid lists.
    enum
    {
        ShowPictures = 0,
        ShowPicturesAndMovies = 1,
        ShowAllFiles = 2,
    };

    static constexpr BoolOption kShowFileNames{kBrowserSection, "Show Filenames", true};
    static constexpr BoolOption kUseExifThumbnail{kBrowserSection, "Use Exif Thumbnail", true};
    static constexpr BoolOption kCacheThumbnails{kBrowserSection, "Cache Thumbnails", true};
    static constexpr BoolOption kAutomaticPreview{kBrowserSection, "Automatic Preview", false};
    static constexpr BoolOption kAutomaticAlbum{kBrowserSection, "Automatic Album", true};
    static constexpr IntOption kShowWhat{kBrowserSection, "Show What", ShowPicturesAndMovies,
                                         ShowPictures, ShowAllFiles};
    static constexpr BoolOption kShowTooltips{kBrowserSection, "Show Tooltips", true};
    static constexpr BoolOption kEnlargeSmall{kBrowserSection, "Enlarge Small Thumbnails", false};
    // 0 the folder shown last, 1 the named folder.
    static constexpr IntOption kStartFolder{kBrowserSection, "Start Folder", 0, 0, 1};
    static constexpr StringOption kStartFolderName{kBrowserSection, "Start Folder Name", ""};
    static constexpr BoolOption kFramedThumbnails{kBrowserSection, "Framed Thumbnails", true};
    static constexpr BoolOption kYellowBackground{kBrowserSection, "Yellow Background", false};

    bool showFileNames = kShowFileNames.defaultValue;
    bool useExifThumbnail = kUseExifThumbnail.defaultValue;
    bool cacheThumbnails = kCacheThumbnails.defaultValue;
    bool automaticPreview = kAutomaticPreview.defaultValue;
    bool automaticAlbum = kAutomaticAlbum.defaultValue;
    int32_t showWhat = kShowWhat.defaultValue;
    bool showTooltips = kShowTooltips.defaultValue;
    bool enlargeSmall = kEnlargeSmall.defaultValue;
    int32_t startFolder = kStartFolder.defaultValue;
    std::string startFolderName = kStartFolderName.defaultValue;
    bool framedThumbnails = kFramedThumbnails.defaultValue;
    bool yellowBackground = kYellowBackground.defaultValue;

    void Bind(CqvSerializer& s);
};

// The browser window's own settings, kept by the window between runs and on no page.
struct BrowserWindowOptions
{
    static constexpr BoolOption kShowFolders{kBrowserSection, "Show Folders", true};
    static constexpr IntOption kViewMode{kBrowserSection, "View Mode", 0};
    static constexpr BoolOption kWatchClipboard{kBrowserSection, "Watch clipboard", false};
    static constexpr BoolOption kPreviewHistogram{kBrowserSection, "Preview Histogram", false};
    static constexpr BoolOption kAlbumThumbnails{kBrowserSection, "Album Thumbnails", true};
    // Followed by the number of the recent folder, 0 the most recent.
    static constexpr const char* kRecentDirPrefix = "Recent Dir";
    // -1 lets the bar choose.
    static constexpr IntOption kExifGutterWidth{kBrowserSection, "Exif Bar Gutter Width", -1};
    static constexpr BoolOption kExifCameraCollapsed{kBrowserSection, "Exif Bar Cam Collapsed",
                                                     false};
    static constexpr BoolOption kExifExifCollapsed{kBrowserSection, "Exif Bar Exif Collapsed",
                                                   false};
    static constexpr BoolOption kExifThumbCollapsed{kBrowserSection, "Exif Bar Thumb Collapsed",
                                                    true};
    static constexpr BoolOption kExifMakerCollapsed{kBrowserSection, "Exif Bar Maker Collapsed",
                                                    false};
};
