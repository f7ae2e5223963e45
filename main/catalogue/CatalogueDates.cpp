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

}  // namespace

std::string FormatCatalogueDate(const OleDate& date)
{
    if (date.status == OleDate::Null) return "";
    std::tm parts{};
    if (!date.IsValid() || !date.ToParts(parts)) return "Invalid DateTime";
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts) == 0)
        return "Invalid DateTime";
    return text;
}

OleDate ParseCatalogueDate(std::string_view text)
{
    if (text.empty()) return OleDate::NullDate();
    size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!ReadDigits(text, pos, 4, year) || !Expect(text, pos, '-') ||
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
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts) == 0) return "";
    return text;
}
