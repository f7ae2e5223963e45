// Tone curves and colour mixing over the six pixel formats. The single-precision roundings are
// kept where they fall so that tables come out identical on every platform.
#include "imaging/ops/QvToneCurves.h"

#include <cmath>
#include <new>
#include <vector>

#include "imaging/image/QvPixelDispatch.h"

using namespace qvimaging;

namespace {

// Builds the curve in two steps: brightness moves the input level x to c, then contrast bends c
// with a power curve mirrored about the middle. The table has one entry for each value of T, 256
// or 65536, so a channel value can serve as its index.
template <class T>
std::vector<T> BrightnessContrastTable(int brightness, int contrast)
{
    const float n = FullScale<T>();
    const float f = float(brightness / 255.0);
    const float g = float(contrast / 127.0);
    const int count = int(n);
    std::vector<T> table(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float x = float(double(i) / (double(n) - 1.0));
        // Darkening scales x towards 0, brightening closes the share f of the gap to 1, so both
        // ends stay in range while f lies in -1 ... 1.
        const float c = f < 0 ? float(double(x) * (1.0 + f)) : float(x + double(f) * (1.0 - x));
        double e = c > 0.5f ? 1.0 - c : double(c);
        // Brightness beyond 255 either way can push c outside 0 ... 1; the distance to the nearer
        // end is then held at 0, since pow cannot take a negative base with a fractional exponent.
        if (e < 0) e = 0;
        const float b = float(2.0 * e);
        double exponent;
        // Contrast 0 gives exponent 1, a straight line. Contrast -127 gives exponent 0, so every
        // entry becomes 0.5 x 255 + 0.5 = 128 in 8 bits. At 127 the formula would divide by zero,
        // hence the fixed 127.
        if (g < 0)
            exponent = double(g) + 1.0;
        else
            exponent = g == 1.0f ? 127.0 : 1.0 / (1.0 - g);
        const float p = float(std::pow(double(b), exponent));
        float h = float(double(p) * 0.5);
        if (c > 0.5f) h = float(1.0 - h);
        table[size_t(i)] = ClampTruncate<T>(double(h) * (double(n) - 1.0) + 0.5);
    }
    return table;
}

template <class T>
void ApplyTable(CqvImage& image, int channels, const std::vector<T>& table)
{
    const size_t count = size_t(image.width) * size_t(channels);
    for (int y = 0; y < image.height; ++y) {
        T* p = RowChannels<T>(image, y);
        for (size_t i = 0; i < count; ++i) p[i] = table[p[i]];
    }
}

struct BrightnessContrastBody
{
    CqvImage& image;
    int brightness, contrast;

    template <class T, int C>
    void operator()()
    {
        // The table is complete before the first pixel is written, so a failed allocation cannot
        // leave a half-changed picture.
        ApplyTable<T>(image, C, BrightnessContrastTable<T>(brightness, contrast));
    }
};

struct SaturationBody
{
    CqvImage& image;
    int amount;

    template <class T, int C>
    void operator()()
    {
        // A grey pixel is its own luminance, so mixing with it is the identity.
        if constexpr (C > 1) {
            // k is the share of grey in the mix and keep the share of the channel. Amount -127
            // gives k = 1 and keep = 0; amount 127 gives k = -3 and keep = 4, so a channel of 110
            // with grey 100 becomes 440 - 300 = 140.
            float k = amount < 0 ? float(-amount / 127.0) : float(-amount / 42.333333333333336);
            if (k < -3.0f) k = -3.0f;
            if (k > 1.0f) k = 1.0f;
            const double keep = 1.0 - double(k);
            for (int y = 0; y < image.height; ++y) {
                T* p = RowChannels<T>(image, y);
                for (int x = 0; x < image.width; ++x, p += C) {
                    // The grey value of the pixel before any of its channels changes.
                    const double grey = PixelLuminance<T, C>(p);
                    for (int c = 0; c < C; ++c)
                        p[c] = ClampTruncate<T>(double(k) * grey + keep * p[c]);
                }
            }
        }
    }
};

struct ShadowsHighlightsBody
{
    CqvImage& image;

    template <class T, int C>
    void operator()()
    {
        if constexpr (C > 1) {
            const double n = FullScale<T>();
            for (int y = 0; y < image.height; ++y) {
                T* p = RowChannels<T>(image, y);
                for (int x = 0; x < image.width; ++x, p += C) {
                    // Taken before the channel loop, which overwrites the values the luminance is
                    // computed from.
                    const double h = float(n - PixelLuminance<T, C>(p));
                    for (int c = 0; c < C; ++c) {
                        const double m = p[c];
                        // The channel itself weighs multiply against screen. In 8 bits, 64 at
                        // luminance 64 has h = 192, multiply 48 and screen 208, giving 48 + 64 x
                        // 160 / 256 = 88; 192 at luminance 192 comes down to 168.
                        const double multiply = m * h / n;
                        const double screen = n - (n - h) * (n - m) / n;
                        const float result = float(multiply + m * (screen - multiply) / n);
                        p[c] = ClampTruncate<T>(double(result) + 0.5);
                    }
                }
            }
            ApplyTable<T>(image, C, BrightnessContrastTable<T>(17, 18));
        }
    }
};

bool Usable(const CqvImage* image) { return image && image->IsValid(); }

}  // namespace

void AdjustBrightnessContrast(CqvImage* image, int brightness, int contrast)
{
    if (!Usable(image)) return;
    try {
        DispatchPixelFormat(image->PixelFormat(),
                            BrightnessContrastBody{*image, brightness, contrast});
    } catch (const std::bad_alloc&) {
        // The table could not be had: the picture stays untouched.
    }
}

void AdjustSaturation(CqvImage* image, int amount)
{
    if (!Usable(image)) return;
    // Saturation works pixel by pixel without a table, so there is no table allocation to guard
    // here.
    DispatchPixelFormat(image->PixelFormat(), SaturationBody{*image, amount});
}

void BalanceShadowsHighlights(CqvImage* image)
{
    if (!Usable(image)) return;
    try {
        DispatchPixelFormat(image->PixelFormat(), ShadowsHighlightsBody{*image});
    } catch (const std::bad_alloc&) {
        // Only the final table can fail; the blend is then all that was done.
    }
}
