// The display text of one EXIF tag value, by TIFF type, with the EXIF enumerations spelled out
// and rationals reduced to readable numbers with units; the same formatter serves the summary
// of the standard directories and every maker-note decoder. Plus the small lookup tables both
// use to name tags and to turn coded values into words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "main/metadata/exif/ExifData.h"

// One tag value as the formatter reads it: number, TIFF type, directory, count and the bytes
// the block holds in its byte order. Every element read is bounded by `size`.
struct ExifValueView
{
    int tag = 0;
    int type = 0;
    int ifd = 0;
    int64_t count = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;

    static ExifValueView Of(const ExifTagRecord& record);
};

// Element formats of FormatValueList.
enum class ExifElementKind
{
    U8,
    U16,
    U32,
    S8,
    S16,
    S32,
    URational,
    SRational,
};

struct TagName
{
    int tag;
    const char* name;
};

struct ValueText
{
    int64_t value;
    const char* text;
};

// The entry's name or text; null when the table does not hold that number.
const char* LookupTagName(std::span<const TagName> table, int tag);
const char* LookupValueText(std::span<const ValueText> table, int64_t value);

class ExifValueFormat
{
public:
    // The value text of one tag; the directory (record.ifd, or view.ifd) selects the
    // enumerations and units of the standard directories, so a maker-note value (directory 3)
    // prints plainly.
    static std::string FormatValue(const ExifTagRecord& record, bool littleEndian);
    static std::string FormatValue(const ExifValueView& value, bool littleEndian);
    // The elements of one type read from the value (at most `count`, never past its bytes),
    // each printed with `format` and joined by " / "; rationals print as n alone when d is 1,
    // else as n/d.
    static std::string FormatValueList(const ExifValueView& value, bool littleEndian,
                                       ExifElementKind kind, const char* format);
};
