/*
 * Loads arbitrary bytes as a gallery layout or a gallery style and aborts when an accepted one
 * breaks its rules. A layout goes through two rounds of saving and loading, and the last two
 * results must agree. A style must have a name and keep its files inside the folder it was loaded
 * from.
 */
#include "fuzz/GalleryFuzzEntries.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include "main/publishing/GalleryStyle.h"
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
        // Saving overwrites the input file, so each Load reads what the Save before it wrote.
        if (!first.Save(path) || !second.Load(path)) std::abort();
        if (!second.Save(path) || !third.Load(path)) std::abort();
        if (!second.SameLayout(third)) std::abort();
    });
    return 0;
}

int FuzzGalleryStyle(const uint8_t* data, size_t size)
{
    testsupport::WithBytesAsFile(data, size, ".iwg", [](const std::string& path) {
        const std::string folder = std::filesystem::path(path).parent_path().string() + "/";
        GalleryStyle style;
        std::string error;
        if (!style.Load(path, folder, &error)) {
            // A refused style must come back without a name or copies, so that callers cannot pick
            // up a half-read one.
            if (!style.name.empty() || !style.fileCopies.empty()) std::abort();
            return;
        }
        if (style.name.empty() || !error.empty()) std::abort();
        // Every file a style names lies inside its folder.
        const auto inside = [&](const std::string& file) {
            if (file.empty()) return true;
            // The folder ends in a slash, so "/tmp/ab/x" does not pass as lying in "/tmp/a/".
            if (file.compare(0, folder.size(), folder) != 0) return false;
            // Whole path parts are compared: "a..b" is allowed, "a/../b" is not.
            for (const auto& part : std::filesystem::path(file.substr(folder.size())))
                if (part == "..") return false;
            return true;
        };
        for (const std::string* file :
             {&style.layoutFile, &style.previewPicture, &style.indexTemplate, &style.pageTemplate})
            if (!inside(*file)) std::abort();
        for (const auto& [source, target] : style.fileCopies)
            if (!inside(source) || source.size() == folder.size() ||
                GalleryCopyTargetFolder(target) < 0)
                std::abort();
    });
    return 0;
}
