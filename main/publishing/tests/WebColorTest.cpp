/*
 * Checks the table of colour names and the conversions between web texts and colour numbers, in
 * both directions. The table holds texts in the order red, green, blue, while the numbers are
 * 0x00BBGGRR, so expected values look turned round: navy, web text #000080, is 0x800000.
 * ParseWebColor and ColorToWebText are tested on their own first, then WebColorToRGB and
 * ColorToWebName with tables of cases. The tests share no state of their own.
 */
#include "main/publishing/WebColor.h"

#include <gtest/gtest.h>

#include <iterator>

TEST(WebColorTest, TableHoldsTheNamesInByteOrderWithTheGalleryValues)
{
    const WebColorTable& table = GetWebColorTable();
    EXPECT_EQ(table.size(), 143u);
    // Upper-case letters sort before lower-case ones.
    const auto violet = table.find("DarkViolet");
    ASSERT_NE(violet, table.end());
    // In byte order V (0x56) comes before o (0x6F), so Darkorange with its small o directly
    // follows DarkViolet instead of standing near DarkOrchid, where a sort blind to case would put
    // it.
    EXPECT_EQ(std::next(violet)->first, "Darkorange");
    EXPECT_EQ(table.at("Feldspar"), "#D19275");
    EXPECT_EQ(table.at("MediumPurple"), "#9370D8");
    EXPECT_EQ(table.at("LightYellow"), "#FFFFE0");
    for (const char* left : {"Grey", "DarkGrey", "SlateGrey", "LightGray"})
        EXPECT_EQ(table.count(left), 0u) << left;
    EXPECT_EQ(table.count("LightGrey"), 1u);
}

TEST(WebColorTest, ParseWebColorReadsNamesAndDigits)
{
    struct Case
    {
        const char* text;
        bool ok;
        uint32_t color;
    };
    const Case cases[] = {
        {"navy", true, 0x800000},
        {"LIGHTYELLOW", true, 0xE0FFFF},
        {"#FF8000", true, 0x0080FF},
        {"ff80", true, 0x0080FF},
        {"", true, 0},
        {"#123456789", true, 0x563412},
        {"#12G456", false, 0},
        {"Navy Blue", false, 0},
        {"#", true, 0},
        {"Feldspar", true, 0x7592D1},
    };
    for (const Case& c : cases) {
        // The start value shows that a failed parse leaves the caller's colour alone. Digits are
        // read in pairs from the left, missing ones count as zero and those after the sixth are
        // ignored: ff80 gives red FF, green 80 and blue 00, hence 0x0080FF.
        uint32_t color = 0xDEADBEEF;
        EXPECT_EQ(ParseWebColor(c.text, color), c.ok) << c.text;
        EXPECT_EQ(color, c.ok ? c.color : 0xDEADBEEF) << c.text;
    }
}

TEST(WebColorTest, ColorToWebTextPrefersTheFirstNameInNameOrder)
{
    EXPECT_EQ(ColorToWebText(0xFFFF00, "#", false), "Aqua");  // not "Cyan"
    EXPECT_EQ(ColorToWebText(0xFF00FF, "#", false), "Fuchsia");
    EXPECT_EQ(ColorToWebText(0x5C5CCD, "#", false), "IndianRed");
    EXPECT_EQ(ColorToWebText(0x563412, "#", false), "#123456");
    EXPECT_EQ(ColorToWebText(0xFFFF00, "", true), "00FFFF");
    // A text written back and read again is the same colour.
    uint32_t back = 0;
    ASSERT_TRUE(ParseWebColor(ColorToWebText(0x0A0B0C, "#", false), back));
    EXPECT_EQ(back, 0x0A0B0Cu);
}

// The colour fields of the gallery pages, name <-> value, as a table of texts.
TEST(WebColorTest, ColourFieldTextsAndTheirValues)
{
    struct Case
    {
        const char* text;
        bool ok;
        uint32_t color;  // 0x00BBGGRR
    };
    const Case toColour[] = {
        {"LightGrey", true, 0xD3D3D3},
        {"lightgrey", true, 0xD3D3D3},
        {"LIGHTGREY", true, 0xD3D3D3},
        {"LightGray", false, 0},  // neither a name of the table nor hex
        {"#ff8000", true, 0x0080FF},
        {"ff8000", true, 0x0080FF},
        {"#FFF", true, 0x00F0FF},  // short forms are not expanded
        {"", true, 0},
        {"#A1B2C3D4", true, 0xC3B2A1},
        {"#A1B2CZ", false, 0},
        {"MediumPurple", true, 0xD87093},
        {"PaleVioletRed", true, 0x9370D8},
        {" navy", false, 0},
    };
    for (const Case& c : toColour) {
        uint32_t color = 0x12345678;
        EXPECT_EQ(WebColorToRGB(c.text, color), c.ok) << c.text;
        EXPECT_EQ(color, c.ok ? c.color : 0x12345678u) << c.text;
    }

    struct Back
    {
        uint32_t color;
        const char* prefix;
        bool hexOnly;
        const char* text;
    };
    // Black comes out by name with the # prefix and hexOnly off, but as digits with the 0x prefix
    // or with hexOnly on. 0x0A0B0C has no name, so its bytes are turned round to 0C0B0A.
    const Back toText[] = {
        {0x000000, "#", false, "Black"},   {0x000000, "0x", false, "0x000000"},
        {0x000000, "#", true, "#000000"},  {0xFFFF00, "#", false, "Aqua"},
        {0xFF00FF, "#", false, "Fuchsia"}, {0x800000, "#", false, "Navy"},
        {0x0A0B0C, "#", false, "#0C0B0A"}, {0xD87093, "#", false, "MediumPurple"},
    };
    for (const Back& b : toText)
        EXPECT_EQ(ColorToWebName(b.color, b.prefix, b.hexOnly), b.text) << b.text;
}
