// The string operations the whole program shares: comparisons with and without case, tolerant
// conversion of text to numbers, search and replacement, case conversion, trimming of blanks.
//
// Strings are UTF-8 byte strings; positions are byte offsets and "not found" is std::string::npos.
// Case rules touch the ASCII letters A-Z and a-z only, whatever the locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

bool StringEquals(std::string_view a, std::string_view b);
// Equal after folding ASCII letters to lower case.
bool EqualsNoCase(std::string_view a, std::string_view b);
// "%g" without the locale: six significant digits, the shorter of fixed and scientific.
std::string FormatG(double value);
// Orders as ToLowerCopy(a) < ToLowerCopy(b) would, without the copies.
bool LessNoCase(std::string_view a, std::string_view b);

// Converts from the first byte that is a decimal digit or '-' ("Quality: 85" gives 85); 0 when
// there is none or the '-' is not followed by a digit. Values beyond the 32-bit range saturate.
int StringToInt(std::string_view s);
// Converts from the first byte that is a digit, '-' or '.', always with '.' as the decimal point,
// rounded to single precision; 0 when there is none.
float StringToFloat(std::string_view s);

// UTF-8 to UTF-16 and back; the wide form stands where other systems use their wide strings.
// An empty text gives an empty wide text and back. Malformed input becomes U+FFFD. The narrow
// form stops at the first zero character.
std::u16string StringToBstr(std::string_view s);
std::string BstrToString(std::u16string_view s);

// An empty part always occurs.
bool ContainsString(std::string_view s, std::string_view part);
bool StartsWith(std::string_view s, std::string_view part);
size_t FindString(std::string_view s, std::string_view part, size_t start = 0);
size_t FindNoCase(std::string_view s, std::string_view part, size_t start = 0);
bool ContainsNoCase(std::string_view s, std::string_view part);

void MakeLower(std::string& s);
void MakeUpper(std::string& s);
std::string ToLowerCopy(std::string_view s);
std::string ToUpperCopy(std::string_view s);

// Replaces every occurrence of oldText, left to right; text a replacement inserted is never
// searched again, so a replacement containing oldText ends after one pass. An empty oldText
// replaces nothing. Always returns std::string::npos.
size_t ReplaceAll(std::string& s, std::string_view oldText, std::string_view newText);
// The same, matching oldText without regard to ASCII case; newText goes in as it is.
void ReplaceAllNoCase(std::string& s, std::string_view oldText, std::string_view newText);

// Blanks are the space character only (a tab stays).
void TrimLeft(std::string& s);
void TrimRight(std::string& s);
std::string Trim(std::string_view s);

// Appends the UTF-8 bytes of one code point (up to U+10FFFF).
void AppendUtf8(std::string& out, char32_t code);
