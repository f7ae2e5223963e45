#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTreeWidgetItem>

#include "main/core/ui/ExifListCtrl.h"
#include "main/core/ui/ListReportDlg.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"

namespace {

// Pixels in the rows [top, bottom) of the list's viewport that are not the light yellow.
int NonYellowPixels(CExifList& list, int top, int bottom)
{
    QImage image(list.viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    list.viewport()->render(&image);
    int count = 0;
    for (int y = top; y < bottom && y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)) != CExifList::Background()) ++count;
    return count;
}

}  // namespace

// The empty list shows its message on the light yellow, the gap below its top; one item (even
// with no text) makes the message go.
TEST(ExifList, EmptyListShowsMessageBelowHeaderUntilAnItemIsInserted)
{
    testsupport::EnglishTexts english;
    for (const bool withColumns : {false, true}) {
        SCOPED_TRACE(withColumns ? "with columns" : "without columns");
        CExifList list;
        if (withColumns)
            list.setHeaderLabels({"A", "B"});
        else
            list.setHeaderHidden(true);
        list.resize(300, 200);
        list.show();
        QApplication::processEvents();
        const int height = list.viewport()->height();
        // The gap above the message and the edges are plain yellow; the message is drawn.
        EXPECT_EQ(NonYellowPixels(list, 0, CExifList::kMessageGap), 0);
        EXPECT_GT(NonYellowPixels(list, CExifList::kMessageGap, height), 20);

        auto* item = new QTreeWidgetItem(&list);
        (void)item;
        QApplication::processEvents();
        EXPECT_EQ(NonYellowPixels(list, 0, height), 0);
    }
}

// The report dialog shows its table in the light-yellow list: with no rows it says so under the
// headers instead of a blank area; with rows, everything below them stays plain yellow.
TEST(ExifList, TheReportDialogSaysWhenItHasNoRows)
{
    testsupport::EnglishTexts english;
    const std::vector<int> columns = {IDS_RENAME_OLD_NAME_COLUMN, IDS_RENAME_NEW_NAME_COLUMN};
    {
        CListReportDlg report(nullptr, IDS_RENAME_PREVIEW_TITLE, columns, {});
        report.show();
        QApplication::processEvents();
        CExifList* list = report.ReportList();
        EXPECT_EQ(NonYellowPixels(*list, 0, CExifList::kMessageGap), 0);
        EXPECT_GT(NonYellowPixels(*list, CExifList::kMessageGap, list->viewport()->height()), 20);
    }
    {
        CListReportDlg report(nullptr, IDS_RENAME_PREVIEW_TITLE, columns, {{"a.jpg", "b.jpg"}});
        report.show();
        QApplication::processEvents();
        CExifList* list = report.ReportList();
        ASSERT_EQ(list->topLevelItemCount(), 1);
        const int below = list->visualItemRect(list->topLevelItem(0)).bottom() + 1;
        EXPECT_EQ(NonYellowPixels(*list, below, list->viewport()->height()), 0);
    }
}
