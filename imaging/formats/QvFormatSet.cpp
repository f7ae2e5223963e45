// The full set of decoders: TIFF, PNG, GIF, PNM and PSD after the loader core's JPEG and BMP,
// and the raw developer before them for raw file names. Registered with the loader core as a
// program that links the full formats library starts: the library's link option (see
// imaging/formats/CMakeLists.txt) names lumbra_full_format_set, so that the linker keeps this
// file, whose only user is the registration below.
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvLoaderGIF.h"
#include "imaging/formats/QvLoaderPNG.h"
#include "imaging/formats/QvLoaderPNM.h"
#include "imaging/formats/QvLoaderPSD.h"
#include "imaging/formats/QvLoaderRAW.h"
#include "imaging/formats/QvLoaderTIFF.h"

extern "C" void lumbra_full_format_set();
extern "C" void lumbra_full_format_set() {}

namespace {

std::vector<std::unique_ptr<CqvLoader>> FullFormatLoaders()
{
    std::vector<std::unique_ptr<CqvLoader>> loaders;
    loaders.push_back(std::make_unique<CqvLoaderTIFF>());
    loaders.push_back(std::make_unique<CqvLoaderPNG>());
    loaders.push_back(std::make_unique<CqvLoaderGIF>());
    loaders.push_back(std::make_unique<CqvLoaderPNM>());
    loaders.push_back(std::make_unique<CqvLoaderPSD>());
    return loaders;
}

std::unique_ptr<CqvLoader> FullFormatRawLoader(const RawDevelopSettings& settings)
{
    return std::make_unique<CqvLoaderRAW>(settings);
}

const bool fullFormatSetRegistered = [] {
    CqvImageLoader::RegisterFormats({FullFormatLoaders, IsRawFileName, FullFormatRawLoader});
    return true;
}();

}  // namespace
