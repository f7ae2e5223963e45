#include "main/printing/ScrapbookPage.h"

#include <algorithm>
#include <cmath>

#include "imaging/image/QvImage.h"

namespace {

using Color8 = CqvColorT<unsigned char>;
using Alpha8 = CqvAlphaT<unsigned char>;

bool Cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

// The rows ComposeSlot visits for a slot at full size.
int SlotRows(const ScrapbookSlot& slot, const CqvImage& pageTemplate)
{
    if (!slot.picture) return 0;
    const int top = std::max(slot.top, 0);
    const int bottom = std::min(slot.bottom, pageTemplate.height - 1);
    return std::max(0, bottom - top + 1);
}

bool ComposeRows(const ScrapbookSlot& slot, const CqvImage& pageTemplate, CqvImage& target,
                 float zoom, int x0, int y0, const std::atomic<bool>* cancel,
                 const std::function<void()>& rowDone)
{
    if (!slot.picture || !slot.picture->IsValid()) return true;
    if (target.PixelFormat() != QV_PIXEL_COLOR8 || !(zoom > 0.0f)) return false;
    const int templateFormat = pageTemplate.PixelFormat();
    if (templateFormat != QV_PIXEL_COLOR8 && templateFormat != QV_PIXEL_ALPHA8) return false;
    const bool withAlpha = templateFormat == QV_PIXEL_ALPHA8;

    const float factor = slot.scale * zoom;
    const int scaledW = std::max(1, int(float(slot.picture->width) * factor));
    const int scaledH = std::max(1, int(float(slot.picture->height) * factor));
    std::unique_ptr<CqvImage> photo =
        slot.picture->PixelFormat() == QV_PIXEL_COLOR8
            ? slot.picture->Resize(scaledW, scaledH, QV_RESIZE_BILINEAR)
            : CqvImageColor8(*slot.picture).Resize(scaledW, scaledH, QV_RESIZE_BILINEAR);
    if (!photo || !photo->IsValid()) return false;
    const auto& scaled = static_cast<const CqvImageColor8&>(*photo);
    auto& out = static_cast<CqvImageColor8&>(target);

    const float c = std::cos(slot.angle);
    const float s = std::sin(slot.angle);
    const bool turned = withAlpha && slot.angle != 0.0f;
    const int hw = scaled.width / 2;
    const int hh = scaled.height / 2;
    const int step = std::max(1, int(1.0f / zoom));

    const int firstY = std::max(slot.top, 0);
    const int lastY = std::min(slot.bottom, pageTemplate.height - 1);
    const int firstX = std::max(slot.left, 0);
    const int lastX = std::min(slot.right, pageTemplate.width - 1);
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
                    const float dx = float(px - hw);
                    const float dy = float(py - hh);
                    px = int(dx * c - dy * s + 0.5f) + hw;
                    py = int(dx * s + dy * c + 0.5f) + hh;
                }
                const bool onPhoto = px >= 0 && py >= 0 && px < scaled.width && py < scaled.height;
                Color8& pixel = out.At(tx, ty);
                if (withAlpha) {
                    const Alpha8& t = static_cast<const CqvImageAlpha8&>(pageTemplate).At(x, y);
                    if (!onPhoto) {
                        pixel = {t.blue, t.green, t.red};
                        continue;
                    }
                    if (t.alpha == 0) continue;
                    const float a = float(t.alpha) / 255.0f;
                    const Color8& p = scaled.At(px, py);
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
                    pixel = onPhoto && slotPixel ? scaled.At(px, py) : t;
                }
            }
        }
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
    std::unique_ptr<CqvImage> page = std::make_unique<CqvImageColor8>(pageTemplate);
    if (!page->IsValid()) return nullptr;
    int total = 0;
    for (const auto& [number, slot] : areas) total += SlotRows(slot, pageTemplate);
    int done = 0;
    const auto rowDone = [&] {
        ++done;
        if (progress) progress(done, total);
    };
    for (const auto& [number, slot] : areas)
        if (!ComposeRows(slot, pageTemplate, *page, 1.0f, 0, 0, cancel, rowDone)) return nullptr;
    if (Cancelled(cancel)) return nullptr;
    return page;
}
