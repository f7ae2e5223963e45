// In-place tonal adjustments (brightness and contrast curve, saturation, shadows and highlights
// balance), plus the helpers every pixel-processing operation shares: full scale and luminance.
#pragma once

#include "imaging/image/QvImage.h"
#include "imaging/image/QvPixel.h"

// Brightness in 1/255 of full scale (-255 ... 255), contrast in 1/127 (-127 ... 127); values
// beyond pass through the same curve. Every channel, alpha included, goes through one table.
void AdjustBrightnessContrast(CqvImage* image, int brightness, int contrast);
// Mixes every channel (alpha included) with the pixel's luminance: -127 gives grey, 0 leaves
// the picture, 127 triples the distance from grey. Grey pictures stay as they are.
void AdjustSaturation(CqvImage* image, int amount);
// Soft-light blend of every channel with the inverted luminance, then brightness 17 and
// contrast 18: lifts shadows, tempers highlights. Colour formats only.
void BalanceShadowsHighlights(CqvImage* image);

namespace qvimaging {

// Full scale N of a channel type: 256 for 8-bit, 65536 for 16-bit channels.
template <class T>
constexpr float FullScale()
{
    return float(T(~T(0))) + 1.0f;
}

// The luminance of the pixel whose channels start at p (blue, green, red[, alpha]); a grey
// pixel is its own luminance.
template <class T, int C>
inline int PixelLuminance(const T* p)
{
    if constexpr (C == 1) {
        return p[0];
    } else {
        return CqvColorT<T>{p[0], p[1], p[2]}.Luminance();
    }
}

// The channels of row y as a flat array.
template <class T>
inline T* RowChannels(CqvImage& image, int y)
{
    return reinterpret_cast<T*>(image.Row(y));
}

template <class T>
inline const T* RowChannels(const CqvImage& image, int y)
{
    return reinterpret_cast<const T*>(image.Row(y));
}

}  // namespace qvimaging
