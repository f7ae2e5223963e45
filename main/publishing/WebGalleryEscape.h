// Escaping of texts that come from pictures, file names or settings for the place in a gallery
// page they go to, so that a caption "<script>" shows as text and a quote in a file name ends
// no attribute.
#pragma once

#include <string>

#include <cstddef>
#include <cstdint>

// The character of UTF-8 text at pos and the bytes it takes. A byte that starts no valid
// sequence (file names need not be UTF-8) stands for itself, as in ISO-8859-1.
char32_t Utf8CharAt(const std::string& text, size_t pos, size_t& length);

// Text between tags: & < > become entities. Characters beyond ASCII become character
// references, so that a page reads the same whatever character set it declares.
std::string HtmlText(const std::string& text);
// A value inside double or single quotes of an attribute: & < > " ' become entities, other
// characters as in HtmlText.
std::string HtmlAttribute(const std::string& text);
// The inside of a JavaScript string in single or double quotes, safe inside a script element
// and (after HtmlAttribute) inside an event attribute: quotes, backslashes, line breaks and
// < > & become escapes, characters beyond ASCII "\u" escapes.
std::string JsString(const std::string& text);
// A relative address made of path pieces: every byte but letters, digits, "-._~/" is
// percent-encoded, so names with blanks, "#", "?" or "%" lead to their file.
std::string UrlPath(const std::string& path);
