// Everything that decides how a web gallery looks, in one record that the gallery dialogs fill
// and the generator reads, and its layout file (".wgl", XML) that keeps it between runs.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "imaging/ops/QvBorders.h"
#include "main/core/DefaultSettings.h"

// Layout files larger than this are refused unread: a real one is a few kilobytes.
inline constexpr size_t kMaxGalleryLayoutBytes = 1 << 20;

// The caption under or beside a thumbnail or a picture.
struct CaptionSettings
{
    // The twelve items an EXIF caption (type 6) may show, in the order they are shown.
    enum Item : int
    {
        FileName,
        FileSize,
        Dimensions,
        Date,
        Comment,
        FocalLength,
        ExposureTime,
        ExposureBias,
        Aperture,
        WhiteBalance,
        Flash,
        Iso,
        ItemCount
    };

    // 0 none, 1 file name, 2 name and file size, 3 name and dimensions, 4 name and comment,
    // 5 comment (the name when there is none), 6 the EXIF items.
    int type = 0;
    // 0 above, 1 below, 2 left, 3 right of the picture.
    int position = 0;
    // Set in small type; not kept in layout files.
    bool small = false;
    std::array<bool, ItemCount> items{true, true, true, true, true, true,
                                      true, true, true, true, true, true};

    bool operator==(const CaptionSettings&) const = default;
};

// One kind of navigation bar (index pages or picture pages).
struct NavigationBarSettings
{
    enum Flag : int
    {
        Top,
        Bottom,
        Home,
        Slide,
        Index,
        First,
        Prev,
        Next,
        Last,
        List,
        Pos,
        FlagCount
    };
    // Buttons with a label and a picture, then the position label.
    enum Label : int
    {
        HomeLabel,
        SlideLabel,
        IndexLabel,
        FirstLabel,
        PrevLabel,
        NextLabel,
        LastLabel,
        PosLabel,
        LabelCount
    };
    static constexpr int kImageCount = PosLabel;

    // Labels from the language library, pictures from the installed navigation pictures.
    NavigationBarSettings();
    // The twelve flags and fifteen texts.
    void CopyFrom(const NavigationBarSettings& other) { *this = other; }

    std::array<bool, FlagCount> flags{};
    // A First, Prev, Next or Last button without a target keeps its place as a blank of its
    // picture's size. Not kept in layout files.
    bool placeholder = true;
    std::array<std::string, LabelCount> labels;
    // An empty picture path makes the button a text link with its label.
    std::array<std::string, kImageCount> images;

    bool operator==(const NavigationBarSettings&) const = default;
};

struct WebGallerySettings
{
    // Every field at its default; texts from the language library.
    WebGallerySettings() { SetDefaults(); }
    void SetDefaults();
    // Every field but the layout path.
    void CopyFrom(const WebGallerySettings& other);

    // Reads a layout file: on success every field but the layout path is replaced and the layout
    // path becomes path; on failure the record is unchanged and error (when given) says why in
    // the user's words. Files above kMaxGalleryLayoutBytes are refused unread; the reader
    // expands no entities but the five of XML and character references.
    [[nodiscard]] bool Load(const std::string& path, std::string* error = nullptr);
    // Writes the record to path, or to the layout path when path is empty; false when both are
    // empty or the file cannot be written. On success the layout path becomes the path written.
    [[nodiscard]] bool Save(const std::string& path);
    // The layout file's text as Save writes it.
    std::string ToXml() const;

    // The index sits in a frame beside the pictures (index types 2 to 5).
    bool UsesFrames() const { return indexType >= 2 && indexType <= 5; }

    // Every field but the layout path is equal.
    bool SameLayout(const WebGallerySettings& other) const;

    std::string layoutPath;
    std::string title;
    std::string startPage;
    std::string homeUrl;
    std::string backgroundColor;
    std::string textColor;
    std::string linkColor;
    std::string activeLinkColor;
    std::string visitedLinkColor;
    std::string targetFolder;
    std::string pagesFolder;
    std::string thumbsFolder;
    std::string imagesFolder;
    std::string propsFolder;
    // The sub-folders are emptied before a run (only at the caller's request).
    bool emptyFolders = false;
    bool overwrite = true;
    int thumbnailSize = 100;
    int thumbnailQuality = 75;
    bool sharpen = true;
    std::string thumbnailPrefix;
    BorderOptions thumbnailBorders;
    // Look of the thumbnail while the pointer is elsewhere: 0 none, 1 black and white, 2 sepia,
    // 3 darker, 4 blurred.
    int rollover = 0;
    bool resizePictures = true;
    int pictureSize = 640;
    int pictureQuality = 85;
    BorderOptions pictureBorders;
    // 0 no index, 1 index pages of their own, 2-5 index in a frame left, right, above, below.
    int indexType = 1;
    int indexAlignment = 1;
    bool singlePage = false;
    bool showTitle = true;
    int rows = 4;
    int columns = 4;
    int spacing = 1;
    int padding = 5;
    int border = 1;
    CaptionSettings indexCaption;
    int frameBorderType = 1;
    NavigationBarSettings indexNavigation;
    bool useIndexTemplate = false;
    std::string indexTemplate;
    int pageAlignment = 1;
    NavigationBarSettings pageNavigation;
    CaptionSettings pageCaption;
    // A click on the picture leads: 0 nowhere, 1 next picture, 2 index, 3 home address.
    int pictureLink = 1;
    bool usePageTemplate = false;
    std::string pageTemplate;
    bool slideshow = false;
    int delay = 5;
    bool statusLine = true;
    // "%%" stands for the seconds left.
    std::string countdownText;
    std::string stoppedText;
    // After the last picture: 0 stop, 1 start again, 2 go to the index.
    int endAction = 2;
};
