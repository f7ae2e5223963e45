// Storage of the image model: allocation with overflow checks, the BITMAPINFO bytes, copies.
#include "imaging/image/QvImage.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/ByteReader.h"

namespace {

void PutLE32(unsigned char* p, uint32_t v) { platform::Store32(p, v, true); }

void PutLE16(unsigned char* p, uint16_t v) { platform::Store16(p, v, true); }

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

// AddressSanitizer watches the edges of what malloc gives, not of mapped memory: under it every
// buffer comes from malloc.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLargeBuffers = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMapLargeBuffers = false;
#else
constexpr bool kMapLargeBuffers = true;
#endif
#else
constexpr bool kMapLargeBuffers = true;
#endif

// Where pixel buffers come from. A fresh buffer of tens of megabytes reaches the program page
// by page, each 4 KB page faulted in and cleared by the kernel on its first write: for a
// 24-megapixel picture a large part of the time of decoding a JPEG into it, and on virtual
// machines more than the decoding itself. Large buffers are therefore mapped in 2 MB steps,
// aligned to 2 MB and marked for transparent huge pages: one fault per 2 MB. Small buffers come
// from malloc, whose free lists serve them well.
class CPixelMemory
{
public:
    // A buffer of at least bytes, cleared when zero is set; capacity is what it really holds
    // (what Put needs back). Null when memory is exhausted.
    static unsigned char* Get(size_t bytes, bool zero, size_t& capacity)
    {
        if (bytes < kLargeBytes) {
            capacity = bytes;
            return static_cast<unsigned char*>(zero ? std::calloc(bytes, 1) : std::malloc(bytes));
        }
        // Mapped pages come cleared, whatever zero asks.
        return Map(bytes, capacity);
    }

    static void Put(unsigned char* buffer, size_t capacity)
    {
        if (!buffer) return;
        if (capacity < kLargeBytes)
            std::free(buffer);
        else
            Unmap(buffer, capacity);
    }

private:
    static constexpr size_t kHugePage = size_t(2) << 20;
    static constexpr size_t kLargeBytes = size_t(4) << 20;

    static unsigned char* Map(size_t bytes, size_t& capacity)
    {
        if (!kMapLargeBuffers) {
            capacity = bytes;
            return static_cast<unsigned char*>(std::calloc(bytes, 1));
        }
        if (bytes > SIZE_MAX - 2 * kHugePage) return nullptr;
        const size_t size = (bytes + kHugePage - 1) & ~(kHugePage - 1);
        // One huge page more than needed, so that the buffer can start on a 2 MB boundary.
        const size_t span = size + kHugePage;
        void* mapped =
            ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return nullptr;
        const uintptr_t start = reinterpret_cast<uintptr_t>(mapped);
        const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
        if (aligned > start) ::munmap(mapped, aligned - start);
        const size_t tail = span - (aligned - start) - size;
        if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
        // Only advice: without transparent huge pages the buffer simply has small pages.
        (void)::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
        capacity = size;
        return reinterpret_cast<unsigned char*>(aligned);
    }

    static void Unmap(unsigned char* buffer, size_t capacity)
    {
        if (kMapLargeBuffers)
            ::munmap(buffer, capacity);
        else
            std::free(buffer);
    }
};

template <class Image>
std::unique_ptr<CqvImage> NewImage(int width, int height, bool zeroPixels)
{
    if (zeroPixels) return std::unique_ptr<CqvImage>(new (std::nothrow) Image(width, height));
    return std::unique_ptr<CqvImage>(new (std::nothrow) Image(width, height, CqvUnsetPixels{}));
}

std::unique_ptr<CqvImage> MakeImage(int pixelFormat, int width, int height, bool zeroPixels)
{
    std::unique_ptr<CqvImage> image;
    switch (pixelFormat) {
        case QV_PIXEL_GRAY8:
            image = NewImage<CqvImageGray8>(width, height, zeroPixels);
            break;
        case QV_PIXEL_GRAY16:
            image = NewImage<CqvImageGray16>(width, height, zeroPixels);
            break;
        case QV_PIXEL_COLOR8:
            image = NewImage<CqvImageColor8>(width, height, zeroPixels);
            break;
        case QV_PIXEL_COLOR16:
            image = NewImage<CqvImageColor16>(width, height, zeroPixels);
            break;
        case QV_PIXEL_ALPHA8:
            image = NewImage<CqvImageAlpha8>(width, height, zeroPixels);
            break;
        case QV_PIXEL_ALPHA16:
            image = NewImage<CqvImageAlpha16>(width, height, zeroPixels);
            break;
        default:
            return nullptr;
    }
    if (image && width > 0 && height > 0 && !image->IsValid()) return nullptr;
    return image;
}

}  // namespace

CqvImage::CqvImage(int imageWidth, int imageHeight, int bitsPerPixel) : m_bitsPerPixel(bitsPerPixel)
{
    width = imageWidth;
    height = imageHeight;
    pixelFormat = FormatFromBits(bitsPerPixel);
}

CqvImage::~CqvImage() { Release(); }

void CqvImage::Release()
{
    m_rows.reset();
    CPixelMemory::Put(m_bits, m_capacity);
    m_bits = nullptr;
    m_capacity = 0;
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

void CqvImage::Allocate(int w, int h, bool zeroPixels)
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
            m_bits = CPixelMemory::Get(size_t(bytes), zeroPixels, m_capacity);
            m_rows.reset(new (std::nothrow) unsigned char*[size_t(h)]);
        }
        if (m_bits && m_rows) {
            width = w;
            height = h;
            m_stride = int(stride);
            for (int r = 0; r < h; ++r) m_rows[r] = m_bits + size_t(h - 1 - r) * stride;
            // The padding at the end of each row is never a pixel, but writers put whole rows
            // out: it must not carry what the memory held before.
            const size_t used = size_t(m_bitsPerPixel / 8) * size_t(w);
            if (!zeroPixels && used < stride)
                for (int r = 0; r < h; ++r) std::memset(m_rows[r] + used, 0, stride - used);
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

std::unique_ptr<CqvImage> CqvImage::Clone() const
{
    std::unique_ptr<CqvImage> copy = CreateUnsetImage(PixelFormat(), width, height);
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

std::unique_ptr<CqvImage> CreateImage(int pixelFormat, int width, int height, bool /*clear*/)
{
    return MakeImage(pixelFormat, width, height, true);
}

std::unique_ptr<CqvImage> CreateUnsetImage(int pixelFormat, int width, int height)
{
    return MakeImage(pixelFormat, width, height, false);
}
