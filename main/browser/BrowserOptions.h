// The image browser's settings, each with its one key, default and range: the browser window,
// its thumbnail grid and the browser's preference page bind them from here.
#pragma once

#include <cstdint>
#include <string>

#include "framework/Option.h"
#include "main/catalogue/CatalogueOptions.h"
#include "main/core/GeneralOptions.h"

class CqvSerializer;

inline constexpr const char* kBrowserSection = "Image Browser";

// What the browser page edits.
struct BrowserOptions
{
    // "Show What": which files the grid lists, as the catalogue's pass lists them.
    enum
    {
        ShowPictures = CatalogueOptions::ShowPictures,
        ShowPicturesAndMovies = CatalogueOptions::ShowPicturesAndMovies,
        ShowAllFiles = CatalogueOptions::ShowAllFiles,
    };

    static constexpr BoolOption kShowFileNames{kBrowserSection, "Show Filenames", true};
    static constexpr BoolOption kUseExifThumbnail = CatalogueOptions::kUseExifThumbnail;
    static constexpr BoolOption kCacheThumbnails = CatalogueOptions::kCacheThumbnails;
    static constexpr BoolOption kAutomaticPreview{kBrowserSection, "Automatic Preview", false};
    static constexpr BoolOption kAutomaticAlbum{kBrowserSection, "Automatic Album", true};
    static constexpr IntOption kShowWhat = CatalogueOptions::kShowWhat;
    static constexpr BoolOption kShowTooltips{kBrowserSection, "Show Tooltips", true};
    static constexpr BoolOption kEnlargeSmall{kBrowserSection, "Enlarge Small Thumbnails", false};
    // 0 the folder shown last, 1 the named folder.
    static constexpr IntOption kStartFolder{kBrowserSection, "Start Folder", 0, 0, 1};
    static constexpr StringOption kStartFolderName = SharedBrowserOptions::kStartFolderName;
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

// The thumbnail grid's and the detail list's own settings, kept by the views between runs and
// on no page.
struct BrowserViewOptions
{
    // The side of a thumbnail on screen, and of the picture made for it.
    static constexpr IntOption kDisplaySize{kBrowserSection, "Thumbnail Display Size", 128, 1,
                                            4096};
    static constexpr IntOption kThumbnailSize{kBrowserSection, "Thumbnail Size", 256, 16, 4096};
    static constexpr BoolOption kProportionalThumb{kBrowserSection, "Proportional Scroll Thumb",
                                                   true};
    // The grid's order: 1 by date, anything else by name.
    static constexpr IntOption kSortOrder{kBrowserSection, "Sort Order", 1};
    // The list's sort column code: its column number from 1, negative for descending order.
    static constexpr IntOption kSortColumn{kBrowserSection, "Sort Column", 3};
    // The details list's column widths and order, as its header saves them.
    static constexpr BinaryOption kListColumns{kBrowserSection, "Columns"};

    int32_t displaySize = kDisplaySize.defaultValue;
    int32_t thumbnailSize = kThumbnailSize.defaultValue;
    bool proportionalThumb = kProportionalThumb.defaultValue;
    int32_t sortOrder = kSortOrder.defaultValue;
    int32_t sortColumn = kSortColumn.defaultValue;

    void Bind(CqvSerializer& s);
};

// The browser window's own settings, kept by the window between runs and on no page.
struct BrowserWindowOptions
{
    static constexpr BoolOption kShowFolders{kBrowserSection, "Show Folders", true};
    // Where the window was and how large, as the application's placement record keeps it.
    static constexpr BinaryOption kPlacement{kBrowserSection, "Placement"};
    // The folder shown last, where the next browser starts unless a start folder is chosen.
    static constexpr StringOption kDirectory{kBrowserSection, "Directory", ""};
    static constexpr IntOption kViewMode{kBrowserSection, "View Mode", 0};
    static constexpr BoolOption kWatchClipboard{kBrowserSection, "Watch clipboard", false};
    static constexpr BoolOption kPreviewHistogram{kBrowserSection, "Preview Histogram", false};
    // The preview pane keeps it itself.
    static constexpr ColorOption kPreviewBackground = PreviewOptions::kBackground;
    static constexpr BoolOption kAlbumThumbnails{kBrowserSection, "Album Thumbnails", true};
    // The tool bar's background is drawn as a gradient.
    static constexpr BoolOption kGradientToolbar{kBrowserSection, "Gradient Toolbar", true};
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

// The browser window's saved arrangements of its bars, each under a key of its own in the
// settings root: the one of the last close, the one as first built and the one the user saved.
// What they hold is BrowserLayouts' to read and write.
struct BrowserLayoutOptions
{
    static constexpr BinaryOption kCurrent{"BarState", "Layout"};
    static constexpr BinaryOption kDefault{"BarState-Default", "Layout"};
    static constexpr BinaryOption kCustom{"BarState-Custom", "Layout"};
};

// The toolbar's buttons as the user arranged them in its customise dialog: command numbers in
// bar order, 0 for a separator, separated by commas. Empty: the default layout.
struct BrowserToolbarOptions
{
    static constexpr StringOption kButtons{"Browser Toolbar", "Buttons", ""};
};

// The settings of the browser's tools, kept by hand and on no page.
struct BrowserToolOptions
{
    // The print-ordering service: the files are copied into a folder of this name below the
    // user's documents folder, then its order page is opened. A folder name that is not one
    // plain name, and a page that is no web address, fall back to the default.
    static constexpr StringOption kPrintOrderFolder{kBrowserSection, "Print Order Folder",
                                                    "Print Order"};
    static constexpr StringOption kPrintOrderPage{kBrowserSection, "Print Order Page",
                                                  "https://www.dravelux.com/lumbra/prints"};
};
