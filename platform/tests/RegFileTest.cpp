// The UTF-16 texts of hex(2) and hex(7) values: pairs, lone surrogates, odd lengths and bytes
// that are not UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "platform/RegFile.h"

using namespace platform;
using namespace std::string_literals;

namespace {

TEST(RegFileUtf16, DecodesPairsAndReplacesWhatIsNoCharacter)
{
    struct Case
    {
        std::string utf16;
        std::string utf8;
    };
    const Case cases[] = {
        {""s, ""},
        {"A\0\xFC\0"s, "A\xC3\xBC"},
        {"\x3D\xD8\x00\xDE"s, "\xF0\x9F\x98\x80"},          // a pair: U+1F600
        {"\x3D\xD8"s, "\xEF\xBF\xBD"},                      // a high half at the end
        {"\x3D\xD8\x41\0"s, "\xEF\xBF\xBD"s + "A"},         // a high half before no low one
        {"\x00\xDE\x3D\xD8"s, "\xEF\xBF\xBD\xEF\xBF\xBD"},  // a low half alone, then a high one
        {"\xFF\xDC\x80\xDC"s, "\xFF\x80"},                  // bytes that were not UTF-8
        {"A\0B"s, "A"},                                     // a last odd byte
        {"A\0\x3D"s, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.utf16));
        EXPECT_EQ(Utf16LeToUtf8(c.utf16), c.utf8);
    }
}

TEST(RegFileUtf16, AnyByteStringSurvivesTheRoundTrip)
{
    for (const std::string& text : {"plain"s, "\xC3\xBC\xF0\x9F\x98\x80"s, "\xFF\xFE\x80\0z"s,
                                    "\xED\xA0\xBD"s, "\xF0\x9F\x98"s}) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(Utf16LeToUtf8(Utf8ToUtf16Le(text)), text);
    }
}

}  // namespace
