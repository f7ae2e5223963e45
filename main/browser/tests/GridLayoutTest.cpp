/*
 * Checks the arithmetic behind a thumbnail grid with plain numbers and rectangles, so no window is
 * opened. A placer walks the cells in order and yields each one's rectangle, column and row; the
 * remaining tests feed similar geometry to free functions for picture sizes, scrolling, hit tests
 * and keyboard moves. The expected values depend on the default GridMetrics, whose cells are 128
 * pixels square, start at 12 and repeat every 140 across. Apart from the placer, which advances
 * with each Next(), state such as a scroll position or selection offset is passed in and returned
 * by the caller.
 */
#include "main/browser/GridLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int kScrollBar = 17;

// Next() advances the placer, so places[i] is item i only because the calls run in item order. The
// optional out receives a copy taken after the last cell, which lets a test read the final column,
// row and content height.
std::vector<GridPlace> PlaceCells(const GridMetrics& metrics, int clientWidth, int count,
                                  CGridPlacer* out = nullptr)
{
    CGridPlacer placer(metrics, clientWidth, kScrollBar);
    std::vector<GridPlace> places;
    for (int i = 0; i < count; ++i) places.push_back(placer.Next());
    if (out) *out = placer;
    return places;
}

TEST(GridLayout, SixHundredPixelsHoldFourCellsPerRow)
{
    const GridMetrics metrics;
    CGridPlacer placer(metrics, 600, kScrollBar);
    // The placer passed in is overwritten, so the totals checked below describe the state after
    // six cells, not the fresh object. The fourth cell ends at 432 + 128 = 560 and still fits in
    // 600 less the 17 of the scroll bar, which is 583.
    const std::vector<GridPlace> places = PlaceCells(metrics, 600, 6, &placer);
    const int lefts[] = {12, 152, 292, 432};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(places[size_t(i)].cell, QRect(lefts[i], 12, 128, 128)) << i;
        EXPECT_EQ(places[size_t(i)].column, i);
        EXPECT_EQ(places[size_t(i)].row, 0);
    }
    // The fifth would end at 700: it opens the second row, one row height (155) lower.
    EXPECT_EQ(places[4].cell, QRect(12, 12 + 155, 128, 128));
    EXPECT_EQ(places[4].column, 0);
    EXPECT_EQ(places[4].row, 1);
    EXPECT_EQ(places[5].cell.left(), 152);
    // Last column and row are zero-based indexes: four columns give 3 and two rows give 1. The
    // content height counts the short second row in full: 12 + 2 * 155 = 322.
    EXPECT_EQ(placer.LastColumn(), 3);
    EXPECT_EQ(placer.LastRow(), 1);
    EXPECT_EQ(placer.ContentHeight(), 12 + 155 + 155);
}

TEST(GridLayout, NarrowWindowStillPlacesOneCellPerRow)
{
    const GridMetrics metrics;
    // Even the first cell would end at 12 + 128 = 140, beyond the 60 available. It must still land
    // in row 0, and each later cell opens just one new row, so no row is left empty.
    const std::vector<GridPlace> places = PlaceCells(metrics, 60, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(places[size_t(i)].cell.left(), 12);
        EXPECT_EQ(places[size_t(i)].column, 0);
        EXPECT_EQ(places[size_t(i)].row, i);
    }
}

TEST(GridLayout, CaptionLineAndRowHeights)
{
    EXPECT_EQ(CaptionLineHeight(8), 12);
    EXPECT_EQ(CaptionLineHeight(9), 13);
    // Sizes are rounded to whole points first.
    EXPECT_EQ(CaptionLineHeight(8.4), 12);
    EXPECT_EQ(CaptionLineHeight(8.6), 13);
    GridMetrics metrics;
    metrics.captionLineHeight = CaptionLineHeight(8);
    EXPECT_EQ(GridRowHeight(metrics), 155);
    // Hiding the names removes the 12 pixel caption line and 3 more pixels: 155 - 15 = 140.
    metrics.showFileNames = false;
    EXPECT_EQ(GridRowHeight(metrics), 140);
    // A scroll line is a row with names whatever the setting.
    EXPECT_EQ(GridLineHeight(metrics), 155);
}

TEST(GridLayout, PictureSizes)
{
    struct Case
    {
        const char* what;
        bool enlarge;
        GridItemShape shape;
        QSize expected;
    };
    // Neither picture matches the cell, so both are scaled up to it before halving, even with
    // enlargeSmall off. The folder's 96 x 80 grows by 128 / 96 to about 128 x 106.7, and half of
    // that is 64 x 53.
    const QSize folder(96, 80);
    const QSize parent(64, 64);
    GridItemShape small;
    // Both sides are below 128, so enlargeSmall decides: off keeps 100 x 75, on scales by 1.28 to
    // 128 x 96.
    small.thumbnail = QSize(100, 75);
    small.infoWidth = 100;
    small.infoHeight = 75;
    GridItemShape large;
    large.thumbnail = QSize(256, 192);
    large.infoWidth = 3000;
    large.infoHeight = 2250;
    GridItemShape tall;
    tall.thumbnail = QSize(192, 256);
    tall.infoWidth = 1500;
    tall.infoHeight = 2000;
    GridItemShape folderItem;
    folderItem.isFolder = true;
    GridItemShape parentItem;
    parentItem.isFolder = true;
    parentItem.isParent = true;
    GridItemShape iconItem;
    iconItem.hasLargeIcon = true;
    GridItemShape nothing;
    const Case cases[] = {
        {"small picture kept at its size", false, small, QSize(100, 75)},
        {"small picture enlarged", true, small, QSize(128, 96)},
        {"large picture fitted", false, large, QSize(128, 96)},
        {"tall picture fitted", false, tall, QSize(96, 128)},
        {"folder: half its fitted picture", false, folderItem, QSize(64, 53)},
        {"parent: half its fitted picture", false, parentItem, QSize(64, 64)},
        {"icon", false, iconItem, QSize(32, 32)},
        {"nothing: a 1 x 1 natural size fills the cell", false, nothing, QSize(128, 128)},
    };
    for (const Case& c : cases) {
        GridMetrics metrics;
        metrics.enlargeSmall = c.enlarge;
        EXPECT_EQ(GridPictureSize(metrics, c.shape, folder, parent), c.expected) << c.what;
    }
    // The margins are halved and cut to whole pixels: (128 - 100) / 2 = 14 gives left 26, and (128
    // - 75) / 2 = 26.5 becomes 26 and gives top 38.
    EXPECT_EQ(CentreInCell(QRect(12, 12, 128, 128), QSize(100, 75)), QRect(26, 38, 100, 75));
    // A missing folder picture leaves a 1 x 1 natural size, halved.
    EXPECT_EQ(GridPictureSize(GridMetrics(), folderItem, QSize(), QSize()), QSize(64, 64));
}

TEST(GridLayout, ZoomLimits)
{
    EXPECT_FALSE(CanZoomIn(256, 32, 256));
    // Reaching the limit exactly is allowed: 224 + 32 = 256.
    EXPECT_TRUE(CanZoomIn(224, 32, 256));
    EXPECT_FALSE(CanZoomOut(32, 32));
    EXPECT_TRUE(CanZoomOut(64, 32));
}

TEST(GridLayout, ScrollRangeWheelAndMoves)
{
    // Everything fits: no scrolling.
    EXPECT_FALSE(ComputeScrollRange(400, 500, true).enabled);
    // The largest position is content less client height, 2000 - 500 = 1500, at which the last
    // pixel row is at the bottom of the view.
    const GridScrollRange range = ComputeScrollRange(2000, 500, true);
    ASSERT_TRUE(range.enabled);
    EXPECT_EQ(range.largest, 1500);
    EXPECT_EQ(range.page, 500);
    EXPECT_EQ(ComputeScrollRange(2000, 500, false).page, 0);

    // One notch: half a page with the proportional thumb, half the client height without.
    EXPECT_EQ(WheelScrollTarget(range, 1000, -120, 500, true), 1250);
    EXPECT_EQ(WheelScrollTarget(range, 1000, 120, 500, true), 750);
    // Without the proportional thumb the page is 0, so the wheel step has to come from the client
    // height: 400 / 2 = 200 a notch. A delta of 240 is two notches, hence 1000 - 400 = 600.
    const GridScrollRange plain = ComputeScrollRange(2000, 400, false);
    EXPECT_EQ(WheelScrollTarget(plain, 1000, -120, 400, false), 1200);
    EXPECT_EQ(WheelScrollTarget(plain, 1000, 240, 400, false), 600);
    // Part of a notch does nothing; the ends clamp.
    EXPECT_EQ(WheelScrollTarget(range, 1000, 60, 500, true), 1000);
    EXPECT_EQ(WheelScrollTarget(range, 100, 120, 500, true), 0);
    // Three notches would reach 1400 + 750 = 2150, which is cut to 1500.
    EXPECT_EQ(WheelScrollTarget(range, 1400, -360, 500, true), 1500);

    struct Case
    {
        GridScroll code;
        int from;
        int expected;
    };
    const Case cases[] = {
        {GridScroll::LineDown, 0, 155}, {GridScroll::LineDown, 1400, 1500},
        {GridScroll::LineUp, 100, 0},   {GridScroll::PageDown, 200, 700},
        {GridScroll::PageUp, 200, 0},   {GridScroll::PageDown, 1200, 1500},
        {GridScroll::Top, 900, 0},      {GridScroll::Bottom, 3, 1500},
    };
    // A line is 155 and a page 500, and results are held within 0 to 1500: LineDown from 1400
    // gives 1555 and becomes 1500, LineUp from 100 gives -55 and becomes 0.
    for (const Case& c : cases)
        EXPECT_EQ(ScrollTarget(range, c.from, c.code, 155, 500), c.expected) << int(c.code);
}

TEST(GridLayout, HitTestAndEditRect)
{
    const QRect cell(12, 12, 128, 128);
    const std::vector<QRect> cells = {CellWithCaption(cell, 12),
                                      CellWithCaption(QRect(152, 12, 128, 128), 12)};
    EXPECT_EQ(cells[0], QRect(12, 12, 128, 143));
    EXPECT_EQ(HitTestCells(cells, QPoint(20, 20)), 0);
    // The caption belongs to the cell.
    EXPECT_EQ(HitTestCells(cells, QPoint(20, 150)), 0);
    EXPECT_EQ(HitTestCells(cells, QPoint(20, 160)), -1);
    // x = 145 lies in the gap between the first cell, which covers 12 to 139, and the second,
    // which starts at 152. A gap belongs to no item and gives -1.
    EXPECT_EQ(HitTestCells(cells, QPoint(145, 20)), -1);
    EXPECT_EQ(HitTestCells(cells, QPoint(160, 20)), 1);

    // The edit box starts one pixel below the picture, at 12 + 128 + 1 = 141, and is 5 pixels
    // taller than the caption line. The third argument is the scroll position and is subtracted,
    // so 100 moves the top to 41. With false as the last argument the rectangle is empty.
    EXPECT_EQ(GridEditRect(cell, 12, 0, true), QRect(12, 141, 128, 17));
    EXPECT_EQ(GridEditRect(cell, 26, 100, true), QRect(12, 41, 128, 31));
    EXPECT_TRUE(GridEditRect(cell, 12, 0, false).isEmpty());
}

// Ten items in rows of four: columns 0-3, rows 0-2, the last row holding two.
std::vector<QPoint> TenInRowsOfFour()
{
    std::vector<QPoint> places;
    // x holds the column and y the row, so item 9 sits at (1, 2).
    for (int i = 0; i < 10; ++i) places.emplace_back(i % 4, i / 4);
    return places;
}

TEST(GridLayout, KeyboardMoves)
{
    const std::vector<QPoint> places = TenInRowsOfFour();
    struct Case
    {
        const char* what;
        int from;
        GridDirection direction;
        int expected;
    };
    const Case cases[] = {
        {"right", 0, GridDirection::Right, 1},
        {"right on the last column: first of next row", 3, GridDirection::Right, 4},
        {"right beyond the short last row: nothing", 9, GridDirection::Right, -1},
        {"left on the first item: last item of the first row", 0, GridDirection::Left, 3},
        {"left on a row start: end of the row before", 4, GridDirection::Left, 3},
        {"down", 1, GridDirection::Down, 5},
        {"down on the last row stays", 9, GridDirection::Down, 9},
        {"down where the last row is short: last item", 6, GridDirection::Down, 9},
        {"up on the first row stays", 2, GridDirection::Up, 2},
        {"up", 9, GridDirection::Up, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GridMoveTarget(places, c.from, c.direction, 3, 2), c.expected) << c.what;
    // Right on the last column of the last row: the first item of that row.
    std::vector<QPoint> full = places;
    full.emplace_back(2, 2);
    full.emplace_back(3, 2);
    EXPECT_EQ(GridMoveTarget(full, 11, GridDirection::Right, 3, 2), 8);
    // A move into a cell no item occupies finds nothing, unless it goes down.
    std::vector<QPoint> gap = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {0, 1}};
    EXPECT_EQ(GridMoveTarget(gap, 4, GridDirection::Left, 3, 1), 3);
    EXPECT_EQ(GridMoveTarget(gap, 0, GridDirection::Left, 3, 1), 3);
    // The last item moves from (0, 1) to (2, 1), so the cell to its left, (1, 1), is empty and the
    // move gives -1. The final check starts from -1, no current item, and even Down then finds
    // nothing.
    gap.pop_back();
    gap.push_back({2, 1});
    EXPECT_EQ(GridMoveTarget(gap, 4, GridDirection::Left, 3, 1), -1);
    EXPECT_EQ(GridMoveTarget(places, -1, GridDirection::Down, 3, 2), -1);
}

TEST(GridLayout, ShiftExtensionStaysInsideTheGrid)
{
    const QPoint anchor(1, 1);
    QPoint offset;
    // The offset is relative to the anchor, and anchor plus offset must stay within columns 0 to 3
    // and rows 0 to 2. From column 1 the third step right would reach column 4, so the offset
    // stays at 2; from row 1 the second step up is refused likewise.
    offset = GridExtendOffset(anchor, offset, GridDirection::Right, 3, 2);
    offset = GridExtendOffset(anchor, offset, GridDirection::Right, 3, 2);
    offset = GridExtendOffset(anchor, offset, GridDirection::Right, 3, 2);
    EXPECT_EQ(offset, QPoint(2, 0));
    offset = GridExtendOffset(anchor, offset, GridDirection::Up, 3, 2);
    offset = GridExtendOffset(anchor, offset, GridDirection::Up, 3, 2);
    EXPECT_EQ(offset, QPoint(2, -1));
    const QPoint corner = anchor + offset;
    // The span runs from (1, 1) to (3, 0), so its far corner is above the anchor. The test has to
    // accept corners in either order: columns 1 to 3 and rows 0 to 1 are inside, edges included.
    EXPECT_TRUE(InCellSpan(QPoint(3, 0), anchor, corner));
    EXPECT_TRUE(InCellSpan(QPoint(1, 1), anchor, corner));
    EXPECT_FALSE(InCellSpan(QPoint(0, 1), anchor, corner));
    EXPECT_FALSE(InCellSpan(QPoint(2, 2), anchor, corner));
}

}  // namespace
