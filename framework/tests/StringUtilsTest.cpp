// Shared string operations: number conversion, replacement, search, case and trimming.
#include <gtest/gtest.h>

#include <climits>
#include <clocale>

#include "framework/StringUtils.h"
#include "testsupport/ScopedLocale.h"

// The number begins at the first digit or sign, and a sign counts even when no digit follows it.
// In "a-b5" the minus is taken, "b" ends the number at once, and the result is 0, not 5. Values
// outside the int range stop at INT_MAX or INT_MIN instead of wrapping.
TEST(StringUtils, StringToIntSkipsLeadingText)
{
    struct Case
    {
        const char* text;
        int expected;
    };
    const Case cases[] = {
        {"Quality: 85", 85},
        {"x1.5", 1},
        {"abc", 0},
        {"x-12y", -12},
        {"+7", 7},
        {"", 0},
        {"-", 0},
        {"a-b5", 0},
        {"007", 7},
        {"2147483647", INT_MAX},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(StringToInt(c.text), c.expected) << c.text;
}

// The same search for a start applies here, with a decimal point also accepted: "Gamma: -.5"
// starts at the minus and gives -0.5. 0.1 has no exact binary form, so the plain equality holds
// only if the result is rounded to the same float as the literal 0.1f.
TEST(StringUtils, StringToFloatSkipsLeadingTextAndRoundsToSingle)
{
    struct Case
    {
        const char* text;
        float expected;
    };
    const Case cases[] = {
        {"x1.5", 1.5f}, {".5", 0.5f},      {"1e3", 1000.0f}, {"0.1", 0.1f},
        {"abc", 0.0f},  {"-2.25", -2.25f}, {"-x", 0.0f},     {"Gamma: -.5", -0.5f},
    };
    for (const Case& c : cases) EXPECT_EQ(StringToFloat(c.text), c.expected) << c.text;
}

TEST(StringUtils, StringToFloatIgnoresTheDesktopLocale)
{
    // A desktop locale with a decimal comma must not cut "1.5" to 1.
    testsupport::ScopedLocale german(LC_NUMERIC, "de_DE.UTF-8");
    REQUIRE_LOCALE(german);
    EXPECT_EQ(StringToFloat("1.5"), 1.5f);
}

// One pass from left to right, going on behind the inserted text. In "a///b" the first two slashes
// become one, and that slash is not paired with the third, so "a//b" remains. Rescanning would
// also never finish for "a" replaced by "aa". An empty search text changes nothing.
TEST(StringUtils, ReplaceAll)
{
    struct Case
    {
        const char* text;
        const char* oldText;
        const char* newText;
        const char* expected;
    };
    const Case cases[] = {
        {"CameraCamera X", "Camera", "", " X"},
        {"a///b", "//", "/", "a//b"},
        {"aaa", "aa", "ba", "baa"},
        {"a", "a", "aa", "aa"},
        {"abc", "x", "y", "abc"},
        {"abc", "", "y", "abc"},
        {"", "a", "b", ""},
        {"%f.%e", "%f", "photo", "photo.%e"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        // The text is changed in place; the result is npos whether or not anything was replaced.
        EXPECT_EQ(ReplaceAll(text, c.oldText, c.newText), std::string::npos);
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.oldText;
    }
}

// Matching ignores case, but the new text goes in exactly as given. "X" replaced by "xX" would
// match its own replacement again if the search did not go on behind it.
TEST(StringUtils, ReplaceAllNoCase)
{
    struct Case
    {
        const char* text;
        const char* oldText;
        const char* newText;
        const char* expected;
    };
    const Case cases[] = {
        {"JPG jpg Jpg", "jpg", "png", "png png png"},
        {"aAa", "aa", "bA", "bAa"},
        {"X", "x", "xX", "xX"},
        {"abc", "", "y", "abc"},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        ReplaceAllNoCase(text, c.oldText, c.newText);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(StringUtils, SearchAndCompare)
{
    EXPECT_TRUE(StartsWith("photo", ""));
    EXPECT_TRUE(StartsWith("photo", "pho"));
    EXPECT_FALSE(StartsWith("a photo", "photo"));
    EXPECT_TRUE(ContainsString("abc", ""));
    EXPECT_FALSE(ContainsString("abc", "abcd"));
    // Starting at 2 passes over the match at 1 and finds the one at 4.
    EXPECT_EQ(FindString("abcabc", "bc", 2), 4u);
    // A start beyond the end of the text counts as not found.
    EXPECT_EQ(FindString("abc", "bc", 10), std::string::npos);
    EXPECT_EQ(FindNoCase("IMG_0001.JPG", ".jpg", 0), 8u);
    EXPECT_TRUE(ContainsNoCase("DSC.Nef", "nEF"));
    EXPECT_FALSE(ContainsNoCase("DSC", "x"));
    EXPECT_TRUE(EqualsNoCase("Camera", "cAMERA"));
    EXPECT_FALSE(EqualsNoCase("Camera", "Camera "));
    EXPECT_TRUE(StringEquals("a", "a"));
    EXPECT_FALSE(StringEquals("a", "A"));
}

TEST(StringUtils, CaseChangesAsciiLettersOnly)
{
    // "Ä" in UTF-8 is C3 84: its bytes must pass through untouched.
    std::string text = "Ab-\xC3\x84z";
    MakeUpper(text);
    EXPECT_EQ(text, "AB-\xC3\x84Z");
    MakeLower(text);
    EXPECT_EQ(text, "ab-\xC3\x84z");
    EXPECT_EQ(ToUpperCopy("x1y"), "X1Y");
    EXPECT_EQ(ToLowerCopy("X1Y"), "x1y");
    // These are the small and capital A with umlaut; only ASCII letters are folded, so they
    // differ.
    EXPECT_FALSE(EqualsNoCase("\xC3\xA4", "\xC3\x84"));
}

// A tab is not a space here: it stays, and it also shields what lies behind it. Trim returns a new
// string, while TrimLeft and TrimRight change their argument.
TEST(StringUtils, TrimRemovesSpacesOnly)
{
    EXPECT_EQ(Trim("  a b  "), "a b");
    EXPECT_EQ(Trim("\ta "), "\ta");
    EXPECT_EQ(Trim("   "), "");
    std::string left = "  x ";
    TrimLeft(left);
    EXPECT_EQ(left, "x ");
    std::string right = " x  ";
    TrimRight(right);
    EXPECT_EQ(right, " x");
}

TEST(StringUtils, WideConversionRoundTrips)
{
    EXPECT_TRUE(StringToBstr("").empty());
    EXPECT_TRUE(BstrToString(std::u16string()).empty());
    const std::string text = "Zoë \xF0\x9F\x93\xB7";  // a camera emoji outside the BMP
    const std::u16string wide = StringToBstr(text);
    // The emoji takes two UTF-16 units, a surrogate pair, so the wide text has six units.
    EXPECT_EQ(wide, u"Zoë \U0001F4F7");
    EXPECT_EQ(BstrToString(wide), text);
    // The narrow form stops at the first zero character.
    EXPECT_EQ(BstrToString(std::u16string(u"ab\0cd", 5)), "ab");
    // Malformed input never breaks the conversion.
    EXPECT_EQ(StringToBstr("a\xFF"), u"a\uFFFD");
    // A three-byte sequence cut after two bytes gives one replacement character for each byte, not
    // one for the whole.
    EXPECT_EQ(StringToBstr("\xE2\x82"), u"\uFFFD\uFFFD");
    // Half a surrogate pair has no UTF-8 form and becomes U+FFFD, whose bytes are EF BF BD.
    EXPECT_EQ(BstrToString(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}
