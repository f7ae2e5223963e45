// The photo areas (slots) of a scrapbook page template: found from the template's pixels (the
// magenta of a colour template, the alpha of a template with alpha) or read from the slot file
// beside it, and the placing of a photo so that it covers its slot.
#pragma once

#include <map>
#include <string>

class CqvImage;

// One photo area of a template, in template pixels; right and bottom lie one past the area.
struct ScrapbookSlot
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    // The photo placed here (24-bit colour), owned by the composer's picture store; null while
    // the slot is empty.
    const CqvImage* picture = nullptr;
    // Top left corner of the scaled photo relative to (left, top); negative where it overhangs.
    int offsetX = 0;
    int offsetY = 0;
    float scale = 1.0f;
    // Turn in radians; only templates with alpha show it.
    float angle = 0.0f;

    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

using ScrapbookSlots = std::map<int, ScrapbookSlot>;

// The bounding rectangle of one area, right and bottom one past it.
struct ScrapbookRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Whether the template pixel belongs to a photo area: exactly (255, 0, 255) in a colour
// template, a non-zero alpha in a template with alpha; never for other formats.
bool IsSlotPixel(const CqvImage& pageTemplate, int x, int y);

// The bounding rectangle of the area the seed pixel belongs to; areas join through edges only,
// never through corners.
ScrapbookRect GrowSlot(const CqvImage& pageTemplate, int seedX, int seedY);

// Every area of the template, numbered from 0 in the order their first pixel is met scanning
// rows from the top, each from the left. A pixel inside the rectangle of an area found before
// starts no new one.
ScrapbookSlots FindSlots(const CqvImage& pageTemplate);

// Slots from the text of a slot file: each non-empty line gives left, top, right and bottom as
// decimal integers separated by blanks, numbered from 0 in line order. Rectangles are clipped
// to the template's size. False, and areas emptied, when a line does not hold four integers,
// is longer than 1023 characters or leaves an empty rectangle inside the template.
bool ParseSlotText(const std::string& text, int templateWidth, int templateHeight,
                   ScrapbookSlots& areas);
// The slot file beside a template: its path with the extension replaced by ".ini".
std::string SlotFilePath(const std::string& templatePath);
// Reads the slot file of the template, when there is one; false (areas empty) when it is
// missing, unreadable, larger than any real slot file or bad as ParseSlotText says.
bool ReadSlotFile(const std::string& templatePath, int templateWidth, int templateHeight,
                  ScrapbookSlots& areas);

// The areas of a template: those of its slot file, else those its pixels give.
ScrapbookSlots LoadTemplateSlots(const std::string& templatePath, const CqvImage& pageTemplate);

// Puts the photo into the slot unturned, scaled so that it covers the slot and centred; a null
// picture empties the slot.
void PlaceInSlot(ScrapbookSlot& slot, const CqvImage* picture);

// The scale a slot's photo may take: above 0 whatever the user does (the scaled photo keeps at
// least one pixel per side), and never so large that the scaled photo grows past
// kMaximumCoverFactor times the slot, so zooming far in or out cannot exhaust memory or empty
// the slot for good.
inline constexpr float kMinimumScale = 0.01f;
inline constexpr float kMaximumCoverFactor = 8.0f;
float ClampSlotScale(const ScrapbookSlot& slot, float scale);
