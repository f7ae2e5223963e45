// The maker-note decoders: the dispatch that picks a maker's decoder, the decoders of Olympus,
// Nikon, Casio, Fuji and Canon notes, and their name and value tables. The decoders hand each
// display line to a sink that the summary being built provides.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "main/metadata/exif/ExifValueFormat.h"

class CExifFile;

// Maker kinds of the decoders: the reader's maker-note layouts (1, 2, 3, 5) and the kinds the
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

// Where the decoders put the maker-note lines (directory 3). The lines are named from the name
// table of the current maker kind, which the dispatch sets before the first line when it
// guesses the kind from the camera make.
class MakerNoteSink
{
public:
    virtual ~MakerNoteSink() = default;
    virtual void SetMakerKind(int makerKind) = 0;
    // Appends one line and returns its value text for the decoder to rewrite; for a hidden tag
    // a scratch text comes back instead (valid until the next AddLine).
    virtual std::string& AddLine(int tag, const std::string& value) = 0;
};

// The maker-note dispatch: the decoder of the given kind (1, 2, 3 or 5); for any other kind
// the camera make of IFD0 chooses Canon, Casio or the newer Nikon layout; with none of these
// every note tag gets a plain line.
void DecodeMakerNote(const CExifFile& exifFile, int makerKind, MakerNoteSink& sink);
// The decoders of each maker, over the block's maker-note records in the note's byte order.
void DecodeOlympusNote(const CExifFile& exifFile, MakerNoteSink& sink);
void DecodeNikon1Note(const CExifFile& exifFile, MakerNoteSink& sink);
void DecodeNikon3Note(const CExifFile& exifFile, MakerNoteSink& sink);
void DecodeCasioNote(const CExifFile& exifFile, MakerNoteSink& sink);
void DecodeFujiNote(const CExifFile& exifFile, MakerNoteSink& sink);
void DecodeCanonNote(const CExifFile& exifFile, MakerNoteSink& sink);

// Replaces a maker-note line's value; the text is the trimmed formatted value.
using MakerNoteReplacer = void (*)(const ExifTagRecord& record, bool littleEndian,
                                   std::string& text);
// The common loop of the decoders: one line per maker-note tag, value formatted in the note's
// byte order and trimmed, then handed to the replacer (none for the plain listing).
void RunCommonLoop(const CExifFile& exifFile, MakerNoteSink& sink, MakerNoteReplacer replacer);

// The name table of a maker kind 1 to 6; null for another kind or an unknown tag.
const char* MakerNoteTagName(int makerKind, int tag);

// A value text to replace by a word, compared exactly.
struct TextReplacement
{
    const char* from;
    const char* to;
};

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
