/*
 * Shows a folder's items as a scrolling grid of thumbnails and turns mouse and keyboard input into
 * selection, band, drag, open and rename actions. Arrange sorts the shared item list and writes a
 * cell, picture rectangle and caption height into the items in content coordinates; painting, hit
 * tests and selection read these back, shifted by the scroll position. LoadThumbnail takes a
 * picture from its caller, the catalogue or the file, publishes it under the list's lock, puts it
 * into the cache and has OnThumbnailReady refresh the cell on the UI thread. Painting copies item
 * state under that lock, then finds names, marks and pictures without it. A layout must exist
 * before an item can be hit, drawn or scrolled to.
 */
#include "main/browser/ui/ImageStrip.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "framework/FileUtils.h"
#include "framework/ResourceUi.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImageQt.h"
#include "main/browser/BrowserHost.h"
#include "main/browser/BrowserOptions.h"
#include "main/browser/ui/ImageStripTip.h"
#include "main/browser/ui/TypeIcons.h"
#include "main/catalogue/CatalogueAccess.h"
#include "platform/Resources.h"

namespace {

constexpr int kScrollBarId = 1000;
// Mark pictures of the language library, the movie icon, and the program's own folder and
// parent pictures.
constexpr uint32_t kClipboardMarkId = 3041;
constexpr uint32_t kCutMarkId = 3042;
constexpr uint32_t kAlbumMarkId = 3048;
constexpr uint32_t kMovieIconId = 558;
constexpr uint32_t kFolderPictureId = 405;
constexpr uint32_t kParentPictureId = 406;
// The movie icon's corner lies this far from the cell's right and bottom edges.
constexpr int kMovieIconInset = 34;
// Thumbnails kept decoded at least; a screenful more is added when cells are small.
constexpr size_t kMinDecodedThumbnails = 300;
// The longest a paint spends decoding kept thumbnails before leaving the rest to the next one.
constexpr qint64 kPaintDecodeBudgetMs = 12;

// The placer in Arrange, the scrolling shortcut, the drag picture and the resize check all take
// the bar's width from here, so they agree on how much of the window belongs to cells.
int ScrollBarWidth(const QWidget* widget)
{
    return widget->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, widget);
}

// c - c/4 per channel: a frame a little darker than the background.
QColor Darker(const QColor& c)
{
    // The division is an integer one, so 255 becomes 255 - 63 = 192 and 200 becomes 150. The alpha
    // of the argument is not carried over: the result is opaque.
    return QColor(c.red() - c.red() / 4, c.green() - c.green() / 4, c.blue() - c.blue() / 4);
}

// c + (255 - c) / k per channel.
QColor Lighter(const QColor& c, double k)
{
    // A larger k changes the colour less. A channel of 100 becomes 177 for k = 2, 151 for k = 3
    // and 203 for k = 1.5, the fraction being cut off each time. The result is opaque.
    return QColor(c.red() + int((255 - c.red()) / k), c.green() + int((255 - c.green()) / k),
                  c.blue() + int((255 - c.blue()) / k));
}

QImage LoadOwnPicture(uint32_t id)
{
    // A missing module, a missing resource and a failed load all give a null picture.
    // FolderPicture relies on that to fall back to DesktopFolderPicture.
    const auto module = platform::OwnResources();
    if (!module || !module->Find(platform::ResId("TIFF"), id)) return {};
    CqvImageLoader loader;
    std::unique_ptr<CqvImage> image(loader.LoadFromResource(id, platform::ResId("TIFF"), *module));
    return image ? ToQImage(*image).convertToFormat(QImage::Format_ARGB32) : QImage();
}

// The size of the program's own folder pictures, which a stand-in takes too.
constexpr int kFolderPictureWidth = 96;
constexpr int kFolderPictureHeight = 80;

// A stand-in for a folder picture missing from the program's resources: the desktop theme's
// folder icon, or else the style's own, which is built into the toolkit and always there, so
// that folders never show as empty cells.
QImage DesktopFolderPicture(const QWidget* widget, bool parent)
{
    // The parent item has no icon of its own in the themes; the style's "to parent" icon is a
    // folder with an arrow up.
    QIcon icon = parent ? QIcon() : QIcon::fromTheme(QStringLiteral("folder"));
    if (icon.isNull())
        icon = widget->style()->standardIcon(
            parent ? QStyle::SP_FileDialogToParent : QStyle::SP_DirIcon, nullptr, widget);
    // The icon is asked for as a square of the picture's height, and a theme may return something
    // smaller, so the result is scaled below.
    const QPixmap pixmap = icon.pixmap(QSize(kFolderPictureHeight, kFolderPictureHeight));
    if (pixmap.isNull()) return {};
    QImage picture(kFolderPictureWidth, kFolderPictureHeight, QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    const QImage drawn = pixmap.toImage();
    // The icon is fitted into the 96 x 80 picture with its proportions kept and then centred. A 48
    // x 48 icon grows to 80 x 80 and is drawn at x = (96 - 80) / 2 = 8, y = 0, with transparent
    // strips left and right of it.
    const QSize size = drawn.size().scaled(picture.size(), Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(
        QRect(QPoint((picture.width() - size.width()) / 2, (picture.height() - size.height()) / 2),
              size),
        drawn);
    return picture;
}

// The picture blended half-way with the lightened highlight colour, alpha kept.
QImage Tinted(const QImage& picture, const QColor& highlight)
{
    if (picture.isNull()) return {};
    const QColor light = Lighter(highlight, 2);
    // The loop below reads the lines as QRgb values, which holds for this 32-bit format without
    // premultiplied alpha. The argument stays as it was, because scanLine detaches shared pixel
    // data before it is written.
    QImage tinted = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < tinted.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(tinted.scanLine(y));
        for (int x = 0; x < tinted.width(); ++x) {
            const QRgb p = line[x];
            // A channel of 100 under a highlight channel of 0 gives (100 + 127) / 2 = 113, since
            // Lighter has raised the 0 to 127 first.
            line[x] = qRgba((qRed(p) + light.red()) / 2, (qGreen(p) + light.green()) / 2,
                            (qBlue(p) + light.blue()) / 2, qAlpha(p));
        }
    }
    return tinted;
}

}  // namespace

// What painting needs of one item, copied under the list's lock.
struct CImageStrip::DrawItem
{
    // Shared ownership keeps the item alive while it is painted, even if it leaves the list after
    // the lock was released.
    Item item;
    std::string name;
    // Both rectangles are in content coordinates; PaintItem adds the offset that brings them into
    // the window or into a drag picture.
    QRect cell;
    QRect picture;
    int captionHeight = 0;
    bool selected = false;
    bool problem = false;
    bool folder = false;
    bool parent = false;
    bool video = false;
    bool dropTarget = false;
    // QImage shares its pixels, so copying these pictures while the lock is held costs no pixel
    // copy. A null thumbnail here may still be filled in from the cache by CompleteDrawItem.
    QImage thumbnail;
    QImage icon;
    QImage iconSelected;
    int mark = 0;  // 0 none, 1 clipboard, 2 cut, 3 album
    // Its picture is still compressed and comes with the next paint.
    bool pending = false;
};

CImageStrip::CImageStrip(CThumbnailList* thumbnails, QWidget* parent)
    : QWidget(parent), CImageView(thumbnails), m_cache(kMinDecodedThumbnails)
{
    // Qt no longer clears the background with this attribute, so paintEvent has to fill the whole
    // exposed area itself, which it does first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, Qt sends moves only while a button is down, and the tooltip code in
    // mouseMoveEvent would not hear of a hovering pointer.
    setMouseTracking(true);
    UseDesktopTypeIcons();
    // The order matters: binding ties the options to the members, loading fills them, and
    // ApplySettings then replaces unusable sizes and derives the working values. The tip and the
    // caption font below are set up from the results.
    BindSettings();
    m_settings.Load();
    ApplySettings();

    m_clipboardMark = ResBitmap(kClipboardMarkId);
    m_cutMark = ResBitmap(kCutMarkId);
    m_albumMark = ResBitmap(kAlbumMarkId);
    m_movieIcon = ResIconPixmap(kMovieIconId, 32);

    m_hoverDelay = style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, this);
    if (m_hoverDelay <= 0) m_hoverDelay = 700;
    m_pScrollBar = new QScrollBar(Qt::Vertical, this);
    SetControlId(m_pScrollBar, kScrollBarId);
    // The bar stays disabled with an empty range until the first layout gives UpdateScrollBar a
    // content height.
    m_pScrollBar->setEnabled(false);
    m_pScrollBar->setRange(0, 0);
    connect(m_pScrollBar, &QScrollBar::valueChanged, this,
            [this](int value) { OnScrollValueChanged(value); });
    m_pScrollBar->show();

    m_pTip = std::make_unique<CImageStripTip>(this);
    // The tip finds items through the grid's own hit test, with the parent item included, so both
    // agree on what lies under the pointer.
    m_pTip->SetHitTest([this](const QPoint& point) { return HitTest(point, true); });
    m_pTip->SetShowTooltips(m_bShowTooltips, m_hoverDelay);
    CreateCaptionFont();
}

CImageStrip::~CImageStrip()
{
    StopMonitoring();
    // A worker that overran the stop may still be in LoadThumbnail, which uses this grid's
    // members: it must end before they go.
    JoinWorkers();
    if (m_pTip) m_pTip->HideTip();
    // Written once the workers have been joined, while the members bound to the settings still
    // exist.
    m_settings.Save();
}

void CImageStrip::SetBrowser(IImageBrowser* browser)
{
    CImageView::SetBrowser(browser);
    m_pTip->SetBrowser(browser);
}

// Ties options to members in one place, so that Load and Save move the same set. The display size
// is among them, which is how a zoom level outlives the window.
void CImageStrip::BindSettings()
{
    Bind(m_settings, BrowserOptions::kShowFileNames, &m_bShowFileNames);
    Bind(m_settings, BrowserOptions::kUseExifThumbnail, &m_bUseExifThumbnail);
    Bind(m_settings, BrowserViewOptions::kDisplaySize, &m_displaySize);
    Bind(m_settings, BrowserViewOptions::kThumbnailSize, &m_thumbnailSize);
    Bind(m_settings, BrowserOptions::kShowTooltips, &m_bShowTooltips);
    Bind(m_settings, BrowserViewOptions::kProportionalThumb, &m_bProportionalThumb);
    Bind(m_settings, BrowserOptions::kEnlargeSmall, &m_bEnlargeSmall);
    Bind(m_settings, BrowserOptions::kFramedThumbnails, &m_bFramedThumbnails);
    Bind(m_settings, BrowserViewOptions::kSortOrder, &m_sortOrder);
}

void CImageStrip::ApplySettings()
{
    // A hand-edited value that makes no grid falls back to the default.
    if (!InRange(BrowserViewOptions::kThumbnailSize, m_thumbnailSize))
        m_thumbnailSize = BrowserViewOptions::kThumbnailSize.defaultValue;
    if (!InRange(BrowserViewOptions::kDisplaySize, m_displaySize))
        m_displaySize = BrowserViewOptions::kDisplaySize.defaultValue;
    // Cells are square. The copies after it are what LoadThumbnail works with on its thread, in
    // place of the bound settings.
    m_cellHeight = m_displaySize;
    m_workSize = m_thumbnailSize;
    m_workUseExif = m_bUseExifThumbnail;
}

GridMetrics CImageStrip::Metrics() const
{
    // A snapshot of the sizes and flags the grid arithmetic depends on. Take a new one after
    // changing any of these members; one taken earlier keeps the old values.
    GridMetrics metrics;
    metrics.displaySize = m_displaySize;
    metrics.cellHeight = m_cellHeight;
    metrics.captionLineHeight = m_captionLineHeight;
    metrics.showFileNames = m_bShowFileNames;
    metrics.enlargeSmall = m_bEnlargeSmall;
    return metrics;
}

void CImageStrip::CreateCaptionFont()
{
    m_captionFont = font();
    const double points = m_captionFont.pointSizeF();
    // A font given in pixels has no point size: the line of an 8-point font then.
    m_captionLineHeight = points > 0 ? CaptionLineHeight(points) : CaptionLineHeight(8);
    // What was measured with the old font no longer holds.
    m_captionHeights.clear();
    m_charAdvances.clear();
}

// Returns the height in pixels that the item's caption needs at the present cell width. The cache
// is keyed by displayed name, so items with equal names share an entry. It changes inside a const
// method and has no lock of its own; its callers, Arrange and OnThumbnailReady, run on the UI
// thread.
int CImageStrip::MeasureCaption(const CThumbnail& item, const QFontMetrics& metrics) const
{
    const std::string display = GetDisplayName(item.m_path);
    // Measured names are remembered for the current font and cell width: arranging a large
    // folder again (at the end of a pass, after a resize) measures nothing twice.
    if (m_measuredWidth != m_displaySize) {
        m_captionHeights.clear();
        m_measuredWidth = m_displaySize;
    }
    const auto known = m_captionHeights.find(display);
    if (known != m_captionHeights.end()) return known->second;
    const int height = MeasureText(QString::fromStdString(display), metrics);
    m_captionHeights.emplace(display, height);
    return height;
}

bool CImageStrip::SurelyFitsOneLine(const QString& name) const
{
    // Shaping a name costs microseconds, which a folder of ten thousand names turns into a
    // frozen window. A name of Latin letters is at most as wide as its letters' own advances
    // added up plus what kerning can add, so when that sum leaves room the name fits. Other
    // scripts, whose shaping may join or reorder letters, are always measured.
    constexpr ushort kLastSimpleChar = 0x02ff;
    constexpr qreal kKerningRoom = 4;
    // One entry per character code from 0 to 0x02ff, filled as characters turn up; -1 marks one
    // not measured yet. CreateCaptionFont empties the table, so advances of an old font are not
    // mixed with those of a new one.
    if (m_charAdvances.empty()) m_charAdvances.assign(kLastSimpleChar + 1, -1);
    const QFontMetricsF metrics(m_captionFont);
    qreal width = 0;
    for (const QChar c : name) {
        const ushort code = c.unicode();
        // Control characters may be drawn as boxes wider than their advance.
        if (code > kLastSimpleChar || code < 0x20 || (code >= 0x7f && code < 0xa0) ||
            c.category() == QChar::Mark_NonSpacing)
            return false;
        qreal& advance = m_charAdvances[code];
        if (advance < 0) advance = metrics.horizontalAdvance(c);
        width += advance;
        // With cells 120 wide, letters adding up to 116 still pass (116 + 4 = 120), while 117 do
        // not. A false result does not mean the name is too wide, merely that MeasureText has to
        // measure it.
        if (width + kKerningRoom > m_displaySize) return false;
    }
    return true;
}

// A name with a line break takes the slow path even if it is short: the break is a control
// character, which SurelyFitsOneLine refuses, and the second test excludes it by name.
int CImageStrip::MeasureText(const QString& name, const QFontMetrics& metrics) const
{
    // Most names fit on one line; measuring the wrapped text is needed only for the others.
    if (SurelyFitsOneLine(name) ||
        (metrics.horizontalAdvance(name) <= m_displaySize && !name.contains(QChar('\n'))))
        return metrics.height();
    return metrics
        .boundingRect(QRect(0, 0, m_displaySize, 1000), Qt::AlignHCenter | Qt::TextWordWrap, name)
        .height();
}

void CImageStrip::SetSortOrder(int order)
{
    // Order 1 sorts by date; any other value sorts by name, as Arrange reads it. Arrange also
    // tells the browser if the order of the items changed.
    m_sortOrder = order;
    Arrange(true);
}

int CImageStrip::GetSortOrder() const { return m_sortOrder; }

void CImageStrip::ZoomIn(int step)
{
    if (!CanZoomIn(m_displaySize, step, m_thumbnailSize)) return;
    HideTip();
    // The first visible item and its offset are taken before the cells change size and restored
    // after the new layout, so the same pictures stay in view. Arrange is told not to repaint,
    // since the update at the end covers both the layout and the scrolling.
    int offset = 0;
    const Item first = GetFirstVisibleItem(offset);
    m_displaySize += step;
    Arrange(false);
    ScrollToItem(first, offset);
    update();
}

void CImageStrip::ZoomOut(int step)
{
    // Steps beyond the limit are refused as a whole, not shortened. The rest mirrors ZoomIn,
    // including taking the first visible item before the size changes.
    if (!CanZoomOut(m_displaySize, step)) return;
    HideTip();
    int offset = 0;
    const Item first = GetFirstVisibleItem(offset);
    m_displaySize -= step;
    Arrange(false);
    ScrollToItem(first, offset);
    update();
}

void CImageStrip::SetFocusItem(const std::string& path)
{
    // The anchor is where a later Shift click or Shift arrow starts from. The keyboard offset is
    // measured from the anchor, so a new anchor has to reset it.
    m_strAnchor = path;
    m_keyboardOffset = QPoint();
}

void CImageStrip::HideTip()
{
    if (m_pTip && m_pTip->IsTipVisible()) {
        m_pTip->HideTip();
        update();
    } else if (m_pTip) {
        // Stops the hover timer as well.
        m_pTip->HideTip();
    }
}

int CImageStrip::GetScrollPosition() const
{
    // While the content fits the window the position counts as 0, so that content and window
    // coordinates coincide. UpdateScrollBar sets the flag this depends on.
    if (!m_pScrollBar || !m_scrollingEnabled) return 0;
    return m_pScrollBar->value();
}

void CImageStrip::ScrollTo(int position)
{
    if (!m_scrollingEnabled) return;
    // Callers may pass positions outside the range, such as a negative one from an item near the
    // top. A changed value arrives in OnScrollValueChanged through the bar's signal, which does
    // the repainting; an unchanged one sends no signal.
    m_pScrollBar->setValue(std::clamp(position, 0, m_pScrollBar->maximum()));
}

QScrollBar* CImageStrip::GetScrollBar() { return m_pScrollBar; }

bool CImageStrip::IsShown(const CThumbnail& item, bool withParent) const
{
    // The parent item is tested before the general folder case, so that withParent can leave it
    // out while ordinary folders remain.
    if (item.IsParentItem()) return withParent && GetShowFolders();
    if (item.IsFolder()) return GetShowFolders();
    // Setting 2 admits every kind of file, 1 admits images and videos, and anything else admits
    // images alone.
    switch (GetShowWhat()) {
        case 2:
            return true;
        case 1:
            return item.m_kind == CThumbnail::kImage || item.m_kind == CThumbnail::kVideo;
        default:
            return item.m_kind == CThumbnail::kImage;
    }
}

bool CImageStrip::IsPlaced(const CThumbnail& item) const
{
    // Arrange gives a hidden folder column -1 and an empty cell. Code that uses an item's geometry
    // asks here first, since such an item has no position in the grid.
    return item.m_column >= 0 && !item.m_cellRect.isEmpty();
}

QSize CImageStrip::ThumbnailSizeOf(const Item& item) const
{
    // The cache is asked first because ReleaseDropped may have emptied the item's own picture
    // while the cache still knows its size. Without that, the picture rectangle would change
    // whenever a decoded picture was let go.
    const QSize kept = m_cache.Size(item);
    if (!kept.isEmpty()) return kept;
    return item->m_picture.size();
}

QRect CImageStrip::PictureRectOf(const Item& item, const QRect& cell) const
{
    // The caller holds the list's lock, as the item's icon and information are read here. The
    // result is centred in the given cell and in the same coordinates as that cell.
    GridItemShape shape;
    shape.isFolder = item->IsFolder();
    shape.isParent = item->IsParentItem();
    // A folder's picture is the shared folder picture, never a thumbnail of its own.
    if (!shape.isFolder) shape.thumbnail = ThumbnailSizeOf(item);
    shape.hasLargeIcon = !item->GetIcon(false, false).isNull();
    shape.infoWidth = item->m_info.width;
    shape.infoHeight = item->m_info.height;
    // FolderPicture loads its pictures on first use and so cannot be const, hence the casts.
    const QSize size = GridPictureSize(
        Metrics(), shape, const_cast<CImageStrip*>(this)->FolderPicture(false, false).size(),
        const_cast<CImageStrip*>(this)->FolderPicture(true, false).size());
    return CentreInCell(cell, size);
}

const QImage& CImageStrip::FolderPicture(bool parent, bool selected)
{
    if (!m_folderPicturesLoaded) {
        // Set before loading, so that a picture that could not be loaded is not tried again at
        // each call.
        m_folderPicturesLoaded = true;
        m_folderPictures[0] = LoadOwnPicture(kFolderPictureId);
        m_folderPictures[1] = LoadOwnPicture(kParentPictureId);
        for (int kind = 0; kind < 2; ++kind)
            if (m_folderPictures[kind].isNull())
                m_folderPictures[kind] = DesktopFolderPicture(this, kind == 1);
    }
    // Slots 0 and 1 hold the plain folder and parent pictures, 2 and 3 their selected forms. A
    // selected parent gives 1 + 2 = 3 and is tinted from slot 3 - 2 = 1. The tint is made on first
    // use and made again after a palette change empties the slot.
    const int index = (parent ? 1 : 0) + (selected ? 2 : 0);
    if (selected && m_folderPictures[index].isNull())
        m_folderPictures[index] =
            Tinted(m_folderPictures[index - 2], palette().color(QPalette::Highlight));
    return m_folderPictures[index];
}

// Sorts the list, gives the shown items their places and derives the scroll range and cache size
// from the result. A call from another thread is posted to the UI thread and returns before the
// layout is done.
void CImageStrip::Arrange(bool redraw)
{
    if (QThread::currentThread() != thread()) {
        PostToView([this, redraw] { Arrange(redraw); });
        return;
    }
    m_cellHeight = m_displaySize;
    const GridMetrics metrics = Metrics();
    CGridPlacer placer(metrics, width(), ScrollBarWidth(this));
    const QFontMetrics fontMetrics(m_captionFont);
    const bool showFolders = GetShowFolders();
    // Loaded before the lock: the folder pictures' sizes take part in placing.
    (void)FolderPicture(false, false);
    bool reordered = false;
    {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        // Places follow the list's order, so the sort comes first, under the same lock as the
        // placing. Otherwise another thread could see cells that do not match the order.
        reordered = m_pThumbnails->Sort(m_sortOrder == 1 ? LessByDate : LessByName);
        for (const Item& item : m_pThumbnails->ItemsLocked()) {
            if (item->IsFolder() && !showFolders) {
                // A hidden folder takes no place from the placer, so the items after it close up.
                // Its old rectangles are cleared, or it would still be found and painted at its
                // former position.
                item->m_column = item->m_row = -1;
                item->m_cellRect = item->m_pictureRect = QRect();
                continue;
            }
            const GridPlace place = placer.Next();
            item->m_column = place.column;
            item->m_row = place.row;
            item->m_cellRect = place.cell;
            item->m_pictureRect = PictureRectOf(item, place.cell);
            item->m_captionHeight = MeasureCaption(*item, fontMetrics);
        }
    }
    m_lastColumn = placer.LastColumn();
    m_lastRow = placer.LastRow();
    m_contentHeight = placer.ContentHeight();
    // Enough decoded thumbnails for two screens of cells, so that painting never decodes the
    // same picture twice while scrolling back and forth.
    const int perRow = m_lastColumn + 1;
    // The two extra rows allow for partly visible ones, and the max keeps the division from a zero
    // row height. A window 800 high with rows of 40 has 800 / 40 + 2 = 22 rows; with 20 cells in a
    // row that makes 2 * 20 * 22 = 880 pictures. With 5 rather than 20 cells the 220 would be
    // raised to 300.
    const int rowsPerScreen = height() / std::max(1, GridRowHeight(metrics)) + 2;
    CThumbnailCache::Dropped dropped;
    m_cache.SetDecodedCapacity(std::max(kMinDecodedThumbnails, size_t(2 * perRow * rowsPerScreen)),
                               &dropped);
    // A smaller capacity may push pictures out of the cache, and the items' own references to them
    // must go too before the memory is freed.
    ReleaseDropped(dropped);
    UpdateScrollBar();
    // Painted when the event loop next turns: laying out and painting a large folder in one
    // go would hold up the window twice as long.
    if (redraw) update();
    // The browser hears of a new order once the lock is released and the layout, scroll range and
    // cache size are in place, so what it asks of the grid in return matches the new order.
    if (reordered && m_pBrowser) m_pBrowser->OnItemsReordered();
}

void CImageStrip::UpdateScrollBar()
{
    const GridScrollRange range =
        ComputeScrollRange(m_contentHeight, height(), m_bProportionalThumb);
    // Changing the range can change the value, and OnScrollValueChanged would then shift the
    // window's old pixels. With the signal blocked, the position and the published band have to be
    // brought up to date by hand below.
    const QSignalBlocker block(m_pScrollBar);
    if (!range.enabled) {
        m_scrollingEnabled = false;
        m_pScrollBar->setRange(0, 0);
        m_pScrollBar->setEnabled(false);
    } else {
        m_scrollingEnabled = true;
        m_pScrollBar->setEnabled(true);
        m_pScrollBar->setRange(0, range.largest);
        // Qt draws the slider in proportion to the page step. A page of the window's height makes
        // it show the visible share of the content; otherwise a page is one grid line.
        m_pScrollBar->setPageStep(m_bProportionalThumb ? height() : GridLineHeight(Metrics()));
        m_pScrollBar->setSingleStep(GridLineHeight(Metrics()));
    }
    // Read after the enabled flag has been set, because GetScrollPosition returns 0 for a disabled
    // bar whatever its value.
    m_scrollPosition = GetScrollPosition();
    PublishVisibleBand(m_scrollPosition, height());
    m_pScrollBar->update();
}

void CImageStrip::OnScrollValueChanged(int value)
{
    // The tip belongs to the item that was under the pointer, which is about to move away.
    HideTip();
    const int old = m_scrollPosition;
    m_scrollPosition = value;
    PublishVisibleBand(value, height());
    const int dy = old - value;
    // A small move shifts the content and paints only the uncovered strip.
    if (std::abs(dy) < height() && updatesEnabled())
        scroll(0, dy, QRect(0, 0, width() - ScrollBarWidth(this), height()));
    else
        update();
}

bool CImageStrip::IsItemVisible(const Item& item)
{
    if (!item) return false;
    const CThumbnailList::Lock lock = m_pThumbnails->Hold();
    if (!IsPlaced(*item)) return false;
    // The caption counts too: an item whose picture is in view but whose caption is cut off at the
    // bottom is not visible here.
    const QRect r = CellWithCaption(item->m_cellRect, item->m_captionHeight);
    const int top = GetScrollPosition();
    return r.top() >= top && r.top() + r.height() <= top + height();
}

CImageStrip::Item CImageStrip::GetFirstVisibleItem(int& offset)
{
    offset = 0;
    const int top = GetScrollPosition();
    const CThumbnailList::Lock lock = m_pThumbnails->Hold();
    for (const Item& item : m_pThumbnails->ItemsLocked()) {
        if (!IsPlaced(*item)) continue;
        const QRect r = CellWithCaption(item->m_cellRect, item->m_captionHeight);
        if (r.top() + r.height() >= top) {
            // Negative when the cell starts above the window: a top of 450 at scroll position 500
            // gives -50. ScrollToItem subtracts the offset, so 450 + 50 leads back to 500, and
            // after a zoom that moved the cell to 540 it leads to 590.
            offset = r.top() - top;
            return item;
        }
    }
    return nullptr;
}

void CImageStrip::ScrollToItem(const Item& item, int offset)
{
    if (!item || !m_scrollingEnabled) return;
    int top = 0;
    {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        top = item->m_cellRect.top();
    }
    // With updates off, OnScrollValueChanged does not shift pixels of the old layout but leaves
    // the painting to the full update below.
    setUpdatesEnabled(false);
    ScrollTo(top - offset);
    setUpdatesEnabled(true);
    update();
    m_pScrollBar->update();
}

void CImageStrip::OnThumbnailsFinished(bool builtAny)
{
    // Dates are known only once the pictures were read. A folder they leave in order (as a
    // camera's usually is) keeps its layout: every cell was brought up to date as its
    // thumbnail came.
    if (builtAny && m_sortOrder == 1) {
        bool ordered = false;
        {
            const CThumbnailList::Lock lock = m_pThumbnails->Hold();
            const CThumbnailList::Items& items = m_pThumbnails->ItemsLocked();
            ordered = std::is_sorted(items.begin(), items.end(), [](const Item& a, const Item& b) {
                return LessByDate(a.get(), b.get());
            });
        }
        // Runs after the block above has released the lock, since Arrange takes it for itself.
        if (!ordered) Arrange(true);
    }
    CImageView::OnThumbnailsFinished(builtAny);
}

void CImageStrip::RemoveAll()
{
    CImageView::RemoveAll();
    // Besides the items, everything that refers to the old folder goes: the anchor and pressed
    // paths, the band, the cached pictures and their scaled copies. A path kept here could
    // otherwise match an item in the next folder.
    m_strAnchor.clear();
    m_strPressed.clear();
    m_keyboardOffset = QPoint();
    m_lastColumn = 0;
    m_lastRow = 0;
    m_band = QRect();
    m_bTracking = false;
    m_cache.Clear();
    m_scaled.clear();
}

// A scaled copy may remain in m_scaled for a while. It does no harm there, as FindScaled compares
// the owner before using an entry.
void CImageStrip::OnItemRemoved(const Item& item) { m_cache.Forget(item); }

QImage CImageStrip::FitThumbnail(const QImage& picture) const
{
    const int side = m_workSize;
    // Areas are compared, not sides. For a side of 160 the limit is 25600 pixels: 200 x 120 has
    // 24000 and is kept although it is wider than 160, while 320 x 240 becomes 160 x 120. The
    // 64-bit products keep large pictures from overflowing.
    if (picture.isNull() || int64_t(side) * side >= int64_t(picture.width()) * picture.height())
        return picture;
    QImage fitted = picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return fitted.convertToFormat(QImage::Format_RGB32);
}

void CImageStrip::ReleaseDropped(const CThumbnailCache::Dropped& dropped)
{
    if (dropped.empty()) return;
    // The item holds a reference to the same decoded picture, so memory is freed only when that
    // goes too. Items that no longer exist are skipped, and a picture decoded again in the
    // meantime is left in place. This takes the list's lock, so it is called after a caller's own
    // lock scope has ended.
    const CThumbnailList::Lock lock = m_pThumbnails->Hold();
    for (const auto& weak : dropped)
        if (const Item item = weak.lock())
            if (!m_cache.IsDecoded(item)) item->m_picture = QImage();
}

// Gets the thumbnail and file information for one path. Slow work such as reading, decoding,
// scaling and compressing happens on local copies without the list's lock, which is taken briefly
// to read the item's state and to publish the result.
void CImageStrip::LoadThumbnail(const std::string& path, const QImage* picture, bool reload)
{
    Item item = m_pThumbnails->Find(path);
    const bool inList = item != nullptr;
    // A file that is not shown (the album window's, a file operation's) gets a private item.
    if (!item) item = CThumbnailList::MakeItem(path, DirectoryExists(path));

    {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        item->m_picture = QImage();
    }
    // Old pictures are dropped from both the item and the cache, so that a changed file is not
    // drawn from the earlier picture.
    m_cache.Forget(item);
    if (reload) {
        // The file is examined through a separate object, so the list's lock is not held during
        // disk access.
        CThumbnail fresh(path, item->IsFolder());
        (void)fresh.LoadInfo();  // a file that cannot be examined keeps empty information
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        item->m_info = fresh.m_info;
        item->m_fileSize = fresh.m_fileSize;
        // Marks the information as unknown, so that the steps below fetch it again from the
        // catalogue or the file rather than keep it as it stands.
        item->m_info.valid = false;
    }

    int kind = 0;
    bool ready = false;
    bool hasIcon = false;
    CThumbnailInfo info;
    {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        kind = item->m_kind;
        ready = item->m_ready;
        hasIcon = !item->GetIcon(false, false).isNull();
        info = item->m_info;
    }
    const auto readFileInfo = [this, &path, &info, &item] {
        // ReadFileInfo fills a private item that starts with what is already known, and the result
        // goes back into the local info. The shared item is untouched until the publishing step.
        CThumbnail scratch(path, item->IsFolder());
        scratch.m_info = info;
        ReadFileInfo(scratch);
        info = scratch.m_info;
    };

    QImage thumbnail;
    // The catalogue's JPEG bytes of a thumbnail taken from it: kept as they are, so that the
    // thumbnail is not encoded again.
    QByteArray jpeg;
    // Other kinds skip this block: they are published with a null thumbnail and the information
    // they already had.
    if (kind == CThumbnail::kImage || kind == CThumbnail::kVideo) {
        int cached = 0;
        // A picture handed in by the caller takes precedence over both the catalogue and the file.
        // As cached stays 0, it is treated as new and is stored below.
        if (picture) {
            thumbnail = *picture;
        } else if (m_pBrowser) {
            const bool infoKnown = info.valid;
            // A null info pointer is passed when the information is already valid, so the
            // catalogue is asked for the picture alone. The flag is then set by hand, because
            // known information need not be read or stored again.
            cached = m_pBrowser->LoadCachedThumbnailJpeg(path, &thumbnail,
                                                         infoKnown ? nullptr : &info, &jpeg);
            if (infoKnown) cached |= kCachedInfo;
        }
        const bool fromCatalogue = (cached & kCachedThumbnail) && !thumbnail.isNull();
        // The bytes are kept only if they also gave a usable picture. Otherwise the picture comes
        // from elsewhere and the cache would hold bytes that do not match it.
        if (!fromCatalogue) jpeg.clear();
        if (!picture && !fromCatalogue)
            thumbnail = BuildThumbnailFromFile(path, m_workSize, m_workUseExif && !reload);
        // An item counts as failed if it has no picture now, was not ready before and has no icon
        // to show instead. In the other cases it goes on and may be published without a thumbnail.
        if (thumbnail.isNull() && !ready && !hasIcon) {
            {
                const CThumbnailList::Lock lock = m_pThumbnails->Hold();
                // Checked under the lock, right before the item changes, so that a pass already
                // asked to stop leaves no failure mark behind.
                if (IsStopRequested()) return;
                item->m_problem = true;
                item->m_ready = true;
            }
            if (inList) {
                AddFailedItem(item);
                RedrawItem(item);
            }
            return;
        }
        bool store = true;
        // Three cases: a catalogue picture with known information leaves nothing to store; a
        // catalogue picture without it has the information read and both stored; a built or given
        // picture is fitted and stored, with the file read for information unless valid dimensions
        // are at hand.
        if (fromCatalogue) {
            if (cached & kCachedInfo)
                store = false;
            else
                readFileInfo();
        } else {
            thumbnail = FitThumbnail(thumbnail);
            if (!(info.valid && info.width > 0 && info.height > 0)) readFileInfo();
        }
        if (store && m_pBrowser)
            (void)m_pBrowser->StoreThumbnail(path, thumbnail.isNull() ? nullptr : &thumbnail,
                                             &info);  // a catalogue that refuses costs nothing
    }
    // For a file outside the list, filling the catalogue was the whole task; there is no cell to
    // refresh and nothing to cache.
    if (!inList) return;

    // Compressed before the lock is taken, since encoding is slow and the UI thread needs the same
    // lock to paint.
    const QByteArray bytes = jpeg.isEmpty() ? CThumbnailCache::Compress(thumbnail) : jpeg;
    {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        // A pass stopped meanwhile publishes nothing: its item may stand in a list no longer
        // shown, and the cache is the new folder's.
        if (IsStopRequested()) return;
        // These four change together under one lock, so that painting does not see a ready item
        // with the old information or problem mark.
        item->m_info = info;
        item->m_picture = thumbnail;
        item->m_problem = false;
        item->m_ready = true;
    }
    // Adding this picture may push others out of the cache; their items give up their references
    // here, outside the lock scope above.
    ReleaseDropped(m_cache.Put(item, thumbnail, bytes));
    if (QThread::currentThread() == thread())
        OnThumbnailReady(item);
    else
        PostToView([this, item] { OnThumbnailReady(item); });
}

void CImageStrip::OnThumbnailReady(const Item& item)
{
    // The picture's size may not have been known when the grid was arranged. Its rectangle and the
    // caption height are worked out again inside the existing cell, so one finished thumbnail
    // needs no new layout.
    QRect area;
    {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        if (!IsPlaced(*item)) return;
        item->m_pictureRect = PictureRectOf(item, item->m_cellRect);
        item->m_captionHeight = MeasureCaption(*item, QFontMetrics(m_captionFont));
        area = item->GetItemRect(GetScrollPosition(), true);
    }
    if (area.intersects(rect())) update(area);
}

QImage CImageStrip::GetThumbnailPicture(const Item& item)
{
    // The cache comes first because it may still hold a picture in compressed form after the item
    // gave up its own. Decoding it can push others out, hence the release. The result may be null
    // if neither has one.
    CThumbnailCache::Dropped dropped;
    QImage picture = m_cache.Get(item, &dropped);
    ReleaseDropped(dropped);
    if (picture.isNull()) {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        picture = item->m_picture;
    }
    return picture;
}

void CImageStrip::RedrawItem(const Item& item)
{
    if (!item) return;
    if (QThread::currentThread() != thread()) {
        // The posted call holds the item by shared ownership, and the position is worked out when
        // it runs, so scrolling in between does no harm.
        PostToView([this, item] { RedrawItem(item); });
        return;
    }
    QRect area;
    {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        if (!IsPlaced(*item)) return;
        area = item->GetItemRect(GetScrollPosition(), true);
    }
    if (area.intersects(rect())) update(area);
}

QRect CImageStrip::RepaintAreaOf(const CThumbnail& item) const
{
    return item.GetItemRect(GetScrollPosition(), true);
}

CImageStrip::Item CImageStrip::HitTest(const QPoint& point, bool withParent) const
{
    // Items keep content coordinates, so a click at y = 30 with the grid scrolled by 500 is looked
    // up at y = 530. The caption counts as part of the cell.
    const QPoint content = point + QPoint(0, GetScrollPosition());
    const CThumbnailList::Lock lock = m_pThumbnails->Hold();
    for (const Item& item : m_pThumbnails->ItemsLocked()) {
        if (!IsPlaced(*item) || !IsShown(*item, withParent)) continue;
        if (CellWithCaption(item->m_cellRect, item->m_captionHeight).contains(content)) return item;
    }
    return nullptr;
}

std::string CImageStrip::GetItemPathAt(const QPoint& point)
{
    const Item item = HitTest(point, true);
    return item ? GetItemPath(*item) : std::string();
}

void CImageStrip::GetEditRect(const Item& item, QRect& rect, int& style)
{
    style = kGridEditStyle;
    // An empty rectangle tells the caller there is nowhere to edit, which is the case for a null
    // item and for one without a place in the grid.
    rect = QRect();
    if (!item) return;
    const CThumbnailList::Lock lock = m_pThumbnails->Hold();
    if (!IsPlaced(*item)) return;
    rect = GridEditRect(item->m_cellRect, item->m_captionHeight, GetScrollPosition(),
                        m_bShowFileNames);
}

void CImageStrip::OnOptionsChanged()
{
    m_settings.Load();
    // The loaded sizes have to be checked and copied before Arrange uses them for the new layout.
    ApplySettings();
    m_pTip->SetShowTooltips(m_bShowTooltips, m_hoverDelay);
    Arrange(true);
}

void CImageStrip::OnSaveOptions() { m_settings.Save(); }

QRect CImageStrip::GetRubberBand() const
{
    if (!m_bTracking || m_band.isEmpty()) return QRect();
    // The band is kept in content coordinates and returned in window coordinates; it is empty
    // unless a band is being drawn.
    return m_band.translated(0, -GetScrollPosition());
}

// ---- painting ----

void CImageStrip::FillHighlight(QPainter& painter, const QRect& rect, bool strong) const
{
    // The strong form is nearer to white (k = 1.5 rather than 3). With alpha 128 about half of
    // what lies underneath shows through.
    QColor colour = Lighter(palette().color(QPalette::Highlight), strong ? 1.5 : 3);
    colour.setAlpha(128);
    painter.fillRect(rect, colour);
}

// Splits the items touching the area into plain and highlighted ones, so that the caller can paint
// the highlighted ones last. The area and the band are in content coordinates.
void CImageStrip::CollectDrawItems(const QRect& contentArea, const QRect& band, bool selectedOnly,
                                   std::vector<DrawItem>& plain,
                                   std::vector<DrawItem>& highlighted) const
{
    const CThumbnailList::Lock lock = m_pThumbnails->Hold();
    for (const Item& item : m_pThumbnails->ItemsLocked()) {
        if (!IsPlaced(*item) || (selectedOnly && !item->m_selected)) continue;
        if (!item->GetItemRect(0, true).intersects(contentArea)) continue;
        DrawItem draw;
        draw.item = item;
        draw.cell = item->m_cellRect;
        draw.picture = item->m_pictureRect;
        draw.captionHeight = item->m_captionHeight;
        draw.selected = item->m_selected;
        draw.problem = item->m_problem;
        draw.folder = item->IsFolder();
        draw.parent = item->IsParentItem();
        draw.video = item->m_kind == CThumbnail::kVideo;
        draw.thumbnail = item->m_picture;
        draw.icon = item->GetIcon(false, false);
        draw.iconSelected = item->GetIcon(false, true);
        bool lit = draw.selected;
        // Previews what releasing the button will do: an item the band touches shows the opposite
        // of its selection mark, so a selected one looks plain. The mark itself changes later, in
        // ToggleItemsInBand.
        if (!band.isEmpty() && !draw.parent && draw.cell.intersects(band)) lit = !lit;
        (lit ? highlighted : plain).push_back(std::move(draw));
    }
}

// Fills in what CollectDrawItems left open and returns false if the picture has to wait for a
// later paint. A null budget means no time limit. The caller passes the collected dropped pictures
// to ReleaseDropped when its items are done.
bool CImageStrip::CompleteDrawItem(DrawItem& draw, const QElapsedTimer* budget,
                                   CThumbnailCache::Dropped& dropped)
{
    const auto inBudget = [budget] { return !budget || budget->elapsed() < kPaintDecodeBudgetMs; };
    draw.name = GetDisplayName(draw.item->m_path);
    if (!draw.folder && draw.thumbnail.isNull() && m_cache.Has(draw.item)) {
        // A picture that is already decoded is fetched even when the time is used up; only the
        // decoding of compressed bytes counts against the budget.
        if (m_cache.IsDecoded(draw.item) || inBudget())
            draw.thumbnail = m_cache.Get(draw.item, &dropped);
        else
            draw.pending = true;
    } else if (!draw.folder && !draw.thumbnail.isNull()) {
        // Marks the picture as recently drawn.
        (void)m_cache.Get(draw.item, &dropped);
    }
    if (!draw.pending && !draw.folder && !draw.thumbnail.isNull()) {
        const QSize size = DrawnPictureRect(draw).size();
        if (size != draw.thumbnail.size() && !size.isEmpty()) {
            // A copy scaled earlier is used whatever the time. Making a new one needs time left,
            // otherwise the item waits, so that paints in a row each add some finished cells.
            QImage scaled = FindScaled(draw.item, draw.thumbnail, size);
            if (scaled.isNull() && inBudget()) scaled = MakeScaled(draw.item, draw.thumbnail, size);
            if (scaled.isNull())
                draw.pending = true;
            else
                draw.thumbnail = scaled;
        }
    }
    const std::string path = GetItemPath(*draw.item);
    draw.dropTarget = !m_strDropTarget.empty() && path == m_strDropTarget;
    if (m_pBrowser) {
        // The clipboard mark wins over the album mark, as an item shows one mark. Hiding the
        // clipboard marks lets the album mark through.
        if (!m_bHideClipboardMarks && m_pBrowser->IsFolderOnClipboard(draw.item->m_path))
            draw.mark = m_pBrowser->IsClipboardCut() ? 2 : 1;
        else if (m_pBrowser->IsInCurrentAlbum(draw.item->m_path))
            draw.mark = 3;
    }
    return !draw.pending;
}

void CImageStrip::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    painter.fillRect(area, palette().color(QPalette::Base));
    painter.setFont(m_captionFont);
    const int scroll = GetScrollPosition();
    const QRect band = m_bTracking ? m_band.normalized() : QRect();

    std::vector<DrawItem> plain;
    std::vector<DrawItem> highlighted;
    CollectDrawItems(area.translated(0, scroll), band, false, plain, highlighted);
    // Names, marks and the pictures themselves are found without the lock: a worker storing a
    // thumbnail is never held up by painting. Pictures kept compressed are decoded within a
    // time budget; the rest follow in the next turn of the event loop, so that a jump to a far
    // part of a large folder never freezes the window.
    CThumbnailCache::Dropped dropped;
    // One clock runs for both lists. The time is checked before a picture is decoded or scaled, so
    // the last one started may run past the limit.
    QElapsedTimer budget;
    budget.start();
    bool deferred = false;
    for (DrawItem& draw : plain) deferred |= !CompleteDrawItem(draw, &budget, dropped);
    for (DrawItem& draw : highlighted) deferred |= !CompleteDrawItem(draw, &budget, dropped);
    ReleaseDropped(dropped);
    // A timer rather than a posted update, so that input and timers get their turn between.
    if (deferred) QTimer::singleShot(1, this, [this] { update(); });

    for (const DrawItem& draw : plain) PaintItem(painter, draw, QPoint(0, -scroll), false);
    // Painted after the plain items, because a highlighted caption can wrap over several lines and
    // must not be covered by its neighbours.
    for (const DrawItem& draw : highlighted) PaintItem(painter, draw, QPoint(0, -scroll), true);

    if (!band.isEmpty()) {
        const QRect r = band.translated(0, -scroll);
        painter.setPen(palette().color(QPalette::Highlight));
        painter.setBrush(Qt::NoBrush);
        // drawRect with a one-pixel pen reaches one pixel beyond the rectangle's size to the right
        // and below, so it is shortened to stay inside. The fill then starts one pixel further in
        // and leaves the outline clear.
        painter.drawRect(r.adjusted(0, 0, -1, -1));
        FillHighlight(painter, r.adjusted(1, 1, -1, -1), true);
    }
}

QImage CImageStrip::MakeDragImage(const QPoint& point, QPoint& hotSpot)
{
    // At most 500 x 500 pixels around the point, kept inside the grid's client area.
    const QRect client(0, 0, std::max(1, width() - ScrollBarWidth(this)), std::max(1, height()));
    // A client area 300 wide gives a half width of 150. Since the picture is no larger than the
    // client area, each of the shifts below brings one edge inside without pushing the opposite
    // edge out.
    const int halfWidth = std::min(250, client.width() / 2);
    const int halfHeight = std::min(250, client.height() / 2);
    QRect image(point.x() - halfWidth, point.y() - halfHeight, 2 * halfWidth, 2 * halfHeight);
    if (image.left() < client.left()) image.moveLeft(client.left());
    if (image.top() < client.top()) image.moveTop(client.top());
    if (image.right() > client.right()) image.moveRight(client.right());
    if (image.bottom() > client.bottom()) image.moveBottom(client.bottom());
    // Worked out after the shifts, so that the picture stays under the pointer. In an area of 800
    // x 600 and at the point (40, 300), the picture moves from left = -210 to 0 and the hot spot
    // is (40, 250).
    hotSpot = point - image.topLeft();
    if (image.isEmpty()) return {};

    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    result.fill(palette().color(QPalette::Base));
    QPainter painter(&result);
    painter.setFont(m_captionFont);
    const int scroll = GetScrollPosition();
    std::vector<DrawItem> plain;
    std::vector<DrawItem> selected;
    // With selectedOnly and an empty band, whatever is collected is selected, so the plain list
    // stays empty and is not painted.
    CollectDrawItems(image.translated(0, scroll), QRect(), true, plain, selected);
    CThumbnailCache::Dropped dropped;
    // No time limit here: the drag picture is made once and has no later paint to complete it.
    for (DrawItem& draw : selected) (void)CompleteDrawItem(draw, nullptr, dropped);
    ReleaseDropped(dropped);
    for (const DrawItem& draw : selected)
        PaintItem(painter, draw, QPoint(-image.left(), -scroll - image.top()), true);
    return result;
}

QRect CImageStrip::DrawnPictureRect(const DrawItem& item) const
{
    QRect picture = item.picture;
    // A framed picture that nearly fills the cell shrinks to leave room for the frame.
    if (m_bFramedThumbnails && picture.width() > 0 && picture.height() > 0 &&
        (picture.width() + kGridMargin >= m_displaySize ||
         picture.height() + kGridMargin >= m_cellHeight)) {
        // The smaller of the two factors keeps the proportions and fits both sides. At least one
        // side was too large to get here, so the factor is at most 1 and the picture is not
        // enlarged. CompleteDrawItem and PaintItem both use this rectangle, so the scaled copy has
        // the size that is drawn.
        const float scale = std::min(float(m_displaySize - kGridMargin) / float(picture.width()),
                                     float(m_cellHeight - kGridMargin) / float(picture.height()));
        const QSize size(int(std::lround(picture.width() * scale)),
                         int(std::lround(picture.height() * scale)));
        picture = CentreInCell(item.cell, size);
    }
    return picture;
}

QImage CImageStrip::FindScaled(const Item& item, const QImage& source, QSize size) const
{
    // The map is keyed by address, and a new item may get the address of a deleted one, so the
    // owner is compared as well. The source key rejects copies of a replaced picture, and the size
    // rejects those of another zoom level.
    const auto found = m_scaled.find(item.get());
    if (found == m_scaled.end() || found->second.owner.lock() != item ||
        found->second.sourceKey != source.cacheKey() || found->second.picture.size() != size)
        return QImage();
    return found->second.picture;
}

QImage CImageStrip::MakeScaled(const Item& item, const QImage& source, QSize size)
{
    // Bounded like the decoded pictures: starting afresh costs one rescaling per cell drawn.
    if (m_scaled.size() >= 2 * m_cache.DecodedCapacity()) m_scaled.clear();
    ScaledPicture& scaled = m_scaled[item.get()];
    scaled.owner = item;
    scaled.sourceKey = source.cacheKey();
    // The size already has the right proportions. Fitting by aspect ratio could round to a pixel
    // less, and FindScaled would then refuse the copy at each paint.
    scaled.picture = source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return scaled.picture;
}

void CImageStrip::PaintItem(QPainter& painter, const DrawItem& item, QPoint offset,
                            bool highlighted)
{
    const QPalette& colours = palette();
    const QColor frame = Darker(colours.color(QPalette::Base));
    const QColor fill = Lighter(colours.color(QPalette::Button), 2);
    const bool focused = hasFocus();
    // A drop target is drawn like a selected item, though its selection mark is not touched.
    if (!highlighted && item.dropTarget) highlighted = true;

    const QRect cell = item.cell.translated(offset);
    const bool hasThumbnail = !item.folder && !item.thumbnail.isNull();
    const QRect picture = (hasThumbnail ? DrawnPictureRect(item) : item.picture).translated(offset);
    // A waiting picture gets at most an empty framed cell, without picture, marks or caption; the
    // next paint draws the item in full.
    if (item.pending) {
        if (m_bFramedThumbnails) {
            painter.setPen(frame);
            painter.setBrush(fill);
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
            painter.setBrush(Qt::NoBrush);
        }
        return;
    }

    if (m_bFramedThumbnails) {
        if (!item.folder) {
            // In framed mode the selection shows as a thicker frame, in the highlight colour only
            // while the grid has the focus. Without frames the picture itself is tinted further
            // down.
            QPen pen(highlighted && focused ? colours.color(QPalette::Highlight) : frame);
            pen.setWidth(highlighted ? 2 : 1);
            painter.setPen(pen);
            painter.setBrush(fill);
            painter.drawRect(cell.adjusted(0, 0, -1, -1));
            painter.setBrush(Qt::NoBrush);
        }
    }

    if (hasThumbnail) {
        if (item.thumbnail.size() != picture.size()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(picture, item.thumbnail);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        } else {
            painter.drawImage(picture.topLeft(), item.thumbnail);
        }
        if (highlighted && !m_bFramedThumbnails) FillHighlight(painter, picture, false);
        if (item.video && !m_movieIcon.isNull())
            painter.drawPixmap(cell.left() + cell.width() - kMovieIconInset,
                               cell.top() + cell.height() - kMovieIconInset, m_movieIcon);
    } else if (item.folder) {
        const QImage& folder = FolderPicture(item.parent, highlighted);
        if (!folder.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(picture, folder);
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        }
    } else {
        // The plain icon stands in when there is no selected form. If there is no icon at all, an
        // outline marks the picture's place.
        const QImage& icon =
            highlighted && !item.iconSelected.isNull() ? item.iconSelected : item.icon;
        if (!icon.isNull()) {
            painter.drawImage(QRect(picture.topLeft(), QSize(kGridIconSide, kGridIconSide)), icon);
        } else {
            painter.setPen(colours.color(QPalette::Text));
            painter.drawRect(picture.adjusted(0, 0, -1, -1));
        }
    }

    if (item.problem) {
        QPen red(QColor(255, 0, 0));
        red.setWidth(2);
        painter.setPen(red);
        const int x = picture.left();
        const int y = picture.top();
        const int w = picture.width();
        const int h = picture.height();
        // The cross runs between the quarter points: on an 80 x 60 picture at the origin, from
        // (20, 15) to (60, 45) and from (60, 15) to (20, 45).
        painter.drawLine(x + w / 4, y + h / 4, x + 3 * w / 4, y + 3 * h / 4);
        painter.drawLine(x + 3 * w / 4, y + h / 4, x + w / 4, y + 3 * h / 4);
    }

    const QPixmap* mark = nullptr;
    if (item.mark == 1) mark = &m_clipboardMark;
    if (item.mark == 2) mark = &m_cutMark;
    if (item.mark == 3) mark = &m_albumMark;
    if (mark && !mark->isNull())
        painter.drawPixmap(picture.left() + picture.width() - mark->width(),
                           picture.top() + picture.height() - mark->height(), *mark);

    const QString name = QString::fromStdString(item.name);
    const QFontMetrics metrics(m_captionFont);
    if (!m_bShowFileNames) {
        // With names switched off, folders keep theirs, since they share one picture and could not
        // be told apart. It is written inside the cell's bottom edge because no caption line is
        // reserved below.
        if (item.folder && !item.parent) {
            const QRect line(cell.left(), cell.top() + cell.height() - m_captionLineHeight,
                             cell.width(), m_captionLineHeight);
            painter.setPen(colours.color(QPalette::Disabled, QPalette::Text));
            painter.drawText(line, Qt::AlignHCenter | Qt::TextSingleLine,
                             metrics.elidedText(name, Qt::ElideRight, cell.width()));
        }
        return;
    }
    const int top = cell.top() + cell.height() + kGridCaptionGap;
    // A single selected item shows its full name over several lines; with more selected, captions
    // stay on one line and are shortened with an ellipsis.
    const bool wrap = highlighted && m_pBrowser && m_pBrowser->GetSelectedCount() == 1;
    QRect text;
    QString shown = name;
    if (wrap) {
        text = metrics.boundingRect(QRect(cell.left(), top, cell.width(), 1000),
                                    Qt::AlignHCenter | Qt::TextWordWrap, name);
    } else {
        shown = metrics.elidedText(name, Qt::ElideRight, cell.width());
        text = metrics.boundingRect(QRect(cell.left(), top, cell.width(), m_captionLineHeight),
                                    Qt::AlignHCenter | Qt::TextSingleLine, shown);
    }
    text.moveLeft(cell.left() + (cell.width() - text.width()) / 2);
    // The text is measured first and then centred under the cell, so that the background drawn
    // behind it fits the words rather than the cell's width.
    text.moveTop(top);
    if (highlighted) {
        const QRect back = text.adjusted(-2, 0, 2, 2);
        // The focus decides the colours here and for the text below, which is why both focus
        // events repaint the grid.
        painter.fillRect(
            back, focused ? colours.color(QPalette::Highlight) : colours.color(QPalette::Button));
        if (focused) {
            QPen dotted(colours.color(QPalette::HighlightedText));
            dotted.setStyle(Qt::DotLine);
            painter.setPen(dotted);
            painter.drawRect(back.adjusted(0, 0, -1, -1));
        }
    }
    painter.setPen(highlighted && focused ? colours.color(QPalette::HighlightedText)
                                          : colours.color(QPalette::Text));
    painter.drawText(text, Qt::AlignHCenter | (wrap ? Qt::TextWordWrap : Qt::TextSingleLine),
                     shown);
}

// ---- window events ----

void CImageStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int bar = ScrollBarWidth(this);
    m_pScrollBar->setGeometry(width() - bar, 0, bar, height());
    // The cells follow the width: a window that now holds another number of columns, or a
    // content that now fits or no longer fits, is arranged again.
    int columns = 1;
    // Counts the columns that fit. With a margin of 10, cells of 100, a bar of 20 and a width of
    // 500, x runs through 120, 230 and 340, whose cells end within the limit of 470; at 450 the
    // cell would end at 550, so there are 4 columns. At least one is assumed, however narrow the
    // window.
    for (int x = kGridMargin + m_displaySize + kGridMargin;
         x + m_displaySize <= width() - bar - kGridMargin; x += m_displaySize + kGridMargin)
        ++columns;
    // If neither the column count nor the need for scrolling changed, the cells can stay where
    // they are and only the scroll range has to follow the new height.
    if (columns != m_lastColumn + 1 || m_scrollingEnabled != (m_contentHeight >= height()))
        Arrange(false);
    else
        UpdateScrollBar();
}

void CImageStrip::wheelEvent(QWheelEvent* event)
{
    if (!m_scrollingEnabled) return;
    const GridScrollRange range =
        ComputeScrollRange(m_contentHeight, height(), m_bProportionalThumb);
    ScrollTo(WheelScrollTarget(range, GetScrollPosition(), event->angleDelta().y(), height(),
                               m_bProportionalThumb));
    event->accept();
}

CImageStrip::Item CImageStrip::FindByPath(const std::string& path) const
{
    if (path.empty()) return nullptr;
    return m_pThumbnails->Find(path);
}

void CImageStrip::SelectOnly(const Item& item)
{
    // The browser clears the selection if there is one; without it the marks are cleared here.
    // Callers report the change through OnSelectionChanged themselves, once the marks are final.
    if (m_pBrowser) m_pBrowser->ClearSelection(false);
    const CThumbnailList::Lock lock = m_pThumbnails->Hold();
    if (!m_pBrowser)
        for (const Item& other : m_pThumbnails->ItemsLocked()) other->m_selected = false;
    item->m_selected = true;
    m_strAnchor = item->m_path;
    m_keyboardOffset = QPoint();
}

void CImageStrip::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        setFocus(Qt::MouseFocusReason);
        const Item hit = HitTest(point, true);
        if (!hit) {
            if (m_pBrowser) m_pBrowser->ClearSelection(true);
        } else if (!hit->m_selected) {
            // A right click on an item that is already selected leaves the selection alone, so the
            // menu applies to the whole of it.
            SelectOnly(hit);
            if (m_pBrowser) m_pBrowser->OnSelectionChanged();
            RedrawItem(hit);
        }
        HideTip();
        update();
        ShowContextMenu(mapToGlobal(point));
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    HideTip();
    // Has to be read before setFocus below. On release it tells a click in the focused grid, which
    // may rename, from one that merely brought the focus.
    m_bFocusedAtPress = hasFocus();
    m_strPressed.clear();
    m_bDragStarted = false;
    m_pressPoint = point;
    setFocus(Qt::MouseFocusReason);
    const Item hit = HitTest(point, true);
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    if (!hit || (modifiers & Qt::AltModifier)) {
        // With Ctrl the old selection stays and the band toggles against it. The clearing is not
        // reported here; EndBand reports the final selection.
        if (!ctrl && m_pBrowser) m_pBrowser->ClearSelection(false);
        m_bTracking = true;
        // Kept in content coordinates, so that the starting corner stays with the pictures if the
        // grid scrolls while the band is drawn.
        m_bandStart = point + QPoint(0, GetScrollPosition());
        m_band = QRect();
        update();
        return;
    }
    const Item anchor = FindByPath(m_strAnchor);
    if (!shift || !anchor) {
        if (ctrl) {
            {
                const CThumbnailList::Lock lock = m_pThumbnails->Hold();
                hit->m_selected = !hit->m_selected;
                // The anchor moves when Ctrl selects an item; when it deselects one, the earlier
                // anchor remains.
                if (hit->m_selected) m_strAnchor = hit->m_path;
            }
            m_keyboardOffset = QPoint();
        } else if (hit->m_selected) {
            // Pressing on a selected item may be the start of dragging the whole selection, so
            // nothing is changed yet. The path is remembered and the release decides.
            m_strPressed = hit->m_path;
        } else {
            SelectOnly(hit);
        }
    } else {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        const CThumbnailList::Items& items = m_pThumbnails->ItemsLocked();
        const auto a = std::find(items.begin(), items.end(), anchor);
        const auto b = std::find(items.begin(), items.end(), hit);
        if (a != items.end() && b != items.end()) {
            // The range runs in list order whichever end was clicked: anchor 5 and hit 2 mark
            // items 2 to 5. It adds to the marks already set and leaves out the parent item.
            auto first = std::min(a, b);
            const auto last = std::max(a, b);
            for (; first <= last; ++first)
                if (!(*first)->IsParentItem()) (*first)->m_selected = true;
        }
    }
    update();
    if (m_pBrowser) m_pBrowser->OnSelectionChanged();
}

void CImageStrip::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    if (m_bTracking) {
        EndBand(true);
        return;
    }
    const Item pressed = FindByPath(m_strPressed);
    if (!pressed) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const int selected = m_pBrowser ? m_pBrowser->GetSelectedCount() : 0;
    // Reached when a selected item was pressed and no drag followed: out of several selected
    // items, the clicked one alone stays selected.
    if (!pressed->m_selected || selected != 1) {
        SelectOnly(pressed);
        update();
    } else if (m_bFocusedAtPress && !pressed->IsParentItem()) {
        m_strAnchor = pressed->m_path;
        m_keyboardOffset = QPoint();
        QRect cell;
        {
            const CThumbnailList::Lock lock = m_pThumbnails->Hold();
            cell = pressed->m_cellRect;
        }
        // A click on the caption of the only selected item renames it.
        if (event->position().toPoint().y() + GetScrollPosition() > cell.bottom()) {
            HideTip();
            (void)RenameItem(pressed);  // refused on offline volumes and hidden captions
            m_strPressed.clear();
            return;
        }
    }
    if (m_pBrowser) m_pBrowser->OnSelectionChanged();
    m_strPressed.clear();
    QWidget::mouseReleaseEvent(event);
}

void CImageStrip::UpdateBand(const QPoint& clientPoint)
{
    const QPoint content = clientPoint + QPoint(0, GetScrollPosition());
    // Normalized, so that a band drawn upwards or to the left also has a positive size and
    // intersects cells as expected.
    m_band = QRect(m_bandStart, content).normalized();
    update();
}

void CImageStrip::EndBand(bool apply)
{
    const QRect band = m_band.normalized();
    m_bTracking = false;
    m_band = QRect();
    // A click without movement leaves a band less than two pixels wide or high, which toggles
    // nothing. The selection is still reported below, because the press may have cleared it.
    if (apply && band.width() > 1 && band.height() > 1) ToggleItemsInBand(band);
    update();
    if (m_pBrowser) m_pBrowser->OnSelectionChanged();
}

void CImageStrip::ToggleItemsInBand(const QRect& contentBand)
{
    const CThumbnailList::Lock lock = m_pThumbnails->Hold();
    for (const Item& item : m_pThumbnails->ItemsLocked()) {
        // Only the cell counts, not the caption, the same test the preview in CollectDrawItems
        // makes. The anchor ends up at the last item in list order that became selected.
        if (!IsPlaced(*item) || item->IsParentItem() || !item->m_cellRect.intersects(contentBand))
            continue;
        item->m_selected = !item->m_selected;
        if (item->m_selected) m_strAnchor = item->m_path;
    }
}

void CImageStrip::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (m_bTracking) {
        UpdateBand(point);
        return;
    }
    if (event->buttons() & Qt::LeftButton) {
        if (!m_bDragStarted &&
            (point - m_pressPoint).manhattanLength() >= QApplication::startDragDistance() &&
            m_pBrowser && m_pBrowser->GetSelectedCount() > 0) {
            // Set before BeginDrag, so that further moves with the button down start no second
            // drag until the next press. Clearing the pressed path keeps the release from reducing
            // the selection to one item.
            m_bDragStarted = true;
            m_strPressed.clear();
            HideTip();
            BeginDrag();
        }
    } else if (m_bShowTooltips && isActiveWindow()) {
        m_pTip->OnMouseMove(point);
    }
    QWidget::mouseMoveEvent(event);
}

void CImageStrip::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) return;
    const Item hit = HitTest(event->position().toPoint(), true);
    if (!hit) return;
    HideTip();
    OpenItem(hit);
}

void CImageStrip::contextMenuEvent(QContextMenuEvent* event)
{
    // The mouse's menu opens on the right button's press.
    if (event->reason() == QContextMenuEvent::Mouse) return;
    HideTip();
    ShowContextMenu(QCursor::pos());
}

void CImageStrip::keyPressEvent(QKeyEvent* event)
{
    HideTip();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const GridScrollRange range =
        ComputeScrollRange(m_contentHeight, height(), m_bProportionalThumb);
    // The paging keys, Home and End move the view and leave the selection as it is.
    const auto scrollBy = [&](GridScroll code) {
        ScrollTo(
            ScrollTarget(range, GetScrollPosition(), code, GridLineHeight(Metrics()), height()));
    };
    // With several items selected, Enter and F2 act on the first in list order.
    const auto firstSelected = [this]() -> Item {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        for (const Item& item : m_pThumbnails->ItemsLocked())
            if (item->m_selected) return item;
        return nullptr;
    };
    switch (event->key()) {
        case Qt::Key_Home:
            scrollBy(GridScroll::Top);
            return;
        case Qt::Key_End:
            scrollBy(GridScroll::Bottom);
            return;
        case Qt::Key_PageUp:
            scrollBy(GridScroll::PageUp);
            return;
        case Qt::Key_PageDown:
            scrollBy(GridScroll::PageDown);
            return;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            // Arrows with Ctrl or Alt are left to the base class, so that the window can use them
            // for something else.
            if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) break;
            MoveSelection(event->key() == Qt::Key_Left    ? GridDirection::Left
                          : event->key() == Qt::Key_Right ? GridDirection::Right
                          : event->key() == Qt::Key_Up    ? GridDirection::Up
                                                          : GridDirection::Down,
                          modifiers & Qt::ShiftModifier);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (const Item item = firstSelected()) OpenItem(item);
            return;
        case Qt::Key_F2:
            if (const Item item = firstSelected()) (void)RenameItem(item);  // may be refused
            return;
        case Qt::Key_Menu:
            // Taken here so that the window does not turn the key into a second menu.
            ShowContextMenu(QCursor::pos());
            return;
        default:
            break;
    }
    QWidget::keyPressEvent(event);
}

void CImageStrip::ScrollItemIntoView(const Item& item, bool towardsEnd)
{
    QRect cell;
    int caption = 0;
    {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        cell = item->m_cellRect;
        caption = item->m_captionHeight;
    }
    const int top = GetScrollPosition();
    const int bottom = cell.top() + cell.height() + caption;
    // Nothing moves if the cell and its caption are fully in view. Otherwise the item is brought
    // to the bottom edge when moving towards the end and to the top edge when moving back, with a
    // margin; ScrollTo clamps the result.
    if (cell.top() >= top && bottom <= top + height()) return;
    if (towardsEnd)
        ScrollTo(bottom - height() + kGridMargin);
    else
        ScrollTo(cell.top() - kGridMargin);
}

void CImageStrip::MoveSelection(GridDirection direction, bool extend)
{
    // The items and their places are copied under the lock and worked on afterwards without it,
    // because SelectOnly takes the lock itself and calls the browser.
    CThumbnailList::Items items;
    std::vector<QPoint> places;
    int firstSelected = -1;
    {
        const CThumbnailList::Lock lock = m_pThumbnails->Hold();
        for (const Item& item : m_pThumbnails->ItemsLocked()) {
            if (!IsPlaced(*item)) continue;
            // Taken before the item is added, when the size equals the index it is about to get.
            // The index counts placed items, the same way as places.
            if (firstSelected < 0 && item->m_selected) firstSelected = int(items.size());
            items.push_back(item);
            places.emplace_back(item->m_column, item->m_row);
        }
    }
    if (items.empty()) return;

    // With nothing selected, any arrow key selects the first item, with or without Shift.
    if (firstSelected < 0) {
        const Item first = items.front();
        SelectOnly(first);
        QRect picture;
        int caption = 0;
        {
            const CThumbnailList::Lock lock = m_pThumbnails->Hold();
            picture = first->m_pictureRect;
            caption = first->m_captionHeight;
        }
        const int top = GetScrollPosition();
        if (picture.top() < top || picture.top() + picture.height() + caption > top + height())
            ScrollTo(picture.top() - kGridMargin);
        update();
        if (m_pBrowser) m_pBrowser->OnSelectionChanged();
        return;
    }

    if (extend) {
        const auto anchorAt = std::find_if(items.begin(), items.end(), [this](const Item& item) {
            return item->HasPath(m_strAnchor);
        });
        // Extending needs an anchor that is placed and still selected; otherwise the key does
        // nothing.
        if (anchorAt == items.end() || !(*anchorAt)->m_selected) return;
        const QPoint anchor = places[size_t(anchorAt - items.begin())];
        // The offset builds up over repeated Shift arrows while the anchor stays, so going back
        // shrinks the selection again. The loop below sets or clears the mark on every placed
        // item, so earlier marks outside the span are lost.
        m_keyboardOffset =
            GridExtendOffset(anchor, m_keyboardOffset, direction, m_lastColumn, m_lastRow);
        const QPoint corner = anchor + m_keyboardOffset;
        {
            const CThumbnailList::Lock lock = m_pThumbnails->Hold();
            for (size_t i = 0; i < items.size(); ++i)
                items[i]->m_selected = InCellSpan(places[i], anchor, corner);
        }
        update();
        if (m_pBrowser) m_pBrowser->OnSelectionChanged();
        return;
    }

    // A plain arrow starts from the first selected item and leaves one item selected. A negative
    // target means there is nowhere to go, and the selection stays.
    const int target = GridMoveTarget(places, firstSelected, direction, m_lastColumn, m_lastRow);
    if (target < 0) return;
    const Item item = items[size_t(target)];
    SelectOnly(item);
    ScrollItemIntoView(item, direction == GridDirection::Down || direction == GridDirection::Right);
    update();
    if (m_pBrowser) m_pBrowser->OnSelectionChanged();
}

void CImageStrip::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void CImageStrip::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    HideTip();
    update();
}

void CImageStrip::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
        case QEvent::FontChange:
            CreateCaptionFont();
            // CreateCaptionFont has discarded the old measurements, so the captions are measured
            // and the cells laid out anew.
            Arrange(true);
            break;
        case QEvent::PaletteChange:
            // The selected folder pictures follow the new highlight colour.
            m_folderPictures[2] = QImage();
            m_folderPictures[3] = QImage();
            update();
            break;
        case QEvent::ActivationChange:
            if (!isActiveWindow()) HideTip();
            break;
        case QEvent::EnabledChange:
            if (!isEnabled()) HideTip();
            break;
        default:
            break;
    }
}

bool CImageStrip::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate) HideTip();
    return QWidget::event(event);
}
