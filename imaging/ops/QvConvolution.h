// 3x3 convolution normalised by the weights that fall inside the picture (so edges need no
// extra pixels), and the sharpen filter built on it.
#pragma once

#include "imaging/image/QvImage.h"

// weights[3 * (dx + 1) + (dy + 1)] weighs the neighbour at column offset dx and row offset dy;
// element 4 is the centre. Returns a filtered copy (alpha included) owned by the caller; a
// pixel whose used weights add up to exactly 0 keeps its value. Null for a null image or when
// memory runs out.
[[nodiscard]] std::unique_ptr<CqvImage> Convolve3x3(const CqvImage* image, const float weights[9]);

// Convolve3x3 with -1 around the given centre weight: uniform areas stay uniform.
[[nodiscard]] std::unique_ptr<CqvImage> Sharpen(const CqvImage* image, float centre);
