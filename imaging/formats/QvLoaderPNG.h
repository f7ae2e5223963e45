// Decoder of PNG files through libpng: any of the six pixel formats; transparency is
// composed over the file's background colour or the loader's matte unless keepAlpha is set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/formats/QvLoader.h"

class CqvLoaderPNG : public CqvLoader
{
public:
    bool CanRead(const std::string& path) override;
    CqvImageHeader& ReadHeader(CqvImageHeader& header, const std::string& path) override;
    // Both hints are ignored.
    [[nodiscard]] std::unique_ptr<CqvImage> Load(const std::string& path, bool fast,
                                                 int sizeHint) override;
};
