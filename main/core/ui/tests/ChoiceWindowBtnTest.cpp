// The drop-down check list button: when it is enabled, how its list opens, keeps the ticks
// whichever way it closes, and how wide it is.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QVBoxLayout>
#include <stdexcept>

#include "framework/ResourceUi.h"
#include "main/core/ui/ChoiceWindowBtn.h"
#include "testsupport/UserInput.h"

namespace {

// A dialog with the button under test and a line edit, which gives a click outside the list
// somewhere to land. Both controls are children of the dialog and are destroyed with it, so the
// raw pointers are never deleted here.
struct Dialog
{
    QDialog dialog;
    CChoiceWindowBtn* button;
    QLineEdit* other;

    explicit Dialog(int buttonWidth = 120)
    {
        button = new CChoiceWindowBtn(QStringLiteral("Options"), &dialog);
        button->setGeometry(10, 10, buttonWidth, 26);
        other = new QLineEdit(&dialog);
        other->setGeometry(10, 200, 200, 24);
        // Leaves room for the button, which starts at x 10: a width of 900 gives a dialog of 940,
        // while 120 stays at the least width of 300.
        dialog.resize(std::max(300, buttonWidth + 40), 260);
    }

    // Has to come before Open(), which clicks a button that must be on screen. A failing
    // ASSERT_TRUE leaves only this function, not the test that called it.
    void Show()
    {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        dialog.activateWindow();
    }

    // Opens the drop-down by clicking the button; its list.
    QListWidget* Open()
    {
        QTest::mouseClick(button, Qt::LeftButton);
        CChoiceWindow* drop = button->DropDown();
        EXPECT_TRUE(drop->isVisible());
        // Focus may arrive only after further events are handled, so wait up to a second for it
        // before a test sends keys to the list.
        EXPECT_TRUE(testsupport::SpinUntil([&] { return drop->List()->hasFocus(); }, 1000));
        return drop->List();
    }

    // Ticks the item's check box as the user does: with the space key on the current row.
    static void Toggle(QListWidget* list, int row)
    {
        list->setCurrentRow(row);
        QTest::keyClick(list, Qt::Key_Space);
    }

    // Reads the values stored in the button, not the ticks shown in an open list; the two can
    // differ until the list closes.
    std::vector<int> Values() const
    {
        std::vector<int> values;
        for (int i = 0; i < button->GetChoiceCount(); ++i)
            values.push_back(button->GetChoiceValue(i));
        return values;
    }
};

}  // namespace

TEST(ChoiceWindowBtnTest, EnabledExactlyWhileItHasChoicesAndOutOfRangeIndicesThrow)
{
    Dialog d;
    EXPECT_FALSE(d.button->isEnabled());
    d.button->AddChoice("Show titles", 1);
    EXPECT_TRUE(d.button->isEnabled());
    d.button->AddChoice("Show dates", 0);
    EXPECT_EQ(d.Values(), (std::vector<int>{1, 0}));

    // With two choices the valid indices are 0 and 1, so these two lie just outside either end.
    for (const int index : {-1, 2}) {
        EXPECT_THROW(d.button->GetChoiceValue(index), std::invalid_argument) << index;
        EXPECT_THROW(d.button->RemoveChoice(index), std::invalid_argument) << index;
    }
    // The failed removals have left both choices in place.
    EXPECT_EQ(d.button->GetChoiceCount(), 2);
    d.button->RemoveChoice(0);
    // Removing index 0 moves the later choices down, so the former index 1 is now found at 0.
    EXPECT_EQ(d.button->GetChoice(0).text, "Show dates");
    EXPECT_TRUE(d.button->isEnabled());
    d.button->RemoveChoice(0);
    EXPECT_FALSE(d.button->isEnabled());

    // Without auto-enable the dialog decides.
    d.button->SetAutoEnable(false);
    // Removing the last choice had disabled the button, so it is enabled by hand; from here on
    // neither adding nor emptying changes that.
    d.button->setEnabled(true);
    d.button->AddChoice("One", 0);
    d.button->RemoveAllChoices();
    EXPECT_TRUE(d.button->isEnabled());
    EXPECT_EQ(d.button->GetChoiceCount(), 0);
}

TEST(ChoiceWindowBtnTest, TicksAreKeptWhicheverWayTheListCloses)
{
    enum Closing
    {
        kEscape,
        kEnter,
        kClickElsewhere,
    };
    for (const Closing closing : {kEscape, kEnter, kClickElsewhere}) {
        SCOPED_TRACE(closing);
        // A new dialog for each way of closing, so that each pass starts from the values 1, 0, 0.
        Dialog d;
        d.button->AddChoice("Show titles", 1);
        d.button->AddChoice("Show dates", 0);
        d.button->AddChoice("Show sizes", 0);
        d.Show();
        QListWidget* list = d.Open();
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
        EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
        EXPECT_EQ(list->item(2)->text(), "Show sizes");
        EXPECT_EQ(ControlId(list), CChoiceWindow::kListId);
        // Below the button, its left edges aligned.
        const QPoint corner = d.button->mapToGlobal(QPoint(0, d.button->height()));
        EXPECT_EQ(d.button->DropDown()->geometry().topLeft(), corner);

        // Row 0 goes from ticked to unticked and row 2 the other way, while row 1 is left alone:
        // 1, 0, 0 has to become 0, 0, 1 once the list closes.
        Dialog::Toggle(list, 0);
        Dialog::Toggle(list, 2);
        // Ticking alone stores nothing yet.
        EXPECT_EQ(d.Values(), (std::vector<int>{1, 0, 0}));
        switch (closing) {
            case kEscape:
                QTest::keyClick(list, Qt::Key_Escape);
                break;
            case kEnter:
                QTest::keyClick(list, Qt::Key_Return);
                break;
            case kClickElsewhere:
                QTest::mouseClick(d.other, Qt::LeftButton, {}, QPoint(5, 5));
                break;
        }
        // The list may need some turns of the event loop to close. The values are compared only
        // afterwards, as closing is what stores them.
        EXPECT_TRUE(
            testsupport::SpinUntil([&] { return !d.button->DropDown()->isVisible(); }, 1000));
        EXPECT_EQ(d.Values(), (std::vector<int>{0, 0, 1}));

        // Opened again, it shows the stored ticks.
        list = d.Open();
        EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
        EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);
        // Closes the list before d is destroyed at the end of the pass.
        d.button->DropDown()->Close();
    }
}

TEST(ChoiceWindowBtnTest, HiddenByOtherMeansTheListStillStores)
{
    Dialog d;
    d.button->AddChoice("Show titles", 0);
    d.Show();
    QListWidget* list = d.Open();
    Dialog::Toggle(list, 0);
    // Called directly, with no key, click or Close(), and nothing is waited for afterwards: the
    // tick has to be stored by the time hide() returns.
    d.button->DropDown()->hide();
    // Hidden by any other means (as the window system may do), the ticks are still kept.
    EXPECT_EQ(d.Values(), (std::vector<int>{1}));
}

TEST(ChoiceWindowBtnTest, ListIsAsWideAsTheButtonOrAsItsLongestText)
{
    const std::string longText = "Write the picture's full title and its description below it";
    struct Case
    {
        int buttonWidth;
        // True where the long text needs more room than the button, as with a width of 40; at 900
        // the button sets the width.
        bool widerThanButton;
    } cases[] = {{40, true}, {900, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buttonWidth);
        Dialog d(c.buttonWidth);
        d.button->AddChoice("Short", 0);
        d.button->AddChoice(longText, 1);
        d.Show();
        QListWidget* list = d.Open();
        CChoiceWindow* drop = d.button->DropDown();
        const int textWidth =
            list->fontMetrics().horizontalAdvance(QString::fromStdString(longText));
        if (c.widerThanButton) {
            EXPECT_GT(drop->width(), c.buttonWidth);
            // Strictly more than the text, since the check box and the frame need room beside it.
            EXPECT_GT(drop->width(), textWidth);
            // The long text is shown whole: its item's text area holds it.
            EXPECT_GE(list->viewport()->width(), textWidth);
        } else {
            EXPECT_EQ(drop->width(), c.buttonWidth);
        }
        // As high as its rows and its frame.
        const QRect lastRow = list->visualItemRect(list->item(1));
        // The frame's left and right sides together. The same amount serves for top and bottom in
        // the height below, which relies on a frame equally thick all round.
        const int frame = drop->width() - drop->contentsRect().width();
        EXPECT_EQ(drop->height(), lastRow.y() + lastRow.height() + frame);
        EXPECT_EQ(list->geometry(), drop->contentsRect());
        drop->Close();
    }
}
