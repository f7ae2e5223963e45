/*
 * Passes arbitrary bytes to the picture loaders and releases whatever images come back. Most
 * formats share one helper, while JPEG, PNG, RAW and the raw preview run their own sequences to
 * reach further paths. The images are not examined, so a refused or failed decode is a normal run.
 */
#include "fuzz/ImagingFuzzEntries.h"

#include <cstdio>
#include <memory>
#include <string>

#include "imaging/formats/QvLoaderBMP.h"
#include "imaging/formats/QvLoaderGIF.h"
#include "imaging/formats/QvLoaderJPEG.h"
#include "imaging/formats/QvLoaderPNG.h"
#include "imaging/formats/QvLoaderPNM.h"
#include "imaging/formats/QvLoaderPSD.h"
#include "imaging/formats/QvLoaderRAW.h"
#include "imaging/formats/QvLoaderTIFF.h"
#include "imaging/formats/QvRawPreview.h"
#include "imaging/formats/tests/DecodeBytes.h"
#include "imaging/image/QvImage.h"

namespace {

// Whatever a decode returns is released here, owned or not.
template <class Result>
void Discard(Result&& result)
{
    // Forwarding lets a unique_ptr be moved in, while a raw pointer is adopted by the explicit
    // constructor. A null result is fine, as nothing is deleted then.
    std::unique_ptr<CqvImage> image(std::forward<Result>(result));
}

// A loader's CanRead, ReadHeader and Load over the bytes, as the loader tests run it.
int RunLoader(CqvLoader& loader, const uint8_t* data, size_t size)
{
    DecodeBytes(loader, data, size);
    return 0;
}

}  // namespace

int FuzzLoadJPEG(const uint8_t* data, size_t size)
{
    CqvLoaderJPEG loader;
    // The decode from memory comes first and does not depend on CanRead, so bytes refused below
    // still reach the decoder once.
    CqvJpegMemorySource source(data, size);
    Discard(loader.LoadFromSource(source, true, 0));
    WithBytesAsFile(data, size, ".jpg", [&loader](const std::string& path) {
        if (!loader.CanRead(path)) return;
        CqvImageHeader header;
        loader.ReadHeader(header, path);
        Discard(loader.Load(path, false, 0));
        Discard(loader.Load(path, true, 16));
    });
    return 0;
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
    // The same loader object is used again, so the second pass also covers reuse after a decode,
    // now with alpha kept.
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
    WithBytesAsFile(data, size, ".raf", [&loader](const std::string& path) {
        CqvImageHeader header;
        // The answer is ignored on purpose: the header reader and the decoder also run on files
        // that CanRead turns down.
        loader.CanRead(path);
        loader.ReadHeader(header, path);
        Discard(loader.Load(path, true, 1));
    });
    return 0;
}

int FuzzLoadRawPreview(const uint8_t* data, size_t size)
{
    // The same bytes are tried under each extension, so that a choice made by file name does not
    // hide a path from the fuzzer.
    for (const char* ext : {".crw", ".raf", ".orf", ".nef", ".x3f"})
        WithBytesAsFile(data, size, ext,
                        [](const std::string& path) { Discard(LoadRawPreview(path)); });
    return 0;
}
