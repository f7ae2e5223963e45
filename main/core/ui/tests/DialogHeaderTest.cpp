/*
 * Checks the band a CDialogHeader draws across the top of a dialog, and how
 * AddDialogHeaderForScreen() fits it in. The screen height is passed as a number, so acceptance
 * and refusal can both be tested on any screen. Controls placed by hand are moved down by the
 * header's height, while a dialog with a layout has its contents shifted and also keeps the
 * enlarged size as its minimum.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "framework/ResourceUi.h"
#include "main/core/ui/DialogHeader.h"
#include "main/core/ui/ResizableDlg.h"

namespace {

// Several passes, because handling one event can post others, as when a layout request leads to
// resizing.
void Settle()
{
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

}  // namespace

TEST(DialogHeaderTest, HeightIsTheLargestOfMinimumIconAndTexts)
{
    CDialogHeader header;
    const int icon = header.style()->pixelMetric(QStyle::PM_LargeIconSize);
    // A minimum of 0 lets the height needed by icon and texts show.
    header.SetHeaderHeight(0);
    // Defaults: right inset 1, icon margin 5, title 15 pt and description 13 pt.
    EXPECT_EQ(header.HeaderHeight(), std::max(1 + icon + 10, 1 + 15 + 13 + 10 + 2));
    header.SetHeaderHeight(70);
    EXPECT_EQ(header.HeaderHeight(), 70);
    header.SetFontSizes(40.4f, 30.6f);
    header.SetHeaderHeight(0);
    // 40.4 is rounded to 40 and 30.6 to 31; with 10 for twice the icon margin the sum is 84.
    EXPECT_EQ(header.HeaderHeight(), 1 + 40 + 31 + 10 + 2);
    header.SetIconMargin(0);  // raised to 2
    header.SetHeaderHeight(0);
    // Twice the raised margin is 4 instead of 10, so the sum falls to 78.
    EXPECT_EQ(header.HeaderHeight(), 1 + 40 + 31 + 4 + 2);
}

TEST(DialogHeaderTest, AnEmptyTitleDrawsTheDescriptionInTheBoldTitleFont)
{
    CDialogHeader header;
    header.SetDescription("Pick the pictures to send.");
    EXPECT_TRUE(header.DescriptionDrawFont().bold());
    header.SetTitle("Send by mail");
    EXPECT_FALSE(header.DescriptionDrawFont().bold());
    header.resize(300, 60);
    QImage image(header.size(), QImage::Format_ARGB32);
    // A colour the header is not expected to use, so an unpainted spot would show.
    image.fill(Qt::magenta);
    header.render(&image);
    // The band is filled, with the shadow line along its bottom.
    EXPECT_EQ(image.pixel(150, 30), header.palette().color(QPalette::Base).rgb());
    // With a height of 60 the bottom row is y 59.
    EXPECT_EQ(image.pixel(150, 59), header.palette().color(QPalette::Dark).rgb());
}

TEST(DialogHeaderTest, SmallScreensGetNoHeader)
{
    QDialog dialog;
    dialog.resize(300, 200);
    auto* header = new CDialogHeader;
    EXPECT_FALSE(detail::AddDialogHeaderForScreen(600, &dialog, header, -1, -1, -1));
    EXPECT_EQ(dialog.size(), QSize(300, 200));
    EXPECT_EQ(dialog.findChild<CDialogHeader*>(), nullptr);
    // After a refusal the header has not become a child of the dialog, so it is deleted here.
    delete header;
}

TEST(DialogHeaderTest, AHandPlacedDialogGrowsAndItsControlsMoveDown)
{
    QDialog dialog;
    dialog.setWindowTitle("Rename pictures");
    dialog.resize(300, 200);
    auto* edit = new QLineEdit(&dialog);
    edit->setGeometry(10, 20, 200, 24);
    auto* ok = new QPushButton("OK", &dialog);
    ok->setGeometry(210, 160, 80, 28);
    auto* header = new CDialogHeader;
    ASSERT_TRUE(detail::AddDialogHeaderForScreen(768, &dialog, header, -1, -1, -1));

    const int height = header->HeaderHeight();
    EXPECT_GE(height, 70);
    EXPECT_EQ(dialog.size(), QSize(300, 200 + height));
    EXPECT_EQ(edit->geometry(), QRect(10, 20 + height, 200, 24));
    EXPECT_EQ(ok->geometry(), QRect(210, 160 + height, 80, 28));
    EXPECT_EQ(header->parentWidget(), &dialog);
    EXPECT_EQ(ControlId(header), IDC_DIALOG_HEADER);
    EXPECT_EQ(header->geometry(), QRect(0, 0, 300, height));
    EXPECT_EQ(header->Title(), "Rename pictures");  // -1: the dialog's own title
    EXPECT_TRUE(header->Description().isEmpty());
}

TEST(DialogHeaderTest, AResizableDialogKeepsTheEnlargedSizeAsItsMinimum)
{
    CResizableDlg dialog(2200, nullptr);
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit;
    layout->addWidget(edit);
    layout->addWidget(new QPushButton("OK"));
    dialog.adjustSize();
    const QSize before = dialog.size();
    dialog.show();
    Settle();
    // Read once the layout has placed the edit, to be compared after the header is added.
    const int editTop = edit->y();

    auto* header = new CDialogHeader;
    ASSERT_TRUE(detail::AddDialogHeaderForScreen(1024, &dialog, header, -1, -1, -1));
    Settle();
    const int height = header->HeaderHeight();
    EXPECT_EQ(dialog.size(), before + QSize(0, height));
    EXPECT_EQ(dialog.minimumSize(), dialog.size());
    EXPECT_EQ(edit->y(), editTop + height);

    // Asks for 40 less both ways; the new minimum holds the dialog at its enlarged size.
    dialog.resize(dialog.width() - 40, dialog.height() - 40);
    EXPECT_EQ(dialog.size(), before + QSize(0, height));
    // The band follows the width of a dialog that grows.
    dialog.resize(dialog.width() + 60, dialog.height());
    EXPECT_EQ(header->width(), dialog.width());
}
