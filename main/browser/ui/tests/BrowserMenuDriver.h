// Drives the browser's menu bar as the user does: opens the menu (and submenu) that holds a
// command, reads its item as shown, and clicks it; and makes the browser shown at a folder for
// the tests that do so.
#pragma once

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageView.h"
#include "main/core/ui/CommandHelpers.h"
#include "testsupport/UserInput.h"

namespace browsertest {

inline void CloseMenus()
{
    for (QWidget* popup = QApplication::activePopupWidget(); popup;
         popup = QApplication::activePopupWidget())
        popup->close();
}

// Opens the menu bar's menu that holds the command, and its submenus down to the item; the
// item as the opened menu shows it, or null. holder receives the menu that shows it.
inline QAction* OpenMenuAt(QMenuBar* bar, int command, QMenu** holder)
{
    for (QAction* title : bar->actions()) {
        QMenu* menu = title->menu();
        QMenu* found = nullptr;
        QAction* item = menu ? FindMenuCommand(menu, command, &found) : nullptr;
        if (!item) continue;
        testsupport::Click(bar, bar->actionGeometry(title).center());
        if (!testsupport::SpinUntil([&] { return menu->isVisible(); })) return nullptr;
        // Each submenu on the way opens as the pointer rests on its item.
        QMenu* shown = menu;
        while (shown != found) {
            QMenu* next = nullptr;
            for (QAction* each : shown->actions())
                if (each->menu() &&
                    (each->menu() == found || FindMenuCommand(each->menu(), command) == item)) {
                    next = each->menu();
                    shown->setActiveAction(each);
                    next->popup(shown->mapToGlobal(shown->actionGeometry(each).topRight()));
                    break;
                }
            if (!next || !testsupport::SpinUntil([&] { return next->isVisible(); })) return nullptr;
            shown = next;
        }
        *holder = found;
        return item;
    }
    return nullptr;
}

struct ItemState
{
    bool found = false;
    bool enabled = false;
    bool checked = false;
};

inline ItemState MenuItemState(CImageBrowser& browser, int command)
{
    ItemState state;
    QMenu* holder = nullptr;
    if (QAction* item = OpenMenuAt(browser.menuBar(), command, &holder))
        state = {true, item->isEnabled(), item->isChecked()};
    CloseMenus();
    return state;
}

// Clicks the command's item; false when it is missing or disabled.
inline bool ClickMenuItem(CImageBrowser& browser, int command)
{
    QMenu* holder = nullptr;
    QAction* item = OpenMenuAt(browser.menuBar(), command, &holder);
    if (!item || !item->isEnabled()) {
        CloseMenus();
        return false;
    }
    testsupport::Click(holder, holder->actionGeometry(item).center());
    CloseMenus();
    return true;
}

// A small picture file (64 x 48, one colour) for a folder the browser shows.
inline void SavePicture(const std::string& path)
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString(path), "JPEG"));
}

// The browser made and shown as the program shows it, for tests that click in it.
inline CImageBrowser* ShownBrowser()
{
    CreateImageBrowser(true);
    CImageBrowser* browser = GetImageBrowser();
    if (!browser) return nullptr;
    browser->setEnabled(true);
    browser->show();
    browser->activateWindow();
    EXPECT_TRUE(testsupport::SpinUntil([&] { return browser->isVisible(); }));
    return browser;
}

// Shows the folder in the browser and waits for its thumbnail pass to end. A folder of some
// hundred pictures takes seconds on a busy machine: the minute only catches a pass that never
// ends.
inline void BrowseAndWait(CImageBrowser& browser, const std::string& folder)
{
    browser.BrowseFolder(folder, false, "");
    EXPECT_TRUE(
        testsupport::SpinUntil([&] { return !browser.CurrentView()->m_bThumbnailsRunning; }, 60000))
        << folder;
}

// Chooses the command in the browser's own menu as the user does (the menu updates its items
// as it opens); false when it is missing or disabled.
inline bool ChooseCommand(CImageBrowser& browser, int command)
{
    QMenu* holder = nullptr;
    QAction* item =
        browser.BrowserMenu() ? FindMenuCommand(browser.BrowserMenu(), command, &holder) : nullptr;
    if (!item) return false;
    emit holder->aboutToShow();
    if (!item->isEnabled()) return false;
    item->trigger();
    return true;
}

}  // namespace browsertest
