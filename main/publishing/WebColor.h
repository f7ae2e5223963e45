// The named web colours of gallery pages: colour texts are either a name of the table
// ("LightYellow") or "#RRGGBB"; these turn them into colour values and back.
#pragma once

#include <cstdint>
#include <map>
#include <string>

// Name -> "#RRGGBB" (upper-case digits), ordered by the names' bytes, so that upper-case
// letters sort before lower-case ones ("DarkViolet" before "Darkorange").
using WebColorTable = std::map<std::string, std::string>;

// The program's table of 143 names, filled on first use (BuildWebColorTable) and never changed
// afterwards, so any thread may read it.
const WebColorTable& GetWebColorTable();
// Fills the table; calling it again changes nothing.
void BuildWebColorTable();

// A colour text as a colour reference (red in the low byte). A table name (any letter case)
// stands for its value; a leading "#" is dropped; every other character must be a hexadecimal
// digit. Digits 1-2, 3-4 and 5-6 give red, green and blue; missing ones count as 0 (so "" is
// black) and further ones are ignored. False, color unchanged, for any other text.
bool ParseWebColor(const std::string& text, uint32_t& color);

// prefix + "RRGGBB" in upper-case digits; unless hexOnly, the first table name (in name order)
// whose value is that very text instead (so only the prefix "#" can give a name).
std::string ColorToWebText(uint32_t color, const std::string& prefix, bool hexOnly);

// The names the gallery pages' colour fields use: the same conversions, kept as the wizard's
// vocabulary so that its pages read as the colour rules they follow.
inline bool WebColorToRGB(const std::string& text, uint32_t& color)
{
    return ParseWebColor(text, color);
}
inline std::string ColorToWebName(uint32_t color, const std::string& prefix, bool hexOnly)
{
    return ColorToWebText(color, prefix, hexOnly);
}
