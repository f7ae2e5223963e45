// TIFF decoding through libtiff: the layouts that map onto the six pixel formats are read row
// by row straight into the picture; everything else is drawn by a fallback decoder.
#include "imaging/formats/QvLoaderTIFF.h"

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "imaging/image/QvImage.h"
#include "platform/FileContents.h"

namespace {

// libtiff's own buffers (strips, tiles, tables) are bounded as well.
constexpr tmsize_t kMaxLibraryAllocation = tmsize_t(512) << 20;
constexpr uint16_t kNoPhotometric = 0xFFFF;

// libtiff reports nothing: a damaged file simply gives a failure or an incomplete picture.
int Silent(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser
{
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// The handlers go with the handle rather than the process, so loaders on other threads and
// other libtiff users keep theirs. "m": no memory mapping, so a file cut short by another
// program while it is read gives a read error rather than a bus error.
TiffPtr OpenTiff(const std::string& path)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, Silent, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Silent, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibraryAllocation);
    // Opened here, so that a FIFO at the name is refused rather than waited on.
    const int fd = platform::OpenRegularFileDescriptor(path, O_RDONLY);
    TIFF* tif = fd < 0 ? nullptr : TIFFFdOpenExt(fd, path.c_str(), "rm", options);
    TIFFOpenOptionsFree(options);
    // The handle owns the descriptor once it is made; libtiff leaves it open when it is not.
    if (!tif && fd >= 0) ::close(fd);
    return TiffPtr(tif);
}

struct TiffLayout
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 1;
    uint16_t samples = 1;
    uint16_t photometric = kNoPhotometric;
    uint16_t planar = PLANARCONFIG_CONTIG;
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
};

TiffLayout ReadLayout(TIFF* tif)
{
    TiffLayout l;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric)) l.photometric = kNoPhotometric;
    if (l.photometric == PHOTOMETRIC_PALETTE &&
        !TIFFGetField(tif, TIFFTAG_COLORMAP, &l.red, &l.green, &l.blue))
        l.red = l.green = l.blue = nullptr;
    return l;
}

// The pixel format of the grey, RGB and RGBA layouts (photometric 0 to 3); 0 for the rest.
int DirectPixelFormat(const TiffLayout& l)
{
    if (l.photometric > PHOTOMETRIC_PALETTE || (l.bits != 8 && l.bits != 16)) return 0;
    const bool wide = l.bits == 16;
    if (l.samples == 3) return wide ? QV_PIXEL_COLOR16 : QV_PIXEL_COLOR8;
    if (l.samples == 4) return wide ? QV_PIXEL_ALPHA16 : QV_PIXEL_ALPHA8;
    if (l.samples == 1 && l.photometric != PHOTOMETRIC_PALETTE)
        return wide ? QV_PIXEL_GRAY16 : QV_PIXEL_GRAY8;
    return 0;
}

// Old writers store 8-bit values in the 16-bit map: such a map has no entry of 256 or more.
bool MapIs16Bit(const TiffLayout& l)
{
    const size_t entries = size_t(1) << l.bits;
    for (size_t i = 0; i < entries; ++i)
        if (l.red[i] >= 256 || l.green[i] >= 256 || l.blue[i] >= 256) return true;
    return false;
}

// The palette layouts decoded here: 8- or 16-bit indices, one sample, with a colour map.
bool IsPalette(const TiffLayout& l)
{
    return l.photometric == PHOTOMETRIC_PALETTE && (l.bits == 8 || l.bits == 16) && l.red;
}

// Scanlines of stripped and tiled files alike. Tiled files are read one band of tiles at a
// time (one tile high, the full width), from which the rows are copied.
class TiffRows
{
public:
    TiffRows(TIFF* tif, const TiffLayout& l) : m_tif(tif), m_layout(l) {}

    // wholeStrips: a stripped file is read a whole strip at a time too, for readers that go
    // from plane to plane row by row (libtiff's scanline reading would decode a compressed
    // strip from its start again at every change of plane).
    bool Init(bool wholeStrips = false)
    {
        m_scanline = TIFFScanlineSize64(m_tif);
        if (m_scanline <= 0 || uint64_t(m_scanline) > uint64_t(kMaxLibraryAllocation)) return false;
        m_tiled = TIFFIsTiled(m_tif);
        if (!m_tiled && wholeStrips) {
            uint32_t rowsPerStrip = 0;
            TIFFGetFieldDefaulted(m_tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
            m_tileLength = std::max<uint32_t>(1, std::min(rowsPerStrip, m_layout.height));
            const uint64_t band = uint64_t(m_tileLength) * uint64_t(m_scanline);
            if (band > uint64_t(kMaxLibraryAllocation)) return false;
            m_strips = true;
            m_band.resize(size_t(band));
            return true;
        }
        if (!m_tiled) return true;
        const int samplesInPlane = m_layout.planar == PLANARCONFIG_SEPARATE ? 1 : m_layout.samples;
        m_pixelBytes = size_t(samplesInPlane) * (m_layout.bits / 8);
        if (!TIFFGetField(m_tif, TIFFTAG_TILEWIDTH, &m_tileWidth) ||
            !TIFFGetField(m_tif, TIFFTAG_TILELENGTH, &m_tileLength) || m_tileWidth == 0 ||
            m_tileLength == 0)
            return false;
        const int64_t tileSize = TIFFTileSize64(m_tif);
        const int64_t tileRow = TIFFTileRowSize64(m_tif);
        const uint64_t band = uint64_t(m_tileLength) * uint64_t(m_scanline);
        if (tileSize <= 0 || tileRow <= 0 || uint64_t(tileSize) > kMaxLibraryAllocation ||
            band > uint64_t(kMaxLibraryAllocation) ||
            uint64_t(tileRow) < uint64_t(m_tileWidth) * m_pixelBytes ||
            uint64_t(tileRow) * m_tileLength > uint64_t(tileSize))
            return false;
        m_tileRowBytes = size_t(tileRow);
        m_tile.resize(size_t(tileSize));
        m_band.resize(size_t(band));
        return true;
    }

    size_t ScanlineSize() const { return size_t(m_scanline); }

    // Reads row y of the plane into dst (ScanlineSize bytes); false when libtiff cannot.
    bool Read(uint32_t y, uint16_t plane, unsigned char* dst)
    {
        if (!m_tiled && !m_strips) return TIFFReadScanline(m_tif, dst, y, plane) >= 0;
        const uint32_t start = y - y % m_tileLength;
        if (start != m_bandStart || plane != m_bandPlane) {
            m_bandStart = start;
            m_bandPlane = plane;
            m_bandOk = LoadBand(plane);
        }
        if (!m_bandOk) return false;
        std::memcpy(dst, m_band.data() + size_t(y - start) * size_t(m_scanline),
                    size_t(m_scanline));
        return true;
    }

private:
    bool LoadBand(uint16_t plane)
    {
        const uint32_t rows = std::min(m_tileLength, m_layout.height - m_bandStart);
        if (m_strips) {
            const tmsize_t wanted = tmsize_t(rows) * tmsize_t(m_scanline);
            return TIFFReadEncodedStrip(m_tif, TIFFComputeStrip(m_tif, m_bandStart, plane),
                                        m_band.data(), wanted) == wanted;
        }
        for (uint32_t x = 0; x < m_layout.width; x += m_tileWidth) {
            if (TIFFReadTile(m_tif, m_tile.data(), x, m_bandStart, 0, plane) < 0) return false;
            const size_t bytes = size_t(std::min(m_tileWidth, m_layout.width - x)) * m_pixelBytes;
            for (uint32_t r = 0; r < rows; ++r)
                std::memcpy(m_band.data() + size_t(r) * size_t(m_scanline) + x * m_pixelBytes,
                            m_tile.data() + size_t(r) * m_tileRowBytes, bytes);
        }
        return true;
    }

    TIFF* m_tif;
    const TiffLayout& m_layout;
    int64_t m_scanline = 0;
    bool m_tiled = false;
    bool m_strips = false;
    uint32_t m_tileWidth = 0;
    uint32_t m_tileLength = 0;
    size_t m_pixelBytes = 0;
    size_t m_tileRowBytes = 0;
    std::vector<unsigned char> m_tile;
    std::vector<unsigned char> m_band;
    uint32_t m_bandStart = UINT32_MAX;
    uint16_t m_bandPlane = 0;
    bool m_bandOk = false;
};

bool SizeAcceptable(const TiffLayout& l)
{
    return l.width > 0 && l.height > 0 && l.width <= 0x7FFFFFFF && l.height <= 0x7FFFFFFF &&
           uint64_t(l.width) * l.height <= kMaxLoadPixels;
}

// CMYK (ink amounts, InkSet CMYK, 8 or 16 bits per sample; further samples are ignored) in
// every layout. libtiff's RGBA decoder refuses 16 bits per sample and some layouts of 8, so
// all of them are drawn here, as that decoder draws CMYK: each of red, green and blue is the
// share of light that the ink of its complement and the black let through, rounded to 8 bits.
bool IsCmyk(TIFF* tif, const TiffLayout& l)
{
    uint16_t inkSet = INKSET_CMYK;
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet);
    return l.photometric == PHOTOMETRIC_SEPARATED && (l.bits == 8 || l.bits == 16) &&
           l.samples >= 4 && inkSet == INKSET_CMYK;
}

// Ink and black on the 16-bit scale.
unsigned char Light(uint32_t ink, uint32_t black)
{
    constexpr uint64_t kScale = 65535u * 257u;
    return (unsigned char)((uint64_t(65535 - ink) * (65535 - black) + kScale / 2) / kScale);
}

std::unique_ptr<CqvImage> DrawCmyk(TIFF* tif, const TiffLayout& l, const std::atomic<bool>& cancel)
{
    const bool separate = l.planar == PLANARCONFIG_SEPARATE;
    // One reader per plane, each holding its own band of rows.
    std::vector<std::unique_ptr<TiffRows>> planes;
    for (int p = 0; p < (separate ? 4 : 1); ++p) {
        planes.push_back(std::make_unique<TiffRows>(tif, l));
        if (!planes.back()->Init(separate)) return nullptr;
    }
    const size_t perPixel = separate ? 1 : l.samples;
    const bool wide = l.bits == 16;
    if (planes[0]->ScanlineSize() < size_t(l.width) * perPixel * (wide ? 2 : 1)) return nullptr;
    std::unique_ptr<CqvImage> image(CreateImage(QV_PIXEL_COLOR8, int(l.width), int(l.height)));
    if (!image || !image->IsValid()) return nullptr;
    std::vector<std::vector<unsigned char>> scans(
        planes.size(), std::vector<unsigned char>(planes[0]->ScanlineSize()));
    for (uint32_t y = 0; y < l.height; ++y) {
        bool read = true;
        for (size_t p = 0; p < planes.size(); ++p)
            read = read && planes[p]->Read(y, uint16_t(p), scans[p].data());
        // A row libtiff cannot read stays as the picture started: black.
        if (read) {
            auto* out = reinterpret_cast<CqvColorT<unsigned char>*>(image->Row(int(y)));
            for (uint32_t x = 0; x < l.width; ++x) {
                const auto ink = [&](int s) -> uint32_t {
                    const unsigned char* scan = scans[separate ? size_t(s) : 0].data();
                    const size_t at = separate ? x : x * perPixel + size_t(s);
                    if (!wide) return scan[at] * 257u;
                    uint16_t v;
                    std::memcpy(&v, scan + 2 * at, 2);
                    return v;
                };
                const uint32_t black = ink(3);
                out[x] = {Light(ink(2), black), Light(ink(1), black), Light(ink(0), black)};
            }
        }
        if (cancel) return nullptr;
    }
    return image;
}

// libtiff's own RGBA decoder: the stand-in for drawing a layout the row decoders do not
// handle (YCbCr, Lab, bilevel, small palettes ...; CMYK by DrawCmyk) when the shared fallback
// has no TIFF reader. Alpha comes back premultiplied, which is the picture over black.
std::unique_ptr<CqvImage> DrawWithLibtiff(const std::string& path, const std::atomic<bool>& cancel)
{
    TiffPtr tif = OpenTiff(path);
    if (!tif) return nullptr;
    const TiffLayout l = ReadLayout(tif.get());
    if (!SizeAcceptable(l)) return nullptr;
    if (IsCmyk(tif.get(), l)) {
        try {
            return DrawCmyk(tif.get(), l, cancel);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    char message[1024];
    if (!TIFFRGBAImageOK(tif.get(), message)) return nullptr;
    std::vector<uint32_t> raster;
    try {
        raster.resize(size_t(l.width) * l.height);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!TIFFReadRGBAImageOriented(tif.get(), l.width, l.height, raster.data(), ORIENTATION_TOPLEFT,
                                   0))
        return nullptr;
    std::unique_ptr<CqvImageColor8> image(new CqvImageColor8(int(l.width), int(l.height), false));
    if (!image->IsValid()) return nullptr;
    const uint32_t* src = raster.data();
    for (int y = 0; y < image->height; ++y) {
        CqvColorT<unsigned char>* d = image->Pixels(y);
        for (int x = 0; x < image->width; ++x, ++src)
            d[x] = {uint8_t(TIFFGetB(*src)), uint8_t(TIFFGetG(*src)), uint8_t(TIFFGetR(*src))};
    }
    return image;
}

std::unique_ptr<CqvImage> DrawThroughFallback(const std::string& path,
                                              const std::atomic<bool>& cancel)
{
    std::unique_ptr<CqvImage> image = LoadWithGdiPlus(path);
    if (!image && !cancel) image = DrawWithLibtiff(path, cancel);
    if (image && image->width > 0 && image->height > 0) {
        image->fileFormat = QV_FILE_TIFF;
        return image;
    }
    return nullptr;
}

template <class T>
void PlacePalette(const TiffLayout& l, const unsigned char* scan, CqvImage& image, int y,
                  bool map16)
{
    const T* idx = reinterpret_cast<const T*>(scan);
    if (map16) {
        auto* d = reinterpret_cast<CqvColorT<unsigned short>*>(image.Row(y));
        for (int x = 0; x < image.width; ++x) {
            const T i = idx[x];
            d[x] = {l.blue[i], l.green[i], l.red[i]};
        }
    } else {
        auto* d = reinterpret_cast<CqvColorT<unsigned char>*>(image.Row(y));
        for (int x = 0; x < image.width; ++x) {
            const T i = idx[x];
            d[x] = {uint8_t(l.blue[i]), uint8_t(l.green[i]), uint8_t(l.red[i])};
        }
    }
}

// Places one plane's samples at the given channel of every pixel.
template <class T>
void PlacePlane(const unsigned char* scan, CqvImage& image, int y, int channel)
{
    const T* s = reinterpret_cast<const T*>(scan);
    const int n = image.ChannelCount();
    T* d = reinterpret_cast<T*>(image.Row(y)) + channel;
    for (int x = 0; x < image.width; ++x, d += n) *d = s[x];
}

}  // namespace

bool CqvLoaderTIFF::CanRead(const std::string& path)
{
    FILE* f = platform::OpenRegularFile(path);
    if (!f) return false;
    char sig[2];
    const bool ok = std::fread(sig, 1, 2, f) == 2 &&
                    ((sig[0] == 'I' && sig[1] == 'I') || (sig[0] == 'M' && sig[1] == 'M'));
    std::fclose(f);
    return ok;
}

CqvImageHeader& CqvLoaderTIFF::ReadHeader(CqvImageHeader& header, const std::string& path)
{
    header = CqvImageHeader();
    TiffPtr tif = OpenTiff(path);
    if (!tif) return header;
    const TiffLayout l = ReadLayout(tif.get());
    header.width = int32_t(l.width);
    header.height = int32_t(l.height);
    int format = DirectPixelFormat(l);
    if (format == 0 && IsPalette(l)) format = MapIs16Bit(l) ? QV_PIXEL_COLOR16 : QV_PIXEL_COLOR8;
    if (format != 0) {
        header.pixelFormat = format;
        header.fileFormat = QV_FILE_TIFF;
    }
    return header;
}

std::unique_ptr<CqvImage> CqvLoaderTIFF::Load(const std::string& path, bool /*fast*/,
                                              int /*sizeHint*/)
{
    TiffPtr tif = OpenTiff(path);
    if (!tif) return nullptr;
    const TiffLayout l = ReadLayout(tif.get());

    const bool palette = l.photometric == PHOTOMETRIC_PALETTE;
    // Palettes with fewer than 8 bits per index or several samples per pixel take the
    // fallback like every other layout the row decoders do not handle.
    const bool decodePalette = palette && IsPalette(l) && l.samples == 1;
    const int format = palette ? 0 : DirectPixelFormat(l);
    if (!decodePalette && format == 0) {
        tif.reset();
        return DrawThroughFallback(path, cancelRequested);
    }
    if (cancelRequested || !SizeAcceptable(l)) return nullptr;

    TiffRows rows(tif.get(), l);
    if (!rows.Init()) return nullptr;
    std::vector<unsigned char> scan(rows.ScanlineSize());
    const int height = int(l.height);

    if (decodePalette) {
        const bool map16 = MapIs16Bit(l);
        std::unique_ptr<CqvImage> image(
            CreateImage(map16 ? QV_PIXEL_COLOR16 : QV_PIXEL_COLOR8, int(l.width), height, false));
        if (!image || !image->IsValid() || scan.size() < size_t(l.width) * (l.bits / 8))
            return nullptr;
        for (int y = 0; y < height; ++y) {
            if (rows.Read(uint32_t(y), 0, scan.data())) {
                if (l.bits == 8)
                    PlacePalette<uint8_t>(l, scan.data(), *image, y, map16);
                else
                    PlacePalette<uint16_t>(l, scan.data(), *image, y, map16);
            } else {
                image->damaged = true;
            }
            if (cancelRequested) return nullptr;
        }
        image->fileFormat = QV_FILE_TIFF;
        return image;
    }

    std::unique_ptr<CqvImage> image(CreateImage(format, int(l.width), height, false));
    if (!image || !image->IsValid()) return nullptr;
    const size_t rowBytes = size_t(image->width) * size_t(image->BytesPerPixel());
    const bool separate = l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;

    if (!separate) {
        if (scan.size() < rowBytes) return nullptr;
        // Rows are read straight into the picture when the scanline fits its row.
        const bool direct = scan.size() <= size_t(image->GetStride());
        for (int y = 0; y < height; ++y) {
            unsigned char* dst = direct ? image->Row(y) : scan.data();
            if (!rows.Read(uint32_t(y), 0, dst))
                image->damaged = true;
            else if (!direct)
                std::memcpy(image->Row(y), scan.data(), rowBytes);
            if (cancelRequested) return nullptr;
        }
        if (image->ChannelCount() > 1) image->SwapRB();
    } else {
        const size_t sampleBytes = l.bits / 8;
        if (scan.size() < size_t(l.width) * sampleBytes) return nullptr;
        // Planes red, green, blue, alpha go to the pixel's blue-green-red-alpha places.
        static constexpr int kChannel[4] = {2, 1, 0, 3};
        for (int plane = 0; plane < image->ChannelCount(); ++plane) {
            for (int y = 0; y < height; ++y) {
                if (rows.Read(uint32_t(y), uint16_t(plane), scan.data())) {
                    if (sampleBytes == 1)
                        PlacePlane<uint8_t>(scan.data(), *image, y, kChannel[plane]);
                    else
                        PlacePlane<uint16_t>(scan.data(), *image, y, kChannel[plane]);
                } else {
                    image->damaged = true;
                }
                if (cancelRequested) return nullptr;
            }
        }
    }

    if (l.photometric == PHOTOMETRIC_MINISWHITE && image->ChannelCount() == 1) image->Invert();
    image->fileFormat = QV_FILE_TIFF;
    return image;
}
