// Drop shadow and colourise effects.
#include "imaging/ops/QvEffects.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageConvert.h"

namespace {

using Color8 = CqvColorT<unsigned char>;

// One full hue sector and the fixed-point 1.0.
constexpr int32_t kOne = 32768;
// Degrees convert with 196607 / 360, one less than the circle, so that 360 degrees stays
// inside the last sector.
constexpr float kHueScale = 196607.0f;

// Limits a float to 0 ... 1; NaN counts as 0.
float Unit(float v)
{
    if (!(v > 0.0f)) return 0.0f;
    return std::min(v, 1.0f);
}

unsigned char ToByte(int32_t x)
{
    return (unsigned char)std::clamp((x * 255 + 16384) >> 15, 0, 255);
}

// The fraction t of the way from the shadow colour to the background, per channel.
Color8 ShadowSample(float t, Color8 shadow, Color8 back)
{
    const auto mix = [t](unsigned char c, unsigned char s) {
        return (unsigned char)std::clamp(int(t * float(c) + (1.0f - t) * float(s)), 0, 255);
    };
    return {mix(back.blue, shadow.blue), mix(back.green, shadow.green), mix(back.red, shadow.red)};
}

}  // namespace

std::unique_ptr<CqvImage> AddDropShadow(const CqvImage* image, int margin, uint32_t shadowColor,
                                        uint32_t backgroundColor)
{
    if (!image || !image->IsValid()) return nullptr;
    const int w = image->width, h = image->height;
    int m = margin;
    if (m == -1) m = std::max(1, std::max(w, h) / 40);
    // Any other negative margin would shrink the canvas below the picture.
    if (m < 0) m = 0;
    const int64_t cw = int64_t(w) + 2 * int64_t(m), ch = int64_t(h) + 2 * int64_t(m);
    if (cw > INT32_MAX || ch > INT32_MAX) return nullptr;

    // The canvas is 24-bit; a picture of another format is pasted through a converted copy
    // rather than left out.
    std::unique_ptr<CqvImage> converted;
    const CqvImage* source = image;
    if (image->PixelFormat() != QV_PIXEL_COLOR8) {
        converted = image->Clone();
        if (!converted || !ConvertPixelFormat(&converted, QV_PIXEL_COLOR8) ||
            converted->PixelFormat() != QV_PIXEL_COLOR8)
            return nullptr;
        source = converted.get();
    }

    std::unique_ptr<CqvImage> result = CreateImage(QV_PIXEL_COLOR8, int(cw), int(ch));
    if (!result) return nullptr;
    auto* canvas = static_cast<CqvImageColor8*>(result.get());
    const Color8 back = Color8::FromRgb(backgroundColor);
    const Color8 shadow = Color8::FromRgb(shadowColor);
    canvas->Fill(back);
    canvas->Paste(source, m, m);
    if (m == 0) return result;

    const float fm = float(m);
    // Right strip, beside the picture from row 2m down.
    for (int y = 2 * m; y < h + m; ++y)
        for (int i = 0; i < m; ++i)
            canvas->At(w + m + i, y) = ShadowSample(float(i) / fm, shadow, back);
    // Bottom strip, under the picture from column 2m on.
    if (m < w)
        for (int j = 0; j < m; ++j)
            for (int x = 2 * m; x < w + m; ++x)
                canvas->At(x, h + m + j) = ShadowSample(float(j) / fm, shadow, back);
    // Corner, fading by the larger of the two distances.
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < m; ++i)
            canvas->At(w + m + i, h + m + j) =
                ShadowSample(float(std::max(i, j)) / fm, shadow, back);
    return result;
}

HslColor RgbToHsl(Color8 pixel)
{
    const int32_t r = pixel.red, g = pixel.green, b = pixel.blue;
    const int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b});
    const int32_t l = (mx + mn) * kOne / 510;
    int32_t s = 0, hue = 0;
    if (mx != mn) {
        const int32_t d = mx - mn;
        s = l <= kOne / 2 ? d * kOne / (mx + mn) : d * kOne / (510 - mx - mn);
        if (r == mx)
            hue = (g - b) * kOne / d;
        else if (g == mx)
            hue = (b - r) * kOne / d + 2 * kOne;
        else
            hue = (r - g) * kOne / d + 4 * kOne;
        if (hue < 0) hue += 6 * kOne;
    }
    HslColor out;
    out.hue = float(hue) / kHueScale * 360.0f;
    out.lightness = float(l) / float(kOne);
    out.saturation = float(s) / float(kOne);
    return out;
}

Color8 HslToRgb(const HslColor& hsl)
{
    const float hueFixed = hsl.hue / 360.0f * kHueScale;
    // A hue outside the circle (or not a number) lands in no sector.
    if (!(hueFixed > -1.0f) || !(hueFixed < 6.0f * kOne)) return {};
    const int32_t h = int32_t(hueFixed);
    const int32_t s = int32_t(Unit(hsl.saturation) * float(kOne));
    const int32_t l = int32_t(Unit(hsl.lightness) * float(kOne));

    const int32_t v = l <= kOne / 2 ? (l * (s + kOne)) >> 15 : l + s - ((l * s) >> 15);
    if (v <= 0) return {};
    const int32_t m = 2 * l - v;
    const int32_t sector = h >> 15;
    const int32_t f = h - sector * kOne;
    const int32_t k = (v * (((v - m) * kOne) / v)) >> 15;
    const int32_t mid = (f * k) >> 15;
    int32_t r = 0, g = 0, b = 0;
    switch (sector) {
        case 0:
            r = v, g = m + mid, b = m;
            break;
        case 1:
            r = v - mid, g = v, b = m;
            break;
        case 2:
            r = m, g = v, b = m + mid;
            break;
        case 3:
            r = m, g = v - mid, b = v;
            break;
        case 4:
            r = m + mid, g = m, b = v;
            break;
        case 5:
            r = v, g = m, b = v - mid;
            break;
        default:
            return {};
    }
    return {ToByte(b), ToByte(g), ToByte(r)};
}

void Colorize(CqvImage* image, float hue, float saturation, float lightnessFactor)
{
    if (!image || !image->IsValid() || image->PixelFormat() != QV_PIXEL_COLOR8) return;
    auto* color = static_cast<CqvImageColor8*>(image);
    for (int y = 0; y < color->height; ++y) {
        Color8* row = color->Pixels(y);
        for (int x = 0; x < color->width; ++x) {
            HslColor hsl = RgbToHsl(row[x]);
            hsl.hue = hue;
            if (saturation >= 0.0f) hsl.saturation = saturation;
            hsl.lightness = Unit(hsl.lightness * lightnessFactor);
            row[x] = HslToRgb(hsl);
        }
    }
}

void ApplySepia(CqvImage* image) { Colorize(image, 38.0f, 0.25f, 1.0f); }
