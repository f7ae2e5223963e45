// The screensaver's set-up dialog, laid out from the program's own dialog resource in whatever
// font the desktop gives it: every text shows whole inside the dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "platform/Resources.h"
#include "players/engine/PlayerShow.h"
#include "players/screensaver/SetupDlg.h"
#include "testsupport/BuildPaths.h"

TEST(SetupDlg, EveryTextShowsWholeInsideTheDialog)
{
    const auto saved = platform::CurrentResources();
    // Must come before the dialog is built, which takes its layout from the current resources.
    platform::SetCurrentResources(
        players::ProgramResources(testsupport::BinaryDir() + "/bin/screensaver"));
    for (const int pointSize : {9, 12, 16}) {
        SCOPED_TRACE(pointSize);
        QFont font = QApplication::font();
        font.setPointSize(pointSize);
        // Set before the dialog is constructed, so that its layout is made with this size.
        QApplication::setFont(font);
        players::CSetupDlg dialog("Garden");
        ASSERT_NE(dialog.Link(), nullptr) << "the program's dialog resource was not found";
        int texts = 0;
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            if (label->text().isEmpty()) continue;
            ++texts;
            SCOPED_TRACE(label->text().toStdString());
            // A wrapping label keeps its width and grows downwards, so only its height can fall
            // short; an unwrapped one must fit its size hint both ways.
            const QSize needed = label->wordWrap()
                                     ? QSize(label->width(), label->heightForWidth(label->width()))
                                     : label->sizeHint();
            EXPECT_LE(needed.width(), label->width());
            EXPECT_LE(needed.height(), label->height());
            // geometry() is relative to the label's parent, so this holds for labels placed
            // directly in the dialog.
            EXPECT_TRUE(dialog.rect().contains(label->geometry()));
        }
        // Without this count the loop would also pass with no labels found or all of them empty.
        EXPECT_EQ(texts, 2);  // what made it, and the link
        for (const QPushButton* button : dialog.findChildren<QPushButton*>()) {
            EXPECT_TRUE(dialog.rect().contains(button->geometry()));
            // Labels without text are compared here too; rectangles that merely touch don't
            // intersect.
            for (const QLabel* label : dialog.findChildren<QLabel*>())
                EXPECT_FALSE(label->geometry().intersects(button->geometry()))
                    << label->text().toStdString();
        }
    }
    QApplication::setFont(QFont());
    platform::SetCurrentResources(saved);
}
