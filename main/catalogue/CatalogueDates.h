// Dates in the catalogue's text form: "%Y-%m-%d %H:%M:%S" in local time.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "framework/OleDate.h"

// "Invalid DateTime" for a date that is not valid, "" for a null date.
std::string FormatCatalogueDate(const OleDate& date);
// The date written by FormatCatalogueDate (a date without a time is read as midnight); an empty
// text is a null date, anything else that does not parse an invalid one.
OleDate ParseCatalogueDate(std::string_view text);
// A file's last-write time (seconds since the epoch) in the catalogue's form, local time; ""
// when it cannot be converted.
std::string FormatCatalogueFileTime(std::time_t when);
