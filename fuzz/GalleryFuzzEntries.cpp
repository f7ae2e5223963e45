#include "fuzz/GalleryFuzzEntries.h"

#include <cstdlib>
#include <string>

#include "main/publishing/WebGallerySettings.h"
#include "testsupport/BytesAsFile.h"

int FuzzGalleryLayout(const uint8_t* data, size_t size)
{
    testsupport::WithBytesAsFile(data, size, ".wgl", [](const std::string& path) {
        WebGallerySettings first;
        if (!first.Load(path)) return;
        // The first writing settles bytes the declared encoding cannot hold; from then on a
        // layout keeps every value.
        WebGallerySettings second, third;
        if (!first.Save(path) || !second.Load(path)) std::abort();
        if (!second.Save(path) || !third.Load(path)) std::abort();
        if (!second.SameLayout(third)) std::abort();
    });
    return 0;
}
