// The browser's bars: the docking side bars (folders, album list, preview, album, shooting
// data) with their small captions, and the toolbar with its gradient background, default
// buttons and context menu.
#pragma once

#include <QDockWidget>
#include <QToolBar>
#include <functional>
#include <vector>

#include "framework/QvSerializer.h"
#include "main/core/ui/AlphaToolBar.h"
#include "resources/CommandIds.h"

// Resources of the browser frame.
enum : int
{
    IDR_BROWSER_MENU = 4006,
    IDR_BROWSER_FOLDER_MENU = 4008,
    IDR_BROWSER_TOOLBAR_MENU = 4011,
};

// Control ids of the bars and the controls in them.
enum : int
{
    IDC_BROWSER_FOLDERS_BAR = 1146,
    IDC_BROWSER_PREVIEW_BAR = 1147,
    IDC_BROWSER_ALBUM_BAR = 1148,
    IDC_BROWSER_ALBUM_LIST_BAR = 1429,
    IDC_BROWSER_EXIF_BAR = 1286,
    IDC_BROWSER_FOLDER_TREE = 1005,
    IDC_BROWSER_ALBUM_LIST = 1018,
    IDC_BROWSER_PREVIEW = 1240,
    IDC_BROWSER_ALBUM_WND = 1149,
    IDC_BROWSER_EXIF_GRID = 1026,
    IDC_BROWSER_TOOLBAR = 0xE800,
    IDC_BROWSER_STATUS_PANE = 102,
};

// A docking side bar: a dock widget whose caption is drawn small, across its top when it is
// docked at the left or right and running upwards along its left edge when docked at the top
// or bottom.
class CImageBrowserBar : public QDockWidget
{
    Q_OBJECT
public:
    CImageBrowserBar(const QString& title, int id, QWidget* parent = nullptr);

    // The size the bar takes when docked at a side (width) or at the top or bottom (height).
    void SetDockedWidth(int width);
    void SetDockedHeight(int height);
    // Whether the caption currently runs upwards (docked at the top or bottom).
    bool IsCaptionVertical() const;

private:
    void OnDockLocation(Qt::DockWidgetArea area);
};

// The toolbar of the browser: its buttons are commands of the frame's table; its gradient
// background is switched by "Image Browser"/"Gradient Toolbar".
class CImageBrowserToolBar : public CToolBarGradient
{
    Q_OBJECT
public:
    explicit CImageBrowserToolBar(QWidget* parent = nullptr);

    // Puts the default buttons on the bar, with the texts and images of the same commands in
    // the menu (searched with its submenus); each button runs its command through run.
    void SetDefaultLayout(const QMenu* menu, const std::function<void(int)>& run);
    // Puts these buttons on the bar in this order (0 = separator), dropping any the bar cannot
    // carry; the favourites box stays where the list has it, hidden when it has none.
    void SetLayout(const std::vector<int>& commands);
    // The arrangement saved by the customise dialog ("Browser Toolbar"); false (the bar as it
    // is) when none was saved or nothing of it can be shown.
    bool RestoreLayout();
    // Every button the bar can carry, in the order the customise dialog offers them.
    std::vector<int> OfferedButtons() const;
    // Opens the customise dialog; OK puts the chosen buttons on the bar and saves them.
    void Customize();
    // The button of a command; null when the bar has none.
    QAction* ButtonOf(int command) const;
    // The commands of the buttons, 0 for separators, in order.
    std::vector<int> ButtonCommands() const;
    // Removes separators that come first or follow another separator.
    void CleanSeparators();

    // Runs a command of the context menu; false for another command.
    bool RunCommand(int command);
    // The context menu (menu 4011's first submenu) with its items checked as they stand; the
    // caller owns it.
    QMenu* CreateContextMenu();

signals:
    // The buttons were put on the bar anew (the frame gives Back and Forward their history).
    void LayoutChanged();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    CqvSerializer m_settings;
    const QMenu* m_menu = nullptr;
    std::function<void(int)> m_run;
};

// The toolbar arrangement as saved ("32948,32949,0,32795") and back; reading skips what is no
// number.
std::string FormatToolbarLayout(const std::vector<int>& commands);
std::vector<int> ParseToolbarLayout(const std::string& text);

// The separator rule of the toolbar: the commands (0 = separator) without the separators that
// come first or follow another separator.
std::vector<int> CleanSeparatorList(const std::vector<int>& commands);

// The buttons of the default toolbar, in order (0 = separator).
const std::vector<int>& DefaultToolbarButtons();
