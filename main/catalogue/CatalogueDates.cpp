#include "main/catalogue/CatalogueDates.h"

#include <cstdio>

namespace {

// Reads exactly count digits at text[pos], advancing pos.
bool ReadDigits(std::string_view text, size_t& pos, size_t count, int& value)
{
    if (pos + count > text.size()) return false;
    value = 0;
    for (size_t i = 0; i < count; ++i) {
        const char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    return true;
}

bool Expect(std::string_view text, size_t& pos, char c)
{
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

// The parts as "%Y-%m-%d %H:%M:%S" with the year always in four digits: strftime's %Y writes
// the year 999 as "999", which no reader takes for a date, and the search compares these texts
// as strings, which only sort by date when every year has the same width. Empty outside the
// years 0 to 9999.
std::string FormatParts(const std::tm& parts)
{
    const int year = parts.tm_year + 1900;
    if (year < 0 || year > 9999) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}

}  // namespace

std::string FormatCatalogueDate(const OleDate& date)
{
    if (date.status == OleDate::Null) return "";
    std::tm parts{};
    if (!date.IsValid() || !date.ToParts(parts)) return "Invalid DateTime";
    const std::string text = FormatParts(parts);
    return text.empty() ? "Invalid DateTime" : text;
}

OleDate ParseCatalogueDate(std::string_view text)
{
    if (text.empty()) return OleDate::NullDate();
    size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Earlier versions wrote the years before 1000 without leading zeros: those rows read too.
    const size_t yearDigits = text.find('-');
    if (yearDigits == std::string_view::npos || yearDigits < 1 || yearDigits > 4) return OleDate{};
    if (!ReadDigits(text, pos, yearDigits, year) || !Expect(text, pos, '-') ||
        !ReadDigits(text, pos, 2, month) || !Expect(text, pos, '-') ||
        !ReadDigits(text, pos, 2, day))
        return OleDate{};
    if (pos < text.size()) {
        if (!Expect(text, pos, ' ') || !ReadDigits(text, pos, 2, hour) || !Expect(text, pos, ':') ||
            !ReadDigits(text, pos, 2, minute) || !Expect(text, pos, ':') ||
            !ReadDigits(text, pos, 2, second) || pos != text.size())
            return OleDate{};
    }
    return OleDate::FromParts(year, month, day, hour, minute, second);
}

std::string FormatCatalogueFileTime(std::time_t when)
{
    std::tm parts{};
    if (localtime_r(&when, &parts) == nullptr) return "";
    return FormatParts(parts);
}
