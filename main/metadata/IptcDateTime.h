// The IPTC forms of a date and a time of day: "YYYYMMDD" and "HHMMSS" followed by the UTC
// offset that the local time zone has at that moment ("+0100"), taken from the real zone rules
// (daylight-saving changes included).
#pragma once

#include <ctime>
#include <string>

// The local calendar date and time of day, with the zone's offset at that moment, for a
// broken-down local time (tm_isdst -1 lets the zone decide). False, outputs untouched, for a
// time that cannot be represented.
bool FormatIptcDateTime(const struct tm& local, std::string& date, std::string& time);
// The UTC offset east of Greenwich in seconds as the IPTC sign and four digits: +0100, -0530.
std::string FormatIptcOffset(long secondsEast);
