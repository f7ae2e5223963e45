// The bridge between images and Qt: windows draw through QPainter, so an image can be handed
// over as a QImage (a copy the right way up, or a view over its own bottom-up rows), and a
// QImage can become an image.
#pragma once

#include <QImage>

#include "imaging/image/QvImage.h"

// A top-down copy in the matching Qt format: grey 8/16 -> Grayscale8/16, colour 8 -> BGR888,
// colour+alpha 8 -> ARGB32, colour 16 -> RGBX64, colour+alpha 16 -> RGBA64. Null QImage for an
// empty image.
QImage ToQImage(const CqvImage& image);

// A QImage over the image's own pixels without copying, for the 8-bit formats (null QImage
// otherwise). Its rows are in memory order, so it shows the picture upside down: draw it with
// a vertical flip (QPainter::scale(1, -1)) or through QImage::mirrored(). It must not outlive
// the image. Painting on it paints on the image.
QImage BottomUpView(CqvImage& image);
QImage BottomUpView(const CqvImage& image);

// A new image of the closest of the six formats (8-bit grey, colour or colour with alpha, or
// 16-bit grey / colour / colour with alpha for 16-bit Qt formats); null for a null QImage or
// when memory runs out. The file-format code is 0.
[[nodiscard]] std::unique_ptr<CqvImage> ImageFromQImage(const QImage& image);
// An 8-bit colour image (pixel format 3) of the picture. Where it has alpha, the colour
// channels are taken as the given format stores them: premultiplied pixels lie over black.
[[nodiscard]] std::unique_ptr<CqvImage> Color8FromQImage(const QImage& image);
