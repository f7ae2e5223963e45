// Conversions between images and QImage, and Compose, which draws through QPainter.
#include "imaging/image/QvImageQt.h"

#include <QPainter>
#include <cstring>

namespace {

// Picks Qt formats whose bytes match ours, so that rows can be copied or shared as they are. The
// 16-bit colour formats are the exception: their channels must be reordered. An unknown code gives
// Format_Invalid, from which a null QImage results.
QImage::Format QtFormatOf(int pixelFormat)
{
    switch (pixelFormat) {
        case QV_PIXEL_GRAY8:
            return QImage::Format_Grayscale8;
        case QV_PIXEL_GRAY16:
            return QImage::Format_Grayscale16;
        case QV_PIXEL_COLOR8:
            return QImage::Format_BGR888;
        case QV_PIXEL_COLOR16:
            return QImage::Format_RGBX64;
        case QV_PIXEL_ALPHA8:
            return QImage::Format_ARGB32;
        case QV_PIXEL_ALPHA16:
            return QImage::Format_RGBA64;
        default:
            return QImage::Format_Invalid;
    }
}

// Guards the shared views: 16-bit colour has another channel order in Qt and cannot be used in
// place.
bool Is8Bit(int pixelFormat)
{
    return pixelFormat == QV_PIXEL_GRAY8 || pixelFormat == QV_PIXEL_COLOR8 ||
           pixelFormat == QV_PIXEL_ALPHA8;
}

}  // namespace

// Makes an independent top-down copy that stays valid after the image is gone, unlike
// BottomUpView.
QImage ToQImage(const CqvImage& image)
{
    if (!image.IsValid()) return QImage();
    const int format = image.PixelFormat();
    QImage out(image.width, image.height, QtFormatOf(format));
    if (out.isNull()) return out;
    // The pixel bytes alone, since the two sides may pad their rows differently.
    const size_t rowBytes = size_t(image.width) * size_t(image.BytesPerPixel());
    for (int y = 0; y < image.height; ++y) {
        const unsigned char* in = image.Row(y);
        unsigned char* dst = out.scanLine(y);
        if (format == QV_PIXEL_COLOR16 || format == QV_PIXEL_ALPHA16) {
            // Qt's 64-bit formats hold red, green, blue, alpha; ours blue, green, red.
            const uint16_t* s = reinterpret_cast<const uint16_t*>(in);
            uint16_t* d = reinterpret_cast<uint16_t*>(dst);
            const int n = image.ChannelCount();
            // The steps differ: Qt has four values per pixel even where ours has three.
            for (int x = 0; x < image.width; ++x, s += n, d += 4) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                // Three-channel pixels get full opacity in the fourth value.
                d[3] = n == 4 ? s[3] : 0xFFFF;
            }
        } else {
            std::memcpy(dst, in, rowBytes);
        }
    }
    return out;
}

// Wraps the image's own memory without copying, so the view must not outlive the image or its
// pixel buffer. Painting on it changes the image directly.
QImage BottomUpView(CqvImage& image)
{
    if (!image.IsValid() || !Is8Bit(image.PixelFormat())) return QImage();
    return QImage(image.GetBits(), image.width, image.height, image.GetStride(),
                  QtFormatOf(image.PixelFormat()));
}

QImage BottomUpView(const CqvImage& image)
{
    if (!image.IsValid() || !Is8Bit(image.PixelFormat())) return QImage();
    return QImage(image.GetBits(), image.width, image.height, image.GetStride(),
                  QtFormatOf(image.PixelFormat()));
}

std::unique_ptr<CqvImage> ImageFromQImage(const QImage& image)
{
    if (image.isNull()) return nullptr;
    int format;
    QImage::Format qtFormat;
    // Grayscale16 has a depth of only 16, so it is asked for by name; testing for depth 16 would
    // also catch packed colour formats such as RGB16.
    const bool deep = image.depth() == 64 || image.format() == QImage::Format_Grayscale16;
    // isGrayscale can look at the pixels themselves, so a 24-bit picture that happens to be all
    // grey comes back as GRAY8. Callers must read the resulting format rather than assume colour.
    // With an alpha channel, grey pictures take the next branch.
    if (image.isGrayscale() && !image.hasAlphaChannel()) {
        format = deep ? QV_PIXEL_GRAY16 : QV_PIXEL_GRAY8;
        qtFormat = deep ? QImage::Format_Grayscale16 : QImage::Format_Grayscale8;
    } else if (image.hasAlphaChannel()) {
        format = deep ? QV_PIXEL_ALPHA16 : QV_PIXEL_ALPHA8;
        qtFormat = deep ? QImage::Format_RGBA64 : QImage::Format_ARGB32;
    } else {
        format = deep ? QV_PIXEL_COLOR16 : QV_PIXEL_COLOR8;
        qtFormat = deep ? QImage::Format_RGBX64 : QImage::Format_BGR888;
    }
    // From here the source layout is one of six known ones, so the loop needs no further format
    // cases.
    const QImage in = image.convertToFormat(qtFormat);
    std::unique_ptr<CqvImage> out = CreateImage(format, in.width(), in.height(), false);
    if (!out || !out->IsValid()) return out;
    const int n = out->ChannelCount();
    for (int y = 0; y < out->height; ++y) {
        if (out->BytesPerChannel() == 1) {
            std::memcpy(out->Row(y), in.constScanLine(y), size_t(out->width) * n);
        } else if (n == 1) {
            std::memcpy(out->Row(y), in.constScanLine(y), size_t(out->width) * 2);
        } else {
            const uint16_t* s = reinterpret_cast<const uint16_t*>(in.constScanLine(y));
            uint16_t* d = reinterpret_cast<uint16_t*>(out->Row(y));
            // Steps four values in Qt's row and n in ours; for three channels the unused fourth
            // value is dropped.
            for (int x = 0; x < out->width; ++x, s += 4, d += n) {
                d[0] = s[2];
                d[1] = s[1];
                d[2] = s[0];
                if (n == 4) d[3] = s[3];
            }
        }
    }
    return out;
}

// Gives three-channel colour even for grey input, where ImageFromQImage would choose a grey
// format.
std::unique_ptr<CqvImage> Color8FromQImage(const QImage& picture)
{
    if (picture.isNull() || picture.width() <= 0 || picture.height() <= 0) return nullptr;
    const bool alpha = picture.hasAlphaChannel();
    // Premultiplied ARGB32 is kept because converting it would divide the colours by alpha.
    // Half-transparent white (alpha 128) stored that way yields 128 per channel, whereas the same
    // pixel in plain ARGB32 yields 255.
    const QImage source = !alpha ? picture.convertToFormat(QImage::Format_BGR888)
                          : picture.format() == QImage::Format_ARGB32_Premultiplied
                              ? picture
                              : picture.convertToFormat(QImage::Format_ARGB32);
    if (source.isNull()) return nullptr;
    std::unique_ptr<CqvImageColor8> image(new CqvImageColor8(source.width(), source.height()));
    if (!image->IsValid()) return nullptr;
    const int w = source.width();
    for (int y = 0; y < source.height(); ++y) {
        unsigned char* out = image->Row(y);
        if (!alpha) {
            std::memcpy(out, source.constScanLine(y), size_t(w) * 3);
            continue;
        }
        // Both formats possible here pack a pixel as 0xAARRGGBB, so the same accessors serve them.
        const QRgb* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            out[3 * x + 0] = (unsigned char)qBlue(in[x]);
            out[3 * x + 1] = (unsigned char)qGreen(in[x]);
            out[3 * x + 2] = (unsigned char)qRed(in[x]);
        }
    }
    return image;
}

// Draws a source rectangle scaled into a destination rectangle of this picture. The two may have
// different 8-bit formats, as QPainter converts between them, unlike Paste. Unsuitable input
// leaves the picture unchanged.
void CqvImage::Compose(const CqvImage* source, int interpolation, float sx, float sy, float sw,
                       float sh, int dx, int dy, int dw, int dh)
{
    if (!source || source == this || !IsValid() || !source->IsValid() || !Is8Bit(PixelFormat()) ||
        !Is8Bit(source->PixelFormat()))
        return;
    // Both views are upside down, so both rectangles are mirrored vertically and the picture
    // lands the right way up. Alpha of a 32-bit source is not blended: the pixels are copied.
    QImage target = BottomUpView(*this);
    const QImage from = BottomUpView(*source);
    // Declared after both views so that it is destroyed first, ending the painting while they
    // still exist. It writes straight into this picture's pixels, so nothing is copied back.
    QPainter painter(&target);
    if (!painter.isActive()) return;
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // 5 is the nearest-neighbour mode; all other modes interpolate.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, interpolation != 5);
    const QRectF src(sx, float(source->height) - sy - sh, sw, sh);
    const QRectF dst(dx, double(height) - dy - dh, dw, dh);
    painter.drawImage(dst, from, src);
}
