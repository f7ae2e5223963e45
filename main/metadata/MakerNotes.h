// Shared pieces of the maker-note decoders: name and value tables, the value replacements that
// turn a maker's codes into words, and the per-maker value rules that work on a tag's bytes.
// The decoders themselves are members of ExifFormatter (MakerNote*.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

struct ExifValueView;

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

// A value text to replace by a word, compared exactly.
struct TextReplacement
{
    const char* from;
    const char* to;
};

const char* LookupTagName(std::span<const TagName> table, int tag);
const char* LookupValueText(std::span<const ValueText> table, int64_t value);
// Replaces `text` by the word of the first entry whose text equals it; true when one did.
bool ReplaceText(std::span<const TextReplacement> table, std::string& text);

// The digital-zoom rule of the Olympus and Nikon notes: "n/d" with n != d, both non-zero,
// reads "x %g" of n / d; any other pair reads "Off"; a text without two numbers stays.
void ApplyDigitalZoomRule(std::string& text);

// Value rules that read the tag's bytes (maker-note byte order), never past them.
// Olympus SpecialMode: "Normal", "Fast", "Panorama" with its direction; false when the first
// value is absent or not one of those modes (the text then stays).
bool OlympusSpecialModeText(const ExifValueView& value, bool littleEndian, std::string& text);
// Nikon (type 3) ISOSetting "0 / 200" reads 200; other texts stay.
void ApplyNikonIsoSetting(std::string& text);

// The Canon note's arrays decoded element by element: (synthetic tag, value text) pairs.
struct CanonLine
{
    int tag;
    std::string value;
};
// Camera settings (note tag 1): elements 1 .. count-1 as tags 256 + i.
std::vector<CanonLine> DecodeCanonCameraSettings(const ExifValueView& value, bool littleEndian);
// Shot information (note tag 4): elements 1 .. count-1 as tags 1024 + i.
std::vector<CanonLine> DecodeCanonShotInfo(const ExifValueView& value, bool littleEndian);
// Image number (note tag 8) "%03d-%04d" and camera serial number (note tag 12); false with
// fewer than four data bytes.
bool CanonImageNumberText(const ExifValueView& value, bool littleEndian, std::string& text);
bool CanonSerialNumberText(const ExifValueView& value, bool littleEndian, std::string& text);

// The value replacements of one maker's note; nothing happens for tags it does not decode.
void ApplyNikon1Replacements(int tag, std::string& text);
void ApplyCasioReplacements(int tag, std::string& text);
void ApplyFujiReplacements(int tag, std::string& text);

// Fuzzing entry point: the bytes become the maker-note records of a block (each record a tag,
// a type, a claimed count and its bytes) and every maker's decoder lists them. Always 0.
int FuzzMakerNotes(const uint8_t* data, size_t size);
