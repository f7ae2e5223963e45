/*
 * These tests parse small XML texts and check the helpers that read attributes and node values
 * from them. Each helper returns whether it found something and writes the value through a
 * reference, so both the result and the variable are checked. The element pointers belong to the
 * parsed document and are valid only while it lives.
 */
#include "framework/XmlAttributes.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

namespace {

// Each reader against the same element: a missing attribute leaves the caller's default.
TEST(XmlAttributesTest, AttributesAreReadOverTheCallersDefaults)
{
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(R"(<album count="12" name="abc" flag="2" off="0" big="99999999999"
                                      minus=" -7"/>)"),
              tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* album = document.FirstChildElement("album");
    ASSERT_NE(album, nullptr);

    struct IntCase
    {
        const char* name;
        bool found;
        int value;
    };
    // Found and readable are different things: "name" is found yet gives 0. The leading space in "
    // -7" is skipped.
    const IntCase ints[] = {
        {"count", true, 12},       {"name", true, 0},  // text that is no number reads 0
        {"missing", false, -5},    {"minus", true, -7},
        {"big", true, 2147483647},  // held at the end of the range
    };
    for (const IntCase& c : ints) {
        // Starting from -5, which no attribute holds, tells an untouched variable from one that
        // was set to 0.
        int value = -5;
        EXPECT_EQ(GetXmlIntAttribute(album, c.name, value), c.found) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }

    struct BoolCase
    {
        const char* name;
        bool start;
        bool found;
        bool value;
    };
    // Where the attribute exists, start is the opposite of the expected value, so the reader must
    // really write. Any number but 0 is true, as "2" shows, and text that is no number is false.
    const BoolCase bools[] = {
        {"flag", false, true, true},
        {"off", true, true, false},
        {"name", true, true, false},
        {"missing", true, false, true},
    };
    for (const BoolCase& c : bools) {
        bool value = c.start;
        EXPECT_EQ(GetXmlBoolAttribute(album, c.name, value), c.found) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }

    std::string text = "default";
    EXPECT_TRUE(GetXmlStringAttribute(album, "name", text));
    EXPECT_EQ(text, "abc");
    // Reset first, or the "abc" from the previous read would hide whether the default survives.
    text = "default";
    EXPECT_FALSE(GetXmlStringAttribute(album, "missing", text));
    EXPECT_EQ(text, "default");

    // A null element (a lookup that found nothing) is a missing attribute, not a crash.
    int number = 3;
    EXPECT_FALSE(GetXmlIntAttribute(nullptr, "count", number));
    EXPECT_EQ(number, 3);
}

TEST(XmlAttributesTest, NodeValueIsTheTextOrTheElementName)
{
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse("<title>Summer &amp; sea</title>"), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* title = document.FirstChildElement("title");
    ASSERT_NE(title, nullptr);
    std::string value;
    // An element gives its tag name, not the text inside it.
    EXPECT_TRUE(GetXmlNodeValue(title, value));
    EXPECT_EQ(value, "title");
    // The text is a child node of its own, and the parser has already turned the entity into a
    // plain ampersand.
    EXPECT_TRUE(GetXmlNodeValue(title->FirstChild(), value));
    EXPECT_EQ(value, "Summer & sea");
    EXPECT_FALSE(GetXmlNodeValue(nullptr, value));
}

}  // namespace
