// Olympus maker notes: special mode, JPEG quality, macro and digital zoom in words.
#include <cstdint>
#include <string>

#include "main/metadata/exif/ExifData.h"
#include "main/metadata/makernotes/MakerNotes.h"
#include "platform/ByteReader.h"

namespace {

// Rewrites Olympus note values as words. The common loop passes each record to
// ReplaceOlympusValue, which works on the formatted text for quality, macro and zoom but goes back
// to the record's bytes for the special mode, since that combines several stored values.
const TextReplacement kOlympusJpegQuality[] = {{"1", "SQ"}, {"2", "HQ"}, {"3", "SHQ"}};
const TextReplacement kOlympusMacro[] = {{"0", "Off"}, {"1", "On"}};

void ReplaceOlympusValue(const ExifTagRecord& record, bool littleEndian, std::string& text)
{
    switch (record.tag) {
        case 512:
            // The result can be ignored: on false the text still holds the formatted value, which
            // is then what the line shows.
            OlympusSpecialModeText(ExifValueView::Of(record), littleEndian, text);
            break;
        case 513:
            ReplaceText(kOlympusJpegQuality, text);
            break;
        case 514:
            ReplaceText(kOlympusMacro, text);
            break;
        case 516:
            ApplyDigitalZoomRule(text);
            break;
        default:
            break;
    }
}

}  // namespace

bool OlympusSpecialModeText(const ExifValueView& value, bool littleEndian, std::string& text)
{
    // The values are read from the bytes; one that lies beyond them counts as absent.
    if (value.count < 1 || !value.data || value.size < 4) return false;
    platform::ByteReader reader(value.data, value.size, littleEndian);
    const uint32_t mode = reader.U32();
    switch (mode) {
        case 0:
            text = "Normal";
            return true;
        case 2:
            text = "Fast";
            return true;
        case 3:
            break;
        default:
            return false;
    }
    text = "Panorama";
    // The direction is the third 32-bit value, so it needs three declared values and 12 bytes.
    // Without them the text stays plain "Panorama".
    if (value.count > 2 && value.size >= 12) {
        static constexpr const char* kDirections[] = {" (Left to Right)", " (Right to Left)",
                                                      " (Bottom to Top)", " (Top to Bottom)"};
        // The mode took bytes 0 to 3; skipping the second value puts the reader at byte 8.
        reader.Skip(4);
        const uint32_t direction = reader.U32();
        // Directions count from 1 and the array from 0: 3 picks " (Bottom to Top)". The range test
        // keeps 0 from wrapping to a huge index.
        if (direction >= 1 && direction <= 4) text += kDirections[direction - 1];
    }
    return true;
}

void DecodeOlympusNote(const CExifFile& exifFile, MakerNoteSink& sink)
{
    RunCommonLoop(exifFile, sink, ReplaceOlympusValue);
}
