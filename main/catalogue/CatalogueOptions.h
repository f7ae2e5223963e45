// The catalogue's settings, each with its one key, default and range: the catalogue itself, its
// pass over folders, the picture search window and the browser (which names them again in its
// own options) bind them from here.
#pragma once

#include "framework/Option.h"

// Where the catalogue lives and which files it takes in; stored with the browser's settings.
struct CatalogueOptions
{
    // Which files a folder lists: the browser's grid and the catalogue pass alike.
    enum
    {
        ShowPictures = 0,
        ShowPicturesAndMovies = 1,
        ShowAllFiles = 2,
    };

    static constexpr IntOption kShowWhat{"Image Browser", "Show What", ShowPicturesAndMovies,
                                         ShowPictures, ShowAllFiles};
    static constexpr BoolOption kCacheThumbnails{"Image Browser", "Cache Thumbnails", true};
    // A picture's own small preview stands for its thumbnail when it is large enough.
    static constexpr BoolOption kUseExifThumbnail{"Image Browser", "Use Exif Thumbnail", true};
    // The catalogue file's path, read and never written by the program; empty for the file in
    // the program's data folder.
    static constexpr StringOption kDatabase{"Image Browser", "Thumbnail Database", ""};
    // The folder the catalogue dialog catalogued last, offered when it opens again.
    static constexpr StringOption kCatalogFolder{"General", "Catalog Folder", ""};
};

// The picture search window's settings, kept between runs.
struct FindOptions
{
    static constexpr const char* kSection = "Find";
    // The short form (one line of text) rather than the list of criteria.
    static constexpr BoolOption kFastMode{kSection, "Fast mode", true};
    static constexpr StringOption kFastCriteria{kSection, "Fast criteria", ""};
    static constexpr StringOption kDirectory{kSection, "Directory", ""};
    // The place searched: its index in the window's list of places.
    static constexpr IntOption kWhere{kSection, "Where", 0};
    static constexpr BoolOption kRecursive{kSection, "Recursive", true};
    static constexpr BoolOption kImagesOnly{kSection, "Images only", false};
};
