// Reading attributes and texts of TinyXML-2 nodes into the program's value types. Each helper
// leaves its output alone when the attribute is missing, so callers set their defaults first
// and read over them.
#pragma once

#include <string>

namespace tinyxml2 {
class XMLElement;
class XMLNode;
}  // namespace tinyxml2

// The attribute's text as a decimal integer (0 for text that is no number, as atoi reads it);
// false when the element or the attribute is missing.
bool GetXmlIntAttribute(const tinyxml2::XMLElement* element, const std::string& name, int& value);
// The same integer: true for any non-zero value.
bool GetXmlBoolAttribute(const tinyxml2::XMLElement* element, const std::string& name, bool& value);
// The attribute's text as it stands.
bool GetXmlStringAttribute(const tinyxml2::XMLElement* element, const std::string& name,
                           std::string& value);
// The node's value: a text node's text, an element's name. False only for a null node.
bool GetXmlNodeValue(const tinyxml2::XMLNode* node, std::string& value);
