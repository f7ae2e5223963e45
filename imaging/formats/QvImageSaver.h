// The common base of the five picture writers (JPEG, BMP, TIFF, PNG, GIF). They all write
// through CqvSaveTarget: a temporary file beside the picture, renamed over it when done.
#pragma once

#include "framework/SaveTarget.h"

#include <memory>
#include <string>

class CqvImage;

// A saver is a value object holding a few options; Save writes one picture to one file.
// Savers never convert pixel formats (except GIF, which reduces any picture to a palette): a
// format the writer does not take is refused with false before any file is touched.
class CqvImageSaver
{
public:
    CqvImageSaver() = default;
    virtual ~CqvImageSaver() = default;

    // True when the whole file was written. The picture's file is replaced only by a complete
    // file: on any failure an existing file at path is left as it was and nothing new stays
    // behind. False for a null or pixel-less image.
    [[nodiscard]] virtual bool Save(const CqvImage* image, const std::string& path) = 0;

    // Writes the picture into a replacement the caller has just opened and commits (or
    // discards) itself, for a file that is built in more steps than the pixels and must
    // replace its target once. True when the whole picture is in the temporary file.
    [[nodiscard]] bool SaveInto(const CqvImage* image, platform::AtomicFile& file);

protected:
    // The file Save writes: path's own replacement, or the caller's during SaveInto.
    platform::AtomicFile* Into() const { return m_into; }

private:
    platform::AtomicFile* m_into = nullptr;
};

// A new saver with default options for a file-format code (1 BMP, 2 JPEG, 3 PNG, 4 TIFF,
// 5 GIF); null for any other code. The caller owns it.
[[nodiscard]] std::unique_ptr<CqvImageSaver> CreateImageSaver(int fileFormat);

// Writes the image with the saver of its own file-format code at default options; false
// without writing for a code that has no saver (none, raw, PNM, PSD).
[[nodiscard]] bool SaveImageInSourceFormat(const CqvImage* image, const std::string& path);
