// Decoder of Photoshop documents: the flattened composite of greyscale and RGB documents with
// 8 or 16 bits per channel, raw or PackBits-compressed; layers and resources are skipped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/formats/QvLoader.h"

class CqvLoaderPSD : public CqvLoader
{
public:
    bool CanRead(const std::string& path) override;
    CqvImageHeader& ReadHeader(CqvImageHeader& header, const std::string& path) override;
    // Both hints are ignored.
    [[nodiscard]] std::unique_ptr<CqvImage> Load(const std::string& path, bool fast,
                                                 int sizeHint) override;
};
