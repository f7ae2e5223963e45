// The edit view of the enhance editor: an image area with a fit that leaves a margin, a
// selection in picture pixels that the user draws, resizes and moves with the crop tracker, an
// aspect ratio that the selection keeps, the shading of everything outside the selection, the
// tracker's frame and size label, and signals that let two views pan together.
//
// Threads: UI thread only.
#pragma once

#include <QImage>

#include <memory>

#include "main/editing/ui/CropTracker.h"
#include "main/editing/ui/ImageArea.h"

class CImageEditView : public CImageArea, public CCropTrackerView
{
    Q_OBJECT
public:
    explicit CImageEditView(QWidget* parent = nullptr);
    ~CImageEditView() override;

    // The picture shown (the view keeps its own implicitly shared copy), at the current zoom
    // with the offsets recomputed; the histogram follows it.
    void SetImage(const QImage& picture);
    [[nodiscard]] const QImage& GetImage() const override { return m_picture; }

    // Zoom: screen pixels per picture pixel. Ignored without a picture.
    void SetZoom(double zoom, bool keepOffsets = false) override;
    // Fits the picture into the window with a margin (GetFitZoom).
    void FitToWindow() override;
    // Offsets in picture pixels, as another view reports them when its pan ends; kept inside
    // the picture. A direction in which the picture fits stays centred.
    void SetOffsets(double x, double y);

    // Screen to picture: a position outside a fitting picture maps to its nearest edge column
    // (row).
    [[nodiscard]] double ScreenToImageX(double x, double zoom = -1) const override;
    [[nodiscard]] double ScreenToImageY(double y, double zoom = -1) const override;
    void EraseOverlay() override;
    // Scrolls as the other view of a pair did, shifting the shown pixels.
    virtual void ScrollLinked(int dx, int dy);

    // CCropTrackerView
    [[nodiscard]] QRect GetPictureRect() const override { return CImageArea::GetPictureRect(); }
    [[nodiscard]] CropSelection TrackerToSelection(const QRect& rect) const override;
    [[nodiscard]] QSize GetPictureSize() const override { return m_picture.size(); }

    [[nodiscard]] const CropSelection& GetSelection() const { return m_selection; }
    void SetSelection(const CropSelection& selection);
    // Whether the tracker is shown, with its size label, and the outside shaded; showing it
    // starts from the default selection.
    void SetTrackerMode(bool shown, bool sizeLabel, bool shading);
    [[nodiscard]] bool TrackerShown() const { return m_trackerShown; }
    // The ratio (height / width, 0 = free) the selection keeps: eight handles when free, the
    // four corners otherwise. A selection is brought to the ratio and into the picture; no
    // selection stays none.
    void SetAspectRatio(double ratio);
    [[nodiscard]] double AspectRatio() const { return m_ratio; }
    [[nodiscard]] unsigned HandleMask() const { return m_mask; }
    // The default selection: the middle half of the view, at the ratio.
    void ResetSelection();
    // Brings the selection to the ratio and into the picture, as a drag of its bottom-right
    // corner would.
    void AdjustSelection();
    // A tracker at the selection, on screen.
    [[nodiscard]] CConstrainedRectTracker SelectionToTracker() const;
    // The tracker's hit at a point: handles are caught on both sides of the frame; -1 while
    // the tracker is hidden.
    [[nodiscard]] int HitTestSelection(QPoint point) const;
    // The tracker while the user drags it, else null.
    [[nodiscard]] const CConstrainedRectTracker* ActiveTracker() const { return m_tracker.get(); }

signals:
    // The user finished dragging a rectangle (the red-eye tool acts on it).
    void selectionChanged();
    // The picture moved by screen pixels (0, 0 when a pan or scroll-bar series starts), so
    // that a linked view can follow.
    void viewScrolled(CImageEditView* view, int dx, int dy);
    // A pan or scroll-bar series ended at these offsets in picture pixels.
    void viewScrollEnded(CImageEditView* view, double ox, double oy);

protected:
    void DrawOverlay(QPainter& painter, const QRect& view, const QRect& picture) override;
    void OnScrolled(int dx, int dy) override;
    void OnScrollEnd() override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void UpdateCursor(QPoint point, Qt::KeyboardModifiers modifiers);

    QImage m_picture;
    CropSelection m_selection;
    double m_ratio = 0.0;
    unsigned m_mask = CConstrainedRectTracker::kAllHandles;
    bool m_trackerShown = false;
    bool m_sizeLabel = false;
    bool m_shading = false;
    std::unique_ptr<CConstrainedRectTracker> m_tracker;  // while the user drags
};
