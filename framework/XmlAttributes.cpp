/*
 * Reads attributes and values of TinyXML-2 nodes into int, bool and string outputs, which are
 * written only once the node or attribute was found.
 */
#include "framework/XmlAttributes.h"

#include <tinyxml2.h>

#include <climits>
#include <cstdlib>

bool GetXmlIntAttribute(const tinyxml2::XMLElement* element, const std::string& name, int& value)
{
    const char* text = element ? element->Attribute(name.c_str()) : nullptr;
    if (!text) return false;
    // Decimal, leading blanks and sign allowed, reading stops at the first other character;
    // numbers beyond the int range are held at its ends.
    const long number = std::strtol(text, nullptr, 10);
    // Where long has 64 bits, "3000000000" becomes 2147483647 here; where it has 32, strtol has
    // already cut it to that.
    value = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : int(number);
    return true;
}

bool GetXmlBoolAttribute(const tinyxml2::XMLElement* element, const std::string& name, bool& value)
{
    int number = 0;
    if (!GetXmlIntAttribute(element, name, number)) return false;
    // Text such as "true" is no number, so it reads as 0 and gives false with a successful return.
    value = number != 0;
    return true;
}

bool GetXmlStringAttribute(const tinyxml2::XMLElement* element, const std::string& name,
                           std::string& value)
{
    const char* text = element ? element->Attribute(name.c_str()) : nullptr;
    if (!text) return false;
    value = text;
    return true;
}

bool GetXmlNodeValue(const tinyxml2::XMLNode* node, std::string& value)
{
    if (!node) return false;
    const char* text = node->Value();
    value = text ? text : "";
    return true;
}
