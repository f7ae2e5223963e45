/*
 * Builds a web gallery folder from a list of pictures: each is decoded, turned upright, saved in a
 * reduced size with a square thumbnail, and entered in an XML description. The description is
 * written once the pictures are done, and its text is also embedded in the start page filled from
 * a template. Before a file is written, its path is checked against the manifest of earlier runs
 * and, if need be, put to the user. Once the manifest is loaded, every way out of the run saves
 * it, so a later run knows which files it may replace.
 */
#include "main/publishing/SimpleViewerGallery.h"

#include <tinyxml2.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <iterator>
#include <set>
#include <utility>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/QvSerializer.h"
#include "framework/StringUtils.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/image/QvImage.h"
#include "main/core/FileHelpers.h"
#include "main/core/UprightPicture.h"
#include "main/metadata/exif/ExifFile.h"
#include "main/publishing/ExportPictures.h"
#include "main/publishing/GalleryManifest.h"
#include "main/publishing/GalleryStyle.h"
#include "main/publishing/WebColor.h"
#include "main/publishing/WebGalleryEscape.h"
#include "resources/TextIds.h"
#include "platform/FileContents.h"

// The last value in each call equals the member's initialiser in the header; a default changed in
// one place has to be changed in the other.
void SimpleViewerOptions::Bind(CqvSerializer& settings)
{
    settings.BindColor(kSection, "Color Background", &backgroundColor, 0x191919);
    settings.BindColor(kSection, "Color Text", &textColor, 0xFFFFFF);
    settings.BindColor(kSection, "Color Frame", &frameColor, 0x555555);
    settings.BindInt(kSection, "Frame Size", &frameSize, 1);
    settings.BindInt(kSection, "Image Size", &imageSize, 640);
    settings.BindInt(kSection, "Thumbnails Rows", &thumbnailRows, 5);
    settings.BindInt(kSection, "Thumbnails Columns", &thumbnailColumns, 4);
    settings.BindInt(kSection, "Thumbnails Position", &thumbnailPosition, 0);
    settings.BindInt(kSection, "Thumbnails Orientation", &thumbnailOrientation, 0);
    settings.BindBool(kSection, "Sharpen", &sharpen, true);
    settings.BindInt(kSection, "Stage Padding", &stagePadding, 35);
    settings.BindString(kSection, "Title", &title, "lumbra");
    settings.BindString(kSection, "Output Folder", &outputFolder, "");
    jpeg.Bind(settings);
    ::Bind(settings, WebGalleryDlgOptions::kUpload, &upload);
}

std::string SimpleViewerFolder() { return GetInstallFolder() + "simpleviewer/"; }

const std::vector<std::string>& SimpleViewerFiles()
{
    static const std::vector<std::string> files = {"viewer.js", "viewer.css"};
    return files;
}

bool HasSimpleViewerFiles(const std::string& folder)
{
    // Names are appended to folder as they are, so it must already end with "/".
    for (const std::string& name : SimpleViewerFiles())
        if (!FileExists(folder + name)) return false;
    // The start page is checked apart from the list because it is a template to be filled, not a
    // file to be copied.
    return FileExists(folder + "index.html");
}

std::string SimpleViewerXmlColor(uint32_t color)
{
    // Red is in the lowest byte and is printed first: 0x00112233 gives "0x332211". The text takes
    // 8 characters and its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "0x%02x%02x%02x", color & 0xFF, (color >> 8) & 0xFF,
                  (color >> 16) & 0xFF);
    return text;
}

namespace {

// Indexed by thumbnailPosition, so the order must follow the numbers given at that option.
const char* const kPositions[] = {"left", "right", "top", "bottom"};

// The square thumbnail: the largest centred square of the picture, drawn into 45 x 45.
std::unique_ptr<CqvImage> MakeSquareThumbnail(const CqvImage& image)
{
    // A picture of 640 x 480 gives a side of 480 with x = 80 and y = 0, so 80 columns are cut from
    // the left and from the right.
    const int side = std::min(image.width, image.height);
    const int x = (image.width - side) / 2;
    const int y = (image.height - side) / 2;
    std::unique_ptr<CqvImage> square = image.Crop(x, y, side, side);
    if (!square) return nullptr;
    return square->Resize(kSimpleViewerThumbnailSize, kSimpleViewerThumbnailSize,
                          QV_RESIZE_BILINEAR);
}

std::string ReadText(const std::string& path, bool& ok)
{
    std::optional<std::string> text = platform::ReadFileContents(path);
    // Tells an empty file, which is read successfully, from one that could not be read; both
    // return an empty string.
    ok = text.has_value();
    return text ? std::move(*text) : std::string();
}

}  // namespace

std::string FillSimpleViewerPage(const std::string& page, const SimpleViewerOptions& options,
                                 const std::string& galleryXml)
{
    // The description sits in a script block of type text/xml: only "</" could end it, and the
    // XML writer leaves none outside its own end tags, which the block's reader needs as they
    // are; "<\/" keeps every one of them inside the block, and the viewer puts them back.
    std::string data = galleryXml;
    // Turns "</image>" into "<\/image>", for example. It is done once, before the loop, as the
    // same text goes in at every "$GALLERY".
    ReplaceAll(data, "</", "<\\/");
    std::string result;
    size_t start = 0;
    while (start < page.size()) {
        size_t end = page.find('\n', start);
        // A last line without a line feed ends at the end of the page; start then passes
        // page.size() and the loop stops.
        if (end == std::string::npos) end = page.size();
        std::string line = page.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The description goes in last and untouched: a caption may hold "$TITLE" or
        // "#ffffff", and a title "$GALLERY".
        size_t from = 0;
        // Cuts the line at each "$GALLERY" and replaces the other marks only in the pieces
        // between. The piece after the last mark runs to the end of the line, and a line without
        // the mark is a single piece.
        while (true) {
            const size_t mark = line.find("$GALLERY", from);
            std::string piece = line.substr(from, mark == std::string::npos ? mark : mark - from);
            ReplaceAll(piece, "$TITLE", HtmlText(options.title));
            ReplaceAll(piece, "#000000", ColorToWebText(options.backgroundColor, "#", true));
            ReplaceAll(piece, "#ffffff", ColorToWebText(options.textColor, "#", true));
            result += piece;
            if (mark == std::string::npos) break;
            result += data;
            // 8 is the length of "$GALLERY"; the search goes on behind the mark in the template
            // line, so the inserted description is never searched.
            from = mark + 8;
        }
        // Every line gets CR LF, whichever ending the template had, since a CR at the end was
        // removed above.
        result += "\r\n";
        start = end + 1;
    }
    return result;
}

SimpleViewerResult WriteSimpleViewerGallery(const SimpleViewerOptions& options,
                                            const std::vector<std::string>& pictures,
                                            const std::string& galleryFolder,
                                            const std::string& viewerFolder,
                                            const SimpleViewerRun& run)
{
    SimpleViewerResult result;
    std::string folder = galleryFolder;
    // File and folder names are appended straight to folder below, so it needs its trailing
    // separator.
    AppendBackslash(folder);
    // Checked before the folders are made: making one would already go through the link.
    for (const char* sub : {"images", "thumbs"}) {
        const std::string linked = GalleryLinkedFolder(folder, sub);
        if (!linked.empty()) {
            result.failed = true;
            result.error = FormatResString(IDS_GALLERY_FOLDER_IS_LINK, linked);
            return result;
        }
    }
    (void)CreateFolderTree(folder + "images");
    (void)CreateFolderTree(folder + "thumbs");
    // The callback may be empty; the run then cannot be cancelled.
    const auto cancelled = [&] { return run.cancelled && run.cancelled(); };

    // What the gallery wrote before is its own to replace; anything else at one of its names
    // is the user's and goes only at their word. The list is kept whatever the end of the run.
    CGalleryManifest manifest(folder);
    // Leaves without finish(), so a list that could not be loaded is not saved over. No gallery
    // file has been written yet.
    if (!manifest.Load(&result.error)) {
        result.failed = true;
        return result;
    }
    bool replaceAll = false, keepAll = false;
    // A free path, or one the gallery owns, passes without a question. Otherwise Yes and No hold
    // for this one file, while YesToAll and NoToAll settle the rest of the run through the two
    // flags. The user is shown the path below the folder, such as "images/a.jpg". Each refusal
    // adds the path to result.kept.
    const auto mayWrite = [&](const std::string& path) {
        if (!GalleryPathTaken(path) || manifest.Owns(path) || replaceAll) return true;
        GalleryOverwriteAnswer answer = GalleryOverwriteAnswer::No;
        if (!keepAll && run.confirmReplace) answer = run.confirmReplace(path.substr(folder.size()));
        if (answer == GalleryOverwriteAnswer::YesToAll) replaceAll = true;
        if (answer == GalleryOverwriteAnswer::NoToAll) keepAll = true;
        if (answer == GalleryOverwriteAnswer::Yes || answer == GalleryOverwriteAnswer::YesToAll)
            return true;
        result.kept.push_back(path);
        return false;
    };
    // To be called only after a file was written successfully: it makes the file the gallery's own
    // for later runs and puts it in the list of written files.
    const auto written = [&](const std::string& path) {
        manifest.Add(path);
        result.files.push_back(path);
    };
    // Every return from here on goes through this, so the files written before a failure or a
    // cancel are still recorded. An error in saving the list is reported only when no earlier one
    // is set, which keeps the first cause.
    const auto finish = [&] {
        if (result.xmlWritten) manifest.MarkComplete();
        std::string listError;
        if (!manifest.Save(&listError) && !result.failed) {
            result.failed = true;
            result.error = listError;
        }
        return result;
    };

    tinyxml2::XMLDocument document;
    document.InsertEndChild(document.NewDeclaration("xml version=\"1.0\""));
    tinyxml2::XMLElement* root = document.NewElement("simpleviewer_data");
    document.InsertEndChild(root);
    root->SetAttribute("maxImageDimension", options.imageSize);
    root->SetAttribute("textColor", SimpleViewerXmlColor(options.textColor).c_str());
    root->SetAttribute("frameColor", SimpleViewerXmlColor(options.frameColor).c_str());
    root->SetAttribute("bgColor", SimpleViewerXmlColor(options.backgroundColor).c_str());
    root->SetAttribute("frameWidth", options.frameSize);
    root->SetAttribute("stagePadding", options.stagePadding);
    root->SetAttribute("thumbnailRows", options.thumbnailRows);
    root->SetAttribute("thumbnailColumns", options.thumbnailColumns);
    // The clamp keeps a setting outside the table from reading past it: 7 gives "bottom", -1 gives
    // "left".
    root->SetAttribute("navPosition", kPositions[std::clamp(options.thumbnailPosition, 0, 3)]);
    root->SetAttribute("navDirection", options.thumbnailOrientation == 1 ? "RTL" : "LTR");
    root->SetAttribute("title", options.title.c_str());

    // The pictures published, by identity: none of them is ever written over.
    std::set<std::pair<dev_t, ino_t>> sources;
    for (const std::string& path : pictures) {
        struct stat info
        {
        };
        // stat follows links, so a listed link is entered as the file it points to. A path that
        // cannot be read is left out of the set.
        if (::stat(path.c_str(), &info) == 0) sources.insert({info.st_dev, info.st_ino});
    }
    // A link at a target is replaced, never written through: only the file itself counts.
    const auto isSource = [&sources](const std::string& path) {
        struct stat info
        {
        };
        // Comparing device and inode also finds a source reached by another path or a hard link. A
        // target that does not exist yet makes lstat fail and counts as no source.
        return ::lstat(path.c_str(), &info) == 0 && sources.count({info.st_dev, info.st_ino}) != 0;
    };

    CqvImageLoader loader;
    CqvSaverJPEG saver;
    saver.quality = ExportJpegQuality(options.jpeg);
    CExportNames names;
    for (const std::string& path : pictures) {
        if (cancelled()) break;
        // A repeated path is passed over before the step call, so progress counts each path once.
        if (!names.FirstTime(path)) continue;
        // The size handed to the decoder is at least 1, even when the setting is 0 or negative.
        std::unique_ptr<CqvImage> image =
            DecodeForExport(loader, path, std::max(options.imageSize, 1), run.cancelled);
        // A picture that cannot be turned is dropped like one that cannot be decoded; the run goes
        // on with the next.
        if (image && !TurnUpright(image, path)) image.reset();
        std::unique_ptr<CqvImage> picture, thumbnail;
        if (image) {
            // The thumbnail is made from the upright image and not from the reduced picture, so
            // the sharpening does not reach it.
            picture = FitForExport(*image, options.imageSize, options.sharpen);
            thumbnail = MakeSquareThumbnail(*image);
        }
        // Asked again because the cancel may have come during the decode or the resizing; nothing
        // of this picture is written then.
        if (picture && thumbnail && !cancelled()) {
            CExifFile exif;
            const std::string caption = exif.Load(path) ? exif.GetUserComment() : std::string();
            // One name serves both folders, and it is what the description lists. It is taken only
            // here, so a picture that could not be decoded uses up none.
            const std::string name = names.Take(path) + ".jpg";
            const std::string picturePath = folder + "images/" + name;
            const std::string thumbnailPath = folder + "thumbs/" + name;
            int reason = 0;
            // Both targets are checked before either is written, and ahead of mayWrite, so that
            // not even YesToAll lets a published picture be replaced.
            for (const std::string* target : {&picturePath, &thumbnailPath})
                if (isSource(*target)) {
                    result.failed = true;
                    result.error = FormatResString(IDS_GALLERY_SOURCE_IN_GALLERY, *target);
                    return finish();
                }
            // A picture whose file or thumbnail stays the user's is left out of the gallery.
            if (!mayWrite(picturePath) || !mayWrite(thumbnailPath)) {
                // The continue skips the step call at the end of the loop, so it is made here.
                if (run.step) run.step();
                continue;
            }
            if (!SaveGalleryJpeg(saver, picture.get(), picturePath, reason)) {
                result.failed = true;
                result.error = GalleryWriteError(picturePath, reason);
                return finish();
            }
            // Recorded before the thumbnail is tried: if that fails, the picture is already in the
            // list and the next run may replace it without asking.
            written(picturePath);
            if (!SaveGalleryJpeg(saver, thumbnail.get(), thumbnailPath, reason)) {
                result.failed = true;
                result.error = GalleryWriteError(thumbnailPath, reason);
                return finish();
            }
            written(thumbnailPath);
            // Added only after both files were written, so the description names no picture whose
            // saving failed or was refused.
            tinyxml2::XMLElement* element = root->InsertNewChildElement("image");
            element->InsertNewChildElement("filename")->SetText(name.c_str());
            // The caption goes in raw; tinyxml2 escapes characters such as "&" and "<" when the
            // document is printed.
            element->InsertNewChildElement("caption")->SetText(caption.c_str());
        }
        if (run.step) run.step();
    }
    // Reached after the break above and also when the cancel came during the last picture. No
    // description or start page is written, but the list is saved.
    if (cancelled()) {
        result.cancelled = true;
        return finish();
    }

    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // Copied because the printer owns its buffer; the same text goes into "gallery.xml" and into
    // the start page.
    const std::string xml = printer.CStr();
    const std::string xmlPath = folder + "gallery.xml";
    int reason = 0;
    if (mayWrite(xmlPath)) {
        if (!WriteGalleryFile(xmlPath, xml, reason)) {
            result.failed = true;
            result.error = GalleryWriteError(xmlPath, reason);
            return finish();
        }
        written(xmlPath);
    }
    result.xmlWritten = true;

    // A viewer file missing from the installation is passed over (the window says so before
    // the run); one that cannot be written ends it.
    for (const std::string& name : SimpleViewerFiles()) {
        // The file's presence is tested first, so the user is not asked about replacing a file
        // that has no source to copy.
        if (!FileExists(viewerFolder + name) || !mayWrite(folder + name)) continue;
        if (!CopyGalleryFile(viewerFolder + name, folder + name, reason)) {
            result.failed = true;
            result.error = GalleryWriteError(folder + name, reason);
            return finish();
        }
        written(folder + name);
    }
    bool read = false;
    const std::string page = ReadText(viewerFolder + "index.html", read);
    const std::string startPage = folder + "index.html";
    // A start page kept by the user is not a failure: the pictures and the description stay as
    // written.
    if (!mayWrite(startPage)) return finish();
    if (!WriteGalleryFile(startPage, read ? FillSimpleViewerPage(page, options, xml) : "",
                          reason)) {
        result.failed = true;
        result.error = GalleryWriteError(startPage, reason);
        return finish();
    }
    // Set only after the write succeeded, so a path here stands for a page written by this run.
    result.startPage = startPage;
    written(startPage);
    return finish();
}
