// The printing windows' settings, each with its one key and default: the print wizard's pages
// and the contact-sheet dialog bind them from here. The sheet's texts (font, header, captions,
// footer) are `CContactSheetOptions`', bound under either section.
#pragma once

#include "framework/Option.h"

// The print wizard's layouts, stored under "Print".
struct PrintWizardOptions
{
    static constexpr const char* kSection = "Print";
    // One picture a page: turned to the page, framed, how it fits (DrawImageMode) and the
    // unit of a fixed size (0 inches, 1 centimetres).
    static constexpr BoolOption kSingleRotate{kSection, "Single Rotate", true};
    static constexpr BoolOption kSingleFrame{kSection, "Single Frame", false};
    static constexpr IntOption kSingleFitting{kSection, "Single Fitting", 2};
    static constexpr IntOption kSingleUnit{kSection, "Single Unit", 0, 0, 1};
    // Several pictures a page (labels): the grid, the fit, and whether the last picture fills
    // the labels left over.
    static constexpr IntOption kMultiColumns{kSection, "Multi Cols", 5, 1};
    static constexpr IntOption kMultiRows{kSection, "Multi Rows", 8, 1};
    static constexpr IntOption kMultiFitting{kSection, "Multi Fitting", 2};
    static constexpr BoolOption kMultiRotate{kSection, "Multi Rotate", true};
    static constexpr BoolOption kMultiFrame{kSection, "Multi Frame", false};
    static constexpr BoolOption kMultiRepeatLast{kSection, "Multi Repeat Last", false};
    // The contact sheet printed.
    static constexpr IntOption kContactColumns{kSection, "Contact Cols", 5, 1};
    static constexpr IntOption kContactRows{kSection, "Contact Rows", 8, 1};
};

// The contact sheets written as picture files, stored under "Contact Sheet".
struct ContactSheetFileOptions
{
    static constexpr const char* kSection = "Contact Sheet";
    static constexpr IntOption kWidth{kSection, "Width", 1536, 1};
    static constexpr IntOption kHeight{kSection, "Height", 2048, 1};
    // The file format (`ContactSheetFormat`: 0 BMP, 1 JPEG, 2 PNG, 3 TIFF).
    static constexpr IntOption kFormat{kSection, "Format", 1, 0, 3};
    static constexpr IntOption kRows{kSection, "Rows", 6, 1};
    static constexpr IntOption kColumns{kSection, "Cols", 4, 1};
    // 0 fills the sheet row by row, 1 column by column.
    static constexpr IntOption kOrientation{kSection, "Orientation", 0, 0, 1};
    // Appended to the folder's name; each # a digit of the sheet's number.
    static constexpr StringOption kNaming{kSection, "Naming", "_index###"};
    // The sheets of an earlier run of the same name are deleted first.
    static constexpr BoolOption kDeletePrevious{kSection, "Delete Previous", true};
};
