// The shared fallback decoder: whatever Qt's image readers understand, as 8-bit colour.
#include "imaging/formats/QvLoader.h"

#include <QImage>
#include <QImageReader>
#include <QString>
#include <cstdio>
#include <cstring>
#include <memory>

#include "framework/FileUtils.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageQt.h"

namespace {

// Qt's own default (256 MB) refuses the 4-byte-per-pixel buffer of a large CMYK photograph;
// this admits such files while still refusing absurd sizes named by a damaged header.
constexpr int kAllocationLimitMB = 1024;

}  // namespace

CqvImage* LoadWithGdiPlus(const std::string& path)
{
    QImageReader reader(QString::fromStdString(path));
    // The picture as stored: no embedded-profile conversion and no EXIF rotation, which the
    // callers apply themselves where they want it.
    reader.setAutoTransform(false);
    reader.setAllocationLimit(kAllocationLimitMB);
    QImage decoded = reader.read();
    if (decoded.isNull() || decoded.width() <= 0 || decoded.height() <= 0) return nullptr;

    // Transparent parts end up over black, as when a picture with alpha is drawn onto a
    // cleared buffer; premultiplied pixels carry exactly that colour.
    if (decoded.hasAlphaChannel())
        decoded = decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    CqvImage* image = Color8FromQImage(decoded);
    if (!image) return nullptr;
    image->fileFormat = QV_FILE_JPEG;
    return image;
}

int FuzzWithTempFile(const uint8_t* data, size_t size, const std::string& extension,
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

int FuzzLoader(CqvLoader& loader, const uint8_t* data, size_t size, const std::string& extension)
{
    return FuzzWithTempFile(data, size, extension, [&loader](const std::string& path) {
        CqvImageHeader header;
        loader.CanRead(path);
        loader.ReadHeader(header, path);
        delete loader.Load(path, false, 0);
    });
}
