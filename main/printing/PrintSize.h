// The print size of the one-picture-per-page mode: reading a size out of a size entry's text
// ("A5 (148 x 210 mm)", "4 x 6 in") and placing the picture's rectangle on the page.
#pragma once

#include <QRect>
#include <optional>
#include <string>

#include "main/printing/PrinterGeometry.h"

struct PrintSizeMm
{
    double width = 0;
    double height = 0;
};

// The size an entry's text names, in millimetres: the number pair ("<w>x<h>", blanks ignored,
// a comma or a point as decimal separator) right before the last "mm", or else before the last
// "in" (inches). Nothing when the text names no readable size.
std::optional<PrintSizeMm> ParsePrintSize(const std::string& text);

// Where the picture goes on a page drawn at zoom (1 when printing, the preview's reduction
// otherwise). Printing starts at the printable area's corner, the preview at the sheet's corner
// with a visible margin. requested is the chosen size, or nothing for the whole printable area.
struct SinglePictureLayout
{
    // The requested size does not fit the printable area in one direction.
    bool tooLarge = false;
    // The rectangle, in units of the page being drawn; empty when it came out below one unit.
    QRect rect;
};
SinglePictureLayout LayOutSinglePicture(const PrinterGeometry& geometry, double zoom,
                                        const std::optional<PrintSizeMm>& requested);

// A printable length in millimetres as the custom size shows it in inches: truncated to
// hundredths.
double MmToInchesTruncated(double mm);
