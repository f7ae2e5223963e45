#include "main/editing/ui/ImageEditView.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

#include "main/core/ui/DrawHelpers.h"

namespace {

// The background around the picture.
const QColor kBackground(0xC0, 0xC0, 0xC0);
// The fit leaves this much room around the picture.
constexpr double kFitMargin = 1.05;

// Screen to picture along one direction, in the image area's terms: while the picture fits,
// -1 left of it and -2 right of it.
double ScreenToImage(double x, double offset, double view, double zoom, bool overflow)
{
    if (overflow) return offset + x / zoom;
    if (x < -offset) return -1;
    if (x > offset + view) return -2;
    return (x + offset) / zoom;
}

double ImageToScreen(double i, double offset, double zoom, bool overflow)
{
    return overflow ? zoom * (i - offset) : zoom * i - offset;
}

// A screen or picture coordinate as a whole number, truncated; far beyond any screen it is
// held at a billion so that no conversion overflows.
int ToInt(double value)
{
    if (!(value == value)) return 0;  // NaN
    return static_cast<int>(std::clamp(value, -1e9, 1e9));
}

// The edit view's reading: outside the picture is its nearest edge.
double EditScreenToImage(double x, double offset, double view, double zoom, bool overflow, int size)
{
    const double i = ScreenToImage(x, offset, view, zoom, overflow);
    if (i == -1) return 0;
    if (i == -2) return size - 1;
    return i;
}

}  // namespace

CImageEditView::CImageEditView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
}

CImageEditView::~CImageEditView() = default;

void CImageEditView::SetImage(const QImage& picture)
{
    m_picture = picture;
    SetZoom(m_zoom);
}

double CImageEditView::GetFitZoom() const
{
    if (m_picture.isNull() || width() <= 0 || height() <= 0) return 1.0;
    return std::min(static_cast<double>(width()) / m_picture.width(),
                    static_cast<double>(height()) / m_picture.height()) /
           kFitMargin;
}

void CImageEditView::FitToWindow() { SetZoom(GetFitZoom()); }

void CImageEditView::SetZoom(double zoom)
{
    if (m_picture.isNull() || !(zoom > 0.0) || !std::isfinite(zoom)) return;
    m_zoom = zoom;
    RecomputeOffsets();
    update();
}

void CImageEditView::RecomputeOffsets()
{
    auto direction = [&](double view, int size, double& offset, bool& overflow) {
        const int d = ToInt(view - size * m_zoom);
        overflow = d < 0;
        if (!overflow) {
            offset = -(d / 2);
            return;
        }
        // Centred; keeping the picture inside the view.
        double x = size - view / m_zoom;
        if (std::abs(x) < 0.1) x = 0;
        offset = std::clamp(x / 2, 0.0, std::max(0.0, size - 1 - view / m_zoom));
    };
    direction(width(), m_picture.width(), m_offsetX, m_overflowX);
    direction(height(), m_picture.height(), m_offsetY, m_overflowY);
}

double CImageEditView::ScreenToImageX(double x) const
{
    return EditScreenToImage(x, m_offsetX, width(), m_zoom, m_overflowX, m_picture.width());
}

double CImageEditView::ScreenToImageY(double y) const
{
    return EditScreenToImage(y, m_offsetY, height(), m_zoom, m_overflowY, m_picture.height());
}

double CImageEditView::ImageToScreenX(double i) const
{
    return ImageToScreen(i, m_offsetX, m_zoom, m_overflowX);
}

double CImageEditView::ImageToScreenY(double i) const
{
    return ImageToScreen(i, m_offsetY, m_zoom, m_overflowY);
}

QRect CImageEditView::GetPictureRect() const
{
    if (m_picture.isNull()) return {};
    auto span = [&](double view, int size, double offset, bool overflow, int& start, int& length) {
        if (overflow) {
            start = 0;
            length = ToInt(view);
        } else {
            start = ToInt(std::round(-offset));
            length = ToInt(std::round(size * m_zoom));
        }
    };
    int x = 0, y = 0, w = 0, h = 0;
    span(width(), m_picture.width(), m_offsetX, m_overflowX, x, w);
    span(height(), m_picture.height(), m_offsetY, m_overflowY, y, h);
    return {x, y, w, h};
}

CropSelection CImageEditView::TrackerToSelection(const QRect& rect) const
{
    if (m_picture.isNull()) return {};
    const int x1 = ToInt(ScreenToImageX(rect.x()) + 0.5);
    const int x2 = ToInt(ScreenToImageX(rect.x() + rect.width()) + 0.5);
    const int y1 = ToInt(ScreenToImageY(rect.y()) + 0.5);
    const int y2 = ToInt(ScreenToImageY(rect.y() + rect.height()) + 0.5);
    CropSelection s{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    const int lastX = m_picture.width() - 1, lastY = m_picture.height() - 1;
    if (s.right < 0 || s.bottom < 0 || s.left > lastX || s.top > lastY) return {};
    s.left = std::max(s.left, 0);
    s.top = std::max(s.top, 0);
    s.right = std::min(s.right, lastX);
    s.bottom = std::min(s.bottom, lastY);
    return s;
}

void CImageEditView::SetSelection(const CropSelection& selection)
{
    m_selection = selection;
    update();
}

void CImageEditView::SetTrackerMode(bool shown, bool sizeLabel, bool shading)
{
    m_trackerShown = shown;
    m_sizeLabel = sizeLabel;
    m_shading = shading;
    if (shown) ResetSelection();
    update();
}

void CImageEditView::SetAspectRatio(double ratio)
{
    m_ratio = std::isfinite(ratio) && ratio > 0.0 ? ratio : 0.0;
    m_mask = m_ratio == 0.0 ? CConstrainedRectTracker::kAllHandles
                            : CConstrainedRectTracker::kCornerHandles;
    m_selection = ApplyRatioToSelection(m_selection, m_ratio);
    AdjustSelection();
}

void CImageEditView::ResetSelection()
{
    if (m_picture.isNull()) return;
    m_selection = {ToInt(ScreenToImageX(width() * 0.25)), ToInt(ScreenToImageY(height() * 0.25)),
                   ToInt(ScreenToImageX(width() * 0.75)), ToInt(ScreenToImageY(height() * 0.75))};
    AdjustSelection();
}

void CImageEditView::AdjustSelection()
{
    if (m_picture.isNull()) return;
    CConstrainedRectTracker tracker = SelectionToTracker();
    QRect rect = tracker.m_rect;
    tracker.AdjustRectangle(CRectTracker::hitBottomRight, rect);
    m_selection = TrackerToSelection(rect);
    update();
}

CConstrainedRectTracker CImageEditView::SelectionToTracker() const
{
    CConstrainedRectTracker tracker(this, m_ratio, m_mask);
    tracker.m_nStyle = CRectTracker::resizeInside;
    const int l = ToInt(ImageToScreenX(m_selection.left) + 0.5);
    const int t = ToInt(ImageToScreenY(m_selection.top) + 0.5);
    const int r = ToInt(ImageToScreenX(m_selection.right) + 0.5);
    const int b = ToInt(ImageToScreenY(m_selection.bottom) + 0.5);
    tracker.m_rect = QRect(l, t, r - l, b - t);
    tracker.ShowSizeLabel(m_sizeLabel);
    return tracker;
}

int CImageEditView::HitTestSelection(QPoint point) const
{
    if (!m_trackerShown) return CRectTracker::hitNothing;
    CConstrainedRectTracker tracker = SelectionToTracker();
    const int hit = tracker.HitTestEx(point);
    if (hit != CRectTracker::hitNothing) return hit;
    // Handles are caught on both sides of the frame.
    tracker.m_nStyle = CRectTracker::resizeOutside;
    return tracker.HitTestEx(point);
}

void CImageEditView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    if (m_picture.isNull()) return;
    const QRect picture = GetPictureRect();
    // The part of the picture under the view.
    const double sx = m_overflowX ? m_offsetX : 0.0;
    const double sy = m_overflowY ? m_offsetY : 0.0;
    const double sw = m_overflowX ? picture.width() / m_zoom : m_picture.width();
    const double sh = m_overflowY ? picture.height() / m_zoom : m_picture.height();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(picture), m_picture, QRectF(sx, sy, sw, sh));
    if (!(m_overflowX && m_overflowY)) {
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(picture.adjusted(-1, -1, 0, 0));
    }

    // The tracker being dragged, else one at the selection.
    const bool tracking = m_tracker && m_tracker->IsTracking();
    if (!tracking && m_selection.IsEmpty()) return;
    const CConstrainedRectTracker atSelection = SelectionToTracker();
    const CConstrainedRectTracker& tracker = tracking ? *m_tracker : atSelection;
    // No shading while the user drags: the frame alone shows where the selection goes.
    if (m_shading && !tracking) {
        const QRect r = CRectTracker::Normalized(tracker.m_rect);
        const int l = r.x(), t = r.y(), rt = r.x() + r.width(), b = r.y() + r.height();
        const int w = width(), h = height();
        ShadeRect(painter, QRect(QPoint(0, 0), QPoint(w - 1, t - 1)));
        ShadeRect(painter, QRect(QPoint(0, t), QPoint(l - 1, b - 1)));
        ShadeRect(painter, QRect(QPoint(rt, t), QPoint(w - 1, b - 1)));
        ShadeRect(painter, QRect(QPoint(0, b), QPoint(w - 1, h - 1)));
    }
    if (m_trackerShown || tracking) tracker.DrawTracker(painter);
}

void CImageEditView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_picture.isNull()) SetZoom(m_zoom);
}

void CImageEditView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_picture.isNull() || !m_trackerShown ||
        (event->modifiers() & Qt::AltModifier)) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    m_tracker = std::make_unique<CConstrainedRectTracker>(SelectionToTracker());
    if (HitTestSelection(point) == CRectTracker::hitNothing) {
        // A new selection from the pressed point; a click alone leaves none.
        m_selection = {ToInt(ScreenToImageX(point.x())), ToInt(ScreenToImageY(point.y())),
                       ToInt(ScreenToImageX(point.x())), ToInt(ScreenToImageY(point.y()))};
        m_tracker->TrackNewRectangle(point);
    } else {
        if (!m_tracker->TrackSelection(point)) {
            // Caught only outside the frame.
            m_tracker->m_nStyle = CRectTracker::resizeOutside;
            (void)m_tracker->TrackSelection(point);  // the hit test above found a handle
        }
        CConstrainedRectTracker::SetHandleCursor(*this, m_tracker->DragHit());
    }
    update();
}

void CImageEditView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (m_tracker && m_tracker->IsTracking()) {
        m_tracker->DragTo(point);
        update();
        return;
    }
    if (event->modifiers() & Qt::AltModifier)
        setCursor(Qt::ArrowCursor);  // Alt keeps the button from touching the selection
    else
        UpdateCursor(point);
    QWidget::mouseMoveEvent(event);
}

void CImageEditView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_tracker || !m_tracker->IsTracking()) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_tracker->DragTo(event->position().toPoint());
    const bool changed = m_tracker->EndTracking();
    const QRect rect = m_tracker->m_rect;
    m_tracker.reset();
    if (changed) {
        m_selection = TrackerToSelection(rect);
        update();
        emit selectionChanged();
    } else {
        update();
    }
    UpdateCursor(event->position().toPoint());
}

void CImageEditView::UpdateCursor(QPoint point)
{
    if (!m_trackerShown || m_picture.isNull()) {
        setCursor(Qt::ArrowCursor);
        return;
    }
    const int hit = HitTestSelection(point);
    if (hit == CRectTracker::hitNothing)
        setCursor(Qt::CrossCursor);  // a press starts a new selection
    else
        CConstrainedRectTracker::SetHandleCursor(*this, hit);
}
