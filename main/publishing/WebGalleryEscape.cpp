/*
 * Escapes text for the places it can take in a gallery page: element text, attribute values,
 * script strings and URL paths. The markup and script forms decode UTF-8 one character at a time
 * through a shared decoder, which always moves forward, even over malformed bytes. The URL form
 * works on single bytes instead. What comes out is plain ASCII in each case, so it reads the same
 * whatever ASCII-based encoding the page declares.
 */
#include "main/publishing/WebGalleryEscape.h"

#include <cstdio>

// Needs pos below text.size(). A malformed sequence gives its first byte as the character with
// length 1, so a lone 0xE9 reads as U+00E9 and decoding resumes at the next byte.
char32_t Utf8CharAt(const std::string& text, size_t pos, size_t& length)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    length = 1;
    if (lead < 0x80) return lead;
    const size_t size = (lead & 0xE0) == 0xC0   ? 2
                        : (lead & 0xF0) == 0xE0 ? 3
                        : (lead & 0xF8) == 0xF0 ? 4
                                                : 0;
    if (size == 0 || pos + size > text.size()) return lead;
    // The lead byte gives the top bits and each following byte six more: E2 82 AC runs 0x2, 0x82,
    // 0x20AC.
    char32_t code = size == 2 ? lead & 0x1F : size == 3 ? lead & 0x0F : lead & 0x07;
    for (size_t i = 1; i < size; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) return lead;
        code = (code << 6) | (next & 0x3F);
    }
    // Refuses overlong forms, such as C0 80 for zero, along with surrogates and values beyond
    // Unicode's range.
    const char32_t minimum = size == 2 ? 0x80 : size == 3 ? 0x800 : 0x10000;
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return lead;
    length = size;
    return code;
}

namespace {

// Markup characters as entities; quotes too when the text goes into an attribute.
std::string EscapeMarkup(const std::string& text, bool quotes)
{
    std::string out;
    out.reserve(text.size());
    for (size_t pos = 0; pos < text.size();) {
        size_t length = 1;
        const char32_t code = Utf8CharAt(text, pos, length);
        // Taken before pos moves on; it is used only for codes below 0x80, where this one byte is
        // the whole character.
        const char c = text[pos];
        pos += length;
        if (code >= 0x80)
            out += "&#" + std::to_string(static_cast<uint32_t>(code)) + ";";
        else if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (quotes && c == '"')
            out += "&quot;";
        else if (quotes && c == '\'')
            out += "&#39;";
        else
            out += c;
    }
    return out;
}

}  // namespace

std::string HtmlText(const std::string& text) { return EscapeMarkup(text, false); }

std::string HtmlAttribute(const std::string& text) { return EscapeMarkup(text, true); }

// Adds no quotes around the result; both kinds are escaped, so the caller may use either.
std::string JsString(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const auto unit = [&out](uint32_t value) {
        char escape[16];
        std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(value & 0xFFFF));
        out += escape;
    };
    for (size_t pos = 0; pos < text.size();) {
        size_t length = 1;
        const char32_t code = Utf8CharAt(text, pos, length);
        pos += length;
        if (code >= 0x10000) {
            unit(0xD800 + ((code - 0x10000) >> 10));
            unit(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else if (code >= 0x80) {
            unit(code);
        } else if (code == '\\' || code == '\'' || code == '"' || code == '<' || code == '>' ||
                   code == '&' || code < 0x20) {
            // Escaping "<" as \x3C keeps a "</script>" in the text from ending the script element.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned>(code));
            out += escape;
        } else {
            out += static_cast<char>(code);
        }
    }
    return out;
}

// Slashes stay as separators, while "%" becomes "%25", so a path must pass through only once. A
// two-byte character gives two escapes: C3 A9 becomes "%C3%A9".
std::string UrlPath(const std::string& path)
{
    std::string out;
    out.reserve(path.size());
    for (const char c : path) {
        // Without the unsigned type, a byte above 0x7F could print as a negative number's eight
        // digits and be cut off by the four-character buffer.
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            out += c;
        } else {
            char escape[4];
            std::snprintf(escape, sizeof escape, "%%%02X", byte);
            out += escape;
        }
    }
    return out;
}
