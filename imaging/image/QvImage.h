// The in-memory picture: a header, one pixel buffer kept bottom-up like a Windows DIB (row 0 is
// the last row in memory, rows padded to 4 bytes) with a table of row pointers, and for the
// 8-bit formats the exact 40-byte BITMAPINFO header (+ grey table) that BMP and clipboard
// writers put out as it stands. CqvImageT gives each of the six pixel formats its typed face.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "imaging/image/QvImageHeader.h"
#include "imaging/image/QvPixel.h"

// Method codes of Resize, FitInto and Scale.
enum QvResizeMethod : int
{
    QV_RESIZE_NEAREST = 0,
    QV_RESIZE_BILINEAR = 1,
    QV_RESIZE_BICUBIC = 2,
    QV_RESIZE_HERMITE = 3,
    QV_RESIZE_BOX = 4,
    QV_RESIZE_TRIANGLE = 5,
    QV_RESIZE_BELL = 6,
    QV_RESIZE_BSPLINE = 7,
    QV_RESIZE_LANCZOS3 = 8,
    QV_RESIZE_MITCHELL = 9,
};

// Codes of Rotate.
enum QvRotateCode : unsigned
{
    QV_ROTATE_NONE = 0,
    QV_ROTATE_90 = 1,   // quarter turn clockwise
    QV_ROTATE_270 = 2,  // quarter turn counter-clockwise
    QV_ROTATE_180 = 3,
    QV_MIRROR_LEFT_RIGHT = 4,
    QV_FLIP_TOP_BOTTOM = 5,
};

// Every operation that makes a picture returns a new image owned by the caller, or null when
// it cannot be made (unknown method, rectangle outside, memory exhausted). Operations that
// work on two images do nothing when their pixel formats differ: convert first.
class CqvImage : public CqvImageHeader
{
public:
    ~CqvImage() override;
    CqvImage(const CqvImage&) = delete;
    CqvImage& operator=(const CqvImage&) = delete;

    int PixelFormat() const override;
    int ChannelCount() const;
    int BytesPerChannel() const;
    int BytesPerPixel() const { return m_bitsPerPixel / 8; }
    int BitsPerPixel() const { return m_bitsPerPixel; }
    int GetStride() const { return m_stride; }
    // False when the image has no pixel buffer (0 x 0, or its memory could not be had).
    bool IsValid() const { return m_bits != nullptr; }
    // Set by a decoder that met damage in the file (data cut short or corrupt): the picture
    // holds what could be read, with a fill where the rest would be. Operations that make a
    // new picture do not carry it over; callers look at it right after decoding.
    bool damaged = false;

    unsigned char* GetBits() { return m_bits; }
    const unsigned char* GetBits() const { return m_bits; }
    unsigned char** GetRows() { return m_rows.get(); }
    const unsigned char* const* GetRows() const { return m_rows.get(); }
    unsigned char* Row(int y) { return m_rows[y]; }
    const unsigned char* Row(int y) const { return m_rows[y]; }
    // The little-endian BITMAPINFO (40-byte header, then 1024 bytes of grey table for 8 bits
    // per pixel) describing the buffer; null for the 16-bit formats.
    const unsigned char* GetBitmapInfo() const;
    size_t GetBitmapInfoSize() const { return m_bitmapInfo.size(); }

    // Deep copy of the same format; file-format code 0.
    [[nodiscard]] std::unique_ptr<CqvImage> Clone() const;
    // Writes the picture in the format of the file it came from (BMP, JPEG, PNG, TIFF, GIF);
    // false for any other origin.
    [[nodiscard]] bool SaveInSourceFormat(const std::string& path) const;

    void Paste(const CqvImage* source, int x, int y);
    // Fills the region (x, y, w, h) with that part of the whole source scaled to this image's
    // size; methods 0 to 2 only.
    void StretchFrom(const CqvImage* source, float x, float y, float w, float h, int method);
    void StretchNearest(const CqvImage* source, float sx, float sy, float sw, float sh, int dx,
                        int dy, int dw, int dh);
    void StretchBilinear(const CqvImage* source, float sx, float sy, float sw, float sh, int dx,
                         int dy, int dw, int dh);
    void StretchBicubic(const CqvImage* source, float sx, float sy, float sw, float sh, int dx,
                        int dy, int dw, int dh);

    [[nodiscard]] std::unique_ptr<CqvImage> Crop(int x, int y, int w, int h) const;
    // The only operation that carries the file-format code over.
    [[nodiscard]] std::unique_ptr<CqvImage> Rotate(unsigned code) const;
    [[nodiscard]] std::unique_ptr<CqvImage> Resize(int width, int height, int method) const;
    [[nodiscard]] std::unique_ptr<CqvImage> ResampleFiltered(int width, int height,
                                                             double (*filter)(double),
                                                             double support) const;
    [[nodiscard]] std::unique_ptr<CqvImage> FitInto(int size, bool enlarge, int method) const;
    [[nodiscard]] std::unique_ptr<CqvImage> Scale(float sx, float sy, int method) const;
    // Right and bottom bounds exclusive; all four 0 means the whole image.
    [[nodiscard]] std::unique_ptr<CqvImage> BoxBlur(int radius, int x0, int y0, int x1,
                                                    int y1) const;

    void FlipVertical();
    void SwapRB();
    void Invert();

    // Fills this image from a source of the same size in any of the six formats, by the
    // conversion table (QvImageConvert.h); nothing when the sizes differ.
    void ConvertPixelsFrom(const CqvImage& source);

    // Draws the source rectangle into the destination rectangle of this image with QPainter;
    // interpolation 5 (nearest neighbour) draws unsmoothed, every other mode smooth. 8-bit
    // formats only.
    void Compose(const CqvImage* source, int interpolation, float sx, float sy, float sw, float sh,
                 int dx, int dy, int dw, int dh);

protected:
    CqvImage(int width, int height, int bitsPerPixel);

    // zeroPixels false leaves the pixels as the memory held them (row padding is zero still),
    // for code that writes every pixel before any is read.
    void Allocate(int width, int height, bool zeroPixels);
    void CopyPixelsFrom(const CqvImage& other);
    void FillRectBytes(int x, int y, int w, int h, const void* pixel);

private:
    void BuildBitmapInfo();
    void Release();

    int m_bitsPerPixel;
    std::vector<unsigned char> m_bitmapInfo;
    unsigned char* m_bits = nullptr;
    // The bytes behind m_bits (large buffers are rounded up), which releasing them needs.
    size_t m_capacity = 0;
    std::unique_ptr<unsigned char*[]> m_rows;
    int m_stride = 0;
};

// Asks for a picture whose pixels are not cleared first: for decoders and operations that write
// every pixel before any is read, where clearing tens of megabytes would be wasted work.
struct CqvUnsetPixels
{
};

template <class P>
class CqvImageT : public CqvImage
{
public:
    using PixelType = P;
    using ChannelType = typename P::ChannelType;
    static constexpr int kBitsPerPixel = int(sizeof(P)) * 8;

    // With clear false the pixels still start at zero; clear is kept for the callers' intent.
    CqvImageT(int imageWidth, int imageHeight, bool /*clear*/ = true)
        : CqvImage(imageWidth, imageHeight, kBitsPerPixel)
    {
        Allocate(imageWidth, imageHeight, true);
    }
    // Pixels of unknown value (row padding excepted) that the caller overwrites.
    CqvImageT(int imageWidth, int imageHeight, CqvUnsetPixels)
        : CqvImage(imageWidth, imageHeight, kBitsPerPixel)
    {
        Allocate(imageWidth, imageHeight, false);
    }
    // Converts any of the six formats into this one (the new image's file-format code is 0).
    explicit CqvImageT(const CqvImage& source) : CqvImageT(source.width, source.height, false)
    {
        ConvertPixelsFrom(source);
    }
    CqvImageT(const CqvImageT& other) : CqvImageT(other.width, other.height, false)
    {
        CopyPixelsFrom(other);
    }

    P* Pixels(int y) { return reinterpret_cast<P*>(Row(y)); }
    const P* Pixels(int y) const { return reinterpret_cast<const P*>(Row(y)); }
    P& At(int x, int y) { return Pixels(y)[x]; }
    const P& At(int x, int y) const { return Pixels(y)[x]; }

    // The corner (x, y) must lie inside; the right and bottom edges are clipped.
    void FillRect(int x, int y, int w, int h, P colour) { FillRectBytes(x, y, w, h, &colour); }
    void Fill(P colour) { FillRect(0, 0, width, height, colour); }
};

using CqvImageGray8 = CqvImageT<CqvGrayT<unsigned char>>;
using CqvImageGray16 = CqvImageT<CqvGrayT<unsigned short>>;
using CqvImageColor8 = CqvImageT<CqvColorT<unsigned char>>;
using CqvImageColor16 = CqvImageT<CqvColorT<unsigned short>>;
using CqvImageAlpha8 = CqvImageT<CqvAlphaT<unsigned char>>;
using CqvImageAlpha16 = CqvImageT<CqvAlphaT<unsigned short>>;

// A new image of the given pixel format (1 to 6); null for another code, and null when
// width and height are positive but the pixels cannot be allocated.
[[nodiscard]] std::unique_ptr<CqvImage> CreateImage(int pixelFormat, int width, int height,
                                                    bool clear = true);
// CreateImage with pixels of unknown value (CqvUnsetPixels), for callers that write them all.
[[nodiscard]] std::unique_ptr<CqvImage> CreateUnsetImage(int pixelFormat, int width, int height);
