// The viewer's commands on the shown file: crop mode and its selection (drawn, dragged, saved
// as a new picture or cut out of a JPEG file without loss), lossless rotation, deleting, and
// handing the file to the external editors and to the windows of other subsystems.
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "framework/FileTimeKeeper.h"
#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "framework/StringUtils.h"
#include "framework/SystemUtils.h"
#include "imaging/formats/QvImageSaver.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageHeader.h"
#include "imaging/jpeg/QvJpegTransform.h"
#include "main/core/AppLinks.h"
#include "main/core/EditorList.h"
#include "main/core/FileThumbnails.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/DrawHelpers.h"
#include "main/core/ui/ImageFileDialog.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OptionsJpeg.h"
#include "main/core/ui/OutputFiles.h"
#include "main/core/ui/Unavailable.h"
#include "main/core/ui/WaitCursor.h"
#include "main/metadata/ExifInfo.h"
#include "main/viewer/ui/ImageViewer.h"
#include "platform/Process.h"
#include "resources/TextIds.h"

namespace {

// File-format codes of the picture dialog and the loader.
constexpr int kFormatBmp = QV_FILE_BMP;
constexpr int kFormatJpeg = QV_FILE_JPEG;
constexpr int kFormatPng = QV_FILE_PNG;
constexpr int kFormatTiff = QV_FILE_TIFF;

// The remembered answers: the rotation question shares the browser's.
constexpr int kRememberRotate = 5151;
constexpr int kRememberDelete = 5003;
// Deleting for good asks its own question, whose answer is remembered apart: agreeing once not
// to be asked about the trash must not let SHIFT+Delete destroy files unasked.
constexpr int kRememberDeleteForGood = 5004;
constexpr int kRememberEditorFailed = 5040;

// Crop-mode marks of the language library: corners and edge middles of the selection.
enum : uint32_t
{
    kIconTop = 524,
    kIconTopLeft = 525,
    kIconBottomRight = 526,
    kIconBottomLeft = 527,
    kIconTopRight = 528,
    kIconBottom = 529,
    kIconRight = 530,
    kIconLeft = 531,
};

// A selection whose tracker is no larger than this (window pixels) shows only the corner marks.
constexpr int kEdgeMarksMinSize = 50;

// The path with an extension that fits the format: one of the accepted ones is kept (compared
// in lower case), else the first is appended.
std::string WithExtension(const std::string& path, std::initializer_list<const char*> accepted)
{
    const std::string ext = GetFileExtLower(path);
    for (const char* candidate : accepted)
        if (ext == candidate) return path;
    return path + *accepted.begin();
}

QColor ColorFromBgr(uint32_t bgr)
{
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

bool IsLightColor(const QColor& color)
{
    return color.red() > 128 || color.green() > 128 || color.blue() > 128;
}

// What the rotation callback works with, for the one file of a viewer's rotation. The callback
// runs on the turn's worker; what it asks goes to the window's thread through job.
struct RotateContext
{
    CImageViewer* viewer = nullptr;
    CWorker::CJobContext* job = nullptr;
    CExifInfo exif;
    bool exifLoaded = false;
    // The file's times before the turn: writing the EXIF block back after the turn must not
    // make the picture look newly changed, as the browser's turns do not either.
    CFileTimeKeeper times;
    // The user chose to leave the file as it was: nothing is written to it.
    bool skipped = false;
    int32_t quality = -1;  // chosen once in the JPEG options, when re-encoding is needed
    // Whether the file changed, so that the viewer shows it again from the file.
    bool reload = true;
    // The file could not be turned, and why: the user is told once the turn has ended.
    bool failed = false;
    QvRotateFailure failure;
};

// Whether the picture that cannot turn without loss is compressed again, asked on the window's
// thread; the answer for the rotation.
int AskNotLossless(RotateContext& context, int32_t* quality)
{
    int answer = QV_ROTATE_ANSWER_STOP;
    const bool asked = context.job->Call([&] {
        CImageViewer* viewer = context.viewer;
        viewer->ShowPointer();
        if (ShowMessage(viewer, IDS_VIEWER_ROTATE_NOT_LOSSLESS, MB_ICONQUESTION, MB_YESNO,
                        kRememberRotate, false) != IDYES) {
            answer = QV_ROTATE_ANSWER_SKIP;
            return;
        }
        if (quality && context.quality < 0) {
            const std::optional<int32_t> chosen = AskJpegQuality(viewer);
            if (!chosen) return;
            context.quality = *chosen;
        }
        answer = QV_ROTATE_ANSWER_REENCODE;
    });
    if (answer == QV_ROTATE_ANSWER_SKIP) context.skipped = true;
    if (answer == QV_ROTATE_ANSWER_STOP || !asked) {
        context.reload = false;
        return QV_ROTATE_ANSWER_STOP;
    }
    if (quality && answer == QV_ROTATE_ANSWER_REENCODE) *quality = context.quality;
    return answer;
}

int RotateCallback(int /*index*/, std::string path, int stage, void* extra, intptr_t userValue)
{
    auto* context = reinterpret_cast<RotateContext*>(userValue);
    switch (stage) {
        case QV_ROTATE_STAGE_BEFORE:
            context->skipped = false;
            (void)context->times.SetPath(path);  // a keeper that could not read restores nothing
            // A JPEG's block is kept in step by the turn itself; other files lose it on the
            // way and get it back below.
            context->exifLoaded =
                !(extra && *static_cast<const bool*>(extra)) && context->exif.Load(path);
            return 0;
        case QV_ROTATE_STAGE_NOT_LOSSLESS:
            return AskNotLossless(*context, static_cast<int32_t*>(extra));
        case QV_ROTATE_STAGE_DONE:
            // The block read before the turn goes back with a thumbnail of the turned picture
            // (and the new pixel size); a file without a block gets none. A file left as it was
            // keeps its old block untouched.
            if (context->exifLoaded && !context->skipped) {
                CExifFile& block = context->exif.ExifFile();
                block.RebuildThumbnail(false, path);
                // The picture is turned already; a block that cannot be written leaves the old
                // thumbnail, which the next rotation or the browser's rebuild renews.
                (void)block.Save();
                // The turned file keeps the times it had: a file whose times cannot be set
                // again is turned all the same.
                if (context->times.IsValid()) (void)context->times.Restore();
            }
            return 0;
        case QV_ROTATE_STAGE_FAILED:
            context->reload = false;
            context->failed = true;
            if (extra) context->failure = *static_cast<const QvRotateFailure*>(extra);
            return 0;
        default:
            return 0;
    }
}

}  // namespace

// ---- Crop mode ----

void CImageViewer::OnCropMode()
{
    StopSlideshow();
    m_cropMode = true;
    m_set.osdPixelInfo = false;
    ShowPointer();
    update();
}

void CImageViewer::OnLeaveCropMode()
{
    m_cropMode = false;
    m_cropDragging = false;
    m_cropTracker.CancelDrag();
    m_selection = QRect();
    m_cropLabelRect = QRect();
    m_cropLabelText.clear();
    m_cropMarks.clear();
    UpdatePointer();
    update();
}

CDynamicRectTracker CImageViewer::GetCropTracker()
{
    // The tracker covers the selected pixels: from the left edge of the first column to the
    // left edge of the column after the last.
    const int left = int(std::floor(m_geo.ImageToClientX(m_selection.left())));
    const int top = int(std::floor(m_geo.ImageToClientY(m_selection.top())));
    const int right = int(std::floor(m_geo.ImageToClientX(m_selection.right() + 1)));
    const int bottom = int(std::floor(m_geo.ImageToClientY(m_selection.bottom() + 1)));
    CDynamicRectTracker tracker(QRect(left, top, right - left, bottom - top),
                                CRectTracker::solidLine | CRectTracker::resizeInside);
    tracker.m_color = Qt::white;
    tracker.SetOwner(this);
    return tracker;
}

QRect CImageViewer::SelectionFromClient(const QRect& clientRect) const
{
    if (!m_picture || m_geo.w <= 0 || m_geo.h <= 0) return {};
    const QRect r = CRectTracker::Normalized(clientRect);
    if (r.width() <= 0 || r.height() <= 0) return {};
    // -1 is before the picture's first pixel, -2 past its last.
    auto toImage = [](double value, int size) {
        if (value == -1) return 0;
        if (value == -2) return size - 1;
        return std::clamp(int(std::floor(value)), 0, size - 1);
    };
    const int left = toImage(m_geo.ClientToImageX(r.left()), m_geo.w);
    const int top = toImage(m_geo.ClientToImageY(r.top()), m_geo.h);
    // The tracker's right and bottom edges lie just past the last covered pixel.
    const int right = toImage(m_geo.ClientToImageX(r.left() + r.width() - 1), m_geo.w);
    const int bottom = toImage(m_geo.ClientToImageY(r.top() + r.height() - 1), m_geo.h);
    return QRect(QPoint(std::min(left, right), std::min(top, bottom)),
                 QPoint(std::max(left, right), std::max(top, bottom)));
}

bool CImageViewer::CropMousePress(QMouseEvent* event)
{
    if (!m_cropMode || event->button() != Qt::LeftButton ||
        (event->modifiers() & Qt::AltModifier) || !m_picture)
        return false;
    const QPoint point = event->position().toPoint();
    m_cropTracker = m_selection.isEmpty() ? CDynamicRectTracker() : GetCropTracker();
    m_cropTracker.SetOwner(this);
    if (m_selection.isEmpty() || !m_cropTracker.BeginDrag(point))
        m_cropTracker.BeginRubberBand(point);
    m_cropDragging = true;
    return true;
}

bool CImageViewer::CropMouseMove(QMouseEvent* event)
{
    if (!m_cropMode) return false;
    // Without a drag the window only sets the pointer for what a press would do.
    if (!m_cropDragging) return false;
    m_cropTracker.DragTo(event->position().toPoint());
    m_selection = SelectionFromClient(m_cropTracker.m_rect);
    update();
    return true;
}

bool CImageViewer::CropMouseRelease(QMouseEvent* event)
{
    if (!m_cropMode || !m_cropDragging || event->button() != Qt::LeftButton) return false;
    m_cropTracker.DragTo(event->position().toPoint());
    (void)m_cropTracker.EndDrag();  // the selection follows the tracker either way
    m_cropDragging = false;
    m_selection = SelectionFromClient(m_cropTracker.m_rect);
    update();
    return true;
}

bool CImageViewer::HandleCropKey(int key, Qt::KeyboardModifiers modifiers)
{
    if (!m_cropMode) return false;
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Execute:
            if (!m_selection.isEmpty()) {
                if ((modifiers & Qt::ShiftModifier) && m_fileFormat == kFormatJpeg)
                    OnCropJpeg();
                else
                    OnSaveSelection();
            }
            return true;
        case Qt::Key_Escape:
            OnLeaveCropMode();
            return true;
        case Qt::Key_F1:
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down: {
            if (modifiers & (Qt::ControlModifier | Qt::AltModifier)) return false;
            if (m_selection.isEmpty()) return true;
            const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
            const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
            QRect s = m_selection;
            const int w = m_picture ? m_picture->width : 0;
            const int h = m_picture ? m_picture->height : 0;
            if (modifiers & Qt::ShiftModifier) {
                // The right or bottom edge, never before the left or top one nor past the picture.
                s.setRight(std::clamp(s.right() + dx, s.left(), std::max(s.left(), w - 1)));
                s.setBottom(std::clamp(s.bottom() + dy, s.top(), std::max(s.top(), h - 1)));
            } else {
                // The whole selection, kept inside the picture.
                const int mx = std::clamp(dx, -s.left(), std::max(0, w - 1 - s.right()));
                const int my = std::clamp(dy, -s.top(), std::max(0, h - 1 - s.bottom()));
                s.translate(mx, my);
            }
            m_selection = s;
            update();
            return true;
        }
        default:
            return false;
    }
}

void CImageViewer::DrawCropOverlay(QPainter& painter)
{
    m_cropLabelRect = QRect();
    m_cropLabelText.clear();
    m_cropMarks.clear();
    if (!m_cropMode || m_panning || m_selection.isEmpty() || !m_picture) return;

    const QRect area = m_geo.VisiblePictureRect().toAlignedRect();
    CDynamicRectTracker tracker = GetCropTracker();
    const QRect t = tracker.m_rect;
    const int l = t.left(), top = t.top();
    const int r = t.left() + t.width(), b = t.top() + t.height();

    // The picture around the selection is darkened: the bands above and below across the
    // whole area, those beside it between its top and bottom.
    const int areaRight = area.left() + area.width(), areaBottom = area.top() + area.height();
    ShadeRect(painter, QRect(area.left(), area.top(), area.width(), top - area.top()) & area);
    ShadeRect(painter, QRect(area.left(), top, l - area.left(), b - top) & area);
    ShadeRect(painter, QRect(r, top, areaRight - r, b - top) & area);
    ShadeRect(painter, QRect(area.left(), b, area.width(), areaBottom - b) & area);

    tracker.Draw(painter);

    // The marks, at the corners and (on a large enough selection) the edge middles; right
    // and bottom here are the tracker's last column and row.
    const int lastX = r - 1, lastY = b - 1;
    m_cropMarks.push_back({kIconTopLeft, QPoint(l, top)});
    m_cropMarks.push_back({kIconBottomLeft, QPoint(l, lastY - 7)});
    m_cropMarks.push_back({kIconTopRight, QPoint(lastX - 7, top)});
    m_cropMarks.push_back({kIconBottomRight, QPoint(lastX - 7, lastY - 7)});
    if (t.width() > kEdgeMarksMinSize && t.height() > kEdgeMarksMinSize) {
        const int midX = (l + lastX) / 2, midY = (top + lastY) / 2;
        m_cropMarks.push_back({kIconTop, QPoint(midX - 5, top)});
        m_cropMarks.push_back({kIconLeft, QPoint(l, midY - 5)});
        m_cropMarks.push_back({kIconRight, QPoint(lastX - 5, midY - 5)});
        m_cropMarks.push_back({kIconBottom, QPoint(midX - 5, lastY - 5)});
    }
    for (const auto& [icon, place] : m_cropMarks) {
        const QPixmap mark = ResIconPixmap(icon);
        if (!mark.isNull()) painter.drawPixmap(place, mark);
    }

    // The size label inside the bottom-right corner, kept clear of the handles: it stands
    // in from the corner by the handle size, and is left out unless it fits between the
    // handles of both sides (marks and handles lie within that size of the edges).
    const QString text =
        QString::asprintf("[%d,%d] (%d x %d)", m_selection.left(), m_selection.top(),
                          m_selection.width(), m_selection.height());
    QFont font(QString::fromStdString(m_set.osdFont));
    font.setPointSize(std::max(1, m_set.osdSize));
    const QFontMetrics metrics(font);
    const QRect measured = metrics.boundingRect(text);
    const int margin = 2;
    const int boxWidth = measured.width() + 2 * margin, boxHeight = metrics.height() + 2 * margin;
    const int inset = tracker.m_nHandleSize;
    if (boxWidth + 2 * inset > t.width() || boxHeight + 2 * inset > t.height()) return;
    const QRect box(r - inset - boxWidth, b - inset - boxHeight, boxWidth, boxHeight);
    const QColor color = ColorFromBgr(m_set.osdColor);
    const bool light = IsLightColor(color);
    if (m_set.osdBackground == 1)
        painter.fillRect(box, light ? QColor(0, 0, 0, 0x80) : QColor(255, 255, 255, 0x80));
    else if (m_set.osdBackground == 2)
        painter.fillRect(box, light ? Qt::black : Qt::white);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(box.adjusted(margin, margin, -margin, -margin),
                     Qt::AlignRight | Qt::AlignBottom, text);
    painter.restore();
    m_cropLabelRect = box;
    m_cropLabelText = text;
}

// ---- Saving and cutting out the selection ----

void CImageViewer::OnSaveSelection()
{
    if (m_selection.isEmpty() || !m_picture) return;
    StopSlideshow();
    ShowPointer();
    std::vector<std::string> files;
    int format = m_fileFormat;
    const std::string folder = GetFileFolder(m_shownPath);
    if (!ShowImageFileDialog(false, false, files, folder, IDS_VIEWER_SAVE_SELECTION_TITLE, &format,
                             this, false) ||
        files.empty()) {
        UpdatePointer();
        return;
    }
    std::string path = files.front();

    bool saved = false;
    bool cancelled = false;
    {
        // The selection is inclusive: its last column and row are saved too.
        const std::unique_ptr<CqvImage> cut = m_picture->Crop(
            m_selection.left(), m_selection.top(), m_selection.width(), m_selection.height());
        if (cut) {
            switch (format) {
                case kFormatJpeg: {
                    path = WithExtension(path, {".jpg", ".jpe", ".jpeg"});
                    const std::optional<int32_t> quality = AskJpegQuality(this);
                    if (!quality) {
                        cancelled = true;
                        break;
                    }
                    CqvSaverJPEG saver;
                    saver.quality = *quality;
                    saved = saver.Save(cut.get(), path);
                    break;
                }
                case kFormatPng:
                case kFormatTiff:
                case kFormatBmp: {
                    path = format == kFormatPng    ? WithExtension(path, {".png"})
                           : format == kFormatTiff ? WithExtension(path, {".tif", ".tiff"})
                                                   : WithExtension(path, {".bmp"});
                    const std::unique_ptr<CqvImageSaver> saver = CreateImageSaver(format);
                    saved = saver && saver->Save(cut.get(), path);
                    break;
                }
                default:
                    break;  // no other format is offered for a selection
            }
        }
    }
    if (saved)
        OnLeaveCropMode();
    else if (!cancelled)
        ShowMessage(this, IDS_VIEWER_SAVE_SELECTION_FAILED, MB_ICONSTOP, MB_OK);
    UpdatePointer();
}

void CImageViewer::OnAlignSelection()
{
    if (m_selection.isEmpty() || m_fileFormat != kFormatJpeg) return;
    CqvIntRect rect{m_selection.left(), m_selection.top(), m_selection.right(),
                    m_selection.bottom()};
    AlignCropToJpegBlocks(rect, m_shownPath);
    m_selection = QRect(QPoint(rect.left, rect.top), QPoint(rect.right, rect.bottom));
    update();
}

void CImageViewer::OnCropJpeg()
{
    if (m_selection.isEmpty() || m_fileFormat != kFormatJpeg) return;
    StopSlideshow();
    OnAlignSelection();
    ShowPointer();
    std::vector<std::string> files;
    int format = kFormatJpeg;
    if (!ShowImageFileDialog(false, false, files, GetFileFolder(m_shownPath),
                             IDS_VIEWER_CROP_JPEG_TITLE, &format, this, true) ||
        files.empty()) {
        UpdatePointer();
        return;
    }
    const std::string path = WithExtension(files.front(), {".jpg", ".jpe", ".jpeg"});
    const CqvCropRect rect{float(m_selection.left()), float(m_selection.top()),
                           float(m_selection.right()), float(m_selection.bottom())};
    if (CropJpegLossless(m_shownPath, rect, path)) {
        OnLeaveCropMode();
        // Cut out over the shown file: show what it now holds.
        if (path == m_shownPath) (void)LoadCurrentPicture(true);
    } else {
        ShowMessage(this, IDS_VIEWER_SAVE_SELECTION_FAILED, MB_ICONSTOP, MB_OK);
    }
    UpdatePointer();
}

// ---- Rotation ----

void CImageViewer::OnRotate(int code)
{
    if (m_shownPath.empty() || m_movieMode || code < int(QV_ROTATE_90) ||
        code > int(QV_FLIP_TOP_BOTTOM))
        return;
    StopSlideshow();
    ShowPointer();
    const std::string path = m_shownPath;
    RotateContext context;
    context.viewer = this;
    {
        // A camera picture takes a moment to turn: the turn runs on a worker while the window
        // goes on painting under the busy cursor; clicks and keys wait until it is done.
        CWaitCursor wait;
        m_turnWorker.Schedule(this, [&context, path, code](CWorker::CJobContext& job) {
            context.job = &job;
            // Whether the file was turned is what the callback reports through reload.
            (void)RotateImageFiles({path}, unsigned(code), &RotateCallback,
                                   reinterpret_cast<intptr_t>(&context));
        });
        (void)m_turnWorker.Wait();
        m_rotateReload = context.reload;
    }
    if (m_rotateReload) {
        (void)LoadCurrentPicture(true);  // a file that no longer loads is marked bad there
    } else if (context.failed) {
        // The turn could not be saved: the user is told which file and why. The picture shows
        // turned only when the user asks for it, knowing the file is as it was; otherwise what
        // the window shows is what the file holds.
        const std::string reason = TurnFailureText(path, context.failure);
        if (!m_picture) {
            ShowMessageText(this, FormatResString(IDS_VIEWER_ROTATE_FAILED, reason),
                            MB_ICONEXCLAMATION, MB_OK);
        } else if (ShowMessageText(this, FormatResString(IDS_VIEWER_ROTATE_NOT_SAVED, reason),
                                   MB_ICONEXCLAMATION, MB_YESNO) == IDYES) {
            TurnShownPicture(code);
        }
    }
    // A turn the user stopped in the JPEG options leaves the file and the window as they were.
    UpdatePointer();
}

void CImageViewer::TurnShownPicture(int code)
{
    std::unique_ptr<CqvImage> turned = m_picture ? m_picture->Rotate(unsigned(code)) : nullptr;
    if (!turned) return;
    m_picture = std::move(turned);
    PictureReplaced();
    if (code == QV_ROTATE_90 || code == QV_ROTATE_270) std::swap(m_unscaledWidth, m_unscaledHeight);
    ApplyFitRules();
    update();
}

// ---- Deleting ----

void CImageViewer::RemoveShownEntry()
{
    // The prefetch threads walk the old snapshot: they are dropped, and the list is replaced by
    // a new one without the entry, never changed under them.
    m_prefetch.AbandonAll();
    auto files = std::make_shared<std::vector<std::string>>(*m_files);
    if (m_current >= 0 && m_current < int(files->size())) files->erase(files->begin() + m_current);
    m_files = std::move(files);
    if (m_files->empty()) {
        m_current = 0;
        CloseViewer();
        return;
    }
    if (m_current >= int(m_files->size()) || m_current < 0) m_current = 0;
    if (!LoadCurrentPicture(true)) {
        // The next entry cannot be shown: move on as navigation does.
        OnNextPicture();
    }
    setFocus();
}

void CImageViewer::OnDelete()
{
    if (m_current < 0 || m_current >= int(m_files->size())) return;
    StopSlideshow();
    ShowPointer();
    const bool forGood = CommandModifiers() & Qt::ShiftModifier;
    if (ShowMessage(this,
                    forGood ? IDS_VIEWER_DELETE_FOR_GOOD_QUESTION : IDS_VIEWER_DELETE_QUESTION,
                    MB_ICONQUESTION, MB_YESNO, forGood ? kRememberDeleteForGood : kRememberDelete,
                    false) != IDYES) {
        UpdatePointer();
        return;
    }
    const std::string path = (*m_files)[size_t(m_current)];
    unsigned flags = FOF_NOCONFIRMATION;
    if (!forGood) flags |= FOF_ALLOWUNDO;
    const bool deleted = ShellFileOperationPairs(FO_DELETE, {{path, std::string()}}, flags, this);
    // Only a file that is really gone leaves the list; a failure was reported by the file
    // operation and the picture stays.
    if (deleted && !PathExists(path)) RemoveShownEntry();
    UpdatePointer();
}

// ---- Other subsystems' windows ----

void CImageViewer::OnEnhance()
{
    if (m_movieMode || m_shownPath.empty()) return;
    ShowPointer();
    StopSlideshow();
    const AppLinks& links = GetAppLinks();
    if (!links.runEnhanceEditor) {
        ShowUnavailable(LoadResString(IDS_VIEWER_FEATURE_ENHANCE), this);
    } else {
        const std::string saved = links.runEnhanceEditor(m_shownPath, this);
        if (!saved.empty() && ToLowerCopy(saved) == ToLowerCopy(m_shownPath))
            (void)LoadCurrentPicture(true);
    }
    UpdatePointer();
}

void CImageViewer::OnExifView()
{
    if (m_shownPath.empty()) return;
    ShowPointer();
    StopSlideshow();
    const AppLinks& links = GetAppLinks();
    if (!links.showExifView) {
        ShowUnavailable(LoadResString(IDS_VIEWER_FEATURE_EXIF_VIEW), this);
    } else {
        std::vector<std::string> files;
        for (const std::string& file : *m_files)
            if (CanExtractThumbnail(file)) files.push_back(file);
        links.showExifView(m_shownPath, files, this);
    }
    m_exifNeedsReload = true;
    update();
    UpdatePointer();
}

void CImageViewer::OnIptc()
{
    if (m_shownPath.empty() || !IsJpegOrTiffFile(m_shownPath)) return;
    ShowPointer();
    StopSlideshow();
    const AppLinks& links = GetAppLinks();
    if (!links.showIptcSheet) {
        ShowUnavailable(LoadResString(IDS_VIEWER_FEATURE_IPTC_SHEET), this);
    } else {
        std::vector<std::string> files;
        for (const std::string& file : *m_files)
            if (IsJpegOrTiffFile(file)) files.push_back(file);
        links.showIptcSheet(m_shownPath, files, this);
    }
    UpdatePointer();
}

void CImageViewer::OnPrint()
{
    if (m_movieMode || m_shownPath.empty()) return;
    ShowPointer();
    const AppLinks& links = GetAppLinks();
    if (!links.runPrintWizard)
        ShowUnavailable(LoadResString(IDS_VIEWER_FEATURE_PRINT), this);
    else
        links.runPrintWizard({m_shownPath}, this);
    UpdatePointer();
}

void CImageViewer::OnExternalEditor(int index)
{
    if (m_movieMode || m_shownPath.empty()) return;
    StopSlideshow();
    ShowPointer();
    std::vector<EditorEntry> editors = LoadEditorList();
    if (editors.empty()) {
        if (ShowMessage(this, IDS_VIEWER_NO_EDITOR_QUESTION, MB_ICONQUESTION, MB_YESNO) != IDYES) {
            UpdatePointer();
            return;
        }
        (void)ShowPreferences(2, this);  // whatever it ended with, the list is read again
        editors = LoadEditorList();
        if (editors.empty()) {
            UpdatePointer();
            return;
        }
        index = 0;
    }
    if (index < 0 || index >= int(editors.size())) {
        UpdatePointer();
        return;
    }
    // The program gets the path as one argument and no shell sees it, so blanks and quotes in
    // the name need no quoting; the path goes as its bytes, a name that is not UTF-8 included.
    const bool started = platform::SpawnProgramIn(editors[size_t(index)].program, {m_shownPath},
                                                  GetFileFolder(m_shownPath), false, false)
                             .started;
    if (!started)
        ShowMessage(this, IDS_VIEWER_EDITOR_START_FAILED, MB_ICONEXCLAMATION, MB_OK,
                    kRememberEditorFailed);
    UpdatePointer();
}

// ---- Albums ----

void CImageViewer::OnAddToAlbum()
{
    const AppLinks& links = GetAppLinks();
    if (!Browser() || m_shownPath.empty()) return;
    ShowPointer();
    if (!links.addToAlbum) {
        ShowUnavailable(LoadResString(IDS_VIEWER_FEATURE_ALBUMS), this);
        UpdatePointer();
        return;
    }
    links.addToAlbum(Browser(), m_shownPath);
    update();
    UpdatePointer();
}

void CImageViewer::OnRemoveFromAlbum()
{
    const AppLinks& links = GetAppLinks();
    if (!Browser() || m_shownPath.empty()) return;
    ShowPointer();
    if (!links.removeFromAlbum) {
        ShowUnavailable(LoadResString(IDS_VIEWER_FEATURE_ALBUMS), this);
        UpdatePointer();
        return;
    }
    links.removeFromAlbum(Browser(), {m_shownPath});
    update();
    UpdatePointer();
}
