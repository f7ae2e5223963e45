// Deriche's recursive Gaussian blur (a cost independent of the amount of blur) and the unsharp
// mask that sharpens against it.
#pragma once

#include "imaging/image/QvImage.h"

// The part of a picture a blur covers: columns trunc(left) ... on, trunc(right - left) of them,
// and rows likewise. Width and height both 0 means the whole picture.
struct QvBlurRect
{
    float left = 0;
    float top = 0;
    float right = 0;
    float bottom = 0;
};

// Weights of the causal (a0, a1) and anti-causal (a2, a3) inputs and the shared feedback.
struct DericheCoefficients
{
    float a0 = 0, a1 = 0, a2 = 0, a3 = 0, b1 = 0, b2 = 0;
};

// The filter for smoothing parameter alpha (> 0; larger gives less blur).
DericheCoefficients ComputeDericheCoefficients(float alpha);

// A copy of the image blurred inside the rectangle (alpha included), owned by the caller;
// pixels outside keep the source's values. The rectangle is clipped to the picture, and rows or
// columns of fewer than 2 pixels inside it are copied unfiltered. Alpha not above 0 (or not a
// number) gives an unblurred copy. Null for a null image or when memory runs out.
[[nodiscard]] std::unique_ptr<CqvImage> GaussianBlur(const CqvImage* image, float alpha,
                                                     QvBlurRect rect);

// Sharpens in place: outside a 4-pixel border, every pixel whose luminance differs from the
// blurred one by threshold or more becomes (1 + amount) x value - amount x blurred, alpha
// included. Nothing happens when the blurred copy cannot be made.
void UnsharpMask(CqvImage* image, float alpha, float amount, int threshold);
