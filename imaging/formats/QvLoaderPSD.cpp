// Photoshop composite decoding: header tests, section skipping and the planar channel fill.
#include "imaging/formats/QvLoaderPSD.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "imaging/image/QvImage.h"
#include "platform/ByteReader.h"
#include "platform/FileContents.h"

namespace {

struct FileCloser
{
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

constexpr size_t kHeaderSize = 26;

struct PsdHeader
{
    int channels = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    int depth = 0;
};

// The 26-byte file header; false when the signature, version, channel count or colour mode
// rule the document out.
bool ParseHeader(const unsigned char* h, PsdHeader& out)
{
    platform::ByteReader r(h, kHeaderSize, false);
    if (r.Text(4) != "8BPS" || r.U16() != 1) return false;
    r.Skip(6);
    out.channels = r.U16();
    out.height = r.U32();
    out.width = r.U32();
    out.depth = r.U16();
    const int mode = r.U16();
    if (out.channels == 0 || (mode != 1 && mode != 3)) return false;
    // Sizes that do not fit the header's signed fields cannot describe a real document.
    return out.width <= 0x7FFFFFFF && out.height <= 0x7FFFFFFF;
}

int LoaderPSDHeaderPixelFormat(const PsdHeader& h)
{
    if (h.depth != 8 && h.depth != 16) return QV_PIXEL_UNKNOWN;
    const bool wide = h.depth == 16;
    if (h.channels == 1) return wide ? QV_PIXEL_GRAY16 : QV_PIXEL_GRAY8;
    if (h.channels == 3) return wide ? QV_PIXEL_COLOR16 : QV_PIXEL_COLOR8;
    return wide ? QV_PIXEL_ALPHA16 : QV_PIXEL_ALPHA8;
}

// Sequential reading of the file with end-of-file and seek checks.
class PsdReader
{
public:
    explicit PsdReader(FILE* f) : m_file(f)
    {
        struct stat st
        {
        };
        if (fstat(fileno(f), &st) == 0 && st.st_size > 0) m_size = uint64_t(st.st_size);
    }
    bool Read(void* dst, size_t n)
    {
        if (std::fread(dst, 1, n, m_file) != n) return false;
        m_pos += n;
        return true;
    }
    int Byte()
    {
        const int c = getc_unlocked(m_file);
        if (c != EOF) ++m_pos;
        return c;
    }
    // A skip past the end of the file is a failure, not a seek into nothing.
    bool Skip(uint64_t n)
    {
        if (n > m_size - m_pos) return false;
        if (fseeko(m_file, off_t(m_pos + n), SEEK_SET) != 0) return false;
        m_pos += n;
        return true;
    }
    bool SkipSection()
    {
        unsigned char length[4];
        return Read(length, 4) && Skip(platform::Load32(length, false));
    }
    uint64_t Remaining() const { return m_size - m_pos; }

private:
    FILE* m_file;
    uint64_t m_size = 0;
    uint64_t m_pos = 0;
};

// Where one file channel lands: the destination byte offset inside a pixel.
struct ChannelTarget
{
    CqvImage* image;
    int pixelBytes;
    int offset;
    int sampleBytes;

    // Stores w samples of a row (big-endian when 16-bit) at the channel's place.
    void PutRow(int y, const unsigned char* src, int w) const
    {
        unsigned char* d = image->Row(y) + offset;
        if (sampleBytes == 1) {
            for (int x = 0; x < w; ++x, d += pixelBytes) *d = src[x];
        } else {
            for (int x = 0; x < w; ++x, d += pixelBytes, src += 2) {
                const uint16_t v = platform::Load16(src, false);
                std::memcpy(d, &v, 2);
            }
        }
    }
};

bool ReadRawChannel(PsdReader& in, const ChannelTarget& t, std::vector<unsigned char>& row)
{
    const int w = t.image->width;
    for (int y = 0; y < t.image->height; ++y) {
        if (!in.Read(row.data(), row.size())) return false;
        t.PutRow(y, row.data(), w);
    }
    return true;
}

// PackBits over the channel's bytes: the format compresses each row's bytes separately, so
// the rows of one channel decode as one continuous stream. Output is clipped to the channel.
bool ReadPackBitsChannel(PsdReader& in, const ChannelTarget& t, std::vector<unsigned char>& row)
{
    const size_t rowBytes = row.size();
    size_t filled = 0;
    int y = 0;
    const int h = t.image->height;
    while (y < h) {
        const int header = in.Byte();
        if (header == EOF) return false;
        if (header == 128) continue;
        const bool run = header > 128;
        size_t count = run ? size_t(257 - header) : size_t(header + 1);
        int value = 0;
        if (run && (value = in.Byte()) == EOF) return false;
        while (count > 0 && y < h) {
            const size_t n = std::min(count, rowBytes - filled);
            if (run) {
                std::memset(row.data() + filled, value, n);
            } else if (!in.Read(row.data() + filled, n)) {
                return false;
            }
            filled += n;
            count -= n;
            if (filled == rowBytes) {
                t.PutRow(y++, row.data(), t.image->width);
                filled = 0;
            }
        }
    }
    return true;
}

}  // namespace

bool CqvLoaderPSD::CanRead(const std::string& path)
{
    FilePtr f(platform::OpenRegularFile(path));
    unsigned char sig[4];
    return f && std::fread(sig, 1, 4, f.get()) == 4 && std::memcmp(sig, "8BPS", 4) == 0;
}

CqvImageHeader& CqvLoaderPSD::ReadHeader(CqvImageHeader& header, const std::string& path)
{
    header = CqvImageHeader();
    FilePtr f(platform::OpenRegularFile(path));
    unsigned char raw[kHeaderSize];
    PsdHeader h;
    if (!f || std::fread(raw, 1, sizeof raw, f.get()) != sizeof raw || !ParseHeader(raw, h))
        return header;
    header.width = int32_t(h.width);
    header.height = int32_t(h.height);
    header.fileFormat = QV_FILE_PSD;
    header.pixelFormat = LoaderPSDHeaderPixelFormat(h);
    return header;
}

std::unique_ptr<CqvImage> CqvLoaderPSD::Load(const std::string& path, bool /*fast*/,
                                             int /*sizeHint*/)
{
    FilePtr f(platform::OpenRegularFile(path));
    if (!f) return nullptr;
    PsdReader in(f.get());
    unsigned char raw[kHeaderSize];
    PsdHeader h;
    if (!in.Read(raw, sizeof raw) || !ParseHeader(raw, h)) return nullptr;
    if ((h.depth != 8 && h.depth != 16) || h.width == 0 || h.height == 0 ||
        uint64_t(h.width) * h.height > kMaxLoadPixels)
        return nullptr;

    // A two-channel document is grey with transparency: the grey picture takes channel 0.
    const int pictureChannels = h.channels <= 2 ? 1 : h.channels == 3 ? 3 : 4;
    const bool wide = h.depth == 16;
    const int format = pictureChannels == 1   ? (wide ? QV_PIXEL_GRAY16 : QV_PIXEL_GRAY8)
                       : pictureChannels == 3 ? (wide ? QV_PIXEL_COLOR16 : QV_PIXEL_COLOR8)
                                              : (wide ? QV_PIXEL_ALPHA16 : QV_PIXEL_ALPHA8);

    if (!in.SkipSection() || !in.SkipSection() || !in.SkipSection()) return nullptr;
    unsigned char comp[2];
    if (!in.Read(comp, 2)) return nullptr;
    const int compression = platform::Load16(comp, false);
    if (compression != 0 && compression != 1) return nullptr;

    const int sampleBytes = wide ? 2 : 1;
    const uint64_t channelBytes = uint64_t(h.width) * h.height * uint64_t(sampleBytes);
    if (compression == 1) {
        if (!in.Skip(uint64_t(h.height) * uint64_t(h.channels) * 2)) return nullptr;
        // PackBits expands at most 128 bytes from every 2 read: a file shorter than that
        // cannot hold the picture, so the pixels are never allocated for it.
        if (in.Remaining() < (channelBytes * uint64_t(pictureChannels) + 63) / 64) return nullptr;
    } else if (in.Remaining() < channelBytes * uint64_t(pictureChannels)) {
        return nullptr;
    }

    std::unique_ptr<CqvImage> image(CreateImage(format, int(h.width), int(h.height), false));
    if (!image || !image->IsValid()) return nullptr;

    std::vector<unsigned char> row(size_t(h.width) * size_t(sampleBytes));
    // File channels red, green, blue, alpha land at the pixel's blue-green-red-alpha places.
    static constexpr int kPosition[4] = {2, 1, 0, 3};
    for (int k = 0; k < pictureChannels; ++k) {
        if (cancelRequested) return nullptr;
        const int position = pictureChannels == 1 ? 0 : kPosition[k];
        const ChannelTarget target{image.get(), image->BytesPerPixel(), position * sampleBytes,
                                   sampleBytes};
        const bool ok = compression == 0 ? ReadRawChannel(in, target, row)
                                         : ReadPackBitsChannel(in, target, row);
        if (!ok) return nullptr;
    }
    image->fileFormat = QV_FILE_PSD;
    return image;
}
