// The shared fallback decoder: whatever Qt's image readers understand, as 8-bit colour.
#include "imaging/formats/QvLoader.h"

#include <QImage>
#include <QImageReader>
#include <memory>

#include "imaging/formats/FileImageReader.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageQt.h"

namespace {

// Qt's own default (256 MB) refuses the 4-byte-per-pixel buffer of a large CMYK photograph;
// this admits such files while still refusing absurd sizes named by a damaged header.
constexpr int kAllocationLimitMB = 1024;

}  // namespace

std::unique_ptr<CqvImage> LoadWithGdiPlus(const std::string& path)
{
    CFileImageReader file(path);
    QImageReader& reader = file.Reader();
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
    std::unique_ptr<CqvImage> image = Color8FromQImage(decoded);
    if (!image) return nullptr;
    image->fileFormat = QV_FILE_JPEG;
    return image;
}
