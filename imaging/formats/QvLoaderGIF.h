// Decoder of GIF files through giflib: the first frame drawn over the loader's matte colour
// into an 8-bit colour picture, so that transparent pixels take the matte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/formats/QvLoader.h"

class CqvLoaderGIF : public CqvLoader
{
public:
    bool CanRead(const std::string& path) override;
    // The size of the logical screen; a 1 x 1 screen (a common placeholder) is replaced by the
    // size of the decoded picture.
    CqvImageHeader& ReadHeader(CqvImageHeader& header, const std::string& path) override;
    // Both hints are ignored.
    [[nodiscard]] std::unique_ptr<CqvImage> Load(const std::string& path, bool fast,
                                                 int sizeHint) override;
};
