// The single-picture page's size entries and where its picture goes on the page.
#include <gtest/gtest.h>

#include <clocale>

#include "main/printing/PrintSize.h"
#include "testsupport/ScopedLocale.h"

namespace {

TEST(PrintSize, EntriesTable)
{
    struct Case
    {
        const char* text;
        bool read;
        double width, height;
    };
    const Case cases[] = {
        {"A5 (148 x 210 mm)", true, 148, 210},
        {"4 x 6 in", true, 101.6, 152.4},
        {"10,5 x 15 mm", true, 10.5, 15},
        {"Wallet (2.5 x 3.5 in)", true, 63.5, 88.9},
        {"10 x 15 cm (100 x 150 mm)", true, 100, 150},
        {"13 x 18 cm", false, 0, 0},      // no unit that is read
        {"mm", false, 0, 0},              // the unit before the third character
        {"Paper mm", false, 0, 0},        // no number before the unit
        {"4 x in", false, 0, 0},          // one number only
        {"x6 in", false, 0, 0},           // starts with x, not a digit
        {"Letter in full", false, 0, 0},  // "in" in a word: nothing before it
        {"", false, 0, 0},
        {"1e999 x 3 mm", true, 999, 3},  // the number starts after the "e"
    };
    for (const Case& c : cases) {
        const auto size = ParsePrintSize(c.text);
        EXPECT_EQ(size.has_value(), c.read) << c.text;
        if (size && c.read) {
            EXPECT_NEAR(size->width, c.width, 1e-9) << c.text;
            EXPECT_NEAR(size->height, c.height, 1e-9) << c.text;
        }
    }
}

TEST(PrintSize, DecimalCommaLocaleReadsTheSame)
{
    testsupport::ScopedLocale locale(LC_NUMERIC, "de_DE.UTF-8");
    REQUIRE_LOCALE(locale);
    const auto size = ParsePrintSize("10.5 x 15,25 mm");
    ASSERT_TRUE(size);
    EXPECT_DOUBLE_EQ(size->width, 10.5);
    EXPECT_DOUBLE_EQ(size->height, 15.25);
}

// A4 at 300 dpi with 4.23 mm (50 dots) edges all round.
PrinterGeometry A4At300()
{
    PrinterGeometry g;
    g.physicalWidth = 2480;
    g.physicalHeight = 3508;
    g.offsetX = 50;
    g.offsetY = 50;
    g.printableWidth = 2380;
    g.printableHeight = 3408;
    g.printableWidthMm = 2380 * 25.4 / 300;
    g.printableHeightMm = 3408 * 25.4 / 300;
    g.dpiY = 300;
    return g;
}

TEST(PrintSize, LayoutOnThePage)
{
    const PrinterGeometry g = A4At300();
    // The whole printable area: from its corner when printing, from the offset in a preview.
    auto layout = LayOutSinglePicture(g, 1, std::nullopt);
    EXPECT_EQ(layout.rect, QRect(0, 0, 2380, 3408));
    layout = LayOutSinglePicture(g, 10, std::nullopt);
    EXPECT_EQ(layout.rect, QRect(5, 5, 238, 341));

    // 100 x 150 mm, centred in the printable area.
    layout = LayOutSinglePicture(g, 1, PrintSizeMm{100, 150});
    EXPECT_FALSE(layout.tooLarge);
    const double sx = 2380 / g.printableWidthMm;
    const int width = static_cast<int>(100 * sx);
    EXPECT_EQ(layout.rect.width(), width);
    EXPECT_EQ(layout.rect.height(), static_cast<int>(width * 1.5 + 0.5));
    EXPECT_EQ(layout.rect.left(), static_cast<int>((g.printableWidthMm - 100) * sx / 2 + 0.5));

    // A preview keeps a margin of 2 pixels where the printer has an edge.
    PrinterGeometry tiny = g;
    tiny.offsetX = 3;
    tiny.offsetY = 0;
    layout = LayOutSinglePicture(tiny, 10, std::nullopt);
    EXPECT_EQ(layout.rect.topLeft(), QPoint(2, 0));

    // Larger than the printable area in one direction, or a page too small to show anything.
    EXPECT_TRUE(LayOutSinglePicture(g, 1, PrintSizeMm{8.5 * 25.4, 11 * 25.4}).tooLarge);
    EXPECT_TRUE(LayOutSinglePicture(g, 1, PrintSizeMm{100, 300}).tooLarge);
    EXPECT_TRUE(LayOutSinglePicture(g, 5000, std::nullopt).rect.isNull());
}

TEST(PrintSize, InchesTruncatedToHundredths)
{
    EXPECT_DOUBLE_EQ(MmToInchesTruncated(210), 8.26);
    EXPECT_DOUBLE_EQ(MmToInchesTruncated(297), 11.69);
    EXPECT_DOUBLE_EQ(MmToInchesTruncated(25.4), 1.0);
}

}  // namespace
