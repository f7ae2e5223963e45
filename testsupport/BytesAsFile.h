// Bytes in memory handed to code that reads files: they go to a fresh private temporary file
// with the given extension, run gets its path, and the file is removed afterwards. Tests and
// fuzz entries feed damaged data to the parsers this way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "framework/FileUtils.h"

namespace testsupport {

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

}  // namespace testsupport
