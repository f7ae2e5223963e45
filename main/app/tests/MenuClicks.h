// Menus clicked as the user clicks them, for the tests of the commands they run: the tray
// icon's menu popped up and an item of it clicked, a menu bar's menu dropped down and an item
// of it clicked.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSystemTrayIcon>

#include <functional>

#include "main/core/ui/CommandHelpers.h"

namespace menuclicks {

// Runs the event loop until done() holds, at most milliseconds; whether it holds.
inline bool SpinUntil(const std::function<bool()>& done, int milliseconds = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// A left click as the user gives it: the pointer moves there, the button goes down and up.
inline void Click(QWidget* widget, const QPoint& at)
{
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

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
