// TIFF writing through libtiff, one scanline per image row from the top.
#include "imaging/formats/QvImageSaverTIFF.h"

#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/image/QvImage.h"

namespace {

// The size of one strip the writer aims at.
constexpr size_t kStripBytes = size_t(1) << 20;

// libtiff's messages concern no one here: a failure shows only as a false result. The
// handlers belong to the one file, so other threads' TIFF work keeps its own handlers.
int ImageSaverTIFFSilent(TIFF*, void*, const char*, const char*, va_list) { return 1; }

uint16_t CompressionTag(int32_t option)
{
    switch (option) {
        case CqvSaverTIFF::kLZW:
            return COMPRESSION_LZW;
        case CqvSaverTIFF::kPackBits:
            return COMPRESSION_PACKBITS;
        default:
            return COMPRESSION_NONE;
    }
}

// Blue-green-red(-alpha) samples of one row into red-green-blue(-alpha) order.
template <class T>
void SwapRedBlue(const T* in, T* out, int width, int channels)
{
    for (int x = 0; x < width; ++x, in += channels, out += channels) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
        if (channels == 4) out[3] = in[3];
    }
}

bool WriteTiff(TIFF* tif, const CqvImage& image, int32_t compression)
{
    const int channels = image.ChannelCount();
    const int bytesPerChannel = image.BytesPerChannel();
    const uint16_t photometric = channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;

    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
    TIFFSetField(tif, TIFFTAG_ORIENTATION, uint16_t(ORIENTATION_TOPLEFT));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(channels));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8 * bytesPerChannel));
    TIFFSetField(tif, TIFFTAG_FILLORDER, uint16_t(FILLORDER_MSB2LSB));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, CompressionTag(compression));
    if (channels == 4) {
        const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, uint16_t(1), &extra);
    }
    // Strips of about a megabyte: one write each (thousands of one-row strips cost a system
    // call apiece here and again in every reader and in the EXIF writer that copies them).
    const size_t rowBytes = size_t(image.width) * size_t(channels) * size_t(bytesPerChannel);
    const uint32_t rowsPerStrip = uint32_t(
        std::clamp<size_t>(kStripBytes / std::max<size_t>(rowBytes, 1), 1, size_t(image.height)));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);

    std::vector<unsigned char> strip(rowBytes * rowsPerStrip);
    for (uint32_t first = 0, index = 0; first < uint32_t(image.height);
         first += rowsPerStrip, ++index) {
        const uint32_t rows = std::min(rowsPerStrip, uint32_t(image.height) - first);
        for (uint32_t r = 0; r < rows; ++r) {
            const unsigned char* row = image.Row(int(first + r));
            unsigned char* out = strip.data() + size_t(r) * rowBytes;
            if (channels == 1)
                std::memcpy(out, row, rowBytes);
            else if (bytesPerChannel == 1)
                SwapRedBlue(row, out, image.width, channels);
            else
                SwapRedBlue(reinterpret_cast<const uint16_t*>(row),
                            reinterpret_cast<uint16_t*>(out), image.width, channels);
        }
        if (TIFFWriteEncodedStrip(tif, index, strip.data(), tmsize_t(size_t(rows) * rowBytes)) < 0)
            return false;
    }
    return true;
}

}  // namespace

bool CqvSaverTIFF::Save(const CqvImage* image, const std::string& path)
{
    if (!image || !image->IsValid()) return false;
    const int format = image->PixelFormat();
    if (format < QV_PIXEL_GRAY8 || format > QV_PIXEL_ALPHA16) return false;

    CqvSaveTarget target(path, platform::Links::Replace, Into());
    if (!target.Open()) return false;
    const int fd = target.DuplicateDescriptor();
    if (fd < 0) return false;

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        ::close(fd);
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, ImageSaverTIFFSilent, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, ImageSaverTIFFSilent, nullptr);
    // The descriptor belongs to the TIFF handle once it opens; TIFFClose closes it.
    TIFF* tif = TIFFFdOpenExt(fd, target.TemporaryPath().c_str(), "w", options);
    TIFFOpenOptionsFree(options);
    if (!tif) {
        ::close(fd);
        return false;
    }

    bool ok;
    try {
        ok = WriteTiff(tif, *image, compression);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    // Closing writes the directory: a failure there is a failed save as well.
    ok = TIFFFlush(tif) == 1 && ok;
    TIFFClose(tif);
    return ok && target.Commit();
}
