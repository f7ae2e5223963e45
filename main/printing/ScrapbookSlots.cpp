/*
 * Finds the photo areas of a page template and fits photos into them. LoadTemplateSlots tries the
 * slot file first and falls back to scanning the pixels when the file gives nothing usable. The
 * scan grows each area from its first pixel with GrowArea, which marks what it took in a mask so
 * that no area is grown twice. PlaceInSlot then works out scale and offset for a photo, with
 * ClampSlotScale keeping the scale within bounds that depend on both the photo and the slot.
 */
#include "main/printing/ScrapbookSlots.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

#include "framework/FileUtils.h"
#include "imaging/image/QvImage.h"

namespace {

// A slot file lists a few rectangles; anything far larger is not one.
constexpr std::streamsize kMaxSlotFileBytes = 1 << 20;
constexpr size_t kMaxSlotLine = 1023;

// The area holding the seed, grown breadth-first through the four edge neighbours; visited is
// shared by every area of one template (areas are disjoint, so one mask serves them all).
ScrapbookRect GrowArea(const CqvImage& image, int seedX, int seedY, std::vector<uint8_t>& visited)
{
    const int w = image.width;
    const int h = image.height;
    ScrapbookRect rect{seedX, seedY, seedX, seedY};
    std::vector<uint32_t> queue;
    // A pixel is queued as y * w + x: with w 100, pixel (5, 2) is 205, and the remainder and
    // quotient by w give 5 and 2 back. The seed is taken without a test of its own.
    queue.push_back(uint32_t(seedY) * uint32_t(w) + uint32_t(seedX));
    visited[queue.back()] = 1;
    for (size_t next = 0; next < queue.size(); ++next) {
        const int x = int(queue[next] % uint32_t(w));
        const int y = int(queue[next] / uint32_t(w));
        // Above, left, below, right.
        const int nx[4] = {x, x - 1, x, x + 1};
        const int ny[4] = {y - 1, y, y + 1, y};
        for (int i = 0; i < 4; ++i) {
            if (nx[i] < 0 || ny[i] < 0 || nx[i] >= w || ny[i] >= h) continue;
            const uint32_t index = uint32_t(ny[i]) * uint32_t(w) + uint32_t(nx[i]);
            if (visited[index] || !IsSlotPixel(image, nx[i], ny[i])) continue;
            // Marked when queued, not when visited; otherwise a pixel with several neighbours in
            // the area would be queued more than once.
            visited[index] = 1;
            queue.push_back(index);
            rect.left = std::min(rect.left, nx[i]);
            rect.top = std::min(rect.top, ny[i]);
            rect.right = std::max(rect.right, nx[i]);
            rect.bottom = std::max(rect.bottom, ny[i]);
        }
    }
    // Up to here right and bottom are the last pixels inside; a lone pixel at (5, 2) ends as 5, 2,
    // 6, 3.
    ++rect.right;
    ++rect.bottom;
    return rect;
}

bool ParseSlotLine(const std::string& line, ScrapbookSlot& slot)
{
    std::istringstream in(line);
    long long v[4];
    for (long long& value : v)
        if (!(in >> value)) return false;
    // Anything but blanks after the fourth number makes the line bad.
    std::string rest;
    if (in >> rest) return false;
    // Read as 64-bit values and checked here, so that the conversions to int below cannot change a
    // number.
    for (long long value : v)
        if (value < INT32_MIN || value > INT32_MAX) return false;
    slot.left = int(v[0]);
    slot.top = int(v[1]);
    slot.right = int(v[2]);
    slot.bottom = int(v[3]);
    return true;
}

}  // namespace

bool IsSlotPixel(const CqvImage& pageTemplate, int x, int y)
{
    // The coordinates are not checked: callers must pass a pixel inside the image, as GrowArea
    // does by testing its neighbours first.
    const unsigned char* p = pageTemplate.Row(y) + size_t(x) * size_t(pageTemplate.BytesPerPixel());
    switch (pageTemplate.PixelFormat()) {
        case QV_PIXEL_COLOR8:
            return p[0] == 255 && p[1] == 0 && p[2] == 255;
        case QV_PIXEL_ALPHA8:
            return p[3] != 0;
        default:
            return false;
    }
}

ScrapbookRect GrowSlot(const CqvImage& pageTemplate, int seedX, int seedY)
{
    std::vector<uint8_t> visited(size_t(pageTemplate.width) * size_t(pageTemplate.height), 0);
    return GrowArea(pageTemplate, seedX, seedY, visited);
}

ScrapbookSlots FindSlots(const CqvImage& pageTemplate)
{
    ScrapbookSlots areas;
    if (!pageTemplate.IsValid()) return areas;
    std::vector<uint8_t> visited(size_t(pageTemplate.width) * size_t(pageTemplate.height), 0);
    for (int y = 0; y < pageTemplate.height; ++y) {
        for (int x = 0; x < pageTemplate.width; ++x) {
            if (visited[size_t(y) * size_t(pageTemplate.width) + size_t(x)] ||
                !IsSlotPixel(pageTemplate, x, y))
                continue;
            // A separate patch inside the hole of a ring-shaped area is skipped, since the ring's
            // rectangle already contains it.
            const bool inside = std::any_of(areas.begin(), areas.end(), [x, y](const auto& each) {
                return each.second.Contains(x, y);
            });
            if (inside) continue;
            const ScrapbookRect rect = GrowArea(pageTemplate, x, y, visited);
            // The size is read before the new entry is inserted, so keys run 0, 1, 2 without gaps.
            ScrapbookSlot& slot = areas[int(areas.size())];
            slot.left = rect.left;
            slot.top = rect.top;
            slot.right = rect.right;
            slot.bottom = rect.bottom;
        }
    }
    return areas;
}

bool ParseSlotText(const std::string& text, int templateWidth, int templateHeight,
                   ScrapbookSlots& areas)
{
    areas.clear();
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // ReadSlotFile opens the file in binary mode, so Windows line ends arrive with their
        // carriage return.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        ScrapbookSlot slot;
        if (line.size() > kMaxSlotLine || !ParseSlotLine(line, slot)) {
            areas.clear();
            return false;
        }
        // On a template 100 wide, -10 to 50 becomes 0 to 50, while 120 to 150 collapses to 100 to
        // 100 and fails the test below.
        slot.left = std::clamp(slot.left, 0, templateWidth);
        slot.top = std::clamp(slot.top, 0, templateHeight);
        slot.right = std::clamp(slot.right, 0, templateWidth);
        slot.bottom = std::clamp(slot.bottom, 0, templateHeight);
        if (slot.right <= slot.left || slot.bottom <= slot.top) {
            areas.clear();
            return false;
        }
        areas[int(areas.size())] = slot;
    }
    return true;
}

std::string SlotFilePath(const std::string& templatePath)
{
    std::string path = templatePath;
    ChangeFileExt(path, ".ini");
    return path;
}

bool ReadSlotFile(const std::string& templatePath, int templateWidth, int templateHeight,
                  ScrapbookSlots& areas)
{
    areas.clear();
    std::ifstream file(SlotFilePath(templatePath), std::ios::binary);
    if (!file) return false;
    // One byte more than the limit is asked for: getting it shows that the file is too large,
    // without having to query its size.
    std::string text(size_t(kMaxSlotFileBytes) + 1, '\0');
    file.read(text.data(), kMaxSlotFileBytes + 1);
    // A file shorter than the buffer sets the end and fail bits, which is the normal case; bad
    // alone signals a read error.
    if (file.bad() || file.gcount() > kMaxSlotFileBytes) return false;
    text.resize(size_t(file.gcount()));
    // A file with only blank lines parses well but holds no slot; reporting false lets
    // LoadTemplateSlots scan the pixels instead.
    return ParseSlotText(text, templateWidth, templateHeight, areas) && !areas.empty();
}

ScrapbookSlots LoadTemplateSlots(const std::string& templatePath, const CqvImage& pageTemplate)
{
    ScrapbookSlots areas;
    if (ReadSlotFile(templatePath, pageTemplate.width, pageTemplate.height, areas)) return areas;
    return FindSlots(pageTemplate);
}

void PlaceInSlot(ScrapbookSlot& slot, const CqvImage* picture)
{
    slot.picture = picture;
    slot.angle = 0.0f;
    slot.offsetX = slot.offsetY = 0;
    slot.scale = 1.0f;
    if (!picture || picture->width <= 0 || picture->height <= 0) return;
    const float sw = float(slot.right - slot.left);
    const float sh = float(slot.bottom - slot.top);
    const float pw = float(picture->width);
    const float ph = float(picture->height);
    // Cover: the side that would leave room when fitted decides the scale.
    if (pw * sh < ph * sw) {
        // The photo is narrower in shape than the slot, so the width decides: a 100 x 100 photo in
        // a 200 x 100 slot gets scale 2 and offsetY -50, overhanging equally above and below.
        slot.scale = sw / pw;
        slot.offsetY = int((sh - ph * slot.scale) * 0.5f);
    } else if (pw * sh > ph * sw) {
        // The photo is wider in shape: 400 x 100 in the same slot gets scale 1 and offsetX -100.
        slot.scale = sh / ph;
        slot.offsetX = int((sw - pw * slot.scale) * 0.5f);
    } else {
        slot.scale = sw / pw;
    }
    slot.scale = ClampSlotScale(slot, slot.scale);
}

float ClampSlotScale(const ScrapbookSlot& slot, float scale)
{
    if (!slot.picture || slot.picture->width <= 0 || slot.picture->height <= 0) return scale;
    const float shortSide = float(std::min(slot.picture->width, slot.picture->height));
    const float longSide = float(std::max(slot.picture->width, slot.picture->height));
    // For a short side of 50 pixels the bound is 1/50 = 0.02; from 100 pixels on kMinimumScale
    // decides.
    const float lower = std::max(kMinimumScale, 1.0f / shortSide);
    const float slotSide = float(std::max(slot.right - slot.left, slot.bottom - slot.top));
    // A 400 x 300 photo in a 200 x 100 slot may grow to 8 * 200 / 400 = 4. Taking at least lower
    // keeps the bounds in the order std::clamp requires.
    const float upper = std::max(lower, kMaximumCoverFactor * std::max(slotSide, 1.0f) / longSide);
    // Infinity goes to the upper bound; NaN fails the comparison and goes to the lower one.
    if (!std::isfinite(scale)) return scale > 0 ? upper : lower;
    return std::clamp(scale, lower, upper);
}
