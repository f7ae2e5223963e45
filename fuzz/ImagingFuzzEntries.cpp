#include "fuzz/ImagingFuzzEntries.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "framework/FileUtils.h"
#include "imaging/formats/QvLoaderBMP.h"
#include "imaging/formats/QvLoaderGIF.h"
#include "imaging/formats/QvLoaderJPEG.h"
#include "imaging/formats/QvLoaderPNG.h"
#include "imaging/formats/QvLoaderPNM.h"
#include "imaging/formats/QvLoaderPSD.h"
#include "imaging/formats/QvLoaderRAW.h"
#include "imaging/formats/QvLoaderTIFF.h"
#include "imaging/formats/QvRawPreview.h"
#include "imaging/image/QvImage.h"

namespace {

// Writes the bytes to a fresh private temporary file with the given extension, hands its path
// to run and removes the file.
int WithTempFile(const uint8_t* data, size_t size, const std::string& extension,
                 const std::function<void(const std::string& path)>& run)
{
    const std::string path = CreateTempFileWithExt(extension);
    if (path.empty()) return 0;
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
        std::fclose(file);
        if (written) run(path);
    }
    std::remove(path.c_str());
    return 0;
}

// Whatever a decode returns is released here, owned or not.
template <class Result>
void Discard(Result&& result)
{
    std::unique_ptr<CqvImage> image(std::forward<Result>(result));
}

// A loader's CanRead, ReadHeader and Load over the bytes.
int RunLoader(CqvLoader& loader, const uint8_t* data, size_t size,
              const std::string& extension = ".tmp")
{
    return WithTempFile(data, size, extension, [&loader](const std::string& path) {
        CqvImageHeader header;
        loader.CanRead(path);
        loader.ReadHeader(header, path);
        Discard(loader.Load(path, false, 0));
    });
}

}  // namespace

int FuzzLoadJPEG(const uint8_t* data, size_t size)
{
    CqvLoaderJPEG loader;
    CqvJpegMemorySource source(data, size);
    Discard(loader.LoadFromSource(source, true, 0));
    return WithTempFile(data, size, ".jpg", [&loader](const std::string& path) {
        if (!loader.CanRead(path)) return;
        CqvImageHeader header;
        loader.ReadHeader(header, path);
        Discard(loader.Load(path, false, 0));
        Discard(loader.Load(path, true, 16));
    });
}

int FuzzLoadBMP(const uint8_t* data, size_t size)
{
    CqvLoaderBMP loader;
    return RunLoader(loader, data, size);
}

int FuzzLoadPNM(const uint8_t* data, size_t size)
{
    CqvLoaderPNM loader;
    return RunLoader(loader, data, size);
}

int FuzzLoadPSD(const uint8_t* data, size_t size)
{
    CqvLoaderPSD loader;
    return RunLoader(loader, data, size);
}

int FuzzLoadTIFF(const uint8_t* data, size_t size)
{
    CqvLoaderTIFF loader;
    return RunLoader(loader, data, size);
}

int FuzzLoadPNG(const uint8_t* data, size_t size)
{
    CqvLoaderPNG loader;
    RunLoader(loader, data, size);
    loader.keepAlpha = true;
    return RunLoader(loader, data, size);
}

int FuzzLoadGIF(const uint8_t* data, size_t size)
{
    CqvLoaderGIF loader;
    return RunLoader(loader, data, size);
}

int FuzzLoadRAW(const uint8_t* data, size_t size)
{
    CqvLoaderRAW loader;
    return WithTempFile(data, size, ".raf", [&loader](const std::string& path) {
        CqvImageHeader header;
        loader.CanRead(path);
        loader.ReadHeader(header, path);
        Discard(loader.Load(path, true, 1));
    });
}

int FuzzLoadRawPreview(const uint8_t* data, size_t size)
{
    for (const char* ext : {".crw", ".raf", ".orf", ".nef", ".x3f"})
        WithTempFile(data, size, ext,
                     [](const std::string& path) { Discard(LoadRawPreview(path)); });
    return 0;
}
