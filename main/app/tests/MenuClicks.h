// Menus clicked as the user clicks them, for the tests of the commands they run: the tray
// icon's menu popped up and an item of it clicked, a menu bar's menu dropped down and an item
// of it clicked.
#pragma once

#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

#include "main/core/ui/CommandHelpers.h"
#include "testsupport/UserInput.h"

namespace menuclicks {

using testsupport::Click;
using testsupport::SpinUntil;

// The menu's item for the command; null when it has none.
inline QAction* ItemOf(const QMenu* menu, int command)
{
    for (QAction* item : menu->actions())
        if (MenuItemCommand(item) == command) return item;
    return nullptr;
}

// Pops the tray icon's menu up as a right click on the icon does and clicks the item.
inline void ClickTrayItem(QSystemTrayIcon* tray, int command)
{
    QMenu* menu = tray->contextMenu();
    ASSERT_NE(menu, nullptr);
    menu->popup(QPoint(40, 40));
    ASSERT_TRUE(SpinUntil([&] { return menu->isVisible(); }));
    QAction* item = ItemOf(menu, command);
    ASSERT_NE(item, nullptr) << command;
    ASSERT_TRUE(item->isEnabled()) << command;
    Click(menu, menu->actionGeometry(item).center());
    EXPECT_FALSE(menu->isVisible()) << command;
}

// Opens the menu of the bar that holds the command, as a click on its title does, and clicks
// the item in the menu that drops down.
inline void ClickMenuBarItem(QMenuBar* bar, int command)
{
    for (QAction* title : bar->actions()) {
        QMenu* menu = title->menu();
        QAction* item = menu ? ItemOf(menu, command) : nullptr;
        if (!item) continue;
        Click(bar, bar->actionGeometry(title).center());
        ASSERT_TRUE(SpinUntil([&] { return menu->isVisible(); })) << command;
        ASSERT_TRUE(item->isEnabled()) << command;
        Click(menu, menu->actionGeometry(item).center());
        EXPECT_FALSE(menu->isVisible()) << command;
        return;
    }
    ADD_FAILURE() << "no item for command " << command;
}

}  // namespace menuclicks
