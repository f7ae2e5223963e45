// The shooting-data summary: loading, the quick pointers and the exposure-time simplifier.
#include "main/metadata/ExifInfo.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "framework/FileUtils.h"
#include "framework/StringUtils.h"
#include "framework/TiffTags.h"
#include "imaging/formats/QvLoaderRAW.h"
#include "framework/FileTypes.h"
#include "main/metadata/ExifFormatter.h"
#include "main/metadata/MetadataOptions.h"
#include "platform/ByteReader.h"

namespace {

std::string CompanionPath(const std::string& path)
{
    std::string companion = path;
    ChangeFileExt(companion, ".thm");
    return companion;
}

// Whether the file has a thumbnail that can be had without decoding the picture: the EXIF
// thumbnail of a JPEG or TIFF, or the ".thm" companion of a raw or movie file.
bool HasQuickThumbnailFile(const std::string& path)
{
    const std::string ext = GetFileExtLower(path);
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe" || ext == ".tif" || ext == ".tiff")
        return true;
    if (IsRawFileName(path) || IsVideoFile(path)) return FileExists(CompanionPath(path));
    return false;
}

}  // namespace

CExifInfo::CExifInfo() { UpdatePointers(); }

CExifInfo::~CExifInfo() = default;

void CExifInfo::Clear()
{
    lines.clear();
    UpdatePointers();
}

bool CExifInfo::Load(const std::string& path, bool keepExposureText, bool hideUnknownTags)
{
    Clear();
    if (path.empty()) return false;

    bool loaded = false;
    if (IsRawFileName(path) || IsVideoFile(path)) loaded = exifFile.Load(CompanionPath(path));
    if (!loaded) loaded = exifFile.Load(path);
    if (!loaded) {
        exifFile.readOnly = !HasQuickThumbnailFile(path);
        return false;
    }

    // Flash values 0, 16, 24 and 32 are the modes in which the flash did not fire.
    flashFired = false;
    if (const ExifTagRecord* flashTag = exifFile.FindTag(1, tifftags::kTagFlash).second) {
        if (flashTag->type == EXIF_TYPE_SHORT && flashTag->count >= 1 &&
            flashTag->data.size() >= 2) {
            const uint32_t value =
                platform::ByteReader(flashTag->data.data(), flashTag->data.size(),
                                     exifFile.littleEndian)
                    .U16();
            flashFired = !(value == 0 || value == 16 || value == 24 || value == 32);
        }
    }

    ExifFormatter formatter(exifFile, hideUnknownTags);
    formatter.BuildLines(*this);
    UpdatePointers();

    if (exposureTime && !keepExposureText) {
        // Read at every load so that a changed preference shows at once.
        if (ReadOption(MetadataOptions::kCleanExposureTime)) {
            ExifTagInfo& line = lines[static_cast<size_t>(exposureTime - lines.data())];
            line.value = SimplifyRationalText(line.value);
        }
    }
    return true;
}

void CExifInfo::UpdatePointers()
{
    make = model = artist = copyright = compressedBitsPerPixel = thumbnailOffset = nullptr;
    dateTimeOriginal = isoSpeed = flash = exposureTime = exposureBias = fNumber = nullptr;
    focalLength = apertureValue = lightSource = nullptr;

    struct Slot
    {
        int tag;
        int ifd;
        const ExifTagInfo* CExifInfo::*pointer;
    };
    static constexpr Slot kSlots[] = {
        {tifftags::kTagMake, 0, &CExifInfo::make},
        {tifftags::kTagModel, 0, &CExifInfo::model},
        {tifftags::kTagArtist, 0, &CExifInfo::artist},
        {tifftags::kTagCopyright, 0, &CExifInfo::copyright},
        {tifftags::kTagCompressedBitsPerPixel, 1, &CExifInfo::compressedBitsPerPixel},
        {tifftags::kTagJpegInterchangeFormat, 2, &CExifInfo::thumbnailOffset},
        {tifftags::kTagDateTimeOriginal, 1, &CExifInfo::dateTimeOriginal},
        {tifftags::kTagIsoSpeedRatings, 1, &CExifInfo::isoSpeed},
        {tifftags::kTagFlash, 1, &CExifInfo::flash},
        {tifftags::kTagExposureTime, 1, &CExifInfo::exposureTime},
        {tifftags::kTagExposureBiasValue, 1, &CExifInfo::exposureBias},
        {tifftags::kTagFNumber, 1, &CExifInfo::fNumber},
        {tifftags::kTagFocalLength, 1, &CExifInfo::focalLength},
        {tifftags::kTagApertureValue, 1, &CExifInfo::apertureValue},
        {tifftags::kTagLightSource, 1, &CExifInfo::lightSource},
    };
    for (const ExifTagInfo& line : lines)
        for (const Slot& slot : kSlots)
            if (line.tag == slot.tag && line.ifd == slot.ifd) this->*slot.pointer = &line;

    auto notDefined = [](const ExifTagInfo* line) { return line->value == "Not defined"; };
    if (isoSpeed && flash && focalLength && exposureTime && lightSource && !notDefined(lightSource))
        return;

    // Gaps are filled from lines whose names suggest the same quantity, usually maker-note
    // lines; running backwards lets the last such line win. Names are compared in lower case,
    // each lowered once.
    std::string name;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        const ExifTagInfo& line = *it;
        name.assign(line.name);
        MakeLower(name);
        auto has = [&name](std::string_view part) { return name.find(part) != std::string::npos; };
        if (!isoSpeed && line.tag != tifftags::kTagIsoSpeedRatings && has("iso")) isoSpeed = &line;
        // Only a maker note says more of the flash: the standard directories' other "Flash"
        // lines (the FlashPix version, the flash energy) are no flash setting.
        if (!flash && line.ifd == 3 && line.tag != tifftags::kTagFlash && has("flash"))
            flash = &line;
        if (!fNumber && line.tag != tifftags::kTagFNumber && has("fnum")) fNumber = &line;
        if (!focalLength && line.tag != tifftags::kTagFocalLength && has("focal"))
            focalLength = &line;
        if (!exposureTime && line.tag != tifftags::kTagExposureTime && has("shutter speed"))
            exposureTime = &line;
        if ((!lightSource || notDefined(lightSource)) && line.tag != tifftags::kTagLightSource &&
            ((has("white") && has("balance")) || has("wb")))
            lightSource = &line;
    }
}

std::string SimplifyRationalText(const std::string& text)
{
    int n = 0;
    int d = 0;
    if (std::sscanf(text.c_str(), "%d/%d", &n, &d) != 2 || d == 0 || n == 1) return text;
    const double numerator = n;
    const double denominator = d;
    if (n > d) return FormatG(numerator / denominator);
    if (n == d) return "1";
    // A zero exposure has no reciprocal.
    if (n == 0) return "0";
    return "1/" + FormatG(denominator / numerator);
}
