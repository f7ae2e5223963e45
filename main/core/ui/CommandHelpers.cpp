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
#include "resources/TextIds.h"

namespace {

// Command number -> image identifier of the menu image strip. Several commands share an image.
constexpr std::pair<int, int> kMenuImages[] = {
    {57634, 3036}, {57635, 3035}, {57637, 3037}, {32794, 3009}, {32854, 3023}, {32780, 3002},
    {32929, 3004}, {32830, 3004}, {16002, 3004}, {32827, 3005}, {32812, 3017}, {32805, 3000},
    {16001, 3000}, {32829, 3001}, {16003, 3001}, {32786, 3006}, {32841, 3007}, {32784, 3007},
    {32771, 3008}, {32810, 3008}, {32804, 3010}, {32978, 3010}, {32833, 3010}, {32779, 3011},
    {32808, 3012}, {32807, 3013}, {32813, 3014}, {32814, 3015}, {32817, 3016}, {32842, 3003},
    {32781, 3019}, {32853, 3018}, {32840, 3018}, {32852, 3020}, {32797, 3021}, {32887, 3040},
    {32783, 3024}, {32796, 3025}, {32815, 3026}, {32838, 3027}, {32795, 3031}, {32878, 3039},
    {32883, 3038}, {32871, 3033}, {32872, 3032}, {32891, 3044}, {32894, 3008}, {32899, 3046},
    {32900, 3047}, {32902, 3051}, {32903, 3052}, {32907, 3052}, {32904, 3053}, {32905, 3047},
    {32910, 3051}, {32911, 3051}, {32912, 3052}, {32923, 3055}, {59411, 3056}, {32937, 3080},
    {32952, 3083}, {32948, 3082}, {32949, 3081}, {32955, 3084}, {32901, 3085}, {33015, 3085},
    {32924, 3086}, {32965, 3087}, {32968, 3091}, {32970, 3093}, {32971, 3094}, {32972, 3095},
    {32973, 3096}, {32975, 3097}, {32976, 3097}, {32977, 3098}, {33021, 3098}, {32799, 3089},
    {32800, 3090}, {32801, 3102}, {32802, 3101}, {32803, 3100}, {32974, 3103}, {32879, 3104},
    {33001, 3105}, {33002, 3106}, {33005, 3099}, {33003, 3126}, {33016, 3129}, {33032, 3129},
    {33040, 3130}, {33041, 3131}, {33044, 3132}, {33042, 3133}, {33043, 3134}, {33051, 3091},
    {33054, 3080}, {33037, 3017}, {33067, 3135}, {33048, 3136}, {33053, 3001}, {33052, 3139},
    {33084, 3137}, {33079, 3138},
};
static_assert(std::size(kMenuImages) == 104);

// Menus from resources are at most this deep; the bound also stops a menu that contains itself.
constexpr int kMaxMenuDepth = 32;

// The strip with the transparent colour turned into clear pixels.
QImage LoadMenuImageStrip()
{
    QImage strip = ResBitmap(IDB_MENU_IMAGES).toImage();
    if (strip.isNull()) return {};
    strip = strip.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = qRgb(255, 0, 128);
    for (int y = 0; y < strip.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
        for (int x = 0; x < strip.width(); ++x)
            if ((line[x] | 0xFF000000u) == key) line[x] = 0;
    }
    return strip;
}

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
            const int x = (image - kMenuImageBase) * kMenuImageSize;
            QIcon icon;
            if (x >= 0 && x + kMenuImageSize <= strip.width() && strip.height() >= kMenuImageSize)
                icon = QIcon(QPixmap::fromImage(strip.copy(x, 0, kMenuImageSize, kMenuImageSize)));
            found = icons.emplace(image, icon).first;
        }
        if (!found->second.isNull()) item->setIcon(found->second);
    }
}

// Takes the item out of the menu and deletes what the menu owns: its own actions and submenus.
void RemoveItem(QMenu* menu, QAction* item)
{
    QMenu* sub = item->menu();
    menu->removeAction(item);
    if (sub && sub->parent() == menu)
        delete sub;  // its menu action goes with it
    else if (!sub && item->parent() == menu)
        delete item;
}

bool IsPrunedCommand(int command)
{
    return command != 0 && std::find(std::begin(kPrunedMenuCommands), std::end(kPrunedMenuCommands),
                                     command) != std::end(kPrunedMenuCommands);
}

void ConnectCommandsAt(QMenu* menu, QObject* context, const std::function<void(int)>& handler,
                       int depth)
{
    if (depth > kMaxMenuDepth) return;
    for (QAction* item : menu->actions()) {
        if (QMenu* sub = item->menu()) {
            ConnectCommandsAt(sub, context, handler, depth + 1);
        } else if (MenuItemCommand(item) != 0) {
            QObject::connect(item, &QAction::triggered, context,
                             [item, handler] { handler(MenuItemCommand(item)); });
        }
    }
}

int PruneMenuAt(QMenu* menu, int depth)
{
    if (depth > kMaxMenuDepth) return static_cast<int>(menu->actions().size());
    for (QAction* item : menu->actions())
        if (QMenu* sub = item->menu()) PruneMenuAt(sub, depth + 1);

    for (QAction* item : menu->actions())
        if (!item->isSeparator() && !item->menu() && IsPrunedCommand(MenuItemCommand(item)))
            RemoveItem(menu, item);

    for (QAction* item : menu->actions())
        if (QMenu* sub = item->menu(); sub && sub->actions().isEmpty()) RemoveItem(menu, item);

    // A separator goes when it comes first, follows another separator or ends the menu; each
    // deletion starts the walk again, so a run of separators shrinks to one.
    bool removed = true;
    while (removed) {
        removed = false;
        const QList<QAction*> items = menu->actions();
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

std::string CurrentLanguage()
{
    if (const auto* localization = dynamic_cast<const CqvLocalization*>(CqvApp::Current()))
        if (!localization->GetLanguage().empty()) return localization->GetLanguage();
    return "English";
}

bool IsRegularFile(const std::string& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

int MenuItemCommand(const QAction* item)
{
    if (!item || item->isSeparator() || item->menu()) return 0;
    bool ok = false;
    const int fromData = item->data().toInt(&ok);
    if (ok && fromData != 0) return fromData;
    const int fromName = item->objectName().toInt(&ok);
    return ok ? fromName : 0;
}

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
    if (strip.isNull()) return;
    std::map<int, QIcon> icons;
    ApplyImages(menu, strip, icons, 0);
}

int PruneMenu(QMenu* menu) { return menu ? PruneMenuAt(menu, 0) : 0; }

void ConnectMenuCommands(QMenu* menu, QObject* context, const std::function<void(int)>& handler)
{
    if (menu && context && handler) ConnectCommandsAt(menu, context, handler, 0);
}

std::string FindHelpFile(const std::string& installFolder, const std::string& language,
                         const std::string& product)
{
    std::string base = installFolder;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    std::vector<std::string> languages;
    if (!language.empty()) languages.push_back(language);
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

int OpenHelp(QWidget* parent)
{
    const std::string path = GetHelpFilePath();
    if (path.empty()) return ShowMessage(parent, IDS_NO_HELP_FILE, MB_ICONWARNING, MB_OK);
    return ShellOpenUrl(path);
}

int OpenProductWebPage() { return ShellOpenUrl(kProductWebPage); }

int OpenForumWebPage() { return ShellOpenUrl(kForumWebPage); }

void ShowAboutBox(QWidget* parent)
{
    if (const auto& show = GetAppLinks().showAboutBox) show(parent);
}

bool RunCameraWizard(QWidget* parent)
{
    if (const auto& run = GetAppLinks().runCameraWizard) return run(parent);
    ShowUnavailable("The camera set-up wizard", parent);
    return false;
}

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
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
        QThread::currentThread() != QCoreApplication::instance()->thread())
        return nullptr;
    const auto& links = GetAppLinks();
    const QWidget* mainWindow = links.mainWindow ? links.mainWindow() : nullptr;
    const auto suits = [mainWindow](QWidget* window) {
        if (!window || window == mainWindow || !window->isWindow() || !window->isVisible() ||
            !window->isEnabled())
            return false;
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
        bool done = false;
        QMetaObject::invokeMethod(
            app, [&done, &text] { done = CopyTextToClipboard(text); },
            Qt::BlockingQueuedConnection);
        return done;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return false;
    clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    return true;
}
