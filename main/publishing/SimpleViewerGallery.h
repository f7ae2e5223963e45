// A gallery for the program's own JavaScript viewer: resized pictures, square thumbnails, the
// description "gallery.xml" the viewer reads, the viewer's files and a start page made from the
// viewer's template. The engine knows no windows: it runs as a job and reads its cancel flag
// after every picture.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "main/core/JpegOptions.h"
#include "main/publishing/GalleryManifest.h"

class CqvSerializer;

struct SimpleViewerOptions
{
    static constexpr const char* kSection = "SimpleViewer";

    // Colours are 0x00BBGGRR values, as the settings keep them.
    uint32_t backgroundColor = 0x191919;
    uint32_t textColor = 0xFFFFFF;
    uint32_t frameColor = 0x555555;
    int32_t frameSize = 1;
    int32_t imageSize = 640;
    int32_t thumbnailRows = 5;
    int32_t thumbnailColumns = 4;
    // 0 left, 1 right, 2 top, 3 bottom.
    int32_t thumbnailPosition = 0;
    // 0 left to right, 1 right to left.
    int32_t thumbnailOrientation = 0;
    bool sharpen = true;
    int32_t stagePadding = 35;
    std::string title = "lumbra";
    std::string outputFolder;
    JpegOptions jpeg;
    // Upload by FTP instead of writing to the output folder; shared with the web gallery.
    bool upload = false;

    void Bind(CqvSerializer& settings);
};

// The side of the square thumbnails.
inline constexpr int kSimpleViewerThumbnailSize = 45;

// The folder the viewer's files are installed in, with a trailing "/".
std::string SimpleViewerFolder();
// Whether the viewer's files are all in folder.
bool HasSimpleViewerFiles(const std::string& folder);
// The viewer's files a gallery gets besides its start page.
const std::vector<std::string>& SimpleViewerFiles();

// "0x" and the colour as six lower-case hex digits, red first: the form of "gallery.xml".
std::string SimpleViewerXmlColor(uint32_t color);

struct SimpleViewerRun
{
    // Read after every picture and during a decode; true ends the run.
    std::function<bool()> cancelled;
    // Called once per picture, written or passed over.
    std::function<void()> step;
    // Asked before a file the gallery did not write is replaced (the user's own page or
    // picture under a name the gallery uses, a link), with its path below the gallery folder.
    // Without it every such file is kept.
    std::function<GalleryOverwriteAnswer(const std::string& name)> confirmReplace;
};

struct SimpleViewerResult
{
    bool cancelled = false;
    // The run came through to the description (written, or kept at the user's word).
    bool xmlWritten = false;
    // The gallery could not be made whole; error says why (a file that could not be written,
    // with its name and the system's reason).
    bool failed = false;
    std::string error;
    // Every file written, in the order an upload sends them: each picture before its
    // thumbnail, then "gallery.xml", the viewer's files and the start page.
    std::vector<std::string> files;
    // Empty when the start page was kept.
    std::string startPage;
    // Files that were there before, not written by the gallery, and kept as they were: full
    // paths. A picture whose file or thumbnail was kept is left out of the gallery.
    std::vector<std::string> kept;
};

// Writes the gallery of pictures (decoded in list order; one that cannot be decoded is left out,
// a path listed twice counts once) into galleryFolder (made with "images" and "thumbs" when
// missing), with the viewer's files from viewerFolder. A cancelled run leaves the pictures
// written so far and writes nothing else; so does a file that cannot be written, which ends the
// run with error set. A picture of the list is never written over (error set instead). Files the
// gallery wrote before (its list, CGalleryManifest) are replaced; others only as run's
// confirmReplace allows. Nothing is written through a linked "images" or "thumbs" folder.
SimpleViewerResult WriteSimpleViewerGallery(const SimpleViewerOptions& options,
                                            const std::vector<std::string>& pictures,
                                            const std::string& galleryFolder,
                                            const std::string& viewerFolder,
                                            const SimpleViewerRun& run);

// The start page from the template's text: "$TITLE" becomes the title (as HTML text),
// "#000000" the background and "#ffffff" the text colour ("#RRGGBB"), in that order and
// case-sensitively, and "$GALLERY" the gallery description, so that the page also shows when
// opened from disk, where a browser lets no script read a file beside it.
std::string FillSimpleViewerPage(const std::string& page, const SimpleViewerOptions& options,
                                 const std::string& galleryXml);
