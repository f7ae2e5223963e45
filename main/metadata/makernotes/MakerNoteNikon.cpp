// Nikon maker notes of both layouts: the older one with the short header (type 1) and the
// newer one with its own TIFF header (type 3).
#include <cstdio>
#include <string>

#include "main/metadata/exif/ExifData.h"
#include "main/metadata/makernotes/MakerNotes.h"

namespace {

// Rewrites values of the two Nikon note layouts. Both decoders use RunCommonLoop and differ in the
// replacer they pass: type 1 looks most of its codes up in tables, while type 3 adjusts only the
// ISO setting and the digital zoom. The layouts number their tags differently, so the replacers
// are not interchangeable.
const TextReplacement kNikonQuality[] = {{"1", "VGA Basic"},   {"2", "VGA Normal"},
                                         {"3", "VGA Fine"},    {"4", "SXGA Basic"},
                                         {"5", "SXGA Normal"}, {"6", "SXGA Fine"}};
const TextReplacement kNikonColorMode[] = {{"1", "Color"}, {"2", "Monochrome"}};
const TextReplacement kNikonImageAdjustment[] = {
    {"0", "Normal"}, {"1", "Bright+"}, {"2", "Bright-"}, {"3", "Contrast+"}, {"4", "Contrast-"}};
// The codes do not rise with the sensitivity and leave gaps; "1" and "3" stay as numbers.
const TextReplacement kNikonCcdSensitivity[] = {
    {"0", "ISO 80"}, {"2", "ISO 160"}, {"4", "ISO 320"}, {"5", "ISO 100"}};
const TextReplacement kNikonWhiteBalance[] = {
    {"0", "Auto"},         {"1", "Preset"}, {"2", "Daylight"},  {"3", "Incandescence"},
    {"4", "Fluorescence"}, {"5", "Cloudy"}, {"6", "SpeedLight"}};
const TextReplacement kNikonOffOn[] = {{"0", "Off"}, {"1", "On"}};

void ReplaceNikon1Value(const ExifTagRecord& record, bool, std::string& text)
{
    ApplyNikon1Replacements(record.tag, text);
}

void ReplaceNikon3Value(const ExifTagRecord& record, bool, std::string& text)
{
    // Tag 2 is the ISO setting and 134 the digital zoom; the zoom follows the same rule as tag 10
    // of type 1.
    if (record.tag == 2)
        ApplyNikonIsoSetting(text);
    else if (record.tag == 134)
        ApplyDigitalZoomRule(text);
}

}  // namespace

void ApplyNikon1Replacements(int tag, std::string& text)
{
    switch (tag) {
        case 3:
            ReplaceText(kNikonQuality, text);
            break;
        case 4:
            ReplaceText(kNikonColorMode, text);
            break;
        case 5:
            ReplaceText(kNikonImageAdjustment, text);
            break;
        case 6:
            ReplaceText(kNikonCcdSensitivity, text);
            break;
        case 7:
            ReplaceText(kNikonWhiteBalance, text);
            break;
        case 10:
            ApplyDigitalZoomRule(text);
            break;
        case 11:
            ReplaceText(kNikonOffOn, text);
            break;
        default:
            break;
    }
}

void ApplyNikonIsoSetting(std::string& text)
{
    int iso = 0;
    // The text must begin with a literal 0: "0 / 200" becomes "200", while "1 / 200" converts
    // nothing and stays. Blanks in the pattern match any run of whitespace, even none, so "0/200"
    // is accepted too.
    if (std::sscanf(text.c_str(), "0 / %d", &iso) == 1) text = std::to_string(iso);
}

void DecodeNikon1Note(const CExifFile& exifFile, MakerNoteSink& sink)
{
    RunCommonLoop(exifFile, sink, ReplaceNikon1Value);
}

// Also reached when DecodeMakerNote recognises the layout only by the camera make.
void DecodeNikon3Note(const CExifFile& exifFile, MakerNoteSink& sink)
{
    RunCommonLoop(exifFile, sink, ReplaceNikon3Value);
}
