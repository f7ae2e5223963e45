// The input side of the viewer window: the command dispatcher with the enabling rules, the
// accelerator keys, the keys, mouse and wheel the window handles itself, the context menu and
// the mouse pointer, which the viewer hides while the user only looks at pictures.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPainter>
#include <QStyle>
#include <QWheelEvent>
#include <algorithm>
#include <iterator>

#include "framework/FileTypes.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/EditorList.h"
#include "main/core/FileThumbnails.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/RectTracker.h"
#include "main/viewer/OsdText.h"
#include "main/viewer/ui/ImageViewer.h"
#include "resources/TextIds.h"

namespace {

// Menu resources: the context menu and the viewer's own menu (its first pop-up is the crop
// mode's context menu).
constexpr uint32_t kContextMenu = 4005;
constexpr uint32_t kViewerMenu = 4007;
constexpr int kMaxEditors = ID_EDITOR_LAST - ID_EDITOR_FIRST + 1;

// The accelerator table. SHIFT never keeps a key from matching (SHIFT+I still cycles the file
// information, SHIFT+Delete deletes for good); CTRL must be as the entry says, except for the
// zoom keys, whose CTRL selects the fine steps; ALT never matches.
enum class Ctrl
{
    No,
    Yes,
    Any
};

struct Accelerator
{
    int key;
    Ctrl ctrl;
    int command;
};

constexpr Accelerator kAccelerators[] = {
    {Qt::Key_Escape, Ctrl::No, ID_CLOSE},
    {Qt::Key_Space, Ctrl::No, ID_VIEWER_NEXT},
    {Qt::Key_PageDown, Ctrl::No, ID_VIEWER_NEXT},
    {Qt::Key_Backspace, Ctrl::No, ID_VIEWER_PREVIOUS},
    {Qt::Key_PageUp, Ctrl::No, ID_VIEWER_PREVIOUS},
    {Qt::Key_Home, Ctrl::No, ID_VIEWER_FIRST},
    {Qt::Key_End, Ctrl::No, ID_VIEWER_LAST},
    {Qt::Key_S, Ctrl::No, ID_SLIDESHOW},
    {Qt::Key_Delete, Ctrl::No, ID_DELETE},
    {Qt::Key_Plus, Ctrl::Any, ID_ZOOM_IN},
    {Qt::Key_Equal, Ctrl::Any, ID_ZOOM_IN},
    {Qt::Key_Minus, Ctrl::Any, ID_ZOOM_OUT},
    {Qt::Key_Asterisk, Ctrl::No, ID_VIEWER_ZOOM_FIT},
    {Qt::Key_0, Ctrl::No, ID_VIEWER_ZOOM_100},
    {Qt::Key_I, Ctrl::No, ID_VIEWER_OSD_FILE_INFO},
    {Qt::Key_H, Ctrl::No, ID_VIEWER_OSD_HISTOGRAM},
    {Qt::Key_C, Ctrl::No, ID_VIEWER_OSD_COMMENT},
    {Qt::Key_A, Ctrl::No, ID_VIEWER_OSD_ALL},
    {Qt::Key_P, Ctrl::No, ID_VIEWER_OSD_PIXEL_INFO},
    {Qt::Key_O, Ctrl::No, ID_VIEWER_OSD_COLOR},
    {Qt::Key_B, Ctrl::No, ID_BROWSE},
    {Qt::Key_R, Ctrl::No, ID_ROTATE_CW},
    {Qt::Key_L, Ctrl::No, ID_ROTATE_CW + 1},
    {Qt::Key_X, Ctrl::No, ID_VIEWER_CROP_MODE},
    {Qt::Key_E, Ctrl::No, ID_ENHANCE},
    {Qt::Key_T, Ctrl::No, ID_SHOW_EXIF},
    {Qt::Key_I, Ctrl::Yes, ID_EDIT_IPTC},
    {Qt::Key_P, Ctrl::Yes, ID_PRINT},
    {Qt::Key_F12, Ctrl::No, ID_PREFERENCES},
};

// Keys of crop mode that the menus name next to their commands (the crop keys themselves are
// handled by the crop mode).
struct ShownKey
{
    int command;
    QKeyCombination keys;
};
const ShownKey kCropKeys[] = {
    {ID_VIEWER_SAVE_SELECTION, QKeyCombination(Qt::Key_Return)},
    {ID_VIEWER_CROP_JPEG, QKeyCombination(Qt::ShiftModifier, Qt::Key_Return)},
    {ID_VIEWER_LEAVE_CROP_MODE, QKeyCombination(Qt::Key_Escape)},
};

int AcceleratorCommand(int key, Qt::KeyboardModifiers modifiers)
{
    if (modifiers & (Qt::AltModifier | Qt::MetaModifier)) return 0;
    const bool ctrl = modifiers & Qt::ControlModifier;
    for (const Accelerator& entry : kAccelerators) {
        if (entry.key != key) continue;
        if (entry.ctrl == Ctrl::Any || (entry.ctrl == Ctrl::Yes) == ctrl) return entry.command;
    }
    return 0;
}

// The key a menu shows beside a command: the first accelerator of the command.
QString KeyTextFor(int command)
{
    for (const Accelerator& entry : kAccelerators) {
        if (entry.command != command) continue;
        const Qt::KeyboardModifiers modifiers =
            entry.ctrl == Ctrl::Yes ? Qt::ControlModifier : Qt::NoModifier;
        return QKeySequence(QKeyCombination(modifiers, Qt::Key(entry.key)))
            .toString(QKeySequence::NativeText);
    }
    for (const ShownKey& entry : kCropKeys)
        if (entry.command == command)
            return QKeySequence(entry.keys).toString(QKeySequence::NativeText);
    return {};
}

// Sets an item's text with its key after a tab, where the menu shows shortcuts.
void SetItemText(QAction* item, const QString& text)
{
    const QString key = KeyTextFor(MenuItemCommand(item));
    const QString plain = text.section('\t', 0, 0);
    item->setText(key.isEmpty() ? plain : plain + '\t' + key);
}

void AddKeyTexts(QMenu* menu)
{
    for (QAction* item : menu->actions()) {
        if (QMenu* sub = item->menu())
            AddKeyTexts(sub);
        else if (MenuItemCommand(item))
            SetItemText(item, item->text());
    }
}

// The item of the command in the menu or its sub-menus, and the menu holding it.
QAction* FindItem(QMenu* menu, int command, QMenu** holder)
{
    for (QAction* item : menu->actions()) {
        if (QMenu* sub = item->menu()) {
            if (QAction* found = FindItem(sub, command, holder)) return found;
        } else if (MenuItemCommand(item) == command) {
            if (holder) *holder = menu;
            return item;
        }
    }
    return nullptr;
}

QAction* NewItem(QMenu* owner, int command, const QString& text)
{
    auto* item = new QAction(text, owner);
    item->setData(command);
    item->setObjectName(QString::number(command));
    return item;
}

// The images of the viewer's menu items: the platform style's pictures of the few commands
// whose meaning one of them shows plainly. The shared menu image strip is not used here: its
// images belong to the browser's commands, and several viewer commands share a number with
// one of those or have a meaning no image of it shows. Items not listed get none.
QStyle::StandardPixmap ViewerMenuImage(int command, bool slideshowRunning)
{
    switch (command) {
        case ID_BROWSE:
            return QStyle::SP_DirOpenIcon;
        case ID_VIEWER_NEXT:
            return QStyle::SP_ArrowForward;
        case ID_VIEWER_PREVIOUS:
            return QStyle::SP_ArrowBack;
        case ID_VIEWER_FIRST:
            return QStyle::SP_MediaSkipBackward;
        case ID_VIEWER_LAST:
            return QStyle::SP_MediaSkipForward;
        case ID_SLIDESHOW:
            return slideshowRunning ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay;
        case ID_DELETE:
            return QStyle::SP_TrashIcon;
        case ID_VIEWER_SAVE_SELECTION:
            return QStyle::SP_DialogSaveButton;
        case ID_CLOSE:
            return QStyle::SP_DialogCloseButton;
        default:
            return QStyle::SP_CustomBase;  // none
    }
}

void SetViewerMenuImages(QMenu* menu, const QStyle& style, bool slideshowRunning)
{
    for (QAction* item : menu->actions()) {
        if (QMenu* sub = item->menu()) {
            SetViewerMenuImages(sub, style, slideshowRunning);
            continue;
        }
        const QStyle::StandardPixmap image =
            ViewerMenuImage(MenuItemCommand(item), slideshowRunning);
        item->setIcon(image == QStyle::SP_CustomBase ? QIcon() : style.standardIcon(image));
    }
}

// Takes the item of the command out of the menu or its sub-menus, when there.
void RemoveCommandItem(QMenu* menu, int command)
{
    QMenu* holder = nullptr;
    if (QAction* item = FindItem(menu, command, &holder)) {
        holder->removeAction(item);
        if (item->parent() == holder) delete item;
    }
}

// The first pop-up of a menu resource, taken out of its menu bar; null when missing.
std::unique_ptr<QMenu> FirstPopup(uint32_t id)
{
    std::unique_ptr<QMenu> bar(ResMenu(id));
    if (!bar) return nullptr;
    for (QAction* item : bar->actions()) {
        if (QMenu* popup = item->menu()) {
            bar->removeAction(item);
            popup->setParent(nullptr, popup->windowFlags());
            return std::unique_ptr<QMenu>(popup);
        }
    }
    return nullptr;
}

// The external editors at the place of ID_VIEWER_EDITORS_MARK: none gives one item that leads to
// the preferences, one editor an item with its name, several a sub-menu of them.
void InsertEditors(QMenu* menu)
{
    QMenu* holder = nullptr;
    QAction* mark = FindItem(menu, ID_VIEWER_EDITORS_MARK, &holder);
    if (!mark) return;
    const QList<QAction*> items = holder->actions();
    const qsizetype at = items.indexOf(mark);
    QAction* before = at + 1 < items.size() ? items[at + 1] : nullptr;
    holder->removeAction(mark);
    delete mark;

    const QString openWith = QString::fromStdString(LoadResString(IDS_OPEN_WITH));
    std::vector<EditorEntry> editors = LoadEditorList();
    if (editors.size() > size_t(kMaxEditors)) editors.resize(size_t(kMaxEditors));
    if (editors.empty()) {
        holder->insertAction(before,
                             NewItem(holder, ID_EDITOR_FIRST, openWith + QStringLiteral("...")));
    } else if (editors.size() == 1) {
        const QString name = QString::fromStdString(editors[0].name);
        holder->insertAction(before, NewItem(holder, ID_EDITOR_FIRST, openWith + ' ' + name));
        SetEditorMenuIcon(holder, ID_EDITOR_FIRST, editors[0].program);
    } else {
        auto* sub = new QMenu(openWith, holder);
        for (size_t i = 0; i < editors.size(); ++i) {
            const int command = ID_EDITOR_FIRST + int(i);
            sub->addAction(NewItem(sub, command, QString::fromStdString(editors[i].name)));
            SetEditorMenuIcon(sub, command, editors[i].program);
        }
        holder->insertMenu(before, sub);
    }
}

// A magnifying glass with a cross, the pointer of the zoom rectangle.
QCursor ZoomBandCursor()
{
    static const QCursor cursor = [] {
        QPixmap pixmap(32, 32);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        for (const auto& [color, width] :
             {std::pair{QColor(Qt::white), 4}, {QColor(Qt::black), 2}}) {
            painter.setPen(QPen(color, width));
            painter.drawEllipse(QPointF(12, 12), 8, 8);
            painter.drawLine(QPointF(18, 18), QPointF(28, 28));
            painter.drawLine(QPointF(8, 12), QPointF(16, 12));
            painter.drawLine(QPointF(12, 8), QPointF(12, 16));
        }
        return QCursor(pixmap, 12, 12);
    }();
    return cursor;
}

QCursor CursorForState(CImageViewer& viewer,
                       Qt::KeyboardModifiers modifiers = QGuiApplication::queryKeyboardModifiers())
{
    if (viewer.m_set.osdPixelInfo) return Qt::CrossCursor;
    if (viewer.m_panning) return Qt::ClosedHandCursor;
    if (viewer.IsCropMode()) {
        if (!viewer.Selection().isEmpty()) {
            // Over a handle of the selection, the shape of what a press there would do.
            const int hit = viewer.GetCropTracker().HitTest(viewer.m_pointerPos);
            if (hit != CRectTracker::hitNothing) return CRectTracker::CursorForHit(hit);
        }
        return Qt::CrossCursor;
    }
    if (viewer.m_zoomBand || (modifiers & Qt::ShiftModifier)) return ZoomBandCursor();
    return Qt::ArrowCursor;
}

void HidePointer(CImageViewer& viewer)
{
    viewer.setCursor(Qt::BlankCursor);
    viewer.m_pointerShown = false;
}

void RunPreferences(CImageViewer& viewer)
{
    viewer.m_dialogOpen = true;
    viewer.ShowPointer();
    const QPointer<CImageViewer> self(&viewer);
    (void)ShowPreferences(viewer.IsSlideshowRunning() ? 4 : 3, &viewer);
    if (!self) return;
    viewer.m_dialogOpen = false;
    viewer.UpdatePointer();
}

void SetZoomTo(CImageViewer& viewer, double zoom)
{
    if (viewer.IsMovieMode())
        viewer.SetMovieZoom(zoom);
    else if (viewer.Geometry().Z != zoom)
        viewer.SetZoom(zoom);
}

// The fit commands: the whole picture, or its height.
void ZoomToFit(CImageViewer& viewer, bool heightOnly)
{
    if (viewer.IsMovieMode()) {
        viewer.SetMovieZoom(kMovieZoomFit);
        return;
    }
    const CqvImage* picture = viewer.GetShownPicture();
    if (!picture || picture->width <= 0 || picture->height <= 0) return;
    const CViewerGeometry& g = viewer.Geometry();
    const double byHeight = g.H / picture->height;
    viewer.SetZoom(heightOnly ? byHeight : std::min(byHeight, g.W / picture->width));
}

void StartPanning(CImageViewer& viewer, const QPoint& at)
{
    CImageViewer::Settings& set = viewer.m_set;
    viewer.m_osdBeforePan[0] = set.osdFileInfo;
    viewer.m_osdBeforePan[1] = set.osdComment;
    viewer.m_osdBeforePan[2] = set.osdHistogram;
    viewer.m_osdBeforePan[3] = set.osdPixelInfo;
    set.osdFileInfo = set.osdComment = set.osdHistogram = set.osdPixelInfo = false;
    for (const QRect& box :
         {viewer.FileInfoBox(), viewer.CommentBox(), viewer.HistogramBox(), viewer.PixelInfoBox()})
        if (!box.isEmpty()) viewer.repaint(box);
    viewer.m_panning = true;
    viewer.m_lastMouse = at;
    viewer.ShowPointer();
}

void EndPanning(CImageViewer& viewer)
{
    CImageViewer::Settings& set = viewer.m_set;
    viewer.m_panning = false;
    set.osdFileInfo = viewer.m_osdBeforePan[0];
    set.osdComment = viewer.m_osdBeforePan[1];
    set.osdHistogram = viewer.m_osdBeforePan[2];
    set.osdPixelInfo = viewer.m_osdBeforePan[3];
    QApplication::setOverrideCursor(Qt::WaitCursor);
    viewer.repaint();
    QApplication::restoreOverrideCursor();
    viewer.UpdatePointer();
}

}  // namespace

// ---- Commands ----

Qt::KeyboardModifiers CImageViewer::CommandModifiers() const
{
    return m_keyCommand ? m_keyModifiers : QGuiApplication::queryKeyboardModifiers();
}

void CImageViewer::RunCommand(int command)
{
    if (!IsCommandEnabled(command)) return;
    const bool shift = CommandModifiers() & Qt::ShiftModifier;
    const bool ctrl = CommandModifiers() & Qt::ControlModifier;
    if (command >= ID_ROTATE_CW && command <= ID_FLIP) {
        OnRotate(command - ID_ROTATE_CW + 1);
        return;
    }
    if (command >= ID_EDITOR_FIRST && command <= ID_EDITOR_LAST) {
        OnExternalEditor(command - ID_EDITOR_FIRST);
        return;
    }
    switch (command) {
        case ID_PREFERENCES:
            RunPreferences(*this);
            break;
        case ID_BROWSE:
            OnViewInBrowser();
            break;
        case ID_SHOW_EXIF:
            OnExifView();
            break;
        case ID_SLIDESHOW:
            OnSlideshow();
            break;
        case ID_DELETE:
            OnDelete();
            break;
        case ID_VIEWER_FIRST:
            OnFirstPicture();
            break;
        case ID_VIEWER_PREVIOUS:
            OnPreviousPicture();
            break;
        case ID_VIEWER_NEXT:
            OnNextPicture();
            break;
        case ID_VIEWER_LAST:
            OnLastPicture();
            break;
        case ID_CLOSE:
            CloseViewer();
            break;
        case ID_ZOOM_IN:
            OnZoomIn(ctrl);
            break;
        case ID_ZOOM_OUT:
            OnZoomOut(ctrl);
            break;
        case ID_VIEWER_ZOOM_FIT:
            ZoomToFit(*this, false);
            break;
        case ID_VIEWER_ZOOM_FIT_HEIGHT:
            ZoomToFit(*this, true);
            break;
        case ID_VIEWER_ZOOM_LOCK:
            m_set.zoomLock = !m_set.zoomLock;
            break;
        case ID_VIEWER_CENTER:
            m_geo.CenterX();
            m_geo.CenterY();
            if (m_readyToPaint) update();
            break;
        case ID_VIEWER_AUTO_CENTER:
            m_set.autoCenter = !m_set.autoCenter;
            break;
        case ID_VIEWER_ZOOM_50:
            SetZoomTo(*this, 0.5);
            break;
        case ID_VIEWER_ZOOM_100:
            SetZoomTo(*this, 1.0);
            break;
        case ID_VIEWER_ZOOM_200:
            SetZoomTo(*this, 2.0);
            break;
        case ID_VIEWER_FIT_LARGE:
        case ID_VIEWER_FIT_SMALL:
            ApplyFitRuleCommand(command, m_set.zoomLock, m_set.fitWhat);
            if (!m_set.zoomLock) FitPicture();
            break;
        case ID_VIEWER_OSD_FILE_INFO:
            CycleOsdFileInfo(shift, m_set.osdFileInfo, m_set.osdFileInfoLevel);
            update();
            break;
        case ID_VIEWER_OSD_HISTOGRAM:
            CycleOsdHistogram(shift, m_set.osdHistogram, m_set.osdHistogramType);
            update();
            break;
        case ID_VIEWER_OSD_COMMENT:
            m_set.osdComment = !m_set.osdComment;
            update();
            break;
        case ID_VIEWER_OSD_PIXEL_INFO:
            m_set.osdPixelInfo = !m_set.osdPixelInfo;
            update();
            UpdatePointer();
            break;
        case ID_VIEWER_OSD_ALL: {
            const bool allOn = m_set.osdFileInfo && m_set.osdComment && m_set.osdHistogram;
            m_set.osdFileInfo = m_set.osdComment = m_set.osdHistogram = !allOn;
            update();
            break;
        }
        case ID_VIEWER_OSD_COLOR:
            m_set.osdColor = RotateOsdColor(m_set.osdColor);
            update();
            break;
        case ID_VIEWER_CROP_MODE:
            OnCropMode();
            break;
        case ID_VIEWER_SAVE_SELECTION:
            OnSaveSelection();
            break;
        case ID_VIEWER_CROP_JPEG:
            OnCropJpeg();
            break;
        case ID_VIEWER_LEAVE_CROP_MODE:
            OnLeaveCropMode();
            break;
        case ID_VIEWER_ALIGN_SELECTION:
            OnAlignSelection();
            break;
        case ID_ALBUM_ADD_SELECTION:
            OnAddToAlbum();
            break;
        case ID_ALBUM_REMOVE_SELECTION:
            OnRemoveFromAlbum();
            break;
        case ID_ENHANCE:
            OnEnhance();
            break;
        case ID_PRINT:
            OnPrint();
            break;
        case ID_EDIT_IPTC:
            OnIptc();
            break;
        default:
            break;
    }
}

bool CImageViewer::IsCommandEnabled(int command) const
{
    // Work on the file's picture needs a picture, not a playing movie.
    if ((command >= ID_ROTATE_CW && command <= ID_FLIP) ||
        (command >= ID_EDITOR_FIRST && command <= ID_EDITOR_LAST) || command == ID_ENHANCE ||
        command == ID_PRINT)
        return !m_movieMode;
    const bool jpeg = m_fileFormat == 2;
    switch (command) {
        case ID_SHOW_EXIF:
            return CanExtractThumbnail(m_shownPath);
        case ID_VIEWER_SAVE_SELECTION:
            return !m_selection.isEmpty();
        case ID_VIEWER_CROP_JPEG:
        case ID_VIEWER_ALIGN_SELECTION:
            return jpeg && !m_selection.isEmpty();
        case ID_ALBUM_ADD_SELECTION:
        case ID_ALBUM_REMOVE_SELECTION:
            // With a browser behind the viewer they are offered even before the albums are
            // there, and then say so, as the other commands of windows to come do.
            return Browser() != nullptr;
        case ID_EDIT_IPTC:
            return IsJpegOrTiffFile(m_shownPath);
        default:
            return true;
    }
}

bool CImageViewer::IsCommandChecked(int command) const
{
    const double zoom = m_movieMode ? std::atof(m_set.movieZoom.c_str()) : m_geo.Z;
    switch (command) {
        case ID_VIEWER_ZOOM_LOCK:
            return m_set.zoomLock;
        case ID_VIEWER_AUTO_CENTER:
            return m_set.autoCenter;
        case ID_VIEWER_ZOOM_50:
            return zoom == 0.5;
        case ID_VIEWER_ZOOM_100:
            return zoom == 1.0;
        case ID_VIEWER_ZOOM_200:
            return zoom == 2.0;
        case ID_VIEWER_FIT_LARGE:
            return !m_set.zoomLock && m_set.fitWhat != 1;
        case ID_VIEWER_FIT_SMALL:
            return !m_set.zoomLock && m_set.fitWhat != 0;
        case ID_VIEWER_OSD_FILE_INFO:
            return m_set.osdFileInfo;
        case ID_VIEWER_OSD_PIXEL_INFO:
            return m_set.osdPixelInfo;
        case ID_VIEWER_OSD_HISTOGRAM:
            return m_set.osdHistogram;
        case ID_VIEWER_OSD_COMMENT:
            return m_set.osdComment;
        default:
            return false;
    }
}

void CImageViewer::UpdateMenuItems(QMenu* menu)
{
    if (!menu) return;
    static constexpr int kCheckable[] = {
        ID_VIEWER_ZOOM_LOCK,     ID_VIEWER_AUTO_CENTER,   ID_VIEWER_ZOOM_50,
        ID_VIEWER_ZOOM_100,      ID_VIEWER_ZOOM_200,      ID_VIEWER_FIT_LARGE,
        ID_VIEWER_FIT_SMALL,     ID_VIEWER_OSD_FILE_INFO, ID_VIEWER_OSD_PIXEL_INFO,
        ID_VIEWER_OSD_HISTOGRAM, ID_VIEWER_OSD_COMMENT};
    for (QAction* item : menu->actions()) {
        if (QMenu* sub = item->menu()) {
            UpdateMenuItems(sub);
            continue;
        }
        const int command = MenuItemCommand(item);
        if (!command) continue;
        item->setEnabled(IsCommandEnabled(command));
        if (std::find(std::begin(kCheckable), std::end(kCheckable), command) !=
            std::end(kCheckable)) {
            item->setCheckable(true);
            item->setChecked(IsCommandChecked(command));
        }
        if (command == ID_SLIDESHOW)
            SetItemText(item, QString::fromStdString(LoadResString(
                                  IsSlideshowRunning() ? IDS_VIEWER_STOP_SLIDESHOW
                                                       : IDS_VIEWER_START_SLIDESHOW)));
    }
}

std::unique_ptr<QMenu> CImageViewer::BuildContextMenu()
{
    std::unique_ptr<QMenu> menu = FirstPopup(m_cropMode ? kViewerMenu : kContextMenu);
    if (!menu) return std::make_unique<QMenu>();
    if (!m_cropMode && !Browser()) {
        // Without a browser behind the viewer there are no albums: both album items go (not
        // a lone greyed one), before the pruning tidies the separators left around them.
        RemoveCommandItem(menu.get(), ID_ALBUM_ADD_SELECTION);
        RemoveCommandItem(menu.get(), ID_ALBUM_REMOVE_SELECTION);
    }
    (void)PruneMenu(menu.get());  // the count of items left is not needed
    SetViewerMenuImages(menu.get(), *style(), IsSlideshowRunning());
    if (!m_cropMode) {
        const QList<QAction*> items = menu->actions();
        const bool browserFirst = !items.isEmpty() && MenuItemCommand(items.first()) == ID_BROWSE;
        if (m_standAlone) {
            QAction* browser = browserFirst ? items.first() : nullptr;
            if (!browser) {
                // A stand-alone viewer has no browser behind it: leaving for one comes first.
                browser =
                    NewItem(menu.get(), ID_BROWSE,
                            QString::fromStdString(LoadResString(IDS_VIEWER_VIEW_IN_BROWSER)));
                QAction* first = items.isEmpty() ? nullptr : items.first();
                menu->insertAction(first, browser);
                menu->insertSeparator(first);
            }
            menu->setDefaultAction(browser);
        } else {
            if (browserFirst) {
                for (int i = 0; i < 2 && i < items.size(); ++i) {
                    menu->removeAction(items[i]);
                    if (items[i]->parent() == menu.get()) delete items[i];
                }
            }
            menu->setDefaultAction(FindItem(menu.get(), ID_CLOSE, nullptr));
        }
        InsertEditors(menu.get());
    }
    AddKeyTexts(menu.get());
    UpdateMenuItems(menu.get());
    return menu;
}

void CImageViewer::contextMenuEvent(QContextMenuEvent* event)
{
    ShowPointer();
    // Built afresh for each click, so its items show the state of this moment.
    std::unique_ptr<QMenu> menu = BuildContextMenu();
    // The viewer may be closed from outside while the menu's loop runs.
    const QPointer<CImageViewer> self(this);
    QAction* chosen = menu->exec(event->globalPos());
    const int command = chosen ? MenuItemCommand(chosen) : 0;
    menu.reset();
    if (!self) return;
    if (command) {
        m_keyCommand = false;
        RunCommand(command);
    }
    UpdatePointer();
}

// ---- Pointer ----

void CImageViewer::ShowPointer()
{
    KillViewerTimer(kPointerTimer);
    setCursor(CursorForState(*this));
    m_pointerShown = true;
}

void CImageViewer::UpdatePointer()
{
    if (m_set.osdPixelInfo || m_cropMode) {
        setCursor(CursorForState(*this));
        m_pointerShown = true;
    } else if (!m_set.hideCursor || m_dialogOpen) {
        ShowPointer();
    } else {
        HidePointer(*this);
    }
}

void CImageViewer::OnPointerTimer()
{
    KillViewerTimer(kPointerTimer);
    // Only while the user looks at the viewer itself: never under a dialog or a menu.
    if (isActiveWindow() && !QApplication::activeModalWidget() &&
        !QApplication::activePopupWidget())
        UpdatePointer();
}

// ---- Keys ----

void CImageViewer::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Escape leaves crop mode before it would close the viewer.
    const bool cropFirst = m_cropMode && key == Qt::Key_Escape;
    if (cropFirst && HandleCropKey(key, modifiers)) return;
    if (const int command = isEnabled() ? AcceleratorCommand(key, modifiers) : 0) {
        m_keyCommand = true;
        m_keyModifiers = modifiers;
        RunCommand(command);
        m_keyCommand = false;
        return;
    }
    if (m_cropMode && !cropFirst && HandleCropKey(key, modifiers)) return;

    // SHIFT turns the pointer into the zoom rectangle's while it is held.
    if (key == Qt::Key_Shift && m_pointerShown)
        setCursor(CursorForState(*this, modifiers | Qt::ShiftModifier));

    const bool plain = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const double stepX = m_geo.W / 20, stepY = m_geo.H / 20;
    switch (key) {
        // Where the picture cannot move that way, the arrows move through the list.
        case Qt::Key_Left:
            if (!ScrollBy(stepX, 0, true)) OnPreviousPicture();
            return;
        case Qt::Key_Right:
            if (!ScrollBy(-stepX, 0, true)) OnNextPicture();
            return;
        case Qt::Key_Up:
            if (!ScrollBy(0, stepY, true)) OnPreviousPicture();
            return;
        case Qt::Key_Down:
            if (!ScrollBy(0, -stepY, true)) OnNextPicture();
            return;
        case Qt::Key_Q:
            if (plain) {
                m_set.viewerQuality = (m_set.viewerQuality + 1) % 3;
                update();
                return;
            }
            break;
        default:
            break;
    }
    QWidget::keyPressEvent(event);
}

void CImageViewer::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Shift && m_pointerShown && !m_zoomBand)
        setCursor(CursorForState(*this, event->modifiers() & ~Qt::ShiftModifier));
    QWidget::keyReleaseEvent(event);
}

// ---- Mouse ----

void CImageViewer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint();
    m_pointerPos = at;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (m_cropMode && !(modifiers & Qt::AltModifier)) {
        (void)CropMousePress(event);
        return;
    }
    if (modifiers & Qt::ShiftModifier) {
        m_zoomBand = true;
        m_zoomBandRect = QRect(at, at);
        ShowPointer();
        return;
    }
    if (m_picture && (m_geo.SX || m_geo.SY)) {
        StartPanning(*this, at);
        return;
    }
    if (IsSlideshowRunning()) OnNextPicture();
}

void CImageViewer::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_panning) {
        if (ScrollBy(m_lastMouse.x() - at.x(), m_lastMouse.y() - at.y(), false)) m_lastMouse = at;
        m_pointerPos = at;
        return;
    }
    if (m_zoomBand) {
        const QRect old = m_zoomBandRect.normalized().adjusted(-1, -1, 1, 1);
        m_zoomBandRect.setBottomRight(at);
        update(old.united(m_zoomBandRect.normalized().adjusted(-1, -1, 1, 1)));
        m_pointerPos = at;
        return;
    }
    const bool moved = at != m_pointerPos;
    m_pointerPos = at;
    if (m_cropMode) {
        if (!CropMouseMove(event)) setCursor(CursorForState(*this));
        m_pointerShown = true;
        return;
    }
    if (moved) {
        ShowPointer();
        SetViewerTimer(kPointerTimer, 1000);
    }
    if (m_set.osdPixelInfo && moved) {
        // The readout follows the pointer: its place is drawn again at once.
        const QRect old = m_pixelInfoBox;
        repaint(old.isEmpty() ? rect() : old);
    }
}

void CImageViewer::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (m_zoomBand) {
        m_zoomBand = false;
        // The band runs from the press to the release point: its size is their distance.
        const QRectF band =
            QRectF(QPointF(m_zoomBandRect.topLeft()), QPointF(m_zoomBandRect.bottomRight()))
                .normalized();
        m_zoomBandRect = QRect();
        if (m_picture && band.width() > 0 && band.height() > 0 && m_geo.ZoomToBand(band))
            m_set.zoom = m_geo.Z;
        update();
        UpdatePointer();
        return;
    }
    if (m_panning) {
        EndPanning(*this);
        return;
    }
    if (m_cropMode) (void)CropMouseRelease(event);
}

void CImageViewer::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    m_keyCommand = false;
    RunCommand(m_standAlone ? ID_BROWSE : ID_CLOSE);
}

void CImageViewer::wheelEvent(QWheelEvent* event)
{
    // A turn of one notch is 120; finer wheels add up to it.
    m_wheelDelta += event->angleDelta().y();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    while (m_wheelDelta >= 120 || m_wheelDelta <= -120) {
        const bool away = m_wheelDelta > 0;
        m_wheelDelta += away ? -120 : 120;
        // The wheel zooms by the coarse steps even with CTRL held.
        if (ctrl) {
            if (away)
                OnZoomOut(false);
            else
                OnZoomIn(false);
        } else if (away) {
            OnPreviousPicture();
        } else {
            OnNextPicture();
        }
    }
    event->accept();
}
