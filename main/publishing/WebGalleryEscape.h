// Escaping of texts that come from pictures, file names or settings for the place in a gallery
// page they go to, so that a caption "<script>" shows as text and a quote in a file name ends
// no attribute.
#pragma once

#include <string>

// Text between tags: & < > become entities.
std::string HtmlText(const std::string& text);
// A value inside double or single quotes of an attribute: & < > " ' become entities.
std::string HtmlAttribute(const std::string& text);
// The inside of a JavaScript string in single or double quotes, safe inside a script element
// and (after HtmlAttribute) inside an event attribute: quotes, backslashes, line breaks and
// < > & become escapes.
std::string JsString(const std::string& text);
// A relative address made of path pieces: every byte but letters, digits, "-._~/" is
// percent-encoded, so names with blanks, "#", "?" or "%" lead to their file.
std::string UrlPath(const std::string& path);
