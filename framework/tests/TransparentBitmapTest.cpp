/*
 * Checks that a bitmap loaded from the resources is drawn with one colour left out, so that the
 * background shows through there. The fixture builds small pictures in memory and installs them as
 * the current resources, where LoadBitmap finds them by number. The tests then draw onto a white
 * canvas and compare single pixels inside and just outside the drawn area.
 */
#include "framework/TransparentBitmap.h"

#include <QPainter>
#include <gtest/gtest.h>

#include "platform/Resources.h"
#include "testsupport/PngBytes.h"

namespace {

using testsupport::PngBytes;

const QColor kKey(255, 0, 128);

class TransparentBitmapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // 3028: a 4 x 2 picture, green with the key colour in its left column; 3051: blue
        // without the key colour anywhere.
        QImage keyed(4, 2, QImage::Format_RGB32);
        keyed.fill(Qt::green);
        keyed.setPixelColor(0, 0, kKey);
        keyed.setPixelColor(0, 1, kKey);
        QImage solid(3, 3, QImage::Format_RGB32);
        solid.fill(Qt::blue);
        platform::ResourceBuilder builder;
        builder.Add(platform::RT_BITMAP, 3028, PngBytes(keyed));
        builder.Add(platform::RT_BITMAP, 3051, PngBytes(solid));
        platform::SetCurrentResources(platform::ResourceModule::FromBytes(builder.Serialize()));
    }
    // Removes the pictures again, so that they do not stay installed for later tests.
    void TearDown() override { platform::SetCurrentResources(nullptr); }

    // White occurs in neither picture, so a white pixel is one that was not drawn on.
    static QImage Canvas()
    {
        QImage canvas(8, 6, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        return canvas;
    }
};

TEST_F(TransparentBitmapTest, KeyColourKeepsTheBackground)
{
    CqvTransparentBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBitmap(3028, kKey));
    EXPECT_EQ(bitmap.Width(), 4);
    EXPECT_EQ(bitmap.Height(), 2);
    // In the mask, 1 marks a key-coloured pixel that is left out and 0 one that is drawn.
    EXPECT_EQ(bitmap.Mask().pixelIndex(0, 0), 1);
    EXPECT_EQ(bitmap.Mask().pixelIndex(1, 0), 0);

    // -1 draws the whole picture: the key column stays white, the rest is green.
    QImage canvas = Canvas();
    {
        // The inner block ends the painter before the canvas is read or replaced.
        QPainter painter(&canvas);
        // At (2, 1) the 4 x 2 picture covers x 2 to 5 and y 1 to 2, so (6, 1) and (2, 3) below lie
        // just outside.
        bitmap.Draw(painter, 2, 1, -1, -1);
    }
    EXPECT_EQ(canvas.pixelColor(2, 1), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(2, 2), QColor(Qt::white));
    for (int x = 3; x <= 5; ++x) EXPECT_EQ(canvas.pixelColor(x, 2), QColor(Qt::green)) << x;
    EXPECT_EQ(canvas.pixelColor(6, 1), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(2, 3), QColor(Qt::white));

    // A part from a source position, at its own size.
    canvas = Canvas();
    {
        QPainter painter(&canvas);
        // Takes 2 x 1 pixels from source position (1, 0), right of the key column, so both are
        // green.
        bitmap.Draw(painter, 0, 0, 2, 1, 1, 0);
    }
    EXPECT_EQ(canvas.pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(canvas.pixelColor(1, 0), QColor(Qt::green));
    EXPECT_EQ(canvas.pixelColor(2, 0), QColor(Qt::white));
    EXPECT_EQ(canvas.pixelColor(0, 1), QColor(Qt::white));
}

TEST_F(TransparentBitmapTest, AbsentKeyColourDrawsAnOpaqueBlockAndAMissingBitmapFails)
{
    CqvTransparentBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBitmap(3051, kKey));
    QImage canvas = Canvas();
    {
        QPainter painter(&canvas);
        bitmap.Draw(painter, 1, 1);
    }
    for (int y = 1; y <= 3; ++y)
        for (int x = 1; x <= 3; ++x) EXPECT_EQ(canvas.pixelColor(x, y), QColor(Qt::blue));
    EXPECT_EQ(canvas.pixelColor(4, 1), QColor(Qt::white));

    // A failed load also drops the picture loaded before: drawing afterwards leaves the canvas
    // white instead of showing the old blue block.
    EXPECT_FALSE(bitmap.LoadBitmap(9999, kKey));
    EXPECT_FALSE(bitmap.IsLoaded());
    canvas = Canvas();
    {
        QPainter painter(&canvas);
        bitmap.Draw(painter, 0, 0);
    }
    EXPECT_EQ(canvas.pixelColor(1, 1), QColor(Qt::white));
}

}  // namespace
