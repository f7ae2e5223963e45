// The folder-mask token menu offers the description and the date tokens only, and a chosen
// token goes in over the selection.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <vector>

#include "framework/QvApp.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/download/ui/MaskEditor.h"
#include "testsupport/EnglishTexts.h"

namespace {

// The smallest host for the mask editor: it supplies the edit through GetMaskEdit, and the button
// gives the menu a place to open at. Both are children of the widget, which deletes them.
class CMaskHost : public QWidget, public CMaskEditor
{
public:
    CMaskHost() : m_edit(new QLineEdit(this)), m_button(new QPushButton(this)) {}
    QLineEdit* GetMaskEdit() override { return m_edit; }

    QLineEdit* m_edit;
    QPushButton* m_button;
};

// The commands of every item the menu shows, submenus included.
std::vector<int> Commands(QMenu* menu)
{
    std::vector<int> commands;
    for (QAction* action : menu->actions()) {
        if (action->menu()) {
            // The commands of a submenu take the place of the item that opens it, so the result
            // keeps the order in which the menu reads.
            const std::vector<int> inner = Commands(action->menu());
            commands.insert(commands.end(), inner.begin(), inner.end());
        } else if (!action->isSeparator()) {
            commands.push_back(MenuItemCommand(action));
        }
    }
    return commands;
}

}  // namespace

TEST(MaskEditorTest, TheFolderMaskMenuHoldsTheDescriptionAndDateTokens)
{
    CqvApp app;
    app.SetAppName("lumbra");
    ASSERT_TRUE(app.InitApp(""));
    testsupport::EnglishTexts english;
    CMaskHost host;
    host.show();
    host.m_edit->setText("abc");
    // Selects the "b" alone. Putting "%Y" over it turns "abc" into "a%Yc", with the caret behind
    // the token at 3.
    host.m_edit->setSelection(1, 1);

    std::vector<int> offered;
    // Set before the menu opens, because ShowTokenMenu returns only after the menu has closed. The
    // timer fires while the menu is up.
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        offered = Commands(menu);
        QAction* year = FindMenuCommand(menu, 32777);
        ASSERT_NE(year, nullptr);
        year->trigger();
        menu->close();
    });
    host.ShowTokenMenu(host.m_button, {}, IDR_FOLDER_MASK_TOKENS);

    // Compared unsorted, so the order of the items counts as well.
    EXPECT_EQ(offered, (std::vector<int>{32778, 32772, 32775, 32773, 32774, 32777, 32776}));
    EXPECT_EQ(host.m_edit->text().toStdString(), "a%Yc");
    EXPECT_EQ(host.m_edit->cursorPosition(), 3);
}
