// The texts of the browser's status line: how many items are shown or selected, and their
// total size in bytes, KB, MB or GB.
#pragma once

#include <string>

// "n items" (selected: "n items selected").
std::string FormatItemCountText(int count, bool selected);
// The size with the largest unit it reaches (below 1024 bytes, KB, MB, GB), the quotient cut
// (not rounded) to two decimals. A double, so that totals of 2 GiB and more stay right.
std::string FormatItemSizeText(double bytes);
// The value the size text shows, in its unit: the quotient cut to two decimals.
double CutToTwoDecimals(double value);
