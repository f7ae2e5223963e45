// Composing a scrapbook page: the photos of a template's slots drawn into its colours, one slot
// at a time at any scale (the view's live feedback works at window scale), or the whole page
// at full size for saving and printing.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include "main/printing/ScrapbookSlots.h"

class CqvImage;

// Draws one slot's photo into target, a 24-bit picture whose pixel (0, 0) stands for template
// pixel (x0, y0) and whose scale is zoom (0 < zoom <= 1). The photo is scaled by the slot's scale
// times zoom; the template is visited in steps of the whole part of 1 / zoom. With alpha in the
// template its alpha weighs photo against template colour and the slot's angle turns the photo;
// a colour template shows the photo on its magenta pixels and ignores the angle. Template
// pixels of the slot that the photo does not reach show the template's colours. A slot without
// a photo changes nothing. False when cancelled (cancel is read once per row) or when the scaled
// photo could not be made; target may then be partly drawn.
bool ComposeSlot(const ScrapbookSlot& slot, const CqvImage& pageTemplate, CqvImage& target,
                 float zoom, int x0, int y0, const std::atomic<bool>* cancel = nullptr);

// Reports rows done out of all rows of the page's slots.
using ScrapbookProgress = std::function<void(int done, int total)>;

// The whole page at the template's size: its colours with every slot's photo, slots in number
// order. Null when cancelled or out of memory.
[[nodiscard]] std::unique_ptr<CqvImage> ComposePage(const CqvImage& pageTemplate,
                                                    const ScrapbookSlots& areas,
                                                    const std::atomic<bool>* cancel = nullptr,
                                                    const ScrapbookProgress& progress = {});
