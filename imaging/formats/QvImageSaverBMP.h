// The BMP writer: uncompressed Windows bitmaps of 8-bit grey (with a grey-ramp palette),
// 24-bit colour and 32-bit colour with alpha, rows written exactly as the image holds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "imaging/formats/QvImageSaver.h"

class CqvSaverBMP : public CqvImageSaver
{
public:
    // Pixel formats 1, 3 and 5; the 16-bit formats give false before any file is made, and so
    // does a picture too large for the format's 32-bit size fields.
    [[nodiscard]] bool Save(const CqvImage* image, const std::string& path) override;

    // The file header, info header and (for 8-bit grey) palette that precede the pixel rows:
    // 54 or 1078 bytes; empty for a format or size the writer refuses.
    static std::vector<unsigned char> BuildHeader(const CqvImage& image);

    // The file header's two reserved words (bytes 6 to 9, little-endian), which readers pass
    // over and the writing program may use to recognise its own files.
    uint32_t reserved = 0;
};
