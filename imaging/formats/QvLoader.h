// The abstract base of the picture decoders, one per file format. The loader registry owns one
// of each, asks them in a fixed order whether they can read a file, and lets the first that
// accepts it describe or decode the picture.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageHeader.h"

// Beyond this many pixels a header is taken as damaged rather than as a picture to allocate
// (each row costs a row pointer even when the file holds no data for it).
inline constexpr uint64_t kMaxLoadPixels = uint64_t(1) << 28;

class CqvLoader
{
public:
    CqvLoader() = default;
    virtual ~CqvLoader() = default;
    CqvLoader(const CqvLoader&) = delete;
    CqvLoader& operator=(const CqvLoader&) = delete;

    // Reads the few bytes of the file's signature; false when it does not match or the file
    // cannot be opened. Never throws.
    virtual bool CanRead(const std::string& path) = 0;
    // Fills and returns the caller's header; file-format code 0 on any failure.
    virtual CqvImageHeader& ReadHeader(CqvImageHeader& header, const std::string& path) = 0;
    // Decodes into a new image owned by the caller, with fileFormat set to the loader's code;
    // null on failure or when cancelled. fast and sizeHint are hints most loaders ignore.
    [[nodiscard]] virtual std::unique_ptr<CqvImage> Load(const std::string& path, bool fast,
                                                         int sizeHint) = 0;

    // Set from another thread while a decode runs; loaders that test it stop and return null.
    std::atomic<bool> cancelRequested{false};
    // Keep the alpha channel instead of flattening it onto the matte colour.
    bool keepAlpha = false;
    // Background onto which transparency is flattened: blue, green, red.
    unsigned char matte[3] = {0, 0, 0};
};

// The shared fallback decoder for files the format's own decoder does not handle: any format
// Qt's image readers know, decoded into an 8-bit colour image (pixel format 3) marked as JPEG;
// null when nothing can read the file.
[[nodiscard]] std::unique_ptr<CqvImage> LoadWithGdiPlus(const std::string& path);
