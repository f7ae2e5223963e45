// The work of the shooting-date changer without its window: the wall-clock arithmetic of a
// date shift, local dates turned into file times by the real zone rules, the reading of a
// picture's shooting date, and the change of one file's EXIF dates and file times.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "main/metadata/exif/ExifHelpers.h"

// Which dates the change writes and how the target date is found.
struct DateChangeOptions
{
    enum Mode
    {
        ShiftByDifference = 0,  // every date a picture has moves by the same amount
        SetToNewDate = 1,       // every date asked for becomes the new date, absent ones too
    };
    int mode = ShiftByDifference;
    bool setCreationTime = true;
    bool setModificationTime = true;
    bool setDateTimeOriginal = true;
    bool setDateTimeDigitized = true;
    bool setDateTime = true;

    bool WritesExif() const { return setDateTime || setDateTimeOriginal || setDateTimeDigitized; }
};

// Seconds of wall-clock time between two valid dates (later minus earlier is positive). EXIF
// dates carry no zone, so a shift keeps the clock reading and ignores daylight saving.
int64_t WallClockDifference(const ExifDateTime& from, const ExifDateTime& to);
// The date seconds later on the wall clock; invalid when the input is invalid or the result
// leaves the years 100 to 9999.
ExifDateTime AddWallClockSeconds(const ExifDateTime& date, int64_t seconds);

// The moment a local date shows, by the zone rules in force on that date (the offset of the
// value itself, daylight saving included); false for an invalid date or one the system cannot
// convert. A clock reading skipped by a spring change lands one hour later, as the system
// normalises it.
bool LocalDateToTime(const ExifDateTime& date, std::time_t& when);
// The local date of a moment; invalid when the system cannot convert it.
ExifDateTime TimeToLocalDate(std::time_t when);

// The date a picture was taken: its EXIF capture date (through the ".thm" companion for raw
// and movie files), else the file's creation time (its modification time when the creation
// time is the cameras' default 1980-01-01 00:00:00). False, date invalid, when neither could
// be read. Uses the application's shared reader when one is linked in.
bool ReadShootingDate(const std::string& path, ExifDateTime& date);

// What happened to one file.
struct DateChangeFileResult
{
    enum Outcome
    {
        Skipped,      // the file could not be examined; nothing was touched
        Changed,      // the EXIF dates (when asked for) and the file times were written
        TimesOnly,    // no EXIF date to write (no EXIF, read-only EXIF, or a shift of a
                      // picture without dates); only file times changed
        ExifFailed,   // the EXIF could not be written; the picture is as it was
        TimesFailed,  // the EXIF is written, but the file times could not be set
    };
    Outcome outcome = Skipped;
    bool exifWritten = false;
    // With ExifFailed: why the write failed (an errno value), 0 when the file refused it; with
    // Skipped: why the file could not be examined, 0 when the system gave no reason.
    int error = 0;
};

// Changes the files of one run: the difference (or the new date) is fixed at construction.
class CShootingDateChange
{
public:
    // reference: the date a picture shows now; newDate: the date it should show.
    CShootingDateChange(const DateChangeOptions& options, const ExifDateTime& reference,
                        const ExifDateTime& newDate);

    // The date the file gets from its current shooting date; invalid when there is none.
    ExifDateTime TargetFor(const ExifDateTime& current) const;
    // Changes one file's EXIF dates and file times.
    DateChangeFileResult ChangeFile(const std::string& path) const;

private:
    DateChangeOptions m_options;
    ExifDateTime m_newDate;
    int64_t m_difference = 0;
};
