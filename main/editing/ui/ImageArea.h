// A child window that shows one picture at any zoom: centred while it fits the window,
// scrollable with its own scroll bars and by dragging while it is larger, painted through one
// memory buffer, optionally with a histogram box in its lower right corner. The edit view of
// the enhance editor derives from it.
//
// Coordinates: the zoom is screen pixels per picture pixel; while the picture overflows the
// view in a direction the offset is the picture coordinate at the view's left (top) edge, and
// while it fits the offset is minus the margin in screen pixels that centres it.
//
// Threads: UI thread only.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include "imaging/ops/QvHistogram.h"

class QPainter;
class QScrollBar;

class CImageArea : public QWidget
{
    Q_OBJECT
public:
    // Object names of the two scroll bars.
    static constexpr int kHorizontalBarId = 1166;
    static constexpr int kVerticalBarId = 1167;

    explicit CImageArea(QWidget* parent = nullptr);
    ~CImageArea() override;

    // A screen or picture coordinate as a whole number, truncated toward zero; far beyond any
    // screen it is held at a billion so that no conversion overflows.
    [[nodiscard]] static int ToInt(double value);

    // Creates or removes the two scroll bars; the view shrinks or grows by their size.
    virtual void ShowScrollBars(bool show);
    [[nodiscard]] bool ScrollBarsShown() const { return m_hBar != nullptr; }
    // Repaints at once the screen area of a rectangle in picture pixels (edges inclusive).
    virtual void InvalidateImageRect(const QRect& picture);
    // Draws the part of the picture under a view rectangle at the destination; without a
    // painter it only computes the screen rectangle the picture covers.
    virtual QRect DrawImage(QPainter* painter, const QRect& view, int x, int y) const;
    virtual void FitToWindow();
    // Changes the zoom and recomputes offsets, overflow and scroll bars; ignored without a
    // picture and for a zoom that is not a positive number. Keeping the offsets leaves an
    // overflowing direction where it is (clamped to the picture).
    virtual void SetZoom(double zoom, bool keepOffsets = false);
    // Rounds a screen rectangle out to whole picture pixels: the picture rectangle (edges
    // inclusive) and the screen rectangle it covers.
    virtual QRect SnapRectToPixels(QRect& screen) const;
    // The picture shown.
    [[nodiscard]] virtual const QImage& GetImage() const = 0;
    // Recomputes the histogram while it is shown.
    virtual void RefreshHistogram();

    // Screen to picture and back; a zoom of -1 is the current one. While the picture fits,
    // a screen position left (above) of it is -1 and right (below) of it -2.
    [[nodiscard]] virtual double ScreenToImageX(double x, double zoom = -1) const;
    [[nodiscard]] virtual double ScreenToImageY(double y, double zoom = -1) const;
    [[nodiscard]] virtual double ImageToScreenX(double i, double zoom = -1) const;
    [[nodiscard]] virtual double ImageToScreenY(double i, double zoom = -1) const;
    // Centres an overflowing picture.
    virtual void CentreX();
    virtual void CentreY();
    // Keeps an overflowing picture inside the view.
    virtual void ClampX();
    virtual void ClampY();
    // Keeps the picture point at the view's centre after a zoom change.
    virtual void KeepCentreX(double previousZoom);
    virtual void KeepCentreY(double previousZoom);
    // Repaints the picture under the histogram box; the box comes back with the next full
    // repaint (a pan hides it while the picture moves).
    virtual void EraseOverlay();
    // Scrolls by screen pixels; true when anything moved. Movements below one picture pixel
    // are dropped. Without a full redraw the shown pixels are shifted and only the uncovered
    // strips are drawn.
    virtual bool ScrollBy(int dx, int dy, bool fullRedraw);

    void ShowHistogram(bool show);
    [[nodiscard]] bool IsHistogramShown() const { return m_showHistogram; }
    // Where the histogram box was drawn last; empty when none was drawn at the last paint.
    [[nodiscard]] QRect HistogramBox() const { return m_histogramBox; }
    // The client area less the scroll bars.
    [[nodiscard]] QRect GetViewRect() const;
    // Where the picture lies on screen.
    [[nodiscard]] QRect GetPictureRect() const;
    [[nodiscard]] double GetZoom() const { return m_zoom; }
    // The zoom at which the whole picture fits the view (with the area's margin).
    [[nodiscard]] double GetFitZoom() const;
    [[nodiscard]] double OffsetX() const { return m_offsetX; }
    [[nodiscard]] double OffsetY() const { return m_offsetY; }
    [[nodiscard]] bool OverflowX() const { return m_overflowX; }
    [[nodiscard]] bool OverflowY() const { return m_overflowY; }
    [[nodiscard]] bool IsPanning() const { return m_panning; }
    void SetBackgroundColor(const QColor& colour);
    [[nodiscard]] QColor BackgroundColor() const { return m_background; }

protected:
    // Hook before the picture is drawn.
    virtual void DrawBackground(QPainter& painter, const QRect& view);
    // Draws over the picture: here the histogram box.
    virtual void DrawOverlay(QPainter& painter, const QRect& view, const QRect& picture);
    // After every scroll step, with the distance in screen pixels.
    virtual void OnScrolled(int dx, int dy);
    // When a pan gesture or a scroll-bar series ends.
    virtual void OnScrollEnd();

    // Called by a derived class when its picture changed.
    void PictureChanged();
    // The fit leaves the picture this much smaller than the view (1: no margin).
    void SetFitMargin(double margin) { m_fitMargin = margin; }
    // Sets the offsets (kept inside the picture), the scroll bars follow and the view is
    // repainted.
    void MoveOffsets(double x, double y);
    // The pan gesture of the base: start, follow, end.
    void BeginPan(QPoint point);
    void FollowPan(QPoint point);
    void EndPan();

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutScrollBars();
    void UpdateScrollBars();
    void OnBarAction(QScrollBar* bar, int action);
    void EndBarScrolling();
    // The view size: the client size less the scroll bars. Read from the window each time,
    // so that it is right before the first resize event of a hidden window.
    [[nodiscard]] double ViewWidth() const;
    [[nodiscard]] double ViewHeight() const;
    [[nodiscard]] double PictureWidth() const;
    [[nodiscard]] double PictureHeight() const;

    double m_zoom = 1.0;
    // The room the scroll bars take across (vertical bar) and down (horizontal bar).
    int m_barAcross = 0;
    int m_barDown = 0;
    double m_offsetX = 0.0;
    double m_offsetY = 0.0;
    bool m_overflowX = false;
    bool m_overflowY = false;
    double m_fitMargin = 1.0;
    QScrollBar* m_hBar = nullptr;
    QScrollBar* m_vBar = nullptr;
    bool m_barScrolling = false;
    bool m_panning = false;
    QPoint m_panLast;
    QColor m_background{0, 0, 0};
    bool m_showHistogram = false;
    HistogramSet m_histogram;
    QRect m_histogramBox;
    // Set by EraseOverlay: the box stays away until the whole view is painted again.
    bool m_overlayErased = false;
};
