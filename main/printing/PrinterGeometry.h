// The printer's page as the print wizard's pages lay it out: sizes in printer dots except the
// printable area's size in millimetres.
#pragma once

struct PrinterGeometry
{
    int physicalWidth = 0, physicalHeight = 0;    // the whole sheet of paper
    int offsetX = 0, offsetY = 0;                 // the printable area's corner on the sheet
    int printableWidth = 0, printableHeight = 0;  // the printable area
    double printableWidthMm = 0, printableHeightMm = 0;
    int dpiY = 0;  // vertical resolution

    bool IsValid() const
    {
        return physicalWidth > 0 && physicalHeight > 0 && printableWidth > 0 &&
               printableHeight > 0 && printableWidthMm > 0 && printableHeightMm > 0;
    }
    double DotsPerMmX() const { return printableWidth / printableWidthMm; }
    double DotsPerMmY() const { return printableHeight / printableHeightMm; }
};

// v + 0.5 truncated toward zero: the wizard's rounding, which does not round negative values
// symmetrically.
inline int RoundWiz(double v) { return static_cast<int>(v + 0.5); }
