// The crop selection in the edit view, driven with the mouse as the user does: a drag outside
// the selection spans a new one, the corners resize it at its ratio within the picture, the
// centre square moves it, a click clears it; the outside is shaded except while dragging, and
// the pointer shows what a press would do.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <limits>

#include "main/editing/ui/ImageEditView.h"
#include "testsupport/EnglishTexts.h"

namespace {

using T = CRectTracker;

const QColor kPictureColour(100, 150, 200);

// A 200 x 100 picture in a 300 x 200 view at zoom 1: it lies centred at (50, 50) on screen.
class ImageEditViewCropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QImage picture(200, 100, QImage::Format_RGB32);
        picture.fill(kPictureColour);
        view.resize(300, 200);
        view.SetImage(picture);
        view.SetTrackerMode(true, true, true);
        view.show();
    }

    void Drag(QPoint from, QPoint to)
    {
        QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(&view, (from + to) / 2);
        QTest::mouseMove(&view, to);
        QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, to);
    }
    QColor Shown(QPoint at) { return view.grab().toImage().pixelColor(at); }
    static bool Shaded(const QColor& colour)
    {
        // 50 % black over the picture's colour.
        return std::abs(colour.red() - kPictureColour.red() / 2) <= 2 &&
               std::abs(colour.blue() - kPictureColour.blue() / 2) <= 2;
    }

    testsupport::EnglishTexts english;
    CImageEditView view;
};

}  // namespace

TEST_F(ImageEditViewCropTest, PictureIsCentredAndTheDefaultSelectionIsTheMiddleHalf)
{
    EXPECT_EQ(view.OffsetX(), -50);
    EXPECT_EQ(view.OffsetY(), -50);
    EXPECT_EQ(view.GetPictureRect(), QRect(50, 50, 200, 100));
    // Left of the picture is its first column, right of it its last.
    EXPECT_EQ(view.ScreenToImageX(20), 0);
    EXPECT_EQ(view.ScreenToImageX(290), 199);
    EXPECT_EQ(view.ScreenToImageX(60), 10);
    EXPECT_EQ(view.GetSelection(), (CropSelection{25, 0, 175, 99}));
    EXPECT_EQ(view.HandleMask(), CConstrainedRectTracker::kAllHandles);
}

TEST_F(ImageEditViewCropTest, DragOutsideSpansANewSelectionAndAClickClearsIt)
{
    QSignalSpy changed(&view, &CImageEditView::selectionChanged);
    Drag({60, 60}, {120, 110});
    EXPECT_EQ(view.GetSelection(), (CropSelection{10, 10, 70, 60}));
    EXPECT_EQ(changed.count(), 1);
    // The outside is shaded, the inside is not.
    EXPECT_TRUE(Shaded(Shown({200, 120})));
    EXPECT_EQ(Shown({90, 90}), kPictureColour);

    // Dragging up and left from a point spans the rectangle the other way.
    Drag({200, 140}, {150, 100});
    EXPECT_EQ(view.GetSelection(), (CropSelection{100, 50, 150, 90}));

    // A click outside without dragging leaves no selection and no shading.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, {70, 140});
    EXPECT_TRUE(view.GetSelection().IsEmpty());
    EXPECT_EQ(Shown({200, 120}), kPictureColour);
    EXPECT_EQ(Shown({60, 60}), kPictureColour);
}

TEST_F(ImageEditViewCropTest, SquareCornerDraggedFarBelowStaysSquareOnThePictureEdge)
{
    view.SetSelection({10, 10, 60, 60});
    view.SetAspectRatio(1.0);
    EXPECT_EQ(view.HandleMask(), CConstrainedRectTracker::kCornerHandles);
    // The tracker spans (60, 60) to (110, 110); its bottom-right handle is the 6 x 6 square
    // inside that corner.
    Drag({107, 107}, {190, 400});
    const CropSelection s = view.GetSelection();
    EXPECT_EQ(s.bottom, 99);  // the picture's last row
    EXPECT_EQ(s.left, 10);
    EXPECT_EQ(s.top, 10);
    EXPECT_EQ(s.right - s.left, 90);  // the height the picture left, not the pointer's width

    // A rubber band dragged down past the picture stays square too.
    Drag({70, 60}, {200, 300});
    const CropSelection band = view.GetSelection();
    EXPECT_EQ(band.top, 10);
    EXPECT_EQ(band.bottom, 99);
    EXPECT_EQ(band.right - band.left, band.bottom + 1 - band.top);
}

TEST_F(ImageEditViewCropTest, CentreSquareMovesAlongTheBorderElsewhereInsideStartsAgain)
{
    view.SetSelection({40, 20, 100, 60});  // on screen (90, 70) to (150, 110), centre (120, 90)
    Drag({124, 94}, {-100, 94});
    EXPECT_EQ(view.GetSelection(), (CropSelection{0, 20, 60, 60}));

    // Inside, more than 6 pixels from the centre and off the edge bands: a new rectangle.
    view.SetSelection({40, 20, 100, 60});
    Drag({105, 98}, {140, 105});
    EXPECT_EQ(view.GetSelection(), (CropSelection{55, 48, 90, 55}));
}

TEST_F(ImageEditViewCropTest, EdgesResizeWithEightHandlesAndStartAgainWithFour)
{
    view.SetSelection({40, 20, 100, 60});  // on screen (90, 70) to (150, 110)
    // Free ratio: the top band, far from its middle handle, moves the top edge with the
    // pointer.
    Drag({100, 72}, {100, 60});
    EXPECT_EQ(view.GetSelection(), (CropSelection{40, 8, 100, 60}));

    // With a ratio only the corners resize; the same press starts a new rectangle.
    view.SetAspectRatio(0.5);
    const CropSelection before = view.GetSelection();
    EXPECT_EQ(before, (CropSelection{40, 8, 100, 38}));
    // on screen (90, 58) to (150, 88)
    Drag({100, 62}, {130, 82});
    EXPECT_EQ(view.GetSelection(), (CropSelection{50, 12, 80, 27}));
}

TEST_F(ImageEditViewCropTest, NoShadingWhileDraggingAndTheLabelFollowsTheFrame)
{
    view.SetSelection({40, 20, 100, 60});
    EXPECT_TRUE(Shaded(Shown({60, 60})));
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, {120, 90});
    QTest::mouseMove(&view, {130, 95});
    ASSERT_NE(view.ActiveTracker(), nullptr);
    EXPECT_EQ(view.ActiveTracker()->GetSizeLabel(), "61 x 41");
    EXPECT_EQ(Shown({60, 60}), kPictureColour);
    const QImage during = view.grab().toImage();
    EXPECT_EQ(view.ActiveTracker()->LastLabelRect().topLeft(), QPoint(100, 75));
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, {130, 95});
    EXPECT_EQ(view.ActiveTracker(), nullptr);
    EXPECT_EQ(view.GetSelection(), (CropSelection{50, 25, 110, 65}));
    EXPECT_TRUE(Shaded(Shown({60, 60})));
}

TEST_F(ImageEditViewCropTest, PointerShowsWhatAPressWouldDo)
{
    view.SetSelection({40, 20, 100, 60});  // on screen (90, 70) to (150, 110)
    struct Case
    {
        QPoint at;
        Qt::CursorShape shape;
    } cases[] = {
        {{92, 72}, Qt::SizeFDiagCursor},
        {{148, 72}, Qt::SizeBDiagCursor},
        {{120, 72}, Qt::SizeVerCursor},
        {{92, 90}, Qt::SizeHorCursor},
        {{120, 90}, Qt::SizeAllCursor},
        {{100, 100}, Qt::CrossCursor},
        {{20, 20}, Qt::CrossCursor},
        {{87, 67}, Qt::SizeFDiagCursor},  // the corner handle just outside the frame
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x()) + "," + std::to_string(c.at.y()));
        QTest::mouseMove(&view, c.at);
        EXPECT_EQ(view.cursor().shape(), c.shape);
    }
    // With Alt held the button leaves the selection alone.
    QTest::mousePress(&view, Qt::LeftButton, Qt::AltModifier, {60, 60});
    QTest::mouseMove(&view, {120, 110});
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::AltModifier, {120, 110});
    EXPECT_EQ(view.GetSelection(), (CropSelection{40, 20, 100, 60}));

    view.SetTrackerMode(false, false, false);
    QTest::mouseMove(&view, {120, 90});
    EXPECT_EQ(view.cursor().shape(), Qt::ArrowCursor);
    // Without the tracker a drag selects nothing.
    const CropSelection before = view.GetSelection();
    Drag({60, 60}, {120, 110});
    EXPECT_EQ(view.GetSelection(), before);
}

TEST(ImageEditViewRatioTest, ANewRatioKeepsTheWidthOrTheHeight)
{
    // A 400 x 300 picture at zoom 1, larger than the selection.
    CImageEditView view;
    view.resize(500, 400);
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::white);
    view.SetImage(picture);
    view.SetSelection({10, 10, 110, 60});
    view.SetAspectRatio(0.5);
    EXPECT_EQ(view.GetSelection(), (CropSelection{10, 10, 110, 60}));
    view.SetSelection({10, 10, 110, 60});
    view.SetAspectRatio(2.0);
    EXPECT_EQ(view.GetSelection(), (CropSelection{10, 10, 35, 60}));
    // A ratio taller than the picture allows is fitted into it.
    view.SetSelection({10, 200, 210, 290});
    view.SetAspectRatio(0.8);
    EXPECT_EQ(view.GetSelection(), (CropSelection{10, 200, 135, 299}));
    view.SetAspectRatio(0.0);
    EXPECT_EQ(view.HandleMask(), CConstrainedRectTracker::kAllHandles);
}

TEST(ImageEditViewRatioTest, ExtremeZoomsSelectionsAndNoPictureStayInBounds)
{
    CImageEditView view;
    view.resize(500, 400);
    view.SetTrackerMode(true, true, true);
    // Without a picture nothing is selected, drawn or tracked.
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, {100, 100});
    EXPECT_TRUE(view.GetSelection().IsEmpty());
    EXPECT_EQ(view.GetPictureRect(), QRect());
    (void)view.grab();

    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::white);
    view.SetImage(picture);
    for (double zoom : {1e-9, 1e12}) {
        SCOPED_TRACE(zoom);
        view.SetZoom(zoom);
        view.SetSelection({-5, -5, std::numeric_limits<int>::max(), 1 << 30});
        view.SetAspectRatio(0.75);
        const CropSelection s = view.GetSelection();
        EXPECT_GE(s.left, 0);
        EXPECT_GE(s.top, 0);
        EXPECT_LE(s.right, 399);
        EXPECT_LE(s.bottom, 299);
        (void)view.grab();
    }
    // Refused zooms leave the last one.
    const double zoom = view.GetZoom();
    view.SetZoom(0.0);
    view.SetZoom(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(view.GetZoom(), zoom);
}
