/*
 * Follows a status dialog through its life over one parent window: creation disables the parent,
 * texts are set by string or by id, and the end of the dialog enables the parent again. That end
 * is reached once through the destructor and once through Close().
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>

#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/StatusDlg.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"

TEST(StatusDlgTest, BoldTextOverAMovingBarWithTheParentDisabled)
{
    // Must stay alive throughout, as the window title is compared with English text.
    testsupport::EnglishTexts english;
    QWidget parent;
    parent.show();
    {
        CStatusDlg dlg(&parent);
        QWidget* window = dlg.GetWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(parent.isEnabled());
        EXPECT_TRUE(window->isEnabled());
        EXPECT_EQ(window->windowTitle(), "Please wait");
        dlg.ShowWindow();

        auto* text = FindControl<QLabel>(window, IDC_STATUS_TEXT);
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->font().bold());
        auto* bar = FindControl<QProgressBar>(window, IDC_STATUS_BAR);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->minimum(), 0);  // no range: the moving block
        EXPECT_EQ(bar->maximum(), 0);

        dlg.SetText("Reading the card");
        EXPECT_EQ(text->text(), "Reading the card");
        dlg.SetTextId(IDS_SELECT_FOLDER);
        EXPECT_EQ(text->text().toStdString(), LoadResString(IDS_SELECT_FOLDER));
        EXPECT_FALSE(text->text().isEmpty());
        // Id 0 clears the text; the check before it ensures there was something to clear.
        dlg.SetTextId(0);
        EXPECT_TRUE(text->text().isEmpty());

        // Escape does not close it: the work decides.
        window->close();
        EXPECT_TRUE(window->isVisible());
        // Destruction closes it and enables the parent again.
    }
    EXPECT_TRUE(parent.isEnabled());

    CStatusDlg closed(&parent);
    closed.Close();
    // The window pointer is null after Close(), so callers must not use GetWindow() unchecked.
    EXPECT_EQ(closed.GetWindow(), nullptr);
    EXPECT_TRUE(parent.isEnabled());
    closed.SetText("no window");  // changes nothing
}
