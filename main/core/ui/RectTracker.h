// A rectangle the user moves and resizes with the mouse: eight handles on its corners and edge
// middles, a hit test, the pointer shape for each handle and a press/move/release drag. The
// owner forwards its mouse events and paints the tracker with its own QPainter.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <Qt>

class QPainter;
class QWidget;

class CRectTracker
{
public:
    // Style bits.
    enum StyleFlags : unsigned
    {
        solidLine = 1,
        dottedLine = 2,
        hatchedBorder = 4,
        resizeInside = 8,    // handles drawn inside the rectangle
        resizeOutside = 16,  // handles drawn outside the rectangle
        hatchInside = 32,
    };
    // Hit test results; the handles are numbered as the drag uses them.
    enum TrackerHit : int
    {
        hitNothing = -1,
        hitTopLeft = 0,
        hitTopRight = 1,
        hitBottomRight = 2,
        hitBottomLeft = 3,
        hitTop = 4,
        hitRight = 5,
        hitBottom = 6,
        hitLeft = 7,
        hitMiddle = 8,
    };

    CRectTracker() = default;
    CRectTracker(const QRect& rect, unsigned style);
    virtual ~CRectTracker() = default;

    // The rectangle in client coordinates: its edges are left, top, left + width and
    // top + height. While a resize drag turns it inside out its width or height is negative.
    QRect m_rect;
    unsigned m_nStyle = solidLine | resizeInside;
    int m_nHandleSize = 8;
    QColor m_color = Qt::black;  // the line and the handles

    // Which handle, the inside or nothing is at the point.
    [[nodiscard]] int HitTest(QPoint point) const;
    // The pointer shape over a hit result.
    [[nodiscard]] static Qt::CursorShape CursorForHit(int hit);
    // The rectangle of a handle (0 to 7), in client coordinates.
    [[nodiscard]] QRect HandleRect(int handle) const;
    // Which handles are shown, one bit per handle number: the corners always, the middles of
    // two opposite edges only when the sides between them are long enough for three handles
    // with room to spare. A derived tracker may fix its own set.
    [[nodiscard]] virtual unsigned HandleMask() const;
    void Draw(QPainter& painter) const;

    // The drag, driven by the owner's mouse events: BeginDrag on a press (false, nothing
    // started, when the point hits neither a handle nor the inside), DragTo for each move,
    // EndDrag on release. The inside moves the rectangle, a handle moves its edges; a resize
    // may turn the rectangle inside out, and EndDrag normalises it.
    bool BeginDrag(QPoint point);
    // Starts dragging the given hit result (a handle or the inside) from the point, for an owner
    // that ran a hit test of its own; false for hitNothing.
    bool BeginDragHit(int hit, QPoint point);
    // Starts a rubber band at the point (a new rectangle dragged out by its bottom-right).
    void BeginRubberBand(QPoint point);
    void DragTo(QPoint point);
    // Ends the drag; true when the rectangle changed.
    bool EndDrag();
    // Ends the drag with the rectangle it started from.
    void CancelDrag();
    // The rectangle with left <= right and top <= bottom.
    [[nodiscard]] static QRect Normalized(const QRect& rect);
    [[nodiscard]] bool IsDragging() const { return m_dragHit != hitNothing; }
    [[nodiscard]] int DragHit() const { return m_dragHit; }

protected:
    // Called after each change of the rectangle during a drag (the rectangle may be inverted).
    virtual void AdjustRect(int hit, QRect& rect);
    virtual void OnChangedRect(const QRect& oldRect);

private:
    int m_dragHit = hitNothing;
    QPoint m_dragStart;
    QRect m_startRect;
    bool m_rubberBand = false;
    // The drag's edges (right = left + width), may be inverted.
    int m_l = 0, m_t = 0, m_r = 0, m_b = 0;
    void ApplyEdges();
};

// A tracker that repaints its owner while it is dragged.
class CDynamicRectTracker : public CRectTracker
{
public:
    using CRectTracker::CRectTracker;
    void SetOwner(QWidget* owner) { m_owner = owner; }
    QWidget* Owner() const { return m_owner; }

protected:
    void OnChangedRect(const QRect& oldRect) override;

private:
    QWidget* m_owner = nullptr;
};
