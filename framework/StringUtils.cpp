// Shared string operations on UTF-8 byte strings.
#include "framework/StringUtils.h"

#include <locale.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace {

// Only A to Z change. Bytes of multi-byte UTF-8 characters pass through, so the text stays valid
// and keeps its length, but "É" and "é" remain different for the functions built on this.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The "C" locale, so that the decimal point stays '.' whatever locale the desktop set.
locale_t CLocale()
{
    // Created on the first call and kept for the life of the process, so callers must not free it.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// Decodes one UTF-8 character at s[i], advancing i; a malformed sequence (overlong, surrogate,
// beyond U+10FFFF, cut short) gives U+FFFD and consumes one byte.
char32_t DecodeUtf8(std::string_view s, size_t& i)
{
    // The caller guarantees i < s.size(). The cast matters where char is signed: a lead byte such
    // as 0xC3 would otherwise be negative and fail the range tests.
    const auto lead = static_cast<unsigned char>(s[i]);
    size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        ++i;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        // minimum is the smallest code that needs this many bytes and is what exposes overlong
        // forms: 0xC0 0x80 decodes to 0, which is below 0x80.
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return U'\uFFFD';
    }
    if (s.size() - i < length) {
        ++i;
        return U'\uFFFD';
    }
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(s[i + k]);
        // Only the lead byte is given up, so the byte that broke the sequence is read again as a
        // start. The bytes E2 41 42 give U+FFFD, then "A" and "B".
        if ((next & 0xC0) != 0x80) {
            ++i;
            return U'\uFFFD';
        }
        // Each following byte adds six bits. For C3 A9 the lead leaves 3, and 3 * 64 + 0x29 gives
        // 0xE9.
        code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        ++i;
        return U'\uFFFD';
    }
    i += length;
    return code;
}

}  // namespace

// Writes the lead byte and then six bits per following byte: U+20AC becomes E2 82 AC. The code is
// not checked, so surrogates must be replaced beforehand, as BstrToString does.
void AppendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

bool StringEquals(std::string_view a, std::string_view b) { return a == b; }

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerAscii(x) == LowerAscii(y);
           });
}

// Gives six significant digits in the style of printf's %g, with a point in every locale: 1234567
// becomes "1.23457e+06". to_chars writes no terminating zero, so the string is built from the end
// pointer.
std::string FormatG(double value)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (result.ec != std::errc()) return "0";
    return std::string(buffer, result.ptr);
}

bool LessNoCase(std::string_view a, std::string_view b)
{
    // As std::string compares: byte by byte as unsigned char, after the same lowering.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(LowerAscii(x)) <
               static_cast<unsigned char>(LowerAscii(y));
    });
}

// Text before the first digit or minus is skipped: "abc-12x" gives -12. A minus that no digit
// follows ends the search, so "a-b5" gives 0.
int StringToInt(std::string_view s)
{
    const size_t start = s.find_first_of("0123456789-");
    if (start == std::string_view::npos) return 0;
    size_t i = start;
    const bool negative = s[i] == '-';
    if (negative) ++i;
    int64_t value = 0;
    for (; i < s.size() && IsDigit(s[i]); ++i) {
        value = value * 10 + (s[i] - '0');
        // Saturate rather than wrap: the bound stays far inside int64_t.
        if (value > static_cast<int64_t>(INT_MAX) + 1) value = static_cast<int64_t>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    // The loop lets the value reach INT_MAX + 1 because that is the magnitude of INT_MIN. So
    // "-2147483648" comes out exactly, while "2147483648" is clamped to 2147483647.
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// Parsing starts at the first digit, minus or point and stops where the number ends, so "w=2.5px"
// gives 2.5. The copy supplies the terminating zero that strtod_l needs and a view may lack.
float StringToFloat(std::string_view s)
{
    const size_t start = s.find_first_of("0123456789-.");
    if (start == std::string_view::npos) return 0.0f;
    const std::string text(s.substr(start));
    return static_cast<float>(strtod_l(text.c_str(), nullptr, CLocale()));
}

std::u16string StringToBstr(std::string_view s)
{
    std::u16string wide;
    // Enough in every case: a UTF-8 character never takes fewer bytes than it needs UTF-16 units,
    // and a malformed byte gives one unit.
    wide.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const char32_t code = DecodeUtf8(s, i);
        if (code >= 0x10000) {
            // Splits the 20 bits above 0x10000 into a surrogate pair: U+1F600 leaves 0xF600, which
            // gives D83D and DE00.
            wide += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            wide += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            wide += static_cast<char16_t>(code);
        }
    }
    return wide;
}

std::string BstrToString(std::u16string_view s)
{
    std::string narrow;
    narrow.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t code = s[i];
        // The text ends at the first zero unit, even if the view goes on. StringToBstr has no such
        // stop and carries zero bytes over.
        if (code == 0) break;
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            // The reverse of the split in StringToBstr: D83D DE00 gives 0x10000 + 0xF400 + 0x200,
            // which is U+1F600. The extra step of i passes over the second half.
            code = 0x10000 + ((code - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = U'\uFFFD';
        }
        AppendUtf8(narrow, code);
    }
    return narrow;
}

bool ContainsString(std::string_view s, std::string_view part)
{
    return s.find(part) != std::string_view::npos;
}

bool StartsWith(std::string_view s, std::string_view part) { return s.starts_with(part); }

size_t FindString(std::string_view s, std::string_view part, size_t start)
{
    return s.find(part, start);
}

// The lowering keeps every byte in its place, so a position in the lowered copy is also valid in
// s. Both strings are copied on each call.
size_t FindNoCase(std::string_view s, std::string_view part, size_t start)
{
    return ToLowerCopy(s).find(ToLowerCopy(part), start);
}

bool ContainsNoCase(std::string_view s, std::string_view part)
{
    return FindNoCase(s, part, 0) != std::string::npos;
}

void MakeLower(std::string& s) { std::transform(s.begin(), s.end(), s.begin(), LowerAscii); }

void MakeUpper(std::string& s) { std::transform(s.begin(), s.end(), s.begin(), UpperAscii); }

std::string ToLowerCopy(std::string_view s)
{
    std::string copy(s);
    MakeLower(copy);
    return copy;
}

std::string ToUpperCopy(std::string_view s)
{
    std::string copy(s);
    MakeUpper(copy);
    return copy;
}

size_t ReplaceAll(std::string& s, std::string_view oldText, std::string_view newText)
{
    // An empty pattern would match at every position forever.
    if (oldText.empty()) return std::string::npos;
    // The search resumes behind the inserted text, so a newText that contains oldText is not
    // replaced again: "a" to "aa" turns "aba" into "aabaa".
    for (size_t pos = s.find(oldText); pos != std::string::npos;
         pos = s.find(oldText, pos + newText.size())) {
        s.replace(pos, oldText.size(), newText);
    }
    return std::string::npos;
}

void ReplaceAllNoCase(std::string& s, std::string_view oldText, std::string_view newText)
{
    if (oldText.empty()) return;
    const std::string lowerOld = ToLowerCopy(oldText);
    // Matches are looked up in this lowered twin and both strings get the same replacement, which
    // keeps their positions in step. The inserted text need not be lowered, as the search goes on
    // behind it.
    std::string lower = ToLowerCopy(s);
    for (size_t pos = lower.find(lowerOld); pos != std::string::npos;
         pos = lower.find(lowerOld, pos + newText.size())) {
        s.replace(pos, oldText.size(), newText);
        lower.replace(pos, oldText.size(), newText);
    }
}

// A string of spaces alone gives npos, which min turns into the full size, so everything is
// erased. Tabs and line ends are not trimmed.
void TrimLeft(std::string& s) { s.erase(0, std::min(s.find_first_not_of(' '), s.size())); }

void TrimRight(std::string& s)
{
    const size_t last = s.find_last_not_of(' ');
    // Without any other character the erase starts at 0 and empties the string.
    s.erase(last == std::string::npos ? 0 : last + 1);
}

std::string Trim(std::string_view s)
{
    // Works on a copy, so the result does not depend on the memory behind the view.
    std::string copy(s);
    TrimRight(copy);
    TrimLeft(copy);
    return copy;
}
