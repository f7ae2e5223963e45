// Turns the parsed EXIF block of one file into the display lines of a shooting-data summary:
// tag names from fixed tables, value texts by TIFF type with the EXIF enumerations spelled out,
// and the maker note decoded by the maker's decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "main/metadata/ExifInfo.h"

class CExifFile;
struct ExifTagRecord;

// Maker kinds of the formatter: the reader's maker-note layouts (1, 2, 3, 5) and the kinds the
// dispatch guesses from the camera make (4, 6).
enum ExifMakerKind : int32_t
{
    MAKER_NONE = 0,
    MAKER_OLYMPUS = 1,
    MAKER_NIKON1 = 2,
    MAKER_NIKON3 = 3,
    MAKER_CASIO = 4,
    MAKER_FUJI = 5,
    MAKER_CANON = 6,
};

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

class ExifFormatter
{
public:
    ExifFormatter(const CExifFile& exifFile, bool hideUnknownTags);

    // Appends every display line of the block to the summary: IFD0, EXIF, IFD1, maker note.
    void BuildLines(CExifInfo& summary);
    // Appends one line and returns it; for a hidden tag the scratch line comes back instead,
    // so callers may always write into the result (only until the next AddLine).
    ExifTagInfo& AddLine(CExifInfo& summary, int tag, int ifd, const std::string& value);
    // Empty for an unknown tag when unknown tags are hidden, else "Unknown (0x%04x)".
    std::string GetTagName(int tag, int ifd) const;

    static std::string FormatValue(const ExifTagRecord& record, bool littleEndian);
    static std::string FormatValue(const ExifValueView& value, bool littleEndian);
    // The elements of one type read from the value (at most `count`, never past its bytes),
    // each printed with `format` and joined by " / "; rationals print as n alone when d is 1,
    // else as n/d.
    static std::string FormatValueList(const ExifValueView& value, bool littleEndian,
                                       ExifElementKind kind, const char* format);

    // The maker-note dispatch and the decoders (kept in the MakerNote*.cpp files).
    void DecodeMakerNote(CExifInfo& summary);
    void DecodeOlympusNote(CExifInfo& summary);
    void DecodeNikon1Note(CExifInfo& summary);
    void DecodeNikon3Note(CExifInfo& summary);
    void DecodeCasioNote(CExifInfo& summary);
    void DecodeFujiNote(CExifInfo& summary);
    void DecodeCanonNote(CExifInfo& summary);

    int MakerKind() const { return makerKind; }

    // "%g" (six significant digits) with '.' as the decimal point whatever the locale.
    static std::string FormatG(double value);

private:
    // Replaces a maker-note line's value; the text is the trimmed formatted value.
    using Replacer = void (*)(const ExifTagRecord& record, bool littleEndian, std::string& text);
    // One line per maker-note tag, value formatted in the note's byte order and trimmed, then
    // handed to the replacer (none for the generic listing).
    void RunCommonLoop(CExifInfo& summary, Replacer replacer);

    ExifTagInfo scratch;
    const CExifFile& exifFile;
    bool hideUnknownTags;
    int32_t makerKind;
};

// Name tables: tag number to display name; null when the table does not know the tag.
const char* ExifIfd0TagName(int tag);
const char* ExifExifTagName(int tag);
const char* ExifIfd1TagName(int tag);
// The maker-note table of a maker kind 1 to 6; null for another kind or an unknown tag.
const char* MakerNoteTagName(int makerKind, int tag);
