/*
 * Shows the album's entries and turns mouse moves, sorts and outside drops into a new item order.
 * A reorder works on paths: the wanted order is computed as a list of paths, ReorderItems rebuilds
 * the view from it, and WriteOrderBack hands the view's order to the browser. HitTestInsert is the
 * shared rule for where a point falls, used by painting, dragging, dropping and double-clicking
 * alike. The insertion mark is state plus repaint: m_markPoint and the drag flags decide what
 * paintEvent draws, and m_insertMark remembers the area to erase. Sort dates are gathered into
 * m_dateCache before comparing.
 */
#include "main/browser/ui/AlbumCtrl.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QToolTip>
#include <algorithm>

#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "framework/ResourceUi.h"
#include "main/browser/BrowserHost.h"
#include "main/browser/ui/FileDropForwarder.h"
#include "main/catalogue/AlbumStore.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/CommandHelpers.h"
#include "resources/TextIds.h"

namespace {

// The icon the thumbnail grid marks movies with.
constexpr uint32_t kAlbumCtrlMovieIconId = 558;

// A path without a slash is returned whole; one that ends in a slash gives an empty name.
std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Names compare without regard to case, character by character (so "img10" comes before
// "IMG2"); names equal that way are ordered by their exact paths, so the result never depends
// on the order the entries had.
bool NameLess(const std::string& a, const std::string& b)
{
    const int byName = QString::fromStdString(FileNameOf(a))
                           .compare(QString::fromStdString(FileNameOf(b)), Qt::CaseInsensitive);
    if (byName != 0) return byName < 0;
    // Equal names in different folders are ordered by path: "/a/img1.jpg" comes before
    // "/b/IMG1.jpg". The plain comparison at the end separates paths that differ in case alone.
    const int byPath =
        QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive);
    if (byPath != 0) return byPath < 0;
    return a < b;
}

// Valid dates in calendar order (latest first when descending); entries without a valid date
// come after all dated ones in both directions and keep their order among themselves.
bool DateLess(const OleDate& a, const OleDate& b, bool descending)
{
    // Two undated entries return false both ways, which makes them equal to the stable sort. Dates
    // 10, none, 30 become 10, 30, none ascending and 30, 10, none descending.
    if (a.IsValid() != b.IsValid()) return a.IsValid();
    if (!a.IsValid()) return false;
    return descending ? b.value < a.value : a.value < b.value;
}

// The file's modification time, for a program that has no shooting-date reader.
OleDate FileTimeOf(const std::string& path)
{
    // A file whose facts cannot be read gets the default OleDate, the value that stands for "no
    // date" in this code.
    const std::optional<FileFacts> facts = GetFileFacts(path);
    return facts ? OleDate::FromLocalTime(std::time_t(facts->modifiedSeconds)) : OleDate{};
}

}  // namespace

// The browser pointer is borrowed: nothing here deletes it. It may be null, so each use checks it
// first.
CAlbumCtrl::CAlbumCtrl(IImageBrowser* browser, bool iconView, QWidget* parent)
    : CImageListCtrl(iconView, parent), m_browser(browser)
{
    // Items are moved by the album's own rules, never by the view's drag and drop.
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // The view's own drop indicator is off because paintEvent draws the insertion mark instead.
    setDropIndicatorShown(false);
    // The lambda asks the browser for its file drops when it is called, not once at construction.
    new CFileDropForwarder(this, viewport(), *this,
                           [this] { return m_browser ? m_browser->FileDrops() : nullptr; });

    m_menu = ResMenu(IDR_ALBUM_MENU, this);
    if (m_menu) {
        PruneMenu(m_menu);
        SetMenuImages(m_menu);
        ConnectMenuCommands(m_menu, this, [this](int command) {
            if (m_browser) m_browser->RunCommand(command);
        });
    }
    // A missing cursor resource falls back to a system cursor shape. The hot spot 0, 0 puts the
    // active point in the icon's top left corner; without it Qt would use the centre.
    const QPixmap drop = ResIconPixmap(IDC_ALBUM_CURSOR_DROP, 32);
    m_dropCursor = drop.isNull() ? QCursor(Qt::DragCopyCursor) : QCursor(drop, 0, 0);
    const QPixmap noDrop = ResIconPixmap(IDC_ALBUM_CURSOR_NO_DROP, 32);
    m_noDropCursor = noDrop.isNull() ? QCursor(Qt::ForbiddenCursor) : QCursor(noDrop, 0, 0);
}

CAlbumCtrl::~CAlbumCtrl() = default;

// Called repeatedly while an outside drag moves. The folder plays no part, since the album takes
// drops by position alone.
void CAlbumCtrl::MarkDropPlace(const QPoint& point, const std::string& folder)
{
    (void)folder;
    SetDropHighlight(true);
    ShowInsertMark(point);
}

void CAlbumCtrl::SetDropHighlight(bool on)
{
    if (m_bDropHighlight == on) return;
    m_bDropHighlight = on;
    // The flag is already cleared here, so the repaint that this schedules draws no mark.
    if (!on) HideInsertMark();
    viewport()->update();
}

// An empty list also gives -1, because the fallback at the end returns count() - 1. Callers can
// therefore treat every negative result as "no item".
int CAlbumCtrl::HitTestInsert(const QPoint& point, bool& after) const
{
    after = false;
    const QRect client = viewport()->rect();
    // The edges count as inside: a point exactly at the client width still hits the list.
    if (point.x() < 0 || point.y() < 0 || point.x() > client.width() || point.y() > client.height())
        return -1;
    // Points in the first 4 pixels are pulled inwards, so that the narrow margin before the first
    // item does not count as a gap and end up at the last item.
    const QPoint at(std::max(point.x(), 4), std::max(point.y(), 4));
    for (int i = 0; i < count(); ++i) {
        const QRect bounds = visualItemRect(item(i));
        if (bounds.contains(at)) {
            // The exact middle belongs to the left half: for an item at 100 with width 80, x = 140
            // means before it and x = 141 after it.
            after = at.x() > bounds.left() + bounds.width() / 2;
            return i;
        }
    }
    after = true;
    return count() - 1;
}

int CAlbumCtrl::InsertMarkX(const QRect& itemRect, bool after)
{
    // Left plus width is used because QRect::right() is one pixel less. An item at 100 with width
    // 80 gives 99 before and 179 after; an item at 0 gives 2, which keeps the arrowheads inside
    // the viewport.
    const int edge = after ? itemRect.left() + itemRect.width() : itemRect.left();
    return std::max(edge - 1, 2);
}

QRect CAlbumCtrl::GetInsertMarkRect(const QPoint& point) const
{
    bool after = false;
    const int target = HitTestInsert(point, after);
    // Without a target the whole viewport is repainted, which also clears a mark drawn before.
    if (target < 0) return viewport()->rect();
    const QRect bounds = visualItemRect(item(target));
    const int x = InsertMarkX(bounds, after);
    // The rectangle reaches 4 pixels to each side of the line, enough to cover the arrowheads,
    // which reach 3.
    return QRect(QPoint(x - 4, bounds.top()), QPoint(x + 4, bounds.bottom()));
}

void CAlbumCtrl::ArrangeInOrder()
{
    // The view lays its items out in item order; after an insertion, removal or reordering it
    // only needs to do so again.
    doItemsLayout();
    viewport()->update();
}

std::vector<std::string> CAlbumCtrl::AllPaths() const
{
    std::vector<std::string> paths;
    paths.reserve(size_t(count()));
    for (int i = 0; i < count(); ++i) paths.push_back(ItemPath(i));
    return paths;
}

void CAlbumCtrl::ReorderItems(const std::vector<std::string>& paths)
{
    const bool wasEnabled = updatesEnabled();
    setUpdatesEnabled(false);
    // The current item is remembered by path, because taking items out changes both the rows and
    // the current item.
    const std::string current =
        currentItem() ? currentItem()->data(kPathRole).toByteArray().toStdString() : std::string();
    std::vector<std::pair<QListWidgetItem*, bool>> taken;
    taken.reserve(size_t(count()));
    for (const std::string& path : paths) {
        const int index = FindItem(path);
        if (index < 0) continue;
        // The selection must be read before takeItem, which drops the item from the selection.
        // From then until insertItem the item belongs to this function.
        const bool selected = item(index)->isSelected();
        taken.emplace_back(takeItem(index), selected);
    }
    // Items not named (none in practice) stay in front in their order.
    const int base = count();
    // With items A, B, C and paths C, A, the unnamed B stays at 0 and the others follow at 1 and
    // 2.
    for (size_t i = 0; i < taken.size(); ++i) insertItem(base + int(i), taken[i].first);
    for (const auto& [entry, selected] : taken) entry->setSelected(selected);
    if (!current.empty()) {
        const int index = FindItem(current);
        // NoUpdate moves the current item without touching the selection restored just above.
        if (index >= 0)
            selectionModel()->setCurrentIndex(model()->index(index, 0),
                                              QItemSelectionModel::NoUpdate);
    }
    setUpdatesEnabled(wasEnabled);
}

// The view is the source here: the items must already be in their final order when this is called.
void CAlbumCtrl::WriteOrderBack()
{
    if (m_browser) m_browser->SetAlbumFiles(AllPaths());
    ArrangeInOrder();
}

void CAlbumCtrl::MoveSelectedTo(int target, bool after)
{
    // The position counts all items, selected ones included. With A, B, C, D, B selected and a
    // drop on the left half of D, position is 3: before is A, C, rest is D, and the result is A,
    // C, B, D. Selected items keep their order among themselves and end up together, even if they
    // were scattered.
    const int position = target + (after ? 1 : 0);
    std::vector<std::string> before;
    std::vector<std::string> selected;
    std::vector<std::string> rest;
    for (int i = 0; i < count(); ++i) {
        if (item(i)->isSelected())
            selected.push_back(ItemPath(i));
        else if (i < position)
            before.push_back(ItemPath(i));
        else
            rest.push_back(ItemPath(i));
    }
    std::vector<std::string> order = before;
    order.insert(order.end(), selected.begin(), selected.end());
    order.insert(order.end(), rest.begin(), rest.end());
    ReorderItems(order);
    WriteOrderBack();
}

void CAlbumCtrl::Sort(int mode)
{
    // The override cursor is a stack in Qt, so this call needs the matching restore at the end.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Every sort reads the dates afresh: files may have changed since the last one.
    m_dateCache.clear();
    std::vector<std::string> paths = AllPaths();
    switch (mode) {
        case 0:
            std::stable_sort(paths.begin(), paths.end(), NameLess);
            break;
        case 1:
            // Swapping the arguments keeps a strict ordering, which negating the result would not
            // do for equal names.
            std::stable_sort(
                paths.begin(), paths.end(),
                [](const std::string& a, const std::string& b) { return NameLess(b, a); });
            break;
        case 2:
        case 3: {
            // All dates are loaded before sorting, so the comparison does no file or catalogue
            // access and sees the same date for an entry each time. Entries with equal dates keep
            // their album order.
            for (const std::string& path : paths) EnsureSortDate(path);
            const bool descending = mode == 3;
            std::stable_sort(paths.begin(), paths.end(),
                             [this, descending](const std::string& a, const std::string& b) {
                                 return DateLess(m_dateCache[a], m_dateCache[b], descending);
                             });
            break;
        }
        default:
            break;
    }
    ReorderItems(paths);
    WriteOrderBack();
    QApplication::restoreOverrideCursor();
}

void CAlbumCtrl::EnsureSortDate(const std::string& path)
{
    // An entry stays cached until the next Sort clears the map, even when the cached result is "no
    // date".
    if (m_dateCache.count(path)) return;
    // The shooting date first, as the file itself gives it below: the catalogue's copy of it,
    // and only without one the catalogue's file date. Taking the file date for catalogued
    // entries would sort them by when they were copied, among entries sorted by when they
    // were taken.
    OleDate date;
    if (CThumbnailDatabase* catalogue = GetThumbnailDatabase()) {
        CThumbnailInfo info;
        if (catalogue->GetFileInfo(path, info) && info.valid && info.capture.IsValid()) {
            m_dateCache[path] = info.capture;
            return;
        }
        if (catalogue->GetCreationDate(path, date) && date.IsValid()) {
            m_dateCache[path] = date;
            return;
        }
    }
    // Dropped because the catalogue call may have left a value in date that was not valid.
    date = OleDate{};
    const AppLinks& links = GetAppLinks();
    if (links.readShootingDate) {
        // When a shooting-date reader exists, its failure leaves the entry undated, and it sorts
        // last. The file time is used solely in programs without a reader.
        if (!links.readShootingDate(path, date)) date = OleDate{};
    } else {
        date = FileTimeOf(path);
    }
    m_dateCache[path] = date;
}

OleDate CAlbumCtrl::SortDate(const std::string& path)
{
    EnsureSortDate(path);
    return m_dateCache[path];
}

bool CAlbumCtrl::SetThumbnail(const std::string& path, const QImage* picture, int position)
{
    // When the base class reports no change to show, the layout is left alone.
    if (!CImageListCtrl::SetThumbnail(path, picture, position)) return false;
    ArrangeInOrder();
    return true;
}

void CAlbumCtrl::RemoveFile(const std::string& path)
{
    CImageListCtrl::RemoveFile(path);
    ArrangeInOrder();
}

QImage CAlbumCtrl::LoadThumbnail(const std::string& path)
{
    QImage picture = LoadThumbnail(path, ThumbnailSize());
    // A movie has no picture of its own here: it stands as the movie icon the grid marks
    // movies with, not as a missing file. This runs on the UI thread, where icons are drawn.
    if (picture.isNull() && IsVideoFile(path) && FileExists(path))
        picture = ResIconPixmap(kAlbumCtrlMovieIconId, 48).toImage();
    return picture;
}

// The sources are tried from cheapest to dearest. The size matters for the last one alone:
// pictures from the cache or the catalogue come back in the size they have there.
QImage CAlbumCtrl::LoadThumbnail(const std::string& path, int size)
{
    QImage picture;
    if (m_browser && (m_browser->LoadCachedThumbnail(path, &picture, nullptr) & kCachedThumbnail) &&
        !picture.isNull())
        return picture;
    if (GetThumbnailDatabase()) {
        // Built the way the thumbnail grid builds it, and kept in the catalogue for next time.
        picture = QImage();
        if (CatalogueFile(path, &picture, nullptr) != CatalogueFileResult::Failed &&
            !picture.isNull())
            return picture;
    }
    return BuildThumbnailFromFile(path, size, true);
}

// --- painting ---

void CAlbumCtrl::paintEvent(QPaintEvent* event)
{
    // The base class paints first, so that the hint and the mark lie on top of the items.
    CImageListCtrl::paintEvent(event);
    QPainter painter(viewport());
    if (count() == 0) {
        QRect area = viewport()->rect().adjusted(20, 20, -20, -10);
        painter.fillRect(area, palette().color(QPalette::Base));
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                         ResText(IDS_ALBUM_EMPTY_HINT));
        return;
    }
    if (!m_bDragging && !m_bDropHighlight) return;
    // The target is worked out again at paint time from the last cursor point, so the mark fits
    // the current layout even if items moved since.
    bool after = false;
    const int target = HitTestInsert(m_markPoint, after);
    if (target < 0) return;
    const QRect bounds = visualItemRect(item(target));
    const int x = InsertMarkX(bounds, after);
    const int top = bounds.top();
    const int bottom = bounds.top() + bounds.height();
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::black);
    // For an item at top 10 with height 50 the line runs from 11 to 58. The upper arrowhead points
    // down and the lower one up, both towards the line's middle.
    painter.drawLine(x, top + 1, x, bottom - 2);
    painter.drawPolygon(
        QPolygon({QPoint(x - 3, top + 1), QPoint(x + 3, top + 1), QPoint(x, top + 4)}));
    painter.drawPolygon(
        QPolygon({QPoint(x - 3, bottom - 2), QPoint(x + 3, bottom - 2), QPoint(x, bottom - 5)}));
}

void CAlbumCtrl::ShowInsertMark(const QPoint& point)
{
    // The point is stored before the comparison below, since paintEvent reads it even when the
    // mark's area stays the same.
    m_markPoint = point;
    const QRect mark = GetInsertMarkRect(point);
    if (mark == m_insertMark) return;
    if (!m_insertMark.isEmpty()) viewport()->update(m_insertMark);
    viewport()->update(mark);
    m_insertMark = mark;
}

void CAlbumCtrl::HideInsertMark()
{
    if (!m_insertMark.isEmpty()) viewport()->update(m_insertMark);
    m_insertMark = QRect();
}

// --- the mouse ---

void CAlbumCtrl::mousePressEvent(QMouseEvent* event)
{
    // Any press forgets the previous one, so a stale row cannot change the selection on release.
    m_pressedSelectedItem = -1;
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::NoModifier) {
        QListWidgetItem* pressed = itemAt(event->position().toPoint());
        if (pressed && pressed->isSelected()) {
            // Keep the other selected items: the press may start a move of all of them.
            m_pressedSelectedItem = row(pressed);
            selectionModel()->setCurrentIndex(indexFromItem(pressed),
                                              QItemSelectionModel::NoUpdate);
            event->accept();
            return;
        }
    }
    CImageListCtrl::mousePressEvent(event);
}

void CAlbumCtrl::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // A move starts with the first mouse movement while the left button is down and something is
    // selected; there is no minimum distance.
    if (!m_bDragging && (event->buttons() & Qt::LeftButton) && !selectedItems().isEmpty()) {
        m_bDragging = true;
        // The press already holds the mouse: the release comes here even outside the list.
        m_pressedSelectedItem = -1;
    }
    if (!m_bDragging) {
        CImageListCtrl::mouseMoveEvent(event);
        return;
    }
    bool after = false;
    viewport()->setCursor(HitTestInsert(point, after) < 0 ? m_noDropCursor : m_dropCursor);
    // Outside the list this repaints the whole viewport, and paintEvent then draws no mark, which
    // goes with the no-drop cursor.
    ShowInsertMark(point);
    event->accept();
}

void CAlbumCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        CImageListCtrl::mouseReleaseEvent(event);
        return;
    }
    if (!m_bDragging) {
        // No move followed the press, so the click now selects the pressed item alone. The range
        // check covers a list that became shorter while the button was down.
        if (m_pressedSelectedItem >= 0 && m_pressedSelectedItem < count())
            SelectItem(m_pressedSelectedItem);
        m_pressedSelectedItem = -1;
        CImageListCtrl::mouseReleaseEvent(event);
        return;
    }
    // Cleared before the mark is hidden, because the scheduled repaint looks at this flag.
    m_bDragging = false;
    HideInsertMark();
    viewport()->setCursor(Qt::ArrowCursor);
    bool after = false;
    const int target = HitTestInsert(event->position().toPoint(), after);
    // Releasing outside the list takes the selected files out of the album; the browser is told,
    // and no item is removed here directly.
    if (target < 0) {
        if (m_browser) m_browser->RemoveFromAlbum(GetSelectedFiles());
    } else {
        MoveSelectedTo(target, after);
    }
    viewport()->update();
    event->accept();
}

void CAlbumCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    CImageListCtrl::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    bool after = false;
    // This uses the insertion rule, not the item under the cursor, so a double-click in the space
    // beside the items opens the last one. The viewer gets the whole album in its current order,
    // with the hit entry as the starting file.
    const int target = HitTestInsert(event->position().toPoint(), after);
    if (target < 0 || !m_browser) return;
    m_browser->ViewFiles(AllPaths(), ItemPath(target));
}

void CAlbumCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_menu) return;
    // The resource's top level is a bar, and the popup is the submenu of its first entry. Chosen
    // commands reach the browser through the connection made in the constructor.
    const QList<QAction*> items = m_menu->actions();
    QMenu* popup = items.isEmpty() ? nullptr : items.first()->menu();
    if (!popup) return;
    popup->exec(event->globalPos());
    event->accept();
}

bool CAlbumCtrl::viewportEvent(QEvent* event)
{
    // The tooltip shows the full path, which the list itself shortens to a name. Returning true
    // keeps the base class from handling the event again, and the item's rectangle makes Qt hide
    // the tip once the cursor leaves it.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QListWidgetItem* entry = itemAt(help->pos());
        if (entry)
            QToolTip::showText(
                help->globalPos(),
                QString::fromStdString(entry->data(kPathRole).toByteArray().toStdString()),
                viewport(), visualItemRect(entry));
        else
            QToolTip::hideText();
        return true;
    }
    return CImageListCtrl::viewportEvent(event);
}
