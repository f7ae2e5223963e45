// Canon maker notes: the camera-settings and shot-information arrays unpacked element by
// element into lines of their own, the image and serial numbers, and every other note tag.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "main/metadata/exif/ExifFile.h"
#include "main/metadata/makernotes/MakerNotes.h"
#include "framework/StringUtils.h"
#include "platform/ByteReader.h"

namespace {

// Turns the records of a Canon maker note into display lines. DecodeCanonNote walks the records in
// stored order: tags 1 and 4 hold arrays of 16-bit elements and expand into a line per element,
// tags 8 and 12 yield a single line or none, and other tags are formatted whole. The functions
// share no state; they read through an ExifValueView in the byte order passed in, and the tables
// turn codes into words. Output tags are synthetic, so the offsets 256 and 1024 and the factor 256
// must stay in step with kCanonNames in MakerNotes.cpp.
const ValueText kCanonMacroMode[] = {{1, "On"}, {2, "Off"}};
const ValueText kCanonImageQuality[] = {{2, "Normal"}, {3, "Fine"}, {5, "Superfine"}};
const ValueText kCanonFlashMode[] = {
    {0, "Flash not fired"},
    {1, "Auto"},
    {2, "On"},
    {3, "Red-eye reduction"},
    {4, "Slow synchro"},
    {5, "Auto + red-eye reduction"},
    {6, "On + red-eye reduction"},
    {16, "External flash"},
};
const ValueText kCanonFocusMode[] = {{0, "One-shot"}, {1, "AI Servo"},   {2, "AI Focus"}, {3, "MF"},
                                     {4, "Single"},   {5, "Continuous"}, {6, "MF"}};
const ValueText kCanonImageSize[] = {{0, "Large"}, {1, "Medium"}, {2, "Small"}};
const ValueText kCanonEasyShootingMode[] = {
    {0, "Full Auto"},
    {1, "Manual"},
    {2, "Landscape"},
    {3, "Fast Shutter"},
    {4, "Slow Shutter"},
    {5, "Night"},
    {6, "B&W"},
    {7, "Sepia"},
    {8, "Portrait"},
    {9, "Sports"},
    {10, "Macro / Close-Up"},
    {11, "Pan Focus"},
};
const ValueText kCanonDigitalZoom[] = {{0, "Off"}, {1, "2x"}, {2, "4x"}};
// Elements are read unsigned, so the 16-bit value -1 arrives as 65535 and needs that number as its
// key.
const ValueText kCanonNormalHighLow[] = {{0, "Normal"}, {1, "High"}, {65535, "Low"}};
const ValueText kCanonIso[] = {{0, "0"},    {14, "Auto Hi"}, {15, "Auto"}, {16, "50"},  {17, "100"},
                               {18, "200"}, {19, "400"},     {20, "800"},  {21, "1600"}};
const ValueText kCanonMeteringMode[] = {{3, "Evaluative"}, {4, "Partial"}, {5, "Center-weighted"}};
const ValueText kCanonFocusDistance[] = {
    {0, "Manual"}, {1, "Auto"}, {3, "Close-up (macro)"}, {8, "Locked (pan mode)"}};
const ValueText kCanonAfPointSelected[] = {{12288, "None (MF)"},
                                           {12289, "Auto-selected"},
                                           {12290, "Right"},
                                           {12291, "Center"},
                                           {12292, "Left"}};
const ValueText kCanonExposureMode[] = {{0, "Easy-shooting"}, {1, "Program"}, {2, "Tv-priority"},
                                        {3, "Av-priority"},   {4, "Manual"},  {5, "A-DEP"}};
const ValueText kCanonFlashActivity[] = {{0, "Did not fire"}, {1, "Fired"}};
const ValueText kCanonSingleContinuous[] = {{0, "Single"}, {1, "Continuous"}};

const ValueText kCanonWhiteBalance[] = {{0, "Auto"},     {1, "Sunny"},       {2, "Cloudy"},
                                        {3, "Tungsten"}, {4, "Flourescent"}, {5, "Flash"},
                                        {6, "Custom"}};
// The keys count 1/32 EV, with negative biases in 16-bit two's complement: 65504 is 65536 - 32,
// hence -1 EV. Thirds use the nearby steps 12 and 20 (12 / 32 is 0.375, shown as 0.33). The match
// is exact, so a step between the keys reads "Unknown".
const ValueText kCanonFlashBias[] = {
    {65472, "-2 EV"}, {65484, "-1.67 EV"}, {65488, "-1.50 EV"}, {65492, "-1.33 EV"},
    {65504, "-1 EV"}, {65516, "-0.67 EV"}, {65520, "-0.50 EV"}, {65524, "-0.33 EV"},
    {0, "0 EV"},      {12, "0.33 EV"},     {16, "0.50 EV"},     {20, "0.67 EV"},
    {32, "1 EV"},     {44, "1.33 EV"},     {48, "1.50 EV"},     {52, "1.67 EV"},
    {64, "2 EV"},
};

// The word of a listed value, else "Unknown".
std::string Word(std::span<const ValueText> table, uint32_t v)
{
    const char* text = LookupValueText(table, v);
    return text ? text : "Unknown";
}

// The number of elements that both the count and the bytes hold.
size_t ElementsWithin(const ExifValueView& value)
{
    // The count is what the record declares and may exceed the data, so the smaller limit wins: a
    // count of 46 over 20 bytes gives 10 elements. Halving the size also drops an odd last byte.
    if (value.count <= 0 || !value.data) return 0;
    return std::min<uint64_t>(static_cast<uint64_t>(value.count), value.size / 2);
}

// The 16-bit element at index of a value (0 past its bytes).
uint32_t Element16(const ExifValueView& value, size_t index, bool littleEndian)
{
    // Each call starts a fresh reader, so elements can be read in any order; index 3 starts at
    // byte 6.
    platform::ByteReader reader(value.data, value.size, littleEndian);
    reader.Seek(2 * index);
    return reader.U16();
}

// The caller has already read v from element i. The whole value comes along as well because drive
// mode and focal lengths depend on other elements of the same array.
std::string CameraSettingText(size_t i, uint32_t v, const ExifValueView& value, bool littleEndian,
                              size_t elements)
{
    // Reports a missing element as nullopt, which a plain read could not tell from a stored 0.
    auto element = [&](size_t index) -> std::optional<uint32_t> {
        if (index >= elements) return std::nullopt;
        return Element16(value, index, littleEndian);
    };
    switch (i) {
        case 1:
            return Word(kCanonMacroMode, v);
        case 2:
            // The delay is stored in tenths of a second: 105 reads "10.5 s". Zero stays a bare "0"
            // without the unit.
            return v == 0 ? "0" : FormatG(v / 10.0) + " s";
        case 3:
            return Word(kCanonImageQuality, v);
        case 4:
            return Word(kCanonFlashMode, v);
        case 5:
            // Drive mode 0 covers both single shots and the self-timer; a non-zero delay in
            // element 2 decides. If the array is too short to hold that element, it counts as 0
            // and gives "Single frame".
            if (v == 0) return element(2).value_or(0) != 0 ? "Self-timer" : "Single frame";
            return v == 1 ? "Continuous" : "Unknown";
        case 7:
            return Word(kCanonFocusMode, v);
        case 10:
            return Word(kCanonImageSize, v);
        case 11:
            return Word(kCanonEasyShootingMode, v);
        case 12:
            return Word(kCanonDigitalZoom, v);
        case 13:
        case 14:
        case 15:
            return Word(kCanonNormalHighLow, v);
        case 16:
            // From 16384 upwards the element carries the ISO number itself on top of that offset:
            // 16784 reads "400". This has to come before the table, which knows only the small
            // codes.
            if (v > 16383) return std::to_string(v - 16384);
            return Word(kCanonIso, v);
        case 17:
            return Word(kCanonMeteringMode, v);
        case 18:
            return Word(kCanonFocusDistance, v);
        case 19:
            return Word(kCanonAfPointSelected, v);
        case 20:
            return Word(kCanonExposureMode, v);
        case 23:
        case 24: {
            // Millimetres need the focal units per millimetre (element 25); without them, or
            // with zero units, the raw units are shown.
            const std::optional<uint32_t> units = element(25);
            // Testing for zero keeps the division defined, and the cast keeps the fraction: 173
            // units at 32 per millimetre give 5.40625, not 5.
            if (value.count >= 25 && units && *units != 0)
                return FormatG(static_cast<double>(v) / *units) + " mm";
            return std::to_string(v) + " focal units";
        }
        case 28:
            return Word(kCanonFlashActivity, v);
        case 29:
            // Several bits can be set at once, but only the first match in this order is shown:
            // 0x4010 reads "External E-TTL" and its 0x10 goes unreported. Reordering the tests
            // changes the text for such values.
            if (v & 0x4000) return "External E-TTL";
            if (v & 0x2000) return "Internal flash";
            if (v & 0x800) return "FP Sync used";
            if (v & 0x80) return "2nd curtain sync used";
            if (v & 0x10) return "FP Sync enabled";
            return "Unknown";
        case 32:
            return Word(kCanonSingleContinuous, v);
        default:
            return std::to_string(v);
    }
}

// No entry here depends on another element, so the index and the value are enough. Elements
// without a table are printed unsigned, so a stored -1 appears as 65535.
std::string ShotInfoText(size_t i, uint32_t v)
{
    switch (i) {
        case 7:
            return Word(kCanonWhiteBalance, v);
        case 15:
            return Word(kCanonFlashBias, v);
        default:
            return std::to_string(v);
    }
}

}  // namespace

std::vector<CanonLine> DecodeCanonCameraSettings(const ExifValueView& value, bool littleEndian)
{
    std::vector<CanonLine> lines;
    const size_t elements = ElementsWithin(value);
    // Element 0 holds the array's byte length, not a setting.
    for (size_t i = 1; i < elements; ++i) {
        const uint32_t v = Element16(value, i, littleEndian);
        // The index is kept in the tag, so element 7 becomes 263, which kCanonNames calls
        // FocusMode. The element count goes along to bound lookups of neighbouring elements.
        lines.push_back(
            {256 + static_cast<int>(i), CameraSettingText(i, v, value, littleEndian, elements)});
    }
    return lines;
}

std::vector<CanonLine> DecodeCanonShotInfo(const ExifValueView& value, bool littleEndian)
{
    std::vector<CanonLine> lines;
    const size_t elements = ElementsWithin(value);
    // As with the camera settings, element 0 gets no line. An array with fewer than two elements
    // therefore gives an empty result.
    for (size_t i = 1; i < elements; ++i) {
        const uint32_t v = Element16(value, i, littleEndian);
        // Element 7 becomes tag 1031, clear of camera-settings element 7 at 263.
        lines.push_back({1024 + static_cast<int>(i), ShotInfoText(i, v)});
    }
    return lines;
}

bool CanonImageNumberText(const ExifValueView& value, bool littleEndian, std::string& text)
{
    // On failure the text is left as it was, and DecodeCanonNote then adds no line.
    if (!value.data || value.size < 4) return false;
    const uint32_t v = platform::ByteReader(value.data, value.size, littleEndian).U32();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%03u-%04u", v / 1000, v % 1000);
    text = buffer;
    return true;
}

bool CanonSerialNumberText(const ExifValueView& value, bool littleEndian, std::string& text)
{
    if (!value.data || value.size < 4) return false;
    const uint32_t v = platform::ByteReader(value.data, value.size, littleEndian).U32();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04X%05u", (v >> 8) & 0xFF, v & 0xFF);
    text = buffer;
    return true;
}

void DecodeCanonNote(const CExifFile& exifFile, MakerNoteSink& sink)
{
    const bool le = exifFile.makerNoteLittleEndian;
    for (const auto& record : exifFile.makerNote) {
        const ExifValueView value = ExifValueView::Of(*record);
        std::string text;
        switch (record->tag) {
            case 1:
                // The range-for keeps the returned vector alive for the whole loop, so the
                // references into it stay valid while the sink takes each line.
                for (const CanonLine& line : DecodeCanonCameraSettings(value, le))
                    sink.AddLine(line.tag, line.value);
                break;
            case 4:
                for (const CanonLine& line : DecodeCanonShotInfo(value, le))
                    sink.AddLine(line.tag, line.value);
                break;
            case 8:
                // 2048 is 8 * 256, the same numbering the default case uses; 3072 below is
                // likewise 12 * 256.
                if (CanonImageNumberText(value, le, text)) sink.AddLine(2048, text);
                break;
            case 12:
                if (CanonSerialNumberText(value, le, text)) sink.AddLine(3072, text);
                break;
            default:
                // Tag 6, for example, is listed as 1536. Unlike RunCommonLoop, this path does not
                // trim the formatted value.
                sink.AddLine(record->tag * 256, ExifValueFormat::FormatValue(*record, le));
                break;
        }
    }
}
