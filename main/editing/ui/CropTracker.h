// The rubber-band rectangle of the crop and red-eye selections in the edit view: a fixed aspect
// ratio (height / width), clamping to the picture on screen, eight or four handles, a small
// centre square as the only move handle, edge bands that act as side handles, a hatched frame
// and a live label with the selection's size in picture pixels. Also the list of crop ratios
// the crop tool offers and the two custom ratios the user keeps in the settings.
//
// The tracker is geometry only: its owner view says where the picture lies on screen and how a
// screen rectangle becomes a selection, forwards its mouse events and paints it.
//
// Threads: UI thread only.
#pragma once

#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <string>
#include <vector>

#include "main/core/ui/RectTracker.h"

class QPainter;
class QWidget;

// A selection in picture pixels; right and bottom are the last column and row inside it. It is
// empty when right <= left or bottom <= top.
struct CropSelection
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    [[nodiscard]] bool IsEmpty() const { return right <= left || bottom <= top; }
    bool operator==(const CropSelection&) const = default;
};

// What the tracker needs of the view it works in.
class CCropTrackerView
{
public:
    virtual ~CCropTrackerView() = default;
    // Where the picture lies on screen: left, top, and the edges left + width, top + height.
    [[nodiscard]] virtual QRect GetPictureRect() const = 0;
    // A tracker rectangle on screen as a selection: ordered, within the picture.
    [[nodiscard]] virtual CropSelection TrackerToSelection(const QRect& rect) const = 0;
    // The picture's size in pixels.
    [[nodiscard]] virtual QSize GetPictureSize() const = 0;
};

class CConstrainedRectTracker : public CRectTracker
{
public:
    // Handle masks: four corners and four edge middles, or the four corners alone.
    static constexpr unsigned kAllHandles = 255;
    static constexpr unsigned kCornerHandles = 15;
    // Half the side of the centre square that moves the rectangle.
    static constexpr int kMoveSquareReach = 6;
    static constexpr int kHandleSize = 6;

    // A tracker of the view with that ratio (0 = free) and handle mask; size label on.
    CConstrainedRectTracker(const CCropTrackerView* view, double ratio, unsigned mask);
    // A tracker at a rectangle and style with the view, mask, ratio and handle size of another.
    CConstrainedRectTracker(const CConstrainedRectTracker& other, const QRect& rect,
                            unsigned style);

    [[nodiscard]] unsigned HandleMask() const override { return m_mask; }
    [[nodiscard]] double AspectRatio() const { return m_ratio; }
    const CCropTrackerView* View() const { return m_view; }

    void ShowSizeLabel(bool show) { m_sizeLabel = show; }
    [[nodiscard]] bool SizeLabelShown() const { return m_sizeLabel; }

    // The rectangle tracker's hit test, refined: with eight handles the whole band of each edge
    // inside the rectangle acts as that edge's handle, and only a square of 13 x 13 pixels
    // around the centre moves the rectangle (elsewhere inside is no hit).
    [[nodiscard]] int HitTestEx(QPoint point) const;
    // The pointer shape over a handle, and showing it over a window.
    [[nodiscard]] static Qt::CursorShape HandleCursor(int handle) { return CursorForHit(handle); }
    static void SetHandleCursor(QWidget& window, int handle);

    // Starts following the mouse from a press at the point; false (nothing started) when the
    // press hits nothing. The owner then calls DragTo for each move and EndTracking on release.
    bool TrackSelection(QPoint point);
    // Starts a new rectangle at the point, spanned by dragging its top-left corner away from
    // the pressed point.
    void TrackNewRectangle(QPoint point);
    // Ends following the mouse; true when the rectangle changed.
    bool EndTracking();
    [[nodiscard]] bool IsTracking() const { return IsDragging(); }

    // Draws the hatched frame, the handles, the move square and, when the size label is on
    // (or was on when tracking began), the label at the top-left corner.
    void DrawTracker(QPainter& painter) const;
    // The size of the rectangle as a selection, "width x height" in picture pixels.
    [[nodiscard]] std::string GetSizeLabel() const;
    // Where the label was drawn last; empty before the first drawing.
    [[nodiscard]] QRect LastLabelRect() const { return m_lastLabelRect; }
    // The rectangle as it was when tracking began.
    [[nodiscard]] QRect StartRect() const { return m_trackStart; }

    // Keeps a rectangle within the picture on screen and, with a ratio, its height at width
    // times the ratio, as a drag of that handle leaves it: each edge outside the picture is
    // set onto its edge (a move shifts the opposite edge too, so the rectangle slides along
    // the border); the width drives the height, and the width shrinks only where the height
    // would leave the picture. No minimum size is kept. The rectangle may be inside out.
    void AdjustRectangle(int hit, QRect& rect) const;

protected:
    void AdjustRect(int hit, QRect& rect) override { AdjustRectangle(hit, rect); }

private:
    void BeginTracking();

    const CCropTrackerView* m_view = nullptr;
    unsigned m_mask = kAllHandles;
    double m_ratio = 0.0;
    bool m_sizeLabel = true;
    bool m_savedSizeLabel = false;
    QFont m_labelFont;
    QRect m_trackStart;
    mutable QRect m_lastLabelRect;
};

// The entries of the crop tool's ratio list, in the order the list shows them.
enum class CropRatioEntry : int
{
    Free = 0,
    Picture = 1,
    TwoThirds = 2,
    FiveSevenths = 3,
    FourFifths = 4,
    Square = 5,
    Custom1 = 6,
    Custom2 = 7,
};
inline constexpr int kCropRatioEntries = 8;

// One custom ratio: X / Y is the ratio (height / width). Each lies between 1 and 100.
struct CustomAspectRatio
{
    double x = 1.0;
    double y = 1.0;
};
inline constexpr double kCustomRatioMinimum = 1.0;
inline constexpr double kCustomRatioMaximum = 100.0;

// The texts of the ratio list, in entry order.
[[nodiscard]] std::vector<std::string> CropRatioTexts();
// Reads custom ratio 1 or 2 from "Enhance Image" afresh; a value outside 1 to 100 (a settings
// file edited by hand) counts as the default 1.
[[nodiscard]] CustomAspectRatio LoadCustomAspectRatio(int which);
void SaveCustomAspectRatio(int which, const CustomAspectRatio& ratio);
// The ratio (height / width, 0 = free) of an entry for a picture of that size, the custom
// entries read from the settings; inverted when reverse is set and the ratio is not 0. An
// entry outside the list is free.
[[nodiscard]] double CropRatioFor(int entry, QSize picture, bool reverse);
// Whether the reverse check box means anything for a ratio (not for free or square).
[[nodiscard]] inline bool CropRatioReversible(double ratio) { return ratio != 0.0 && ratio != 1.0; }
// Whether the custom-ratio button is shown for an entry, and which custom ratio it edits.
[[nodiscard]] inline bool IsCustomCropRatio(int entry)
{
    return entry == static_cast<int>(CropRatioEntry::Custom1) ||
           entry == static_cast<int>(CropRatioEntry::Custom2);
}
[[nodiscard]] inline int CustomRatioIndex(int entry)
{
    return entry == static_cast<int>(CropRatioEntry::Custom1) ? 1 : 2;
}

// A selection brought to a ratio the way the crop tool does when the ratio changes, before the
// tracker fits it into the picture: below 1 the width stays and the height follows, from 1 on
// the height stays and the width follows (truncated).
[[nodiscard]] CropSelection ApplyRatioToSelection(const CropSelection& selection, double ratio);
