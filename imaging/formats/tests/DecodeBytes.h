// Runs what opening a picture runs over bytes in memory: the bytes go to a private temporary
// file with the given extension and the decoder reads that. Damaged bytes must fail cleanly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "framework/FileUtils.h"
#include "imaging/formats/QvLoader.h"
#include "imaging/image/QvImage.h"

template <class Run>
void WithBytesAsFile(const uint8_t* data, size_t size, const std::string& extension, Run run)
{
    const std::string path = CreateTempFileWithExt(extension);
    if (path.empty()) return;
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
        std::fclose(file);
        if (written) run(path);
    }
    std::remove(path.c_str());
}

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
