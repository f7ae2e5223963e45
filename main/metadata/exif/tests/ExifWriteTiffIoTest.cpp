// Writing and reading 16-bit TIFF files with libtiff for the EXIF writer's tests; kept apart
// because libtiff's type names clash with the EXIF type names.
#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

// A 16-bit RGB TIFF in one byte order, written with libtiff.
void WriteTiff16(const std::string& path, bool bigEndian, int width, int height)
{
    TIFF* tiff = TIFFOpen(path.c_str(), bigEndian ? "wb" : "wl");
    if (tiff == nullptr) return;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 3);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_MAKE, "TiffMaker");
    std::vector<uint16_t> row(static_cast<size_t>(width * 3));
    for (int y = 0; y < height; ++y) {
        for (size_t x = 0; x < row.size(); ++x)
            row[x] = static_cast<uint16_t>(x * 1031 + static_cast<size_t>(y) * 257 + 1);
        TIFFWriteScanline(tiff, row.data(), static_cast<uint32_t>(y), 0);
    }
    TIFFClose(tiff);
}

std::vector<uint16_t> ReadTiff16(const std::string& path)
{
    std::vector<uint16_t> pixels;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) return pixels;
    uint32_t width = 0;
    uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    std::vector<uint16_t> row(width * 3);
    for (uint32_t y = 0; y < height; ++y) {
        TIFFReadScanline(tiff, row.data(), y, 0);
        pixels.insert(pixels.end(), row.begin(), row.end());
    }
    TIFFClose(tiff);
    return pixels;
}
