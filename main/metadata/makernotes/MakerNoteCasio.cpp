// Casio maker notes: recording mode, quality, focus, flash and picture settings in words.
#include <string>

#include "main/metadata/exif/ExifData.h"
#include "main/metadata/makernotes/MakerNotes.h"

namespace {

// Rewrites the coded values of a Casio note as words. DecodeCasioNote leaves the walk over the
// records to RunCommonLoop, which formats and trims each value and then calls ReplaceCasioValue;
// that passes the tag and text to ApplyCasioReplacements, where the tag picks a table. The keys
// are strings because the comparison is made on the formatted text, not on the stored bytes.
const TextReplacement kCasioRecordingMode[] = {{"1", "Single Shutter"},
                                               {"2", "Panorama"},
                                               {"3", "Night Scene"},
                                               {"4", "Portrait"},
                                               {"5", "Landscape"}};
const TextReplacement kCasioQuality[] = {{"1", "Economy"}, {"2", "Normal"}, {"3", "Fine"}};
const TextReplacement kCasioFocusingMode[] = {
    {"2", "Macro"}, {"3", "Auto Focus"}, {"4", "Manual Focus"}, {"5", "Infinity"}};
const TextReplacement kCasioFlashMode[] = {
    {"1", "Auto"}, {"2", "On"}, {"3", "Off"}, {"4", "Red-eye Reduction"}};
// The codes have gaps: a value of "12" matches nothing and is shown as the number.
const TextReplacement kCasioFlashIntensity[] = {{"11", "Weak"}, {"13", "Normal"}, {"15", "Strong"}};
// Tag 7, the note's white balance, carries these codes; tag 6 is the object distance in
// millimetres and keeps its number.
const TextReplacement kCasioWhiteBalance[] = {{"1", "Auto"},     {"2", "Tungsten"},
                                              {"3", "Daylight"}, {"4", "Fluorescent"},
                                              {"5", "Shade"},    {"129", "Manual"}};
const TextReplacement kCasioDigitalZoom[] = {{"65536", "Off"}, {"65537", "x2"}};
const TextReplacement kCasioSharpness[] = {{"0", "Normal"}, {"1", "Soft"}, {"2", "Hard"}};
const TextReplacement kCasioLowHigh[] = {{"0", "Normal"}, {"1", "Low"}, {"2", "High"}};

// Fits the replacer signature that RunCommonLoop expects. The byte order is not needed, since the
// value has already been formatted.
void ReplaceCasioValue(const ExifTagRecord& record, bool, std::string& text)
{
    ApplyCasioReplacements(record.tag, text);
}

}  // namespace

// The text must arrive trimmed, because a key such as "1" does not match "1 ". A code missing from
// its table leaves the text unchanged, and the result of ReplaceText is not needed.
void ApplyCasioReplacements(int tag, std::string& text)
{
    switch (tag) {
        case 1:
            ReplaceText(kCasioRecordingMode, text);
            break;
        case 2:
            ReplaceText(kCasioQuality, text);
            break;
        case 3:
            ReplaceText(kCasioFocusingMode, text);
            break;
        case 4:
            ReplaceText(kCasioFlashMode, text);
            break;
        case 5:
            ReplaceText(kCasioFlashIntensity, text);
            break;
        case 7:
            ReplaceText(kCasioWhiteBalance, text);
            break;
        case 10:
            ReplaceText(kCasioDigitalZoom, text);
            break;
        case 11:
            ReplaceText(kCasioSharpness, text);
            break;
        // Contrast and saturation share one table. Sharpness above uses the same codes 0 to 2 but
        // different words, so it cannot join them.
        case 12:
        case 13:
            ReplaceText(kCasioLowHigh, text);
            break;
        // Tags with plain numbers, such as the object distance (6), keep their formatted text.
        default:
            break;
    }
}

void DecodeCasioNote(const CExifFile& exifFile, MakerNoteSink& sink)
{
    RunCommonLoop(exifFile, sink, ReplaceCasioValue);
}
