/*
 * Holds the menu work and small commands that several windows run. The menu functions walk the
 * tree of actions recursively and rely on MenuItemCommand, which turns an item into a command
 * number, with 0 meaning none; images, pruning and connections are decided by that number. Opening
 * the help goes down a chain: language folder, English folder, installed documentation, then a
 * plain message. The About box and the camera wizard are reached through GetAppLinks, so this code
 * needs no knowledge of their dialogs. Window lookup is confined to the UI thread, while clipboard
 * text may come from another thread.
 */
#include "main/core/ui/CommandHelpers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QThread>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <system_error>
#include <utility>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/AppLinks.h"
#include "main/core/CommandIds.h"
#include "main/core/FileHelpers.h"
#include "main/core/MenuCommandIds.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/OptionsWatcher.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/core/ui/Unavailable.h"
#include "platform/Paths.h"
#include "resources/TextIds.h"

namespace {

// Command number -> image identifier of the menu image strip. Several commands share an image.
constexpr std::pair<int, int> kMenuImages[] = {
    {ID_BROWSER_COPY, 3036},
    {ID_BROWSER_CUT, 3035},
    {ID_BROWSER_PASTE, 3037},
    {ID_BROWSE, 3009},
    {ID_BROWSER_FOLDERS_BAR, 3023},
    {ID_PREFERENCES, 3002},
    {ID_BROWSER_RENAME_DISPATCH, 3004},
    {ID_BROWSER_RENAME, 3004},
    {ID_TREE_RENAME, 3004},
    {ID_BROWSER_NEW_FOLDER, 3005},
    {ID_BROWSER_RESIZE, 3017},
    {ID_DELETE, 3000},
    {ID_TREE_DELETE, 3000},
    {ID_BROWSER_PROPERTIES, 3001},
    {ID_TREE_PROPERTIES, 3001},
    {ID_HELP_CONTENTS, 3006},
    {ID_TRANSFER, 3007},
    {ID_DOWNLOAD_START, 3007},
    {ID_APP_QUIT, 3008},
    {ID_CLOSE, 3008},
    {ID_SLIDESHOW, 3010},
    {ID_BROWSER_ALBUM_SLIDESHOW, 3010},
    {ID_BROWSER_SLIDESHOW_FOLDER, 3010},
    {ID_APP_ABOUT, 3011},
    {ID_VIEWER_NEXT, 3012},
    {ID_VIEWER_PREVIOUS, 3013},
    {ID_ZOOM_IN, 3014},
    {ID_ZOOM_OUT, 3015},
    {ID_VIEWER_ZOOM_LOCK, 3016},
    {ID_BROWSER_SHOW_FOLDERS, 3003},
    {ID_DOWNLOAD_LIST_FILES, 3019},
    {ID_NEXT_WALLPAPER, 3018},
    {ID_BROWSER_WALLPAPER, 3018},
    {ID_BROWSER_REFRESH, 3020},
    {ID_BROWSER_IMPORT_MOVE, 3021},
    {ID_BROWSER_IMPORT_COPY, 3040},
    {ID_BROWSER_CHECK_UPDATE, 3024},
    {ID_SHOW_EXIF, 3025},
    {ID_VIEWER_ZOOM_FIT, 3026},
    {ID_CATALOG_OPTIONS, 3027},
    {ID_BROWSER_VIEW, 3031},
    {ID_BROWSER_FIX_DEAD_PIXELS, 3039},
    {ID_VIEWER_OSD_PIXEL_INFO, 3038},
    {ID_PRODUCT_WEB_PAGE, 3033},
    {ID_FORUM_WEB_PAGE, 3032},
    {ID_VIEWER_CROP_MODE, 3044},
    {ID_VIEWER_LEAVE_CROP_MODE, 3008},
    {ID_UNPLUG_USB, 3046},
    {ID_BROWSER_MAIL, 3047},
    {ID_ALBUM_ADD_SELECTION, 3051},
    {ID_ALBUM_REMOVE_SELECTION, 3052},
    {ID_ALBUM_REMOVE_WINDOW_SELECTION, 3052},
    {ID_ALBUM_EMPTY, 3053},
    {ID_BROWSER_ALBUM_MAIL, 3047},
    {ID_ALBUM_ADD_FOLDER, 3051},
    {ID_ALBUM_ADD_FOLDER_RECURSIVE, 3051},
    {ID_ALBUM_REMOVE_FOLDER, 3052},
    {ID_BROWSER_GRID_VIEW, 3055},
    {ID_BROWSER_DETAILS_VIEW, 3056},
    {ID_BROWSER_CONVERT, 3080},
    {ID_GO_UP, 3083},
    {ID_GO_BACK, 3082},
    {ID_GO_FORWARD, 3081},
    {ID_BROWSER_ALBUM_SHOW_BUILDER, 3084},
    {ID_BROWSER_ALBUM_BAR, 3085},
    {ID_BROWSER_ALBUM_BAR2, 3085},
    {ID_BROWSER_PREVIEW_BAR, 3086},
    {ID_TOOLBAR_NO_ACTION, 3087},
    {ID_ENHANCE, 3091},
    {ID_BROWSER_ALBUM_WEB_WIZARD, 3093},
    {ID_BROWSER_ALBUM_WEB_GALLERY, 3094},
    {ID_ALBUM_OPEN, 3095},
    {ID_ALBUM_SAVE_AS, 3096},
    {ID_BROWSER_CONTACT_SHEET, 3097},
    {ID_BROWSER_CONTACT_SHEET_CONTEXT, 3097},
    {ID_PRINT, 3098},
    {ID_ALBUM_PRINT, 3098},
    {ID_ROTATE_CW, 3089},
    {ID_ROTATE_CCW, 3090},
    {ID_ROTATE_180, 3102},
    {ID_MIRROR, 3101},
    {ID_FLIP, 3100},
    {ID_ALBUM_NEW, 3103},
    {ID_ALBUM_DELETE_ALBUM, 3104},
    {ID_ALBUM_COPY_FILES, 3105},
    {ID_GO_ALBUM_ITEM_FOLDER, 3106},
    {ID_BROWSER_OPEN_FOLDER_WINDOW, 3099},
    {ID_VIEWER_OSD_HISTOGRAM, 3126},
    {ID_BROWSER_EDIT_COMMENTS, 3129},
    {ID_ALBUM_COMMENT, 3129},
    {ID_BROWSER_ALBUM_BURN, 3130},
    {ID_ALBUM_SORT_NAME, 3131},
    {ID_ALBUM_SORT_NAME_DESCENDING, 3132},
    {ID_ALBUM_SORT_DATE, 3133},
    {ID_ALBUM_SORT_DATE_DESCENDING, 3134},
    {ID_BROWSER_ALBUM_ENHANCE_ENTRY, 3091},
    {ID_BROWSER_ALBUM_CONVERT, 3080},
    {ID_BROWSER_ALBUM_RESIZE, 3017},
    {ID_FIND_PICTURES, 3135},
    {ID_BROWSER_DEVELOP_RAW, 3136},
    {ID_BROWSER_EXIF_BAR, 3001},
    {ID_BROWSER_ALBUM_BUILD_VIDEO, 3139},
    {ID_BROWSER_ALBUM_ZENPHOTO, 3137},
    {ID_BROWSER_ALBUM_SIMPLEVIEWER, 3138},
};
// Adding or dropping a row must go with a change of this count, otherwise the build stops here.
static_assert(std::size(kMenuImages) == 104);

// Menus from resources are at most this deep; the bound also stops a menu that contains itself.
constexpr int kMaxMenuDepth = 32;

// The strip with the transparent colour turned into clear pixels.
QImage LoadMenuImageStrip()
{
    QImage strip = ResBitmap(IDB_MENU_IMAGES).toImage();
    if (strip.isNull()) return {};
    // The loop below needs this format: four bytes per pixel, so that a scan line can be read as
    // QRgb, and an alpha channel that can hold clear pixels.
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = qRgb(255, 0, 128);
    for (int y = 0; y < strip.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
        // The OR forces alpha to 255 before comparing, as qRgb gives the key that alpha too; a
        // pixel of the key colour matches whatever alpha it came with. The value 0 is fully
        // transparent.
        for (int x = 0; x < strip.width(); ++x)
            if ((line[x] | 0xFF000000u) == key) line[x] = 0;
    }
    return strip;
}

// The icons map is shared by the whole walk, so an image used by several commands is cut from the
// strip once. An image that the strip lacks is stored as a null icon, which saves trying it again.
void ApplyImages(QMenu* menu, const QImage& strip, std::map<int, QIcon>& icons, int depth)
{
    if (depth > kMaxMenuDepth) return;
    for (QAction* item : menu->actions()) {
        if (QMenu* sub = item->menu()) {
            ApplyImages(sub, strip, icons, depth + 1);
            continue;
        }
        const int image = MenuImageForCommand(MenuItemCommand(item));
        if (image == 0) continue;
        auto found = icons.find(image);
        if (found == icons.end()) {
            // Image 3005 gives x = (3005 - 3000) * 16 = 80 and so needs a strip at least 96 pixels
            // wide. The check below turns down numbers under the base, which give a negative x,
            // and tiles that run past the right edge.
            const int x = (image - kMenuImageBase) * kMenuImageSize;
            QIcon icon;
            if (x >= 0 && x + kMenuImageSize <= strip.width() && strip.height() >= kMenuImageSize)
                icon = QIcon(QPixmap::fromImage(strip.copy(x, 0, kMenuImageSize, kMenuImageSize)));
            found = icons.emplace(image, icon).first;
        }
        // Setting a null icon would wipe one the item already has, so it is skipped.
        if (!found->second.isNull()) item->setIcon(found->second);
    }
}

// Takes the item out of the menu and deletes what the menu owns: its own actions and submenus.
void RemoveItem(QMenu* menu, QAction* item)
{
    // Ownership decides what is deleted: removeAction only detaches the item. An action or submenu
    // whose parent is another object may still be in use there, so it is taken out of this menu
    // and left alive.
    QMenu* sub = item->menu();
    menu->removeAction(item);
    if (sub && sub->parent() == menu)
        delete sub;  // its menu action goes with it
    else if (!sub && item->parent() == menu)
        delete item;
}

// Command 0 is ruled out first because it stands for an item without a command, and such items
// must stay.
bool IsPrunedCommand(int command)
{
    return command != 0 && std::find(std::begin(kPrunedMenuCommands), std::end(kPrunedMenuCommands),
                                     command) != std::end(kPrunedMenuCommands);
}

// Connects each item itself, since a menu's own signal would miss some submenus. Calling this
// twice for the same menu makes the handler run twice per click, because nothing removes earlier
// connections.
void ConnectCommandsAt(QMenu* menu, QObject* context, const std::function<void(int)>& handler,
                       int depth)
{
    if (depth > kMaxMenuDepth) return;
    for (QAction* item : menu->actions()) {
        if (QMenu* sub = item->menu()) {
            ConnectCommandsAt(sub, context, handler, depth + 1);
        } else if (MenuItemCommand(item) != 0) {
            // The command is read again at the moment of the click, so item data changed after
            // connecting is honoured. The captured item cannot dangle, as the connection ends with
            // its sender; the handler is held as a copy.
            QObject::connect(item, &QAction::triggered, context,
                             [item, handler] { handler(MenuItemCommand(item)); });
        }
    }
}

// The passes depend on their order. Submenus are pruned first, so one that loses its last command
// is already empty when the parent looks at it; separators come last, because removing items and
// submenus is what leaves them leading, doubled or trailing.
int PruneMenuAt(QMenu* menu, int depth)
{
    if (depth > kMaxMenuDepth) return static_cast<int>(menu->actions().size());
    for (QAction* item : menu->actions())
        if (QMenu* sub = item->menu()) PruneMenuAt(sub, depth + 1);

    // actions() returns a list of its own, so removing items from the menu does not upset this
    // loop or the next one.
    for (QAction* item : menu->actions())
        if (!item->isSeparator() && !item->menu() && IsPrunedCommand(MenuItemCommand(item)))
            RemoveItem(menu, item);

    for (QAction* item : menu->actions())
        if (QMenu* sub = item->menu(); sub && sub->actions().isEmpty()) RemoveItem(menu, item);

    // A separator goes when it comes first, follows another separator or ends the menu; each
    // deletion starts the walk again, so a run of separators shrinks to one.
    bool removed = true;
    // With S for a separator, S A S S B S loses its first S, then the second of the pair, then the
    // last one, and ends as A S B. A final walk that removes nothing stops the loop.
    while (removed) {
        removed = false;
        const QList<QAction*> items = menu->actions();
        // Starting with true makes a separator in first place count as a doubled one, so it needs
        // no case of its own.
        bool previousSeparator = true;
        for (qsizetype i = 0; i < items.size(); ++i) {
            if (!items[i]->isSeparator()) {
                previousSeparator = false;
                continue;
            }
            if (previousSeparator || i == items.size() - 1) {
                RemoveItem(menu, items[i]);
                removed = true;
                break;
            }
            previousSeparator = true;
        }
    }
    return static_cast<int>(menu->actions().size());
}

// Falls back to English when there is no application object, when it has no localization part, or
// when its language is empty; the result is therefore never empty.
std::string CurrentLanguage()
{
    if (const auto* localization = dynamic_cast<const CqvLocalization*>(CqvApp::Current()))
        if (!localization->GetLanguage().empty()) return localization->GetLanguage();
    return "English";
}

bool IsRegularFile(const std::string& path)
{
    // With an error code the check reports a missing or unreadable path as false instead of
    // throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

// Data that is absent, not a number or 0 falls through to the object name. A name of "40012" gives
// 40012, while a name that is not a whole number gives 0.
int MenuItemCommand(const QAction* item)
{
    if (!item || item->isSeparator() || item->menu()) return 0;
    bool ok = false;
    const int fromData = item->data().toInt(&ok);
    if (ok && fromData != 0) return fromData;
    const int fromName = item->objectName().toInt(&ok);
    return ok ? fromName : 0;
}

// Pass a non-zero command: separators and submenu entries read as 0 and would match a search for
// 0. When nothing is found, holder keeps the value it had.
QAction* FindMenuCommand(QMenu* menu, int command, QMenu** holder)
{
    if (!menu) return nullptr;
    for (QAction* item : menu->actions()) {
        if (MenuItemCommand(item) == command) {
            if (holder) *holder = menu;
            return item;
        }
        if (item->menu())
            if (QAction* found = FindMenuCommand(item->menu(), command, holder)) return found;
    }
    return nullptr;
}

// The first matching row wins. 0 can stand for no image because the table's identifiers start at
// 3000.
int MenuImageForCommand(int command)
{
    for (const auto& [menuCommand, image] : kMenuImages)
        if (menuCommand == command) return image;
    return 0;
}

void SetMenuImages(QMenu* menu)
{
    if (!menu) return;
    const QImage strip = LoadMenuImageStrip();
    // If the strip cannot be loaded, the menus keep the icons they have.
    if (strip.isNull()) return;
    std::map<int, QIcon> icons;
    ApplyImages(menu, strip, icons, 0);
}

int PruneMenu(QMenu* menu) { return menu ? PruneMenuAt(menu, 0) : 0; }

void ConnectMenuCommands(QMenu* menu, QObject* context, const std::function<void(int)>& handler)
{
    // An empty handler is refused here because calling one on a click would throw.
    if (menu && context && handler) ConnectCommandsAt(menu, context, handler, 0);
}

// The language counts for more than the file type: for German, an index.html in the German folder
// is taken before a .chm in the English one. The first file that exists ends the search.
std::string FindHelpFile(const std::string& installFolder, const std::string& language,
                         const std::string& product)
{
    // Trailing slashes are cut so that the joined path has single ones; a lone "/" is kept as the
    // root.
    std::string base = installFolder;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::vector<std::string> languages;
    if (!language.empty()) languages.push_back(language);
    // English is added once: asking for English searches one folder, and an empty language
    // searches only the English one.
    if (language != "English") languages.push_back("English");
    for (const std::string& folderName : languages) {
        const std::string folder = base + "/" + folderName + "/";
        for (const std::string& name : {product + ".chm", std::string("index.html")})
            if (IsRegularFile(folder + name)) return folder + name;
    }
    return {};
}

std::string GetHelpFilePath()
{
    return FindHelpFile(GetInstallFolder(), CurrentLanguage(), ProductName());
}

std::string GetDocumentationPath()
{
    // The last component of the share folder is replaced: "/usr/share/lumbra" becomes
    // "/usr/share/doc/lumbra/README.md". This relies on the folder having no trailing slash, which
    // would otherwise be the one found.
    const std::string share = platform::ShareFolder();
    const size_t slash = share.rfind('/');
    if (slash == std::string::npos) return {};
    const std::string path = share.substr(0, slash) + "/doc/lumbra/README.md";
    return IsRegularFile(path) ? path : std::string();
}

int OpenHelp(QWidget* parent)
{
    const std::string path = GetHelpFilePath();
    // Once a help file exists, the opener's result is returned as it is, even if opening failed;
    // the messages below are for a missing file.
    if (!path.empty()) return ShellOpenUrl(path);
    // No help pages come with the program: the message points to the documentation that does.
    const std::string documentation = GetDocumentationPath();
    if (documentation.empty()) return ShowMessage(parent, IDS_NO_HELP_FILE, MB_ICONWARNING, MB_OK);
    return ShowMessageText(parent, FormatResString(IDS_HELP_DOCUMENTATION, documentation.c_str()),
                           MB_ICONASTERISK, MB_OK);
}

int OpenProductWebPage() { return ShellOpenUrl(kProductWebPage); }

int OpenForumWebPage() { return ShellOpenUrl(kForumWebPage); }

void ShowAboutBox(QWidget* parent)
{
    // Without a link nothing is shown and no message appears.
    if (const auto& show = GetAppLinks().showAboutBox) show(parent);
}

bool RunCameraWizard(QWidget* parent)
{
    if (const auto& run = GetAppLinks().runCameraWizard) return run(parent);
    ShowUnavailable("The camera set-up wizard", parent);
    return false;
}

// False covers several cases: a sheet is already open, there are no pages to show, or the sheet
// did not end with OK. A caller cannot tell them apart by the result.
bool ShowPreferences(int startPage, QWidget* parent)
{
    // One sheet at a time: a second request (from the tray, say) is refused quietly.
    if (IsPreferencesOpen()) return false;
    // Watchers save first, so the pages read fresh values.
    COptionsWatcher::BroadcastSave();
    if (!HasPreferencePages()) {
        ShowUnavailable("The preferences", parent);
        return false;
    }
    return RunPreferencesSheet(startPage, parent);
}

QWidget* FindOwnTopWindow()
{
    // Widgets may only be touched on the UI thread. The cast also fails for a null instance, so
    // the thread comparison is not reached without an application.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return nullptr;
    const auto& links = GetAppLinks();
    const QWidget* mainWindow = links.mainWindow ? links.mainWindow() : nullptr;
    // Accepts null, so the active window can be passed unchecked. If no main window is linked,
    // mainWindow is null and no window is excluded on its account.
    const auto suits = [mainWindow](QWidget* window) {
        if (!window || window == mainWindow || !window->isWindow() || !window->isVisible() ||
            !window->isEnabled())
            return false;
        // Comparing the exact type leaves out popups, tool windows, tooltips and splash screens,
        // which are poor parents because they may vanish at any moment.
        const Qt::WindowType type = window->windowType();
        return type == Qt::Window || type == Qt::Dialog;
    };
    if (QWidget* active = QApplication::activeWindow(); suits(active)) return active;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (suits(window)) return window;
    return nullptr;
}

bool CopyTextToClipboard(const std::string& text)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return false;
    // The clipboard belongs to the UI thread.
    if (QThread::currentThread() != app->thread()) {
        // Capturing done and text by reference is sound because the blocking call returns only
        // after the lambda has run. If the call cannot be made, done stays false.
        bool done = false;
        // A blocking call to the caller's own thread would deadlock, hence the thread test above.
        // For the same reason the UI thread must not be waiting for this worker. On the UI thread
        // the nested call takes the direct path below.
        QMetaObject::invokeMethod(
            app, [&done, &text] { done = CopyTextToClipboard(text); },
            Qt::BlockingQueuedConnection);
        return done;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    // Passing the size keeps text after an embedded null character.
    clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return true;
}
