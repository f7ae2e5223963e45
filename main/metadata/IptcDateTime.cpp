#include "main/metadata/IptcDateTime.h"

#include <cstdio>

namespace {

bool IsLeapYear(long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Whether every calendar and clock field lies in its range, so that the time can be shown as
// given.
bool InRange(const struct tm& t)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.tm_mon < 0 || t.tm_mon > 11 || t.tm_hour < 0 || t.tm_hour > 23 || t.tm_min < 0 ||
        t.tm_min > 59 || t.tm_sec < 0 || t.tm_sec > 59 || t.tm_mday < 1)
        return false;
    const long year = 1900L + t.tm_year;
    const int days = kDays[t.tm_mon] + (t.tm_mon == 1 && IsLeapYear(year) ? 1 : 0);
    return t.tm_mday <= days;
}

}  // namespace

bool FormatIptcDateTime(const struct tm& local, std::string& date, std::string& time)
{
    // mktime settles daylight saving from the zone rules; the offset is the one the zone has
    // at that instant, read back through localtime_r.
    struct tm copy = local;
    copy.tm_wday = -1;  // mktime sets it on success only: -1 is also a valid instant
    const time_t instant = mktime(&copy);
    if (copy.tm_wday == -1) return false;
    struct tm normal
    {
    };
    if (!localtime_r(&instant, &normal)) return false;
    // The date and the time of day are the ones given (a clock time in the hour a change to
    // summer time skips stays what the camera or the user said); only fields out of their
    // range (30 February, hour 24) are shown as mktime normalised them.
    struct tm shown = normal;
    if (InRange(local)) {
        shown.tm_year = local.tm_year;
        shown.tm_mon = local.tm_mon;
        shown.tm_mday = local.tm_mday;
        shown.tm_hour = local.tm_hour;
        shown.tm_min = local.tm_min;
        shown.tm_sec = local.tm_sec;
    }
    // The IPTC forms have four digits of year, zero-padded below 1000 (strftime's %Y is not).
    if (shown.tm_year < -1900 || shown.tm_year > 9999 - 1900) return false;
    char dateText[40];
    char timeText[40];
    std::snprintf(dateText, sizeof dateText, "%04d%02d%02d", shown.tm_year + 1900, shown.tm_mon + 1,
                  shown.tm_mday);
    std::snprintf(timeText, sizeof timeText, "%02d%02d%02d", shown.tm_hour, shown.tm_min,
                  shown.tm_sec);
    date = dateText;
    time = std::string(timeText) + FormatIptcOffset(normal.tm_gmtoff);
    return true;
}

std::string FormatIptcOffset(long secondsEast)
{
    const char sign = secondsEast >= 0 ? '+' : '-';
    const unsigned long magnitude = secondsEast >= 0
                                        ? static_cast<unsigned long>(secondsEast)
                                        : 0UL - static_cast<unsigned long>(secondsEast);
    const unsigned long minutes = magnitude / 60;
    char text[32];
    std::snprintf(text, sizeof text, "%c%02lu%02lu", sign, minutes / 60, minutes % 60);
    return text;
}
