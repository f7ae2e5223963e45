// The PNM decoder: signature, three decimal numbers with "#" comments between them, then the
// samples row by row from the top without padding.
#include "imaging/formats/QvLoaderPNM.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "framework/FileUtils.h"
#include "imaging/image/QvImage.h"
#include "platform/ByteReader.h"
#include "platform/FileContents.h"

namespace {

// Larger numbers cannot be a width, a height or a largest value; reading stops there rather
// than overflowing.
constexpr int kMaxNumber = 1 << 24;

struct PnmHeader
{
    bool colour = false;
    int width = 0;
    int height = 0;
    int maxValue = 0;
};

// The next header number; -1 for any other character, the end of the file or a number too
// large. The character that ends the number is consumed.
int ReadNumber(FILE* file)
{
    int c = std::getc(file);
    for (;;) {
        if (c == '#') {
            do c = std::getc(file);
            while (c != EOF && c != '\n' && c != '\r');
        }
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ')
            c = std::getc(file);
        else
            break;
    }
    if (c < '0' || c > '9') return -1;
    int value = 0;
    while (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        if (value > kMaxNumber) return -1;
        c = std::getc(file);
    }
    return value;
}

// Signature and numbers; false for another signature, a short file, or a header that names
// no picture (a zero side, a largest value outside 1 to 65535, an absurd size).
bool ReadPnmHeader(FILE* file, PnmHeader& h)
{
    unsigned char sig[2] = {};
    if (std::fread(sig, 1, 2, file) != 2 || sig[0] != 'P' || (sig[1] != '5' && sig[1] != '6'))
        return false;
    h.colour = sig[1] == '6';
    h.width = ReadNumber(file);
    h.height = ReadNumber(file);
    h.maxValue = ReadNumber(file);
    return h.width > 0 && h.height > 0 && h.maxValue > 0 && h.maxValue <= 65535 &&
           uint64_t(h.width) * uint64_t(h.height) <= kMaxLoadPixels;
}

int PixelFormatOf(const PnmHeader& h)
{
    if (h.colour) return h.maxValue < 256 ? QV_PIXEL_COLOR8 : QV_PIXEL_COLOR16;
    return h.maxValue < 256 ? QV_PIXEL_GRAY8 : QV_PIXEL_GRAY16;
}

}  // namespace

bool CqvLoaderPNM::CanRead(const std::string& path)
{
    FILE* file = platform::OpenRegularFile(path);
    if (!file) return false;
    unsigned char sig[2] = {};
    const bool ok =
        std::fread(sig, 1, 2, file) == 2 && sig[0] == 'P' && (sig[1] == '5' || sig[1] == '6');
    std::fclose(file);
    return ok;
}

CqvImageHeader& CqvLoaderPNM::ReadHeader(CqvImageHeader& header, const std::string& path)
{
    header.width = header.height = 0;
    header.fileFormat = QV_FILE_NONE;
    header.pixelFormat = QV_PIXEL_UNKNOWN;
    FILE* file = platform::OpenRegularFile(path);
    if (!file) return header;
    PnmHeader h;
    if (ReadPnmHeader(file, h)) {
        header.width = h.width;
        header.height = h.height;
        header.pixelFormat = PixelFormatOf(h);
        header.fileFormat = QV_FILE_PNM;
    }
    std::fclose(file);
    return header;
}

std::unique_ptr<CqvImage> CqvLoaderPNM::Load(const std::string& path, bool /*fast*/,
                                             int /*sizeHint*/)
{
    FILE* file = platform::OpenRegularFile(path);
    if (!file) return nullptr;
    std::unique_ptr<FILE, int (*)(FILE*)> closer(file, std::fclose);
    PnmHeader h;
    if (!ReadPnmHeader(file, h)) return nullptr;
    const bool wide = h.maxValue >= 256;
    const size_t samples = size_t(h.width) * (h.colour ? 3 : 1);
    const size_t rowBytes = samples * (wide ? 2 : 1);
    // A file too short for its rows fails at its last row anyway; finding that out before
    // allocating keeps a damaged header from reserving a large buffer for nothing.
    struct stat info = {};
    const long start = std::ftell(file);
    if (start < 0 || fstat(fileno(file), &info) != 0 ||
        uint64_t(info.st_size) < uint64_t(start) + uint64_t(rowBytes) * uint64_t(h.height))
        return nullptr;

    std::unique_ptr<CqvImage> image(CreateImage(PixelFormatOf(h), h.width, h.height, false));
    if (!image || !image->IsValid()) return nullptr;
    for (int y = 0; y < h.height; ++y) {
        unsigned char* row = image->Row(y);
        if (std::fread(row, 1, rowBytes, file) != rowBytes) return nullptr;
        if (wide) {
            // Big-endian samples into the machine's order, read as bytes so that it holds on
            // any machine.
            auto* out = reinterpret_cast<uint16_t*>(row);
            for (size_t i = 0; i < samples; ++i) out[i] = platform::Load16(row + 2 * i, false);
        }
    }
    // The file holds red, green, blue.
    if (h.colour) image->SwapRB();
    image->fileFormat = QV_FILE_PNM;
    return image;
}
