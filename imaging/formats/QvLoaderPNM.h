// The decoder of binary portable anymaps: greymaps "P5" and pixmaps "P6", 8-bit samples when
// the largest value is below 256, 16-bit big-endian samples otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/formats/QvLoader.h"

class CqvLoaderPNM : public CqvLoader
{
public:
    // The file starts "P5" or "P6".
    bool CanRead(const std::string& path) override;
    // Pixel format 1 or 2 for P5, 3 or 4 for P6, by the largest value.
    CqvImageHeader& ReadHeader(CqvImageHeader& header, const std::string& path) override;
    // Samples are kept as stored (the largest value does not rescale them); null when a row
    // is short. The hints are ignored.
    [[nodiscard]] std::unique_ptr<CqvImage> Load(const std::string& path, bool fast,
                                                 int sizeHint) override;
};
