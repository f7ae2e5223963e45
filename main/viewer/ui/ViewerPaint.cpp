// Painting, zoom and pan of the viewer window: the shown picture drawn at its zoom with one of
// three resampling qualities, the running transition's frames, the crop overlay, the on-screen
// display (state mark and the four blocks), the zoom commands and the scrolling of a panned
// picture.
#include <QApplication>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <system_error>
#include <thread>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "imaging/image/QvImage.h"
#include "main/core/AppLinks.h"
#include "playback/MediaPlayer.h"
#include "main/metadata/ExifInfo.h"
#include "main/viewer/OsdText.h"
#include "main/viewer/ViewerFileCheck.h"
#include "main/viewer/ui/ImageViewer.h"
#include "imaging/transitions/TransitionRunner.h"
#include "resources/TextIds.h"
#include "framework/TransparentBitmap.h"

namespace {

// Resources of the state mark.
constexpr uint32_t kSlideshowIcon = 544;
constexpr uint32_t kWrapNoticeBitmap = 3028;
constexpr uint32_t kInAlbumBitmap = 3051;

QColor OsdQColor(uint32_t color)
{
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

// A status picture of the language library, whose pixels of RGB(255, 0, 128) let the picture
// behind show; kept once loaded (the marks are drawn on every paint). Null when it is missing.
const CqvTransparentBitmap* StatusBitmap(uint32_t id)
{
    static std::map<uint32_t, CqvTransparentBitmap> cache;
    const auto found = cache.find(id);
    if (found != cache.end()) return &found->second;
    CqvTransparentBitmap bitmap;
    if (!bitmap.LoadBitmap(id, QColor(255, 0, 128))) return nullptr;
    return &cache.emplace(id, std::move(bitmap)).first->second;
}

// One axis of DrawPicture: which part of the picture (source, in picture pixels) lands on which
// window pixels (destination) inside the window span [start, start + length).
struct AxisSpan
{
    double source = 0, sourceLength = 0;
    int destination = 0, destinationLength = 0;
};

bool PlanAxis(bool scrollable, double pan, double zoom, int size, int start, int length,
              AxisSpan& span)
{
    if (length <= 0 || size <= 0 || !(zoom > 0)) return false;
    if (scrollable) {
        // The pan offset is the picture column at the window's left edge.
        span.source = pan + start / zoom;
        span.sourceLength = length / zoom;
        span.destination = start;
        span.destinationLength = length;
        // The clamped pan keeps the window inside the picture; a window that reaches beyond it
        // all the same (while the client size changes) draws only what exists.
        if (span.source + span.sourceLength > size) {
            span.sourceLength = size - span.source;
            span.destinationLength = int(std::lround(span.sourceLength * zoom));
        }
        return span.sourceLength > 0 && span.destinationLength > 0;
    }
    // Centred: the picture covers [-pan, -pan + size * zoom) of the window.
    const int left = int(-pan);
    const int right = left + int(std::lround(size * zoom));
    const int from = std::max(start, left);
    const int to = std::min(start + length, right);
    if (to <= from) return false;
    span.source = (from - left) / zoom;
    span.sourceLength = (to - from) / zoom;
    span.destination = from;
    span.destinationLength = to - from;
    return true;
}

// Runs work(first, end) over bands of rows [0, rows) on several threads at once and returns when
// all are done. Each row is worked out on its own, so the result does not depend on the bands.
template <typename Work>
void ForRowBands(int rows, const Work& work)
{
    // Bands of fewer rows are not worth a thread.
    constexpr int kMinBandRows = 32;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int bands = std::clamp(std::min(cores, rows / kMinBandRows), 1, 8);
    std::vector<std::thread> helpers;
    for (int band = 1; band < bands; ++band) {
        const int first = rows * band / bands, end = rows * (band + 1) / bands;
        try {
            helpers.emplace_back([&work, first, end] { work(first, end); });
        } catch (const std::system_error&) {
            // No thread to be had: this thread does the band itself.
            work(first, end);
        }
    }
    work(0, rows / bands);
    for (std::thread& helper : helpers) helper.join();
}

// Writes one 24-bit pixel (blue, green, red) as a 32-bit one of QImage::Format_RGB32.
inline void Put32(unsigned char* out, unsigned blue, unsigned green, unsigned red)
{
    const uint32_t pixel = 0xFF000000u | (red << 16) | (green << 8) | blue;
    std::memcpy(out, &pixel, 4);
}

// Copies rows of a bottom-up 24-bit picture into a top-down 32-bit QImage (Format_RGB32).
void CopyRows(const CqvImage& source, int sx, int sy, int width, int height, QImage& target)
{
    // The target's pixels are taken (and made its own) here, before the bands share them.
    unsigned char* const bits = target.bits();
    const size_t stride = size_t(target.bytesPerLine());
    ForRowBands(height, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const unsigned char* in = source.Row(sy + y) + size_t(sx) * 3;
            unsigned char* out = bits + size_t(y) * stride;
            for (int x = 0; x < width; ++x, in += 3, out += 4) Put32(out, in[0], in[1], in[2]);
        }
    });
}

// Where the centre of each destination pixel along one axis falls in the source: the source
// pixel for nearest neighbour, or the two neighbours and the weight of the second in 8-bit fixed
// point (0 ... 256) for bilinear.
struct Tap
{
    int index, next, weight;
};

std::vector<Tap> Taps(double start, double length, int count, int size, bool nearest)
{
    std::vector<Tap> taps(size_t(std::max(count, 0)));
    const double step = length / count;
    const int last = size - 1;
    for (int i = 0; i < count; ++i) {
        const double centre = start + (i + 0.5) * step;
        Tap& tap = taps[size_t(i)];
        if (nearest) {
            tap.index = std::clamp(int(std::floor(centre)), 0, last);
            tap.next = tap.index;
            tap.weight = 0;
            continue;
        }
        // Pixel centres lie at half positions: between centres the two neighbours blend.
        const double position = centre - 0.5;
        const double base = std::floor(position);
        tap.index = std::clamp(int(base), 0, last);
        tap.next = std::clamp(int(base) + 1, 0, last);
        tap.weight = std::clamp(int(std::lround((position - base) * 256)), 0, 256);
    }
    return taps;
}

// Nearest neighbour (an integer zoom gives square blocks) or bilinear with 8-bit fixed-point
// weights, from the 24-bit picture straight into the top-down 32-bit buffer, in bands of rows.
void ResampleInto(const CqvImage& source, double sx, double sy, double sw, double sh, int width,
                  int height, bool nearest, QImage& target)
{
    const std::vector<Tap> columns = Taps(sx, sw, width, source.width, nearest);
    const std::vector<Tap> rows = Taps(sy, sh, height, source.height, nearest);
    unsigned char* const bits = target.bits();
    const size_t stride = size_t(target.bytesPerLine());
    ForRowBands(height, [&](int first, int end) {
        for (int y = first; y < end; ++y) {
            const Tap& row = rows[size_t(y)];
            const unsigned char* top = source.Row(row.index);
            const unsigned char* bottom = source.Row(row.next);
            unsigned char* out = bits + size_t(y) * stride;
            if (nearest) {
                for (const Tap& column : columns) {
                    const unsigned char* in = top + size_t(column.index) * 3;
                    Put32(out, in[0], in[1], in[2]);
                    out += 4;
                }
                continue;
            }
            const int wy = row.weight, vy = 256 - wy;
            for (const Tap& column : columns) {
                const int wx = column.weight, vx = 256 - wx;
                const size_t a = size_t(column.index) * 3, b = size_t(column.next) * 3;
                unsigned channel[3];
                for (int k = 0; k < 3; ++k) {
                    const int upper = vx * top[a + k] + wx * top[b + k];
                    const int lower = vx * bottom[a + k] + wx * bottom[b + k];
                    channel[k] = unsigned((vy * upper + wy * lower + 32768) >> 16);
                }
                Put32(out, channel[0], channel[1], channel[2]);
                out += 4;
            }
        }
    });
}

bool EnsureImage(QImage& image, int width, int height)
{
    if (image.width() >= width && image.height() >= height) return true;
    image = QImage(std::max(width, image.width()), std::max(height, image.height()),
                   QImage::Format_RGB32);
    return !image.isNull();
}

// Fills a display block's box by "OSD Background": 1 half-transparent, 2 solid. Text boxes take
// black behind light text and white behind dark text; the histogram's box is always black.
void FillOsdBackground(QPainter& painter, const QRect& box, int mode, uint32_t textColor,
                       bool histogram)
{
    if (mode != 1 && mode != 2) return;
    const bool light = IsLightOsdColor(textColor);
    QColor fill = (histogram || light) ? QColor(0, 0, 0) : QColor(255, 255, 255);
    if (mode == 1) fill.setAlpha(0x80);
    painter.fillRect(box, fill);
}

QString OsdQString(const std::string& text)
{
    return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

void ReloadExifIfNeeded(CImageViewer& viewer)
{
    if (!viewer.m_exifNeedsReload && viewer.m_exif) return;
    if (!viewer.m_exif) viewer.m_exif = std::make_unique<CExifInfo>();
    viewer.m_exif->Clear();
    viewer.m_comment.clear();
    // The exposure time is shortened by the display text itself ("Clean Exposure Time"). A
    // shown file since replaced by a FIFO or a device is not opened: that would hold the window.
    if (NamesRegularFile(viewer.m_shownPath) && viewer.m_exif->Load(viewer.m_shownPath, true))
        viewer.m_comment = Trimmed(viewer.m_exif->ExifFile().GetUserComment());
    viewer.m_exifNeedsReload = false;
}

// A text block (file information or comment) at its position code, on its background box: the
// box is the measured text grown by 4 pixels on each side.
QRect DrawTextBlock(QPainter& painter, const CImageViewer& viewer, const QString& text, int code,
                    Qt::Alignment alignment)
{
    const QRect client = viewer.rect();
    const int flags = int(alignment) | Qt::TextWordWrap;
    const QRect measured = painter.fontMetrics().boundingRect(client, flags, text);
    const QPoint at = OsdBlockPosition(code, measured.width(), measured.height(), client.width(),
                                       client.height());
    const QRect textRect(at, measured.size());
    const QRect box = textRect.adjusted(-4, -4, 4, 4);
    FillOsdBackground(painter, box, viewer.m_set.osdBackground, viewer.m_set.osdColor, false);
    painter.drawText(textRect, flags, text);
    return box;
}

void DrawStateMark(QPainter& painter, const CImageViewer& viewer)
{
    const int right = viewer.width();
    if (viewer.IsSlideshowRunning() && viewer.m_set.displayIcon) {
        const int size = viewer.style()->pixelMetric(QStyle::PM_SmallIconSize);
        const QPixmap icon = ResIconPixmap(kSlideshowIcon, size);
        if (!icon.isNull()) painter.drawPixmap(QRect(right - size, 0, size, size), icon);
        return;
    }
    uint32_t bitmapId = 0;
    if (viewer.IsWrapNoticeShown()) {
        bitmapId = kWrapNoticeBitmap;
    } else if (QWidget* browser = viewer.Browser()) {
        const AppLinks& links = GetAppLinks();
        if (links.isInCurrentAlbum && links.isInCurrentAlbum(browser, viewer.GetShownPath()))
            bitmapId = kInAlbumBitmap;
    }
    if (!bitmapId) return;
    if (const CqvTransparentBitmap* bitmap = StatusBitmap(bitmapId))
        bitmap->Draw(painter, right - bitmap->Width(), 0);
}

void DrawFileInfo(QPainter& painter, CImageViewer& viewer)
{
    viewer.m_fileInfoBox = QRect();
    const CImageViewer::Settings& set = viewer.m_set;
    if (!set.osdFileInfo || viewer.m_shownPath.empty()) return;
    const int level = set.osdFileInfoLevel;
    if (level >= 2) ReloadExifIfNeeded(viewer);
    OsdFileInfo info;
    info.path = viewer.m_shownPath;
    // A movie's size is its frame size; the picture fields hold the last picture's.
    info.width = viewer.m_movieMode ? viewer.m_movieWidth : viewer.m_unscaledWidth;
    info.height = viewer.m_movieMode ? viewer.m_movieHeight : viewer.m_unscaledHeight;
    info.zoom = viewer.m_geo.Z;
    info.sizeWithoutZoom = viewer.IsSlideshowRunning() || viewer.m_movieMode;
    const std::optional<FileFacts> facts = GetFileFacts(viewer.m_shownPath);
    info.fileSize = facts ? facts->size : 0;
    info.exif = level >= 2 ? viewer.m_exif.get() : nullptr;
    info.cleanExposureTime = set.cleanExposureTime;
    info.showComment = set.osdComment;
    info.commentLocation = set.osdCommentLocation;
    info.comment = viewer.m_comment;
    const QString text = OsdQString(BuildOsdFileInfoText(level, info));
    if (text.isEmpty()) return;
    viewer.m_fileInfoBox =
        DrawTextBlock(painter, viewer, text, set.osdFileInfoPosition, Qt::AlignLeft);
}

void DrawComment(QPainter& painter, CImageViewer& viewer)
{
    viewer.m_commentBox = QRect();
    const CImageViewer::Settings& set = viewer.m_set;
    if (!set.osdComment || set.osdCommentLocation != 1 || viewer.m_shownPath.empty()) return;
    ReloadExifIfNeeded(viewer);
    if (viewer.m_comment.empty()) return;
    const int code = set.osdCommentPosition;
    viewer.m_commentBox =
        DrawTextBlock(painter, viewer, OsdQString(viewer.m_comment), code, OsdAlignment(code));
}

// The readout of the pixel under the pointer: its place is worked out on every paint (mouse
// moves repaint it); it is drawn only while the pointer is over the picture.
void DrawPixelInfo(QPainter& painter, CImageViewer& viewer)
{
    const CImageViewer::Settings& set = viewer.m_set;
    const QFontMetrics metrics = painter.fontMetrics();
    const QString sample =
        QString::fromStdString(FormatResString(IDS_VIEWER_PIXEL_INFO, 9999, 9999, 999, 999, 999));
    const int tw = metrics.horizontalAdvance(sample);
    const int th = metrics.height();
    const QSize size(th + tw + 12, th);
    const QPoint at = OsdBlockPosition(set.osdPixelInfoPosition, size.width(), size.height(),
                                       viewer.width(), viewer.height());
    viewer.m_pixelInfoBox = QRect(at, size);
    if (!set.osdPixelInfo) return;
    const CqvImage* picture = viewer.m_picture.get();
    if (!picture || picture->PixelFormat() != QV_PIXEL_COLOR8 || !picture->IsValid()) return;
    const QPoint pointer = viewer.m_pointerPos;
    if (pointer.x() < 0 || pointer.y() < 0) return;
    const double fx = viewer.m_geo.ClientToImageX(pointer.x());
    const double fy = viewer.m_geo.ClientToImageY(pointer.y());
    if (fx < 0 || fy < 0 || fx >= picture->width || fy >= picture->height) return;
    const int x = int(fx), y = int(fy);
    const unsigned char* pixel = picture->Row(y) + size_t(x) * 3;
    const int blue = pixel[0], green = pixel[1], red = pixel[2];
    FillOsdBackground(painter, viewer.m_pixelInfoBox, set.osdBackground, set.osdColor, false);
    const QString text =
        QString::fromStdString(FormatResString(IDS_VIEWER_PIXEL_INFO, x, y, red, green, blue));
    painter.drawText(QRect(at, QSize(tw, th)), Qt::AlignLeft | Qt::AlignTop, text);
    const QRect swatch(at.x() + tw + 12, at.y(), th, th);
    painter.setPen(OsdQColor(set.osdColor));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
    painter.fillRect(swatch.adjusted(1, 1, -1, -1), QColor(red, green, blue));
}

void DrawHistogram(QPainter& painter, CImageViewer& viewer)
{
    viewer.m_histogramBox = QRect();
    const CImageViewer::Settings& set = viewer.m_set;
    if (!set.osdHistogram || !viewer.m_picture) return;
    if (viewer.m_histogramNeedsRecompute) {
        viewer.m_histogram.Clear();
        viewer.m_histogram.Compute(viewer.m_picture.get(), true);
        viewer.m_histogram.Normalize(128);
        viewer.m_histogramNeedsRecompute = false;
    }
    const CqvHistogram *luminance = nullptr, *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!viewer.m_histogram.GetChannels(set.osdHistogramType, &luminance, &red, &green, &blue))
        return;
    // A screen up to 600 pixels high gets the small graph.
    const bool small = viewer.height() <= 600;
    const int graphWidth = small ? 127 : 255;
    const int graphHeight = small ? 64 : 128;
    const QSize size(graphWidth + 16, graphHeight + 16);
    const QPoint at = OsdBlockPosition(set.osdHistogramPosition, size.width(), size.height(),
                                       viewer.width(), viewer.height());
    const QRect box(at, size);
    FillOsdBackground(painter, box, set.osdBackground, set.osdColor, true);
    (void)viewer.m_histogram.Draw(painter, set.osdHistogramType, box.left() + 8,
                                  box.top() + box.height() - 8, graphWidth, graphHeight, small);
    viewer.m_histogramBox = box;
}

}  // namespace

// ---- Painting ----

void CImageViewer::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();

    QImage frame;
    QRect frameRect;
    if (m_transitions && m_transitions->Running() && m_transitions->LatestFrame(frame, frameRect)) {
        painter.fillRect(area, Qt::black);
        // The canvas of a transition is centred like the shown picture.
        painter.drawImage(frameRect.topLeft() - QPoint(int(m_geo.PX), int(m_geo.PY)), frame);
    } else if (m_picture && !m_movieMode) {
        if (UpdateDrawnView(event->region())) {
            // The kept view holds the whole visible picture: every part is a copy of it, and
            // only what lies around it is filled.
            for (const QRect& around : event->region().subtracted(m_viewRect))
                painter.fillRect(around, Qt::black);
            for (const QRect& part : event->region()) {
                const QRect inside = part & m_viewRect;
                if (!inside.isEmpty())
                    painter.drawImage(inside.topLeft(), m_view,
                                      inside.translated(-m_viewRect.topLeft()));
            }
        } else {
            painter.fillRect(area, Qt::black);
            // Each part of the update (the strips uncovered by panning) is resampled on its own.
            for (const QRect& part : event->region())
                (void)DrawPicture(painter, part, QPoint(0, 0));
        }
        if (m_cropMode && !m_panning && !m_selection.isEmpty()) DrawCropOverlay(painter);
    } else {
        painter.fillRect(area, Qt::black);
    }

    painter.setPen(OsdQColor(m_set.osdColor));
    painter.setBackgroundMode(Qt::TransparentMode);
    QFont font(QString::fromStdString(m_set.osdFont));
    font.setPointSize(std::max(1, m_set.osdSize));
    painter.setFont(font);

    DrawStateMark(painter, *this);
    DrawFileInfo(painter, *this);
    DrawComment(painter, *this);
    painter.setPen(OsdQColor(m_set.osdColor));
    DrawPixelInfo(painter, *this);
    DrawHistogram(painter, *this);

    if (m_zoomBand && !m_zoomBandRect.isNull()) {
        painter.setPen(QPen(Qt::white, 1, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_zoomBandRect.normalized());
    }
}

CImageViewer::DrawnView CImageViewer::CurrentDrawnView() const
{
    DrawnView key;
    key.picture = m_picture.get();
    key.pictureSerial = m_pictureSerial;
    if (key.picture) {
        key.pictureWidth = key.picture->width;
        key.pictureHeight = key.picture->height;
    }
    key.zoom = m_geo.Z;
    key.panX = m_geo.PX;
    key.panY = m_geo.PY;
    key.scrollX = m_geo.SX;
    key.scrollY = m_geo.SY;
    key.quality = m_set.viewerQuality;
    key.clientWidth = width();
    key.clientHeight = height();
    return key;
}

bool CImageViewer::UpdateDrawnView(const QRegion& region)
{
    const DrawnView key = CurrentDrawnView();
    if (key == m_viewKey && !m_viewRect.isEmpty()) return true;
    // A part of the window alone (the strips a scroll uncovers) is drawn by itself: the whole
    // view is drawn again only when the whole window is.
    if (!region.boundingRect().contains(rect())) return false;
    m_viewKey = DrawnView();
    m_viewRect = RenderPicture(rect(), m_view);
    if (m_viewRect.isEmpty()) return false;
    m_viewKey = key;
    return true;
}

QRect CImageViewer::DrawPicture(QPainter& painter, const QRect& destination, QPoint origin)
{
    const QRect drawn = RenderPicture(destination, m_drawBuffer);
    if (drawn.isEmpty()) return {};
    painter.drawImage(drawn.topLeft() + origin, m_drawBuffer, QRect(QPoint(0, 0), drawn.size()));
    return drawn.translated(origin);
}

QRect CImageViewer::RenderPicture(const QRect& destination, QImage& target)
{
    const CqvImage* picture = m_picture.get();
    if (!picture || !picture->IsValid() || picture->PixelFormat() != QV_PIXEL_COLOR8) return {};
    const double zoom = m_geo.Z;
    AxisSpan x, y;
    if (!PlanAxis(m_geo.SX, m_geo.PX, zoom, picture->width, destination.left(), destination.width(),
                  x) ||
        !PlanAxis(m_geo.SY, m_geo.PY, zoom, picture->height, destination.top(),
                  destination.height(), y))
        return {};

    const QRect drawn(x.destination, y.destination, x.destinationLength, y.destinationLength);
    if (zoom == 1.0) {
        // At zoom 1 the visible rows are copied as they are.
        const int sx = std::clamp(int(std::floor(x.source)), 0, picture->width - 1);
        const int sy = std::clamp(int(std::floor(y.source)), 0, picture->height - 1);
        const int width = std::min(drawn.width(), picture->width - sx);
        const int height = std::min(drawn.height(), picture->height - sy);
        if (width <= 0 || height <= 0 || !EnsureImage(target, width, height)) return {};
        CopyRows(*picture, sx, sy, width, height, target);
        return QRect(drawn.topLeft(), QSize(width, height));
    }

    // Only the visible part is resampled, into buffers kept for the window's life.
    if (!EnsureImage(target, drawn.width(), drawn.height())) return {};
    if (m_set.viewerQuality == 2) {
        // The image library's high-quality method works picture to picture: a client-size
        // picture (grown when a destination is larger, while the size changes) takes it first.
        if (!m_scaleBuffer || m_scaleBuffer->width < drawn.width() ||
            m_scaleBuffer->height < drawn.height()) {
            m_scaleBuffer =
                CreateUnsetImage(QV_PIXEL_COLOR8, std::max({drawn.width(), width(), int(m_geo.W)}),
                                 std::max({drawn.height(), height(), int(m_geo.H)}));
            if (!m_scaleBuffer) return {};
        }
        m_scaleBuffer->StretchBicubic(picture, float(x.source), float(y.source),
                                      float(x.sourceLength), float(y.sourceLength), 0, 0,
                                      drawn.width(), drawn.height());
        CopyRows(*m_scaleBuffer, 0, 0, drawn.width(), drawn.height(), target);
    } else {
        ResampleInto(*picture, x.source, y.source, x.sourceLength, y.sourceLength, drawn.width(),
                     drawn.height(), m_set.viewerQuality == 0, target);
    }
    return drawn;
}

void CImageViewer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_geo.SetClientSize(width(), height());
    // The zoom stays; the axes are worked out again for the new size.
    if (m_picture && !IsSlideshowRunning()) {
        m_geo.SetPictureSize(m_picture->width, m_picture->height);
        (void)m_geo.SetZoom(m_geo.Z);
    }
}

// ---- Zoom ----

void CImageViewer::SetZoom(double zoom, bool keepPan)
{
    if (m_picture) m_geo.SetPictureSize(m_picture->width, m_picture->height);
    if (!m_geo.SetZoom(zoom, keepPan)) return;
    m_set.zoom = m_geo.Z;
    if (m_readyToPaint) update();
}

void CImageViewer::FitPicture()
{
    if (m_movieMode) {
        SetMovieZoom(kMovieZoomFit);
        return;
    }
    if (m_picture) m_geo.SetPictureSize(m_picture->width, m_picture->height);
    SetZoom(m_geo.FitFactor(FitOptions()));
}

void CImageViewer::ApplyFitRules()
{
    // No half-made state is painted while the rules run.
    const bool ready = m_readyToPaint;
    m_readyToPaint = false;
    if (m_picture) m_geo.SetPictureSize(m_picture->width, m_picture->height);
    const double lockedZoom = IsSlideshowRunning() ? 1.0 : m_geo.Z;
    m_geo.ApplyFitRules(FitOptions(), lockedZoom);
    m_set.zoom = m_geo.Z;
    m_readyToPaint = ready;
}

void CImageViewer::OnZoomIn(bool ctrl)
{
    if (m_movieMode) {
        SetMovieZoom(MovieZoomIn(std::atof(m_set.movieZoom.c_str())));
        return;
    }
    SetZoom(ZoomInStep(m_geo.Z, ctrl));
}

void CImageViewer::OnZoomOut(bool ctrl)
{
    if (m_movieMode) {
        SetMovieZoom(MovieZoomOut(std::atof(m_set.movieZoom.c_str())));
        return;
    }
    SetZoom(ZoomOutStep(m_geo.Z, ctrl));
}

void CImageViewer::SetMovieZoom(double factor)
{
    if (!m_moviePlayer || !m_moviePlayer->IsOpen() || !m_moviePlayer->HasVideo()) return;
    const QRect area(0, 0, width(), height());
    const QRect rect = CMediaPlayer::GetDisplayRect(
        int(m_movieWidth * factor), int(m_movieHeight * factor), area, factor >= kMovieZoomFit);
    if (!rect.isEmpty()) m_moviePlayer->MoveTo(rect);
    char text[32];
    std::snprintf(text, sizeof(text), "%g", factor);
    m_set.movieZoom = text;
    setFocus();
}

// ---- Panning ----

bool CImageViewer::ScrollBy(double dx, double dy, bool fullRedraw)
{
    if (!m_picture || (!m_geo.SX && !m_geo.SY)) return false;
    int screenDx = 0, screenDy = 0;
    if (!m_geo.ScrollBy(dx, dy, &screenDx, &screenDy)) return false;
    if (fullRedraw) {
        update();
        return true;
    }
    // The content moves against the pan; only the strips it uncovers are drawn, widened so
    // that a partly shown picture pixel at their edge is drawn whole.
    scroll(-screenDx, -screenDy);
    const int widen = std::max(1, int(std::lround(m_geo.Z)));
    const int w = width(), h = height();
    if (screenDx > 0) update(w - screenDx - widen, 0, screenDx + widen, h);
    if (screenDx < 0) update(0, 0, -screenDx + widen, h);
    if (screenDy > 0) update(0, h - screenDy - widen, w, screenDy + widen);
    if (screenDy < 0) update(0, 0, w, -screenDy + widen);
    // The state mark stays in its corner: its old and new places are drawn again.
    const QRect mark(w - 64, 0, 64, 64);
    update(mark);
    update(mark.translated(-screenDx, -screenDy));
    return true;
}
