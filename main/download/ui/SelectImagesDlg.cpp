/*
 * Shows pictures as a grid of thumbnails with check marks beside a list of days, and hands back
 * which ones the user wants. The selected flag of each TransferItem in the dialog's own list is
 * the one shared state: the grid reads and flips it through pointers, and the day boxes are
 * computed from it. A click in the grid therefore updates the day boxes, and a click on a day box
 * rewrites flags and repaints the grid. Thumbnails are fetched lazily, since painting a missing
 * one queues its row and a timer works the queue off. The list must be filled before the dialog is
 * first shown, because the pointers are taken then.
 */
#include "main/download/ui/SelectImagesDlg.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QCache>
#include <QDate>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <map>
#include <set>
#include <unordered_set>

#include "framework/ResourceUi.h"
#include "imaging/image/QvImage.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImageQt.h"
#include "main/core/ui/DialogHeader.h"
#include "main/core/FileHelpers.h"
#include "main/download/TransfererDOS.h"
#include "main/download/ui/CardThumbnails.h"
#include "platform/Resources.h"
#include "resources/TextIds.h"

namespace {

// The check mark sits this far left of and above the thumbnail's bottom-right corner.
constexpr int kCheckOffset = 34;
// Time one round of thumbnail fetching may take before the window gets its events again.
constexpr qint64 kFetchBudgetMs = 30;
constexpr int kDayListWidth = 170;

QColor WindowColor(const QWidget* widget)
{
    return widget ? widget->palette().color(QPalette::Base)
                  : QApplication::palette().color(QPalette::Base);
}

// A placeholder picture from the program's own resources, flattened onto the window colour.
QImage LoadPlaceholder(uint32_t id, const QColor& background)
{
    const auto module = platform::OwnResources();
    if (!module) return {};
    // QColor::rgb() carries an opaque alpha in its top byte, so white arrives as 0xFFFFFFFF and
    // the mask leaves the plain colour 0xFFFFFF.
    CqvImageLoader loader(
        CqvColorT<unsigned char>::FromRgb(static_cast<uint32_t>(background.rgb()) & 0xFFFFFF));
    std::unique_ptr<CqvImage> image(loader.LoadFromResource(id, platform::ResId("GIF"), *module));
    return image ? ToQImage(*image) : QImage();
}

// A check box drawn by hand, for a language library without the check icons.
QPixmap DrawCheckIcon(bool checked)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(64, 64, 64), 1));
    painter.setBrush(checked ? QColor(46, 125, 50) : QColor(Qt::white));
    // The half-pixel offsets put the one-pixel outline on pixel centres, which keeps the straight
    // edges sharp under antialiasing.
    painter.drawRoundedRect(QRectF(9.5, 9.5, 20, 20), 3, 3);
    if (checked) {
        painter.setPen(QPen(Qt::white, 3));
        const QPointF mark[] = {{13, 19}, {17, 24}, {26, 13}};
        painter.drawPolyline(mark, 3);
    }
    return pixmap;
}

QString DayText(const PictureDay& day)
{
    if (!day.valid) return QStringLiteral("No date");
    return QLocale::system().toString(QDate(day.year, day.month, day.day), QLocale::ShortFormat);
}

// The day list keeps each entry's day as its data, so two days whose texts look alike (short
// years) never get mixed up.
QVariant DayData(const PictureDay& day)
{
    // Pictures without a usable date share one entry, stored as an invalid QDate that DayFromItem
    // turns back into an invalid PictureDay.
    return day.valid ? QVariant(QDate(day.year, day.month, day.day)) : QVariant(QDate());
}

PictureDay DayFromItem(const QListWidgetItem* item)
{
    const QDate date = item->data(Qt::UserRole).toDate();
    if (!date.isValid()) return {};
    return {true, date.year(), date.month(), date.day()};
}

Qt::CheckState CheckStateOf(int dayState)
{
    switch (dayState) {
        case DayAllSelected:
            return Qt::Checked;
        case DaySomeSelected:
            return Qt::PartiallyChecked;
        default:
            return Qt::Unchecked;
    }
}

// The date value as a sort key: a value that is not a number sorts last instead of breaking
// the order.
double SortValue(const OleDate& date)
{
    return std::isnan(date.value) ? std::numeric_limits<double>::infinity() : date.value;
}

// Orders dates whose values are equal but whose status differs: valid ones first, then null ones,
// then the rest.
int StatusRank(const OleDate& date)
{
    switch (date.status) {
        case OleDate::Valid:
            return 0;
        case OleDate::Null:
            return 1;
        default:
            return 2;
    }
}

}  // namespace

// Drops the time of day, so pictures taken on the same day get the same key. The tm fields count
// years from 1900 and months from 0: tm_year 124, tm_mon 0 and tm_mday 5 give 5 January 2024. A
// date that can't be split yields the invalid day.
PictureDay DayOfPicture(const OleDate& date)
{
    std::tm parts{};
    if (!date.ToParts(parts)) return {};
    return {true, parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday};
}

// The first picture of a day sets its state to all or none, and a later one that disagrees turns
// it into some, which nothing changes again. Flags on, off, on for one day give all, some, some.
DayStates ComputeDayStates(const TransferItemList& pictures)
{
    DayStates states;
    for (const TransferItem& picture : pictures) {
        const PictureDay day = DayOfPicture(picture.date);
        // try_emplace leaves an existing entry alone, and its second result tells whether this
        // picture is the first of its day.
        auto [entry, first] =
            states.try_emplace(day, picture.selected ? DayAllSelected : DayNoneSelected);
        if (first) continue;
        if ((entry->second == DayNoneSelected && picture.selected) ||
            (entry->second == DayAllSelected && !picture.selected))
            entry->second = DaySomeSelected;
    }
    return states;
}

// Rewrites flags only for days whose state differs between the two maps, so a partly selected day
// that did not change keeps its individual choices. A day absent from oldStates counts as changed.
// A changed day ends up either fully selected or fully cleared, because every new state other than
// DayAllSelected clears it.
void ApplyDayStates(TransferItemList& pictures, const DayStates& oldStates,
                    const DayStates& newStates)
{
    for (const auto& [day, state] : newStates) {
        const auto old = oldStates.find(day);
        if (old != oldStates.end() && old->second == state) continue;
        for (TransferItem& picture : pictures)
            if (DayOfPicture(picture.date) == day) picture.selected = state == DayAllSelected;
    }
}

// Sorts by date value, then status, then source path. Two pictures tie only when their paths are
// equal too, so the order in the grid does not depend on the order of adding.
bool ThumbnailOrderLess(const TransferItem& a, const TransferItem& b)
{
    const double va = SortValue(a.date), vb = SortValue(b.date);
    if (va != vb) return va < vb;
    const int ra = StatusRank(a.date), rb = StatusRank(b.date);
    if (ra != rb) return ra < rb;
    // std::string compares its bytes as unsigned characters.
    return a.source < b.source;
}

// ---------------------------------------------------------------------------------------------

// The pictures of the list and their thumbnails. A thumbnail not fetched yet shows as an empty
// square and is queued; the list fetches the queued ones that are still in view.
class CSelectImagesCtrl::Model : public QAbstractListModel
{
public:
    // The view is the parent and deletes the model. Finished card thumbnails come back through the
    // callback into Made, identified by their ticket.
    explicit Model(CSelectImagesCtrl* view)
        : QAbstractListModel(view),
          m_view(view),
          m_cardThumbnails(this,
                           [this](uint64_t ticket, const QImage& image) { Made(ticket, image); })
    {
        // Each pixmap is inserted with the default cost of 1, so the maximum cost is simply a
        // number of thumbnails.
        m_cache.setMaxCost(kMaxCachedThumbnails);
    }

    // Decides which of the two fetching routes FetchPending takes. A null source counts as not
    // being a card, and its pictures then get placeholders.
    void SetSource(ITransferer* pictures)
    {
        source = pictures;
        // The files of a card or folder are read on worker threads, several at once.
        m_fromCard = dynamic_cast<CTransfererDOS*>(pictures) != nullptr;
    }

    void SetCardThumbnailMaker(CCardThumbnails::Maker maker)
    {
        m_cardThumbnails.SetMaker(std::move(maker));
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        // The list is flat, so no item has children.
        return parent.isValid() ? 0 : static_cast<int>(m_pictures.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const TransferItem* picture = At(index.row());
        if (!picture) return {};
        switch (role) {
            case Qt::DisplayRole: {
                // Only the part after the last slash is shown, so "DCIM/100/IMG_1.JPG" appears as
                // "IMG_1.JPG"; the tooltip has the whole path.
                const size_t slash = picture->source.find_last_of('/');
                return QString::fromStdString(slash == std::string::npos
                                                  ? picture->source
                                                  : picture->source.substr(slash + 1));
            }
            case Qt::ToolTipRole:
                return QString::fromStdString(picture->source);
            case Qt::DecorationRole:
                // Called while painting, so it must not read files. A miss queues the row, asks
                // the view for a fetch round and returns a blank of the final size, which
                // dataChanged later gets replaced.
                if (const QPixmap* cached = m_cache.object(picture)) return *cached;
                m_pending.insert(index.row());
                m_view->ScheduleFetch();
                return Blank();
            default:
                return {};
        }
    }

    // Keeps the pointer without owning the picture, so the picture must neither move nor go away
    // while the list exists. Returns false when a picture with the same source path is already
    // listed.
    bool Add(TransferItem* picture)
    {
        if (!m_paths.insert(picture->source).second) return false;
        const int row = rowCount();
        beginInsertRows(QModelIndex(), row, row);
        m_pictures.push_back(picture);
        endInsertRows();
        return true;
    }

    // The queue holds row numbers, which mean other pictures after sorting, so it is emptied and
    // the repaint after the reset fills it again. The cache and the running reads are keyed by
    // picture and stay valid.
    void Sort()
    {
        beginResetModel();
        std::stable_sort(m_pictures.begin(), m_pictures.end(),
                         [](const TransferItem* a, const TransferItem* b) {
                             return ThumbnailOrderLess(*a, *b);
                         });
        m_pending.clear();
        endResetModel();
    }

    // Returns null for any row outside the list, including the -1 of an invalid index, so callers
    // can pass rows unchecked.
    TransferItem* At(int row) const
    {
        return row >= 0 && row < rowCount() ? m_pictures[static_cast<size_t>(row)] : nullptr;
    }

    // The pointer is good only until the cache drops the entry, so the caller should copy the
    // pixmap at once.
    const QPixmap* Cached(int row) const
    {
        const TransferItem* picture = At(row);
        return picture ? m_cache.object(picture) : nullptr;
    }

    // Fetches the queued thumbnails that are in view, for at most the time budget; true when
    // some are left.
    bool FetchPending()
    {
        QElapsedTimer clock;
        clock.start();
        const QRect area = m_view->viewport()->rect();
        while (!m_pending.empty()) {
            // Enough files are being read; each one that comes back asks for the next.
            if (m_fromCard && m_cardThumbnails.Running() >= kCardReadsAtOnce) return false;
            // The lowest row goes first, since the set is ordered. The row leaves the queue before
            // the checks below, so a row that is skipped is forgotten until it is painted again.
            const int row = *m_pending.begin();
            m_pending.erase(m_pending.begin());
            const QModelIndex index = this->index(row);
            // A picture scrolled out of view is queued again when it comes back.
            if (!At(row) || m_cache.contains(At(row)) || m_reading.count(At(row)) ||
                !m_view->visualRect(index).intersects(area))
                continue;
            if (m_fromCard) {
                // The entry in m_reading keeps the same file from being started twice, and its
                // ticket lets Made find the picture again. The time budget is not checked on this
                // route because the reading happens on another thread.
                m_reading.emplace(At(row), m_cardThumbnails.Start(At(row)->source));
                continue;
            }
            Fetch(row);
            emit dataChanged(index, index, {Qt::DecorationRole});
            // Checked after the work, so a round delivers at least one thumbnail however slow the
            // source is. With fetches of 12 ms each, the clock shows 12, 24 and 36, and the round
            // ends after the third.
            if (clock.elapsed() >= kFetchBudgetMs) break;
        }
        // True makes the view start another round. The early return at the card limit says false
        // although rows remain, because Made schedules the next round when a read finishes.
        return !m_pending.empty();
    }

    ITransferer* source = nullptr;
    QImage moviePlaceholder;
    QImage filePlaceholder;

private:
    // Card files read at once on worker threads.
    static constexpr size_t kCardReadsAtOnce = 4;

    // Asks the source directly and blocks the window until it answers, which is why FetchPending
    // limits the time per round.
    void Fetch(int row)
    {
        TransferItem* picture = At(row);
        Keep(picture, source ? source->GetThumbnail(*picture) : QImage());
    }

    // A picture without a thumbnail gets its placeholder cached like a real one, so it is not
    // asked for again on every repaint. The cache owns the new pixmap and deletes it on eviction.
    void Keep(const TransferItem* picture, QImage image)
    {
        if (image.isNull())
            image = IsVideoFile(picture->source) ? moviePlaceholder : filePlaceholder;
        m_cache.insert(picture, new QPixmap(Square(image)));
    }

    // A card file's thumbnail came back from its worker thread.
    void Made(uint64_t ticket, const QImage& image)
    {
        // The map is keyed by picture, so the ticket is searched for among the few reads in
        // progress. A ticket that isn't found changes no thumbnail.
        auto reading = std::find_if(m_reading.begin(), m_reading.end(),
                                    [ticket](const auto& entry) { return entry.second == ticket; });
        if (reading != m_reading.end()) {
            const TransferItem* picture = reading->first;
            m_reading.erase(reading);
            Keep(picture, image);
            // The row is looked up now rather than remembered from the start of the read, since a
            // sort in between may have moved the picture.
            const auto at = std::find(m_pictures.begin(), m_pictures.end(), picture);
            if (at != m_pictures.end()) {
                const QModelIndex index = this->index(static_cast<int>(at - m_pictures.begin()));
                emit dataChanged(index, index, {Qt::DecorationRole});
            }
        }
        // One read has finished, so the queue can go on. It does so through the timer, not by
        // fetching from inside this callback.
        if (!m_pending.empty()) m_view->ScheduleFetch();
    }

    // The picture centred on a square of the thumbnail size in the window colour; larger
    // pictures are scaled down to fit.
    QPixmap Square(const QImage& image) const
    {
        QImage square(kThumbnailSize, kThumbnailSize, QImage::Format_RGB32);
        square.fill(WindowColor(m_view));
        if (!image.isNull()) {
            QImage fitted = image;
            // Smaller pictures keep their size and are only centred; nothing is enlarged.
            if (fitted.width() > kThumbnailSize || fitted.height() > kThumbnailSize)
                fitted = fitted.scaled(kThumbnailSize, kThumbnailSize, Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation);
            QPainter painter(&square);
            painter.drawImage((kThumbnailSize - fitted.width()) / 2,
                              (kThumbnailSize - fitted.height()) / 2, fitted);
        }
        return QPixmap::fromImage(square);
    }

    QPixmap Blank() const
    {
        // Made on first use and then shared, since copying a QPixmap does not copy its pixels.
        if (m_blank.isNull()) {
            m_blank = QPixmap(kThumbnailSize, kThumbnailSize);
            m_blank.fill(WindowColor(m_view));
        }
        return m_blank;
    }

    CSelectImagesCtrl* m_view;
    // In display order. The pictures belong to whoever added them.
    std::vector<TransferItem*> m_pictures;
    std::unordered_set<std::string> m_paths;
    // Keyed by picture rather than by row, so that sorting does not mix thumbnails up.
    mutable QCache<const TransferItem*, QPixmap> m_cache;
    // Rows waiting for a thumbnail. Mutable because data(), which is const, adds to it; being a
    // set, it takes a row painted repeatedly only once.
    mutable std::set<int> m_pending;
    mutable QPixmap m_blank;
    bool m_fromCard = false;
    // The card files being read, with the ticket of each.
    std::map<const TransferItem*, uint64_t> m_reading;
    // Declared last, so it is destroyed first, while the members that its callback uses still
    // exist.
    CCardThumbnails m_cardThumbnails;
};

// Paints an item as the default does, then frames its thumbnail and draws its check mark.
class CSelectImagesCtrl::Delegate : public QStyledItemDelegate
{
public:
    // Both marks are loaded once here, because paint runs for each visible item on every repaint.
    explicit Delegate(CSelectImagesCtrl* view) : QStyledItemDelegate(view), m_view(view)
    {
        m_checked = ResIconPixmap(IDI_PICTURE_CHECKED, 32);
        if (m_checked.isNull()) m_checked = DrawCheckIcon(true);
        m_unchecked = ResIconPixmap(IDI_PICTURE_UNCHECKED, 32);
        if (m_unchecked.isNull()) m_unchecked = DrawCheckIcon(false);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        QStyleOptionViewItem item = option;
        // Fills in the item's icon and text, which the style needs to work out where the default
        // painting put the thumbnail.
        initStyleOption(&item, index);
        const QWidget* widget = item.widget;
        const QStyle* style = widget ? widget->style() : QApplication::style();
        const QRect icon = style->subElementRect(QStyle::SE_ItemViewItemDecoration, &item, widget);
        if (!icon.isValid()) return;

        painter->save();
        painter->setPen(QPen(Qt::black, 1));
        painter->setBrush(Qt::NoBrush);
        // A one-pixel pen draws a rectangle one pixel wider and higher than its given size, hence
        // the extra minus one. For an icon 100 wide at x 0, the frame starts at 1 with width 98,
        // is drawn with 97 and covers pixels 1 to 98.
        const QRect frame = icon.adjusted(1, 1, -1, -1);
        painter->drawRect(frame.x(), frame.y(), frame.width() - 1, frame.height() - 1);
        const TransferItem* picture = m_view->PictureAt(index.row());
        const QPixmap& mark = picture && picture->selected ? m_checked : m_unchecked;
        // With 32-pixel marks and an offset of 34, a margin of 2 pixels remains to the right and
        // below.
        painter->drawPixmap(icon.x() + icon.width() - kCheckOffset,
                            icon.y() + icon.height() - kCheckOffset, mark);
        painter->restore();
    }

private:
    CSelectImagesCtrl* m_view;
    QPixmap m_checked;
    QPixmap m_unchecked;
};

// Sets up a fixed grid in which the check mark is the only state an item has, so selecting and
// dragging are switched off. The model and the delegate are children of the view and go with it.
CSelectImagesCtrl::CSelectImagesCtrl(QWidget* parent)
    : QListView(parent), m_model(new Model(this)), m_delegate(new Delegate(this))
{
    setViewMode(QListView::IconMode);
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setDragEnabled(false);
    setTextElideMode(Qt::ElideMiddle);
    setIconSize(QSize(kThumbnailSize, kThumbnailSize));
    // Each cell leaves room beside the thumbnail and for one line of text beneath it.
    setGridSize(QSize(kThumbnailSize + 24, kThumbnailSize + fontMetrics().height() + 16));
    setSpacing(4);
    setFrameShape(QFrame::StyledPanel);
    setModel(m_model);
    setItemDelegate(m_delegate);
    // A zero interval fires once the waiting events have been handled, so painting and clicks get
    // their turn between two rounds of fetching.
    m_fetchTimer.setSingleShot(true);
    m_fetchTimer.setInterval(0);
    connect(&m_fetchTimer, &QTimer::timeout, this, [this] { FetchVisibleThumbnails(); });
}

CSelectImagesCtrl::~CSelectImagesCtrl() = default;

void CSelectImagesCtrl::SetPictureSource(ITransferer* source) { m_model->SetSource(source); }

void CSelectImagesCtrl::SetCardThumbnailMaker(std::function<QImage(const std::string&)> maker)
{
    m_model->SetCardThumbnailMaker(std::move(maker));
}

void CSelectImagesCtrl::SetPlaceholders(const QImage& movie, const QImage& file)
{
    m_model->moviePlaceholder = movie;
    m_model->filePlaceholder = file;
}

// False for a null pointer as well as for a path already listed.
bool CSelectImagesCtrl::AddPicture(TransferItem* picture)
{
    return picture && m_model->Add(picture);
}

void CSelectImagesCtrl::SortPictures() { m_model->Sort(); }

int CSelectImagesCtrl::PictureCount() const { return m_model->rowCount(); }

TransferItem* CSelectImagesCtrl::PictureAt(int row) const { return m_model->At(row); }

// The flags live in the pictures and not in the model's data, so repainting is enough and no
// thumbnail is fetched anew for it.
void CSelectImagesCtrl::RefreshChecks() { viewport()->update(); }

// Returns a null image while the thumbnail has not been fetched or after the cache has dropped it.
QImage CSelectImagesCtrl::ThumbnailAt(int row) const
{
    const QPixmap* cached = m_model->Cached(row);
    return cached ? cached->toImage() : QImage();
}

void CSelectImagesCtrl::ScheduleFetch()
{
    // Many items painted in one go ask for a fetch; they all end up in a single round.
    if (!m_fetchTimer.isActive()) m_fetchTimer.start();
}

void CSelectImagesCtrl::FetchVisibleThumbnails()
{
    if (m_model->FetchPending()) ScheduleFetch();
}

void CSelectImagesCtrl::FlipAt(const QPoint& position)
{
    setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(position);
    TransferItem* picture = m_model->At(index.row());
    // A click between the items gives an invalid index, and nothing is flipped.
    if (!index.isValid() || !picture) return;
    picture->selected = !picture->selected;
    // Lets the dialog recompute the day boxes from the flag just changed, so the flip must come
    // before the signal.
    emit PictureFlipped();
    viewport()->repaint(visualRect(index));
}

void CSelectImagesCtrl::mousePressEvent(QMouseEvent* event)
{
    // A click only flips the check mark: no selection, no dragging.
    if (event->button() == Qt::LeftButton)
        FlipAt(event->position().toPoint());
    else
        QListView::mousePressEvent(event);
}

void CSelectImagesCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The second click of a quick pair flips again, so no click is ever lost.
    if (event->button() == Qt::LeftButton)
        FlipAt(event->position().toPoint());
    else
        QListView::mouseDoubleClickEvent(event);
}

void CSelectImagesCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class never saw the left press, so it is not given the matching release either.
    if (event->button() != Qt::LeftButton) QListView::mouseReleaseEvent(event);
}

void CSelectImagesCtrl::mouseMoveEvent(QMouseEvent* event)
{
    // Moves with the left button held are withheld, while plain hovering still reaches the base
    // class.
    if (!(event->buttons() & Qt::LeftButton)) QListView::mouseMoveEvent(event);
}

// ---------------------------------------------------------------------------------------------

CSelectImagesDlg::CSelectImagesDlg(QWidget* parent, ITransferer* pictureSource)
    : CResizableDlg(IDD_SELECT_IMAGES, parent),
      m_header(nullptr),
      m_thumbnails(new CSelectImagesCtrl(this)),
      m_days(new QListWidget(this)),
      m_pictureSource(pictureSource)
{
    SetControlId(m_thumbnails, IDC_SELECT_IMAGES_LIST);
    SetControlId(m_days, IDC_DAY_LIST);
    m_days->setFixedWidth(kDayListWidth);
    // Leaves room for about three thumbnails across and two down.
    m_thumbnails->setMinimumSize(3 * (CSelectImagesCtrl::kThumbnailSize + 30),
                                 2 * (CSelectImagesCtrl::kThumbnailSize + 40));

    auto* dayLabel = new QLabel(this);
    SetControlId(dayLabel, IDC_DAY_LIST_LABEL);
    dayLabel->setBuddy(m_days);
    auto* selectAll = new QPushButton(this);
    SetControlId(selectAll, IDC_SELECT_ALL);
    auto* selectNone = new QPushButton(this);
    SetControlId(selectNone, IDC_SELECT_NONE);
    auto* deselectOther = new QPushButton(this);
    SetControlId(deselectOther, IDC_DESELECT_OTHER_FILES);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    SetControlId(ok, 1);
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetControlId(cancel, 2);
    // Only OK answers the Enter key; otherwise a focused button of this row would take over as the
    // default.
    for (QPushButton* button : {selectAll, selectNone, deselectOther, cancel})
        button->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    auto* lists = new QHBoxLayout;
    lists->addWidget(m_thumbnails, 1);
    auto* dayColumn = new QVBoxLayout;
    dayColumn->addWidget(dayLabel);
    dayColumn->addWidget(m_days, 1);
    lists->addLayout(dayColumn);
    layout->addLayout(lists, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(selectAll);
    buttons->addWidget(selectNone);
    buttons->addWidget(deselectOther);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    ApplyDialogTexts(this, IDD_SELECT_IMAGES);

    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(selectAll, &QPushButton::clicked, this, [this] { SetAllSelected(true); });
    connect(selectNone, &QPushButton::clicked, this, [this] { SetAllSelected(false); });
    connect(deselectOther, &QPushButton::clicked, this, [this] { DeselectOtherFiles(); });
    connect(m_thumbnails, &CSelectImagesCtrl::PictureFlipped, this, [this] { UpdateDayChecks(); });
    // This signal also fires when the code itself sets a box, which is why m_settingDayChecks
    // exists.
    connect(m_days, &QListWidget::itemChanged, this,
            [this](QListWidgetItem* item) { OnDayChanged(item); });
    // Sets the boxes again from the pictures' flags, which a double click on an entry does not
    // itself change here.
    connect(m_days, &QListWidget::itemDoubleClicked, this, [this] { UpdateDayChecks(); });

    const QColor window = WindowColor(m_thumbnails);
    m_moviePlaceholder = LoadPlaceholder(IDR_MOVIE_PLACEHOLDER, window);
    m_filePlaceholder = LoadPlaceholder(IDR_FILE_PLACEHOLDER, window);

    SetPlacementKey("General", "Select Images Placement");
}

CSelectImagesDlg::~CSelectImagesDlg() = default;

// Puts the set-up off until the first show, because the caller fills the picture list between
// constructing the dialog and running it. Showing it again later does not build the lists a second
// time.
void CSelectImagesDlg::setVisible(bool visible)
{
    if (visible && !m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    CResizableDlg::setVisible(visible);
}

void CSelectImagesDlg::OnInitDialog()
{
    auto header = std::make_unique<CDialogHeader>();
    // If the header is not added, the unique_ptr deletes it and m_header stays null.
    if (AddDialogHeader(this, header.get(), IDI_SELECT_IMAGES, -1, IDS_SELECT_IMAGES_DESCRIPTION))
        m_header = header.release();  // now a child of the dialog
    setWindowIcon(ResIcon(IDI_DIALOG_HEADER_DEFAULT));

    m_thumbnails->SetPictureSource(m_pictureSource);
    m_thumbnails->SetPlaceholders(m_moviePlaceholder, m_filePlaceholder);
    // Only the list's items point into m_images, which keeps its size from here on.
    m_dayStates.clear();
    // Here the map only gathers which days occur. The state stored is provisional, and a picture
    // refused as a duplicate adds no day.
    for (TransferItem& picture : m_images)
        if (m_thumbnails->AddPicture(&picture))
            m_dayStates.emplace(DayOfPicture(picture.date), DayAllSelected);
    m_thumbnails->SortPictures();

    m_settingDayChecks = true;
    m_days->clear();
    for (const auto& [day, state] : m_dayStates) {
        auto* item = new QListWidgetItem(DayText(day));
        item->setData(Qt::UserRole, DayData(day));
        // Without the user-tristate flag, a click switches a box between ticked and empty; the
        // partly ticked look is set by code only.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        m_days->addItem(item);
    }
    m_settingDayChecks = false;
    // The boxes show the flags as the caller handed them over, even when not all are set.
    UpdateDayChecks();
}

// Returns null when the list has no entry for the day, which callers must check.
QListWidgetItem* CSelectImagesDlg::DayItem(const PictureDay& day) const
{
    for (int row = 0; row < m_days->count(); ++row)
        if (DayFromItem(m_days->item(row)) == day) return m_days->item(row);
    return nullptr;
}

void CSelectImagesDlg::UpdateDayChecks()
{
    // The states are counted anew from the flags each time rather than adjusted, so the boxes
    // can't drift away from the pictures.
    m_dayStates = ComputeDayStates(m_images);
    // Setting a check state emits itemChanged at once. Without the guard, OnDayChanged would run
    // in the middle of this loop as if the user had clicked.
    m_settingDayChecks = true;
    for (const auto& [day, state] : m_dayStates)
        if (QListWidgetItem* item = DayItem(day)) item->setCheckState(CheckStateOf(state));
    m_settingDayChecks = false;
}

void CSelectImagesDlg::OnDayChanged(QListWidgetItem* item)
{
    if (m_settingDayChecks || !item) return;
    const PictureDay day = DayFromItem(item);
    const auto found = m_dayStates.find(day);
    // A day that isn't in the map is treated as having nothing selected.
    const int oldState = found != m_dayStates.end() ? found->second : DayNoneSelected;
    // Changes other than the user's click on the box leave the day alone.
    if (item->checkState() == CheckStateOf(oldState)) return;

    // A ticked or partly ticked day is cleared; an empty one is ticked whole.
    DayStates newStates = m_dayStates;
    // A click on a partly ticked box makes Qt tick it, yet the day is to be cleared: the old state
    // is some, so the new one is none and the box is then set to empty.
    newStates[day] = oldState == DayNoneSelected ? DayAllSelected : DayNoneSelected;
    m_settingDayChecks = true;
    // Replaces what Qt's own toggle left in the box. This fires itemChanged again, so the guard is
    // held around it.
    item->setCheckState(CheckStateOf(newStates[day]));
    m_settingDayChecks = false;
    // The two maps differ in this one day, so the pictures of other days keep their flags. The old
    // states are needed here and may be replaced only afterwards.
    ApplyDayStates(m_images, m_dayStates, newStates);
    m_thumbnails->RefreshChecks();
    m_dayStates = std::move(newStates);
}

void CSelectImagesDlg::SetAllSelected(bool selected)
{
    for (TransferItem& picture : m_images) picture.selected = selected;
    AfterSelectionChange();
}

void CSelectImagesDlg::DeselectOtherFiles()
{
    // Only takes marks away: pictures and videos keep the flag they have, and those already
    // unticked stay so.
    for (TransferItem& picture : m_images)
        if (!IsImageFile(picture.source) && !IsVideoFile(picture.source)) picture.selected = false;
    AfterSelectionChange();
}

// Brings both views in line after the flags were changed in bulk. Code that writes flags directly
// has to call this, as nothing watches them.
void CSelectImagesDlg::AfterSelectionChange()
{
    m_thumbnails->RefreshChecks();
    UpdateDayChecks();
}

// Works on a copy, so after Cancel the caller's list is untouched. After OK it receives the full
// list, unselected pictures included, and has to look at the selected flags itself.
bool SelectPicturesToDownload(QWidget* parent, TransferItemList& files, ITransferer* pictureSource)
{
    CSelectImagesDlg dialog(parent, pictureSource);
    // Must happen before exec, since the first show takes pointers to the elements of this list.
    dialog.Images() = files;
    if (dialog.exec() != QDialog::Accepted) return false;
    files = dialog.Images();
    return true;
}
