// Portraits stored turned, as phones and cameras write them, and the measure of a picture we
// made from one: does it stand upright without any tag's help?
//
// The portrait is red in its top third and blue below; its pixels are stored a quarter turn
// away (landscape) with the EXIF Orientation (6 or 8) that tells a reader how to turn them
// back, set by exiftool. Tests say REQUIRE_TOOL("exiftool") first.
#pragma once

#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QRect>
#include <QString>
#include <QTransform>
#include <gtest/gtest.h>

#include <string>

#include "testsupport/ToolOutput.h"

namespace testsupport {

// The two orientations that turn a picture a quarter, as a table for the tests.
inline constexpr int kQuarterTurnOrientations[] = {6, 8};

// Writes a portrait of width x height (upright), stored turned for orientation 6 or 8, as a
// JPEG at path. Empty when it cannot be made.
inline std::string WriteTurnedPortrait(const std::string& path, int orientation, int width = 96,
                                       int height = 144)
{
    QImage upright(width, height, QImage::Format_RGB888);
    upright.fill(QColor(30, 40, 220));
    for (int y = 0; y < height / 3; ++y)
        for (int x = 0; x < width; ++x) upright.setPixelColor(x, y, QColor(220, 30, 30));
    // Orientation 6 asks the reader for a quarter turn clockwise, so the pixels are stored a
    // quarter turn counter-clockwise; 8 the other way round.
    const QImage stored = upright.transformed(QTransform().rotate(orientation == 6 ? -90 : 90));
    if (!stored.save(QString::fromStdString(path), "JPEG", 95)) return {};
    int code = -1;
    RunTool("exiftool",
            {"-q", "-overwrite_original", "-n", "-Orientation=" + QString::number(orientation),
             QString::fromStdString(path)},
            &code);
    return code == 0 ? path : std::string();
}

// A file as its pixels are stored, whatever tag it carries.
inline QImage ReadStoredPixels(const std::string& path)
{
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(false);
    return reader.read();
}

// Where the portrait's colours (red or blue, as opposed to white, black or grey of pages,
// frames and letterboxes) lie in the image: their bounding box, or an empty one.
inline QRect PortraitBox(const QImage& image)
{
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::max(c.red(), c.blue()) - c.green() < 100) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The share of red (over blue) pixels in the rectangle, 0 to 1.
inline double RedShare(const QImage& image, const QRect& area)
{
    int red = 0, coloured = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::max(c.red(), c.blue()) - c.green() < 100) continue;
            ++coloured;
            if (c.red() > c.blue()) ++red;
        }
    }
    return coloured == 0 ? 0.0 : double(red) / coloured;
}

// The portrait found in image stands upright: taller than wide (unless square is set, for a
// square crop of it) with red along its top and blue along its bottom and down both sides.
inline ::testing::AssertionResult StandsUpright(const QImage& image, bool square = false)
{
    const QRect box = PortraitBox(image);
    if (box.isEmpty()) return ::testing::AssertionFailure() << "no picture found";
    if (!square && box.width() >= box.height())
        return ::testing::AssertionFailure()
               << "lies on its side: " << box.width() << "x" << box.height();
    const int band = std::max(1, box.height() / 10), side = std::max(1, box.width() / 10);
    const double top = RedShare(image, QRect(box.left(), box.top(), box.width(), band));
    const double bottom =
        RedShare(image, QRect(box.left(), box.bottom() - band + 1, box.width(), band));
    const double lowerLeft =
        RedShare(image, QRect(box.left(), box.top() + box.height() / 2, side, box.height() / 2));
    const double lowerRight = RedShare(
        image, QRect(box.right() - side + 1, box.top() + box.height() / 2, side, box.height() / 2));
    if (top < 0.9 || bottom > 0.1 || lowerLeft > 0.1 || lowerRight > 0.1)
        return ::testing::AssertionFailure()
               << "red is not on top: top " << top << ", bottom " << bottom << ", lower left "
               << lowerLeft << ", lower right " << lowerRight << " in " << box.width() << "x"
               << box.height();
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult FileStandsUpright(const std::string& path, bool square = false)
{
    const QImage image = ReadStoredPixels(path);
    if (image.isNull()) return ::testing::AssertionFailure() << "cannot read " << path;
    return StandsUpright(image, square) << " (" << path << ")";
}

}  // namespace testsupport
