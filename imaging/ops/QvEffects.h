// Two small picture effects on 24-bit colour pictures: a soft drop shadow on an enlarged canvas,
// and colourising through hue, saturation and lightness (with sepia as its one preset). The
// fixed-point HSL conversion is part of the effect: it decides the exact colours sepia gives.
#pragma once

#include <cstdint>
#include <memory>

#include "imaging/image/QvImage.h"
#include "imaging/image/QvPixel.h"

// Hue in degrees (0 up to 360), lightness and saturation 0 to 1.
struct HslColor
{
    float hue = 0.0f;
    float lightness = 0.0f;
    float saturation = 0.0f;
};

// A new 24-bit picture of (w + 2m) x (h + 2m) in the background colour (0xRRGGBB) with the
// picture at (m, m) and a shadow under it, moved right and down by m, fading from the shadow
// colour to the background. Margin -1 means max(w, h) / 40, at least 1. A picture of another
// pixel format is converted for the paste. Null for a null picture or when memory runs out.
[[nodiscard]] std::unique_ptr<CqvImage> AddDropShadow(const CqvImage* image, int margin,
                                                      uint32_t shadowColor,
                                                      uint32_t backgroundColor);

// Integer conversion with 1.0 = 32768 and a hue circle of 6 x 32768.
HslColor RgbToHsl(CqvColorT<unsigned char> pixel);
// Lightness and saturation are limited to 0 ... 1; a hue beyond the circle gives black.
CqvColorT<unsigned char> HslToRgb(const HslColor& hsl);

// Gives every pixel the hue, and the saturation when it is 0 or more (a negative one keeps each
// pixel's own), and multiplies its lightness by the factor (limited to 0 ... 1). 24-bit colour
// pictures only; other formats are left unchanged.
void Colorize(CqvImage* image, float hue, float saturation, float lightnessFactor);
// Colorize with hue 38, saturation 0.25 and lightness factor 1.
void ApplySepia(CqvImage* image);
