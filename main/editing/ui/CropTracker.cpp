/*
 * Keeps a crop frame inside the picture and in a chosen shape while it is dragged, draws it with
 * its size label, and supplies the ratios to choose from. TrackSelection and TrackNewRectangle
 * call BeginTracking before the base class starts the drag, and EndTracking ends it and restores
 * the label flag that BeginTracking saved. AdjustRectangle corrects a dragged rectangle. Ratios
 * are height divided by width throughout, with 0 for a free shape. Custom ratios are read from the
 * settings whenever they are needed.
 */
#include "main/editing/ui/CropTracker.h"

#include <QApplication>
#include <QBrush>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "framework/QvLocalization.h"
#include "framework/QvSerializer.h"
#include "resources/TextIds.h"

namespace {

constexpr const char* kCropTrackerSection = "Enhance Image";

// The rectangle's edges; right and bottom lie one past the last pixel.
struct Edges
{
    int left, top, right, bottom;
};

// QRect::right() is x + width - 1, so the far edges are summed here to get one past the last
// pixel.
Edges EdgesOf(const QRect& rect)
{
    return {rect.x(), rect.y(), rect.x() + rect.width(), rect.y() + rect.height()};
}

// An edge dragged past its opposite gives a negative width or height, which is kept.
QRect RectOf(const Edges& e) { return {e.left, e.top, e.right - e.left, e.bottom - e.top}; }

}  // namespace

CConstrainedRectTracker::CConstrainedRectTracker(const CCropTrackerView* view, double ratio,
                                                 unsigned mask)
    : m_view(view), m_mask(mask), m_ratio(ratio), m_labelFont(QApplication::font())
{
    m_nHandleSize = kHandleSize;
}

// Takes over view, handles, ratio and look, but not the size label flag or the state of a drag.
CConstrainedRectTracker::CConstrainedRectTracker(const CConstrainedRectTracker& other,
                                                 const QRect& rect, unsigned style)
    : CRectTracker(rect, style),
      m_view(other.m_view),
      m_mask(other.m_mask),
      m_ratio(other.m_ratio),
      m_labelFont(other.m_labelFont)
{
    m_nHandleSize = other.m_nHandleSize;
    m_color = other.m_color;
}

// Works in three steps: edges onto the picture, oversized frames cut, then the ratio for corner
// drags only. Without a view there is no picture to hold to, and the rectangle stays as it is.
void CConstrainedRectTracker::AdjustRectangle(int hit, QRect& rect) const
{
    if (!m_view) return;
    const Edges pic = EdgesOf(m_view->GetPictureRect());
    Edges e = EdgesOf(rect);

    // Each edge onto the picture; a move carries the opposite edge along.
    const bool moving = hit == hitMiddle;
    // With a picture from 0 to 100 and a frame from 90 to 130, the right edge shifts by -30. A
    // move gives 60 to 100, keeping the width; a resize gives 90 to 100.
    auto clamp = [&](int& edge, int& opposite, int low, int high) {
        int shift = 0;
        if (edge < low)
            shift = low - edge;
        else if (edge > high)
            shift = high - edge;
        edge += shift;
        if (moving) opposite += shift;
    };
    // A frame from -10 to 130 moved over a picture from 0 to 100 becomes 0 to 140 at its left
    // edge, then -40 to 100 at its right; the cut below leaves 0 to 100.
    clamp(e.left, e.right, pic.left, pic.right);
    clamp(e.top, e.bottom, pic.top, pic.bottom);
    clamp(e.right, e.left, pic.left, pic.right);
    clamp(e.bottom, e.top, pic.top, pic.bottom);
    // A rectangle larger than the picture cannot slide inside it: its far edges are cut.
    for (int* x : {&e.left, &e.right}) *x = std::clamp(*x, pic.left, std::max(pic.left, pic.right));
    for (int* y : {&e.top, &e.bottom}) *y = std::clamp(*y, pic.top, std::max(pic.top, pic.bottom));

    if (m_ratio > 0.0 && std::isfinite(m_ratio) &&
        (hit == hitTopLeft || hit == hitTopRight || hit == hitBottomRight ||
         hit == hitBottomLeft)) {
        const bool topCorner = hit == hitTopLeft || hit == hitTopRight;
        const bool leftCorner = hit == hitTopLeft || hit == hitBottomLeft;
        // The edges the handle moves and the ones that stay where they are.
        int& movedY = topCorner ? e.top : e.bottom;
        int& movedX = leftCorner ? e.left : e.right;
        const int fixedX = leftCorner ? e.right : e.left;

        // The width drives the height; an inside-out width gives an inside-out height.
        const double wanted = static_cast<double>(e.right - e.left) * m_ratio;
        // Converting a double beyond the int range is undefined, so the value is limited first.
        const double clampedWanted = std::clamp(wanted, -1e9, 1e9);
        // The fraction is dropped: a width of 100 at two thirds gives a height of 66.
        const int height = static_cast<int>(clampedWanted);
        if (topCorner)
            e.top = e.bottom - height;
        else
            e.bottom = e.top + height;

        // Where the height leaves the picture, the height stops at its edge and the width
        // gives up what that height would have needed.
        int overshoot = 0;
        if (movedY < pic.top) {
            overshoot = pic.top - movedY;
            movedY = pic.top;
        } else if (movedY > pic.bottom) {
            overshoot = movedY - pic.bottom;
            movedY = pic.bottom;
        }
        // Example for the bottom right handle: ratio 0.5, top 40, width 200 and a picture ending
        // at 100. The bottom lands on 140, overshoots by 40, and the width gives up 80. That
        // leaves 120 by 60, again at 0.5.
        if (overshoot > 0) {
            const double back = static_cast<double>(overshoot) / m_ratio;
            const int room = std::abs(fixedX - movedX);
            // Giving up more than the room would push the moved edge past the fixed one. Comparing
            // first also keeps a huge quotient, from a tiny ratio, out of lround.
            const int step = back >= room ? room : static_cast<int>(std::lround(back));
            // The step goes towards the fixed edge from whichever side the moved one is on, so
            // inside-out frames shrink as well.
            movedX += movedX < fixedX ? step : -step;
        }
    }
    rect = RectOf(e);
}

// Handles keep the base class's answer; only a hit on the inside is refined, into an edge, the
// centre square or nothing.
int CConstrainedRectTracker::HitTestEx(QPoint point) const
{
    const int hit = HitTest(point);
    if (hit != hitMiddle) return hit;
    // Normalized because the frame may be inside out, which would put the centre and the handles
    // in the wrong order.
    const QRect r = Normalized(m_rect);
    const int cx = r.x() + r.width() / 2;
    const int cy = r.y() + r.height() / 2;
    if (m_mask == kAllHandles) {
        // The whole band of an edge acts as its middle handle.
        const int vertical = HitTest({cx, point.y()});
        if (vertical == hitTop || vertical == hitBottom) return vertical;
        const int horizontal = HitTest({point.x(), cy});
        if (horizontal == hitLeft || horizontal == hitRight) return horizontal;
    }
    // The frame moves only by the square at its centre. Elsewhere inside counts as nothing, so
    // TrackSelection starts no drag there.
    if (std::abs(cx - point.x()) <= kMoveSquareReach &&
        std::abs(cy - point.y()) <= kMoveSquareReach)
        return hitMiddle;
    return hitNothing;
}

void CConstrainedRectTracker::SetHandleCursor(QWidget& window, int handle)
{
    window.setCursor(HandleCursor(handle));
}

// Has to run before the drag begins, while m_rect still holds the frame to compare with and
// m_sizeLabel its real value.
void CConstrainedRectTracker::BeginTracking()
{
    m_trackStart = m_rect;
    // The label follows the frame while tracking; the saved flag says whether to draw it.
    m_savedSizeLabel = m_sizeLabel;
    m_sizeLabel = false;
    // Forgets the label of an earlier drag, so the rectangle tells only of labels drawn since this
    // start.
    m_lastLabelRect = QRect();
}

bool CConstrainedRectTracker::TrackSelection(QPoint point)
{
    const int hit = HitTestEx(point);
    if (hit == hitNothing) return false;
    BeginTracking();
    return BeginDragHit(hit, point);
}

void CConstrainedRectTracker::TrackNewRectangle(QPoint point)
{
    m_rect = QRect(point, QSize(0, 0));
    // Swaps the inside bit for the outside one and leaves the other style bits alone; an empty
    // frame has no inside to hold handles.
    m_nStyle = (m_nStyle & ~static_cast<unsigned>(resizeInside)) | resizeOutside;
    BeginTracking();
    (void)BeginDragHit(hitTopLeft, point);  // always starts: hitTopLeft is a handle
}

bool CConstrainedRectTracker::EndTracking()
{
    // Without a running drag the saved flag may be out of date, and restoring it would spoil
    // m_sizeLabel.
    if (!IsDragging()) return false;
    const bool changed = EndDrag();
    m_sizeLabel = m_savedSizeLabel;
    return changed;
}

void CConstrainedRectTracker::DrawTracker(QPainter& painter) const
{
    const QRect r = Normalized(m_rect);
    const int l = r.x(), t = r.y(), rt = r.x() + r.width(), b = r.y() + r.height();
    painter.save();
    // In opaque mode the gaps of the hatch are painted white, so the frame shows on dark and light
    // pictures alike.
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::white);
    const QBrush hatch(Qt::black, Qt::BDiagPattern);
    // The edges as bands of two pixels across the edge line, short of the corners by three.
    painter.fillRect(QRect(QPoint(l + 3, t - 1), QPoint(rt - 4, t)), hatch);
    painter.fillRect(QRect(QPoint(l + 3, b - 1), QPoint(rt - 4, b)), hatch);
    painter.fillRect(QRect(QPoint(l - 1, t + 3), QPoint(l, b - 4)), hatch);
    painter.fillRect(QRect(QPoint(rt - 1, t + 3), QPoint(rt, b - 4)), hatch);
    // A square covers x - 3 to x + 2. With l = 10 and rt = 110 the corners take 7 to 12 and 107 to
    // 112, and the band from 13 to 106 fits between them without overlap.
    auto square = [&](int x, int y) { painter.fillRect(QRect(x - 3, y - 3, 6, 6), hatch); };
    square(l, t);
    square(rt, t);
    square(rt, b);
    square(l, b);
    const int cx = l + r.width() / 2, cy = t + r.height() / 2;
    // Marks the spot by which HitTestEx lets the frame be moved, so it is drawn whatever the mask.
    square(cx, cy);
    if (m_mask == kAllHandles) {
        square(cx, t);
        square(rt, cy);
        square(cx, b);
        square(l, cy);
    }
    // BeginTracking clears m_sizeLabel, so during a drag the saved flag decides.
    if (m_sizeLabel || (IsDragging() && m_savedSizeLabel)) {
        const QString text = QString::fromStdString(GetSizeLabel());
        const QFontMetrics metrics(m_labelFont);
        const QRect label(QPoint(l, t), metrics.size(Qt::TextSingleLine, text));
        painter.setFont(m_labelFont);
        painter.setPen(Qt::black);
        painter.fillRect(label, Qt::white);
        painter.drawText(label, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        m_lastLabelRect = label;
    }
    painter.restore();
}

// Gives the size in picture pixels, not in view pixels, so zooming does not change what it counts.
std::string CConstrainedRectTracker::GetSizeLabel() const
{
    if (!m_view) return {};
    const CropSelection sel = m_view->TrackerToSelection(m_rect);
    const QSize picture = m_view->GetPictureSize();
    // Both edges of a selection belong to it, hence the + 1: 0 to 99 is 100 wide. The limit keeps
    // the label from naming more than the picture has.
    const int width = std::min(sel.right - sel.left + 1, picture.width());
    const int height = std::min(sel.bottom - sel.top + 1, picture.height());
    return FormatResString(IDS_CROP_SIZE_LABEL, width, height);
}

std::vector<std::string> CropRatioTexts()
{
    const std::string custom = LoadResString(IDS_CROP_RATIO_CUSTOM);
    return {LoadResString(IDS_CROP_RATIO_FREE),
            LoadResString(IDS_CROP_RATIO_PICTURE),
            LoadResString(IDS_CROP_RATIO_TWO_THIRDS),
            LoadResString(IDS_CROP_RATIO_FIVE_SEVENTHS),
            LoadResString(IDS_CROP_RATIO_FOUR_FIFTHS),
            LoadResString(IDS_CROP_RATIO_SQUARE),
            custom + " 1",
            custom + " 2"};
}

namespace {

// Loading and saving share this binding, so their keys and defaults agree. The binder works
// through pointers, so ratio must live until Load or Save has run. Any number but 1 means the
// second pair.
void BindCustomRatio(CqvSerializer& binder, int which, CustomAspectRatio& ratio)
{
    const std::string prefix = which == 1 ? "Custom AR 1 " : "Custom AR 2 ";
    binder.BindDouble(kCropTrackerSection, prefix + "X", &ratio.x, 1.0);
    binder.BindDouble(kCropTrackerSection, prefix + "Y", &ratio.y, 1.0);
}

double ValidCustomValue(double value)
{
    // A value out of range becomes 1, not the nearest limit. NaN passes both comparisons, so it
    // needs the test of its own.
    if (!std::isfinite(value) || value < kCustomRatioMinimum || value > kCustomRatioMaximum)
        return 1.0;
    return value;
}

}  // namespace

CustomAspectRatio LoadCustomAspectRatio(int which)
{
    CustomAspectRatio ratio;
    CqvSerializer binder;
    BindCustomRatio(binder, which, ratio);
    binder.Load();
    ratio.x = ValidCustomValue(ratio.x);
    ratio.y = ValidCustomValue(ratio.y);
    return ratio;
}

void SaveCustomAspectRatio(int which, const CustomAspectRatio& ratio)
{
    // The binding needs pointers it may write through, which the const argument cannot give.
    // Values are stored unchecked here; the check is made on loading.
    CustomAspectRatio copy = ratio;
    CqvSerializer binder;
    BindCustomRatio(binder, which, copy);
    binder.Save();
}

double CropRatioFor(int entry, QSize picture, bool reverse)
{
    double ratio = 0.0;
    switch (static_cast<CropRatioEntry>(entry)) {
        case CropRatioEntry::Picture:
            // An empty picture has no shape, so the ratio stays 0 and the selection free.
            if (picture.width() > 0 && picture.height() > 0)
                ratio = static_cast<double>(picture.height()) / picture.width();
            break;
        case CropRatioEntry::TwoThirds:
            ratio = 2.0 / 3.0;
            break;
        case CropRatioEntry::FiveSevenths:
            ratio = 5.0 / 7.0;
            break;
        case CropRatioEntry::FourFifths:
            ratio = 0.8;
            break;
        case CropRatioEntry::Square:
            ratio = 1.0;
            break;
        case CropRatioEntry::Custom1:
        case CropRatioEntry::Custom2: {
            const CustomAspectRatio custom = LoadCustomAspectRatio(CustomRatioIndex(entry));
            // X is the height: 3 and 4 give 0.75. The divisor cannot be 0, because loading
            // replaces values below the minimum.
            ratio = custom.x / custom.y;
            break;
        }
        default:
            break;
    }
    // Turns two thirds into 1.5. The free shape stays 0 instead of becoming infinite.
    if (reverse && ratio != 0.0) ratio = 1.0 / ratio;
    return ratio;
}

// Left and top stay. Below 1 the width is kept and the bottom moves: 0.5 with a width of 200 puts
// it 100 below the top. From 1 up the height is kept and the right edge moves: 2 with a height of
// 200 puts it 100 from the left.
CropSelection ApplyRatioToSelection(const CropSelection& selection, double ratio)
{
    CropSelection result = selection;
    // A free shape, a negative number, infinity and NaN all leave the selection unchanged, which
    // also keeps 0 out of the division.
    if (ratio <= 0.0 || !std::isfinite(ratio)) return result;
    // In double and clamped: a selection may span the whole int range (an extreme zoom), where
    // the difference of its edges does not fit an int.
    const auto edge = [](double from, double length) {
        const double end = from + std::round(length);
        return static_cast<int>(std::clamp(end, double(std::numeric_limits<int>::min()),
                                           double(std::numeric_limits<int>::max())));
    };
    if (ratio < 1.0)
        result.bottom = edge(result.top, std::trunc(ratio * (double(result.right) - result.left)));
    else
        result.right = edge(result.left, std::trunc((double(result.bottom) - result.top) / ratio));
    return result;
}
