/*
 * Prepares pictures for export: picks a free output name, decodes no larger than needed, then
 * scales and sharpens a copy. DecodeForExport yields the source picture and FitForExport makes the
 * final size from it, both in the same pixel format.
 */
#include "main/publishing/ExportPictures.h"

#include <algorithm>

#include "framework/FileUtils.h"
#include "framework/StringUtils.h"
#include "imaging/formats/CancellableLoad.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageConvert.h"
#include "imaging/ops/QvGaussianBlur.h"
#include "main/core/JpegOptions.h"

std::string CExportNames::Take(const std::string& path)
{
    const std::string base = GetFileBaseName(path);
    std::string name = base;
    // The set holds lower-case names while the returned name keeps its case: after "A", a file
    // "a.png" becomes "a_1".
    for (int n = 1; m_taken.count(ToLowerCopy(name)) != 0; ++n)
        name = base + "_" + std::to_string(n);
    m_taken.insert(ToLowerCopy(name));
    return name;
}

int ExportJpegQuality(const JpegOptions& jpeg)
{
    return JpegOptions::IsValidQuality(jpeg.quality) ? jpeg.quality : JpegOptions::kDefaultQuality;
}

std::unique_ptr<CqvImage> DecodeForExport(CqvImageLoader& loader, const std::string& path,
                                          int longestSide, const std::function<bool()>& cancelled)
{
    int hint = 0;
    if (longestSide > 0) {
        const CqvImageHeader header = loader.ReadHeader(path);
        const int longer = std::max(header.width, header.height);
        // Tries the strongest reduction first. For 4000 x 3000 and a longest side of 800, 4000 / 8
        // = 500 is too small and 4000 / 4 = 1000 is enough. The hint is a width, so the upright
        // 3000 x 4000 gives 750. If none fits, it stays 0.
        for (const int scale : {8, 4, 2}) {
            if (header.width > 0 && longer / scale >= longestSide) {
                hint = header.width / scale;
                break;
            }
        }
    }
    std::unique_ptr<CqvImage> image = LoadCancellable(loader, path, hint, cancelled);
    if (image && !ConvertPixelFormat(&image, QV_PIXEL_COLOR8)) image.reset();
    return image;
}

std::unique_ptr<CqvImage> FitForExport(const CqvImage& image, int size, bool sharpen)
{
    std::unique_ptr<CqvImage> copy = image.FitInto(std::max(size, 1), false, QV_RESIZE_BICUBIC);
    if (!copy || !ConvertPixelFormat(&copy, QV_PIXEL_COLOR8)) return nullptr;
    if (sharpen) UnsharpMask(copy.get(), 1.1f, 0.5f, 4);
    return copy;
}
