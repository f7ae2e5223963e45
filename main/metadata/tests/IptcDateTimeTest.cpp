// The IPTC date and time forms: the calendar date and time of day of a local time as given
// (normalised only where a field is out of range), with the UTC offset the zone's real rules
// give at that instant.
#include <gtest/gtest.h>

#include <climits>
#include <ctime>
#include <string>

#include "main/metadata/IptcDateTime.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ScopedTimeZone.h"

namespace {

struct tm LocalTime(int year, int month, int day, int hour, int minute, int second, int isdst)
{
    struct tm t
    {
    };
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = isdst;
    return t;
}

}  // namespace

TEST(IptcDateTime, OffsetFollowsTheZoneRules)
{
    struct Case
    {
        const char* zone;
        int year, month, day, hour, minute, second, isdst;
        const char* date;
        const char* time;
    };
    const Case cases[] = {
        {"UTC", 2024, 7, 15, 12, 0, 0, -1, "20240715", "120000+0000"},
        // Berlin: winter, summer, around the change on the last Sunday of March (31 March).
        {"Europe/Berlin", 2024, 1, 15, 12, 0, 0, -1, "20240115", "120000+0100"},
        {"Europe/Berlin", 2024, 7, 15, 12, 0, 0, -1, "20240715", "120000+0200"},
        {"Europe/Berlin", 2024, 3, 31, 1, 59, 59, -1, "20240331", "015959+0100"},
        {"Europe/Berlin", 2024, 3, 31, 3, 0, 0, -1, "20240331", "030000+0200"},
        {"Europe/Berlin", 2024, 4, 1, 0, 0, 0, -1, "20240401", "000000+0200"},
        // The October change (27 October, 03:00 summer time becomes 02:00): the hour from 02:00
        // to 03:00 comes twice; the flag tells which one is meant.
        {"Europe/Berlin", 2024, 10, 27, 2, 59, 59, 1, "20241027", "025959+0200"},
        {"Europe/Berlin", 2024, 10, 27, 2, 0, 0, 0, "20241027", "020000+0100"},
        {"Europe/Berlin", 2024, 10, 27, 3, 0, 0, -1, "20241027", "030000+0100"},
        // The clock time is kept as given, with the offset the zone has at that instant: a
        // flag given against the season, and the hour skipped in March (either flag).
        {"Europe/Berlin", 2024, 7, 15, 12, 0, 0, 0, "20240715", "120000+0200"},
        {"Europe/Berlin", 2024, 3, 31, 2, 30, 0, 0, "20240331", "023000+0200"},
        {"Europe/Berlin", 2024, 3, 31, 2, 30, 0, -1, "20240331", "023000+0200"},
        {"Europe/Berlin", 2024, 3, 31, 2, 30, 0, 1, "20240331", "023000+0100"},
        // Fields out of their range come back normalised: 30 February, hour 24; 29 February
        // of a leap year is a date like any other.
        {"Europe/Berlin", 2024, 2, 30, 9, 0, 0, -1, "20240301", "090000+0100"},
        {"Europe/Berlin", 2024, 2, 29, 9, 0, 0, -1, "20240229", "090000+0100"},
        {"Europe/Berlin", 2023, 2, 29, 9, 0, 0, -1, "20230301", "090000+0100"},
        {"Europe/Berlin", 2024, 12, 31, 24, 0, 0, -1, "20250101", "000000+0100"},
        // Half-hour zones, west and east; the southern hemisphere's summer in January.
        {"America/St_Johns", 2024, 1, 15, 8, 5, 9, -1, "20240115", "080509-0330"},
        {"America/St_Johns", 2024, 7, 15, 8, 5, 9, -1, "20240715", "080509-0230"},
        {"Asia/Kolkata", 2024, 7, 15, 23, 59, 59, -1, "20240715", "235959+0530"},
        {"Australia/Sydney", 2024, 1, 15, 12, 0, 0, -1, "20240115", "120000+1100"},
        {"Australia/Sydney", 2024, 7, 15, 12, 0, 0, -1, "20240715", "120000+1000"},
        // Years below 1000 keep four digits, zero-padded.
        {"UTC", 999, 6, 15, 12, 0, 0, -1, "09990615", "120000+0000"},
        {"UTC", 50, 1, 2, 3, 4, 5, -1, "00500102", "030405+0000"},
        {"UTC", 1, 12, 31, 23, 59, 59, -1, "00011231", "235959+0000"},
        // A zone that cannot be read is taken as UTC.
        {"Nowhere/Atlantis", 2024, 7, 15, 12, 0, 0, -1, "20240715", "120000+0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.date + " " + c.time);
        if (std::string(c.zone) != "Nowhere/Atlantis")
            REQUIRE_FIXTURE(std::string("/usr/share/zoneinfo/") + c.zone);
        const testsupport::ScopedTimeZone zone(c.zone);
        std::string date, time;
        ASSERT_TRUE(FormatIptcDateTime(
            LocalTime(c.year, c.month, c.day, c.hour, c.minute, c.second, c.isdst), date, time));
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(time, c.time);
    }
}

TEST(IptcDateTime, TimeOutsideTheFormsLeavesOutputsAlone)
{
    const testsupport::ScopedTimeZone zone("UTC");
    for (int year : {10000, INT_MAX}) {
        struct tm t = LocalTime(2000, 1, 1, 0, 0, 0, -1);
        t.tm_year = year == INT_MAX ? INT_MAX : year - 1900;
        std::string date = "keep", time = "keep";
        EXPECT_FALSE(FormatIptcDateTime(t, date, time)) << year;
        EXPECT_EQ(date, "keep");
        EXPECT_EQ(time, "keep");
    }
    // One second before 1970 is a time like any other, though mktime returns -1 for it.
    std::string date, time;
    ASSERT_TRUE(FormatIptcDateTime(LocalTime(1969, 12, 31, 23, 59, 59, -1), date, time));
    EXPECT_EQ(date, "19691231");
    EXPECT_EQ(time, "235959+0000");
}

TEST(IptcDateTime, OffsetForm)
{
    const std::pair<long, const char*> cases[] = {
        {0, "+0000"},     {3600, "+0100"},   {19800, "+0530"}, {-12600, "-0330"}, {-36000, "-1000"},
        {50400, "+1400"}, {-43200, "-1200"}, {3599, "+0059"},  {20700, "+0545"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(FormatIptcOffset(seconds), text) << seconds;
}
