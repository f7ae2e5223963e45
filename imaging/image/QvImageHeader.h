// The description of a picture without its pixels: size, the file format it came from and its
// pixel format. Loaders fill it from a file's header; every in-memory image starts with one.
#pragma once

#include <cstdint>

// File-format codes: where a picture came from, so that it can be written back the same way.
enum QvFileFormat : int32_t
{
    QV_FILE_NONE = 0,
    QV_FILE_BMP = 1,
    QV_FILE_JPEG = 2,
    QV_FILE_PNG = 3,
    QV_FILE_TIFF = 4,
    QV_FILE_GIF = 5,
    QV_FILE_RAW = 6,
    QV_FILE_PNM = 7,
    QV_FILE_PSD = 8,
};

// Pixel-format codes, one per image class (see QvImage.h).
enum QvPixelFormat : int32_t
{
    QV_PIXEL_UNKNOWN = 0,
    QV_PIXEL_GRAY8 = 1,
    QV_PIXEL_GRAY16 = 2,
    QV_PIXEL_COLOR8 = 3,
    QV_PIXEL_COLOR16 = 4,
    QV_PIXEL_ALPHA8 = 5,
    QV_PIXEL_ALPHA16 = 6,
};

class CqvImageHeader
{
public:
    CqvImageHeader() = default;
    CqvImageHeader(const CqvImageHeader&) = default;
    CqvImageHeader& operator=(const CqvImageHeader&) = default;
    // Virtual so that an image deleted through any of its bases releases its pixels.
    virtual ~CqvImageHeader() = default;

    // The stored code here; images answer from their pixel type.
    virtual int PixelFormat() const { return pixelFormat; }

    int32_t width = 0;
    int32_t height = 0;
    int32_t fileFormat = QV_FILE_NONE;
    int32_t pixelFormat = QV_PIXEL_UNKNOWN;
};
