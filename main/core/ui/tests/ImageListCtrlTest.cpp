/*
 * Drives the thumbnail list through its calls and compares pixels of the thumbnails, masks and
 * icons it gives back. A picture goes in under a path, is fitted into a square of 80 by 80, and
 * can then be looked up by that path together with its mask and image index. AddFile replaces the
 * picture of a path already listed, while SetThumbnail refuses such a path. Pictures of one solid
 * colour let a single pixel tell which picture an item holds.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPalette>
#include <QTemporaryDir>
#include <QTest>
#include <string>
#include <vector>

#include "main/core/ui/ImageListCtrl.h"

namespace {

QImage Solid(QSize size, QColor colour)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// The rectangle of the square where the mask is black (the picture lies there).
QRect PictureArea(const QImage& mask)
{
    // Starts as a null rectangle and grows by one pixel at a time, so a mask without black gives
    // an empty result. This is the bounding rectangle; holes inside it would not show.
    QRect area;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (mask.pixelColor(x, y) == QColor(Qt::black)) area |= QRect(x, y, 1, 1);
    return area;
}

// The colour at the centre of an item's icon as the list shows it; invalid without an icon.
QColor IconCentre(const QListWidgetItem* item, int size)
{
    if (item->icon().isNull()) return {};
    // The pixmap can differ in size from the one asked for, so the centre is worked out from the
    // image itself.
    const QImage icon = item->icon().pixmap(size, size).toImage();
    return icon.pixelColor(icon.width() / 2, icon.height() / 2);
}

}  // namespace

TEST(ImageListCtrlTest, FitsPicturesIntoCentredSquaresWithTransparentMargins)
{
    struct Case
    {
        QSize picture;
        QRect placed;
    };
    // The longer side becomes 80, the shorter one is scaled with its fraction dropped, and half of
    // the rest goes in front. For 600 by 400 that is 80 / 1.5 = 53.33, so 53 rows starting at (80
    // - 53) / 2 = 13.
    const Case cases[] = {
        // The single-precision ratio makes 80 / 1.3333334 fall just below 60.
        {{800, 600}, {0, 10, 80, 59}}, {{600, 400}, {0, 13, 80, 53}},  // 3:2
        {{600, 800}, {10, 0, 60, 80}},                                 // portrait: centred across
        {{500, 500}, {0, 0, 80, 80}},  // square: fills it, no margin
        {{40, 20}, {0, 20, 80, 40}},   // small pictures are enlarged
    };
    CImageListCtrl list;
    EXPECT_EQ(list.ThumbnailSize(), 80);
    // The margins of both thumbnail and mask carry this colour; black in the mask marks the
    // picture alone.
    const QColor window = list.palette().color(QPalette::Base);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.picture.width() << "x" << c.picture.height());
        // Each size gets its own path, because SetThumbnail would refuse one that is already
        // listed.
        const std::string path =
            "/p/" + std::to_string(c.picture.width()) + "x" + std::to_string(c.picture.height());
        const QImage picture = Solid(c.picture, Qt::red);
        ASSERT_TRUE(list.SetThumbnail(path, &picture, -1));
        const QImage thumbnail = list.Thumbnail(path);
        const QImage mask = list.Mask(path);
        ASSERT_EQ(thumbnail.size(), QSize(80, 80));
        EXPECT_EQ(PictureArea(mask), c.placed);
        EXPECT_EQ(thumbnail.pixelColor(c.placed.center()), QColor(Qt::red));
        // No case has a margin on both axes: landscape pictures are checked here, the portrait one
        // below, and the square skips both blocks.
        if (c.placed.top() > 0) {
            EXPECT_EQ(thumbnail.pixelColor(40, c.placed.top() - 1), window);
            EXPECT_EQ(mask.pixelColor(40, c.placed.top() - 1), window);
            EXPECT_EQ(mask.pixelColor(40, c.placed.bottom() + 1), window);
        }
        if (c.placed.left() > 0) {
            EXPECT_EQ(mask.pixelColor(c.placed.left() - 1, 40), window);
        }
    }
}

TEST(ImageListCtrlTest, ListsEachPathOnceAndReplacesPicturesInPlace)
{
    CImageListCtrl list;
    const QImage red = Solid({40, 30}, Qt::red);
    const QImage blue = Solid({40, 30}, Qt::blue);
    ASSERT_TRUE(list.SetThumbnail("/p/a.jpg", &red, -1));
    // A negative position appends, -5 just like -1.
    ASSERT_TRUE(list.SetThumbnail("/p/c.jpg", &red, -5));
    ASSERT_TRUE(list.SetThumbnail("/p/b.jpg", &red, 1));   // inserted between
    ASSERT_TRUE(list.SetThumbnail("/p/A.jpg", &red, 99));  // past the end: appended
    ASSERT_TRUE(list.AddFile("/p/d.jpg", &red));           // new path: appended
    const std::vector<std::string> order = {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg", "/p/A.jpg",
                                            "/p/d.jpg"};
    ASSERT_EQ(list.count(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list.ItemPath(i), order[size_t(i)]);
    EXPECT_EQ(list.item(1)->text(), "b.jpg") << "items show the file name";
    EXPECT_EQ(list.FindItem("/p/A.jpg"), 3) << "paths differing in case are two items";

    EXPECT_FALSE(list.SetThumbnail("/p/b.jpg", &blue, 3)) << "a path is never listed twice";
    EXPECT_FALSE(list.SetThumbnail("/p/b.jpg", &blue, -1));
    EXPECT_EQ(list.count(), 5);

    const int before = list.ImageIndex("/p/b.jpg");
    ASSERT_TRUE(list.AddFile("/p/b.jpg", &blue));
    EXPECT_EQ(list.count(), 5) << "replaced in place";
    EXPECT_EQ(list.FindItem("/p/b.jpg"), 1);
    // Replacing adds a new image instead of overwriting the old one, so an index read earlier no
    // longer belongs to the item. Five new paths and one replacement make the 6 images counted
    // below; the two refused calls add none.
    EXPECT_NE(list.ImageIndex("/p/b.jpg"), before);
    EXPECT_EQ(list.Thumbnail("/p/b.jpg").pixelColor(40, 40), QColor(Qt::blue));
    EXPECT_EQ(IconCentre(list.item(1), 80), QColor(Qt::blue));
    EXPECT_EQ(list.ImageCount(), 6) << "earlier images stay until everything is removed";

    list.RemoveFile("/p/x.jpg");  // not listed: nothing
    list.RemoveFile("/p/b.jpg");
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.FindItem("/p/b.jpg"), -1);
    EXPECT_TRUE(list.Thumbnail("/p/b.jpg").isNull());
    EXPECT_EQ(list.ImageIndex("/p/b.jpg"), -1);
    ASSERT_TRUE(list.SetThumbnail("/p/b.jpg", &red, -1)) << "listable again once removed";

    // Deleting every item empties the thumbnails and the image list too.
    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.ImageCount(), 0);
    EXPECT_TRUE(list.Thumbnail("/p/a.jpg").isNull());
    EXPECT_EQ(list.ImageIndex("/p/a.jpg"), -1);
}

TEST(ImageListCtrlTest, LoadsFilesAndShowsAPlaceholderForThoseThatFail)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("green.jpg").toStdString();
    ASSERT_TRUE(Solid({120, 90}, Qt::green).save(QString::fromStdString(path), "JPEG", 95));
    const std::string broken = dir.filePath("broken.jpg").toStdString();
    {
        QFile file(QString::fromStdString(broken));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The first bytes are those of a JPEG file, so a look at the start of the file would not
        // reveal that it cannot be decoded.
        file.write("\xFF\xD8\xFF garbage");
    }

    CImageListCtrl list;
    const QColor window = list.palette().color(QPalette::Base);
    // With a null picture, AddFile loads the file at the path itself.
    ASSERT_TRUE(list.AddFile(path, nullptr));
    const QColor centre = list.Thumbnail(path).pixelColor(40, 40);
    // JPEG is lossy, so the green is checked against bounds and not for equality.
    EXPECT_LT(centre.red(), 30);
    EXPECT_GT(centre.green(), 220);
    EXPECT_EQ(PictureArea(list.Mask(path)), QRect(0, 10, 80, 59)) << "4:3, as 800 by 600";

    for (const std::string& failing : {broken, dir.filePath("missing.jpg").toStdString()}) {
        SCOPED_TRACE(failing);
        // The result is true even when loading fails, because the item is still listed. A caller
        // cannot tell a broken file from a good one by it.
        ASSERT_TRUE(list.AddFile(failing, nullptr));
        const QImage thumbnail = list.Thumbnail(failing);
        ASSERT_EQ(thumbnail.size(), QSize(80, 80));
        // The placeholder is a mark on the window colour, not an empty square.
        bool marked = false;
        for (int y = 0; y < 80 && !marked; ++y)
            for (int x = 0; x < 80 && !marked; ++x) marked = thumbnail.pixelColor(x, y) != window;
        EXPECT_TRUE(marked);
        // The corner keeps the window colour, so the mark does not fill the whole square.
        EXPECT_EQ(thumbnail.pixelColor(1, 1), window);
    }
    EXPECT_EQ(list.count(), 3);
}

TEST(ImageListCtrlTest, SwitchingToTheListAndBackRestoresTheCurrentThumbnails)
{
    CImageListCtrl list;
    EXPECT_TRUE(list.IsIconView());
    EXPECT_EQ(list.iconSize(), QSize(80, 80));
    // A cell is the icon size plus 8 across and 28 down.
    EXPECT_EQ(list.gridSize(), QSize(88, 108));
    const QImage red = Solid({40, 30}, Qt::red);
    const QImage blue = Solid({40, 30}, Qt::blue);
    ASSERT_TRUE(list.AddFile("/p/a.jpg", &red));
    ASSERT_TRUE(list.AddFile("/p/b.jpg", &red));
    // The current image of b.jpg is now the third one added, while its row is still 1. Restoring
    // icons by row number instead of by image index would bring back the red one.
    ASSERT_TRUE(list.AddFile("/p/b.jpg", &blue));

    list.ToggleView();
    EXPECT_FALSE(list.IsIconView());
    for (int i = 0; i < list.count(); ++i)
        EXPECT_TRUE(list.item(i)->icon().isNull()) << "the list shows names only";
    // A picture replaced while the list shows names comes back in the icon view.
    ASSERT_TRUE(list.AddFile("/p/a.jpg", &blue));
    EXPECT_TRUE(list.item(0)->icon().isNull());

    list.ToggleView();
    EXPECT_TRUE(list.IsIconView());
    EXPECT_EQ(IconCentre(list.item(0), 80), QColor(Qt::blue));
    EXPECT_EQ(IconCentre(list.item(1), 80), QColor(Qt::blue));

    // Starting with names only must not skip making the thumbnail: the first toggle has to show
    // it.
    CImageListCtrl names(false);
    EXPECT_FALSE(names.IsIconView());
    ASSERT_TRUE(names.AddFile("/p/a.jpg", &red));
    EXPECT_TRUE(names.item(0)->icon().isNull());
    names.ToggleView();
    EXPECT_EQ(IconCentre(names.item(0), 80), QColor(Qt::red));
}

TEST(ImageListCtrlTest, SelectionByClickAndByCall)
{
    CImageListCtrl list;
    list.resize(400, 300);
    const QImage red = Solid({40, 30}, Qt::red);
    for (const char* path : {"/p/1.jpg", "/p/2.jpg", "/p/3.jpg"})
        ASSERT_TRUE(list.AddFile(path, &red));
    list.show();
    // Clicks are aimed at item rectangles, so the list must be on screen and laid out first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    EXPECT_EQ(list.GetFirstSelected(), -1);

    // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to the
    // list widget.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier,
                      list.visualItemRect(list.item(1)).center());
    EXPECT_EQ(list.GetSelectedFiles(), std::vector<std::string>{"/p/2.jpg"});
    QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::ControlModifier,
                      list.visualItemRect(list.item(2)).center());
    EXPECT_EQ(list.GetSelectedFiles(), (std::vector<std::string>{"/p/2.jpg", "/p/3.jpg"}));
    // The lowest selected row counts, not the one clicked last, which is row 2.
    EXPECT_EQ(list.GetFirstSelected(), 1);

    // Replaces the selection made by the clicks and moves the current row along with it.
    list.SelectItem(0);
    EXPECT_EQ(list.GetSelectedFiles(), std::vector<std::string>{"/p/1.jpg"});
    EXPECT_EQ(list.currentRow(), 0);
    list.SelectAll();
    EXPECT_EQ(list.GetSelectedFiles().size(), 3u);
    list.SelectNone();
    EXPECT_TRUE(list.GetSelectedFiles().empty());
    EXPECT_EQ(list.GetFirstSelected(), -1);
}
