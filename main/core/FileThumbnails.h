// Small pictures of the files the program lists: taken from the quickest source a file offers (a
// camera's ".thm" companion, the EXIF thumbnail, a raw file's embedded preview, a movie frame)
// before the whole picture is decoded; and drawing a picture into a cell of a printed page.
#pragma once

#include <QRect>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/image/QvImage.h"

class QPainter;

// The ".thm" file a camera writes beside a raw file or a movie, in either letter case (cards are
// FAT volumes, where the camera's upper case is what Linux sees); empty when there is none.
std::string FindThumbnailCompanion(const std::string& path);

// True for a JPEG or TIFF (EXIF thumbnail), and for a raw file or movie with a ".thm" companion.
[[nodiscard]] bool HasQuickThumbnail(const std::string& path);
// HasQuickThumbnail, or any camera raw file (its embedded preview).
[[nodiscard]] bool CanExtractThumbnail(const std::string& path);

// A new 8-bit colour image (pixel format 3) no larger than size on either side, or null when
// every source fails. Quick sources first: the ".thm" companion of a raw file or movie, the
// EXIF thumbnail when useExif is set (never for ".raf") and shaped like the picture, a raw
// file's preview; then a movie frame or a fast decode of the whole picture, transparency over
// background (0xRRGGBB). Panoramas keep their centre at 2 : 1. Any thread.
[[nodiscard]] std::unique_ptr<CqvImage> LoadThumbnail(const std::string& path, int size,
                                                      bool useExif, uint32_t background);

// Places source's size inside target and writes the result to target: centred at its own size
// when enlarge is clear and it is smaller in both directions, otherwise scaled to the target
// keeping its aspect ratio (rounded) and centred.
void FitRectKeepAspect(const QRect& source, QRect& target, bool enlarge);

// How DrawImageInRect places a picture in its cell.
enum DrawImageMode : int
{
    kDrawNaturalSize = 0,  // its own size (header size / scale), cropped where the cell ends
    kDrawFit = 1,          // fitted whole into the cell
    kDrawFill = 2,         // cropped to the cell's shape and filling it
};

// Draws image, a possibly reduced copy of the picture whose stored size header gives, into the
// cell. scale divides the stored size into device units for the natural size. With turn a
// picture whose orientation differs from the cell's is drawn turned a quarter clockwise; with
// frame a dashed black line is drawn around the cell (never left of or above 0). Nothing for a
// null image.
void DrawImageInRect(QPainter& painter, const CqvImage* image, const CqvImageHeader& header,
                     const QRect& cell, int mode, bool turn, bool frame, double scale);
