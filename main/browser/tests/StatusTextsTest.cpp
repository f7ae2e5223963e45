#include <gtest/gtest.h>

#include "main/browser/StatusTexts.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/ScopedLocale.h"

TEST(StatusTextsTest, SizesAreCutToTwoDecimalsInTheirUnit)
{
    testsupport::EnglishTexts english;
    // The point is the C locale's; a user's locale may show a comma instead.
    testsupport::ScopedLocale numbers(LC_NUMERIC, "C");
    const struct
    {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.00 KB"},
        // 4000 / 1024 = 3.906..., cut and not rounded.
        {4000, "3.90 KB"},
        {1048575, "1023.99 KB"},
        {1048576, "1.00 MB"},
        {1073741823, "1023.99 MB"},
        // Three files of 1 GiB: the sum passes 2 GiB and stays right.
        {3.0 * 1073741824.0, "3.00 GB"},
        {5.0 * 1024 * 1073741824.0, "5120.00 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatItemSizeText(c.bytes), c.text) << c.bytes;
}

TEST(StatusTextsTest, CountTextSaysWhetherItemsAreSelected)
{
    testsupport::EnglishTexts english;
    EXPECT_EQ(FormatItemCountText(2, false), "2 item(s)");
    EXPECT_EQ(FormatItemCountText(3, true), "3 item(s) selected");
}
