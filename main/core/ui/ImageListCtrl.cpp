#include "main/core/ui/ImageListCtrl.h"

#include <QAbstractItemModel>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <algorithm>

#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImageQt.h"
#include "main/metadata/exif/ExifFile.h"
#include "platform/FileContents.h"

namespace {

// Each item remembers the index of its image in the image list, so the icon view can give it
// back after the plain list showed names only.
constexpr int kImageIndexRole = Qt::UserRole + 2;

std::string FileNameOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The square as an icon: the margins (where the mask is not black) are transparent.
QIcon IconOf(const QImage& thumbnail, const QImage& mask)
{
    QImage icon = thumbnail.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < icon.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(icon.scanLine(y));
        const auto* maskLine = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < icon.width(); ++x)
            if (qRgb(qRed(maskLine[x]), qGreen(maskLine[x]), qBlue(maskLine[x])) != qRgb(0, 0, 0))
                line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), 0);
    }
    return QIcon(QPixmap::fromImage(icon));
}

}  // namespace

CImageListCtrl::CImageListCtrl(bool iconView, QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setWrapping(iconView);
    setViewMode(iconView ? QListView::IconMode : QListView::ListMode);
    setFrameShape(QFrame::StyledPanel);
    CreateImageList();
    // Deleting every item (clear()) resets the model: the thumbnails go with the items.
    m_resetConnection =
        connect(model(), &QAbstractItemModel::modelReset, this, [this] { RemoveAll(); });
}

CImageListCtrl::~CImageListCtrl()
{
    // The list view empties its model while it is destroyed, after this part is gone.
    disconnect(m_resetConnection);
    RemoveAll();
}

void CImageListCtrl::CreateImageList()
{
    setIconSize(QSize(m_thumbnailSize, m_thumbnailSize));
    if (IsIconView()) setGridSize(QSize(m_thumbnailSize + 8, m_thumbnailSize + 28));
}

QColor CImageListCtrl::WindowColour() const { return palette().color(QPalette::Base); }

void CImageListCtrl::MakeSquares(const QImage& picture, int size, const QColor& background,
                                 QImage& thumbnail, QImage& mask)
{
    thumbnail = QImage(size, size, QImage::Format_RGB32);
    thumbnail.fill(background);
    mask = QImage(size, size, QImage::Format_RGB32);
    mask.fill(background);
    if (picture.isNull() || size <= 0) return;
    // The ratio in single precision, the division in double, on purpose: an 800 by 600 picture
    // becomes 80 by 59 in an 80 square (80 / 1.3333334 falls just below 60), as lists and
    // thumbnails stored by earlier versions show it.
    const float ratio = float(picture.width()) / float(picture.height());
    int width = size;
    int height = size;
    if (picture.width() > picture.height())
        height = int(double(size) / double(ratio));
    else
        width = int(double(ratio) * double(size));
    width = std::max(width, 1);
    height = std::max(height, 1);
    const QImage fitted =
        picture.convertToFormat(QImage::Format_RGB32)
            .scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPoint at(0, 0);
    if (width < size)
        at = QPoint((size - width) / 2, 0);
    else if (height < size)
        at = QPoint(0, (size - height) / 2);
    QPainter painter(&thumbnail);
    painter.drawImage(at, fitted);
    painter.end();
    QPainter maskPainter(&mask);
    maskPainter.fillRect(QRect(at, fitted.size()), Qt::black);
}

QImage CImageListCtrl::Placeholder() const
{
    // A picture that says "not available": a drive with its cable cut, drawn once per call
    // (lists show it rarely).
    QImage picture(48, 48, QImage::Format_RGB32);
    picture.fill(WindowColour());
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::darkGray, 2));
    painter.setBrush(QColor(200, 200, 200));
    painter.drawRoundedRect(QRectF(6, 14, 36, 18), 3, 3);
    painter.setPen(QPen(Qt::darkGray, 2));
    painter.drawLine(QPointF(24, 32), QPointF(24, 38));
    painter.drawLine(QPointF(24, 42), QPointF(24, 46));
    painter.setPen(QPen(Qt::red, 3));
    painter.drawLine(QPointF(14, 8), QPointF(34, 40));
    return picture;
}

QImage CImageListCtrl::LoadThumbnail(const std::string& path)
{
    // A FIFO would keep the window's thread waiting for a writer; a file that cannot be read
    // gets the placeholder.
    if (platform::FileReadFailure(path, false)) return {};
    // The EXIF thumbnail is quick and good enough for a list; otherwise the picture decoded at
    // about the square size, on black.
    std::unique_ptr<CqvImage> picture = CExifFile().ExtractThumbnail(path);
    if (!picture)
        picture = CqvImageLoader(CqvColorT<unsigned char>{}).Load(path, true, m_thumbnailSize);
    if (!picture) return {};
    QImage image = ToQImage(*picture);
    if (image.isNull()) return {};
    if (std::max(image.width(), image.height()) > m_thumbnailSize)
        image = image.scaled(m_thumbnailSize, m_thumbnailSize, Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    return image;
}

bool CImageListCtrl::SetThumbnail(const std::string& path, const QImage* picture, int position)
{
    // A path is never listed twice.
    if (m_thumbnails.count(path) && position != kUpdateOrAppend) return false;
    QImage source = picture ? *picture : QImage();
    if (source.isNull()) source = LoadThumbnail(path);
    if (source.isNull()) {
        source = QImage(m_thumbnailSize, m_thumbnailSize, QImage::Format_RGB32);
        source.fill(WindowColour());
        QPainter painter(&source);
        const QImage mark = Placeholder();
        painter.drawImage((m_thumbnailSize - mark.width()) / 2,
                          (m_thumbnailSize - mark.height()) / 2, mark);
    }
    QImage thumbnail;
    QImage mask;
    MakeSquares(source, m_thumbnailSize, WindowColour(), thumbnail, mask);
    m_imageList.push_back(IconOf(thumbnail, mask));
    const int imageIndex = int(m_imageList.size()) - 1;
    m_thumbnails[path] = thumbnail;
    m_masks[path] = mask;
    m_imageIndexes[path] = imageIndex;

    QListWidgetItem* target = nullptr;
    if (position == kUpdateOrAppend) {
        const int index = FindItem(path);
        if (index >= 0) target = item(index);
    }
    if (!target) {
        target = new QListWidgetItem(QString::fromStdString(FileNameOf(path)));
        // Kept as bytes: paths are compared exactly, whatever their encoding.
        target->setData(kPathRole, QByteArray::fromStdString(path));
        if (position < 0 || position > count())
            addItem(target);
        else
            insertItem(position, target);
    }
    target->setData(kImageIndexRole, imageIndex);
    target->setIcon(IsIconView() ? m_imageList[size_t(imageIndex)] : QIcon());
    // Shown at once: owners fill lists inside long work on the UI thread.
    viewport()->update(visualItemRect(target));
    return true;
}

bool CImageListCtrl::AddFile(const std::string& path, const QImage* picture)
{
    return SetThumbnail(path, picture, kUpdateOrAppend);
}

void CImageListCtrl::RemoveFile(const std::string& path)
{
    const int index = FindItem(path);
    if (index < 0) return;
    delete takeItem(index);
    m_thumbnails.erase(path);
    m_masks.erase(path);
    m_imageIndexes.erase(path);
}

void CImageListCtrl::RemoveAll()
{
    m_imageList.clear();
    m_thumbnails.clear();
    m_masks.clear();
    m_imageIndexes.clear();
}

void CImageListCtrl::SelectItem(int index)
{
    QItemSelectionModel* selection = selectionModel();
    selection->clearSelection();
    if (index < 0 || index >= count()) {
        selection->clearCurrentIndex();
        return;
    }
    selection->setCurrentIndex(model()->index(index, 0), QItemSelectionModel::ClearAndSelect);
}

int CImageListCtrl::GetFirstSelected() const
{
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected()) return i;
    return -1;
}

std::vector<std::string> CImageListCtrl::GetSelectedFiles() const
{
    std::vector<std::string> files;
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected()) files.push_back(ItemPath(i));
    return files;
}

void CImageListCtrl::SelectAll()
{
    selectAll();
    if (count() > 0)
        selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
}

void CImageListCtrl::SelectNone()
{
    selectionModel()->clearSelection();
    selectionModel()->clearCurrentIndex();
}

void CImageListCtrl::ToggleView()
{
    setUpdatesEnabled(false);
    const bool toIcons = !IsIconView();
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* entry = item(i);
        if (!toIcons) {
            // The plain list shows names only.
            entry->setIcon(QIcon());
            continue;
        }
        const auto found = m_imageIndexes.find(ItemPath(i));
        if (found != m_imageIndexes.end()) entry->setData(kImageIndexRole, found->second);
        const QVariant index = entry->data(kImageIndexRole);
        if (index.isValid() && index.toInt() >= 0 && index.toInt() < ImageCount())
            entry->setIcon(m_imageList[size_t(index.toInt())]);
    }
    if (toIcons) {
        setViewMode(QListView::IconMode);
        setWrapping(true);
        setGridSize(QSize(m_thumbnailSize + 8, m_thumbnailSize + 28));
    } else {
        setViewMode(QListView::ListMode);
        setWrapping(false);
        setGridSize(QSize());
    }
    setMovement(QListView::Static);
    setUpdatesEnabled(true);
}

bool CImageListCtrl::IsIconView() const { return viewMode() == QListView::IconMode; }

int CImageListCtrl::FindItem(const std::string& path) const
{
    const QByteArray wanted = QByteArray::fromStdString(path);
    for (int i = 0; i < count(); ++i)
        if (item(i)->data(kPathRole).toByteArray() == wanted) return i;
    return -1;
}

std::string CImageListCtrl::ItemPath(int index) const
{
    const QListWidgetItem* entry = item(index);
    return entry ? entry->data(kPathRole).toByteArray().toStdString() : std::string();
}

QImage CImageListCtrl::Thumbnail(const std::string& path) const
{
    const auto found = m_thumbnails.find(path);
    return found == m_thumbnails.end() ? QImage() : found->second;
}

QImage CImageListCtrl::Mask(const std::string& path) const
{
    const auto found = m_masks.find(path);
    return found == m_masks.end() ? QImage() : found->second;
}

int CImageListCtrl::ImageIndex(const std::string& path) const
{
    const auto found = m_imageIndexes.find(path);
    return found == m_imageIndexes.end() ? -1 : found->second;
}
