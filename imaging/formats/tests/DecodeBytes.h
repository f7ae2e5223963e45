// Runs what opening a picture runs over bytes in memory: the bytes go to a private temporary
// file with the given extension and the decoder reads that. Damaged bytes must fail cleanly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "imaging/formats/QvLoader.h"
#include "imaging/image/QvImage.h"
#include "testsupport/BytesAsFile.h"

using testsupport::WithBytesAsFile;

// CanRead, ReadHeader and a full Load of the bytes.
inline void DecodeBytes(CqvLoader& loader, const uint8_t* data, size_t size,
                        const std::string& extension = ".tmp")
{
    WithBytesAsFile(data, size, extension, [&loader](const std::string& path) {
        CqvImageHeader header;
        loader.CanRead(path);
        loader.ReadHeader(header, path);
        std::unique_ptr<CqvImage> image(loader.Load(path, false, 0));
    });
}
