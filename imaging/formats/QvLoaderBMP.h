// The decoder of uncompressed Windows bitmaps (1, 4, 8, 24 and 32 bits per pixel), read with
// our own parser; the players' reduced registry relies on it besides the JPEG decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/formats/QvLoader.h"

class CqvLoaderBMP : public CqvLoader
{
public:
    // "BM", one plane, 1, 4, 8, 24 or 32 bits per pixel, no compression.
    bool CanRead(const std::string& path) override;
    // Pixel format 1 for 1 bit, 3 for 4, 8 and 24 bits, 5 for 32 bits; the height of a
    // top-down bitmap is given as the picture's (positive) height.
    CqvImageHeader& ReadHeader(CqvImageHeader& header, const std::string& path) override;
    // Set bits of a 1-bit bitmap become grey 255 whatever its palette says; 4 and 8 bits go
    // through the 2^bits colours stored at offset 54. A file that ends early still gives a
    // picture whose missing rows are black. The hints are ignored.
    [[nodiscard]] std::unique_ptr<CqvImage> Load(const std::string& path, bool fast,
                                                 int sizeHint) override;
};
