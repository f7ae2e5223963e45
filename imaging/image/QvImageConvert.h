// Conversion between the six pixel formats: 8-bit values widen as x * 257 and 16-bit values
// narrow to their high byte; colour becomes grey by the integer luminance
// (9798 R + 19235 G + 3736 B + 16384) >> 15; a target alpha channel starts at 0.
#pragma once

#include <memory>

#include "imaging/image/QvImage.h"

// Replaces *image by a copy in the pixel format code (1 to 6) and deletes the old image. True
// and nothing changed when the image already has that format or the code is unknown; false
// for a null pointer or image, and false (the image kept) when memory runs out.
[[nodiscard]] bool ConvertPixelFormat(std::unique_ptr<CqvImage>* image, int code);
