// Label sheets: the commercial sheets of labels the print wizard can fill, one picture per
// label, read from the installed text file "paper/paper.ini" (format in docs/paper-ini.md).
// Sheets are grouped by maker; each group has a small icon file beside the list.
#pragma once

#include <string>
#include <vector>

struct LabelSheet
{
    std::string name;
    // 0 until the sheet's small drawing exists, then its key in the page's drawing map.
    int previewKey = 0;
    // Lengths in millimetres.
    float pageWidth = 0, pageHeight = 0;
    int columns = 0, rows = 0;
    float topMargin = 0, leftMargin = 0;
    float labelWidth = 0, labelHeight = 0;
    float horizontalGap = 0, verticalGap = 0;
};

struct LabelSheetGroup
{
    std::string name;
    // "<install>/paper/<name in lower case up to its first blank>.ico"; empty when that word
    // holds a '/' (an icon outside the folder).
    std::string iconPath;
    std::vector<LabelSheet> sheets;  // in file order
};

// The largest number of columns or rows a sheet may have; a line asking for more is taken for
// a damaged one and skipped, so that a hostile file cannot make the page draw millions of cells.
constexpr int kMaxLabelsPerSide = 100;

// One sheet line; false when it is not one (too few numbers, quotes missing, counts or lengths
// out of range).
bool ParseLabelSheetLine(const std::string& line, LabelSheet& sheet);

// The groups of the file's text, in file order. iconFolder is the folder of the icon files,
// with a trailing '/'.
std::vector<LabelSheetGroup> ParseLabelSheets(const std::string& text,
                                              const std::string& iconFolder);

// The groups of the installed file ("paper/paper.ini" below the installation folder); empty
// when the file is missing or unreadable.
std::vector<LabelSheetGroup> ReadInstalledLabelSheets();
std::string LabelSheetFolder();

// Whether a sheet's page size matches the printer's paper: both sides within one percent of
// the physical page (dots per millimetre from the printable area).
struct PrinterGeometry;
bool SheetFitsPaper(const LabelSheet& sheet, const PrinterGeometry& geometry);
