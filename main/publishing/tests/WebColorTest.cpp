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
