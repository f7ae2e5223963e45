// Storage of the image model: allocation with overflow checks, the BITMAPINFO bytes, copies.
#include "imaging/image/QvImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace {

void PutLE32(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void PutLE16(unsigned char* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

int FormatFromBits(int bitsPerPixel)
{
    switch (bitsPerPixel) {
        case 8:
            return QV_PIXEL_GRAY8;
        case 16:
            return QV_PIXEL_GRAY16;
        case 24:
            return QV_PIXEL_COLOR8;
        case 48:
            return QV_PIXEL_COLOR16;
        case 32:
            return QV_PIXEL_ALPHA8;
        case 64:
            return QV_PIXEL_ALPHA16;
        default:
            return QV_PIXEL_UNKNOWN;
    }
}

}  // namespace

CqvImage::CqvImage(int width, int height, int bitsPerPixel) : m_bitsPerPixel(bitsPerPixel)
{
    this->width = width;
    this->height = height;
    pixelFormat = FormatFromBits(bitsPerPixel);
}

CqvImage::~CqvImage() { Release(); }

void CqvImage::Release()
{
    m_rows.reset();
    std::free(m_bits);
    m_bits = nullptr;
    m_stride = 0;
}

int CqvImage::PixelFormat() const { return FormatFromBits(m_bitsPerPixel); }

int CqvImage::ChannelCount() const
{
    switch (PixelFormat()) {
        case QV_PIXEL_GRAY8:
        case QV_PIXEL_GRAY16:
            return 1;
        case QV_PIXEL_COLOR8:
        case QV_PIXEL_COLOR16:
            return 3;
        default:
            return 4;
    }
}

int CqvImage::BytesPerChannel() const { return m_bitsPerPixel / 8 / ChannelCount(); }

const unsigned char* CqvImage::GetBitmapInfo() const
{
    return m_bitmapInfo.empty() ? nullptr : m_bitmapInfo.data();
}

void CqvImage::Allocate(int w, int h, bool /*clear: the buffer always starts at zero*/)
{
    Release();
    width = 0;
    height = 0;
    const bool hasBitmapInfo = m_bitsPerPixel == 8 || m_bitsPerPixel == 24 || m_bitsPerPixel == 32;
    if (w > 0 && h > 0) {
        const uint64_t stride = (uint64_t(m_bitsPerPixel / 8) * uint64_t(w) + 3) & ~uint64_t(3);
        uint64_t bytes = 0;
        // A picture the BITMAPINFO cannot describe (its image size is 32 bits) or whose size
        // overflows is treated like exhausted memory: the image stays empty.
        const uint64_t limit = hasBitmapInfo ? std::numeric_limits<uint32_t>::max()
                                             : uint64_t(std::numeric_limits<ptrdiff_t>::max());
        const bool fits = stride <= uint64_t(std::numeric_limits<int>::max()) &&
                          !__builtin_mul_overflow(stride, uint64_t(h), &bytes) && bytes <= limit;
        if (fits) {
            // calloc: pixels start at zero without touching the pages of large blocks.
            m_bits = static_cast<unsigned char*>(std::calloc(size_t(bytes), 1));
            m_rows.reset(new (std::nothrow) unsigned char*[size_t(h)]);
        }
        if (m_bits && m_rows) {
            width = w;
            height = h;
            m_stride = int(stride);
            for (int r = 0; r < h; ++r) m_rows[r] = m_bits + size_t(h - 1 - r) * stride;
        } else {
            Release();
        }
    }
    if (hasBitmapInfo) BuildBitmapInfo();
}

void CqvImage::BuildBitmapInfo()
{
    const bool grey = m_bitsPerPixel == 8;
    m_bitmapInfo.assign(grey ? 40 + 256 * 4 : 40, 0);
    unsigned char* p = m_bitmapInfo.data();
    PutLE32(p + 0, 40);
    PutLE32(p + 4, uint32_t(width));
    PutLE32(p + 8, uint32_t(height));
    PutLE16(p + 12, 1);
    PutLE16(p + 14, uint16_t(m_bitsPerPixel));
    PutLE32(p + 16, 0);
    PutLE32(p + 20, uint32_t(uint64_t(m_stride) * uint64_t(height)));
    PutLE32(p + 32, grey ? 256 : 0);
    if (grey) {
        for (int i = 0; i < 256; ++i) {
            unsigned char* e = p + 40 + 4 * i;
            e[0] = e[1] = e[2] = uint8_t(i);
        }
    }
}

void CqvImage::CopyPixelsFrom(const CqvImage& other)
{
    if (!m_bits || !other.m_bits || other.m_bitsPerPixel != m_bitsPerPixel ||
        other.width != width || other.height != height)
        return;
    std::memcpy(m_bits, other.m_bits, size_t(m_stride) * size_t(height));
}

CqvImage* CqvImage::Clone() const
{
    CqvImage* copy = CreateImage(PixelFormat(), width, height, false);
    if (copy) copy->CopyPixelsFrom(*this);
    return copy;
}

void CqvImage::FillRectBytes(int x, int y, int w, int h, const void* pixel)
{
    if (!m_bits || x < 0 || y < 0 || x >= width || y >= height || w <= 0 || h <= 0) return;
    const int bpp = BytesPerPixel();
    const int right = int(std::min<int64_t>(width, int64_t(x) + w));
    const int bottom = int(std::min<int64_t>(height, int64_t(y) + h));
    unsigned char* first = m_rows[y] + size_t(x) * bpp;
    for (int i = 0; i < right - x; ++i) std::memcpy(first + size_t(i) * bpp, pixel, bpp);
    const size_t span = size_t(right - x) * bpp;
    for (int r = y + 1; r < bottom; ++r) std::memcpy(m_rows[r] + size_t(x) * bpp, first, span);
}

CqvImage* CreateImage(int pixelFormat, int width, int height, bool clear)
{
    CqvImage* image = nullptr;
    switch (pixelFormat) {
        case QV_PIXEL_GRAY8:
            image = new (std::nothrow) CqvImageGray8(width, height, clear);
            break;
        case QV_PIXEL_GRAY16:
            image = new (std::nothrow) CqvImageGray16(width, height, clear);
            break;
        case QV_PIXEL_COLOR8:
            image = new (std::nothrow) CqvImageColor8(width, height, clear);
            break;
        case QV_PIXEL_COLOR16:
            image = new (std::nothrow) CqvImageColor16(width, height, clear);
            break;
        case QV_PIXEL_ALPHA8:
            image = new (std::nothrow) CqvImageAlpha8(width, height, clear);
            break;
        case QV_PIXEL_ALPHA16:
            image = new (std::nothrow) CqvImageAlpha16(width, height, clear);
            break;
        default:
            return nullptr;
    }
    if (image && width > 0 && height > 0 && !image->IsValid()) {
        delete image;
        return nullptr;
    }
    return image;
}
