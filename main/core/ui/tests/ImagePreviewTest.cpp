#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>

#include "main/core/ui/ImagePreview.h"

TEST(ImagePreviewTest, FitsKeepingTheAspectRatioCentred)
{
    struct Case
    {
        QSize image, area;
        bool enlarge;
        QRect expected;
    };
    const Case cases[] = {
        {{400, 200}, {200, 200}, false, {0, 50, 200, 100}},  // wide, shrunk
        {{100, 400}, {200, 200}, false, {75, 0, 50, 200}},   // tall, shrunk
        {{100, 50}, {200, 200}, false, {50, 75, 100, 50}},   // small: actual size
        {{100, 50}, {200, 200}, true, {0, 50, 200, 100}},    // small: enlarged
        {{1000, 1}, {100, 100}, false, {0, 49, 100, 1}},     // a thin line stays visible
        {{0, 0}, {200, 200}, true, {}},                      // no picture
        {{100, 50}, {0, 200}, true, {}},                     // no room
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.image.width() << "x" << c.image.height() << " in "
                                        << c.area.width() << "x" << c.area.height());
        EXPECT_EQ(CImagePreview::FitRect(c.image, c.area, c.enlarge), c.expected);
    }
}

TEST(ImagePreviewTest, PaintsThePictureOnTheWindowColourAndClears)
{
    CImagePreview preview;
    preview.resize(100, 100);
    preview.SetEnlarge(true);
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::red);
    preview.SetImage(picture);
    EXPECT_EQ(preview.Image(), picture);
    EXPECT_EQ(preview.ImageRect(), QRect(0, 25, 100, 50));

    const QColor window = preview.palette().color(QPalette::Window);
    QImage shot = preview.grab().toImage();
    EXPECT_EQ(shot.pixelColor(50, 50), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(50, 10), window);
    EXPECT_EQ(shot.pixelColor(50, 90), window);

    preview.Clear();
    EXPECT_TRUE(preview.Image().isNull());
    EXPECT_TRUE(preview.ImageRect().isEmpty());
    shot = preview.grab().toImage();
    EXPECT_EQ(shot.pixelColor(50, 50), window);

    preview.SetImage(picture);
    preview.SetImage(QImage());
    EXPECT_TRUE(preview.Image().isNull());
}
