// Maker-note dispatch, the makers' name tables and the rules several decoders share.
#include "main/metadata/makernotes/MakerNotes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/StringUtils.h"
#include "framework/TiffTags.h"
#include "main/metadata/exif/ExifData.h"
#include "main/metadata/exif/ExifFile.h"

namespace {

// Chooses the decoder for a maker note and supplies what the decoders share. DecodeMakerNote goes
// by the given kind, or else by the camera make, and the chosen decoder adds its lines to the
// sink, in most cases through RunCommonLoop with its own replacer. The name tables are reached
// through MakerNoteTagName, so the kind and the tag numbers a decoder emits must belong to the
// same table.
const TagName kOlympusNames[] = {
    {512, "SpecialMode"},     {513, "JpegQual"}, {514, "Macro"},    {516, "DigitalZoom"},
    {519, "SoftwareRelease"}, {520, "PictInfo"}, {521, "CameraID"},
};

const TagName kNikon1Names[] = {
    {3, "Quality"},      {4, "ColorMode"}, {5, "ImageAdjustment"}, {6, "CCDSensitivity"},
    {7, "WhiteBalance"}, {8, "Focus"},     {10, "DigitalZoom"},    {11, "Converter"},
};

// The numbers overlap with type 1 but mean other things: 3 is Quality there and ColorMode here. A
// wrong kind therefore gives wrong names, not missing ones.
const TagName kNikon3Names[] = {
    {2, "ISOSetting"},        {3, "ColorMode"},         {4, "Quality"},
    {5, "WhiteBalance"},      {6, "ImageSharpening"},   {7, "FocusMode"},
    {8, "FlashSetting"},      {15, "ISOSelection"},     {16, "DataDump"},
    {128, "ImageAdjustment"}, {130, "Adapter"},         {133, "ManualFocusDistance"},
    {134, "DigitalZoom"},     {136, "AFFocusPosition"},
};

const TagName kCasioNames[] = {
    {1, "RecordingMode"},  {2, "Quality"},        {3, "FocusingMode"}, {4, "Flash Mode"},
    {5, "FlashIntensity"}, {6, "ObjectDistance"}, {7, "WhiteBalance"}, {10, "DigitalZoom"},
    {11, "Sharpness"},     {12, "Contrast"},      {13, "Saturation"},  {20, "CCD Sensitivity"},
};

const TagName kFujiNames[] = {
    {0, "Version"},        {4096, "Quality"},     {4097, "Sharpness"},    {4098, "WhiteBalance"},
    {4099, "Color"},       {4100, "Tone"},        {4112, "FlashMode"},    {4113, "FlashStrength"},
    {4128, "Macro"},       {4129, "Focusmode"},   {4144, "SlowSync"},     {4145, "PictureMode"},
    {4352, "Bracketting"}, {4864, "BlurWarning"}, {4865, "FocusWarning"}, {4866, "AEWarning"},
};

// Camera-settings elements are 256 + i, shot-information elements 1024 + i, other note tags
// their number times 256.
const TagName kCanonNames[] = {
    {257, "MacroMode"},       {258, "Self-timer"},          {259, "ImageQuality"},
    {260, "FlashMode"},       {261, "ContinuousDriveMode"}, {263, "FocusMode"},
    {266, "ImageSize"},       {267, "EasyShootingMode"},    {268, "DigitalZoom"},
    {269, "Contrast"},        {270, "Saturation"},          {272, "ISO"},
    {273, "MeteringMode"},    {274, "FocusDistance[m]"},    {275, "AFPointSelected"},
    {276, "ExposureMode"},    {279, "LongFocalLength"},     {280, "ShortFocalLength"},
    {281, "FocalUnitsPerMm"}, {284, "FlashActivity"},       {285, "FlashDetails"},
    {288, "FocusMode"},       {1031, "WhiteBalance"},       {1033, "SequenceNumber"},
    {1038, "AFPointUsed"},    {1039, "FlashBias"},          {1043, "SubjectDistance"},
    {1536, "ImageType"},      {1792, "FirmwareVersion"},    {2048, "ImageNumber"},
    {2304, "OwnerName"},      {3072, "CameraSerialNumber"},
};

}  // namespace

// For Canon the tag is the synthetic number that DecodeCanonNote emits, not the one stored in the
// note.
const char* MakerNoteTagName(int makerKind, int tag)
{
    switch (makerKind) {
        case MAKER_OLYMPUS:
            return LookupTagName(kOlympusNames, tag);
        case MAKER_NIKON1:
            return LookupTagName(kNikon1Names, tag);
        case MAKER_NIKON3:
            return LookupTagName(kNikon3Names, tag);
        case MAKER_CASIO:
            return LookupTagName(kCasioNames, tag);
        case MAKER_FUJI:
            return LookupTagName(kFujiNames, tag);
        case MAKER_CANON:
            return LookupTagName(kCanonNames, tag);
        default:
            return nullptr;
    }
}

bool ReplaceText(std::span<const TextReplacement> table, std::string& text)
{
    // Stops at the first match, so a word just written is not compared with later entries.
    for (const TextReplacement& entry : table) {
        if (text == entry.from) {
            text = entry.to;
            return true;
        }
    }
    return false;
}

void ApplyDigitalZoomRule(std::string& text)
{
    int n = 0;
    int d = 0;
    if (std::sscanf(text.c_str(), "%d/%d", &n, &d) != 2) return;
    // "15/10" reads "x 1.5"; the casts keep the fraction that integer division would drop. Equal
    // numbers mean no magnification, and the zero tests also keep the division defined.
    if (n != d && n != 0 && d != 0)
        text = "x " + FormatG(static_cast<float>(n) / static_cast<float>(d));
    else
        text = "Off";
}

void DecodeMakerNote(const CExifFile& exifFile, int makerKind, MakerNoteSink& sink)
{
    // These kinds are decoded at once, without SetMakerKind, as the caller already knows them.
    // MAKER_CASIO and MAKER_CANON have no case here, so even when passed in they depend on the
    // make below.
    switch (makerKind) {
        case MAKER_OLYMPUS:
            DecodeOlympusNote(exifFile, sink);
            return;
        case MAKER_NIKON1:
            DecodeNikon1Note(exifFile, sink);
            return;
        case MAKER_NIKON3:
            DecodeNikon3Note(exifFile, sink);
            return;
        case MAKER_FUJI:
            DecodeFujiNote(exifFile, sink);
            return;
        default:
            break;
    }
    // Canon, Casio and newer Nikon notes carry no header of their own: the camera make tells.
    if (const ExifTagRecord* make = exifFile.FindTag(0, tifftags::kTagMake).second) {
        // The make lies outside the note, so it is formatted in the file's byte order, which may
        // differ from makerNoteLittleEndian. Lower-casing lets the searches below ignore how the
        // camera writes its name.
        const std::string text =
            ToLowerCopy(ExifValueFormat::FormatValue(*make, exifFile.littleEndian));
        if (ContainsString(text, "canon")) {
            // The kind must be set before the decoder runs, because the sink names lines from the
            // table of its current kind.
            sink.SetMakerKind(MAKER_CANON);
            DecodeCanonNote(exifFile, sink);
            return;
        }
        if (ContainsString(text, "casio")) {
            sink.SetMakerKind(MAKER_CASIO);
            DecodeCasioNote(exifFile, sink);
            return;
        }
        if (ContainsString(text, "nikon")) {
            sink.SetMakerKind(MAKER_NIKON3);
            DecodeNikon3Note(exifFile, sink);
            return;
        }
    }
    // Reached when there is no make or none of the three names occurs in it; without a replacer
    // the values stay as formatted.
    RunCommonLoop(exifFile, sink, nullptr);
}

void RunCommonLoop(const CExifFile& exifFile, MakerNoteSink& sink, MakerNoteReplacer replacer)
{
    const bool le = exifFile.makerNoteLittleEndian;
    for (const auto& record : exifFile.makerNote) {
        // The line is added with a placeholder and then filled through the returned reference.
        // That reference may be a scratch text that lasts only until the next AddLine, so it must
        // not be kept beyond this pass.
        std::string& value = sink.AddLine(record->tag, "Unknown");
        // Trimming has to come before the replacer, whose tables compare the whole text exactly.
        value = Trim(ExifValueFormat::FormatValue(*record, le));
        if (replacer) replacer(*record, le, value);
    }
}
