/*
 * Checks that a CButtonST keeps shifted colours in range, and that RecreateDialogButton() swaps a
 * dialog's push button for a new one, whether it was placed by hand or by a layout.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QHBoxLayout>
#include <QPointer>

#include "framework/ResourceUi.h"
#include "main/core/ui/ButtonST.h"

TEST(ButtonSTTest, OffsetColorLightensAndDarkensWithinRange)
{
    CButtonST button;
    button.SetColor(CButtonST::BTNST_COLOR_BK_IN, QColor(100, 240, 10));
    button.OffsetColor(CButtonST::BTNST_COLOR_BK_IN, 30);
    // Each channel is clamped by itself: 240 + 30 stops at 255, while 100 and 10 become 130 and
    // 40.
    EXPECT_EQ(button.GetColor(CButtonST::BTNST_COLOR_BK_IN), QColor(130, 255, 40));
    button.OffsetColor(CButtonST::BTNST_COLOR_BK_IN, -50);
    // The shift starts from the clamped colour: 255 - 50 is 205, and 40 - 50 stops at 0.
    EXPECT_EQ(button.GetColor(CButtonST::BTNST_COLOR_BK_IN), QColor(80, 205, 0));
}

TEST(ButtonSTTest, RecreateDialogButtonTakesTheOldButtonsPlace)
{
    QDialog dialog;
    auto* old = new QPushButton("&Browse...", &dialog);
    SetControlId(old, 1300);
    old->setGeometry(20, 30, 90, 26);
    old->setDefault(true);
    // Turns null when the old button is destroyed, so it can still be asked after the swap.
    QPointer<QPushButton> gone = old;

    auto* button = new CButtonST;
    // Read before the swap, because passing true below lightens this colour by 30.
    const QColor hover = button->GetColor(CButtonST::BTNST_COLOR_BK_IN);
    ASSERT_TRUE(RecreateDialogButton(&dialog, 1300, button, true));
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(FindControl(&dialog, 1300), button);
    EXPECT_EQ(button->parentWidget(), &dialog);
    EXPECT_EQ(button->text(), "&Browse...");
    EXPECT_EQ(button->geometry(), QRect(20, 30, 90, 26));
    EXPECT_TRUE(button->isDefault());
    const QColor shaded = button->GetColor(CButtonST::BTNST_COLOR_BK_IN);
    EXPECT_EQ(shaded.red(), std::min(255, hover.red() + 30));

    // No control has the number 1399, so the call fails; the dialog, as parent, destroys the
    // button left over.
    EXPECT_FALSE(RecreateDialogButton(&dialog, 1399, new CButtonST(&dialog), false));
}

TEST(ButtonSTTest, InALayoutTheNewButtonTakesTheSameSlot)
{
    QDialog dialog;
    auto* layout = new QHBoxLayout(&dialog);
    auto* left = new QPushButton("Left");
    auto* middle = new QPushButton("Middle");
    layout->addWidget(left);
    layout->addWidget(middle);
    layout->addWidget(new QPushButton("Right"));
    SetControlId(middle, 1301);
    auto* button = new CButtonST;
    ASSERT_TRUE(RecreateDialogButton(&dialog, 1301, button, false));
    EXPECT_EQ(layout->indexOf(button), 1);
    EXPECT_EQ(layout->count(), 3);
}
