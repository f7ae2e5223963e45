// The thumbnail grid's geometry, apart from any window: where Arrange puts the cells and
// pictures, row heights, the caption line, the scroll range and its moves, zoom limits, hit
// tests, the rename rectangle and the keyboard moves over column and row numbers.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

// Space around and between cells, in pixels.
inline constexpr int kGridMargin = 12;
// Gap between a cell and its caption.
inline constexpr int kGridCaptionGap = 3;
// Side of a shell icon drawn in a cell.
inline constexpr int kGridIconSide = 32;
// The edit style of an in-place rename: centred, multi-line, scrolling vertically.
inline constexpr int kGridEditStyle = 69;

struct GridMetrics
{
    int displaySize = 128;
    int cellHeight = 128;
    int captionLineHeight = 12;
    bool showFileNames = true;
    bool enlargeSmall = false;
};

// The caption line height for the icon-title font's size in points: the size rounded to whole
// points, times 1.5, truncated (8 points give 12, 9 give 13).
int CaptionLineHeight(double points);

// Distance from one row's top to the next.
int GridRowHeight(const GridMetrics& metrics);
// One scroll line: a row with file names shown.
int GridLineHeight(const GridMetrics& metrics);

// The natural size fitted into the cell keeping its aspect ratio: a wide picture takes the
// cell's width, any other its height (doubles, truncated). A degenerate size counts as 1 x 1.
QSize FitIntoCell(QSize natural, int displaySize, int cellHeight);

// What Arrange needs to know of one item to size its picture.
struct GridItemShape
{
    bool isFolder = false;
    bool isParent = false;
    // The thumbnail's own size; empty without a thumbnail.
    QSize thumbnail;
    bool hasLargeIcon = false;
    // The picture's size from the item's information (0 when unknown).
    int infoWidth = 0;
    int infoHeight = 0;
};

// The size the item's picture is drawn at. folderPicture and parentPicture: sizes of the
// shared folder pictures (empty when missing).
QSize GridPictureSize(const GridMetrics& metrics, const GridItemShape& shape, QSize folderPicture,
                      QSize parentPicture);

// A size centred in a cell.
QRect CentreInCell(const QRect& cell, QSize size);

struct GridPlace
{
    int column = 0;
    int row = 0;
    QRect cell;
};

// Places cells one after another the way Arrange does: rows of cells 12 pixels apart, a new
// row when the next cell would pass the usable width (client width less the scroll bar and
// the margin); at least one cell per row.
class CGridPlacer
{
public:
    CGridPlacer(const GridMetrics& metrics, int clientWidth, int scrollBarWidth);
    GridPlace Next();
    int ContentHeight() const { return m_contentHeight; }
    int LastColumn() const { return m_lastColumn; }
    int LastRow() const { return m_lastRow; }

private:
    GridMetrics m_metrics;
    int m_usableWidth;
    int m_x = kGridMargin;
    int m_y = kGridMargin;
    int m_column = 0;
    int m_row = 0;
    int m_lastColumn = 0;
    int m_lastRow = 0;
    int m_contentHeight = 0;
};

// The scroll bar's state after Arrange: off when everything fits.
struct GridScrollRange
{
    bool enabled = false;
    int minimum = 0;
    // The largest position the top of the view may take.
    int largest = 0;
    // The proportional thumb's page (the client height); 0 without it.
    int page = 0;
};
GridScrollRange ComputeScrollRange(int contentHeight, int clientHeight, bool proportional);

// Where one wheel turn of delta (120 per notch) leads from position, clamped to the range.
int WheelScrollTarget(const GridScrollRange& range, int position, int delta, int clientHeight,
                      bool proportional);

enum class GridScroll
{
    LineUp,
    LineDown,
    PageUp,
    PageDown,
    Top,
    Bottom,
};
// The position a scroll request leads to, inside the range.
int ScrollTarget(const GridScrollRange& range, int position, GridScroll code, int lineHeight,
                 int clientHeight);

// Zoom by step is possible: in only while the display size stays within the thumbnail size, out
// while it stays above 0.
bool CanZoomIn(int displaySize, int step, int thumbnailSize);
bool CanZoomOut(int displaySize, int step);

// A cell with its caption (the area hit tests and repaints use).
QRect CellWithCaption(const QRect& cell, int captionHeight);

// The first rectangle (content co-ordinates) that holds the point; -1 when none.
int HitTestCells(const std::vector<QRect>& cellsWithCaption, QPoint contentPoint);

// The in-place editor's rectangle for a cell (client co-ordinates), empty with file names off.
QRect GridEditRect(const QRect& cell, int captionHeight, int scrollPosition, bool showFileNames);

// Keyboard moves over the items' column and row numbers, in list order.
enum class GridDirection
{
    Left = 0,
    Right = 1,
    Up = 2,
    Down = 3,
};
// The index of the item an arrow key moves the selection to from the item at index from;
// -1 when there is none (nothing changes then). places: each shown item's column and row.
int GridMoveTarget(const std::vector<QPoint>& places, int from, GridDirection direction,
                   int lastColumn, int lastRow);
// The Shift+arrow offsets after one more step, kept inside the grid around the anchor cell.
QPoint GridExtendOffset(QPoint anchor, QPoint offset, GridDirection direction, int lastColumn,
                        int lastRow);
// The items whose column and row lie in the rectangle spanned by two cells.
bool InCellSpan(QPoint place, QPoint a, QPoint b);
