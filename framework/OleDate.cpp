/*
 * Converts between calendar dates and day counts, and between local date parts and OleDate values.
 * DaysFromCivil and CivilFromDays are inverses that count from 1970-01-01; kOleEpoch (-25569)
 * shifts those counts to the OLE day 0. FromParts checks its input and builds the signed value,
 * and ToParts splits it again, rounded to whole seconds.
 */
#include "framework/OleDate.h"

#include <cmath>
#include <cstdint>

namespace {

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of the OLE day 0, 1899-12-30.
const int64_t kOleEpoch = DaysFromCivil(1899, 12, 30);

}  // namespace

int64_t DaysFromCivil(int64_t year, int month, int day)
{
    // The year is taken to start in March, so that a leap day falls at its end.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years too: -1 gives era -1, where plain division would give 0 and a
    // negative yearOfEra.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(int64_t days, int64_t& year, int& month, int& day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // For the last day of an era, 146096, this is (146096 - 100 + 4 - 1) / 365 = 399; without the
    // corrections it would be 400.
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

OleDate OleDate::FromParts(int year, int month, int day, int hour, int minute, int second)
{
    // The month is tested before DaysInMonth uses it as a table index.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return OleDate{};
    const int64_t days = DaysFromCivil(year, month, day) - kOleEpoch;
    const double fraction = (hour * 3600 + minute * 60 + second) / 86400.0;
    // Before day 0 the fraction is subtracted: 1899-12-29 06:00 is -1 - 0.25 = -1.25.
    const double value =
        days >= 0 ? static_cast<double>(days) + fraction : static_cast<double>(days) - fraction;
    return OleDate{value, Valid};
}

OleDate OleDate::FromLocalTime(std::time_t when)
{
    std::tm local{};
    if (!localtime_r(&when, &local)) return OleDate{};
    return FromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                     local.tm_min, local.tm_sec);
}

OleDate OleDate::CurrentLocalTime() { return FromLocalTime(std::time(nullptr)); }

bool OleDate::ToParts(std::tm& parts) const
{
    // The range of the years 100 to 9999.
    if (status != Valid || !std::isfinite(value) || value < -657435.0 || value >= 2958466.0)
        return false;
    int64_t days = static_cast<int64_t>(std::trunc(value));
    int64_t seconds = std::llround(std::fabs(value - static_cast<double>(days)) * 86400.0);
    // Rounding can fill the day: a fraction of 0.999999 gives 86400 seconds, which is midnight of
    // the next day.
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    int64_t year = 0;
    int month = 0, day = 0;
    CivilFromDays(days + kOleEpoch, year, month, day);
    // Rounding up at the very end of 9999 lands in year 10000.
    if (year < 100 || year > 9999) return false;
    std::tm result{};
    result.tm_year = static_cast<int>(year - 1900);
    result.tm_mon = month - 1;
    result.tm_mday = day;
    result.tm_hour = static_cast<int>(seconds / 3600);
    result.tm_min = static_cast<int>(seconds / 60 % 60);
    result.tm_sec = static_cast<int>(seconds % 60);
    const int64_t unixDays = days + kOleEpoch;
    // Adding 11 (4 for Thursday plus 7) keeps days before 1970 in range: day -1 gives 10 % 7 = 3,
    // Wednesday.
    result.tm_wday = static_cast<int>(((unixDays % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    result.tm_yday = static_cast<int>(unixDays - DaysFromCivil(year, 1, 1));
    parts = result;
    return true;
}
