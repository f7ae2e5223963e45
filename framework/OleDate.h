// The date value the program keeps wherever it records a moment (transfer items, the history,
// masks): days since 1899-12-30 as a double, with a valid/invalid/null status.
#pragma once

#include <cstdint>
#include <ctime>

// Calendar arithmetic on the proleptic Gregorian calendar: days from 1970-01-01 to a date, and
// the date of such a day count.
int64_t DaysFromCivil(int64_t year, int month, int day);
void CivilFromDays(int64_t days, int64_t& year, int& month, int& day);

// A date and time of day as days since 1899-12-30 (the fraction is the time of day; before that
// day the whole days count down while the fraction still counts forward), with a status.
struct OleDate
{
    enum Status
    {
        Valid,
        Invalid,
        Null
    };

    double value = 0.0;
    Status status = Invalid;

    // Valid for a real calendar date in the years 100 to 9999 and a time of day in range;
    // otherwise an invalid date.
    static OleDate FromParts(int year, int month, int day, int hour = 0, int minute = 0,
                             int second = 0);
    // The moment when (seconds since the epoch) as a local date and time; invalid when the
    // system cannot convert it.
    static OleDate FromLocalTime(std::time_t when);
    static OleDate CurrentLocalTime();
    static OleDate NullDate() { return OleDate{0.0, Null}; }

    bool IsValid() const { return status == Valid; }
    // The calendar parts rounded to the nearest second (tm_year counts from 1900, tm_mon from
    // 0; tm_wday and tm_yday are filled). False, leaving parts untouched, unless valid and in
    // range.
    bool ToParts(std::tm& parts) const;
};
