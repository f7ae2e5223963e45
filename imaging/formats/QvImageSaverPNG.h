// The PNG writer: libpng output of grey, RGB or RGBA at 8 or 16 bits per sample, optionally
// Adam7-interlaced, at a chosen zlib level.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "imaging/formats/QvImageSaver.h"

class CqvSaverPNG : public CqvImageSaver
{
public:
    // Any of the six pixel formats. A libpng warning fails the save as an error does.
    // compressionLevel is clamped to 0..9 and the clamped value kept in the option.
    [[nodiscard]] bool Save(const CqvImage* image, const std::string& path) override;

    // zlib level 0..9.
    int32_t compressionLevel = 6;
    // Non-zero: Adam7 interlacing.
    int32_t interlaced = 0;
    // Text chunks (tEXt, before the pixels): a keyword of 1 to 79 Latin-1 characters and its
    // text, such as "Software" and the writing program.
    std::vector<std::pair<std::string, std::string>> texts;
};
