/*
 * Shows the thumbnails of a folder as a table with sortable, movable and hideable columns. Sort
 * orders the shared thumbnail list, copies the items to show into m_rows and resets the model,
 * which composes cell texts and images on demand. Selection exists twice: SynchronizeSelection
 * carries the view's selection to the items' marks, and SelectRowsFromItems carries the marks back
 * after a reset. Item fields are read and written under the list's lock, while rows and widgets
 * belong to the view's thread; calls from another thread to Sort, Arrange and RedrawItem are
 * posted there. Column layout and sort order are saved together as one block of bytes.
 */
#include "main/browser/ui/ImageListing.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QThread>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>
#include <ctime>

#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/browser/BrowserHost.h"
#include "main/browser/BrowserOptions.h"
#include "main/core/GeneralOptions.h"
#include "main/metadata/ExifInfo.h"
#include "resources/TextIds.h"

namespace {

constexpr uint32_t kProgramIconId = 500;
constexpr uint32_t kImageListingAlbumMarkId = 3048;
// An image cell: the 16-pixel icon, and the album mark at x = 18.
constexpr int kCellWidth = 35;
constexpr int kCellHeight = 16;
// The icon covers pixels 0 to 15 and the mark 18 to 33, so both fit in the 35 pixels with a small
// gap between them.
constexpr int kAlbumMarkX = 18;

// A column's heading, as a string id, and the width in pixels it starts with.
struct ColumnDef
{
    uint32_t title;
    int width;
};

// The index in this table is the column number used by ListingCellText, the column menu and the
// saved column state, and the sort code is that number plus one. Moving an entry means changing
// them together.
const ColumnDef kColumns[CImageListing::kColumnCount] = {
    {IDS_RESIZE_FILE_COLUMN, 100},
    {IDS_RESIZE_FILE_SIZE_COLUMN, 60},
    {IDS_DETAILS_CREATED, 120},
    {IDS_DETAILS_MODIFIED, 120},
    {IDS_DETAILS_FORMAT, 50},
    {IDS_RESIZE_DIMENSIONS_COLUMN, 80},
    {IDS_DETAILS_CAPTURED, 120},
    {IDS_OSD_COMMENT, 140},
    {IDS_DETAILS_EXIF_THUMBNAIL, 40},
    {IDS_TIP_FOCAL_LENGTH, 60},
    {IDS_TIP_EXPOSURE_TIME, 80},
    {IDS_TIP_EXPOSURE_BIAS, 60},
    {IDS_TIP_F_NUMBER, 60},
    {IDS_TIP_APERTURE, 60},
    {IDS_TIP_WHITE_BALANCE, 100},
    {IDS_TIP_ISO, 60},
    {IDS_TIP_FLASH, 100},
};

// The date and time in the user's short format; empty for a date that is not valid.
std::string ImageListingDateText(const OleDate& date)
{
    std::tm parts{};
    if (!date.IsValid() || !date.ToParts(parts)) return {};
    // std::tm counts years from 1900 and months from 0, while QDate wants the full year and months
    // from 1: 124 and 0 become 2024 and 1.
    const QDateTime when(QDate(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday),
                         QTime(parts.tm_hour, parts.tm_min, parts.tm_sec));
    return QLocale::system().toString(when, QLocale::ShortFormat).toStdString();
}

// Writes the lowest byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02
// 01. The string must already reach four bytes past the offset.
void Put32(std::string& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[offset + size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

uint32_t Get32(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    // The cast to unsigned char matters where char is signed: a byte of 0xFF would otherwise widen
    // to 0xFFFFFFFF and overwrite the higher bytes.
    for (int i = 0; i < 4; ++i)
        value |= uint32_t(static_cast<unsigned char>(bytes[offset + size_t(i)])) << (8 * i);
    return value;
}

// The album mark of the language library; a small drawn mark when the library has none.
QPixmap AlbumMark()
{
    QPixmap mark = ResBitmap(kImageListingAlbumMarkId);
    // Scaling keeps the proportions, so a mark that is not square ends up smaller than 16 pixels
    // in one direction.
    if (!mark.isNull()) return mark.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    mark = QPixmap(16, 16);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0, 120, 215));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRectF(3, 3, 10, 10));
    return mark;
}

}  // namespace

// Rounds to the nearest kilobyte but shows a file with content as at least 1: 1536 bytes give "2
// KB", 100 bytes give "1 KB", and 0 bytes give "0 KB".
std::string ListingSizeText(int64_t size)
{
    int64_t kilobytes = static_cast<int64_t>(static_cast<double>(size) / 1024.0 + 0.5);
    if (kilobytes == 0 && size != 0) kilobytes = 1;
    return std::to_string(kilobytes) + " KB";
}

// Works in two steps: columns 0 to 6 apply to folders and files alike, and the rest are reached
// only by pictures. It reads the item's fields without locking, so the caller holds the list's
// lock, as CellText does.
std::string ListingCellText(const CThumbnail& item, int column, const std::string& displayName,
                            bool cleanExposureTime)
{
    const CThumbnailInfo& info = item.m_info;
    const bool parent = item.IsParentItem();
    switch (column) {
        case 0:
            return displayName;
        case 1:
            return item.IsFolder() ? std::string() : ListingSizeText(item.m_fileSize);
        case 2:
            return parent ? std::string() : ImageListingDateText(info.creation);
        case 3:
            return parent ? std::string() : ImageListingDateText(info.modification);
        case 4:
            return info.format;
        case 5:
            // A zero width or height means there is no size to show, so the cell stays empty
            // instead of reading "0 x 0".
            if (info.width == 0 || info.height == 0) return {};
            return std::to_string(info.width) + " x " + std::to_string(info.height);
        case 6:
            return parent ? std::string() : ImageListingDateText(info.capture);
        default:
            break;
    }
    // The shooting data belongs to pictures only.
    if (item.m_kind != CThumbnail::kImage) return {};
    switch (column) {
        case 7:
            return info.comment;
        case 8:
            return LoadResString(info.thumbnail ? IDS_DETAILS_EXIF_YES : IDS_DETAILS_EXIF_NO);
        case 9:
            return info.focal;
        case 10:
            return cleanExposureTime ? SimplifyRationalText(info.expotime) : info.expotime;
        case 11:
            return info.expobias;
        case 12:
            return info.fnumber;
        case 13:
            return info.aperture;
        case 14:
            return info.wb;
        case 15:
            return info.iso;
        case 16:
            return info.flash;
        default:
            return {};
    }
}

// The rows of the list as the view asks for them: every cell is composed when it is shown.
class CImageListingModel : public QAbstractTableModel
{
public:
    explicit CImageListingModel(CImageListing* view) : QAbstractTableModel(view), m_view(view) {}

    // Rows have no children. Answering 0 for a valid parent keeps the tree view flat.
    int rowCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : int(m_view->m_rows.size());
    }
    int columnCount(const QModelIndex& parent) const override
    {
        return parent.isValid() ? 0 : CImageListing::kColumnCount;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid()) return {};
        switch (role) {
            case Qt::DisplayRole:
                return m_view->CellText(index.row(), index.column());
            case Qt::DecorationRole:
                if (index.column() != 0) return {};
                // Asking for the image may add new cells to the view's m_smallIcons, so they are
                // made for rows that get drawn and not for the whole folder.
                return m_view->ImageCell(m_view->RowImageIndex(index.row()));
            case Qt::TextAlignmentRole:
                return index.column() == 1 ? int(Qt::AlignRight | Qt::AlignVCenter)
                                           : int(Qt::AlignLeft | Qt::AlignVCenter);
            case Qt::BackgroundRole: {
                // The sort column is tinted a little darker than the list's background.
                if (std::abs(m_view->m_nSortCode) != index.column() + 1) return {};
                const QColor base = m_view->palette().color(QPalette::Base);
                return base.darker(104);
            }
            default:
                return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= CImageListing::kColumnCount)
            return {};
        if (role == Qt::DisplayRole) return ResText(kColumns[section].title);
        if (role == Qt::InitialSortOrderRole) return int(Qt::AscendingOrder);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        if (!index.isValid()) return Qt::NoItemFlags;
        // Without the drag flag the view would not begin a drag from a row, and startDrag would
        // not be called.
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    }

    // m_rows may be replaced or cleared only between BeginReset and EndReset; otherwise the view
    // would hold indexes to rows that no longer exist. The reset also drops the selection and the
    // current row.
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    void RowChanged(int row)
    {
        emit dataChanged(index(row, 0), index(row, CImageListing::kColumnCount - 1));
    }
    void AllChanged()
    {
        // An empty list has no last row to name as the end of the range.
        if (m_view->m_rows.empty()) return;
        emit dataChanged(index(0, 0),
                         index(int(m_view->m_rows.size()) - 1, CImageListing::kColumnCount - 1));
    }

private:
    CImageListing* m_view;
};

CImageListing::CImageListing(CThumbnailList* thumbnails, QWidget* parent)
    : QTreeView(parent), CImageView(thumbnails)
{
    Bind(m_settings, BrowserViewOptions::kSortColumn, &m_nSortColumn);
    Bind(m_settings, GeneralOptions::kCleanExposureTime, &m_bCleanExposureTime);
    m_settings.Load();
    // The sort code is the column number plus one, negative for descending, and 0 for no sorting.
    // The clamp keeps a stored value outside the columns from reaching the comparator and the
    // header. A saved column state read further down replaces it.
    m_nSortCode = std::clamp(m_nSortColumn, -kColumnCount, kColumnCount);

    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setIconSize(QSize(kCellWidth, kCellHeight));
    // The view's own sorting is off because Sort orders the shared list and not the model.
    setSortingEnabled(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    m_model = new CImageListingModel(this);
    setModel(m_model);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        // The flag tells changes made by the user from those the code makes itself;
        // keyReleaseEvent acts on it.
        if (!m_bSelectingFromItems) m_bSelectionChangedByUser = true;
    });

    QHeaderView* head = header();
    head->setSectionsMovable(true);
    head->setSectionsClickable(true);
    head->setSortIndicatorShown(true);
    head->setStretchLastSection(false);
    head->setContextMenuPolicy(Qt::CustomContextMenu);
    for (int column = 0; column < kColumnCount; ++column) {
        // Remembers each column's last width above zero, so a hidden column can come back at that
        // size.
        m_columnWidths[size_t(column)] = kColumns[column].width;
        head->resizeSection(column, kColumns[column].width);
    }
    connect(head, &QHeaderView::customContextMenuRequested, this,
            [this](const QPoint& point) { ShowColumnMenu(header()->mapToGlobal(point)); });
    connect(head, &QHeaderView::sectionClicked, this, &CImageListing::OnHeaderClicked);
    // Any change made through the header ends a rename in place.
    connect(head, &QHeaderView::sectionPressed, this, [this] { EndEditing(); });
    connect(head, &QHeaderView::sectionMoved, this, [this] { EndEditing(); });
    connect(head, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
        EndEditing();
        // Hiding a section reports a size of 0, which must not replace the remembered width.
        if (size > 0 && column >= 0 && column < kColumnCount) m_columnWidths[size_t(column)] = size;
    });

    // Cell 0: the program's icon.
    QPixmap programCell(kCellWidth, kCellHeight);
    programCell.fill(Qt::transparent);
    {
        QPainter painter(&programCell);
        painter.drawPixmap(0, 0, ResIconPixmap(kProgramIconId, 16).scaled(16, 16));
    }
    // This cell must be the first: RowImageIndex answers 0 for a row that is gone and copies cell
    // 0 for items without an icon.
    m_smallIcons.push_back(programCell);
    m_albumMark = AlbumMark();

    // The restore needs the model's sections and the default widths to be in place. The indicator
    // is set afterwards, so it shows the sort code that was restored.
    if (std::string bytes; ReadOption(BrowserViewOptions::kListColumns, bytes))
        (void)RestoreColumnState(bytes);
    ApplySortIndicator();

    m_renameTimer.setSingleShot(true);
    connect(&m_renameTimer, &QTimer::timeout, this, &CImageListing::StartPendingRename);
}

CImageListing::~CImageListing()
{
    // The timer and the workers are stopped before the settings are written. Saving reads the
    // header, which still exists here because the base class is destroyed after this body.
    m_renameTimer.stop();
    StopMonitoring();
    // A worker that overran the stop may still be in LoadThumbnail, which uses this view.
    JoinWorkers();
    SaveSettings();
}

// ---------------------------------------------------------------------------------------------
// Settings and the column state

void CImageListing::SaveSettings()
{
    // Columns that cannot be stored come back as the list makes them.
    (void)WriteOption(BrowserViewOptions::kListColumns, SaveColumnState());
    m_settings.Save();
}

void CImageListing::OnSaveOptions() { SaveSettings(); }

void CImageListing::OnOptionsChanged()
{
    // Load overwrites the bound member, so the former value is kept to see whether the exposure
    // texts changed. A hidden list needs no refresh, as its cells are composed when they are
    // shown.
    const bool oldClean = m_bCleanExposureTime;
    m_settings.Load();
    if (oldClean != m_bCleanExposureTime && isVisible()) {
        m_model->AllChanged();
        viewport()->update();
    }
}

// The block holds the column count and the sort code in 4 bytes each, then 9 bytes per column: a
// shown flag, the width and the visual position. Column 2 starts at 8 + 9 * 2 = 26, with its width
// at 27 and its position at 31.
std::string CImageListing::SaveColumnState() const
{
    std::string bytes(kColumnStateSize, '\0');
    const QHeaderView* head = header();
    Put32(bytes, 0, uint32_t(kColumnCount));
    // A negative code goes through the unsigned type unchanged in its bits: -3 is stored as
    // 0xFFFFFFFD, and the signed cast in RestoreColumnState gives -3 again.
    Put32(bytes, 4, static_cast<uint32_t>(m_nSortCode));
    for (int column = 0; column < kColumnCount; ++column) {
        const size_t at = 8 + 9 * size_t(column);
        const bool shown = !head->isSectionHidden(column);
        bytes[at] = shown ? 1 : 0;
        // A hidden column keeps the width it had when shown.
        const int width = shown ? head->sectionSize(column) : m_columnWidths[size_t(column)];
        Put32(bytes, at + 1, uint32_t(std::max(0, width)));
        Put32(bytes, at + 5, uint32_t(head->visualIndex(column)));
    }
    return bytes;
}

bool CImageListing::RestoreColumnState(const std::string& bytes)
{
    // A block of another size or column count is refused before anything is changed.
    if (bytes.size() != kColumnStateSize || Get32(bytes, 0) != uint32_t(kColumnCount)) return false;
    const auto code = static_cast<int32_t>(Get32(bytes, 4));
    if (code > kColumnCount || code < -kColumnCount) return false;
    m_nSortCode = code;
    QHeaderView* head = header();
    // Indexed by visual position and holding the column that belongs there; -1 marks a place still
    // free.
    std::vector<int> order(size_t(kColumnCount), -1);
    for (int column = 0; column < kColumnCount; ++column) {
        const size_t at = 8 + 9 * size_t(column);
        const uint32_t position = Get32(bytes, at + 5);
        // A position outside the columns, or one taken twice, ends the restore here.
        if (position >= uint32_t(kColumnCount) || order[position] >= 0) return false;
        order[position] = column;
        // Takes the low 16 bits alone, so the width is between 0 and 65535 and cannot turn
        // negative in the int.
        const int width = int(Get32(bytes, at + 1) & 0xFFFF);
        // Column 0 is skipped, so the name column stays in view whatever the block says.
        if (column > 0) head->setSectionHidden(column, bytes[at] == 0);
        head->resizeSection(column, width);
        if (width > 0) m_columnWidths[size_t(column)] = width;
    }
    // Positions were all in range and distinct, so each place has a column by now. Filling from
    // the left, a move shifts only sections further right and leaves the finished ones alone. For
    // the order 2, 0, 1 moving column 2 to the front is enough, since 0 and 1 then follow in
    // place.
    for (int visual = 0; visual < kColumnCount; ++visual) {
        const int from = head->visualIndex(order[size_t(visual)]);
        if (from != visual) head->moveSection(from, visual);
    }
    return true;
}

void CImageListing::ApplySortIndicator()
{
    if (m_nSortCode == 0) {
        // Section -1 means no column carries the arrow.
        header()->setSortIndicator(-1, Qt::AscendingOrder);
        return;
    }
    header()->setSortIndicator(std::abs(m_nSortCode) - 1,
                               m_nSortCode > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// ---------------------------------------------------------------------------------------------
// Columns

bool CImageListing::IsColumnShown(int column) const { return !header()->isSectionHidden(column); }

// The command is the column number itself. True means the command was one of the list's, even for
// the name column, where nothing changes.
bool CImageListing::OnCommand(int command)
{
    if (command < 0 || command >= kColumnCount) return false;
    // The name column always stays.
    if (command == 0) return true;
    QHeaderView* head = header();
    head->setSectionHidden(command, !head->isSectionHidden(command));
    // A column restored with width 0 would stay invisible when switched on, so it gets its last
    // remembered width.
    if (!head->isSectionHidden(command) && head->sectionSize(command) == 0)
        head->resizeSection(command, m_columnWidths[size_t(command)]);
    return true;
}

// Lists the columns in table order, not in the order the user moved them to. The caller deletes
// the menu; the view as parent is a second owner.
QMenu* CImageListing::CreateColumnMenu()
{
    auto* menu = new QMenu(this);
    for (int column = 0; column < kColumnCount; ++column) {
        QAction* item = menu->addAction(ResText(kColumns[column].title));
        item->setData(column);
        item->setObjectName(QString::number(column));
        item->setCheckable(true);
        item->setChecked(IsColumnShown(column));
        item->setEnabled(column != 0);
        connect(item, &QAction::triggered, this, [this, column] { (void)OnCommand(column); });
    }
    return menu;
}

void CImageListing::ShowColumnMenu(const QPoint& globalPoint)
{
    EndEditing();
    std::unique_ptr<QMenu> menu(CreateColumnMenu());
    // exec returns when the menu has closed and the chosen item has run, so the menu can be
    // deleted right after.
    menu->exec(globalPoint);
}

void CImageListing::OnHeaderClicked(int column)
{
    EndEditing();
    // A second click on the sort column flips the direction, and another column starts ascending.
    // With code 3, clicking column 2 gives -3 and clicking column 0 gives 1. The added one lets
    // column 0 have a sign too.
    m_nSortCode = std::abs(m_nSortCode) == column + 1 ? -m_nSortCode : column + 1;
    ApplySortIndicator();
    Sort();
}

// ---------------------------------------------------------------------------------------------
// Rows

bool CImageListing::IsShown(const CThumbnail& item) const
{
    return !item.IsFolder() || GetShowFolders();
}

void CImageListing::Sort()
{
    // The model and the widgets may be touched only in the view's own thread, so a call from
    // another one is queued there.
    if (QThread::currentThread() != thread()) {
        PostToView([this] { Sort(); });
        return;
    }
    const int code = m_nSortCode;
    // Code 0 leaves the comparator null, and the rows then keep the order the shared list has.
    const ThumbnailLess less =
        code != 0 ? GetThumbnailComparator(std::abs(code), code < 0) : nullptr;
    const bool showFolders = GetShowFolders();
    std::vector<Item> rows;
    bool reordered = false;
    {
        // One lock covers sorting and copying, so no other thread can change the list between the
        // two.
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        // The shared list itself is sorted, not just the rows, so its order matches what is shown;
        // the result says whether the browser has to be told.
        if (less) reordered = m_pThumbnails->Sort(less);
        for (const Item& item : m_pThumbnails->ItemsLocked())
            if (!item->IsFolder() || showFolders) rows.push_back(item);
    }
    // The top row and the focused row stay where they were through the renumbering.
    const int top = verticalScrollBar()->value();
    // Taken before the reset, which clears the current index. Without a current row the number is
    // -1 and the item is null, which RowOf turns into -1 again.
    const Item current = ItemAtRow(currentIndex().row());
    m_model->BeginReset();
    m_rows = std::move(rows);
    m_rowOf.clear();
    for (size_t row = 0; row < m_rows.size(); ++row) m_rowOf[m_rows[row].get()] = int(row);
    m_model->EndReset();
    // The reset dropped the view's selection, so it is rebuilt from the marks on the items.
    SelectRowsFromItems();
    if (const int row = RowOf(current); row >= 0) {
        m_bSelectingFromItems = true;
        // NoUpdate moves the focus row without changing what is selected, and the flag around it
        // keeps the move from counting as the user's.
        selectionModel()->setCurrentIndex(m_model->index(row, 0), QItemSelectionModel::NoUpdate);
        m_bSelectingFromItems = false;
    }
    verticalScrollBar()->setValue(top);
    viewport()->update();
    // Called after the lock is released and the rows are rebuilt, so the browser finds the new
    // order complete.
    if (reordered && m_pBrowser) m_pBrowser->OnItemsReordered();
}

int CImageListing::RowCount() const { return int(m_rows.size()); }

CImageListing::Item CImageListing::ItemAtRow(int row) const
{
    // Callers pass -1 when there is no row, such as the row of an invalid index, and get null.
    if (row < 0 || row >= int(m_rows.size())) return nullptr;
    return m_rows[size_t(row)];
}

int CImageListing::RowOf(const Item& item) const
{
    if (!item) return -1;
    // The map's keys are plain pointers. They stay valid because m_rows holds the same items, so
    // both are filled and cleared together.
    const auto found = m_rowOf.find(item.get());
    return found == m_rowOf.end() ? -1 : found->second;
}

QString CImageListing::CellText(int row, int column) const
{
    const Item item = ItemAtRow(row);
    if (!item) return {};
    std::string path;
    {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        path = item->m_path;
    }
    // The path was copied under the lock, so the display name is worked out without holding it. A
    // second lock then covers the reading of the item's other fields.
    const std::string name = GetDisplayName(path);
    const CThumbnailList::Lock lock = m_pThumbnails->Hold();
    return QString::fromStdString(ListingCellText(*item, column, name, m_bCleanExposureTime));
}

// Cells are made in pairs, plain first and marked right after it, and m_iconIndex remembers the
// plain one. That is why adding 1 at the end is enough to show the album mark.
int CImageListing::RowImageIndex(int row)
{
    const Item item = ItemAtRow(row);
    if (!item) return 0;
    QImage icon;
    std::string path;
    {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        icon = item->GetIcon(true, false);
        path = item->m_path;
    }
    int index = 0;
    if (icon.isNull()) {
        // No icon of its own: the program's icon, which has no marked cell; one is made for it.
        auto found = m_iconIndex.find(0);
        if (found == m_iconIndex.end()) {
            QPixmap marked = m_smallIcons[0];
            QPainter painter(&marked);
            painter.drawPixmap(kAlbumMarkX, 0, m_albumMark);
            painter.end();
            // Cell 0 has no marked neighbour, so its copy and the marked version are added as a
            // regular pair. If only cell 0 exists, they become 1 and 2, and the index is 3 - 2 =
            // 1.
            m_smallIcons.push_back(m_smallIcons[0]);
            m_smallIcons.push_back(marked);
            found = m_iconIndex.emplace(0, int(m_smallIcons.size()) - 2).first;
        }
        index = found->second;
    } else {
        // Copies of one image share their cache key, so rows whose icons are the same image share
        // one pair of cells.
        auto found = m_iconIndex.find(icon.cacheKey());
        if (found == m_iconIndex.end()) {
            // Two cells on the list's background: the icon, and the icon with the album mark.
            QPixmap plain(kCellWidth, kCellHeight);
            plain.fill(palette().color(QPalette::Base));
            {
                QPainter painter(&plain);
                painter.drawImage(QRect(0, 0, 16, 16), icon);
            }
            QPixmap marked = plain;
            {
                QPainter painter(&marked);
                painter.drawPixmap(kAlbumMarkX, 0, m_albumMark);
            }
            m_smallIcons.push_back(plain);
            m_smallIcons.push_back(marked);
            found = m_iconIndex.emplace(icon.cacheKey(), int(m_smallIcons.size()) - 2).first;
        }
        index = found->second;
    }
    // The parent folder's entry gets no mark, whatever the album holds.
    if (m_pBrowser && !item->IsParentItem() && m_pBrowser->IsInCurrentAlbum(path)) ++index;
    return index;
}

QPixmap CImageListing::ImageCell(int index) const
{
    // An index outside the cells gives an empty pixmap.
    if (index < 0 || index >= int(m_smallIcons.size())) return {};
    return m_smallIcons[size_t(index)];
}

void CImageListing::SetRowSelected(int row, bool selected)
{
    const QModelIndex index = m_model->index(row, 0);
    if (!index.isValid()) return;
    // The selection model reports changes during the call itself, so setting the flag around it is
    // enough to keep them from counting as the user's.
    m_bSelectingFromItems = true;
    selectionModel()->select(
        index, (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                   QItemSelectionModel::Rows);
    if (selected) selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_bSelectingFromItems = false;
}

void CImageListing::SelectRowsFromItems()
{
    QItemSelection selection;
    {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        int first = -1;
        // Gathers neighbouring selected rows into one range each. The loop goes one step past the
        // last row, which counts as not selected and closes a range reaching the end: with rows 2
        // to 4 of five selected, step 5 adds the range 2 to 4.
        for (int row = 0; row <= int(m_rows.size()); ++row) {
            const bool selected = row < int(m_rows.size()) && m_rows[size_t(row)]->m_selected;
            if (selected && first < 0) first = row;
            if (!selected && first >= 0) {
                selection.select(m_model->index(first, 0),
                                 m_model->index(row - 1, kColumnCount - 1));
                first = -1;
            }
        }
    }
    m_bSelectingFromItems = true;
    // Replaces the former selection, so an empty range list clears it. It runs after the lock is
    // released, because handlers of the change may need that lock.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    m_bSelectingFromItems = false;
}

void CImageListing::SynchronizeSelection()
{
    m_bSelectionChangedByUser = false;
    // The view's selection is gathered first, so the lock is held only while the marks are
    // written.
    std::vector<bool> selected(m_rows.size(), false);
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (index.row() >= 0 && index.row() < int(selected.size()))
            selected[size_t(index.row())] = true;
    {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        // Clears the marks in the whole list and not just in the rows, so a folder that is not
        // shown cannot stay selected unseen.
        for (const Item& item : m_pThumbnails->ItemsLocked()) item->m_selected = false;
        for (size_t row = 0; row < m_rows.size(); ++row)
            if (selected[row]) m_rows[row]->m_selected = true;
    }
    // The browser is told once the lock is released and the marks are complete.
    if (m_pBrowser) m_pBrowser->OnSelectionChanged();
}

// ---------------------------------------------------------------------------------------------
// CImageView

bool CImageListing::IsItemVisible(const Item& item)
{
    const int row = RowOf(item);
    if (row < 0) return false;
    const QModelIndex topIndex = indexAt(QPoint(1, 1));
    const int top = topIndex.isValid() ? topIndex.row() : 0;
    // sizeHintForRow gives a negative number when there is no row to measure; the minimum of 1
    // also prevents a division by zero.
    const int rowHeight = std::max(1, sizeHintForRow(0));
    // Counts whole rows: a viewport 210 high with rows of 20 holds 10, so with row 5 at the top
    // the rows 5 to 14 are visible and a row cut off at the bottom is not.
    const int perPage = viewport()->height() / rowHeight;
    return row >= top && row < top + perPage;
}

CImageListing::Item CImageListing::GetFirstVisibleItem(int& offset)
{
    // The list scrolls by whole rows, so there is no offset within an item to report.
    offset = 0;
    const QModelIndex topIndex = indexAt(QPoint(1, 1));
    const int top = topIndex.isValid() ? topIndex.row() : -1;
    const Item item = ItemAtRow(top);
    if (!item) return nullptr;
    std::string path;
    {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        path = item->m_path;
    }
    // The item is looked up again by its path, so one that has left the shared list since the rows
    // were made is not returned.
    return m_pThumbnails->Find(path);
}

void CImageListing::ScrollToItem(const Item& item, int)
{
    const int row = RowOf(item);
    if (row >= 0) scrollTo(m_model->index(row, 0), QAbstractItemView::EnsureVisible);
}

void CImageListing::OnThumbnailsFinished(bool builtAny)
{
    // Information read in the meantime can change an item's place in the order, so the rows are
    // sorted again before the base class finishes.
    if (builtAny) Sort();
    CImageView::OnThumbnailsFinished(builtAny);
}

void CImageListing::RemoveAll()
{
    CImageView::RemoveAll();
    // The rows would otherwise keep the removed items alive and on screen.
    m_model->BeginReset();
    m_rows.clear();
    m_rowOf.clear();
    m_model->EndReset();
}

void CImageListing::Arrange(bool)
{
    if (QThread::currentThread() != thread()) {
        PostToView([this] { Arrange(true); });
        return;
    }
    Sort();
}

// Runs on worker threads. It copies what it needs under the lock, reads the file without the lock,
// and takes the lock again to store the result, so a slow file does not hold up the view.
void CImageListing::LoadThumbnail(const std::string& path, const QImage*, bool reload)
{
    // The details list shows no pictures: only the information is read and kept.
    const Item item = m_pThumbnails->Find(path);
    if (!item) return;
    if (reload) {
        CThumbnail fresh(path, item->IsFolder());
        (void)fresh.LoadInfo();  // a file that cannot be examined keeps empty information
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        // Checked with the lock held and right before writing, so a worker told to stop does not
        // change the item.
        if (IsStopRequested()) return;
        item->m_info = fresh.m_info;
        item->m_fileSize = fresh.m_fileSize;
        // Marks the information as unread, so the test below does not return early and the file is
        // read again.
        item->m_info.valid = false;
    }
    CThumbnail scratch(path, item->IsFolder());
    {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        // Information that is already complete, and kinds other than pictures and videos, need no
        // reading; the item just counts as ready.
        if (item->m_info.valid ||
            (item->m_kind != CThumbnail::kImage && item->m_kind != CThumbnail::kVideo)) {
            if (!IsStopRequested()) item->m_ready = true;
            return;
        }
        scratch.m_info = item->m_info;
    }
    ReadFileInfo(scratch);
    // Set even when the file yielded nothing, so the next pass does not read it again. It comes
    // before storing, so the stored copy carries it too.
    scratch.m_info.valid = true;
    if (m_pBrowser) (void)m_pBrowser->StoreThumbnail(path, nullptr, &scratch.m_info);
    {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        if (IsStopRequested()) return;
        item->m_info = scratch.m_info;
        item->m_ready = true;
    }
    // Called after the lock is released, since RedrawItem takes the lock itself; from a worker it
    // is queued to the view's thread.
    RedrawItem(item);
}

void CImageListing::RedrawItem(const Item& item)
{
    if (!item) return;
    if (QThread::currentThread() != thread()) {
        // The lambda holds its own copy of the item, which keeps it alive until the queued call
        // runs.
        PostToView([this, item] { RedrawItem(item); });
        return;
    }
    const int row = RowOf(item);
    // An item can have no row: a folder while folders are not shown, or anything after the rows
    // were cleared.
    if (row < 0) return;
    bool selected = false;
    std::string path;
    {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        selected = item->m_selected;
        path = GetItemPath(*item);
    }
    // The folder marked as drop target during a drag shows as selected too.
    if (!selected && !m_strDropTarget.empty()) selected = SamePath(path, m_strDropTarget);
    SetRowSelected(row, selected);
    m_model->RowChanged(row);
    // The rectangle covers the name cell alone, so it is stretched by the viewport's width to
    // repaint the whole row, with 2 pixels around it.
    viewport()->update(visualRect(m_model->index(row, 0)).adjusted(-2, -2, viewport()->width(), 2));
}

std::string CImageListing::GetItemPathAt(const QPoint& point)
{
    // The point is in the view's coordinates, while indexAt expects the viewport's, which begins
    // below the header.
    const QModelIndex index = indexAt(viewport()->mapFrom(this, point));
    const Item item = ItemAtRow(index.isValid() ? index.row() : -1);
    if (!item) return {};
    const CThumbnailList::Lock lock = m_pThumbnails->Hold();
    return GetItemPath(*item);
}

void CImageListing::GetEditRect(const Item& item, QRect& rect, int& style)
{
    rect = QRect();
    style = int(Qt::AlignLeft | Qt::AlignVCenter);
    const int row = RowOf(item);
    if (row < 0) return;
    const QModelIndex index = m_model->index(row, 0);
    // Scrolls first, because the rectangle of a row outside the viewport would place the edit box
    // where it cannot be seen.
    scrollTo(index, QAbstractItemView::EnsureVisible);
    QRect cell = visualRect(index);
    if (cell.isEmpty()) return;
    // The name's part of the cell: without the image cell, narrowed to the text and 10 pixels.
    cell.setLeft(cell.left() + iconSize().width() + 6);
    std::string path;
    {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        path = item->m_path;
    }
    const int textWidth =
        fontMetrics().horizontalAdvance(QString::fromStdString(GetDisplayName(path))) + 10;
    if (textWidth < cell.width()) cell.setWidth(textWidth);
    // Moves the rectangle from the viewport's coordinates to the view's, the reverse of the
    // mapping in GetItemPathAt.
    rect = cell.translated(viewport()->geometry().topLeft());
}

// ---------------------------------------------------------------------------------------------
// Input

void CImageListing::focusInEvent(QFocusEvent* event)
{
    m_bFocusFromClick = event->reason() == Qt::MouseFocusReason;
    QTreeView::focusInEvent(event);
}

void CImageListing::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // The focus a click gives arrives before the click itself: it does not count as had.
        const bool hadFocus = hasFocus() && !m_bFocusFromClick;
        m_clickSelection.clear();
        // Records the selection before the base class handles the press and changes it. It stays
        // empty when the list had no focus, so the click that brings the focus cannot begin a
        // rename.
        if (hadFocus && m_pBrowser) m_clickSelection = m_pBrowser->GetSelectedFiles();
        m_bClickPending = true;
        // A further press ends a rename that is still waiting for its timer.
        m_renameTimer.stop();
    }
    m_bFocusFromClick = false;
    QTreeView::mousePressEvent(event);
}

void CImageListing::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !m_bClickPending) return;
    m_bClickPending = false;
    // The base class has settled the selection by now, so it can be copied to the items before the
    // browser is asked for it.
    SynchronizeSelection();
    if (!IsEditing() && m_pBrowser) {
        const std::vector<std::string> now = m_pBrowser->GetSelectedFiles();
        // The same single file selected before and after the click means a click on a selected
        // name. Waiting for the double-click interval leaves time for a second click, which opens
        // the item instead.
        if (now.size() == 1 && now == m_clickSelection) {
            m_strRenamePath = now.front();
            m_renameTimer.start(QApplication::doubleClickInterval());
        }
    }
    m_clickSelection.clear();
}

void CImageListing::StartPendingRename()
{
    const std::string path = std::move(m_strRenamePath);
    // A string that was moved from has no guaranteed content, so it is emptied explicitly.
    m_strRenamePath.clear();
    if (path.empty() || IsEditing() || !m_pBrowser) return;
    const std::vector<std::string> now = m_pBrowser->GetSelectedFiles();
    // The selection may have changed while the timer ran; the rename starts only if this file is
    // still the one selected.
    if (now.size() != 1 || now.front() != path) return;
    if (const Item item = m_pThumbnails->Find(path)) (void)RenameItem(item);
}

void CImageListing::mouseDoubleClickEvent(QMouseEvent* event)
{
    m_renameTimer.stop();
    // A release still follows the double click; with the flag down it does nothing and cannot
    // start a rename.
    m_bClickPending = false;
    if (event->button() != Qt::LeftButton) return;
    SynchronizeSelection();
    Item first;
    for (const Item& item : m_rows) {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        if (item->m_selected) {
            // Keeps a copy of the item, so it stays alive when opening it clears the rows. The
            // first selected row from the top is taken.
            first = item;
            break;
        }
    }
    // Opening may list another folder: the list's own double-click handling would then act on
    // rows that are gone, so it is not run.
    if (first) OpenItem(first);
}

void CImageListing::keyReleaseEvent(QKeyEvent* event)
{
    QTreeView::keyReleaseEvent(event);
    // Only a change the keys made: a command that set the marks itself keeps them.
    if (!IsEditing() && m_bSelectionChangedByUser) SynchronizeSelection();
}

void CImageListing::wheelEvent(QWheelEvent* event)
{
    // Each notch scrolls a fifth of a page (at least a row) on top of the list's own step.
    const int rowHeight = sizeHintForRow(0);
    const int perPage = rowHeight > 0 ? viewport()->height() / rowHeight : 0;
    // A notch is 120 units, positive when turned away from the user, so the division gives -1 for
    // one notch up. Smaller steps, as touchpads send, come out as 0 and get just the list's own
    // scrolling.
    const int notches = event->angleDelta().y() / -120;
    if (perPage > 0 && notches != 0) {
        // A page of 30 rows moves 6 extra rows per notch, and a page of 4 rows moves 1.
        const int lines = std::max(1, perPage / 5);
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(bar->value() + notches * lines);
    }
    QTreeView::wheelEvent(event);
}

void CImageListing::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // The menu key opens nothing: the item menu comes with the right button only.
    if (event->reason() != QContextMenuEvent::Mouse) return;
    // The release handler ignores the right button, so the selection its press made is copied to
    // the items here, before the menu acts on them.
    SynchronizeSelection();
    ShowContextMenu(event->globalPos());
}

void CImageListing::startDrag(Qt::DropActions)
{
    // The press has become a drag, so it must not be taken for a click and start a rename.
    m_bClickPending = false;
    m_renameTimer.stop();
    // The items' marks have to match the rows the user sees selected before the drag begins. The
    // base class is not called, so its own drag does not run.
    SynchronizeSelection();
    BeginDrag();
}

void CImageListing::Hide()
{
    CImageView::Hide();
    // The rows hold the items: a hidden list lets the shown folder's items go with the list.
    m_model->BeginReset();
    // Both containers are emptied inside the reset, since the map's pointers would dangle without
    // the rows. The next Sort fills them again from the shared list.
    m_rows.clear();
    m_rowOf.clear();
    m_model->EndReset();
}
