// Fast EXIF paths for callers that need one fact from many files (the Orientation, read or
// rewritten in place; the capture date), and the parsers of EXIF rational and date texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// A calendar date and time of day with a valid flag; the stand-in for the OLE date value of
// the callers (ToOleDate gives days since 1899-12-30).
struct ExifDateTime
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool valid = false;

    // Valid when the date exists in the (proleptic Gregorian) calendar, the year lies in 100
    // to 9999 and the time of day is in range.
    static ExifDateTime Make(int year, int month, int day, int hour, int minute, int second);
    double ToOleDate() const;
    // "%Y:%m:%d %H:%M:%S"; empty when invalid.
    std::string ToExifText() const;
};

// orientation 0 on entry: reads IFD0's Orientation (1 to 8) into it. 1 to 8: writes that
// value over the file's existing Orientation entry (ten bytes, nothing else). False, with the
// file untouched, when there is no such entry or the header is not as expected.
bool OrientationInPlace(const std::string& path, int& orientation);
// IFD0's Orientation from a file's first bytes (a JPEG's EXIF segment or a TIFF header): true
// when its first directory lies whole in them, with orientation 0 when it has no such entry
// (or an invalid one), else 1 to 8. False when the bytes cannot tell.
bool OrientationFromHead(const uint8_t* data, size_t size, int& orientation);
// DateTimeOriginal as stored, from the first 2048 bytes or else through a full EXIF read.
bool QuickCaptureDate(const std::string& path, std::string& date);
// "a/b" as a quotient when b is not 0, else the number the text begins with (0 when none).
float ParseRational(const std::string& text);
// Reads six numbers separated by ':', '/' or ' ' as year, month, day, hour, minute, second,
// trying the orders y-m-d, d-m-y, m-d-y and y-d-m until one is a valid date. Locale-free.
bool ParseExifDate(const std::string& text, ExifDateTime& dateTime);

// Position of the first occurrence of pattern (n bytes) in data, or null.
const uint8_t* FindBytes(const uint8_t* data, size_t size, const uint8_t* pattern, size_t n);
// One byte / a big-endian 16-bit number; throw std::runtime_error at end of file.
int ReadByteOrThrow(FILE* file);
int ReadBigEndian16(FILE* file);
// The decimal number from position to the nearest ':', '/' or ' ' (or the end); position
// moves past that separator (or to the end). Always true.
bool NextDateNumber(const std::string& text, size_t& position, int& number);
