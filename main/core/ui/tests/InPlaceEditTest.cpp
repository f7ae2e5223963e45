#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "main/core/ui/InPlaceEdit.h"

TEST(InPlaceEditTest, SwallowsAltCharactersAndTypesOrdinaryOnes)
{
    CInPlaceEdit edit;
    edit.setText("IMG_");
    edit.end(false);

    QKeyEvent overrideAlt(QEvent::ShortcutOverride, Qt::Key_G, Qt::AltModifier, "g");
    overrideAlt.ignore();
    QApplication::sendEvent(&edit, &overrideAlt);
    EXPECT_TRUE(overrideAlt.isAccepted());  // no mnemonic or menu gets it

    QKeyEvent alt(QEvent::KeyPress, Qt::Key_G, Qt::AltModifier, "g");
    alt.ignore();
    QApplication::sendEvent(&edit, &alt);
    EXPECT_TRUE(alt.isAccepted());
    EXPECT_EQ(edit.text(), "IMG_");

    QKeyEvent plain(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1");
    QApplication::sendEvent(&edit, &plain);
    EXPECT_EQ(edit.text(), "IMG_1");

    // Alt with a key that types nothing (Alt+Left) is left to the field.
    QKeyEvent altLeft(QEvent::ShortcutOverride, Qt::Key_Left, Qt::AltModifier);
    altLeft.ignore();
    QApplication::sendEvent(&edit, &altLeft);
    EXPECT_FALSE(altLeft.isAccepted());
}
