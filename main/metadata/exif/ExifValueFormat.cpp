// Value texts of EXIF tags: the enumerations of the standard directories, units of the
// rationals that have them, and the element lists every other value prints as.
#include "main/metadata/exif/ExifValueFormat.h"

#include "framework/StringUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "framework/TiffTags.h"
#include "main/metadata/exif/ExifFile.h"
#include "platform/ByteReader.h"

namespace {

// Enumerations of SHORT values: the first element selects the text.
const ValueText kResolutionUnits[] = {{1, "None"}, {2, "Pixels/Inch"}, {3, "Pixels/Centimeter"}};

const ValueText kFlash[] = {
    {0, "Flash did not fire"},
    {1, "Flash fired"},
    {5, "Strobe return light not detected"},
    {7, "Strobe return light detected"},
    {9, "Flash fired, compulsory flash mode"},
    {13, "Flash fired, compulsory flash mode, return light not detected"},
    {15, "Flash fired, compulsory flash mode, return light detected"},
    {16, "Flash did not fire, compulsory flash mode"},
    {24, "Flash did not fire, auto mode"},
    {25, "Flash fired, auto mode"},
    {29, "Flash fired, auto mode, return light not detected"},
    {31, "Flash fired, auto mode, return light detected"},
    {32, "No flash function"},
    {65, "Flash fired, red-eye reduction mode"},
    {69, "Flash fired, red-eye reduction mode, return light not detected"},
    {71, "Flash fired, red-eye reduction mode, return light detected"},
    {73, "Flash fired, compulsory flash mode, red-eye reduction mode"},
    {77, "Flash fired, compulsory flash mode, red-eye reduction mode, return light not detected"},
    {79, "Flash fired, compulsory flash mode, red-eye reduction mode, return light detected"},
    {89, "Flash fired, auto mode, red-eye reduction mode"},
    {93, "Flash fired, auto mode, return light not detected, red-eye reduction mode"},
    {95, "Flash fired, auto mode, return light detected, red-eye reduction mode"},
};

const ValueText kYCbCrPositioning[] = {{1, "Center of Pixel Array"}, {2, "Datum Point"}};

const ValueText kMeteringMode[] = {
    {1, "Average"},    {2, "Center Weighted Average"}, {3, "Spot"},
    {4, "Multi-spot"}, {5, "Multi-segment"},           {6, "Partial"},
    {255, "Other"},
};

const ValueText kExposureProgram[] = {
    {0, "Not defined"},       {1, "Manual"},           {2, "Normal Program"},
    {3, "Aperture Priority"}, {4, "Shutter Priority"}, {5, "Creative Program"},
    {6, "Action Program"},    {7, "Portrait Mode"},    {8, "Landscape Mode"},
};

// Entry 12 has a hyphen, entries 13 to 15 an en dash: the texts as the program always showed
// them.
const ValueText kLightSource[] = {
    {0, "Not defined"},
    {1, "Daylight"},
    {2, "Fluorescent"},
    {3, "Tungsten"},
    {4, "Flash"},
    {9, "Fine Weather"},
    {10, "Cloudy Weather"},
    {11, "Shade"},
    {12, "Daylight Fluorescent (D 5700 - 7100K)"},
    {13, "Day White Fluorescent (N 4600 \u2013 5400K)"},
    {14, "Cool White Fluorescent (W 3900 \u2013 4500K)"},
    {15, "White fluorescent (WW 3200 \u2013 3700K)"},
    {17, "Standard light A"},
    {18, "Standard light B"},
    {19, "Standard light C"},
    {20, "D55"},
    {21, "D65"},
    {22, "D75"},
    {23, "D50"},
    {24, "ISO Studio Tungsten"},
    {255, "Other Light Source"},
};

const ValueText kSensingMethod[] = {
    {1, "Not defined"},
    {2, "One-chip color area sensor"},
    {3, "Two-chip color area sensor"},
    {4, "Three-chip color area sensor"},
    {5, "Color sequential area sensor"},
    {7, "Trilinear sensor"},
    {8, "Color sequential linear sensor"},
};

const ValueText kCustomRendered[] = {{0, "Normal process"}, {1, "Custom process"}};
const ValueText kExposureMode[] = {
    {0, "Auto exposure"}, {1, "Manual exposure"}, {2, "Auto bracket"}};
const ValueText kWhiteBalance[] = {{0, "Auto white balance"}, {1, "Manual white balance"}};
const ValueText kSceneCaptureType[] = {
    {0, "Standard"}, {1, "Landscape"}, {2, "Portrait"}, {3, "Night scene"}};
const ValueText kGainControl[] = {
    {0, "None"}, {1, "Low gain up"}, {2, "High gain up"}, {3, "Low gain down"}};
const ValueText kContrastSharpness[] = {{0, "Normal"}, {1, "Soft"}, {2, "Hard"}};
const ValueText kSaturation[] = {{0, "Normal"}, {1, "Low saturation"}, {2, "High saturation"}};
const ValueText kSubjectDistanceRange[] = {{1, "Macro"}, {2, "Close view"}, {3, "Distant view"}};

// The enumeration of a SHORT tag, or an empty span when its values print as numbers.
std::span<const ValueText> ShortEnumeration(int tag, int ifd)
{
    if ((tag == tifftags::kTagResolutionUnit && (ifd == 0 || ifd == 2)) ||
        (tag == tifftags::kTagFocalPlaneResolutionUnit && ifd == 1))
        return kResolutionUnits;
    if (tag == tifftags::kTagYCbCrPositioning && ifd == 2) return kYCbCrPositioning;
    if (ifd != 1) return {};
    switch (tag) {
        case tifftags::kTagFlash:
            return kFlash;
        case tifftags::kTagMeteringMode:
            return kMeteringMode;
        case tifftags::kTagExposureProgram:
            return kExposureProgram;
        case tifftags::kTagLightSource:
            return kLightSource;
        case tifftags::kTagSensingMethod:
            return kSensingMethod;
        case tifftags::kTagCustomRendered:
            return kCustomRendered;
        case tifftags::kTagExposureMode:
            return kExposureMode;
        case tifftags::kTagWhiteBalance:
            return kWhiteBalance;
        case tifftags::kTagSceneCaptureType:
            return kSceneCaptureType;
        case tifftags::kTagGainControl:
            return kGainControl;
        case tifftags::kTagContrast:
        case tifftags::kTagSharpness:
            return kContrastSharpness;
        case tifftags::kTagSaturation:
            return kSaturation;
        case tifftags::kTagSubjectDistanceRange:
            return kSubjectDistanceRange;
        default:
            return {};
    }
}

// Elements of `elementSize` bytes that both the count and the bytes allow.
size_t ElementCount(const ExifValueView& value, size_t elementSize)
{
    if (value.count <= 0 || !value.data) return 0;
    return std::min<uint64_t>(static_cast<uint64_t>(value.count), value.size / elementSize);
}

// floor(x * factor + 0.5) / factor, all in single precision.
float RoundTo(float x, float factor) { return std::floor(x * factor + 0.5f) / factor; }

// A number of a special rational rule as its text; empty when it is no measurement at all.
// Cameras mark a value they do not have with an extreme numerator (Canon writes -2^31 for a
// missing shutter speed): no aperture, length, bias or APEX value reaches a million, where
// the number would only show in exponent form.
std::string MeasureText(float value)
{
    if (!std::isfinite(value)) return {};
    std::string text = FormatG(value);
    if (text.find_first_of("eE") != std::string::npos) return {};
    return text;
}

// Where the bytes a UTF-8 sequence starting at s[i] needs are all there and well formed: its
// length, else 0 (overlong forms, surrogates and values past U+10FFFF included).
size_t Utf8SequenceLength(const uint8_t* s, size_t n, size_t i)
{
    const uint8_t b = s[i];
    if (b < 0x80) return 1;
    size_t length = 0;
    uint32_t code = 0;
    if ((b & 0xE0) == 0xC0) {
        length = 2;
        code = b & 0x1F;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3;
        code = b & 0x0F;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4;
        code = b & 0x07;
    } else {
        return 0;
    }
    if (i + length > n) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((s[i + k] & 0xC0) != 0x80) return 0;
        code = (code << 6) | (s[i + k] & 0x3F);
    }
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

bool IsValidUtf8(const uint8_t* s, size_t n)
{
    for (size_t i = 0; i < n;) {
        const size_t length = Utf8SequenceLength(s, n, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// Control characters other than tab and line breaks, which a text field cannot show.
bool IsControl(uint32_t c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
}

// A text value as the user can read it: UTF-8 as it stands, any other bytes as Latin-1 (what
// older cameras and programs wrote), and control characters shown as dots.
std::string ReadableText(const uint8_t* s, size_t n)
{
    std::string text;
    text.reserve(n);
    const bool utf8 = IsValidUtf8(s, n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = s[i];
        if (IsControl(b)) {
            text += '.';
        } else if (b < 0x80 || utf8) {
            text += static_cast<char>(b);
        } else {
            text += static_cast<char>(0xC0 | (b >> 6));
            text += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return text;
}

// Whether bytes read as a text: printable ASCII or UTF-8 with at most tabs and line breaks.
bool LooksLikeText(const uint8_t* s, size_t n)
{
    if (!IsValidUtf8(s, n)) return false;
    for (size_t i = 0; i < n; ++i)
        if (IsControl(s[i])) return false;
    return true;
}

// Bytes that are no text, shown as hexadecimal pairs; a long value shows its first bytes and
// how many there are.
std::string HexBytes(const uint8_t* s, size_t n)
{
    constexpr size_t kShown = 32;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < std::min(n, kShown); ++i) {
        if (i) text += ' ';
        text += kDigits[s[i] >> 4];
        text += kDigits[s[i] & 0x0F];
    }
    if (n > kShown) text += " ... (" + std::to_string(n) + " bytes)";
    return text;
}

// Appends the number as the format prints it. "%d" prints the value as a signed 32-bit number,
// "%u" as an unsigned one, whatever the element type: this keeps the texts of rationals whose
// numerators exceed 2^31. Those two, the only ones the summary uses, are written without
// printf, which is most of the time of a maker note's long arrays.
void AppendInteger(std::string& text, const char* format, int64_t value, bool isSigned)
{
    const bool asUnsigned = std::string_view(format).find('u') != std::string_view::npos;
    const uint32_t bits = static_cast<uint32_t>(value);
    const int32_t signedValue = isSigned ? static_cast<int32_t>(value) : static_cast<int32_t>(bits);
    char buffer[64];
    const std::string_view plain(format);
    if (plain == "%d" || plain == "%u") {
        const std::to_chars_result end =
            asUnsigned ? std::to_chars(buffer, buffer + sizeof buffer, bits)
                       : std::to_chars(buffer, buffer + sizeof buffer, signedValue);
        text.append(buffer, end.ptr);
        return;
    }
    const int n = asUnsigned ? std::snprintf(buffer, sizeof buffer, format, bits)
                             : std::snprintf(buffer, sizeof buffer, format, signedValue);
    if (n > 0) text.append(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

}  // namespace

const char* LookupTagName(std::span<const TagName> table, int tag)
{
    for (const TagName& entry : table)
        if (entry.tag == tag) return entry.name;
    return nullptr;
}

const char* LookupValueText(std::span<const ValueText> table, int64_t value)
{
    for (const ValueText& entry : table)
        if (entry.value == value) return entry.text;
    return nullptr;
}

ExifValueView ExifValueView::Of(const ExifTagRecord& record)
{
    ExifValueView view;
    view.tag = record.tag;
    view.type = record.type;
    view.ifd = record.ifd;
    view.count = record.count;
    view.data = record.data.data();
    view.size = record.data.size();
    return view;
}

std::string ExifValueFormat::FormatValue(const ExifTagRecord& record, bool littleEndian)
{
    return FormatValue(ExifValueView::Of(record), littleEndian);
}

std::string ExifValueFormat::FormatValue(const ExifValueView& value, bool littleEndian)
{
    const int tag = value.tag;
    const int ifd = value.ifd;
    switch (value.type) {
        case EXIF_TYPE_BYTE:
            return FormatValueList(value, littleEndian, ExifElementKind::U8, "%u");
        case EXIF_TYPE_ASCII: {
            // The text ends at its first NUL: cameras pad fixed-size fields with whatever
            // their buffer held behind it.
            // A short value read from its entry holds four bytes: only `count` of them are its.
            const size_t n = ElementCount(value, 1);
            if (n == 0) return {};
            const auto* text = reinterpret_cast<const char*>(value.data);
            return ReadableText(value.data, strnlen(text, n));
        }
        case EXIF_TYPE_SHORT: {
            const std::span<const ValueText> table = ShortEnumeration(tag, ifd);
            if (!table.empty() && ElementCount(value, 2) >= 1) {
                const uint32_t first =
                    platform::ByteReader(value.data, value.size, littleEndian).U16();
                if (const char* text = LookupValueText(table, first)) return text;
                // The thumbnail's positioning alone shows an unlisted value as its number.
                if (!(tag == tifftags::kTagYCbCrPositioning && ifd == 2)) return "Unknown";
            }
            return FormatValueList(value, littleEndian, ExifElementKind::U16, "%d");
        }
        case EXIF_TYPE_LONG:
            if (ifd == 1 &&
                (tag == tifftags::kTagPixelXDimension || tag == tifftags::kTagPixelYDimension)) {
                if (value.count != 1 || ElementCount(value, 4) != 1) return "Unknown";
                return std::to_string(
                           platform::ByteReader(value.data, value.size, littleEndian).U32()) +
                       " Pixels";
            }
            return FormatValueList(value, littleEndian, ExifElementKind::U32, "%u");
        case EXIF_TYPE_RATIONAL: {
            if (ifd == 1 && ElementCount(value, 8) >= 1) {
                platform::ByteReader reader(value.data, value.size, littleEndian);
                const uint32_t n = reader.U32();
                const uint32_t d = reader.U32();
                // A zero denominator has no quotient: such values keep the plain n/0 text.
                if (d != 0) {
                    const float q = static_cast<float>(static_cast<double>(n) / d);
                    std::string number;
                    const char* before = "";
                    const char* after = "";
                    switch (tag) {
                        case tifftags::kTagFNumber:
                            number = MeasureText(RoundTo(q, 10.0f));
                            before = "f";
                            break;
                        case tifftags::kTagFocalLength:
                            number = MeasureText(RoundTo(q, 10.0f));
                            after = "mm";
                            break;
                        case tifftags::kTagCompressedBitsPerPixel:
                        case tifftags::kTagFocalPlaneXResolution:
                        case tifftags::kTagFocalPlaneYResolution:
                            number = MeasureText(RoundTo(q, 100.0f));
                            break;
                        case tifftags::kTagApertureValue:
                        case tifftags::kTagMaxApertureValue:
                            // An APEX aperture value turned into its f-number.
                            number = MeasureText(RoundTo(std::pow(std::sqrt(2.0f), q), 10.0f));
                            before = "f";
                            break;
                        default:
                            return FormatValueList(value, littleEndian, ExifElementKind::URational,
                                                   "%u");
                    }
                    if (number.empty()) return "Unknown";
                    return before + number + after;
                }
            }
            // Unsigned as the type says: a numerator past 2^31 is no negative number.
            return FormatValueList(value, littleEndian, ExifElementKind::URational, "%u");
        }
        case EXIF_TYPE_SBYTE:
            return FormatValueList(value, littleEndian, ExifElementKind::S8, "%d");
        case EXIF_TYPE_UNDEFINED: {
            const size_t n = ElementCount(value, 1);
            if (ifd == 1 && tag == tifftags::kTagComponentsConfiguration) {
                static constexpr const char* kComponents[] = {"Y", "Cb", "Cr", "R", "G", "B"};
                std::string text;
                for (size_t i = 0; i < n; ++i) {
                    const uint8_t b = value.data[i];
                    if (b < 1 || b > 6) break;
                    text += kComponents[b - 1];
                }
                return text;
            }
            if (ifd == 1 && tag == tifftags::kTagFileSource)
                return (value.count == 1 && n == 1 && value.data[0] == 3) ? "DSC" : "";
            if (ifd == 1 && tag == tifftags::kTagSceneType)
                return (value.count == 1 && n == 1 && value.data[0] == 1) ? "Directly photographed"
                                                                          : "";
            // The comment shows as its text, without its character code and padding.
            if (ifd == 1 && tag == tifftags::kTagUserComment)
                return UserCommentText(value.data, n, littleEndian);
            // Other bytes show as text when they are one, which ends at its first NUL like every
            // text of the summary (makers pad text kept in UNDEFINED values, such as camera
            // names, with NULs); bytes that are no text show as hexadecimal.
            if (n == 0) return {};
            const auto* text = reinterpret_cast<const char*>(value.data);
            const size_t length = strnlen(text, n);
            bool padding = true;
            for (size_t i = length; i < n && padding; ++i) padding = value.data[i] == 0;
            if (length == 0 && padding) return {};
            if (length > 0 && LooksLikeText(value.data, length)) return std::string(text, length);
            return HexBytes(value.data, n);
        }
        case EXIF_TYPE_SSHORT:
            return FormatValueList(value, littleEndian, ExifElementKind::S16, "%d");
        case EXIF_TYPE_SLONG:
            return FormatValueList(value, littleEndian, ExifElementKind::S32, "%d");
        case EXIF_TYPE_SRATIONAL: {
            const bool special =
                tag == tifftags::kTagShutterSpeedValue || tag == tifftags::kTagBrightnessValue ||
                tag == tifftags::kTagExposureBiasValue || tag == tifftags::kTagSubjectDistance;
            if (ifd == 1 && special && ElementCount(value, 8) >= 1) {
                platform::ByteReader reader(value.data, value.size, littleEndian);
                const auto n = reader.I32();
                const auto d = reader.I32();
                if (d != 0) {
                    const float q = static_cast<float>(static_cast<double>(n) / d);
                    std::string text = MeasureText(RoundTo(q, 100.0f));
                    if (text.empty()) return "Unknown";
                    if (tag == tifftags::kTagExposureBiasValue)
                        text += " EV";
                    else if (tag == tifftags::kTagSubjectDistance)
                        text += "m";
                    return text;
                }
            }
            return FormatValueList(value, littleEndian, ExifElementKind::SRational, "%d");
        }
        default:
            // FLOAT, DOUBLE and unknown types have no text.
            return {};
    }
}

std::string ExifValueFormat::FormatValueList(const ExifValueView& value, bool littleEndian,
                                             ExifElementKind kind, const char* format)
{
    size_t elementSize = 1;
    switch (kind) {
        case ExifElementKind::U8:
        case ExifElementKind::S8:
            elementSize = 1;
            break;
        case ExifElementKind::U16:
        case ExifElementKind::S16:
            elementSize = 2;
            break;
        case ExifElementKind::U32:
        case ExifElementKind::S32:
            elementSize = 4;
            break;
        case ExifElementKind::URational:
        case ExifElementKind::SRational:
            elementSize = 8;
            break;
    }
    const size_t count = ElementCount(value, elementSize);
    std::string text;
    platform::ByteReader reader(value.data, value.size, littleEndian);
    for (size_t i = 0; i < count; ++i) {
        if (i) text += " / ";
        switch (kind) {
            case ExifElementKind::U8:
                AppendInteger(text, format, reader.U8(), false);
                break;
            case ExifElementKind::U16:
                AppendInteger(text, format, reader.U16(), false);
                break;
            case ExifElementKind::U32:
                AppendInteger(text, format, reader.U32(), false);
                break;
            case ExifElementKind::S8:
                AppendInteger(text, format, static_cast<int8_t>(reader.U8()), true);
                break;
            case ExifElementKind::S16:
                AppendInteger(text, format, reader.I16(), true);
                break;
            case ExifElementKind::S32:
                AppendInteger(text, format, reader.I32(), true);
                break;
            case ExifElementKind::URational:
            case ExifElementKind::SRational: {
                const bool isSigned = kind == ExifElementKind::SRational;
                const uint32_t n = reader.U32();
                const uint32_t d = reader.U32();
                const int64_t ns = isSigned ? static_cast<int32_t>(n) : int64_t{n};
                const int64_t ds = isSigned ? static_cast<int32_t>(d) : int64_t{d};
                // An unsigned rational never reads as negative, whatever decimal format it
                // was asked for.
                const char* used = !isSigned && std::string_view(format) == "%d" ? "%u" : format;
                AppendInteger(text, used, ns, isSigned);
                if (ds != 1) {
                    text += '/';
                    AppendInteger(text, used, ds, isSigned);
                }
                break;
            }
        }
    }
    return text;
}
