// Commands and menu work that many windows share: menu images and pruning, About, help, the
// product and forum pages, the camera wizard, preferences, finding a parent window and putting
// text on the clipboard.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "main/core/DefaultSettings.h"

class QAction;
class QMenu;
class QObject;
class QWidget;

// Resources of the shared commands: the strip of 16 x 16 menu images (image identifier 3000 + n
// is the n-th image, pixels of RGB(255, 0, 128) are transparent).
enum : uint32_t
{
    IDB_MENU_IMAGES = 4006,
};
inline constexpr int kMenuImageBase = 3000;
inline constexpr int kMenuImageSize = 16;

// The maker's forum, opened by its web-page command and the About box's link (the home page is
// kProductWebPage).
inline constexpr char kForumWebPage[] = "https://forum.dravelux.com/";

// The command number a menu item carries: its data, or else a numeric object name (menus built
// from resources carry both); 0 for separators, submenus and items without one.
int MenuItemCommand(const QAction* item);
// The item of the command in the menu or any of its submenus, depth first; null when there is
// none. holder, when given, receives the menu that holds it.
QAction* FindMenuCommand(QMenu* menu, int command, QMenu** holder = nullptr);

// The image identifier the menus show for that command, or 0 when it has none.
int MenuImageForCommand(int command);
// Gives every item of the menu and its submenus whose command has an image that image,
// keeping its text. Items without an image, and images missing from the strip, stay as they are.
void SetMenuImages(QMenu* menu);
// Removes the commands that are left out of the menus (see MenuCommandIds.h) from the menu and
// its submenus, then submenus left empty, then leading, doubled and trailing separators.
// Returns the number of items left in the menu.
int PruneMenu(QMenu* menu);
// Runs handler with the item's command number whenever an item of the menu or of its submenus
// is triggered, however the menu is shown: popped up on its own, from the tray icon, dropped
// down from a menu bar, or by a shortcut. (A menu's own triggered signal fires only for the
// menus it was shown through, so it misses a submenu shown from a tray icon or a menu bar.)
// Items without a command are left alone; the connections end with context.
void ConnectMenuCommands(QMenu* menu, QObject* context, const std::function<void(int)>& handler);

// The help: "<install folder>/<language>/<product>.chm", else an "index.html" in that folder
// (help as HTML pages), else the same two in the "English" folder; empty when none exists.
std::string GetHelpFilePath();
// The same rule for an explicit installation folder (with or without a trailing '/'),
// language and product name.
std::string FindHelpFile(const std::string& installFolder, const std::string& language,
                         const std::string& product);
// The program's documentation installed beside it: "<prefix>/share/doc/lumbra/README.md" (the
// build tree has it there too); empty when it is not there.
std::string GetDocumentationPath();
// Opens the help with the desktop's opener. Without a help file it says so and names the
// installed documentation (IDS_HELP_DOCUMENTATION), or says that none was installed
// (IDS_NO_HELP_FILE). Returns the opener's result (above 32 when started) or the message box's
// button.
int OpenHelp(QWidget* parent);

// Handlers of the web-page commands: open the fixed addresses above.
int OpenProductWebPage();
int OpenForumWebPage();

// Shows the About box modally over the parent (through the application's link).
void ShowAboutBox(QWidget* parent);
// Runs the camera set-up wizard (through the application's link); true unless it was
// cancelled. Without the link it says that the wizard is not available and returns false.
bool RunCameraWizard(QWidget* parent);
// Opens the preferences at the given page; true when they were closed with OK.
bool ShowPreferences(int startPage, QWidget* parent);

// A window of this program to serve as a parent: the active window, else the first visible
// one, when it is an enabled normal window or dialog other than the hidden main window; null
// when there is none. UI thread only.
QWidget* FindOwnTopWindow();

// Puts the UTF-8 text on the clipboard as plain text; false without a GUI application. From a
// worker thread the call is carried out on the UI thread, which the caller waits for.
bool CopyTextToClipboard(const std::string& text);
