/*
 * Builds small scrapbook templates and label-sheet lists from arbitrary bytes and aborts when a
 * result could not be used for printing. Slots come from two sources, the picture itself and the
 * slot text, and both go through the same bounds check before a photo is composed into them. Label
 * sheets are only parsed and checked against their limits.
 */
#include "fuzz/PrintingFuzzEntries.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "imaging/image/QvImage.h"
#include "main/printing/LabelSheet.h"
#include "main/printing/ScrapbookPage.h"
#include "main/printing/ScrapbookSlots.h"

namespace {

// Right and bottom are exclusive: in a picture 4 wide, 0 to 4 is allowed, while 2 to 2 is empty
// and aborts.
void CheckSlots(const ScrapbookSlots& areas, const CqvImage& image)
{
    for (const auto& [number, slot] : areas)
        if (slot.left < 0 || slot.top < 0 || slot.right > image.width ||
            slot.bottom > image.height || slot.right <= slot.left || slot.bottom <= slot.top)
            std::abort();
}

// The slots are taken by value because placing and turning the photo changes them.
void ComposeAll(ScrapbookSlots areas, const CqvImage& image, const CqvImage& photo, float turn)
{
    for (auto& [number, slot] : areas) {
        PlaceInSlot(slot, &photo);
        slot.angle = turn;
    }
    if (!ComposePage(image, areas)) std::abort();
}

}  // namespace

int FuzzScrapbookSlots(const uint8_t* data, size_t size)
{
    if (size < 3) return 0;
    // The remainder keeps sides within 1 to 32: a byte of 31 gives 32, and 32 gives 1 again.
    const int w = 1 + data[0] % 32;
    const int h = 1 + data[1] % 32;
    const bool alpha = (data[2] & 1) != 0;
    const size_t pixelBytes = size_t(w) * size_t(h) * (alpha ? 4 : 3);
    std::unique_ptr<CqvImage> image = CreateImage(alpha ? QV_PIXEL_ALPHA8 : QV_PIXEL_COLOR8, w, h);
    if (!image) return 0;
    const uint8_t* pixels = data + 3;
    const size_t available = size - 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * image->BytesPerPixel(); ++x) {
            // The input holds rows without padding: 2 pixels with alpha make 8 bytes, so byte 3 of
            // row 1 is at 11.
            const size_t at = size_t(y) * size_t(w * image->BytesPerPixel()) + size_t(x);
            image->Row(y)[x] = at < available ? pixels[at] : 0;
        }
    // Only what follows the pixels is text: 20 bytes with a 2 by 2 picture without alpha leave 20
    // - 3 - 12 = 5.
    const std::string text = available > pixelBytes
                                 ? std::string(reinterpret_cast<const char*>(pixels + pixelBytes),
                                               available - pixelBytes)
                                 : std::string();

    // The photo is 3 to 9 wide and 2 to 6 high, so its shape varies against the slots.
    CqvImageColor8 photo(3 + data[2] % 7, 2 + data[0] % 5);
    photo.Fill({10, 20, 30});
    // Bit 0 already chose alpha; the other seven give 0 to 12.7.
    const float turn = float(data[2] >> 1) * 0.1f;

    const ScrapbookSlots found = FindSlots(*image);
    CheckSlots(found, *image);
    ComposeAll(found, *image, photo, turn);
    ScrapbookSlots read;
    if (ParseSlotText(text, w, h, read)) {
        CheckSlots(read, *image);
        ComposeAll(read, *image, photo, turn);
    } else if (!read.empty()) {
        // A refused text must leave no slots behind.
        std::abort();
    }
    return 0;
}

int FuzzLabelSheets(const uint8_t* data, size_t size)
{
    const std::string folder = "/icons/";
    const auto groups =
        ParseLabelSheets(std::string(reinterpret_cast<const char*>(data), size), folder);
    for (const LabelSheetGroup& group : groups) {
        // An icon lies directly in the folder: "/icons/a.ico" passes, "/icons/sub/a.ico" aborts.
        if (!group.iconPath.empty() &&
            (group.iconPath.compare(0, folder.size(), folder) != 0 ||
             group.iconPath.find('/', folder.size()) != std::string::npos))
            std::abort();
        for (const LabelSheet& sheet : group.sheets) {
            if (sheet.columns < 1 || sheet.rows < 1 || sheet.columns > kMaxLabelsPerSide ||
                sheet.rows > kMaxLabelsPerSide)
                std::abort();
            // The finite test is needed because NaN is not less than 0 and would pass the second
            // one.
            for (float length :
                 {sheet.pageWidth, sheet.pageHeight, sheet.labelWidth, sheet.labelHeight,
                  sheet.topMargin, sheet.leftMargin, sheet.horizontalGap, sheet.verticalGap})
                if (!std::isfinite(length) || length < 0) std::abort();
            // The page height, margins and gaps may be 0, but these three may not.
            if (sheet.pageWidth <= 0 || sheet.labelWidth <= 0 || sheet.labelHeight <= 0)
                std::abort();
        }
    }
    return 0;
}
