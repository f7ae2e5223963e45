/*
 * Reads a picture's header and EXIF summary for the mask expander and registers both readers with
 * it. Each reader returns false when its source gives nothing, and leaves the caller's values as
 * they were.
 */
#include "main/download/MaskPictureData.h"

#include "imaging/formats/QvImageLoader.h"
#include "main/download/MaskLanguage.h"
#include "main/metadata/ExifInfo.h"

namespace {

// A line the summary lacks becomes an empty text, the mark MaskShootingData uses for a missing
// value.
std::string LineValue(const ExifTagInfo* line) { return line ? line->value : std::string(); }

bool ReadPictureSize(const std::string& path, int32_t& width, int32_t& height)
{
    // Each call has its own registry: downloads and renames may run on several threads.
    CqvImageLoader loader;
    const CqvImageHeader header = loader.ReadHeader(path);
    // QV_FILE_NONE is the sign that no header was read, so width and height are written only past
    // this check.
    if (header.fileFormat == QV_FILE_NONE) return false;
    width = header.width;
    height = header.height;
    return true;
}

bool ReadShootingData(const std::string& path, MaskShootingData& data)
{
    CExifInfo info;
    if (!info.Load(path, false, true)) return false;
    data.isoSpeed = LineValue(info.IsoSpeed());
    data.flash = LineValue(info.Flash());
    data.exposureTime = LineValue(info.ExposureTime());
    data.exposureBias = LineValue(info.ExposureBias());
    data.focalLength = LineValue(info.FocalLength());
    data.aperture = LineValue(info.ApertureValue());
    data.flashFired = info.FlashFired();
    return true;
}

}  // namespace

void InstallMaskPictureReaders() { SetMaskPictureReaders(ReadPictureSize, ReadShootingData); }
