// The edit view of the enhance editor as far as the crop and red-eye tools need it: one picture
// at a zoom (centred while it fits the window), a selection in picture pixels that the user
// draws, resizes and moves with the crop tracker, an aspect ratio that the selection keeps,
// the shading of everything outside the selection and the tracker's frame and size label.
// Scrolling, panning and the histogram box of the image area are not part of it yet.
//
// Threads: UI thread only.
#pragma once

#include <QImage>
#include <QWidget>

#include <memory>

#include "main/editing/ui/CropTracker.h"

class CImageEditView : public QWidget, public CCropTrackerView
{
    Q_OBJECT
public:
    explicit CImageEditView(QWidget* parent = nullptr);
    ~CImageEditView() override;

    // The picture shown, at the current zoom with the offsets recomputed.
    void SetImage(const QImage& picture);
    [[nodiscard]] const QImage& GetImage() const { return m_picture; }

    // Zoom: screen pixels per picture pixel. Ignored without a picture.
    void SetZoom(double zoom);
    [[nodiscard]] double GetZoom() const { return m_zoom; }
    // The zoom that fits the picture into the window with a margin.
    [[nodiscard]] double GetFitZoom() const;
    void FitToWindow();
    // The offsets: while the picture overflows a direction, the picture coordinate at the
    // view's edge; while it fits, minus the margin in screen pixels.
    [[nodiscard]] double OffsetX() const { return m_offsetX; }
    [[nodiscard]] double OffsetY() const { return m_offsetY; }

    // Screen to picture: a position outside a fitting picture maps to its nearest edge column
    // (row).
    [[nodiscard]] double ScreenToImageX(double x) const;
    [[nodiscard]] double ScreenToImageY(double y) const;
    [[nodiscard]] double ImageToScreenX(double i) const;
    [[nodiscard]] double ImageToScreenY(double i) const;

    // CCropTrackerView
    [[nodiscard]] QRect GetPictureRect() const override;
    [[nodiscard]] CropSelection TrackerToSelection(const QRect& rect) const override;
    [[nodiscard]] QSize GetPictureSize() const override { return m_picture.size(); }

    [[nodiscard]] const CropSelection& GetSelection() const { return m_selection; }
    void SetSelection(const CropSelection& selection);
    // Whether the tracker is shown, with its size label, and the outside shaded; showing it
    // starts from the default selection.
    void SetTrackerMode(bool shown, bool sizeLabel, bool shading);
    // The ratio (height / width, 0 = free) the selection keeps: eight handles when free, the
    // four corners otherwise. The selection is brought to the ratio and into the picture.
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
    // The user changed the selection with the mouse (the red-eye tool acts on it).
    void selectionChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void RecomputeOffsets();
    void UpdateCursor(QPoint point);

    QImage m_picture;
    double m_zoom = 1.0;
    double m_offsetX = 0.0;
    double m_offsetY = 0.0;
    bool m_overflowX = false;
    bool m_overflowY = false;

    CropSelection m_selection;
    double m_ratio = 0.0;
    unsigned m_mask = CConstrainedRectTracker::kAllHandles;
    bool m_trackerShown = false;
    bool m_sizeLabel = false;
    bool m_shading = false;
    std::unique_ptr<CConstrainedRectTracker> m_tracker;  // while the user drags
};
