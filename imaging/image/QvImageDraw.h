// How an image reaches the screen or the printer and comes back from Qt: drawing a rectangle
// of an 8-bit image through QPainter, making an image from a Qt bitmap, and finding Qt's
// writer for a MIME type.
#pragma once

#include <QImage>
#include <string>

#include "imaging/image/QvImage.h"

class QPainter;
class QPaintDevice;

// Draws the source rectangle (left, top, right, bottom, in image pixels) of an 8-bit image
// into the destination rectangle. Equal sizes copy the pixels unchanged; other sizes resample
// with a high-quality bicubic filter (our own resampling on raster devices without rotation
// or scaling, Qt's smooth drawing otherwise, so printers get the full resolution). Any alpha
// channel is not drawn. False, and nothing drawn, for a 16-bit or empty image, an inactive
// painter or a rectangle without pixels.
bool Draw(const CqvImage& image, QPainter& painter, float srcLeft, float srcTop, float srcRight,
          float srcBottom, float dstLeft, float dstTop, float dstRight, float dstBottom);
bool Draw(const CqvImage& image, QPaintDevice& device, float srcLeft, float srcTop, float srcRight,
          float srcBottom, float dstLeft, float dstTop, float dstRight, float dstBottom);

// An 8-bit colour image (pixel format 3) of the bitmap's size: every Qt format becomes
// blue, green, red, alpha dropped as a plain block copy drops it. Null for a null bitmap.
[[nodiscard]] std::unique_ptr<CqvImage> ImageFromBitmap(const QImage& bitmap);

// The index of Qt's image writer for the MIME type among QImageWriter::supportedMimeTypes(),
// and its format name in format (when given); -1 when no writer has that type.
int FindImageEncoder(const std::string& mimeType, std::string* format = nullptr);
