/*
 * Builds the browser's side bars with small captions, and a toolbar whose buttons stand for menu
 * commands. A side bar keeps its caption's direction in one dock feature flag, which
 * OnDockLocation sets and the caption reads. The toolbar needs SetDefaultLayout first, because it
 * supplies the menu that texts and images come from and the callback the buttons run. Default,
 * saved and customised arrangements then go through SetLayout, which filters them by
 * OfferedButtons, rebuilds the bar, tidies the separators and emits LayoutChanged. Arrangements
 * are lists of command numbers with 0 for a separator, saved as comma-separated text.
 */
#include "main/browser/ui/ImageBrowserBars.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionToolBar>
#include <QToolButton>
#include <algorithm>
#include <string>

#include "framework/ResourceUi.h"
#include "main/browser/BrowserOptions.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/browser/ui/ToolbarCustomizeDlg.h"
#include "resources/TextIds.h"

namespace {

// The caption's size: 8.5 points at 96 dots per inch, whatever the screen's resolution.
constexpr double kCaptionPixels = 8.5 * 96.0 / 72.0;

// The caption strip of a bar: its title in a small font, horizontal or running upwards.
class CBarCaption : public QWidget
{
public:
    explicit CBarCaption(QDockWidget* bar) : QWidget(bar), m_bar(bar)
    {
        QFont small = font();
        // A pixel size, unlike a point size, does not grow with the screen's resolution. 8.5 * 96
        // / 72 is 11.33; adding 0.5 before the cast rounds it to 11.
        small.setPixelSize(static_cast<int>(kCaptionPixels + 0.5));
        setFont(small);
    }

    // The thickness follows the font, with 4 pixels to spare, and lies across the text: it is the
    // width of a vertical caption and the height of a horizontal one. The 40 is just a least
    // length along the bar.
    QSize sizeHint() const override
    {
        const int thickness = fontMetrics().height() + 4;
        const bool vertical = m_bar->features() & QDockWidget::DockWidgetVerticalTitleBar;
        return vertical ? QSize(thickness, 40) : QSize(40, thickness);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::ButtonText));
        const bool vertical = m_bar->features() & QDockWidget::DockWidgetVerticalTitleBar;
        // The flag is read at each paint, so the caption turns with the bar without keeping a
        // direction of its own.
        if (vertical) {
            // Text running upwards along the left edge, starting at the bottom.
            painter.translate(0, height());
            // After the shift and the turn, x runs up the widget and y runs to the right, so the
            // text rectangle takes its width from height(). In a caption 17 wide and 200 high it
            // is 194 by 17, and its corner (3, 0) lands at (0, 197), near the bottom left.
            painter.rotate(-90);
            painter.drawText(QRect(3, 0, height() - 6, width()), Qt::AlignVCenter | Qt::AlignLeft,
                             m_bar->windowTitle());
        } else {
            painter.drawText(rect().adjusted(3, 0, -3, 0), Qt::AlignVCenter | Qt::AlignLeft,
                             m_bar->windowTitle());
        }
    }

    // The event stays accepted here, so the dock widget underneath does not get the double click
    // and toggle a second time. Presses and moves are not overridden and pass on to it for
    // dragging.
    void mouseDoubleClickEvent(QMouseEvent*) override { m_bar->setFloating(!m_bar->isFloating()); }

private:
    // Also the parent widget, so the caption does not own it and cannot outlive it.
    QDockWidget* m_bar;
};

}  // namespace

// --- CImageBrowserBar ---

CImageBrowserBar::CImageBrowserBar(const QString& title, int id, QWidget* parent)
    : QDockWidget(title, parent)
{
    // The object name keys the bar in saved layouts.
    SetControlId(this, id);
    setAllowedAreas(Qt::AllDockWidgetAreas);
    // The dock widget takes the caption over as its title bar in place of the style's own one.
    setTitleBarWidget(new CBarCaption(this));
    connect(this, &QDockWidget::dockLocationChanged, this, &CImageBrowserBar::OnDockLocation);
}

// Works only while the parent is a QMainWindow, because the main window's layout hands out the
// dock sizes; with another parent or none the call does nothing.
void CImageBrowserBar::SetDockedWidth(int width)
{
    if (auto* frame = qobject_cast<QMainWindow*>(parentWidget()))
        frame->resizeDocks({this}, {width}, Qt::Horizontal);
}

void CImageBrowserBar::SetDockedHeight(int height)
{
    if (auto* frame = qobject_cast<QMainWindow*>(parentWidget()))
        frame->resizeDocks({this}, {height}, Qt::Vertical);
}

// The feature flag is the single record of the direction: OnDockLocation writes it, and the
// caption reads the same flag.
bool CImageBrowserBar::IsCaptionVertical() const
{
    return features() & QDockWidget::DockWidgetVerticalTitleBar;
}

// Docks at the top and bottom are wide and low, so the caption goes to their left edge, where it
// costs no height. Any other area gives the caption across the top.
void CImageBrowserBar::OnDockLocation(Qt::DockWidgetArea area)
{
    const bool vertical = area == Qt::TopDockWidgetArea || area == Qt::BottomDockWidgetArea;
    // Starting from the present features keeps the closable, movable and floatable flags as they
    // are; only the title bar flag changes.
    QDockWidget::DockWidgetFeatures flags = features();
    flags.setFlag(QDockWidget::DockWidgetVerticalTitleBar, vertical);
    setFeatures(flags);
    // The caption's size hint swaps its width and height with the flag, so the layout has to be
    // told to ask for it again.
    if (QWidget* caption = titleBarWidget()) caption->updateGeometry();
}

// --- the toolbar ---

std::vector<int> CleanSeparatorList(const std::vector<int>& commands)
{
    std::vector<int> result;
    result.reserve(commands.size());
    for (int command : commands) {
        // An empty result counts like a separator before it, which drops leading ones. The list 0,
        // 5, 0, 0, 7, 0 becomes 5, 0, 7, 0: a separator at the end stays.
        if (command == 0 && (result.empty() || result.back() == 0)) continue;
        result.push_back(command);
    }
    return result;
}

// The list is built on the first call and lives until the program ends, so the reference may be
// kept. It serves both as the default layout and as the head of the list of offered buttons.
const std::vector<int>& DefaultToolbarButtons()
{
    // Back, forward; viewing; turning; downloading; the favourites box.
    static const std::vector<int> buttons = {ID_GO_BACK,
                                             ID_GO_FORWARD,
                                             0,
                                             ID_BROWSER_VIEW,
                                             ID_SHOW_EXIF,
                                             0,
                                             ID_ROTATE_CW,
                                             ID_ROTATE_CCW,
                                             0,
                                             ID_TRANSFER,
                                             0,
                                             ID_BROWSER_FAVORITES_COMBO};
    return buttons;
}

CImageBrowserToolBar::CImageBrowserToolBar(QWidget* parent) : CToolBarGradient(parent)
{
    SetControlId(this, IDC_BROWSER_TOOLBAR);
    setWindowTitle(ResText(IDS_BROWSER_TOOLBAR));
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The member is tied to its option before Load, which can then fill it; RunCommand later saves
    // a change through the same binding.
    Bind(m_settings, BrowserWindowOptions::kGradientToolbar, &m_bGradient);
    m_settings.Load();
}

namespace {

// Searches depth first: an item is compared before its own submenu is entered, so the first match
// in menu order wins. An item without a submenu passes null down, which ends that branch.
const QAction* FindMenuItem(const QMenu* menu, int command)
{
    if (!menu) return nullptr;
    for (const QAction* item : menu->actions()) {
        if (MenuItemCommand(item) == command) return item;
        if (const QAction* found = FindMenuItem(item->menu(), command)) return found;
    }
    return nullptr;
}

}  // namespace

void CImageBrowserToolBar::SetDefaultLayout(const QMenu* menu, const std::function<void(int)>& run)
{
    // The menu is kept as a plain pointer and is not owned. It is searched again by each later
    // layout and by the customise dialog, so it must stay alive as long as the toolbar uses it.
    m_menu = menu;
    m_run = run;
    SetLayout(DefaultToolbarButtons());
}

std::vector<int> CImageBrowserToolBar::OfferedButtons() const
{
    // The default buttons, then those the user may add, each only when the menu has it.
    static const int kMore[] = {ID_ENHANCE,
                                ID_BROWSER_GRID_VIEW,
                                ID_BROWSER_DETAILS_VIEW,
                                ID_BROWSER_FOLDERS_BAR,
                                ID_BROWSER_SHOW_FOLDERS,
                                ID_BROWSER_EXIF_BAR,
                                ID_GO_UP,
                                ID_DELETE,
                                ID_BROWSER_CUT,
                                ID_BROWSER_COPY,
                                ID_BROWSER_PASTE,
                                ID_BROWSER_CONTACT_SHEET,
                                ID_ALBUM_REMOVE_SELECTION,
                                ID_ALBUM_ADD_SELECTION,
                                ID_ALBUM_EMPTY,
                                ID_BROWSER_FIX_DEAD_PIXELS,
                                ID_BROWSER_WALLPAPER,
                                ID_BROWSER_DEVELOP_RAW,
                                ID_ROTATE_180,
                                ID_MIRROR,
                                ID_FLIP,
                                ID_APP_ABOUT,
                                ID_HELP_CONTENTS};
    std::vector<int> offered;
    // Skips separators and commands already taken, so a command named in both lists is offered
    // once, at its first place.
    auto offer = [&](int command) {
        if (command == 0 || std::find(offered.begin(), offered.end(), command) != offered.end())
            return;
        // The favourites box is no menu item, so it is offered without a search. With a null menu
        // it is the one thing offered.
        if (command == ID_BROWSER_FAVORITES_COMBO || FindMenuItem(m_menu, command))
            offered.push_back(command);
    };
    for (int command : DefaultToolbarButtons()) offer(command);
    for (int command : kMore) offer(command);
    return offered;
}

void CImageBrowserToolBar::SetLayout(const std::vector<int>& commands)
{
    // The favourites box is the frame's: it is taken off and put back, never remade.
    QAction* box = nullptr;
    // actions() returns a copy of the list, so taking buttons off the bar inside the loop does not
    // disturb it.
    for (QAction* button : actions()) {
        if (MenuItemCommand(button) == ID_BROWSER_FAVORITES_COMBO && !button->isSeparator()) {
            box = button;
            continue;
        }
        removeAction(button);
        // The button leaves the bar at once but is deleted when control is back in the event loop,
        // in case one of its signals is still being delivered.
        button->deleteLater();
    }
    // Taking the box off as well lets addAction append it later at its new place among the
    // buttons.
    if (box) removeAction(box);
    const std::vector<int> offered = OfferedButtons();
    std::vector<int> placed;
    bool boxPlaced = false;
    for (int command : commands) {
        if (command == 0) {
            addSeparator();
            continue;
        }
        // Each button once, and only one the bar can carry.
        if (std::find(offered.begin(), offered.end(), command) == offered.end() ||
            std::find(placed.begin(), placed.end(), command) != placed.end())
            continue;
        placed.push_back(command);
        if (command == ID_BROWSER_FAVORITES_COMBO) {
            // Before the frame made its box the place stays empty; the frame adds it there.
            if (box) {
                addAction(box);
                box->setVisible(true);
                boxPlaced = true;
            }
            continue;
        }
        const QAction* source = FindMenuItem(m_menu, command);
        QString text = source ? source->text() : QString::number(command);
        // The ampersand marks a menu's access key and would be out of place here: "&Back" becomes
        // "Back".
        text.remove('&');
        QAction* button = addAction(source ? source->icon() : QIcon(), text);
        button->setData(command);
        button->setObjectName(QString::number(command));
        // m_run is read at the click and not copied into the button, so a callback given later is
        // the one that runs.
        connect(button, &QAction::triggered, this, [this, command] {
            if (m_run) m_run(command);
        });
    }
    // Left off the bar: the box stays with the bar, out of sight, for a later layout.
    if (box && !boxPlaced) {
        addAction(box);
        box->setVisible(false);
    }
    // Only the main buttons keep their label beside the image.
    static const int kLabelled[] = {ID_GO_BACK,   ID_BROWSER_VIEW, ID_SHOW_EXIF, ID_ENHANCE,
                                    ID_ROTATE_CW, ID_ROTATE_CCW,   ID_ROTATE_180};
    for (QAction* button : actions()) {
        const int command = MenuItemCommand(button);
        if (command == 0) continue;
        bool labelled = false;
        for (int each : kLabelled) labelled |= each == command;
        // For an action shown by some other widget, such as a combo box, the cast gives null and
        // the style is left alone. A button without an image shows its text, as it would otherwise
        // be blank.
        if (!labelled)
            if (auto* tool = qobject_cast<QToolButton*>(widgetForAction(button)))
                tool->setToolButtonStyle(button->icon().isNull() ? Qt::ToolButtonTextOnly
                                                                 : Qt::ToolButtonIconOnly);
    }
    // Skipped commands can leave separators side by side: 5, 0, 9, 0, 7 without a button for 9
    // would show two between 5 and 7.
    CleanSeparators();
    // Comes last, when the new buttons are in place. Pointers to the former buttons must not be
    // used after a layout, so listeners look theirs up again.
    emit LayoutChanged();
}

bool CImageBrowserToolBar::RestoreLayout()
{
    const std::vector<int> saved = ParseToolbarLayout(ReadOption(BrowserToolbarOptions::kButtons));
    const std::vector<int> offered = OfferedButtons();
    // One real button is enough. A saved list that is empty, or holds just separators and commands
    // the bar cannot carry, leaves the bar untouched.
    const bool usable = std::any_of(saved.begin(), saved.end(), [&](int command) {
        return command != 0 && std::find(offered.begin(), offered.end(), command) != offered.end();
    });
    if (!usable) return false;
    SetLayout(saved);
    return true;
}

void CImageBrowserToolBar::Customize()
{
    std::vector<CToolbarCustomizeDlg::Button> offered;
    for (int command : OfferedButtons()) {
        CToolbarCustomizeDlg::Button button{command, {}, {}};
        if (command == ID_BROWSER_FAVORITES_COMBO) {
            button.text = ResText(IDS_BROWSER_FAVORITES_BOX);
        } else if (const QAction* source = FindMenuItem(m_menu, command)) {
            button.text = source->text();
            button.text.remove('&');
            button.text.remove(QStringLiteral("..."));
            // Menu texts carry their shortcut after a tab, which the dialog does not need:
            // "Delete\tDel" becomes "Delete".
            button.text = button.text.section('\t', 0, 0);
            button.icon = source->icon();
        }
        offered.push_back(std::move(button));
    }
    // What the bar shows (a favourites box left off it is there, hidden).
    const auto shown = [this] {
        // isVisible is the action's own flag, so it holds even while the toolbar itself is off the
        // screen.
        std::vector<int> commands;
        for (const QAction* button : actions())
            if (button->isSeparator() || button->isVisible())
                commands.push_back(button->isSeparator() ? 0 : MenuItemCommand(button));
        return commands;
    };
    const std::vector<int> current = shown();
    CToolbarCustomizeDlg dialog(std::move(offered), current, DefaultToolbarButtons(), window());
    // Cancelling leaves both the bar and the saved arrangement as they were.
    if (dialog.exec() != QDialog::Accepted) return;
    const std::vector<int> chosen = CleanSeparatorList(dialog.Chosen());
    SetLayout(chosen);
    // The saved text is taken from the bar after the layout, not from the dialog's list, so
    // buttons that SetLayout dropped are not saved.
    WriteOption(BrowserToolbarOptions::kButtons, FormatToolbarLayout(shown()));
}

// Finds the favourites box even when it is hidden, since it stays among the actions.
QAction* CImageBrowserToolBar::ButtonOf(int command) const
{
    for (QAction* button : actions())
        if (MenuItemCommand(button) == command) return button;
    return nullptr;
}

std::vector<int> CImageBrowserToolBar::ButtonCommands() const
{
    std::vector<int> commands;
    for (const QAction* button : actions())
        commands.push_back(button->isSeparator() ? 0 : MenuItemCommand(button));
    return commands;
}

void CImageBrowserToolBar::CleanSeparators()
{
    // Starting as if a separator came before makes a leading one count as a repeat. The loop runs
    // over a copy of the actions, so removing is allowed.
    bool previousSeparator = true;
    for (QAction* button : actions()) {
        if (!button->isSeparator()) {
            previousSeparator = false;
            continue;
        }
        if (previousSeparator) {
            removeAction(button);
            button->deleteLater();
            continue;
        }
        previousSeparator = true;
    }
}

bool CImageBrowserToolBar::RunCommand(int command)
{
    switch (command) {
        case ID_TOOLBAR_CUSTOMIZE:
            Customize();
            return true;
        case ID_TOOLBAR_GRADIENT:
            m_bGradient = !m_bGradient;
            // The value is switched first, because Save writes the bound member as it stands.
            m_settings.Save();
            RebuildGradient(true);
            update();
            return true;
        default:
            return false;
    }
}

QMenu* CImageBrowserToolBar::CreateContextMenu()
{
    std::unique_ptr<QMenu> resource(ResMenu(IDR_BROWSER_TOOLBAR_MENU, nullptr));
    if (!resource || resource->actions().isEmpty() || !resource->actions().first()->menu())
        return nullptr;
    QMenu* menu = resource->actions().first()->menu();
    // Takes the submenu away from the resource menu, which is deleted when this method returns.
    // The Popup flag has to be given again, because setParent would otherwise make the menu an
    // embedded child widget.
    menu->setParent(this, Qt::Popup);
    PruneMenu(menu);
    SetMenuImages(menu);
    for (QAction* item : menu->actions()) {
        if (MenuItemCommand(item) == ID_TOOLBAR_GRADIENT) {
            item->setCheckable(true);
            item->setChecked(m_bGradient);
        }
    }
    ConnectMenuCommands(menu, this, [this](int command) { RunCommand(command); });
    return menu;
}

void CImageBrowserToolBar::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = CreateContextMenu();
    if (!menu) return;
    // popup returns at once, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// An empty list gives an empty text, which RestoreLayout later treats as nothing saved.
std::string FormatToolbarLayout(const std::vector<int>& commands)
{
    std::string text;
    for (size_t i = 0; i < commands.size(); ++i)
        text += (i ? "," : "") + std::to_string(commands[i]);
    return text;
}

std::vector<int> ParseToolbarLayout(const std::string& text)
{
    std::vector<int> commands;
    for (const QString& part : QString::fromStdString(text).split(',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const int command = part.trimmed().toInt(&ok);
        // Negative numbers are dropped like words: "12, x,-3,,0" gives 12 and 0. Unknown positive
        // numbers pass here and are filtered out by SetLayout.
        if (ok && command >= 0) commands.push_back(command);
    }
    return commands;
}
