// The shooting-data summary of one picture: every EXIF tag as a display line (name and value
// text), with quick pointers to the lines callers ask for most (camera, date, exposure...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "main/metadata/exif/ExifFile.h"

// One display line of the summary.
struct ExifTagInfo
{
    // TIFF tag number; for maker-note arrays decoded element by element, a synthetic number.
    int32_t tag = 0;
    // 0 IFD0, 1 EXIF, 2 IFD1, 3 maker note; 4 only for the formatter's scratch line.
    int32_t ifd = 0;
    std::string name;
    std::string value;
};

class CExifInfo
{
public:
    CExifInfo();
    ~CExifInfo();
    // The quick pointers point into `lines`, so a copy would point into the original.
    CExifInfo(const CExifInfo&) = delete;
    CExifInfo& operator=(const CExifInfo&) = delete;

    // Reads and decodes the file's EXIF (for raw and movie files the ".thm" companion's
    // first); true when a block was read. keepExposureText leaves the exposure time as
    // formatted; otherwise the "Clean Exposure Time" setting may simplify it. hideUnknownTags
    // drops tags without a known name instead of listing them as "Unknown (0x%04x)".
    [[nodiscard]] bool Load(const std::string& path, bool keepExposureText = false,
                            bool hideUnknownTags = true);
    // Removes every line; all quick pointers become null.
    void Clear();

    const std::vector<ExifTagInfo>& Lines() const { return lines; }
    // The block the lines came from; callers use its read-only flag, thumbnail and setters.
    CExifFile& ExifFile() { return exifFile; }
    const CExifFile& ExifFile() const { return exifFile; }
    bool FlashFired() const { return flashFired; }

    // Quick pointers into Lines(); null when the line is absent.
    const ExifTagInfo* Make() const { return make; }
    const ExifTagInfo* Model() const { return model; }
    const ExifTagInfo* Artist() const { return artist; }
    const ExifTagInfo* Copyright() const { return copyright; }
    const ExifTagInfo* CompressedBitsPerPixel() const { return compressedBitsPerPixel; }
    const ExifTagInfo* ThumbnailOffset() const { return thumbnailOffset; }
    const ExifTagInfo* DateTimeOriginal() const { return dateTimeOriginal; }
    const ExifTagInfo* IsoSpeed() const { return isoSpeed; }
    const ExifTagInfo* Flash() const { return flash; }
    const ExifTagInfo* ExposureTime() const { return exposureTime; }
    const ExifTagInfo* ExposureBias() const { return exposureBias; }
    const ExifTagInfo* FNumber() const { return fNumber; }
    const ExifTagInfo* FocalLength() const { return focalLength; }
    const ExifTagInfo* ApertureValue() const { return apertureValue; }
    // The EXIF LightSource, used as the white balance (or a maker-note white balance).
    const ExifTagInfo* LightSource() const { return lightSource; }

private:
    friend class ExifFormatter;

    void UpdatePointers();

    std::vector<ExifTagInfo> lines;
    CExifFile exifFile;
    bool flashFired = false;
    const ExifTagInfo* make = nullptr;
    const ExifTagInfo* model = nullptr;
    const ExifTagInfo* artist = nullptr;
    const ExifTagInfo* copyright = nullptr;
    const ExifTagInfo* compressedBitsPerPixel = nullptr;
    const ExifTagInfo* thumbnailOffset = nullptr;
    const ExifTagInfo* dateTimeOriginal = nullptr;
    const ExifTagInfo* isoSpeed = nullptr;
    const ExifTagInfo* flash = nullptr;
    const ExifTagInfo* exposureTime = nullptr;
    const ExifTagInfo* exposureBias = nullptr;
    const ExifTagInfo* fNumber = nullptr;
    const ExifTagInfo* focalLength = nullptr;
    const ExifTagInfo* apertureValue = nullptr;
    const ExifTagInfo* lightSource = nullptr;
};

// Exposure times such as 10/1250 made readable: 1/125, 13/10 as 1.3, 5/5 as 1. Texts that are
// not n/d with d non-zero, and 1/d, stay as they are; 0/d reads 0.
std::string SimplifyRationalText(const std::string& text);
