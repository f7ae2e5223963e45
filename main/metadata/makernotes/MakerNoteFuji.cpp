// Fujifilm maker notes: sharpness, white balance, colour, flash, focus and picture modes in
// words.
#include <string>

#include "main/metadata/exif/ExifData.h"
#include "main/metadata/makernotes/MakerNotes.h"

namespace {

// Rewrites the coded values of a Fujifilm note as words. DecodeFujiNote runs the common loop,
// which hands each formatted, trimmed value to ReplaceFujiValue and on to ApplyFujiReplacements,
// where the tag selects a table or, for the flash strength, a unit to append. Values without an
// entry keep their number.
const TextReplacement kFujiSharpness[] = {
    {"1", "Soft"}, {"2", "Soft"}, {"3", "Normal"}, {"4", "Hard"}, {"5", "Hard"}};
const TextReplacement kFujiWhiteBalance[] = {
    {"0", "Auto"},
    {"256", "Daylight"},
    {"512", "Cloudy"},
    {"768", "Daylight Color-fluorescence"},
    {"769", "Daywhite Color-fluorescence"},
    {"770", "White-fluorescence"},
    {"1024", "Incandescence"},
    {"3840", "Custom"},
};
const TextReplacement kFujiNormalHighLow[] = {{"0", "Normal"}, {"256", "High"}, {"512", "Low"}};
const TextReplacement kFujiFlashMode[] = {
    {"0", "Auto"}, {"1", "On"}, {"2", "Off"}, {"3", "Red-eye reduction"}};
const TextReplacement kFujiOffOn[] = {{"0", "Off"}, {"1", "On"}};
const TextReplacement kFujiFocusMode[] = {{"0", "Auto focus"}, {"1", "Manual focus"}};
// Code 3 has no entry, so it is shown as "3".
const TextReplacement kFujiPictureMode[] = {
    {"0", "Auto"},
    {"1", "Portrait"},
    {"2", "Landscape"},
    {"4", "Sports"},
    {"5", "Night scene"},
    {"6", "Program AE"},
    {"256", "Aperture prior AE"},
    {"512", "Shutter prior AE"},
    {"768", "Manual Exposure"},
};

// Passes on only the tag and the text; these rules need neither the raw bytes nor their byte
// order.
void ReplaceFujiValue(const ExifTagRecord& record, bool, std::string& text)
{
    ApplyFujiReplacements(record.tag, text);
}

}  // namespace

void ApplyFujiReplacements(int tag, std::string& text)
{
    switch (tag) {
        case 4097:
            ReplaceText(kFujiSharpness, text);
            break;
        case 4098:
            ReplaceText(kFujiWhiteBalance, text);
            break;
        case 4099:
        case 4100:
            ReplaceText(kFujiNormalHighLow, text);
            break;
        case 4112:
            ReplaceText(kFujiFlashMode, text);
            break;
        case 4113:
            // This appends instead of replacing, so whatever the text holds gets the unit, and a
            // second call would add it again. It must run once per line, as the common loop does.
            text += " EV";
            break;
        // Six on/off tags share one table: macro, slow sync, bracketing and the blur, focus and
        // exposure warnings.
        case 4128:
        case 4144:
        case 4352:
        case 4864:
        case 4865:
        case 4866:
            ReplaceText(kFujiOffOn, text);
            break;
        case 4129:
            ReplaceText(kFujiFocusMode, text);
            break;
        case 4145:
            ReplaceText(kFujiPictureMode, text);
            break;
        default:
            break;
    }
}

void DecodeFujiNote(const CExifFile& exifFile, MakerNoteSink& sink)
{
    RunCommonLoop(exifFile, sink, ReplaceFujiValue);
}
