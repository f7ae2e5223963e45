// Names shortened to what a file system takes: the extension stays, and no UTF-8 character is
// cut in two.
#include <gtest/gtest.h>

#include "platform/FileNames.h"

namespace {

std::string Repeat(const std::string& piece, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

}  // namespace

TEST(FileNames, LongNamesKeepTheirExtensionAndWholeCharacters)
{
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    const std::string e = "\xC3\xA9";         // two bytes
    const struct
    {
        const char* what;
        std::string name;
        size_t reserve;
        std::string expected;
    } cases[] = {
        {"fits", "IMG_0001.JPG", 0, "IMG_0001.JPG"},
        {"exactly the limit", Repeat("a", 251) + ".JPG", 0, Repeat("a", 251) + ".JPG"},
        {"one byte over", Repeat("a", 252) + ".JPG", 0, Repeat("a", 251) + ".JPG"},
        {"three-byte characters", Repeat(euro, 100) + ".jpg", 0, Repeat(euro, 83) + ".jpg"},
        {"two-byte characters", Repeat(e, 200) + ".jpeg", 0, Repeat(e, 125) + ".jpeg"},
        {"room kept for a number", Repeat("a", 300) + ".JPG", 4, Repeat("a", 247) + ".JPG"},
        {"no extension", Repeat(euro, 100), 0, Repeat(euro, 85)},
        {"only a leading dot", "." + Repeat("a", 300), 0, "." + Repeat("a", 254)},
        {"an extension that leaves no room", "a." + Repeat("b", 300), 0, "a." + Repeat("b", 253)},
        // Bytes that are not UTF-8 (a Latin-1 name) are cut where they stand.
        {"not UTF-8", Repeat("\xE9", 300) + ".JPG", 0, Repeat("\xE9", 251) + ".JPG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string fitted = platform::FitFileName(c.name, 255, c.reserve);
        EXPECT_EQ(fitted, c.expected);
        EXPECT_LE(fitted.size() + c.reserve, 255u);
    }
}
