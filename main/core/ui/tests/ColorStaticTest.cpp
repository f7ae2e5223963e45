/*
 * Checks the default colours of a CColorStatic, and that colours set later reach its palette and
 * its painting.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "main/core/ui/ColorStatic.h"

TEST(ColorStaticTest, PaintsItsOwnBackgroundAndTextColours)
{
    CColorStatic label;
    EXPECT_EQ(label.TextColor(), QColor(Qt::black));
    EXPECT_EQ(label.BackgroundColor(), label.palette().color(QPalette::Window));

    label.resize(40, 20);
    label.SetBackgroundColor(QColor(200, 30, 40));
    label.SetTextColor(QColor(0, 0, 255));
    EXPECT_EQ(label.BackgroundColor(), QColor(200, 30, 40));
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor(0, 0, 255));
    QImage image(label.size(), QImage::Format_ARGB32);
    // White beforehand, so the colour found at (2, 2) can only come from the label's own painting.
    image.fill(Qt::white);
    label.render(&image);
    EXPECT_EQ(image.pixelColor(2, 2), QColor(200, 30, 40));
}
