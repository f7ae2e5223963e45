// The crop tracker's geometry: how a drag of each handle is kept within the picture and at the
// ratio, which handle a point hits with eight and with four handles, tracking a selection or a
// new rectangle, the size label and the hatched frame; and the crop ratio list with its custom
// ratios from the settings.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

#include "framework/QvApp.h"
#include "main/editing/ui/CropTracker.h"
#include "testsupport/EnglishTexts.h"

namespace {

using T = CRectTracker;

// A picture shown 1:1 with its top-left corner at a place on screen.
class FakeView : public CCropTrackerView
{
public:
    FakeView(QPoint origin, QSize picture) : m_origin(origin), m_picture(picture) {}
    QRect GetPictureRect() const override { return {m_origin, m_picture}; }
    QSize GetPictureSize() const override { return m_picture; }
    CropSelection TrackerToSelection(const QRect& rect) const override
    {
        const QRect n = CRectTracker::Normalized(rect);
        CropSelection s{n.x() - m_origin.x(), n.y() - m_origin.y(),
                        n.x() + n.width() - m_origin.x(), n.y() + n.height() - m_origin.y()};
        s.left = std::clamp(s.left, 0, m_picture.width() - 1);
        s.right = std::clamp(s.right, 0, m_picture.width() - 1);
        s.top = std::clamp(s.top, 0, m_picture.height() - 1);
        s.bottom = std::clamp(s.bottom, 0, m_picture.height() - 1);
        return s;
    }

private:
    QPoint m_origin;
    QSize m_picture;
};

struct E
{
    int l, t, r, b;
};
QRect R(E e) { return {e.l, e.t, e.r - e.l, e.b - e.t}; }
std::string Str(const QRect& q)
{
    return std::to_string(q.x()) + "," + std::to_string(q.y()) + "," +
           std::to_string(q.x() + q.width()) + "," + std::to_string(q.y() + q.height());
}

}  // namespace

TEST(CropTrackerTest, AdjustKeepsTheRectangleInThePictureAndAtTheRatio)
{
    // The picture covers x 20..220 and y 10..110 on screen.
    const FakeView view({20, 10}, {200, 100});
    struct Case
    {
        const char* what;
        int hit;
        double ratio;
        E in, out;
    } cases[] = {
        {"square, bottom-right far below: bottom on the edge, width shrinks by the overshoot",
         T::hitBottomRight,
         1.0,
         {40, 30, 180, 300},
         {40, 30, 120, 110}},
        {"square, bottom-left far below: left gives way",
         T::hitBottomLeft,
         1.0,
         {60, 30, 200, 300},
         {120, 30, 200, 110}},
        {"half, top-left above: top on the edge, left gives way by overshoot / ratio",
         T::hitTopLeft,
         0.5,
         {30, -50, 200, 60},
         {100, 10, 200, 60}},
        {"half, top-right above: right gives way",
         T::hitTopRight,
         0.5,
         {30, -50, 200, 60},
         {30, 10, 130, 60}},
        {"the width drives the height (truncated)",
         T::hitBottomRight,
         2.0 / 3.0,
         {20, 10, 120, 99},
         {20, 10, 120, 76}},
        {"a top corner sets the top from the bottom",
         T::hitTopLeft,
         0.8,
         {40, 15, 90, 100},
         {40, 60, 90, 100}},
        {"rounded overshoot / ratio", T::hitBottomRight, 1.5, {20, 10, 101, 50}, {20, 10, 87, 110}},
        {"move against the left edge keeps the width",
         T::hitMiddle,
         0.0,
         {0, 30, 50, 60},
         {20, 30, 70, 60}},
        {"move into the bottom-right corner keeps the size",
         T::hitMiddle,
         1.0,
         {200, 100, 240, 140},
         {180, 70, 220, 110}},
        {"a move never resizes to the ratio",
         T::hitMiddle,
         1.0,
         {30, 20, 90, 40},
         {30, 20, 90, 40}},
        {"free: an edge handle is only clamped",
         T::hitRight,
         0.0,
         {30, 20, 400, 40},
         {30, 20, 220, 40}},
        {"an edge handle keeps its height even with a ratio",
         T::hitBottom,
         1.0,
         {30, 20, 90, 40},
         {30, 20, 90, 40}},
        {"free corner: both edges clamped, no ratio",
         T::hitTopLeft,
         0.0,
         {-5, -5, 90, 40},
         {20, 10, 90, 40}},
        {"a rectangle wider than the picture is cut, not slid out",
         T::hitMiddle,
         0.0,
         {0, 20, 300, 40},
         {20, 20, 220, 40}},
        {"an absurd ratio is held at the picture's edge without overflowing",
         T::hitBottomRight,
         1e300,
         {40, 30, 180, 300},
         {40, 30, 180, 110}},
        // A new rectangle is spanned by its top-left handle from the press point, so dragging
        // down and right turns it inside out; it still stays square and in the picture.
        {"inside-out rubber band below the picture stays square",
         T::hitTopLeft,
         1.0,
         {200, 200, 100, 60},
         {150, 110, 100, 60}},
        {"inside-out rubber band above the picture stays square",
         T::hitBottomRight,
         1.0,
         {100, 60, 30, -50},
         {100, 60, 50, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CConstrainedRectTracker tracker(&view, c.ratio,
                                              c.ratio == 0.0
                                                  ? CConstrainedRectTracker::kAllHandles
                                                  : CConstrainedRectTracker::kCornerHandles);
        QRect rect = R(c.in);
        tracker.AdjustRectangle(c.hit, rect);
        EXPECT_EQ(Str(rect), Str(R(c.out)));
    }
}

TEST(CropTrackerTest, HitTestWithEightAndWithFourHandles)
{
    const FakeView view({0, 0}, {400, 300});
    // 100 x 60 at (50, 50): centre (100, 80), handles of 6 pixels inside the edges.
    const QRect rect(50, 50, 100, 60);
    CConstrainedRectTracker all(&view, 0.0, CConstrainedRectTracker::kAllHandles);
    all.m_rect = rect;
    CConstrainedRectTracker corners(&view, 1.0, CConstrainedRectTracker::kCornerHandles);
    corners.m_rect = rect;
    EXPECT_EQ(all.m_nHandleSize, 6);
    struct Case
    {
        QPoint at;
        int eight, four;
    } cases[] = {
        {{50, 50}, T::hitTopLeft, T::hitTopLeft},
        {{149, 50}, T::hitTopRight, T::hitTopRight},
        {{149, 109}, T::hitBottomRight, T::hitBottomRight},
        {{50, 109}, T::hitBottomLeft, T::hitBottomLeft},
        {{100, 51}, T::hitTop, T::hitNothing},      // the middle handle itself
        {{65, 52}, T::hitTop, T::hitNothing},       // the top band far from the middle
        {{135, 107}, T::hitBottom, T::hitNothing},  // the bottom band
        {{51, 95}, T::hitLeft, T::hitNothing},
        {{148, 62}, T::hitRight, T::hitNothing},
        {{100, 80}, T::hitMiddle, T::hitMiddle},  // the centre square, 13 x 13
        {{94, 74}, T::hitMiddle, T::hitMiddle},
        {{106, 86}, T::hitMiddle, T::hitMiddle},
        {{107, 80}, T::hitNothing, T::hitNothing},  // inside, but beyond the square
        {{100, 87}, T::hitNothing, T::hitNothing},
        {{70, 70}, T::hitNothing, T::hitNothing},
        {{49, 80}, T::hitNothing, T::hitNothing},  // outside
        {{100, 110}, T::hitNothing, T::hitNothing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
        EXPECT_EQ(all.HitTestEx(c.at), c.eight);
        EXPECT_EQ(corners.HitTestEx(c.at), c.four);
    }
    // A tracker made from another at a new rectangle hits like it.
    const CConstrainedRectTracker moved(all, rect.translated(100, 0), T::resizeInside);
    EXPECT_EQ(moved.HitTestEx({165, 52}), T::hitTop);
    EXPECT_EQ(moved.HandleMask(), CConstrainedRectTracker::kAllHandles);
    EXPECT_EQ(moved.m_nHandleSize, 6);
    EXPECT_EQ(CConstrainedRectTracker::HandleCursor(T::hitTopRight), Qt::SizeBDiagCursor);
    EXPECT_EQ(CConstrainedRectTracker::HandleCursor(T::hitMiddle), Qt::SizeAllCursor);
}

TEST(CropTrackerTest, TrackingMovesResizesOrSpansANewRectangle)
{
    const FakeView view({0, 0}, {200, 100});
    CConstrainedRectTracker tracker(&view, 1.0, CConstrainedRectTracker::kCornerHandles);
    tracker.m_rect = QRect(20, 20, 40, 40);

    // A press inside away from the centre square tracks nothing.
    EXPECT_FALSE(tracker.TrackSelection({25, 50}));
    EXPECT_FALSE(tracker.IsTracking());

    // The bottom-right corner dragged far down: square, bottom on the picture's edge.
    ASSERT_TRUE(tracker.TrackSelection({59, 59}));
    EXPECT_EQ(tracker.StartRect(), QRect(20, 20, 40, 40));
    tracker.DragTo({159, 400});
    EXPECT_EQ(Str(tracker.m_rect), "20,20,100,100");
    EXPECT_TRUE(tracker.EndTracking());
    EXPECT_FALSE(tracker.IsTracking());

    // The centre square moves it; against the left edge it keeps its size.
    ASSERT_TRUE(tracker.TrackSelection({60, 60}));
    tracker.DragTo({0, 50});
    EXPECT_EQ(Str(tracker.m_rect), "0,10,80,90");
    EXPECT_TRUE(tracker.EndTracking());

    // A new rectangle spans from the press point; a click without a drag leaves it empty.
    tracker.TrackNewRectangle({100, 30});
    tracker.DragTo({130, 90});
    EXPECT_EQ(Str(CRectTracker::Normalized(tracker.m_rect)), "100,30,130,60");
    EXPECT_TRUE(tracker.EndTracking());
    tracker.TrackNewRectangle({100, 30});
    EXPECT_FALSE(tracker.EndTracking());
    EXPECT_TRUE(tracker.m_rect.isEmpty());
}

TEST(CropTrackerTest, SizeLabelCountsPicturePixelsWithinThePicture)
{
    testsupport::EnglishTexts english;
    const FakeView view({0, 0}, {200, 100});
    CConstrainedRectTracker tracker(&view, 0.0, CConstrainedRectTracker::kAllHandles);
    // The selection (10, 20) to (109, 69) as the view hands it to the tracker.
    tracker.m_rect = R({10, 20, 109, 69});
    EXPECT_EQ(tracker.GetSizeLabel(), "100 x 50");
    // Never more than the picture.
    tracker.m_rect = R({0, 0, 200, 100});
    EXPECT_EQ(tracker.GetSizeLabel(), "200 x 100");
    tracker.m_rect = R({0, 0, 400, 300});
    EXPECT_EQ(tracker.GetSizeLabel(), "200 x 100");
}

TEST(CropTrackerTest, DrawsTheHatchedFrameTheMiddlesOnlyWithEightHandlesAndTheLabel)
{
    testsupport::EnglishTexts english;
    const FakeView view({0, 0}, {300, 200});
    auto paint = [&](unsigned mask, bool label) {
        QImage image(300, 200, QImage::Format_RGB32);
        image.fill(QColor(128, 128, 128));
        CConstrainedRectTracker tracker(&view, 0.0, mask);
        tracker.m_rect = R({50, 50, 250, 150});
        tracker.ShowSizeLabel(label);
        QPainter painter(&image);
        tracker.DrawTracker(painter);
        painter.end();
        return std::make_pair(image, tracker.LastLabelRect());
    };
    auto grey = [](const QImage& image, QRect area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                count += image.pixel(x, y) == QColor(128, 128, 128).rgb();
        return count;
    };
    const auto [eight, labelRect] = paint(CConstrainedRectTracker::kAllHandles, true);
    const auto [four, noLabel] = paint(CConstrainedRectTracker::kCornerHandles, false);
    // The corner squares and the edge bands are hatched in both.
    EXPECT_EQ(grey(eight, QRect(247, 147, 6, 6)), 0);
    EXPECT_EQ(grey(four, QRect(247, 147, 6, 6)), 0);
    EXPECT_EQ(grey(four, QRect(100, 149, 20, 2)), 0);
    // The move square in both; the square on the top edge's middle only with eight handles.
    EXPECT_EQ(grey(four, QRect(147, 97, 6, 6)), 0);
    EXPECT_EQ(grey(eight, QRect(247, 97, 6, 6)), 0);
    EXPECT_EQ(grey(four, QRect(251, 97, 2, 6)), 12);
    // Inside stays untouched.
    EXPECT_EQ(grey(eight, QRect(60, 120, 30, 20)), 600);
    // The label sits at the top-left corner.
    EXPECT_EQ(labelRect.topLeft(), QPoint(50, 50));
    EXPECT_GT(labelRect.width(), 10);
    EXPECT_TRUE(noLabel.isEmpty());
}

TEST(CropTrackerTest, RatioListAndItsReversal)
{
    testsupport::EnglishTexts english;
    CqvApp app;
    app.SetAppName("lumbra");
    ASSERT_TRUE(app.InitApp(""));
    SaveCustomAspectRatio(1, {3.0, 2.0});
    SaveCustomAspectRatio(2, {1.0, 4.0});

    const std::vector<std::string> texts = CropRatioTexts();
    ASSERT_EQ(texts.size(), static_cast<size_t>(kCropRatioEntries));
    EXPECT_EQ(texts[0], "Free");
    EXPECT_EQ(texts[5], "Square");
    EXPECT_EQ(texts[6], "Custom 1");
    EXPECT_EQ(texts[7], "Custom 2");

    const QSize picture(4000, 3000);
    struct Case
    {
        CropRatioEntry entry;
        double ratio, reversed;
    } cases[] = {
        {CropRatioEntry::Free, 0.0, 0.0},
        {CropRatioEntry::Picture, 0.75, 4.0 / 3.0},
        {CropRatioEntry::TwoThirds, 2.0 / 3.0, 1.5},
        {CropRatioEntry::FiveSevenths, 5.0 / 7.0, 1.4},
        {CropRatioEntry::FourFifths, 0.8, 1.25},
        {CropRatioEntry::Square, 1.0, 1.0},
        {CropRatioEntry::Custom1, 1.5, 2.0 / 3.0},
        {CropRatioEntry::Custom2, 0.25, 4.0},
    };
    for (const Case& c : cases) {
        const int entry = static_cast<int>(c.entry);
        SCOPED_TRACE(entry);
        EXPECT_DOUBLE_EQ(CropRatioFor(entry, picture, false), c.ratio);
        EXPECT_DOUBLE_EQ(CropRatioFor(entry, picture, true), c.reversed);
        EXPECT_EQ(CropRatioReversible(c.ratio),
                  c.entry != CropRatioEntry::Free && c.entry != CropRatioEntry::Square);
        EXPECT_EQ(IsCustomCropRatio(entry),
                  c.entry == CropRatioEntry::Custom1 || c.entry == CropRatioEntry::Custom2);
    }
    EXPECT_EQ(CropRatioFor(99, picture, true), 0.0);
    EXPECT_EQ(CropRatioFor(static_cast<int>(CropRatioEntry::Picture), QSize(0, 0), false), 0.0);

    // Values a hand-edited settings file may hold count as 1, never as a division by zero.
    for (double bad : {0.0, -3.0, 150.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(bad);
        app.WriteProfileDouble("Enhance Image", "Custom AR 2 Y", bad);
        const CustomAspectRatio loaded = LoadCustomAspectRatio(2);
        EXPECT_EQ(loaded.y, 1.0);
        const double ratio =
            CropRatioFor(static_cast<int>(CropRatioEntry::Custom2), picture, false);
        EXPECT_TRUE(std::isfinite(ratio));
        EXPECT_DOUBLE_EQ(ratio, 1.0);
    }
}

TEST(CropTrackerTest, ANewRatioKeepsTheWidthBelowOneAndTheHeightFromOne)
{
    const CropSelection selection{10, 10, 110, 60};
    EXPECT_EQ(ApplyRatioToSelection(selection, 0.5), (CropSelection{10, 10, 110, 60}));
    EXPECT_EQ(ApplyRatioToSelection(selection, 0.25), (CropSelection{10, 10, 110, 35}));
    EXPECT_EQ(ApplyRatioToSelection(selection, 2.0), (CropSelection{10, 10, 35, 60}));
    EXPECT_EQ(ApplyRatioToSelection(selection, 1.0), (CropSelection{10, 10, 60, 60}));
    EXPECT_EQ(ApplyRatioToSelection(selection, 0.0), selection);
}
