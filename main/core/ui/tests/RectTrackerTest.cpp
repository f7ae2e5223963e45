// The rectangle tracker: where its handles are and which one a point hits, the pointer for each,
// drags that move or resize it (turning it inside out included) and what it draws.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include "main/core/ui/DrawHelpers.h"
#include "main/core/ui/RectTracker.h"

namespace {

using T = CRectTracker;

TEST(RectTrackerTest, EachHandleTheInsideAndTheOutsideAreHit)
{
    // 100 x 60 at (10, 20): handles of 8 pixels inside the edges.
    const CRectTracker tracker(QRect(10, 20, 100, 60), T::solidLine | T::resizeInside);
    const struct
    {
        QPoint at;
        int hit;
        Qt::CursorShape cursor;
    } cases[] = {
        {{10, 20}, T::hitTopLeft, Qt::SizeFDiagCursor},
        {{17, 27}, T::hitTopLeft, Qt::SizeFDiagCursor},
        {{109, 20}, T::hitTopRight, Qt::SizeBDiagCursor},
        {{109, 79}, T::hitBottomRight, Qt::SizeFDiagCursor},
        {{10, 79}, T::hitBottomLeft, Qt::SizeBDiagCursor},
        {{60, 21}, T::hitTop, Qt::SizeVerCursor},
        {{108, 50}, T::hitRight, Qt::SizeHorCursor},
        {{60, 78}, T::hitBottom, Qt::SizeVerCursor},
        {{11, 50}, T::hitLeft, Qt::SizeHorCursor},
        {{40, 40}, T::hitMiddle, Qt::SizeAllCursor},
        {{18, 28}, T::hitMiddle, Qt::SizeAllCursor},
        {{9, 20}, T::hitNothing, Qt::ArrowCursor},
        {{110, 50}, T::hitNothing, Qt::ArrowCursor},
        {{60, 80}, T::hitNothing, Qt::ArrowCursor},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tracker.HitTest(c.at), c.hit) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(T::CursorForHit(tracker.HitTest(c.at)), c.cursor);
    }
}

TEST(RectTrackerTest, EdgeMiddlesNeedRoomForThreeHandlesAndOutsideHandlesLieBeyondTheEdges)
{
    CRectTracker tracker(QRect(0, 0, 28, 100), T::resizeInside);
    // 28 - 3 * 8 = 4: too narrow for the top and bottom middles; tall enough for the sides.
    EXPECT_EQ(tracker.HandleMask(), 0x0Fu | (1u << T::hitLeft) | (1u << T::hitRight));
    EXPECT_EQ(tracker.HitTest({14, 1}), T::hitMiddle);
    tracker.m_rect = QRect(0, 0, 29, 29);
    EXPECT_EQ(tracker.HandleMask(), 0xFFu);

    tracker.m_nStyle = T::resizeOutside;
    tracker.m_rect = QRect(100, 100, 50, 50);
    EXPECT_EQ(tracker.HandleRect(T::hitTopLeft), QRect(92, 92, 8, 8));
    EXPECT_EQ(tracker.HandleRect(T::hitBottomRight), QRect(150, 150, 8, 8));
    EXPECT_EQ(tracker.HitTest({95, 95}), T::hitTopLeft);
}

TEST(RectTrackerTest, DragsMoveResizeAndTurnInsideOutThenNormalise)
{
    CRectTracker tracker(QRect(100, 100, 50, 40), T::resizeInside);
    // The inside moves the whole rectangle.
    ASSERT_TRUE(tracker.BeginDrag({120, 120}));
    tracker.DragTo({130, 95});
    EXPECT_TRUE(tracker.EndDrag());
    EXPECT_EQ(tracker.m_rect, QRect(110, 75, 50, 40));

    // The right handle dragged past the left edge turns the rectangle over.
    ASSERT_TRUE(tracker.BeginDrag({158, 95}));
    EXPECT_EQ(tracker.DragHit(), T::hitRight);
    tracker.DragTo({88, 95});  // right edge 160 - 70 = 90, left of 110
    EXPECT_LT(tracker.m_rect.width(), 0);
    EXPECT_TRUE(tracker.EndDrag());
    EXPECT_EQ(tracker.m_rect, QRect(90, 75, 20, 40));

    // A corner moves two edges.
    ASSERT_TRUE(tracker.BeginDrag({90, 75}));
    EXPECT_EQ(tracker.DragHit(), T::hitTopLeft);
    tracker.DragTo({80, 70});
    EXPECT_TRUE(tracker.EndDrag());
    EXPECT_EQ(tracker.m_rect, QRect(80, 70, 30, 45));

    // A drag that ends where it started changes nothing; a cancelled one goes back.
    ASSERT_TRUE(tracker.BeginDrag({95, 90}));
    EXPECT_FALSE(tracker.EndDrag());
    ASSERT_TRUE(tracker.BeginDrag({95, 90}));
    tracker.DragTo({300, 300});
    tracker.CancelDrag();
    EXPECT_EQ(tracker.m_rect, QRect(80, 70, 30, 45));

    // Outside, nothing starts.
    EXPECT_FALSE(tracker.BeginDrag({5, 5}));
    EXPECT_FALSE(tracker.IsDragging());
}

TEST(RectTrackerTest, ARubberBandGrowsFromThePressInAnyDirection)
{
    CRectTracker tracker(QRect(0, 0, 10, 10), T::resizeInside);
    tracker.BeginRubberBand({200, 150});
    tracker.DragTo({250, 180});
    EXPECT_EQ(tracker.m_rect, QRect(200, 150, 50, 30));
    tracker.DragTo({170, 100});  // up and to the left of the press
    EXPECT_TRUE(tracker.EndDrag());
    EXPECT_EQ(tracker.m_rect, QRect(170, 100, 30, 50));
}

// A dynamic tracker repaints its owner as the rectangle changes during a drag.
TEST(RectTrackerTest, TheDynamicTrackerRepaintsItsOwnerWhileDragged)
{
    class CountingWidget : public QWidget
    {
    public:
        int paints = 0;

    protected:
        void paintEvent(QPaintEvent*) override { ++paints; }
    };
    CountingWidget owner;
    owner.resize(300, 300);
    owner.show();
    QCoreApplication::processEvents();
    owner.paints = 0;
    CDynamicRectTracker tracker(QRect(10, 10, 50, 50), T::resizeInside);
    tracker.SetOwner(&owner);
    ASSERT_TRUE(tracker.BeginDrag({30, 30}));
    tracker.DragTo({40, 40});
    QCoreApplication::processEvents();
    EXPECT_GT(owner.paints, 0);
}

TEST(RectTrackerTest, DrawingShowsTheOutlineAndTheHandlesAndShadeRectHalvesTheColour)
{
    QImage canvas(200, 200, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        CRectTracker tracker(QRect(20, 20, 100, 100), T::solidLine | T::resizeInside);
        tracker.Draw(painter);
    }
    const QRgb black = qRgb(0, 0, 0), white = qRgb(255, 255, 255);
    EXPECT_EQ(canvas.pixel(20, 60), black);    // left outline (inside the left handle's gap)
    EXPECT_EQ(canvas.pixel(119, 100), black);  // right outline, last column of the rectangle
    EXPECT_EQ(canvas.pixel(120, 100), white);  // nothing past it
    EXPECT_EQ(canvas.pixel(25, 25), black);    // the top-left handle is filled
    EXPECT_EQ(canvas.pixel(67, 24), black);    // the top handle
    EXPECT_EQ(canvas.pixel(40, 40), white);    // the inside is left alone

    QImage grey(10, 10, QImage::Format_RGB32);
    grey.fill(QColor(200, 100, 50));
    {
        QPainter painter(&grey);
        ShadeRect(painter, QRect(0, 0, 5, 10));
    }
    const QColor shaded = grey.pixelColor(2, 5);
    EXPECT_NEAR(shaded.red(), 100, 1);
    EXPECT_NEAR(shaded.green(), 50, 1);
    EXPECT_NEAR(shaded.blue(), 25, 1);
    EXPECT_EQ(grey.pixelColor(7, 5), QColor(200, 100, 50));
}

}  // namespace
