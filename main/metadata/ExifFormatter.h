// Turns the parsed EXIF block of one file into the display lines of a shooting-data summary:
// tag names from fixed tables, value texts by TIFF type with the EXIF enumerations spelled out,
// and the maker note decoded by the maker's decoder.
#pragma once

#include <cstdint>
#include <string>

#include "main/metadata/ExifInfo.h"
#include "main/metadata/exif/ExifValueFormat.h"
#include "main/metadata/makernotes/MakerNotes.h"

class CExifFile;

class ExifFormatter
{
public:
    ExifFormatter(const CExifFile& exifFile, bool hideUnknownTags);

    // Appends every display line of the block to the summary: IFD0, EXIF, IFD1, maker note.
    void BuildLines(CExifInfo& summary);
    // Appends one line and returns it; for a hidden tag the scratch line comes back instead,
    // so callers may always write into the result (only until the next AddLine).
    ExifTagInfo& AddLine(CExifInfo& summary, int tag, int ifd, std::string value);
    // Empty for an unknown tag when unknown tags are hidden, else "Unknown (0x%04x)".
    std::string GetTagName(int tag, int ifd) const;

    // The maker-note lines, by the decoder the maker kind or the camera make selects.
    void DecodeMakerNote(CExifInfo& summary);

    int MakerKind() const { return makerKind; }

private:
    // The sink through which the maker-note decoders add their lines to a summary.
    class NoteLines;

    ExifTagInfo scratch;
    const CExifFile& exifFile;
    bool hideUnknownTags;
    int32_t makerKind;
};

// Name tables: tag number to display name; null when the table does not know the tag.
const char* ExifIfd0TagName(int tag);
const char* ExifExifTagName(int tag);
const char* ExifIfd1TagName(int tag);
