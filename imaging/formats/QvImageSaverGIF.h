// The GIF writer: any picture reduced by the ditherer to 256 colours and written through
// giflib as one LZW-coded frame with a global 256-entry colour table.
#pragma once

#include <string>

#include "imaging/formats/QvImageSaver.h"

class CqvSaverGIF : public CqvImageSaver
{
public:
    // Any of the six pixel formats (alpha is dropped, 16-bit channels narrowed). False when
    // the reduction fails, for a picture wider or higher than GIF's 65535 pixels, or on any
    // giflib failure.
    [[nodiscard]] bool Save(const CqvImage* image, const std::string& path) override;
};
