// Casio maker notes: recording mode, quality, focus, flash and picture settings in words.
#include <string>

#include "main/metadata/exif/ExifData.h"
#include "main/metadata/makernotes/MakerNotes.h"

namespace {

const TextReplacement kRecordingMode[] = {{"1", "Single Shutter"},
                                          {"2", "Panorama"},
                                          {"3", "Night Scene"},
                                          {"4", "Portrait"},
                                          {"5", "Landscape"}};
const TextReplacement kQuality[] = {{"1", "Economy"}, {"2", "Normal"}, {"3", "Fine"}};
const TextReplacement kFocusingMode[] = {
    {"2", "Macro"}, {"3", "Auto Focus"}, {"4", "Manual Focus"}, {"5", "Infinity"}};
const TextReplacement kFlashMode[] = {
    {"1", "Auto"}, {"2", "On"}, {"3", "Off"}, {"4", "Red-eye Reduction"}};
const TextReplacement kFlashIntensity[] = {{"11", "Weak"}, {"13", "Normal"}, {"15", "Strong"}};
// Tag 7, the note's white balance, carries these codes; tag 6 is the object distance in
// millimetres and keeps its number.
const TextReplacement kWhiteBalance[] = {{"1", "Auto"},     {"2", "Tungsten"},
                                         {"3", "Daylight"}, {"4", "Fluorescent"},
                                         {"5", "Shade"},    {"129", "Manual"}};
const TextReplacement kDigitalZoom[] = {{"65536", "Off"}, {"65537", "x2"}};
const TextReplacement kSharpness[] = {{"0", "Normal"}, {"1", "Soft"}, {"2", "Hard"}};
const TextReplacement kLowHigh[] = {{"0", "Normal"}, {"1", "Low"}, {"2", "High"}};

void ReplaceCasioValue(const ExifTagRecord& record, bool, std::string& text)
{
    ApplyCasioReplacements(record.tag, text);
}

}  // namespace

void ApplyCasioReplacements(int tag, std::string& text)
{
    switch (tag) {
        case 1:
            ReplaceText(kRecordingMode, text);
            break;
        case 2:
            ReplaceText(kQuality, text);
            break;
        case 3:
            ReplaceText(kFocusingMode, text);
            break;
        case 4:
            ReplaceText(kFlashMode, text);
            break;
        case 5:
            ReplaceText(kFlashIntensity, text);
            break;
        case 7:
            ReplaceText(kWhiteBalance, text);
            break;
        case 10:
            ReplaceText(kDigitalZoom, text);
            break;
        case 11:
            ReplaceText(kSharpness, text);
            break;
        case 12:
        case 13:
            ReplaceText(kLowHigh, text);
            break;
        default:
            break;
    }
}

void DecodeCasioNote(const CExifFile& exifFile, MakerNoteSink& sink)
{
    RunCommonLoop(exifFile, sink, ReplaceCasioValue);
}
