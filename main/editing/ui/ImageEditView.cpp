#include "main/editing/ui/ImageEditView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "main/core/ui/DrawHelpers.h"

namespace {

// The fit leaves this much room around the picture.
constexpr double kFitMargin = 1.05;

// The edit view's reading of the area's coordinates: outside a fitting picture is its nearest
// edge.
double NearestInside(double i, int size)
{
    if (i == -1) return 0;
    if (i == -2) return size - 1;
    return i;
}

// Set while one view reports a scroll, so that the linked view scrolling along does not report
// back.
bool s_reportingScroll = false;

}  // namespace

CImageEditView::CImageEditView(QWidget* parent) : CImageArea(parent)
{
    SetBackgroundColor(QColor(0xC0, 0xC0, 0xC0));
    SetFitMargin(kFitMargin);
}

CImageEditView::~CImageEditView() = default;

void CImageEditView::SetImage(const QImage& picture)
{
    m_picture = picture;
    // A selection made on the picture before (a quarter turn, a crop) keeps to this one, so
    // that a crop or red-eye correction works on what the frame shows over it.
    if (!m_selection.IsEmpty()) {
        const int lastX = m_picture.width() - 1, lastY = m_picture.height() - 1;
        m_selection.left = std::max(m_selection.left, 0);
        m_selection.top = std::max(m_selection.top, 0);
        m_selection.right = std::min(m_selection.right, lastX);
        m_selection.bottom = std::min(m_selection.bottom, lastY);
        if (m_selection.IsEmpty()) m_selection = {};
    }
    PictureChanged();
    SetZoom(GetZoom());
    RefreshHistogram();
}

void CImageEditView::SetZoom(double zoom, bool keepOffsets)
{
    CImageArea::SetZoom(zoom, keepOffsets);
}

void CImageEditView::FitToWindow() { SetZoom(GetFitZoom()); }

void CImageEditView::SetOffsets(double x, double y)
{
    if (m_picture.isNull() || !std::isfinite(x) || !std::isfinite(y)) return;
    // A fitting direction keeps its centring margin: another view's offset means nothing here.
    MoveOffsets(OverflowX() ? x : OffsetX(), OverflowY() ? y : OffsetY());
}

double CImageEditView::ScreenToImageX(double x, double zoom) const
{
    return NearestInside(CImageArea::ScreenToImageX(x, zoom), m_picture.width());
}

double CImageEditView::ScreenToImageY(double y, double zoom) const
{
    return NearestInside(CImageArea::ScreenToImageY(y, zoom), m_picture.height());
}

void CImageEditView::EraseOverlay() { CImageArea::EraseOverlay(); }

void CImageEditView::ScrollLinked(int dx, int dy) { (void)ScrollBy(dx, dy, false); }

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
    // No selection stays none: a new ratio must not make one up where the user has none.
    if (m_selection.IsEmpty()) {
        update();
        return;
    }
    m_selection = ApplyRatioToSelection(m_selection, m_ratio);
    AdjustSelection();
}

void CImageEditView::ResetSelection()
{
    if (m_picture.isNull()) return;
    const QRect view = GetViewRect();
    m_selection = {
        ToInt(ScreenToImageX(view.width() * 0.25)), ToInt(ScreenToImageY(view.height() * 0.25)),
        ToInt(ScreenToImageX(view.width() * 0.75)), ToInt(ScreenToImageY(view.height() * 0.75))};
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

void CImageEditView::DrawOverlay(QPainter& painter, const QRect& view, const QRect& picture)
{
    // A frame just outside the picture, unless it fills the view both ways.
    if (!(OverflowX() && OverflowY())) {
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(picture.adjusted(-1, -1, 0, 0));
    }
    CImageArea::DrawOverlay(painter, view, picture);

    // The tracker being dragged, else one at the selection.
    const bool tracking = m_tracker && m_tracker->IsTracking();
    if (!tracking && m_selection.IsEmpty()) return;
    const CConstrainedRectTracker atSelection = SelectionToTracker();
    const CConstrainedRectTracker& tracker = tracking ? *m_tracker : atSelection;
    // No shading while the user drags: the frame alone shows where the selection goes.
    if (m_shading && !tracking) {
        const QRect r = CRectTracker::Normalized(tracker.m_rect);
        const int l = r.x(), t = r.y(), rt = r.x() + r.width(), b = r.y() + r.height();
        const int w = view.x() + view.width(), h = view.y() + view.height();
        const int x0 = view.x(), y0 = view.y();
        ShadeRect(painter, QRect(QPoint(x0, y0), QPoint(w - 1, t - 1)));
        ShadeRect(painter, QRect(QPoint(x0, t), QPoint(l - 1, b - 1)));
        ShadeRect(painter, QRect(QPoint(rt, t), QPoint(w - 1, b - 1)));
        ShadeRect(painter, QRect(QPoint(x0, b), QPoint(w - 1, h - 1)));
    }
    if (m_trackerShown || tracking) tracker.DrawTracker(painter);
}

void CImageEditView::OnScrolled(int dx, int dy)
{
    // The shifted pixels carry the tracker with the picture and the uncovered strips are
    // painted with it, so only the linked view has to learn of the move.
    if (s_reportingScroll) return;
    s_reportingScroll = true;
    emit viewScrolled(this, dx, dy);
    s_reportingScroll = false;
}

void CImageEditView::OnScrollEnd() { emit viewScrollEnded(this, OffsetX(), OffsetY()); }

void CImageEditView::mousePressEvent(QMouseEvent* event)
{
    // With Alt, or without the tracker, the button pans.
    if (event->button() != Qt::LeftButton || m_picture.isNull() || !m_trackerShown ||
        (event->modifiers() & Qt::AltModifier)) {
        CImageArea::mousePressEvent(event);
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
    UpdateCursor(point, event->modifiers());
    CImageArea::mouseMoveEvent(event);
}

void CImageEditView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_tracker || !m_tracker->IsTracking()) {
        CImageArea::mouseReleaseEvent(event);
        UpdateCursor(event->position().toPoint(), event->modifiers());
        return;
    }
    m_tracker->DragTo(event->position().toPoint());
    const bool changed = m_tracker->EndTracking();
    const QRect rect = m_tracker->m_rect;
    m_tracker.reset();
    if (changed) {
        m_selection = TrackerToSelection(rect);
        update();
        // The red-eye tool opens a box on this signal; the window may be gone when it returns.
        const QPointer<CImageEditView> self(this);
        emit selectionChanged();
        if (!self) return;
    } else {
        update();
    }
    UpdateCursor(event->position().toPoint(), event->modifiers());
}

void CImageEditView::UpdateCursor(QPoint point, Qt::KeyboardModifiers modifiers)
{
    if (IsPanning()) {
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (!m_trackerShown || m_picture.isNull() || (modifiers & Qt::AltModifier)) {
        // The button would pan: the hand where there is anything to pan.
        setCursor(OverflowX() || OverflowY() ? Qt::OpenHandCursor : Qt::ArrowCursor);
        return;
    }
    const int hit = HitTestSelection(point);
    if (hit == CRectTracker::hitNothing)
        setCursor(Qt::CrossCursor);  // a press starts a new selection
    else
        CConstrainedRectTracker::SetHandleCursor(*this, hit);
}
