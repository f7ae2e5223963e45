// Borders and frames.
#include "imaging/ops/QvBorders.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "imaging/ops/QvEffects.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageConvert.h"

namespace {

// Colour reference (0x00BBGGRR) to the 0xRRGGBB of the image operations.
uint32_t ToRgb(uint32_t colorRef)
{
    // Swaps red and blue and keeps green, so 0x00112233 becomes 0x332211; the top byte is dropped.
    return ((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
}

// Blends the bands of rows y0 ... y1 - 1 and columns x0 ... x1 - 1 towards the colour.
void Blend(CqvImageColor8& image, int x0, int y0, int x1, int y1, double t,
           CqvColorT<unsigned char> c)
{
    // t is the share of the old value that stays. With t = 127 / 255, a value of 200 under colour
    // 255 gives 99.6 + 128 = 227.6, cut to 227. The clamp matters when t lies outside 0 ... 1, as
    // the transparency it comes from is not range-checked.
    const auto mix = [t](unsigned char v, unsigned char colour) {
        return (unsigned char)std::clamp(int(t * v + (1.0 - t) * colour), 0, 255);
    };
    // Clipping here lets a band reach past the picture; an empty or reversed range simply blends
    // nothing.
    for (int y = std::max(0, y0); y < std::min(image.height, y1); ++y) {
        CqvColorT<unsigned char>* row = image.Pixels(y);
        for (int x = std::max(0, x0); x < std::min(image.width, x1); ++x) {
            row[x].blue = mix(row[x].blue, c.blue);
            row[x].green = mix(row[x].green, c.green);
            row[x].red = mix(row[x].red, c.red);
        }
    }
}

// The work picture framed by a plain border of width e, or null when memory runs out.
std::unique_ptr<CqvImage> AddPlainBorder(const CqvImage& work, int e, uint32_t colorRef)
{
    // Computed in 64 bits because twice the width plus the picture side can exceed int; the check
    // below must come before the narrowing casts.
    const int64_t w = int64_t(work.width) + 2 * int64_t(e),
                  h = int64_t(work.height) + 2 * int64_t(e);
    if (w > INT32_MAX || h > INT32_MAX) return nullptr;
    std::unique_ptr<CqvImage> framed = CreateImage(QV_PIXEL_COLOR8, int(w), int(h));
    if (!framed) return nullptr;
    // The whole canvas takes the border colour first, then the picture covers all but the outer e
    // pixels on each side.
    static_cast<CqvImageColor8&>(*framed).Fill(CqvColorT<unsigned char>::FromRgb(ToRgb(colorRef)));
    framed->Paste(&work, e, e);
    return framed;
}

}  // namespace

BorderOptions::BorderOptions()
    : unit(0),
      innerBorder(false),
      innerColor(0xFFFFFF),
      innerSize(10),
      innerTransparency(127),
      outer1Border(false),
      outer1Color(0xFFFFFF),
      outer1Size(1),
      outer2Border(true),
      outer2Color(0),
      outer2Size(1),
      dropShadow(false),
      shadowColor(0x606060),
      shadowBackColor(0xFFFFFF),
      shadowSize(10)
{
}

int BorderOptions::GetAddedSize() const
{
    // Summed in 64 bits and limited to the int range at the end, so huge stored sizes saturate
    // instead of overflowing.
    int64_t added = 0;
    if (outer1Border) added += 2 * int64_t(outer1Size);
    if (outer2Border) added += 2 * int64_t(outer2Size);
    if (dropShadow) added += 2 * int64_t(shadowSize);
    return int(std::clamp<int64_t>(added, INT32_MIN, INT32_MAX));
}

int BorderOptions::ScaleSize(int size, int width, int height) const
{
    if (unit == 0) return size;
    // 5 percent of a 400 x 300 picture gives 400 * 0.05 + 0.5 = 20.5, truncated to 20. The limits
    // are applied before the cast, since converting an out-of-range double to int is undefined.
    const float share = float(size) / 100.0f;
    const double scaled = std::trunc(double(std::max(width, height)) * double(share) + 0.5);
    return int(std::clamp(scaled, double(INT32_MIN), double(INT32_MAX)));
}

std::unique_ptr<CqvImage> AddBorders(const BorderOptions& options, const CqvImage* image)
{
    if (!image || !image->IsValid()) return nullptr;
    // Kept from the source because work grows with each border, and percent sizes must not grow
    // with it.
    const int W = image->width, H = image->height;
    std::unique_ptr<CqvImage> work = image->Clone();
    if (!work || !ConvertPixelFormat(&work, QV_PIXEL_COLOR8) ||
        work->PixelFormat() != QV_PIXEL_COLOR8)
        return nullptr;

    if (options.innerBorder) {
        int s = options.ScaleSize(options.innerSize, W, H);
        if (s >= W) s = W;
        if (s >= H) s = H;
        if (s > 0) {
            const double t = options.innerTransparency / 255.0;
            const auto c = CqvColorT<unsigned char>::FromRgb(ToRgb(options.innerColor));
            auto& pic = static_cast<CqvImageColor8&>(*work);
            // The bands are blended one after the other, so pixels two bands share (a border
            // wider than half the picture) are blended twice.
            Blend(pic, 0, 0, W, s, t, c);
            Blend(pic, 0, H - s, W, H, t, c);
            // The side bands leave out the rows of the top and bottom bands, so corners are not
            // blended again. Once 2 * s reaches H, their row range is empty.
            Blend(pic, 0, s, s, H - s, t, c);
            Blend(pic, W - s, s, W, H - s, t, c);
        }
    }

    const struct
    {
        bool on;
        int size;
        uint32_t color;
    } outers[] = {{options.outer1Border, options.outer1Size, options.outer1Color},
                  {options.outer2Border, options.outer2Size, options.outer2Color}};
    // Each pass frames the result of the one before, so the first border touches the picture and
    // the second surrounds it.
    for (const auto& outer : outers) {
        if (!outer.on) continue;
        const int e = std::max(0, options.ScaleSize(outer.size, W, H));
        std::unique_ptr<CqvImage> framed = AddPlainBorder(*work, e, outer.color);
        if (!framed) return nullptr;
        work = std::move(framed);
    }

    if (options.dropShadow) {
        // Comes last so that the shadow is made for the picture together with its outer borders.
        std::unique_ptr<CqvImage> shadowed =
            AddDropShadow(work.get(), std::max(0, options.ScaleSize(options.shadowSize, W, H)),
                          ToRgb(options.shadowColor), ToRgb(options.shadowBackColor));
        if (!shadowed) return nullptr;
        work = std::move(shadowed);
    }
    return work;
}
