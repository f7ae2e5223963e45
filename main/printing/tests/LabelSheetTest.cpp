// The label-sheet file reader: sheet lines, groups and their icons, and files that are damaged
// or made to hurt (huge counts, negative sizes, missing sections, endless lines).
#include <gtest/gtest.h>

#include <string>

#include "main/printing/LabelSheet.h"
#include "main/printing/PrinterGeometry.h"

namespace {

const char kSampleLine[] =
    "\t\"Maker\"\t\"L100\"\t\"Sample labels\"\t8.5\t11\t3\t10\t2.5\t1\t0.5\t0.25\t1\t2.75";

TEST(LabelSheet, SheetLineGivesNameAndMillimetres)
{
    LabelSheet sheet;
    ASSERT_TRUE(ParseLabelSheetLine(kSampleLine, sheet));
    EXPECT_EQ(sheet.name, "L100 - Sample labels");
    EXPECT_FLOAT_EQ(sheet.pageWidth, 215.9f);
    EXPECT_FLOAT_EQ(sheet.pageHeight, 279.4f);
    EXPECT_EQ(sheet.columns, 3);
    EXPECT_EQ(sheet.rows, 10);
    EXPECT_FLOAT_EQ(sheet.labelWidth, 63.5f);
    EXPECT_FLOAT_EQ(sheet.labelHeight, 25.4f);
    EXPECT_FLOAT_EQ(sheet.topMargin, 12.7f);
    EXPECT_FLOAT_EQ(sheet.leftMargin, 6.35f);
    EXPECT_FLOAT_EQ(sheet.verticalGap, 0.0f);
    EXPECT_FLOAT_EQ(sheet.horizontalGap, 6.35f);
    EXPECT_EQ(sheet.previewKey, 0);
}

TEST(LabelSheet, LinesThatAreNotSheets)
{
    struct Case
    {
        const char* line;
        bool accepted;
        const char* name;
    };
    const Case cases[] = {
        // A negative pitch is minus the gap, whatever the label size.
        {"\t\"M\"\t\"P\"\t\"D\"\t8.5\t11\t2\t2\t3\t3\t1\t1\t-0.125\t-0.125", true, "P - D"},
        // No product: the description alone.
        {"\t\"M\"\t\"\"\t\"Only description\"\t8.5\t11\t2\t2\t3\t3\t1\t1\t3\t3", true,
         "Only description"},
        // Blanks instead of tabs between the numbers are read as well.
        {"\t\"M\"\t\"P\"\t\"D\" 8.5 11 2 2 3 3 1 1 3 3", true, "P - D"},
        {"\t\"M\"\t\"P\"\t\"D\"\t8.5\t11\t2\t2\t3\t3\t1\t1\t3", false, ""},   // nine numbers
        {"\t\"M\"\t\"P\"\t\"D\"", false, ""},                                 // none at all
        {"\t\"M\"\t\"P\"\tD\t8.5\t11\t2\t2\t3\t3\t1\t1\t3\t3", false, ""},    // quotes missing
        {"\"M\"\t\"P\"\t\"D\"\t8.5\t11\t2\t2\t3\t3\t1\t1\t3\t3", false, ""},  // no lead-in
        {"\t\"M\"\t\"P\"\t\"D\"\t8.5\t11\t2000000000\t2\t3\t3\t1\t1\t3\t3", false, ""},  // huge
        {"\t\"M\"\t\"P\"\t\"D\"\t8.5\t11\t0\t2\t3\t3\t1\t1\t3\t3", false, ""},   // no column
        {"\t\"M\"\t\"P\"\t\"D\"\t-8.5\t11\t2\t2\t3\t3\t1\t1\t3\t3", false, ""},  // negative page
        {"\t\"M\"\t\"P\"\t\"D\"\t8.5\t11\t2\t2\t-3\t3\t1\t1\t3\t3", false, ""},  // negative label
        {"\t\"M\"\t\"P\"\t\"D\"\t8.5\t11\t2\t2\t3\t3\t-1\t1\t3\t3", false, ""},  // negative margin
        {"\t\"M\"\t\"P\"\t\"D\"\t8.5\t11\t2\t2\t3\t3\t1\t1\t2\t3", false, ""},   // rows overlap
        {"\t\"M\"\t\"P\"\t\"D\"\t1e30\t11\t2\t2\t3\t3\t1\t1\t3\t3", false, ""},  // absurd page
        {"\t\"M\"\t\"P\"\t\"D\"\tnan\t11\t2\t2\t3\t3\t1\t1\t3\t3", false, ""},
    };
    for (const Case& c : cases) {
        LabelSheet sheet;
        EXPECT_EQ(ParseLabelSheetLine(c.line, sheet), c.accepted) << c.line;
        if (c.accepted) {
            EXPECT_EQ(sheet.name, c.name) << c.line;
        }
    }
    LabelSheet sheet;
    ASSERT_TRUE(ParseLabelSheetLine(cases[0].line, sheet));
    EXPECT_FLOAT_EQ(sheet.horizontalGap, 3.175f);
    EXPECT_FLOAT_EQ(sheet.verticalGap, 3.175f);
}

TEST(LabelSheet, FileGroupsSheetsAndIcons)
{
    const std::string text =
        std::string("; comment\n") + kSampleLine +  // before any group: skipped
        "\n\n   [Avery Standard]   \n" + kSampleLine + "\n" + kSampleLine +
        "\n[no closing bracket\n[Herma]\r\n  " + kSampleLine + "  \n\t\"M\"\t\"bad\"\n[Empty]\n";
    const auto groups = ParseLabelSheets(text, "/icons/");
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "Avery Standard");
    EXPECT_EQ(groups[0].iconPath, "/icons/avery.ico");
    EXPECT_EQ(groups[0].sheets.size(), 2u);
    EXPECT_EQ(groups[1].name, "Herma");
    EXPECT_EQ(groups[1].iconPath, "/icons/herma.ico");
    ASSERT_EQ(groups[1].sheets.size(), 1u);
    EXPECT_EQ(groups[1].sheets[0].name, "L100 - Sample labels");
    EXPECT_TRUE(groups[2].sheets.empty());
}

TEST(LabelSheet, HostileFilesReadWithoutHarm)
{
    // An endless line is read in pieces; none of them is a sheet or a group.
    std::string endless = "[Big]\n\t\"" + std::string(100000, 'x') + "\n";
    auto groups = ParseLabelSheets(endless, "/");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_TRUE(groups[0].sheets.empty());

    // A line of quotes only, a group name of brackets, stray bytes.
    const char stray[] = "[]]\n\"\"\"\"\"\"\"\"\n\0\xff[\n";
    groups = ParseLabelSheets(std::string(stray, sizeof stray - 1), "/");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].name, "");
    EXPECT_TRUE(groups[0].sheets.empty());

    EXPECT_TRUE(ParseLabelSheets("", "/").empty());

    // A group named to reach out of the icons' folder gets no icon.
    groups = ParseLabelSheets("[../../etc/passwd x]\n[.. y]\n", "/icons/");
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].iconPath, "");
    EXPECT_EQ(groups[1].iconPath, "");
}

TEST(LabelSheet, InstalledFileHasSheetsForBothPapers)
{
    const auto groups = ReadInstalledLabelSheets();
    ASSERT_FALSE(groups.empty());
    bool letter = false, a4 = false;
    for (const LabelSheetGroup& group : groups) {
        EXPECT_FALSE(group.sheets.empty()) << group.name;
        for (const LabelSheet& sheet : group.sheets) {
            letter |= std::abs(sheet.pageWidth - 215.9f) < 0.1f;
            a4 |= std::abs(sheet.pageWidth - 210.0f) < 0.1f;
            // Every label lies on its page.
            EXPECT_LE(sheet.leftMargin + sheet.columns * sheet.labelWidth +
                          (sheet.columns - 1) * sheet.horizontalGap,
                      sheet.pageWidth + 0.5f)
                << sheet.name;
            EXPECT_LE(sheet.topMargin + sheet.rows * sheet.labelHeight +
                          (sheet.rows - 1) * sheet.verticalGap,
                      sheet.pageHeight + 0.5f)
                << sheet.name;
        }
    }
    EXPECT_TRUE(letter);
    EXPECT_TRUE(a4);
}

TEST(LabelSheet, FitsPaperWithinOnePercent)
{
    // A4 at 300 dpi: 2480 x 3508 dots, printable area 2400 x 3400 dots on 203.2 x 287.87 mm.
    PrinterGeometry a4;
    a4.physicalWidth = 2480;
    a4.physicalHeight = 3508;
    a4.printableWidth = 2400;
    a4.printableHeight = 3400;
    a4.printableWidthMm = 2400 * 25.4 / 300;
    a4.printableHeightMm = 3400 * 25.4 / 300;
    LabelSheet sheet;
    sheet.pageWidth = 210;
    sheet.pageHeight = 297;
    EXPECT_TRUE(SheetFitsPaper(sheet, a4));
    sheet.pageWidth = 215.9f;  // Letter
    sheet.pageHeight = 279.4f;
    EXPECT_FALSE(SheetFitsPaper(sheet, a4));
    EXPECT_FALSE(SheetFitsPaper(sheet, PrinterGeometry()));
}

}  // namespace
