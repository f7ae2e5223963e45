// The camera-raw loader: develops raw files with LibRaw into 24-bit or 48-bit colour pictures,
// and IsRawFileName, which decides whether a file is sent to it first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "imaging/formats/QvLoader.h"
#include "imaging/formats/QvRawDevelopSettings.h"

class CqvRawDecoder;

// Made for one call of the registry; holds a copy of the development settings. CanRead,
// ReadHeader and Load of one file open and identify it once: the loader keeps the file open
// between them (until Load, another file, or its end) and identifies it again when it was
// replaced or changed meanwhile. The decoder itself is one kept per thread.
class CqvLoaderRAW : public CqvLoader
{
public:
    // Default settings, taken from the raw white-balance preference at this moment.
    CqvLoaderRAW();
    explicit CqvLoaderRAW(const RawDevelopSettings& settings);
    ~CqvLoaderRAW() override;

    // True when LibRaw identifies the file as a camera raw.
    bool CanRead(const std::string& path) override;
    // The developed size (the size a rotated Fuji SuperCCD picture would have), file-format
    // code 6, pixel format 4 for 16-bit development, else 3; the zero header on failure.
    CqvImageHeader& ReadHeader(CqvImageHeader& header, const std::string& path) override;
    // fast is ignored; a non-zero sizeHint develops at half size. Null on failure, on a wrong
    // outputDepth, when cancelled or when the progress callback answers false.
    [[nodiscard]] std::unique_ptr<CqvImage> Load(const std::string& path, bool fast,
                                                 int sizeHint) override;

    const RawDevelopSettings& Settings() const { return m_settings; }

private:
    struct Identified;

    // False when the cancel flag is set or the progress callback answers false.
    bool Continue() const;
    // The decoder holding the file identified, null when the file is no camera raw (or cannot
    // be read).
    CqvRawDecoder* Identify(const std::string& path);

    RawDevelopSettings m_settings;
    std::unique_ptr<Identified> m_identified;
};

// True for the camera-raw extensions (any case); for ".tif" and ".tiff" only when LibRaw
// reads the file as a Canon EOS-1D/1DS raw TIFF that holds its sensor data, an answer
// remembered per path for the rest of the run. Safe to call from several threads.
bool IsRawFileName(const std::string& path);
// Whether IsRawFileName keeps an answer for this ".tif"/".tiff" path.
bool IsRawFileNameCached(const std::string& path);
// The size test of a raw TIFF: its RGB picture (pixel format 3) is followed by the sensor data,
// so the file is larger than width x height x 9 bytes.
bool RawTiffHoldsSensorData(uint64_t fileSize, const CqvImageHeader& tiffHeader);

// Turns a developed Fuji SuperCCD picture (the 45-degree sensor grid as a diamond in a square,
// 8- or 16-bit colour) into an upright picture of 2j x H pixels; null when the picture holds
// no diamond or is of another format.
[[nodiscard]] std::unique_ptr<CqvImage> RegridSuperCCD(const CqvImage& image);
