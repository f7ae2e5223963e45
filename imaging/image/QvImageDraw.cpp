// Drawing images through QPainter and the Qt bitmap and writer bridges.
#include "imaging/image/QvImageDraw.h"

#include "imaging/image/QvImageQt.h"

#include <QImageWriter>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

int RoundHalfUp(float v) { return int(std::floor(double(v) + 0.5)); }

// A top-down copy of the rectangle in the Qt format of the image's bytes; the fourth byte of a
// 32-bit pixel is not alpha here (a plain copy ignores it), so it is set opaque.
QImage RegionImage(const CqvImage& image, int x, int y, int w, int h)
{
    QImage::Format format = QImage::Format_Invalid;
    switch (image.PixelFormat()) {
        case QV_PIXEL_GRAY8:
            format = QImage::Format_Grayscale8;
            break;
        case QV_PIXEL_COLOR8:
            format = QImage::Format_BGR888;
            break;
        case QV_PIXEL_ALPHA8:
            format = QImage::Format_RGB32;
            break;
        default:
            return QImage();
    }
    QImage out(w, h, format);
    if (out.isNull()) return out;
    const int bpp = image.BytesPerPixel();
    for (int row = 0; row < h; ++row) {
        uchar* dst = out.scanLine(row);
        std::memcpy(dst, image.Row(y + row) + size_t(x) * bpp, size_t(w) * bpp);
        if (format == QImage::Format_RGB32) {
            auto* px = reinterpret_cast<QRgb*>(dst);
            for (int i = 0; i < w; ++i) px[i] |= 0xFF000000u;
        }
    }
    return out;
}

struct IntRect
{
    int x, y, w, h;
};

// Clips a source rectangle to the image; false when nothing is left.
bool ClipToImage(IntRect& r, const CqvImage& image)
{
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.w, image.width), y1 = std::min(r.y + r.h, image.height);
    if (x1 <= x0 || y1 <= y0) return false;
    r = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

bool Blit(QPainter& painter, const CqvImage& image, IntRect src, QRect dst)
{
    const IntRect asked = src;
    if (!ClipToImage(src, image)) return false;
    // At one to one, the part of the rectangle outside the image is left undrawn.
    if (dst.width() == asked.w && dst.height() == asked.h)
        dst = QRect(dst.x() + src.x - asked.x, dst.y() + src.y - asked.y, src.w, src.h);
    const QImage region = RegionImage(image, src.x, src.y, src.w, src.h);
    if (region.isNull()) return false;
    // Unsmoothed, like a colour-on-colour stretch, when rounding left the sizes unequal.
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (dst.width() == src.w && dst.height() == src.h)
        painter.drawImage(dst.topLeft(), region);
    else
        painter.drawImage(dst, region);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    return true;
}

}  // namespace

bool Draw(const CqvImage& image, QPainter& painter, float srcLeft, float srcTop, float srcRight,
          float srcBottom, float dstLeft, float dstTop, float dstRight, float dstBottom)
{
    const int format = image.PixelFormat();
    if (!painter.isActive() || !image.IsValid() ||
        (format != QV_PIXEL_GRAY8 && format != QV_PIXEL_COLOR8 && format != QV_PIXEL_ALPHA8))
        return false;

    if (dstRight - dstLeft == srcRight - srcLeft && dstBottom - dstTop == srcBottom - srcTop) {
        // The source top is truncated before rounding, as the bottom-up copy of a device-
        // independent bitmap measures it; for whole-pixel rectangles this is plain rounding.
        const int sl = RoundHalfUp(srcLeft), sr = RoundHalfUp(srcRight);
        const int st = int(srcTop);
        const int sb = image.height - RoundHalfUp(float(image.height) - srcBottom);
        const int dl = RoundHalfUp(dstLeft), dt = RoundHalfUp(dstTop);
        const int dr = RoundHalfUp(dstRight), db = RoundHalfUp(dstBottom);
        if (sr <= sl || sb <= st || dr <= dl || db <= dt) return false;
        return Blit(painter, image, {sl, st, sr - sl, sb - st}, QRect(dl, dt, dr - dl, db - dt));
    }

    const QRectF target(dstLeft, dstTop, dstRight - dstLeft, dstBottom - dstTop);
    IntRect src{int(std::floor(srcLeft)), int(std::floor(srcTop)), 0, 0};
    src.w = int(std::ceil(srcRight)) - src.x;
    src.h = int(std::ceil(srcBottom)) - src.y;
    if (target.width() <= 0 || target.height() <= 0 || !ClipToImage(src, image)) return false;

    const QPaintEngine* engine = painter.paintEngine();
    const bool raster = engine && engine->type() == QPaintEngine::Raster;
    if (raster && painter.deviceTransform().type() <= QTransform::TxTranslate) {
        // Device pixels are logical pixels here: resample once to the destination size with
        // our filter and copy the result, so that downscaled photographs are not aliased.
        const QRect dst(RoundHalfUp(dstLeft), RoundHalfUp(dstTop),
                        RoundHalfUp(dstRight) - RoundHalfUp(dstLeft),
                        RoundHalfUp(dstBottom) - RoundHalfUp(dstTop));
        if (dst.width() <= 0 || dst.height() <= 0) return false;
        std::unique_ptr<CqvImage> crop;
        const CqvImage* source = &image;
        if (src.x != 0 || src.y != 0 || src.w != image.width || src.h != image.height) {
            crop = image.Crop(src.x, src.y, src.w, src.h);
            if (!crop) return false;
            source = crop.get();
        }
        std::unique_ptr<CqvImage> scaled =
            source->Resize(dst.width(), dst.height(), QV_RESIZE_MITCHELL);
        if (!scaled) return false;
        return Blit(painter, *scaled, {0, 0, scaled->width, scaled->height}, dst);
    }

    // Printers and transformed painters: Qt scales at the device's own resolution.
    const QImage region = RegionImage(image, src.x, src.y, src.w, src.h);
    if (region.isNull()) return false;
    const QRectF sourceRect(double(srcLeft) - src.x, double(srcTop) - src.y,
                            double(srcRight) - srcLeft, double(srcBottom) - srcTop);
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, region, sourceRect);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    return true;
}

bool Draw(const CqvImage& image, QPaintDevice& device, float srcLeft, float srcTop, float srcRight,
          float srcBottom, float dstLeft, float dstTop, float dstRight, float dstBottom)
{
    QPainter painter(&device);
    return Draw(image, painter, srcLeft, srcTop, srcRight, srcBottom, dstLeft, dstTop, dstRight,
                dstBottom);
}

std::unique_ptr<CqvImage> ImageFromBitmap(const QImage& bitmap) { return Color8FromQImage(bitmap); }

int FindImageEncoder(const std::string& mimeType, std::string* format)
{
    const QList<QByteArray> types = QImageWriter::supportedMimeTypes();
    const QByteArray wanted = QByteArray::fromStdString(mimeType);
    for (int i = 0; i < types.size(); ++i) {
        if (types[i] != wanted) continue;
        if (format) {
            const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(wanted);
            *format = formats.isEmpty() ? std::string() : formats.front().toStdString();
        }
        return i;
    }
    return -1;
}
