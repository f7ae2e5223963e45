// Decoder of TIFF files through libtiff: grey, RGB and RGBA with 8 or 16 bits per sample
// (contiguous or planar, stripped or tiled) and palette pictures; other layouts are drawn
// into an 8-bit colour picture by the shared fallback decoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/formats/QvLoader.h"

class CqvLoaderTIFF : public CqvLoader
{
public:
    bool CanRead(const std::string& path) override;
    CqvImageHeader& ReadHeader(CqvImageHeader& header, const std::string& path) override;
    // Both hints are ignored; cancelRequested is polled between rows.
    [[nodiscard]] std::unique_ptr<CqvImage> Load(const std::string& path, bool fast,
                                                 int sizeHint) override;
};
