// The BMP decoder: the 14-byte file header and the 40-byte information header read field by
// field (little-endian whatever the machine), then the rows from the bottom of the picture up.
#include "imaging/formats/QvLoaderBMP.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/FileUtils.h"
#include "imaging/image/QvImage.h"
#include "platform/ByteReader.h"
#include "platform/FileContents.h"

namespace {

// Beyond this long a side, as beyond kMaxLoadPixels, a header is taken as damaged.
constexpr int64_t kMaxSide = int64_t(1) << 18;
constexpr size_t kHeadersSize = 54;

struct BmpHeaders
{
    bool signature = false;
    uint32_t dataOffset = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitsPerPixel = 0;
    uint32_t compression = 0;
};

// Reads the two headers; false when the file is shorter than the fields asked for. The header
// checks need the fields up to the compression only, the decoder needs all 54 bytes.
bool ReadHeaders(FILE* file, BmpHeaders& h, size_t needed)
{
    unsigned char b[kHeadersSize] = {};
    if (std::fread(b, 1, kHeadersSize, file) < needed) return false;
    // Bytes past a short file's end read as 0.
    platform::ByteReader r(b, kHeadersSize, true);
    h.signature = r.Text(2) == "BM";
    r.Seek(10);
    h.dataOffset = r.U32();
    r.Seek(18);
    h.width = r.I32();
    h.height = r.I32();
    h.planes = r.U16();
    h.bitsPerPixel = r.U16();
    h.compression = r.U32();
    return true;
}

int PixelFormatFor(int bits)
{
    switch (bits) {
        case 1:
            return QV_PIXEL_GRAY8;
        case 4:
        case 8:
        case 24:
            return QV_PIXEL_COLOR8;
        case 32:
            return QV_PIXEL_ALPHA8;
        default:
            return QV_PIXEL_UNKNOWN;
    }
}

// Width and height of a picture the decoder will allocate: positive and not absurd.
bool SaneSize(int32_t width, int64_t height)
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
           uint64_t(width) * uint64_t(height) <= kMaxLoadPixels;
}

int64_t Magnitude(int32_t v) { return v < 0 ? -int64_t(v) : int64_t(v); }

// Reads one file row; bytes past the end of the file read as 0. False when the file ended
// before the row did.
bool ReadRow(FILE* file, unsigned char* buffer, size_t length)
{
    const size_t got = std::fread(buffer, 1, length, file);
    if (got == length) return true;
    std::memset(buffer + got, 0, length - got);
    return false;
}

void DecodeRow(int bits, const unsigned char* in, unsigned char* out, int width,
               const unsigned char* palette)
{
    switch (bits) {
        case 1:
            for (int x = 0; x < width; ++x) out[x] = (in[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            break;
        case 4:
            for (int x = 0; x < width; ++x) {
                const int index = (x & 1) ? (in[x >> 1] & 0x0F) : (in[x >> 1] >> 4);
                std::memcpy(out + 3 * x, palette + 4 * index, 3);
            }
            break;
        case 8:
            for (int x = 0; x < width; ++x) std::memcpy(out + 3 * x, palette + 4 * in[x], 3);
            break;
        default:
            break;
    }
}

}  // namespace

bool CqvLoaderBMP::CanRead(const std::string& path)
{
    FILE* file = platform::OpenRegularFile(path);
    if (!file) return false;
    BmpHeaders h;
    const bool ok = ReadHeaders(file, h, 34) && h.signature && h.planes == 1 &&
                    PixelFormatFor(h.bitsPerPixel) != QV_PIXEL_UNKNOWN && h.compression == 0;
    std::fclose(file);
    return ok;
}

CqvImageHeader& CqvLoaderBMP::ReadHeader(CqvImageHeader& header, const std::string& path)
{
    header.width = header.height = 0;
    header.fileFormat = QV_FILE_NONE;
    header.pixelFormat = QV_PIXEL_UNKNOWN;
    FILE* file = platform::OpenRegularFile(path);
    if (!file) return header;
    BmpHeaders h;
    if (ReadHeaders(file, h, 30)) {
        header.width = h.width;
        // A top-down bitmap stores its height negated; the picture is as tall as its magnitude
        // (the most negative value has none and stays as it is, refused by Load).
        header.height = h.height < 0 && h.height != INT32_MIN ? -h.height : h.height;
        header.pixelFormat = PixelFormatFor(h.bitsPerPixel);
        header.fileFormat = header.pixelFormat != QV_PIXEL_UNKNOWN ? QV_FILE_BMP : QV_FILE_NONE;
    }
    std::fclose(file);
    return header;
}

std::unique_ptr<CqvImage> CqvLoaderBMP::Load(const std::string& path, bool /*fast*/,
                                             int /*sizeHint*/)
{
    FILE* file = platform::OpenRegularFile(path);
    if (!file) return nullptr;
    std::unique_ptr<FILE, int (*)(FILE*)> closer(file, std::fclose);
    BmpHeaders h;
    if (!ReadHeaders(file, h, kHeadersSize)) return nullptr;
    const int bits = h.bitsPerPixel;
    const int pixelFormat = PixelFormatFor(bits);
    const int64_t height = Magnitude(h.height);
    if (pixelFormat == QV_PIXEL_UNKNOWN || !SaneSize(h.width, height)) return nullptr;
    const bool topDown = h.height < 0;
    const int width = h.width;

    // The colour table always follows a 40-byte information header, 2^bits entries long.
    unsigned char palette[256 * 4] = {};
    if (bits <= 8) std::fread(palette, 4, size_t(1) << bits, file);

    std::unique_ptr<CqvImage> image(CreateImage(pixelFormat, width, int(height), false));
    if (!image || !image->IsValid()) return nullptr;
    if (std::fseek(file, long(h.dataOffset), SEEK_SET) != 0) {
        // An offset past what can be sought leaves every row without file data.
        image->fileFormat = QV_FILE_BMP;
        return image;
    }

    size_t rowLength = 0;
    switch (bits) {
        case 1:
            rowLength = ((size_t(width) + 31) / 32) * 4;
            break;
        case 4:
            rowLength = ((4 * size_t(width) + 31) / 32) * 4;
            break;
        case 8:
            rowLength = (size_t(width) + 3) & ~size_t(3);
            break;
        case 24:
            rowLength = (3 * size_t(width) + 3) & ~size_t(3);
            break;
        default:
            rowLength = 4 * size_t(width);
            break;
    }

    if (bits >= 24 && !topDown && size_t(image->GetStride()) == rowLength) {
        // The file rows lie exactly as the image keeps them in memory: bottom row first,
        // padded to 4 bytes. One read fills the whole buffer; what a short file leaves out
        // stays as allocated, black.
        const size_t wanted = rowLength * size_t(height);
        image->damaged = std::fread(image->GetBits(), 1, wanted, file) < wanted;
    } else {
        // Rows after the end of a short file stay as allocated, black; the loop stops there
        // so that a damaged header naming a large picture costs no work.
        std::vector<unsigned char> buffer(rowLength);
        for (int64_t i = 0; i < height; ++i) {
            const int y = topDown ? int(i) : int(height - 1 - i);
            if (bits >= 24) {
                image->damaged = !ReadRow(file, image->Row(y), rowLength);
                if (image->damaged) break;
                continue;
            }
            image->damaged = !ReadRow(file, buffer.data(), rowLength);
            DecodeRow(bits, buffer.data(), image->Row(y), width, palette);
            if (image->damaged) break;
        }
    }
    image->fileFormat = QV_FILE_BMP;
    return image;
}
