/*
 * Works out where the grid's cells, pictures and captions lie and where scrolling and arrow keys
 * lead, as plain arithmetic without a window. Cells come from one placer walked in list order; its
 * content height feeds the scroll range, and its column and row numbers feed the keyboard moves.
 * Cells are in content co-ordinates, and the scroll position is taken off only for the rename
 * rectangle. Apart from the placer nothing here keeps state, so callers pass in the metrics and
 * positions.
 */
#include "main/browser/GridLayout.h"

#include <algorithm>
#include <cmath>

int CaptionLineHeight(double points) { return int(std::lround(points) * 1.5); }

int GridRowHeight(const GridMetrics& metrics)
{
    // The 15 equals the caption gap of 3 plus the margin of 12. With the default metrics a row is
    // 128 + 12 + 15 = 155 pixels, or 140 without names.
    return metrics.showFileNames ? metrics.cellHeight + metrics.captionLineHeight + 15
                                 : metrics.cellHeight + kGridMargin;
}

int GridLineHeight(const GridMetrics& metrics)
{
    return metrics.cellHeight + metrics.captionLineHeight + 15;
}

QSize FitIntoCell(QSize natural, int displaySize, int cellHeight)
{
    // Raising each side to at least 1 keeps the divisions below from dividing by zero. In a 128
    // pixel square cell, 400 x 200 becomes 128 x 64.
    const double w = std::max(1, natural.width());
    const double h = std::max(1, natural.height());
    if (w > h) return QSize(displaySize, int(cellHeight * h / w));
    return QSize(int(displaySize * w / h), cellHeight);
}

QSize GridPictureSize(const GridMetrics& metrics, const GridItemShape& shape, QSize folderPicture,
                      QSize parentPicture)
{
    QSize natural = shape.thumbnail;
    if (natural.isEmpty()) {
        if (shape.isParent)
            natural = parentPicture;
        else if (shape.isFolder)
            natural = folderPicture;
        // With no picture at all, 1 x 1 is fitted as a square and fills the whole cell.
        if (natural.isEmpty()) natural = QSize(1, 1);
    }
    const QSize fitted = FitIntoCell(natural, metrics.displaySize, metrics.cellHeight);
    if (shape.thumbnail.isEmpty()) {
        // Folder pictures take half the fitted size, so 128 x 128 is drawn at 64 x 64. This test
        // comes before the icon test, so a folder never gets the icon size here.
        if (shape.isFolder) return QSize(int(fitted.width() * 0.5), int(fitted.height() * 0.5));
        if (shape.hasLargeIcon) return QSize(kGridIconSide, kGridIconSide);
        return fitted;
    }
    // A small picture keeps its own size unless the user asked for enlarging.
    if (!metrics.enlargeSmall && shape.infoWidth < fitted.width() &&
        shape.infoHeight < fitted.height())
        return shape.thumbnail;
    // Reached with enlarging on, or when either known side is no shorter than the fitted one.
    // Unknown sides are 0 and count as small.
    return fitted;
}

QRect CentreInCell(const QRect& cell, QSize size)
{
    // An odd pixel left over goes to the right or bottom: 33 in a cell of 128 leaves 47 before and
    // 48 after.
    return QRect(cell.left() + (cell.width() - size.width()) / 2,
                 cell.top() + (cell.height() - size.height()) / 2, size.width(), size.height());
}

CGridPlacer::CGridPlacer(const GridMetrics& metrics, int clientWidth, int scrollBarWidth)
    : m_metrics(metrics), m_usableWidth(clientWidth - scrollBarWidth - kGridMargin)
{
}

// Returns the current place and then moves on, so call it once per item in list order. The last
// column, last row and content height are taken before the move, so a wrap after the final item
// adds no empty row.
GridPlace CGridPlacer::Next()
{
    GridPlace place;
    place.column = m_column;
    place.row = m_row;
    place.cell = QRect(m_x, m_y, m_metrics.displaySize, m_metrics.cellHeight);
    m_lastColumn = std::max(m_lastColumn, m_column);
    m_lastRow = std::max(m_lastRow, m_row);
    const int rowHeight = GridRowHeight(m_metrics);
    m_contentHeight = std::max(m_contentHeight, m_y + rowHeight);
    m_x += m_metrics.displaySize + kGridMargin;
    ++m_column;
    // Testing the next cell only after placing this one gives even a very narrow window one cell
    // per row. With a client width of 600, a scroll bar of 16 and cells of 128, the usable width
    // is 572: the fourth cell ends at 560, and a fifth would end at 700 and wraps.
    if (m_x + m_metrics.displaySize > m_usableWidth) {
        ++m_row;
        m_x = kGridMargin;
        m_column = 0;
        m_y += rowHeight;
    }
    return place;
}

GridScrollRange ComputeScrollRange(int contentHeight, int clientHeight, bool proportional)
{
    GridScrollRange range;
    if (contentHeight < clientHeight) return range;
    range.enabled = true;
    range.largest = std::max(0, contentHeight - clientHeight);
    range.page = proportional ? clientHeight : 0;
    return range;
}

int WheelScrollTarget(const GridScrollRange& range, int position, int delta, int clientHeight,
                      bool proportional)
{
    // Whole notches only: a delta of 60 gives 0 and moves nothing. A positive delta scrolls up, by
    // half a client height per notch.
    const int notches = delta / 120;
    int target;
    if (proportional)
        target = int(position - range.page * notches * 0.5);
    else
        target = position - (clientHeight * notches) / 2;
    // std::clamp needs its upper bound no lower than its lower one, which the inner max ensures. A
    // default range leads to 0.
    return std::clamp(target, range.minimum, std::max(range.minimum, range.largest));
}

int ScrollTarget(const GridScrollRange& range, int position, GridScroll code, int lineHeight,
                 int clientHeight)
{
    int target = position;
    switch (code) {
        case GridScroll::LineUp:
            target = position - lineHeight;
            break;
        case GridScroll::LineDown:
            target = position + lineHeight;
            break;
        case GridScroll::PageUp:
            target = position - clientHeight;
            break;
        case GridScroll::PageDown:
            target = position + clientHeight;
            break;
        case GridScroll::Top:
            target = range.minimum;
            break;
        case GridScroll::Bottom:
            target = range.largest;
            break;
    }
    return std::clamp(target, range.minimum, std::max(range.minimum, range.largest));
}

bool CanZoomIn(int displaySize, int step, int thumbnailSize)
{
    return displaySize + step <= thumbnailSize;
}

bool CanZoomOut(int displaySize, int step) { return displaySize - step > 0; }

QRect CellWithCaption(const QRect& cell, int captionHeight)
{
    return cell.adjusted(0, 0, 0, captionHeight + kGridCaptionGap);
}

int HitTestCells(const std::vector<QRect>& cellsWithCaption, QPoint contentPoint)
{
    // The result is an index into this vector, so it names an item only while both are in the same
    // order. Points in the gaps between cells give -1.
    for (size_t i = 0; i < cellsWithCaption.size(); ++i)
        if (cellsWithCaption[i].contains(contentPoint)) return int(i);
    return -1;
}

// Subtracting the scroll position turns content into client co-ordinates: a cell at top 12 with
// height 128, scrolled by 100, puts the editor's top at 41.
QRect GridEditRect(const QRect& cell, int captionHeight, int scrollPosition, bool showFileNames)
{
    if (!showFileNames) return QRect();
    // The cell's bottom edge is the first row below it in Qt's inclusive rectangles.
    return QRect(cell.left(), cell.top() + cell.height() - scrollPosition + 1, cell.width(),
                 captionHeight + 5);
}

int GridMoveTarget(const std::vector<QPoint>& places, int from, GridDirection direction,
                   int lastColumn, int lastRow)
{
    if (from < 0 || from >= int(places.size())) return -1;
    int column = places[size_t(from)].x();
    int row = places[size_t(from)].y();
    switch (direction) {
        case GridDirection::Left:
            --column;
            break;
        case GridDirection::Right:
            ++column;
            break;
        case GridDirection::Up:
            --row;
            break;
        case GridDirection::Down:
            ++row;
            break;
    }
    // Stepping off a side goes on in the neighbouring row. With four columns, Right from column 3
    // of row 0 leads to column 0 of row 1.
    if (column < 0) {
        column = lastColumn;
        --row;
    } else if (column > lastColumn) {
        column = 0;
        ++row;
    }
    // Left from the very first item gives row -1, which becomes 0, so it lands at the end of the
    // first row. lastRow must not be negative here.
    row = std::clamp(row, 0, lastRow);
    for (size_t i = 0; i < places.size(); ++i)
        if (places[i].x() == column && places[i].y() == row) return int(i);
    // A short last row may have no item below: with six items in four columns, Down from index 3
    // finds nothing at column 3 of row 1 and takes index 5. Other directions give -1.
    if (direction == GridDirection::Down && !places.empty()) return int(places.size()) - 1;
    return -1;
}

QPoint GridExtendOffset(QPoint anchor, QPoint offset, GridDirection direction, int lastColumn,
                        int lastRow)
{
    switch (direction) {
        case GridDirection::Left:
            offset.rx() -= 1;
            break;
        case GridDirection::Right:
            offset.rx() += 1;
            break;
        case GridDirection::Up:
            offset.ry() -= 1;
            break;
        case GridDirection::Down:
            offset.ry() += 1;
            break;
    }
    // Clamps the absolute cell and turns it back into an offset, so the selection stops at the
    // edge instead of wrapping. With anchor column 1, offset 2 and last column 3, Right gives 4,
    // is held at 3 and leaves the offset at 2.
    offset.setX(std::clamp(anchor.x() + offset.x(), 0, std::max(0, lastColumn)) - anchor.x());
    offset.setY(std::clamp(anchor.y() + offset.y(), 0, std::max(0, lastRow)) - anchor.y());
    return offset;
}

bool InCellSpan(QPoint place, QPoint a, QPoint b)
{
    // Minimum and maximum are taken per axis, so the two corners may come in any order; both are
    // included.
    return place.x() >= std::min(a.x(), b.x()) && place.x() <= std::max(a.x(), b.x()) &&
           place.y() >= std::min(a.y(), b.y()) && place.y() <= std::max(a.y(), b.y());
}
