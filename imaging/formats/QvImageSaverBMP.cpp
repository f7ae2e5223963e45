// BMP writing by hand: little-endian headers of fixed layout, then the bottom-up pixel rows.
#include "imaging/formats/QvImageSaverBMP.h"

#include <cstdio>
#include <limits>

#include "imaging/image/QvImage.h"
#include "platform/ByteReader.h"

namespace {

// Builds the whole header block in memory, then streams it and the pixel rows into the save
// target. BuildHeader also decides what is refused and reports it as an empty vector, so Save
// gives up before opening anything. Both halves measure a row by the image's stride, which keeps
// the size fields in step with the bytes written.
constexpr uint32_t kImageSaverBMPHeadersSize = 14 + 40;
constexpr uint32_t kGreyPaletteSize = 256 * 4;

void Put16(std::vector<unsigned char>& out, size_t at, uint16_t v)
{
    platform::Store16(out.data() + at, v, true);
}

void Put32(std::vector<unsigned char>& out, size_t at, uint32_t v)
{
    platform::Store32(out.data() + at, v, true);
}

}  // namespace

std::vector<unsigned char> CqvSaverBMP::BuildHeader(const CqvImage& image)
{
    const int format = image.PixelFormat();
    if (format != QV_PIXEL_GRAY8 && format != QV_PIXEL_COLOR8 && format != QV_PIXEL_ALPHA8)
        return {};
    const bool grey = format == QV_PIXEL_GRAY8;
    const uint32_t pixelOffset = kImageSaverBMPHeadersSize + (grey ? kGreyPaletteSize : 0);
    // Widened before multiplying: a stride of 120000 by 40000 rows is 4800000000 bytes, which in
    // 32 bits would wrap to 505032704 and pass the limit below.
    const uint64_t pixelBytes = uint64_t(image.GetStride()) * uint64_t(image.height);
    // The file size field is 32 bits wide: a larger file could only be written corrupt.
    if (image.width <= 0 || image.height <= 0 ||
        pixelBytes + pixelOffset > std::numeric_limits<uint32_t>::max())
        return {};

    // Fields not set below rely on this zero fill, among them the compression field at 30, where 0
    // means uncompressed.
    std::vector<unsigned char> header(pixelOffset, 0);
    header[0] = 'B';
    header[1] = 'M';
    Put32(header, 2, uint32_t(pixelBytes) + pixelOffset);
    Put32(header, 10, pixelOffset);
    Put32(header, 14, 40);
    Put32(header, 18, uint32_t(image.width));
    // A positive height declares bottom-up rows, so Save has to write the last row first.
    Put32(header, 22, uint32_t(image.height));
    Put16(header, 26, 1);
    Put16(header, 28, uint16_t(image.ChannelCount() * image.BytesPerChannel() * 8));
    Put32(header, 34, uint32_t(pixelBytes));
    if (grey) {
        Put32(header, 46, 256);
        for (uint32_t i = 0; i < 256; ++i) {
            const size_t at = kImageSaverBMPHeadersSize + 4 * i;
            // Entry i is grey level i, so pixel values serve as palette indices unchanged. Entry
            // 200 starts at 54 + 800 = 854; its fourth byte stays zero.
            header[at] = header[at + 1] = header[at + 2] = uint8_t(i);
        }
    }
    return header;
}

bool CqvSaverBMP::Save(const CqvImage* image, const std::string& path)
{
    if (!image || !image->IsValid()) return false;
    std::vector<unsigned char> header = BuildHeader(*image);
    if (header.empty()) return false;
    // Patched in here because BuildHeader is static and cannot see the option.
    Put32(header, 6, reserved);

    CqvSaveTarget target(path, platform::Links::Replace, Into());
    FILE* file = target.Open() ? target.File() : nullptr;
    if (!file) return false;
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) return false;
    const size_t stride = size_t(image->GetStride());
    for (int y = image->height - 1; y >= 0; --y)
        if (std::fwrite(image->Row(y), 1, stride, file) != stride) return false;
    return target.Commit();
}
