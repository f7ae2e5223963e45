// The pixel-format conversion table, one kernel per pair of formats.
#include "imaging/image/QvImageConvert.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "imaging/image/QvPixelDispatch.h"

using namespace qvimaging;

namespace {

// Changes one channel's bit depth. Widening by 257 repeats the byte in both halves, so 0xAB
// becomes 0xABAB and 255 reaches the full 65535; narrowing by the shift then gives back exactly
// the byte that was widened.
template <class From, class To>
inline To Depth(From v)
{
    if constexpr (sizeof(From) == sizeof(To)) {
        return To(v);
    } else if constexpr (sizeof(From) == 1) {
        return To(v * 257u);
    } else {
        return To(v >> 8);
    }
}

// On 16-bit channels; white would give 65536, hence the limit.
inline uint32_t Luminance16(uint32_t r, uint32_t g, uint32_t b)
{
    // The sum must stay unsigned: for white it is 2147532799, beyond a signed 32-bit int but
    // within uint32_t.
    const uint32_t l = (9798u * r + 19235u * g + 3736u * b + 16384u) >> 15;
    return l > 65535u ? 65535u : l;
}

// Three look-ups, two additions and a shift per pixel for 8-bit colour to 8-bit grey.
struct Luminance8Tables
{
    int red[256], green[256], blue[256];
    Luminance8Tables()
    {
        for (int k = 0; k < 256; ++k) {
            red[k] = 9798 * k;
            green[k] = 19235 * k;
            // The rounding half sits in the blue table, so it is added once per pixel. White sums
            // to 8372479, which shifts down to 255, so this path needs no limit.
            blue[k] = 16384 + 3736 * k;
        }
    }
};

// NS and ND are the channels per pixel, stored blue, green, red, then alpha. The loops run over
// the target's size, so the caller must have checked that the source matches it.
template <class TS, int NS, class TD, int ND>
void ConvertKernel(const CqvImage& src, CqvImage& dst)
{
    const int w = dst.width;
    if constexpr (ND == 1 && NS > 1 && sizeof(TS) == 1 && sizeof(TD) == 1) {
        const Luminance8Tables t;
        for (int y = 0; y < dst.height; ++y) {
            const uint8_t* s = src.Row(y);
            uint8_t* d = dst.Row(y);
            for (int x = 0; x < w; ++x, s += NS)
                d[x] = uint8_t((t.blue[s[0]] + t.green[s[1]] + t.red[s[2]]) >> 15);
        }
        return;
    }
    for (int y = 0; y < dst.height; ++y) {
        const TS* s = reinterpret_cast<const TS*>(src.Row(y));
        TD* d = reinterpret_cast<TD*>(dst.Row(y));
        for (int x = 0; x < w; ++x, s += NS, d += ND) {
            if constexpr (ND == 1) {
                if constexpr (NS == 1) {
                    d[0] = Depth<TS, TD>(s[0]);
                } else {
                    // From 8 bits the channels are widened first; to 8 bits the 16-bit
                    // luminance is narrowed.
                    const uint32_t l =
                        Luminance16(Depth<TS, uint16_t>(s[2]), Depth<TS, uint16_t>(s[1]),
                                    Depth<TS, uint16_t>(s[0]));
                    d[0] = Depth<uint16_t, TD>(uint16_t(l));
                }
            } else {
                if constexpr (NS == 1) {
                    d[0] = d[1] = d[2] = Depth<TS, TD>(s[0]);
                } else {
                    d[0] = Depth<TS, TD>(s[0]);
                    d[1] = Depth<TS, TD>(s[1]);
                    d[2] = Depth<TS, TD>(s[2]);
                }
                // The source's alpha is not read, even between the two alpha formats; writing 0
                // also clears whatever the target held before.
                if constexpr (ND == 4) d[3] = 0;
            }
        }
    }
}

}  // namespace

void CqvImage::ConvertPixelsFrom(const CqvImage& source)
{
    if (!m_bits || !source.m_bits || source.width != width || source.height != height) return;
    if (source.PixelFormat() == PixelFormat()) {
        // Equal format and size mean the same layout, so one copy takes all rows with their
        // padding, and alpha survives here.
        std::memcpy(m_bits, source.m_bits, size_t(m_stride) * size_t(height));
        return;
    }
    // The outer call fixes the source's channel type and count, the inner one the target's, so
    // each pair runs its own kernel.
    DispatchPixelFormat(source.PixelFormat(), [&]<class TS, int NS>() {
        DispatchPixelFormat(PixelFormat(), [&]<class TD, int ND>() {
            ConvertKernel<TS, NS, TD, ND>(source, *this);
        });
    });
}

bool ConvertPixelFormat(std::unique_ptr<CqvImage>* image, int code)
{
    if (!image || !*image) return false;
    // This refers to the image that *image owns, so it must not be used once the new one is moved
    // in.
    const CqvImage& old = **image;
    if (old.PixelFormat() == code || code < QV_PIXEL_GRAY8 || code > QV_PIXEL_ALPHA16) return true;
    std::unique_ptr<CqvImage> converted = CreateImage(code, old.width, old.height, false);
    if (!converted) return false;
    converted->ConvertPixelsFrom(old);
    *image = std::move(converted);
    return true;
}
