// A frame for a picture (an inner border blended over its edge, two plain outer borders and a
// drop shadow) and AddBorders, which applies one to a picture as a new 24-bit colour image.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/image/QvImage.h"

struct BorderOptions
{
    BorderOptions();

    // Width and height the frame adds: the outer borders and the shadow on both sides, sizes
    // as stored (percentages are not converted); the inner border adds nothing.
    int GetAddedSize() const;
    // size in pixels; with a percent unit, that share of the longer side, rounded.
    int ScaleSize(int size, int width, int height) const;

    // 0: sizes in pixels; anything else: percent of the longer side of the unframed picture.
    int unit;
    bool innerBorder;
    // Colours are colour references: red in the low byte, then green, then blue.
    uint32_t innerColor;
    int innerSize;
    // 0 paints the colour over the picture, 255 leaves the picture visible.
    int innerTransparency;
    bool outer1Border;
    uint32_t outer1Color;
    int outer1Size;
    bool outer2Border;
    uint32_t outer2Color;
    int outer2Size;
    bool dropShadow;
    uint32_t shadowColor;
    uint32_t shadowBackColor;
    int shadowSize;
};

// The framed picture, owned by the caller; the source (any pixel format) is not changed. Null
// for a null source or when memory runs out. Negative border and shadow widths count as 0.
[[nodiscard]] std::unique_ptr<CqvImage> AddBorders(const BorderOptions& options,
                                                   const CqvImage* image);
