#include "main/browser/StatusTexts.h"

#include <cmath>

#include "framework/QvLocalization.h"
#include "resources/TextIds.h"

std::string FormatItemCountText(int count, bool selected)
{
    return FormatResString(selected ? IDS_BROWSER_SELECTED_COUNT : IDS_BROWSER_ITEM_COUNT, count);
}

double CutToTwoDecimals(double value) { return std::trunc(value * 100.0) / 100.0; }

std::string FormatItemSizeText(double bytes)
{
    constexpr double kKilo = 1024.0;
    constexpr double kMega = 1048576.0;
    constexpr double kGiga = 1073741824.0;
    // The units are powers of two, so each quotient is exact and the cut never loses a
    // hundredth that the size really has.
    if (bytes < kKilo) return FormatResString(IDS_BROWSER_SIZE_BYTES, CutToTwoDecimals(bytes));
    if (bytes < kMega) return FormatResString(IDS_BROWSER_SIZE_KB, CutToTwoDecimals(bytes / kKilo));
    if (bytes < kGiga) return FormatResString(IDS_BROWSER_SIZE_MB, CutToTwoDecimals(bytes / kMega));
    return FormatResString(IDS_BROWSER_SIZE_GB, CutToTwoDecimals(bytes / kGiga));
}
