/*
 * Converts between colour texts and colour values in both directions, with a single name table
 * built from the constant list on first use. Parsing first swaps a table name for its hexadecimal
 * text and then reads the digits, so names and plain digits go through the same arithmetic.
 * Formatting works the other way round: it makes the hexadecimal text and then looks for an entry
 * holding exactly that text. The constants have red in the high byte while colour values have it
 * in the low byte, so both directions reorder the bytes.
 */
#include "main/publishing/WebColor.h"

#include <cstdio>
#include <utility>

#include "framework/StringUtils.h"

namespace {

// CSS names and values, with the few names and values the galleries always used where they
// differ from CSS (Feldspar, LightSlateBlue, VioletRed, MediumPurple, PaleVioletRed) and the
// letter case of the older spellings.
constexpr std::pair<const char*, uint32_t> kWebColors[] = {
    {"AliceBlue", 0xF0F8FF},
    {"AntiqueWhite", 0xFAEBD7},
    {"Aqua", 0x00FFFF},
    {"Aquamarine", 0x7FFFD4},
    {"Azure", 0xF0FFFF},
    {"Beige", 0xF5F5DC},
    {"Bisque", 0xFFE4C4},
    {"Black", 0x000000},
    {"BlanchedAlmond", 0xFFEBCD},
    {"Blue", 0x0000FF},
    {"BlueViolet", 0x8A2BE2},
    {"Brown", 0xA52A2A},
    {"BurlyWood", 0xDEB887},
    {"CadetBlue", 0x5F9EA0},
    {"Chartreuse", 0x7FFF00},
    {"Chocolate", 0xD2691E},
    {"Coral", 0xFF7F50},
    {"CornflowerBlue", 0x6495ED},
    {"Cornsilk", 0xFFF8DC},
    {"Crimson", 0xDC143C},
    {"Cyan", 0x00FFFF},
    {"DarkBlue", 0x00008B},
    {"DarkCyan", 0x008B8B},
    {"DarkGoldenRod", 0xB8860B},
    {"DarkGray", 0xA9A9A9},
    {"DarkGreen", 0x006400},
    {"DarkKhaki", 0xBDB76B},
    {"DarkMagenta", 0x8B008B},
    {"DarkOliveGreen", 0x556B2F},
    {"DarkOrchid", 0x9932CC},
    {"DarkRed", 0x8B0000},
    {"DarkSalmon", 0xE9967A},
    {"DarkSeaGreen", 0x8FBC8F},
    {"DarkSlateBlue", 0x483D8B},
    {"DarkSlateGray", 0x2F4F4F},
    {"DarkTurquoise", 0x00CED1},
    {"DarkViolet", 0x9400D3},
    {"Darkorange", 0xFF8C00},
    {"DeepPink", 0xFF1493},
    {"DeepSkyBlue", 0x00BFFF},
    {"DimGray", 0x696969},
    {"DodgerBlue", 0x1E90FF},
    {"Feldspar", 0xD19275},
    {"FireBrick", 0xB22222},
    {"FloralWhite", 0xFFFAF0},
    {"ForestGreen", 0x228B22},
    {"Fuchsia", 0xFF00FF},
    {"Gainsboro", 0xDCDCDC},
    {"GhostWhite", 0xF8F8FF},
    {"Gold", 0xFFD700},
    {"GoldenRod", 0xDAA520},
    {"Gray", 0x808080},
    {"Green", 0x008000},
    {"GreenYellow", 0xADFF2F},
    {"HoneyDew", 0xF0FFF0},
    {"HotPink", 0xFF69B4},
    {"IndianRed", 0xCD5C5C},
    {"Indigo", 0x4B0082},
    {"Ivory", 0xFFFFF0},
    {"Khaki", 0xF0E68C},
    {"Lavender", 0xE6E6FA},
    {"LavenderBlush", 0xFFF0F5},
    {"LawnGreen", 0x7CFC00},
    {"LemonChiffon", 0xFFFACD},
    {"LightBlue", 0xADD8E6},
    {"LightCoral", 0xF08080},
    {"LightCyan", 0xE0FFFF},
    {"LightGoldenRodYellow", 0xFAFAD2},
    {"LightGreen", 0x90EE90},
    {"LightGrey", 0xD3D3D3},
    {"LightPink", 0xFFB6C1},
    {"LightSalmon", 0xFFA07A},
    {"LightSeaGreen", 0x20B2AA},
    {"LightSkyBlue", 0x87CEFA},
    {"LightSlateBlue", 0x8470FF},
    {"LightSlateGray", 0x778899},
    {"LightSteelBlue", 0xB0C4DE},
    {"LightYellow", 0xFFFFE0},
    {"Lime", 0x00FF00},
    {"LimeGreen", 0x32CD32},
    {"Linen", 0xFAF0E6},
    {"Magenta", 0xFF00FF},
    {"Maroon", 0x800000},
    {"MediumAquaMarine", 0x66CDAA},
    {"MediumBlue", 0x0000CD},
    {"MediumOrchid", 0xBA55D3},
    {"MediumPurple", 0x9370D8},
    {"MediumSeaGreen", 0x3CB371},
    {"MediumSlateBlue", 0x7B68EE},
    {"MediumSpringGreen", 0x00FA9A},
    {"MediumTurquoise", 0x48D1CC},
    {"MediumVioletRed", 0xC71585},
    {"MidnightBlue", 0x191970},
    {"MintCream", 0xF5FFFA},
    {"MistyRose", 0xFFE4E1},
    {"Moccasin", 0xFFE4B5},
    {"NavajoWhite", 0xFFDEAD},
    {"Navy", 0x000080},
    {"OldLace", 0xFDF5E6},
    {"Olive", 0x808000},
    {"OliveDrab", 0x6B8E23},
    {"Orange", 0xFFA500},
    {"OrangeRed", 0xFF4500},
    {"Orchid", 0xDA70D6},
    {"PaleGoldenRod", 0xEEE8AA},
    {"PaleGreen", 0x98FB98},
    {"PaleTurquoise", 0xAFEEEE},
    {"PaleVioletRed", 0xD87093},
    {"PapayaWhip", 0xFFEFD5},
    {"PeachPuff", 0xFFDAB9},
    {"Peru", 0xCD853F},
    {"Pink", 0xFFC0CB},
    {"Plum", 0xDDA0DD},
    {"PowderBlue", 0xB0E0E6},
    {"Purple", 0x800080},
    {"Red", 0xFF0000},
    {"RosyBrown", 0xBC8F8F},
    {"RoyalBlue", 0x4169E1},
    {"SaddleBrown", 0x8B4513},
    {"Salmon", 0xFA8072},
    {"SandyBrown", 0xF4A460},
    {"SeaGreen", 0x2E8B57},
    {"SeaShell", 0xFFF5EE},
    {"Sienna", 0xA0522D},
    {"Silver", 0xC0C0C0},
    {"SkyBlue", 0x87CEEB},
    {"SlateBlue", 0x6A5ACD},
    {"SlateGray", 0x708090},
    {"Snow", 0xFFFAFA},
    {"SpringGreen", 0x00FF7F},
    {"SteelBlue", 0x4682B4},
    {"Tan", 0xD2B48C},
    {"Teal", 0x008080},
    {"Thistle", 0xD8BFD8},
    {"Tomato", 0xFF6347},
    {"Turquoise", 0x40E0D0},
    {"Violet", 0xEE82EE},
    {"VioletRed", 0xD02090},
    {"Wheat", 0xF5DEB3},
    {"White", 0xFFFFFF},
    {"WhiteSmoke", 0xF5F5F5},
    {"Yellow", 0xFFFF00},
    {"YellowGreen", 0x9ACD32},
};

// Zero padding keeps the text at six digits, so 0x000080 gives "000080". The mask drops a fourth
// byte, which would lengthen the text and overrun what the buffer can hold (six digits and the
// terminator).
std::string HexText(uint32_t rgb)
{
    char text[8];
    std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
    return text;
}

// The table is a local static, so the language runs the lambda once even when several threads make
// the first call together. The reference returned stays valid until static objects are destroyed.
WebColorTable& Table()
{
    static WebColorTable table = [] {
        WebColorTable built;
        for (const auto& [name, rgb] : kWebColors) built.emplace(name, "#" + HexText(rgb));
        return built;
    }();
    return table;
}

// Knows upper-case digits only, so the caller must convert the text first: 'C' gives 12, 'c' gives
// -1.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

const WebColorTable& GetWebColorTable() { return Table(); }

void BuildWebColorTable() { (void)Table(); }

bool ParseWebColor(const std::string& text, uint32_t& color)
{
    // Upper case serves the digits, which HexDigit takes in that form only; the name comparison
    // ignores case by itself.
    std::string upper = ToUpperCopy(text);
    // The map orders its keys by exact bytes, so find() would miss "gold" for "Gold"; hence the
    // walk over the entries.
    for (const auto& [name, value] : GetWebColorTable()) {
        if (EqualsNoCase(name, upper)) {
            upper = value;
            break;
        }
    }
    // Only one "#" goes, and only after the name lookup: "##FF0000" and "#Gold" both fail at the
    // digits.
    if (!upper.empty() && upper[0] == '#') upper.erase(0, 1);
    int digits[6] = {0, 0, 0, 0, 0, 0};
    for (size_t i = 0; i < upper.size(); ++i) {
        const int digit = HexDigit(upper[i]);
        // Characters past the sixth are checked too, so "FF0000XY" is refused although its first
        // six digits would do. Nothing has been written to color by this point.
        if (digit < 0) return false;
        if (i < 6) digits[i] = digit;
    }
    // Digits fill from the left and are not doubled as in the short CSS form: "#FFF" becomes FF,
    // F0, 00, so red 255, green 240, blue 0.
    const uint32_t red = static_cast<uint32_t>(digits[0] * 16 + digits[1]);
    const uint32_t green = static_cast<uint32_t>(digits[2] * 16 + digits[3]);
    const uint32_t blue = static_cast<uint32_t>(digits[4] * 16 + digits[5]);
    // "Gold" arrives here as FF, D7, 00 and leaves as 0x00D7FF.
    color = red | (green << 8) | (blue << 16);
    return true;
}

// Names that share a value don't survive a round trip: "Cyan" parses to the value of 00FFFF and
// comes back as "Aqua", which sorts first; likewise "Magenta" comes back as "Fuchsia".
std::string ColorToWebText(uint32_t color, const std::string& prefix, bool hexOnly)
{
    // Swaps the red and blue bytes, leaves green in the middle and drops the top byte: 0x00D7FF
    // becomes 0xFFD700. The comparison below can be an exact one because HexText wrote the table's
    // values as well.
    const uint32_t rgb = ((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF);
    const std::string text = prefix + HexText(rgb);
    // The table's values carry "#": another prefix never names a colour.
    if (!hexOnly)
        for (const auto& [name, entry] : GetWebColorTable())
            if (entry == text) return name;
    return text;
}
