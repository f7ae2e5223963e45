// The TIFF writer: libtiff strips of 8 or 16 bits per sample with 1, 3 or 4 samples (grey, RGB,
// RGB with unassociated alpha), uncompressed, LZW or PackBits.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/formats/QvImageSaver.h"

class CqvSaverTIFF : public CqvImageSaver
{
public:
    // Codes of the compression option.
    enum : int32_t
    {
        kNone = 0,
        kLZW = 1,
        kPackBits = 2,
    };

    // Any of the six pixel formats. 16-bit samples go out in the machine's byte order, as
    // libtiff writes them by default.
    [[nodiscard]] bool Save(const CqvImage* image, const std::string& path) override;

    // 0 none, 1 LZW, 2 PackBits; anything else counts as 0.
    int32_t compression = kNone;
};
