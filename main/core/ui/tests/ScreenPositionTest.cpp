// The place picker of the on-screen display's blocks: which of the nine cells a click picks and
// how the chosen cell is drawn.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include "main/core/ui/ScreenPosition.h"
#include "testsupport/UserInput.h"

namespace {

// A pixel on a dividing line belongs to the cell to its right or below it: x = 12 is still the
// left column, 13 is already the centre one, and 26 starts the right one.
TEST(ScreenPositionTest, AClickPicksTheCellByThirdsWithTheDividingLinesGoingRightAndDown)
{
    CScreenPosition place;
    place.setFixedSize(40, 30);
    place.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&place));
    // w / 3 = 13, 2w / 3 = 26, h / 3 = 10, 2h / 3 = 20.
    const struct
    {
        QPoint at;
        int code;
    } cases[] = {
        {{12, 9}, ScreenTopLeft},       {{13, 9}, ScreenTopCenter},
        {{25, 0}, ScreenTopCenter},     {{26, 0}, ScreenTopRight},
        {{39, 10}, ScreenMiddleRight},  {{39, 20}, ScreenBottomRight},
        {{20, 29}, ScreenBottomCenter}, {{0, 20}, ScreenBottomLeft},
        {{12, 19}, ScreenMiddleLeft},   {{13, 10}, ScreenCenter},
    };
    for (const auto& c : cases) {
        // A value that is no cell, so a click that was ignored cannot pass on the result of the
        // case before.
        place.SetPosition(-1);
        testsupport::Click(&place, c.at);
        EXPECT_EQ(place.GetPosition(), c.code) << c.at.x() << "," << c.at.y();
        // The static calculation must agree with the real click when given the same point and
        // size.
        EXPECT_EQ(CScreenPosition::PositionAt(c.at.x(), c.at.y(), 40, 30), c.code);
    }
    // Another button changes nothing; neither does a disabled control.
    place.SetPosition(ScreenCenter);
    // The point lies in the top left cell, so a click that took effect would show as a change from
    // the centre.
    QTest::mouseClick(&place, Qt::RightButton, {}, QPoint(1, 1));
    EXPECT_EQ(place.GetPosition(), ScreenCenter);
    place.setEnabled(false);
    testsupport::Click(&place, QPoint(1, 1));
    EXPECT_EQ(place.GetPosition(), ScreenCenter);
}

TEST(ScreenPositionTest, TheChosenCellIsFilledAndTheOthersShowTheirCentrePixel)
{
    CScreenPosition place;
    place.setFixedSize(40, 30);
    place.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&place));
    // Left and top edges of the 3 x 3 pixel markers: 2, 18, 35 across and 2, 13, 25 down. The last
    // marker column covers 35 to 37, which leaves one face pixel before the frame at 39, the same
    // as on the left.
    const int xs[3] = {2, 40 / 2 - 2, 40 - 5};
    const int ys[3] = {2, 30 / 2 - 2, 30 - 5};
    // The codes run clockwise round the border from the top left, with 8 in the middle, so they do
    // not follow from row and column by a formula.
    const int codes[3][3] = {{0, 1, 2}, {7, 8, 3}, {6, 5, 4}};
    for (const bool enabled : {true, false}) {
        place.setEnabled(enabled);
        const QRgb frame = enabled ? 0x5C5C5C : 0x808080;
        const QRgb marker = enabled ? 0x000000 : 0xA4A4A4;
        // Read from the active colours in both rounds: the face is expected to stay the same when
        // the control is disabled.
        const QRgb face =
            place.palette().color(QPalette::Active, QPalette::Button).rgb() & 0xFFFFFF;
        for (const int chosen : {int(ScreenTopLeft), int(ScreenMiddleRight), int(ScreenCenter)}) {
            SCOPED_TRACE(enabled ? "enabled" : "disabled");
            SCOPED_TRACE(chosen);
            place.SetPosition(chosen);
            const QImage shown = place.grab().toImage();
            // Drops the alpha byte; an opaque pixel reads 0xFF5C5C5C and would never equal
            // 0x5C5C5C.
            const auto at = [&](int x, int y) { return shown.pixel(x, y) & 0xFFFFFF; };
            EXPECT_EQ(at(0, 0), frame);
            EXPECT_EQ(at(39, 29), frame);
            EXPECT_EQ(at(20, 0), frame);
            EXPECT_EQ(at(1, 1), face);
            for (int row = 0; row < 3; ++row) {
                for (int column = 0; column < 3; ++column) {
                    const bool filled = codes[row][column] == chosen;
                    for (int dy = 0; dy < 3; ++dy)
                        for (int dx = 0; dx < 3; ++dx) {
                            // The chosen cell has all nine pixels in the marker colour, the other
                            // cells just the one at (1, 1).
                            const bool centre = dx == 1 && dy == 1;
                            EXPECT_EQ(at(xs[column] + dx, ys[row] + dy),
                                      filled || centre ? marker : face)
                                << "cell " << codes[row][column] << " pixel " << dx << "," << dy;
                        }
                }
            }
        }
    }
}

}  // namespace
