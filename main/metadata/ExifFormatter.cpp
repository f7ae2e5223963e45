// Tag names and value texts of the shooting-data summary.
#include "main/metadata/ExifFormatter.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "framework/StringUtils.h"
#include "main/metadata/ExifData.h"
#include "main/metadata/ExifFile.h"
#include "main/metadata/MakerNotes.h"

namespace {

const TagName kIfd0Names[] = {
    {270, "Image Description"},
    {271, "Make"},
    {272, "Model"},
    {274, "Orientation"},
    {282, "XResolution"},
    {283, "YResolution"},
    {296, "ResolutionUnit"},
    {305, "Software"},
    {306, "DateTime"},
    {315, "Artist"},
    {318, "WhitePoint"},
    {319, "PrimaryChromaticities"},
    {529, "YCbCrCoefficients"},
    {531, "YCbCrPositioning"},
    {532, "ReferenceBlackWhite"},
    {33432, "Copyright"},
};

const TagName kExifNames[] = {
    {33434, "ExposureTime"},
    {33437, "FNumber"},
    {34850, "ExposureProgram"},
    {34855, "ISOSpeedRatings"},
    {36864, "ExifVersion"},
    {36867, "DateTimeOriginal"},
    {36868, "DateTimeDigitized"},
    {37121, "ComponentsConfiguration"},
    {37122, "CompressedBitsPerPixel"},
    {37377, "ShutterSpeedValue"},
    {37378, "ApertureValue"},
    {37379, "BrightnessValue"},
    {37380, "ExposureBiasValue"},
    {37381, "MaxApertureValue"},
    {37382, "SubjectDistance"},
    {37383, "MeteringMode"},
    {37384, "LightSource"},
    {37385, "Flash"},
    {37386, "FocalLength"},
    {37500, "MakerNote"},
    {37510, "UserComment"},
    {37520, "SubsecTime"},
    {37521, "SubsecTimeOriginal"},
    {37522, "SubsecTimeDigitized"},
    {40960, "FlashPixVersion"},
    {40961, "ColorSpace"},
    {40962, "ExifImageWidth"},
    {40963, "ExifImageHeight"},
    {40964, "RelatedSoundFile"},
    {40965, "ExifInteroperabilityOffset"},
    {41486, "FocalPlaneXResolution"},
    {41487, "FocalPlaneYResolution"},
    {41488, "FocalPlaneResolutionUnit"},
    {41493, "ExposureIndex"},
    {41495, "SensingMethod"},
    {41728, "FileSource"},
    {41729, "SceneType"},
    {41730, "CFAPattern"},
    {41985, "CustomRendered"},
    {41986, "ExposureMode"},
    {41987, "WhiteBalance"},
    {41988, "DigitalZoomRatio"},
    {41989, "FocalLengthIn35mmFilm"},
    {41990, "SceneCaptureType"},
    {41991, "GainControl"},
    {41992, "Contrast"},
    {41993, "Saturation"},
    {41994, "Sharpness"},
    {41995, "DeviceSettingDescription"},
    {41996, "SubjectDistanceRange"},
    {42016, "ImageUniqueID"},
};

const TagName kIfd1Names[] = {
    {256, "ImageWidth"},
    {257, "ImageLength"},
    {258, "BitsPerSample"},
    {259, "Compression"},
    {262, "PhotometricInterpretation"},
    {273, "StripOffsets"},
    {277, "SamplesPerPixel"},
    {278, "RowsPerStrip"},
    {279, "StripByteConunts"},
    {282, "XResolution"},
    {283, "YResolution"},
    {284, "PlanarConfiguration"},
    {296, "ResolutionUnit"},
    {513, "JpegIFOffset"},
    {514, "JpegIFByteCount"},
    {529, "YCbCrCoefficients"},
    {530, "YCbCrSubSampling"},
    {531, "YCbCrPositioning"},
    {532, "ReferenceBlackWhite"},
};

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
    if ((tag == 296 && (ifd == 0 || ifd == 2)) || (tag == 41488 && ifd == 1))
        return kResolutionUnits;
    if (tag == 531 && ifd == 2) return kYCbCrPositioning;
    if (ifd != 1) return {};
    switch (tag) {
        case 37385:
            return kFlash;
        case 37383:
            return kMeteringMode;
        case 34850:
            return kExposureProgram;
        case 37384:
            return kLightSource;
        case 41495:
            return kSensingMethod;
        case 41985:
            return kCustomRendered;
        case 41986:
            return kExposureMode;
        case 41987:
            return kWhiteBalance;
        case 41990:
            return kSceneCaptureType;
        case 41991:
            return kGainControl;
        case 41992:
        case 41994:
            return kContrastSharpness;
        case 41993:
            return kSaturation;
        case 41996:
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

std::string FormatInteger(const char* format, int64_t value, bool isSigned)
{
    char buffer[64];
    int n;
    // "%d" prints the value as a signed 32-bit number, "%u" as an unsigned one, whatever the
    // element type: this keeps the texts of rationals whose numerators exceed 2^31.
    const bool asUnsigned = std::string_view(format).find('u') != std::string_view::npos;
    if (asUnsigned)
        n = std::snprintf(buffer, sizeof buffer, format, static_cast<uint32_t>(value));
    else
        n = std::snprintf(buffer, sizeof buffer, format,
                          isSigned ? static_cast<int32_t>(value)
                                   : static_cast<int32_t>(static_cast<uint32_t>(value)));
    return n > 0 ? std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1))
                 : std::string();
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

const char* ExifIfd0TagName(int tag) { return LookupTagName(kIfd0Names, tag); }

const char* ExifExifTagName(int tag) { return LookupTagName(kExifNames, tag); }

const char* ExifIfd1TagName(int tag) { return LookupTagName(kIfd1Names, tag); }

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

std::string ExifFormatter::FormatG(double value)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    if (result.ec != std::errc()) return "0";
    return std::string(buffer, result.ptr);
}

ExifFormatter::ExifFormatter(const CExifFile& exifFile_, bool hideUnknownTags_)
    : scratch{0, 4, {}, {}},
      exifFile(exifFile_),
      hideUnknownTags(hideUnknownTags_),
      makerKind(exifFile_.makerNoteKind)
{
}

void ExifFormatter::BuildLines(CExifInfo& summary)
{
    static constexpr int kHiddenIfd0Tags[] = {256, 257, 258, 259, 262,  273,
                                              277, 278, 279, 284, 34665};
    const bool le = exifFile.littleEndian;
    // A value is formatted as a tag of the list that holds it: the records' own index need
    // not say so (the reader files the thumbnail directory's records under the chain index).
    auto formatIn = [le](const ExifTagRecord& record, int ifd) {
        ExifValueView view = ExifValueView::Of(record);
        view.ifd = ifd;
        return FormatValue(view, le);
    };
    for (const auto& record : exifFile.ifd0) {
        if (std::find(std::begin(kHiddenIfd0Tags), std::end(kHiddenIfd0Tags), record->tag) !=
            std::end(kHiddenIfd0Tags))
            continue;
        AddLine(summary, record->tag, 0, formatIn(*record, 0));
    }
    for (const auto& record : exifFile.exif) {
        // The interoperability directory and the maker note are shown by their contents.
        if (record->tag == 40965 || record->tag == 37500) continue;
        AddLine(summary, record->tag, 1, formatIn(*record, 1));
    }
    for (const auto& record : exifFile.ifd1) AddLine(summary, record->tag, 2, formatIn(*record, 2));
    DecodeMakerNote(summary);
}

ExifTagInfo& ExifFormatter::AddLine(CExifInfo& summary, int tag, int ifd, const std::string& value)
{
    std::string name = GetTagName(tag, ifd);
    if (name.empty() && hideUnknownTags) {
        scratch = ExifTagInfo{0, 4, {}, {}};
        return scratch;
    }
    summary.lines.push_back(ExifTagInfo{tag, ifd, {}, value});
    ExifTagInfo& line = summary.lines.back();
    line.name = std::move(name);
    return line;
}

std::string ExifFormatter::GetTagName(int tag, int ifd) const
{
    const char* name = nullptr;
    if (ifd == 3) {
        name = MakerNoteTagName(makerKind, tag);
    } else {
        if (ifd == 0)
            name = ExifIfd0TagName(tag);
        else if (ifd == 1)
            name = ExifExifTagName(tag);
        else if (ifd == 2)
            name = ExifIfd1TagName(tag);
        if (!name) name = ExifIfd0TagName(tag);
        if (!name) name = ExifExifTagName(tag);
        if (!name) name = ExifIfd1TagName(tag);
    }
    if (name) return name;
    if (hideUnknownTags) return {};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "Unknown (0x%04x)", static_cast<unsigned>(tag));
    return buffer;
}

std::string ExifFormatter::FormatValue(const ExifTagRecord& record, bool littleEndian)
{
    return FormatValue(ExifValueView::Of(record), littleEndian);
}

std::string ExifFormatter::FormatValue(const ExifValueView& value, bool littleEndian)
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
            return std::string(text, strnlen(text, n));
        }
        case EXIF_TYPE_SHORT: {
            const std::span<const ValueText> table = ShortEnumeration(tag, ifd);
            if (!table.empty() && ElementCount(value, 2) >= 1) {
                const uint32_t first = DecodeInteger(value.data, 2, littleEndian);
                if (const char* text = LookupValueText(table, first)) return text;
                // The thumbnail's positioning alone shows an unlisted value as its number.
                if (!(tag == 531 && ifd == 2)) return "Unknown";
            }
            return FormatValueList(value, littleEndian, ExifElementKind::U16, "%d");
        }
        case EXIF_TYPE_LONG:
            if (ifd == 1 && (tag == 40962 || tag == 40963)) {
                if (value.count != 1 || ElementCount(value, 4) != 1) return "Unknown";
                return std::to_string(DecodeInteger(value.data, 4, littleEndian)) + " Pixels";
            }
            return FormatValueList(value, littleEndian, ExifElementKind::U32, "%u");
        case EXIF_TYPE_RATIONAL: {
            if (ifd == 1 && ElementCount(value, 8) >= 1) {
                const uint32_t n = DecodeInteger(value.data, 4, littleEndian);
                const uint32_t d = DecodeInteger(value.data + 4, 4, littleEndian);
                // A zero denominator has no quotient: such values keep the plain n/0 text.
                if (d != 0) {
                    const float q = static_cast<float>(static_cast<double>(n) / d);
                    switch (tag) {
                        case 33437:
                            return "f" + FormatG(RoundTo(q, 10.0f));
                        case 37386:
                            return FormatG(RoundTo(q, 10.0f)) + "mm";
                        case 37122:
                        case 41486:
                        case 41487:
                            return FormatG(RoundTo(q, 100.0f));
                        case 37378:
                        case 37381:
                            // An APEX aperture value turned into its f-number.
                            return "f" + FormatG(RoundTo(std::pow(std::sqrt(2.0f), q), 10.0f));
                        default:
                            break;
                    }
                }
            }
            return FormatValueList(value, littleEndian, ExifElementKind::URational, "%d");
        }
        case EXIF_TYPE_SBYTE:
            return FormatValueList(value, littleEndian, ExifElementKind::S8, "%d");
        case EXIF_TYPE_UNDEFINED: {
            const size_t n = ElementCount(value, 1);
            if (ifd == 1 && tag == 37121) {
                static constexpr const char* kComponents[] = {"Y", "Cb", "Cr", "R", "G", "B"};
                std::string text;
                for (size_t i = 0; i < n; ++i) {
                    const uint8_t b = value.data[i];
                    if (b < 1 || b > 6) break;
                    text += kComponents[b - 1];
                }
                return text;
            }
            if (ifd == 1 && tag == 41728)
                return (value.count == 1 && n == 1 && value.data[0] == 3) ? "DSC" : "";
            if (ifd == 1 && tag == 41729)
                return (value.count == 1 && n == 1 && value.data[0] == 1) ? "Directly photographed"
                                                                          : "";
            // The comment shows as its text, without its character code and padding.
            if (ifd == 1 && tag == 37510) return UserCommentText(value.data, n, littleEndian);
            // Other bytes show as text, which ends at its first NUL like every text of the
            // summary (makers pad text kept in UNDEFINED values, such as camera names, with NULs).
            if (n == 0) return {};
            const auto* text = reinterpret_cast<const char*>(value.data);
            return std::string(text, strnlen(text, n));
        }
        case EXIF_TYPE_SSHORT:
            return FormatValueList(value, littleEndian, ExifElementKind::S16, "%d");
        case EXIF_TYPE_SLONG:
            return FormatValueList(value, littleEndian, ExifElementKind::S32, "%d");
        case EXIF_TYPE_SRATIONAL: {
            const bool special = tag == 37377 || tag == 37379 || tag == 37380 || tag == 37382;
            if (ifd == 1 && special && ElementCount(value, 8) >= 1) {
                const auto n = static_cast<int32_t>(DecodeInteger(value.data, 4, littleEndian));
                const auto d = static_cast<int32_t>(DecodeInteger(value.data + 4, 4, littleEndian));
                if (d != 0) {
                    const float q = static_cast<float>(static_cast<double>(n) / d);
                    std::string text = FormatG(RoundTo(q, 100.0f));
                    if (tag == 37380)
                        text += " EV";
                    else if (tag == 37382)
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

std::string ExifFormatter::FormatValueList(const ExifValueView& value, bool littleEndian,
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
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = value.data + i * elementSize;
        if (i) text += " / ";
        switch (kind) {
            case ExifElementKind::U8:
            case ExifElementKind::U16:
            case ExifElementKind::U32:
                text += FormatInteger(
                    format, DecodeInteger(p, static_cast<int>(elementSize), littleEndian), false);
                break;
            case ExifElementKind::S8:
                text += FormatInteger(format,
                                      static_cast<int8_t>(DecodeInteger(p, 1, littleEndian)), true);
                break;
            case ExifElementKind::S16:
                text += FormatInteger(
                    format, static_cast<int16_t>(DecodeInteger(p, 2, littleEndian)), true);
                break;
            case ExifElementKind::S32:
                text += FormatInteger(
                    format, static_cast<int32_t>(DecodeInteger(p, 4, littleEndian)), true);
                break;
            case ExifElementKind::URational:
            case ExifElementKind::SRational: {
                const bool isSigned = kind == ExifElementKind::SRational;
                const uint32_t n = DecodeInteger(p, 4, littleEndian);
                const uint32_t d = DecodeInteger(p + 4, 4, littleEndian);
                const int64_t ns = isSigned ? static_cast<int32_t>(n) : int64_t{n};
                const int64_t ds = isSigned ? static_cast<int32_t>(d) : int64_t{d};
                text += FormatInteger(format, ns, isSigned);
                if (ds != 1) {
                    text += '/';
                    text += FormatInteger(format, ds, isSigned);
                }
                break;
            }
        }
    }
    return text;
}

void ExifFormatter::RunCommonLoop(CExifInfo& summary, Replacer replacer)
{
    const bool le = exifFile.makerNoteLittleEndian;
    for (const auto& record : exifFile.makerNote) {
        ExifTagInfo& line = AddLine(summary, record->tag, 3, "Unknown");
        line.value = Trim(FormatValue(*record, le));
        if (replacer) replacer(*record, le, line.value);
    }
}
