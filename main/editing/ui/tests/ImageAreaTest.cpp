// The image area under the edit view: where a picture lies at a zoom, how a zoom keeps the
// centre, panning with the mouse (small movements adding up), the scroll bars, the histogram
// box and two views panning together as the enhance editor links them. Painting is checked on
// the pixels the widget shows.
#include <gtest/gtest.h>

#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

#include "main/editing/ui/ImageEditView.h"
#include "testsupport/EnglishTexts.h"

namespace {

const QColor kGrey(0xC0, 0xC0, 0xC0);

// A picture whose pixel (x, y) has red x % 256 and green y % 256, so that a shown pixel tells
// which picture pixel it is.
QImage AreaPattern(int w, int h)
{
    QImage picture(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < w; ++x) line[x] = qRgb(x % 256, y % 256, 90);
    }
    return picture;
}

QImage Plain(int w, int h, QColor colour)
{
    QImage picture(w, h, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

// What the screen shows of the view: the window's pixels as they were last put there, shifted
// pixels and painted strips included (grab() would paint everything afresh).
QImage OnScreen(QWidget& view)
{
    QApplication::processEvents();
    return view.screen()->grabWindow(view.winId()).toImage();
}

class ImageAreaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view.resize(300, 200);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    testsupport::EnglishTexts english;
    CImageEditView view;
};

}  // namespace

TEST_F(ImageAreaTest, SmallPictureIsCentredAndPaintedOnTheGrey)
{
    view.SetImage(Plain(100, 100, Qt::red));
    EXPECT_EQ(view.OffsetX(), -100);
    EXPECT_EQ(view.OffsetY(), -50);
    EXPECT_FALSE(view.OverflowX());
    // Left of the picture: -1 to the area, the first column to the edit view; right of it -2
    // and the last column.
    EXPECT_EQ(view.CImageArea::ScreenToImageX(50), -1);
    EXPECT_EQ(view.ScreenToImageX(50), 0);
    EXPECT_EQ(view.CImageArea::ScreenToImageX(250), -2);
    EXPECT_EQ(view.ScreenToImageX(250), 99);
    EXPECT_EQ(view.ScreenToImageX(150), 50);
    EXPECT_EQ(view.ImageToScreenY(0), 50);
    EXPECT_EQ(view.GetPictureRect(), QRect(100, 50, 100, 100));

    const QImage shown = view.grab().toImage();
    EXPECT_EQ(shown.pixelColor(150, 100), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(100, 50), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(199, 149), QColor(Qt::red));
    // A one-pixel black frame just outside the picture, the grey beyond it.
    EXPECT_EQ(shown.pixelColor(99, 100), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(200, 100), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(150, 49), QColor(Qt::black));
    EXPECT_EQ(shown.pixelColor(98, 100), kGrey);
    EXPECT_EQ(shown.pixelColor(10, 10), kGrey);

    // A screen rectangle rounded out to whole picture pixels at zoom 2.
    view.SetZoom(2.0);
    QRect screen(60, 10, 7, 5);
    EXPECT_EQ(view.SnapRectToPixels(screen), QRect(QPoint(5, 5), QPoint(8, 7)));
    EXPECT_EQ(screen, QRect(60, 10, 8, 6));

    // The fit leaves a margin; the area's own background is black.
    view.FitToWindow();
    EXPECT_DOUBLE_EQ(view.GetZoom(), 2.0 / 1.05);
    view.SetBackgroundColor(Qt::black);
    EXPECT_EQ(view.grab().toImage().pixelColor(2, 2), QColor(Qt::black));
}

TEST_F(ImageAreaTest, ZoomCentresFromTheEdgeAndOtherwiseKeepsTheCentrePoint)
{
    view.SetImage(AreaPattern(1000, 800));
    EXPECT_TRUE(view.OverflowX());
    EXPECT_TRUE(view.OverflowY());
    EXPECT_EQ(view.OffsetX(), 350);  // centred: (1000 - 300) / 2
    EXPECT_EQ(view.OffsetY(), 300);

    // From the left and top edges a zoom centres the picture.
    view.SetOffsets(0, 0);
    view.SetZoom(2.0);
    EXPECT_EQ(view.OffsetX(), 425);  // (1000 - 150) / 2
    EXPECT_EQ(view.OffsetY(), 350);

    // From anywhere else the picture point at the view's centre stays there.
    view.SetOffsets(100, 50);
    const double centreX = view.ScreenToImageX(150), centreY = view.ScreenToImageY(100);
    view.SetZoom(4.0);
    EXPECT_EQ(view.OffsetX(), 137.5);
    EXPECT_EQ(view.OffsetY(), 75);
    EXPECT_EQ(view.ScreenToImageX(150), centreX);
    EXPECT_EQ(view.ScreenToImageY(100), centreY);

    // Keeping the offsets keeps an overflowing direction where it is; a direction that comes
    // to fit is centred all the same.
    view.SetZoom(1.0);
    view.SetOffsets(100, 50);
    view.SetZoom(2.0, true);
    EXPECT_EQ(view.OffsetX(), 100);
    EXPECT_EQ(view.OffsetY(), 50);
    view.SetZoom(0.2, true);
    EXPECT_FALSE(view.OverflowX());
    EXPECT_EQ(view.OffsetX(), -50);  // 200 pixels wide in 300
    EXPECT_EQ(view.ScreenToImageX(150), 500);

    // Offsets stay inside the picture: the last column at the right edge at most.
    view.SetZoom(1.0);
    view.SetOffsets(5000, -40);
    EXPECT_EQ(view.OffsetX(), 999 - 300);
    EXPECT_EQ(view.OffsetY(), 0);
    const QImage shown = view.grab().toImage();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(699 % 256, 0, 90));
    EXPECT_EQ(shown.pixelColor(299, 199), QColor(998 % 256, 199, 90));
}

TEST_F(ImageAreaTest, OffsetsOfAnotherViewLeaveAFittingDirectionCentred)
{
    // Wider than the view, lower than it: only the horizontal offset can move.
    view.SetImage(Plain(600, 100, Qt::blue));
    EXPECT_EQ(view.OffsetY(), -50);
    view.SetOffsets(120, 30);
    EXPECT_EQ(view.OffsetX(), 120);
    EXPECT_EQ(view.OffsetY(), -50);
    EXPECT_EQ(view.grab().toImage().pixelColor(10, 60), QColor(Qt::blue));
}

TEST_F(ImageAreaTest, PanningByMouseAddsUpSmallMovesAndReportsToTheLinkedView)
{
    view.SetImage(AreaPattern(400, 400));
    view.SetZoom(4.0);
    const double ox = view.OffsetX(), oy = view.OffsetY();
    EXPECT_EQ(ox, (400 - 75) / 2.0);
    QSignalSpy scrolled(&view, &CImageEditView::viewScrolled);
    QSignalSpy ended(&view, &CImageEditView::viewScrollEnded);

    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, {150, 100});
    EXPECT_TRUE(view.IsPanning());
    EXPECT_EQ(view.cursor().shape(), Qt::ClosedHandCursor);
    // One screen pixel is a quarter of a picture pixel: nothing moves, and the pressed point
    // is kept, so the fourth pixel moves the picture by one.
    for (int x : {149, 148, 147}) {
        QTest::mouseMove(&view, {x, 100});
        EXPECT_EQ(view.OffsetX(), ox);
    }
    QTest::mouseMove(&view, {146, 100});
    EXPECT_EQ(view.OffsetX(), ox + 1);
    // Down and right by eight pixels: two picture pixels back up and left.
    QTest::mouseMove(&view, {154, 108});
    EXPECT_EQ(view.OffsetX(), ox - 1);
    EXPECT_EQ(view.OffsetY(), oy - 2);
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, {154, 108});
    EXPECT_FALSE(view.IsPanning());

    ASSERT_EQ(scrolled.count(), 3);
    EXPECT_EQ(scrolled[0][1].toInt(), 0);  // the start of the gesture
    EXPECT_EQ(scrolled[1][1].toInt(), 4);
    EXPECT_EQ(scrolled[2][1].toInt(), -8);
    EXPECT_EQ(scrolled[2][2].toInt(), -8);
    ASSERT_EQ(ended.count(), 1);
    EXPECT_EQ(ended[0][1].toDouble(), ox - 1);
    EXPECT_EQ(ended[0][2].toDouble(), oy - 2);
}

TEST_F(ImageAreaTest, PannedPixelsOnScreenAreThePicturesAndTheBoxComesBackAtTheEnd)
{
    view.SetImage(AreaPattern(1000, 800));
    view.SetOffsets(100, 100);
    view.ShowHistogram(true);
    EXPECT_TRUE(view.IsHistogramShown());
    QImage screen = OnScreen(view);
    ASSERT_FALSE(view.HistogramBox().isEmpty());
    const QRect box = view.HistogramBox();
    EXPECT_EQ(screen.pixelColor(box.topLeft() + QPoint(3, 3)), QColor(Qt::black));

    // A drag 37 pixels left and 23 up: shifted pixels and new strips together show the
    // picture moved, and the histogram box is away while the picture moves.
    QTest::mousePress(&view, Qt::LeftButton, Qt::NoModifier, {200, 150});
    QTest::mouseMove(&view, {180, 140});
    QTest::mouseMove(&view, {163, 127});
    EXPECT_EQ(view.OffsetX(), 137);
    EXPECT_EQ(view.OffsetY(), 123);
    screen = OnScreen(view);
    for (QPoint at : {QPoint(0, 0), QPoint(150, 100), QPoint(290, 190), QPoint(299, 10),
                      QPoint(10, 199), box.topLeft() + QPoint(3, 3)}) {
        SCOPED_TRACE(std::to_string(at.x()) + "," + std::to_string(at.y()));
        EXPECT_EQ(screen.pixelColor(at), QColor((137 + at.x()) % 256, (123 + at.y()) % 256, 90));
    }
    QTest::mouseRelease(&view, Qt::LeftButton, Qt::NoModifier, {163, 127});
    screen = OnScreen(view);
    EXPECT_EQ(view.HistogramBox(), box);
    EXPECT_EQ(screen.pixelColor(box.topLeft() + QPoint(3, 3)), QColor(Qt::black));
}

TEST_F(ImageAreaTest, HistogramBoxUsesTheSmallGraphUpTo400Pixels)
{
    view.SetImage(AreaPattern(64, 64));
    view.ShowHistogram(true);
    struct Case
    {
        int width;
        QSize box;
    } cases[] = {{400, {127 + 16, 64 + 16}}, {401, {255 + 16, 128 + 16}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        view.resize(c.width, 300);
        const QImage shown = view.grab().toImage();
        const QRect box = view.HistogramBox();
        EXPECT_EQ(box.size(), c.box);
        EXPECT_EQ(box.bottomRight(), QPoint(c.width - 1, 299));
        // Filled black, framed white.
        EXPECT_EQ(shown.pixelColor(box.topLeft()), QColor(Qt::white));
        EXPECT_EQ(shown.pixelColor(box.topLeft() + QPoint(4, 4)), QColor(Qt::black));
        EXPECT_EQ(shown.pixelColor(box.topLeft() - QPoint(1, 1)), kGrey);
    }
    view.ShowHistogram(false);
    (void)view.grab();
    EXPECT_TRUE(view.HistogramBox().isEmpty());
}

TEST_F(ImageAreaTest, ScrollBarsTakeTheirRoomAndMoveTheOffsets)
{
    view.SetImage(AreaPattern(1000, 800));
    view.ShowScrollBars(true);
    auto* horizontal = view.findChild<QScrollBar*>("1166");
    auto* vertical = view.findChild<QScrollBar*>("1167");
    ASSERT_NE(horizontal, nullptr);
    ASSERT_NE(vertical, nullptr);
    const int across = vertical->width(), down = horizontal->height();
    EXPECT_EQ(view.GetViewRect(), QRect(0, 0, 300 - across, 200 - down));
    EXPECT_EQ(horizontal->geometry(), QRect(0, 200 - down, 300 - across, down));
    EXPECT_TRUE(horizontal->isEnabled());
    EXPECT_EQ(horizontal->maximum(), 1000 - (300 - across));
    EXPECT_EQ(horizontal->value(), static_cast<int>(view.OffsetX()));

    QSignalSpy scrolled(&view, &CImageEditView::viewScrolled);
    QSignalSpy ended(&view, &CImageEditView::viewScrollEnded);
    // Dragging the thumb moves the picture to it.
    horizontal->setSliderPosition(500);
    EXPECT_EQ(view.OffsetX(), 500);
    EXPECT_EQ(horizontal->value(), 500);
    // Page and line steps are a hundredth of the span times 3 and 1.
    const int span = vertical->maximum();
    view.SetOffsets(500, 0);
    vertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(view.OffsetY(), 3 * (span / 100));
    vertical->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(view.OffsetY(), 2 * (span / 100));
    vertical->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(view.OffsetY(), 799 - (200 - down));
    EXPECT_EQ(vertical->value(), 799 - (200 - down));
    EXPECT_EQ(ended.count(), 4);
    EXPECT_EQ(ended.last()[2].toDouble(), view.OffsetY());

    // A click on the groove above the thumb pages up, as the user does it.
    QTest::mouseClick(vertical, Qt::LeftButton, Qt::NoModifier, {across / 2, across + 3});
    QApplication::processEvents();
    EXPECT_LT(view.OffsetY(), 799 - (200 - down));
    EXPECT_EQ(vertical->value(), static_cast<int>(view.OffsetY()));
    EXPECT_GE(scrolled.count(), 5);

    const QImage shown = view.grab().toImage();
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(static_cast<int>(view.OffsetX()) % 256,
                                             static_cast<int>(view.OffsetY()) % 256, 90));

    // A picture that fits leaves both bars disabled; without bars the view is the window.
    view.SetImage(Plain(100, 100, Qt::red));
    EXPECT_FALSE(horizontal->isEnabled());
    EXPECT_FALSE(vertical->isEnabled());
    view.ShowScrollBars(false);
    EXPECT_EQ(view.findChild<QScrollBar*>("1167"), nullptr);
    EXPECT_EQ(view.GetViewRect(), QRect(0, 0, 300, 200));
}

TEST(ImageAreaLinkTest, TwoViewsPanTogetherWithoutEchoes)
{
    testsupport::EnglishTexts english;
    CImageEditView left, right;
    for (CImageEditView* v : {&left, &right}) {
        v->resize(300, 200);
        v->SetImage(AreaPattern(1000, 800));
        v->SetOffsets(100, 100);
        v->show();
    }
    // As the enhance editor links them.
    int echoes = 0;
    auto link = [&](CImageEditView& from, CImageEditView& to) {
        QObject::connect(&from, &CImageEditView::viewScrolled,
                         [&](CImageEditView* view, int dx, int dy) {
                             if (view != &from) ++echoes;
                             if (dx == 0 && dy == 0)
                                 to.EraseOverlay();
                             else
                                 to.ScrollLinked(dx, dy);
                         });
        QObject::connect(&from, &CImageEditView::viewScrollEnded,
                         [&](CImageEditView*, double ox, double oy) { to.SetOffsets(ox, oy); });
    };
    link(left, right);
    link(right, left);
    QSignalSpy fromRight(&right, &CImageEditView::viewScrolled);

    QTest::mousePress(&left, Qt::LeftButton, Qt::NoModifier, {100, 100});
    QTest::mouseMove(&left, {90, 95});
    EXPECT_EQ(right.OffsetX(), 110);
    EXPECT_EQ(right.OffsetY(), 105);
    QTest::mouseRelease(&left, Qt::LeftButton, Qt::NoModifier, {90, 95});
    EXPECT_EQ(fromRight.count(), 0);
    EXPECT_EQ(echoes, 0);
    EXPECT_EQ(right.OffsetX(), left.OffsetX());
    EXPECT_EQ(right.OffsetY(), left.OffsetY());
}

TEST(ImageAreaHandlesTest, FreeRatioHasEightHandlesAnyOtherFour)
{
    CImageEditView view;
    view.resize(300, 200);
    view.SetImage(Plain(400, 300, Qt::white));
    for (double ratio : {0.0, 0.5, 1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        view.SetSelection({10, 10, 110, 60});
        view.SetAspectRatio(ratio);
        EXPECT_EQ(view.SelectionToTracker().HandleMask(),
                  ratio == 0.0 ? CConstrainedRectTracker::kAllHandles
                               : CConstrainedRectTracker::kCornerHandles);
    }
}
