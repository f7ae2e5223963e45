/*
 * Turns pointer positions into new edges for a stored rectangle. A begin call records the starting
 * rectangle, the press point and the hit; DragTo recomputes the edges from those, and ApplyEdges
 * passes the result through AdjustRect, stores it and reports a change through OnChangedRect.
 * HitTest and Draw both rely on HandleMask and HandleRect, so they agree on which handles exist
 * and where. EndDrag or CancelDrag closes the drag, after which DragTo does nothing.
 */
#include "main/core/ui/RectTracker.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

CRectTracker::CRectTracker(const QRect& rect, unsigned style) : m_rect(rect), m_nStyle(style) {}

QRect CRectTracker::Normalized(const QRect& rect)
{
    // The far edges are position plus width, not QRect::right(), which is one less. Width -4 at x
    // 10 gives edges 10 and 6, hence x 6 and width 4.
    const int l = rect.x(), t = rect.y();
    const int r = l + rect.width(), b = t + rect.height();
    return {std::min(l, r), std::min(t, b), std::abs(r - l), std::abs(b - t)};
}

unsigned CRectTracker::HandleMask() const
{
    // The low four bits are the corners. With 8-pixel handles the room is 24, so the top and
    // bottom middles need a width of at least 29; the absolute value covers a rectangle inverted
    // by a drag.
    unsigned mask = 0x0F;
    const int room = m_nHandleSize * 3;
    if (std::abs(m_rect.width()) - room > 4) mask |= (1u << hitTop) | (1u << hitBottom);
    if (std::abs(m_rect.height()) - room > 4) mask |= (1u << hitRight) | (1u << hitLeft);
    return mask;
}

QRect CRectTracker::HandleRect(int handle) const
{
    const QRect r = Normalized(m_rect);
    const int hs = m_nHandleSize;
    const int left = r.x(), top = r.y(), right = r.x() + r.width(), bottom = r.y() + r.height();
    // Inside handles lie within the rectangle's edges, outside ones just beyond them.
    const bool outside = (m_nStyle & resizeOutside) != 0;
    // For a rectangle 100 wide at x 0 with 8-pixel handles, x0 and x1 are 0 and 92 inside, -8 and
    // 100 outside; xm is 46 either way.
    const int x0 = outside ? left - hs : left;
    const int x1 = outside ? right : right - hs;
    const int y0 = outside ? top - hs : top;
    const int y1 = outside ? bottom : bottom - hs;
    const int xm = (left + right) / 2 - hs / 2;
    const int ym = (top + bottom) / 2 - hs / 2;
    switch (handle) {
        case hitTopLeft:
            return {x0, y0, hs, hs};
        case hitTopRight:
            return {x1, y0, hs, hs};
        case hitBottomRight:
            return {x1, y1, hs, hs};
        case hitBottomLeft:
            return {x0, y1, hs, hs};
        case hitTop:
            return {xm, y0, hs, hs};
        case hitRight:
            return {x1, ym, hs, hs};
        case hitBottom:
            return {xm, y1, hs, hs};
        case hitLeft:
            return {x0, ym, hs, hs};
        default:
            return {};
    }
}

int CRectTracker::HitTest(QPoint point) const
{
    const unsigned mask = HandleMask();
    // Handles are tried before the inside because inside handles lie within the rectangle. Where
    // handles overlap, the lowest number wins, so corners beat edge middles.
    for (int handle = hitTopLeft; handle <= hitLeft; ++handle)
        if ((mask & (1u << handle)) && HandleRect(handle).contains(point)) return handle;
    if (Normalized(m_rect).contains(point)) return hitMiddle;
    return hitNothing;
}

Qt::CursorShape CRectTracker::CursorForHit(int hit)
{
    switch (hit) {
        case hitTopLeft:
        case hitBottomRight:
            return Qt::SizeFDiagCursor;
        case hitTopRight:
        case hitBottomLeft:
            return Qt::SizeBDiagCursor;
        case hitTop:
        case hitBottom:
            return Qt::SizeVerCursor;
        case hitLeft:
        case hitRight:
            return Qt::SizeHorCursor;
        case hitMiddle:
            return Qt::SizeAllCursor;
        default:
            return Qt::ArrowCursor;
    }
}

void CRectTracker::Draw(QPainter& painter) const
{
    const QRect r = Normalized(m_rect);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    if (m_nStyle & (solidLine | dottedLine)) {
        QPen pen(m_color, 1, (m_nStyle & dottedLine) ? Qt::DotLine : Qt::SolidLine);
        painter.setPen(pen);
        // The outline covers the rectangle's outermost pixels.
        if (r.width() > 0 && r.height() > 0)
            painter.drawRect(QRect(r.x(), r.y(), r.width() - 1, r.height() - 1));
    }
    if (m_nStyle & hatchedBorder) {
        const int hs = m_nHandleSize;
        const QRect outer = r.adjusted(-hs, -hs, hs, hs);
        // The path's default odd-even fill leaves out the area both rectangles cover, so just a
        // band as wide as a handle is hatched around the rectangle.
        QPainterPath band;
        band.addRect(outer);
        band.addRect(r);
        painter.fillPath(band, QBrush(m_color, Qt::BDiagPattern));
    }
    if (m_nStyle & hatchInside) painter.fillRect(r, QBrush(m_color, Qt::BDiagPattern));
    if (m_nStyle & (resizeInside | resizeOutside)) {
        const unsigned mask = HandleMask();
        for (int handle = hitTopLeft; handle <= hitLeft; ++handle)
            if (mask & (1u << handle)) painter.fillRect(HandleRect(handle), m_color);
    }
    painter.restore();
}

bool CRectTracker::BeginDrag(QPoint point) { return BeginDragHit(HitTest(point), point); }

bool CRectTracker::BeginDragHit(int hit, QPoint point)
{
    if (hit < hitTopLeft || hit > hitMiddle) return false;
    const QRect r = Normalized(m_rect);
    m_rect = r;
    m_startRect = r;
    m_dragStart = point;
    // All four edges are seeded because DragTo writes just those the hit moves; the others must
    // already hold their starting values.
    m_l = r.x();
    m_t = r.y();
    m_r = r.x() + r.width();
    m_b = r.y() + r.height();
    m_dragHit = hit;
    m_rubberBand = false;
    return true;
}

void CRectTracker::BeginRubberBand(QPoint point)
{
    // The old rectangle is kept for CancelDrag to restore and EndDrag to compare with.
    m_startRect = m_rect;
    m_rect = QRect(point, QSize(0, 0));
    m_dragStart = point;
    m_l = m_r = point.x();
    m_t = m_b = point.y();
    m_dragHit = hitBottomRight;
    m_rubberBand = true;
}

void CRectTracker::ApplyEdges()
{
    const QRect old = m_rect;
    // AdjustRect works on a copy, so the edge members keep the raw drag result and a limit applied
    // there does not build up from move to move. A move it cancels out is not reported.
    QRect rect(m_l, m_t, m_r - m_l, m_b - m_t);
    AdjustRect(m_dragHit, rect);
    m_rect = rect;
    if (m_rect != old) OnChangedRect(old);
}

void CRectTracker::DragTo(QPoint point)
{
    if (m_dragHit == hitNothing) return;
    // Offsets count from the press point, so moves accumulate no error. With edges 10 and 30,
    // dragging the right one 25 to the left makes it 5 and the width -5; EndDrag turns that into x
    // 5, width 5.
    const int dx = point.x() - m_dragStart.x();
    const int dy = point.y() - m_dragStart.y();
    // A rubber band grows from the press point, not from the old rectangle.
    const QRect base = m_rubberBand ? QRect(m_dragStart, QSize(0, 0)) : m_startRect;
    const int l = base.x(), t = base.y();
    const int r = l + base.width(), b = t + base.height();
    switch (m_dragHit) {
        case hitMiddle:
            m_l = l + dx;
            m_r = r + dx;
            m_t = t + dy;
            m_b = b + dy;
            break;
        case hitTopLeft:
            m_l = l + dx;
            m_t = t + dy;
            break;
        case hitTopRight:
            m_r = r + dx;
            m_t = t + dy;
            break;
        case hitBottomRight:
            m_r = r + dx;
            m_b = b + dy;
            break;
        case hitBottomLeft:
            m_l = l + dx;
            m_b = b + dy;
            break;
        case hitTop:
            m_t = t + dy;
            break;
        case hitRight:
            m_r = r + dx;
            break;
        case hitBottom:
            m_b = b + dy;
            break;
        case hitLeft:
            m_l = l + dx;
            break;
        default:
            break;
    }
    ApplyEdges();
}

bool CRectTracker::EndDrag()
{
    if (m_dragHit == hitNothing) return false;
    m_dragHit = hitNothing;
    // Normalising before the comparison judges an inverted result by the area it covers.
    // OnChangedRect is not called for this step.
    m_rect = Normalized(m_rect);
    return m_rect != m_startRect;
}

void CRectTracker::CancelDrag()
{
    if (m_dragHit == hitNothing) return;
    // Cleared before the notice, so IsDragging is already false when OnChangedRect runs.
    m_dragHit = hitNothing;
    const QRect old = m_rect;
    m_rect = m_startRect;
    if (m_rect != old) OnChangedRect(old);
}

void CRectTracker::AdjustRect(int, QRect&) {}
void CRectTracker::OnChangedRect(const QRect&) {}

void CDynamicRectTracker::OnChangedRect(const QRect&)
{
    if (m_owner) m_owner->update();
}
