/*
 * Draws photos into a scrapbook template's slots by going over the template's pixels and looking
 * up, for each, the photo pixel that lands there. ComposeRows does the work for both entry points:
 * ComposeSlot passes it a caller's target at any zoom, ComposePage a fresh 24-bit copy of the
 * template at full size, slot after slot. It first scales just as much of the photo as the slot
 * can show, then mixes photo and template row by row. The cancel flag is polled between rows, and
 * a stop makes ComposePage drop its unfinished page.
 */
#include "main/printing/ScrapbookPage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "imaging/image/QvImage.h"

namespace {

using Color8 = CqvColorT<unsigned char>;
using Alpha8 = CqvAlphaT<unsigned char>;

// A null flag means the work cannot be cancelled. Relaxed order is enough because the flag
// announces no other data.
bool Cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// The rows ComposeSlot visits for a slot at full size.
int SlotRows(const ScrapbookSlot& slot, const CqvImage& pageTemplate)
{
    if (!slot.picture) return 0;
    // The same vertical clipping as in ComposeRows; change both together, or the progress total no
    // longer agrees with the rows reported.
    const int top = std::max(slot.top, 0);
    const int bottom = std::min(slot.bottom, pageTemplate.height - 1);
    return std::max(0, bottom - top + 1);
}

bool ComposeRows(const ScrapbookSlot& slot, const CqvImage& pageTemplate, CqvImage& target,
                 float zoom, int x0, int y0, const std::atomic<bool>* cancel,
                 const std::function<void()>& rowDone)
{
    if (!slot.picture || !slot.picture->IsValid()) return true;
    // The target is cast to a 24-bit image below, so its format must be settled here. Writing the
    // zoom test as a negation also rejects NaN.
    if (target.PixelFormat() != QV_PIXEL_COLOR8 || !(zoom > 0.0f)) return false;
    const int templateFormat = pageTemplate.PixelFormat();
    if (templateFormat != QV_PIXEL_COLOR8 && templateFormat != QV_PIXEL_ALPHA8) return false;
    const bool withAlpha = templateFormat == QV_PIXEL_ALPHA8;

    const float factor = slot.scale * zoom;
    const int scaledW = std::max(1, int(float(slot.picture->width) * factor));
    const int scaledH = std::max(1, int(float(slot.picture->height) * factor));
    auto& out = static_cast<CqvImageColor8&>(target);

    const float c = std::cos(slot.angle);
    const float s = std::sin(slot.angle);
    const bool turned = withAlpha && slot.angle != 0.0f;
    const int hw = scaledW / 2;
    const int hh = scaledH / 2;
    // The step times zoom does not exceed 1 for zooms up to 1, so neighbouring steps leave no gap
    // in the target: at zoom 0.3 the step is 3, and rows 0, 3 and 6 land on target rows 0, 1 and
    // 2.
    const int step = std::max(1, int(1.0f / zoom));

    const int firstY = std::max(slot.top, 0);
    const int lastY = std::min(slot.bottom, pageTemplate.height - 1);
    const int firstX = std::max(slot.left, 0);
    const int lastX = std::min(slot.right, pageTemplate.width - 1);
    if (firstX > lastX || firstY > lastY) return true;

    // Only the part of the scaled photo that the slot's pixels reach is made: a photo zoomed
    // far beyond its slot would otherwise be scaled whole, many times the slot's size.
    const float nearX = float(firstX - slot.offsetX - slot.left) * zoom;
    const float farX = float(lastX - slot.offsetX - slot.left) * zoom + 1.0f;
    const float nearY = float(firstY - slot.offsetY - slot.top) * zoom;
    const float farY = float(lastY - slot.offsetY - slot.top) * zoom + 1.0f;
    float minX = nearX, maxX = farX, minY = nearY, maxY = farY;
    // A turned slot reaches a tilted part of the photo. Its four corners go through the same
    // rotation about the photo's centre as the pixels in the loop below, and the box around the
    // results bounds what has to be scaled.
    if (turned) {
        minX = minY = std::numeric_limits<float>::max();
        maxX = maxY = std::numeric_limits<float>::lowest();
        for (const float cornerX : {nearX, farX})
            for (const float cornerY : {nearY, farY}) {
                const float dx = cornerX - float(hw);
                const float dy = cornerY - float(hh);
                const float x = dx * c - dy * s + float(hw);
                const float y = dx * s + dy * c + float(hh);
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    }
    // In scaled-photo pixels, with a pixel to spare for rounding; empty when not reached.
    const int boxLeft = std::max(0, int(std::floor(minX)) - 1);
    const int boxTop = std::max(0, int(std::floor(minY)) - 1);
    const int boxRight = std::min(scaledW, int(std::ceil(maxX)) + 2);
    const int boxBottom = std::min(scaledH, int(std::ceil(maxY)) + 2);
    std::unique_ptr<CqvImage> photo;
    int partX = 0, partY = 0;
    // When the slot misses the photo altogether, photo stays null and the loop below still runs,
    // to put the template's colours back.
    if (boxLeft < boxRight && boxTop < boxBottom) {
        const int pictureW = slot.picture->width;
        const int pictureH = slot.picture->height;
        // Dividing by factor leads from scaled pixels back to the picture's own. The clamps keep
        // the cut inside the picture and at least one pixel wide and high.
        const int sourceX = std::clamp(int(std::floor(float(boxLeft) / factor)), 0, pictureW - 1);
        const int sourceY = std::clamp(int(std::floor(float(boxTop) / factor)), 0, pictureH - 1);
        const int sourceRight =
            std::clamp(int(std::ceil(float(boxRight) / factor)) + 1, sourceX + 1, pictureW);
        const int sourceBottom =
            std::clamp(int(std::ceil(float(boxBottom) / factor)) + 1, sourceY + 1, pictureH);
        // A photo about the slot's size is scaled whole, as without any zoom; only one zoomed
        // well beyond the part it shows is cut first (the part's scale then differs from the
        // whole photo's by a fraction of a pixel).
        const bool whole =
            int64_t(boxRight - boxLeft) * (boxBottom - boxTop) * 4 >= int64_t(scaledW) * scaledH ||
            (sourceX == 0 && sourceY == 0 && sourceRight == pictureW && sourceBottom == pictureH);
        // The cut is made when the box covers less than a quarter of the scaled photo: a 400 x 300
        // box in a 1600 x 1200 photo is a sixteenth and is cut, in an 800 x 600 photo it is
        // exactly a quarter and the photo is scaled whole.
        std::unique_ptr<CqvImage> part =
            whole ? nullptr
                  : slot.picture->Crop(sourceX, sourceY, sourceRight - sourceX,
                                       sourceBottom - sourceY);
        const CqvImage& source = whole ? *slot.picture : *part;
        if (!source.IsValid()) return false;
        // The part keeps the whole photo's scale: its first pixel stands for scaled pixel
        // (partX, partY).
        partX = whole ? 0 : int(float(sourceX) * factor + 0.5f);
        partY = whole ? 0 : int(float(sourceY) * factor + 0.5f);
        const int partW = whole ? scaledW : std::max(1, int(float(source.width) * factor + 0.5f));
        const int partH = whole ? scaledH : std::max(1, int(float(source.height) * factor + 0.5f));
        // Other formats are converted to 24-bit first, because the result is read through a cast
        // to that type.
        photo = source.PixelFormat() == QV_PIXEL_COLOR8
                    ? source.Resize(partW, partH, QV_RESIZE_BILINEAR)
                    : CqvImageColor8(source).Resize(partW, partH, QV_RESIZE_BILINEAR);
        if (!photo || !photo->IsValid()) return false;
    }
    const auto* scaled = static_cast<const CqvImageColor8*>(photo.get());
    // The scaled photo's pixel (px, py), read from the part made of it.
    const auto photoAt = [&](int px, int py) -> const Color8& {
        // Rounding the part's place and size can put a valid photo pixel just outside the part;
        // the clamp then takes the edge pixel.
        return scaled->At(std::clamp(px - partX, 0, scaled->width - 1),
                          std::clamp(py - partY, 0, scaled->height - 1));
    };

    for (int y = firstY; y <= lastY; y += step) {
        if (Cancelled(cancel)) return false;
        const int ty = int(float(y - y0) * zoom + 0.5f);
        if (ty >= 0 && ty < out.height) {
            const float photoY = float(y - slot.offsetY - slot.top) * zoom + 0.5f;
            for (int x = firstX; x <= lastX; x += step) {
                const int tx = int(float(x - x0) * zoom + 0.5f);
                if (tx < 0 || tx >= out.width) continue;
                int px = int(float(x - slot.offsetX - slot.left) * zoom + 0.5f);
                int py = int(photoY);
                if (turned) {
                    // Turns the template pixel's place back into the photo rather than turning the
                    // photo forward, so each visited pixel gets a value and no holes appear.
                    const float dx = float(px - hw);
                    const float dy = float(py - hh);
                    px = int(dx * c - dy * s + 0.5f) + hw;
                    py = int(dx * s + dy * c + 0.5f) + hh;
                }
                // scaled is null when no part of the photo was made, and must be tested before
                // photoAt is called.
                const bool onPhoto = scaled && px >= 0 && py >= 0 && px < scaledW && py < scaledH;
                Color8& pixel = out.At(tx, ty);
                if (withAlpha) {
                    const Alpha8& t = static_cast<const CqvImageAlpha8&>(pageTemplate).At(x, y);
                    if (!onPhoto) {
                        pixel = {t.blue, t.green, t.red};
                        continue;
                    }
                    // Full transparency leaves the target as it is; on a page from ComposePage
                    // that is the template's colour or what an earlier slot drew.
                    if (t.alpha == 0) continue;
                    const float a = float(t.alpha) / 255.0f;
                    const Color8& p = photoAt(px, py);
                    // With alpha 64 the photo weighs about 0.25, so photo value 200 over template
                    // value 100 gives 125.
                    const auto blend = [a](unsigned char photoValue, unsigned char templateValue) {
                        const int v =
                            int(a * float(photoValue) + (1.0f - a) * float(templateValue));
                        return (unsigned char)std::clamp(v, 0, 255);
                    };
                    pixel = {blend(p.blue, t.blue), blend(p.green, t.green), blend(p.red, t.red)};
                } else {
                    const Color8& t = static_cast<const CqvImageColor8&>(pageTemplate).At(x, y);
                    const bool slotPixel = t.blue == 255 && t.green == 0 && t.red == 255;
                    // Where the photo does not reach, the template shows again, so that a photo
                    // made smaller leaves nothing of its larger self behind.
                    pixel = onPhoto && slotPixel ? photoAt(px, py) : t;
                }
            }
        }
        // Called for rows outside the target too, so that the count follows the template's rows.
        if (rowDone) rowDone();
    }
    return true;
}

}  // namespace

bool ComposeSlot(const ScrapbookSlot& slot, const CqvImage& pageTemplate, CqvImage& target,
                 float zoom, int x0, int y0, const std::atomic<bool>* cancel)
{
    return ComposeRows(slot, pageTemplate, target, zoom, x0, y0, cancel, {});
}

std::unique_ptr<CqvImage> ComposePage(const CqvImage& pageTemplate, const ScrapbookSlots& areas,
                                      const std::atomic<bool>* cancel,
                                      const ScrapbookProgress& progress)
{
    if (!pageTemplate.IsValid()) return nullptr;
    // Starting from the template's colours means that everything outside the slots is already
    // final.
    std::unique_ptr<CqvImage> page = std::make_unique<CqvImageColor8>(pageTemplate);
    if (!page->IsValid()) return nullptr;
    int total = 0;
    for (const auto& [number, slot] : areas) total += SlotRows(slot, pageTemplate);
    int done = 0;
    // done lives outside the slot loop, so progress runs on across all slots instead of starting
    // again with each.
    const auto rowDone = [&] {
        ++done;
        if (progress) progress(done, total);
    };
    for (const auto& [number, slot] : areas)
        if (!ComposeRows(slot, pageTemplate, *page, 1.0f, 0, 0, cancel, rowDone)) return nullptr;
    // Catches a cancel that came after the last row's check, or on a page where no row was
    // visited.
    if (Cancelled(cancel)) return nullptr;
    return page;
}
