#include "imaging/formats/QvLoaderRAW.h"

#include <libraw/libraw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/StringUtils.h"
#include "imaging/image/QvImage.h"
#include "platform/FileContents.h"

#include "imaging/formats/QvLoaderTIFF.h"
#define LUMBRA_HAVE_TIFF_LOADER 1

namespace {

// Largest developed picture accepted, in pixels (a 48-bit picture of this size is 1.5 GB).
constexpr uint64_t kMaxRawPixels = 250ull * 1000 * 1000;
// Smallest brightness factor handed to the output curve.
constexpr float kMinBrightness = 1.0f / 256;

void QuietDataError(void*, const char*, const int) {}
void QuietMemoryError(void*, const char*, const char*) {}

}  // namespace

// LibRaw with the two things the loader needs beyond its public face: development that keeps a
// Fuji SuperCCD picture unrotated (the loader re-grids it itself), and the walk of the
// developed pixels straight into a picture's rows.
class CqvRawDecoder : public LibRaw
{
public:
    CqvRawDecoder() : m_defaults(imgdata.params)
    {
        set_dataerror_handler(QuietDataError, nullptr);
        set_memerror_handler(QuietMemoryError, nullptr);
    }

    // Back to the state of a new object for the next file: the file closed, every buffer of the
    // last one freed, the development parameters at their defaults, no progress handler.
    void Reset()
    {
        recycle();
        imgdata.params = m_defaults;
        set_progress_handler(nullptr, nullptr);
    }

    // Opens and identifies with the default parameters; false when LibRaw does not take the
    // file for a camera raw.
    bool Identify(const std::string& path)
    {
        Reset();
        // LibRaw opens the file by its name, which waits on a FIFO: only a regular file is
        // handed to it.
        if (!platform::IsRegularFile(path)) return false;
        if (open_file(path.c_str()) != LIBRAW_SUCCESS) return false;
        // Identification may leave the orientation as an angle in degrees.
        int& flip = imgdata.sizes.flip;
        switch ((flip + 3600) % 360) {
            case 90:
                flip = 6;
                break;
            case 180:
                flip = 3;
                break;
            case 270:
                flip = 5;
                break;
            default:
                break;
        }
        return imgdata.sizes.width > 0 && imgdata.sizes.height > 0;
    }

    int FujiWidth() const { return imgdata.rawdata.ioparams.fuji_width; }

    // Copies the developed pixels in their orientation into a new 24-bit (8 bits per sample,
    // through the gamma and brightness curve) or 48-bit (linear 16-bit values) colour picture;
    // rowDone is asked after every row and a false answer ends the copy with null.
    template <class RowDone>
    std::unique_ptr<CqvImage> MakeImage(int bits, RowDone rowDone)
    {
        auto& S = imgdata.sizes;
        const int colors = imgdata.idata.colors;
        if (!imgdata.image || colors < 1 || colors > 4 || S.width == 0 || S.height == 0)
            return nullptr;
        if (uint64_t(S.width) * S.height > uint64_t(S.iwidth) * S.iheight) return nullptr;
        if (uint64_t(S.width) * S.height > kMaxRawPixels) return nullptr;
        if (bits == 8) BuildOutputCurve();

        // flip_index works on iheight x iwidth, which after development is the working size.
        const ushort saveIHeight = S.iheight, saveIWidth = S.iwidth;
        S.iheight = S.height;
        S.iwidth = S.width;
        int outW = S.width, outH = S.height;
        if (S.flip & 4) std::swap(outW, outH);

        std::unique_ptr<CqvImage> picture =
            CreateImage(bits == 8 ? QV_PIXEL_COLOR8 : QV_PIXEL_COLOR16, outW, outH, false);
        bool ok = picture && picture->IsValid();
        if (ok) {
            int soff = flip_index(0, 0);
            const int cstep = flip_index(0, 1) - soff;
            const int rstep = flip_index(1, 0) - flip_index(0, outW);
            const ushort(*image)[4] = imgdata.image;
            const ushort* curve = imgdata.color.curve;
            // One colour (monochrome sensors) is written as grey; otherwise red, green, blue
            // become blue, green, red.
            const int c0 = 0, c1 = colors >= 3 ? 1 : 0, c2 = colors >= 3 ? 2 : 0;
            for (int row = 0; ok && row < outH; ++row, soff += rstep) {
                if (bits == 8) {
                    unsigned char* out = picture->Row(row);
                    for (int col = 0; col < outW; ++col, soff += cstep, out += 3) {
                        const ushort* px = image[soff];
                        out[0] = (unsigned char)(curve[px[c2]] >> 8);
                        out[1] = (unsigned char)(curve[px[c1]] >> 8);
                        out[2] = (unsigned char)(curve[px[c0]] >> 8);
                    }
                } else {
                    auto* out = reinterpret_cast<unsigned short*>(picture->Row(row));
                    for (int col = 0; col < outW; ++col, soff += cstep, out += 3) {
                        const ushort* px = image[soff];
                        out[0] = px[c2];
                        out[1] = px[c1];
                        out[2] = px[c0];
                    }
                }
                ok = rowDone();
            }
        }
        S.iheight = saveIHeight;
        S.iwidth = saveIWidth;
        if (!ok) return nullptr;
        return picture;
    }

protected:
    // The loader turns SuperCCD pictures upright by its own re-gridding.
    void fuji_rotate() override {}

private:
    // The parameters of a new object (the pointers among them are all null).
    const libraw_output_params_t m_defaults;

    // The output curve of the development: gamma with the brightness and automatic white
    // point taken from the histogram that the colour conversion filled.
    void BuildOutputCurve()
    {
        auto& O = imgdata.params;
        auto& S = imgdata.sizes;
        auto histogram = libraw_internal_data.output_data.histogram;
        if (!histogram) return;
        int t_white = 0x2000;
        int perc = int(double(S.width) * S.height * O.auto_bright_thr);
        if (FujiWidth()) perc /= 2;
        if (!((O.highlight & ~2) || O.no_auto_bright)) {
            t_white = 0;
            for (int c = 0; c < imgdata.idata.colors && c < 4; ++c) {
                int val = 0x2000, total = 0;
                while (--val > 32)
                    if ((total += histogram[c][val]) > perc) break;
                if (t_white < val) t_white = val;
            }
        }
        const double white = std::min((t_white << 3) / double(O.bright), double(INT_MAX));
        gamma_curve(O.gamm[0], O.gamm[1], 2, int(white));
    }
};

namespace {

// Each thread keeps one decoder between files: the object is large (under the address
// sanitizer every new one is mapped and faulted in afresh), and making one costs more than
// identifying a small or damaged file. The slot is empty while a call has its decoder out.
thread_local std::unique_ptr<CqvRawDecoder> t_spareDecoder;

// The thread's kept decoder, or a new one when a call on this thread already holds it (a
// progress callback that opens another raw file); null when it cannot be allocated.
std::unique_ptr<CqvRawDecoder> TakeDecoder()
{
    if (t_spareDecoder) return std::move(t_spareDecoder);
    return std::unique_ptr<CqvRawDecoder>(new (std::nothrow) CqvRawDecoder());
}

// Frees what the decoder holds of its last file and keeps it for the thread's next one.
void PutBackDecoder(std::unique_ptr<CqvRawDecoder> decoder)
{
    if (!decoder) return;
    decoder->Reset();
    if (!t_spareDecoder) t_spareDecoder = std::move(decoder);
}

// A decoder taken for one use and put back when it ends.
class DecoderLease
{
public:
    DecoderLease() : m_decoder(TakeDecoder()) {}
    ~DecoderLease() { PutBackDecoder(std::move(m_decoder)); }
    DecoderLease(const DecoderLease&) = delete;
    DecoderLease& operator=(const DecoderLease&) = delete;

    CqvRawDecoder* get() const { return m_decoder.get(); }
    CqvRawDecoder* operator->() const { return m_decoder.get(); }
    explicit operator bool() const { return m_decoder != nullptr; }

private:
    std::unique_ptr<CqvRawDecoder> m_decoder;
};

// What tells one version of a file from another: a file replaced or rewritten under the same
// path must be identified again.
struct FileStamp
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    int64_t modifiedNs = 0;

    bool operator==(const FileStamp&) const = default;
};

bool StampOf(const std::string& path, FileStamp& stamp)
{
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modifiedNs = int64_t(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    return true;
}

struct ProgressContext
{
    const CqvLoaderRAW* loader;
    bool (*check)(const CqvLoaderRAW*);
};

// LibRaw reports every stage, and many iterations inside some; the caller's callback is asked
// at the start of each stage, the cancel flag at every report.
int LibRawProgress(void* data, enum LibRaw_progress, int iteration, int)
{
    auto* context = static_cast<ProgressContext*>(data);
    if (context->loader->cancelRequested.load(std::memory_order_relaxed)) return 1;
    if (iteration == 0 && !context->check(context->loader)) return 1;
    return 0;
}

template <class T>
bool IsBlack(const T* px)
{
    return px[0] == 0 && px[1] == 0 && px[2] == 0;
}

template <class T>
std::unique_ptr<CqvImage> Regrid(const CqvImage& source, int pixelFormat)
{
    const int width = source.width, height = source.height;
    if (width < 3 || height < 1) return nullptr;
    const T* top = reinterpret_cast<const T*>(source.Row(0));
    int i = 0;
    while (i < width && IsBlack(top + 3 * i)) ++i;
    int j = 0;
    for (int x = width - 2; x >= 1; --x) {
        if (!IsBlack(top + 3 * x)) {
            j = x;
            break;
        }
    }
    const int64_t H = 2 * int64_t(width - i) - 4;
    if (j <= 0 || H <= 2 || uint64_t(H) * uint64_t(2 * j) > kMaxRawPixels) return nullptr;

    const size_t cells = size_t(H) * size_t(j);
    std::vector<T> grid;
    try {
        grid.assign(cells * 3, T(0));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    for (int r = 0; r < height; ++r) {
        const T* row = reinterpret_cast<const T*>(source.Row(r));
        for (int c = 0; c < width; ++c) {
            // Unsigned arithmetic puts negative targets out of range.
            const unsigned R = unsigned(r + c - j + 5);
            const unsigned C = unsigned(c - r + j - 1) >> 1;
            if (R < uint64_t(H) && C < unsigned(j)) {
                T* cell = &grid[(size_t(R) * j + C) * 3];
                cell[0] = row[3 * c];
                cell[1] = row[3 * c + 1];
                cell[2] = row[3 * c + 2];
            }
        }
    }

    std::unique_ptr<CqvImage> result = CreateImage(pixelFormat, 2 * j, int(H), true);
    if (!result || !result->IsValid()) return nullptr;
    auto cell = [&](int64_t y, int x) { return &grid[(size_t(y) * j + x) * 3]; };
    const int outW = 2 * j;
    for (int y = 0; y < H; ++y) {
        T* out = reinterpret_cast<T*>(result->Row(y));
        for (int x = 0; x < outW; ++x, out += 3) {
            const T* P = cell(y, x / 2);
            if ((x + y) % 2 == 0) {
                out[0] = P[0];
                out[1] = P[1];
                out[2] = P[2];
            } else if (y >= 1 && y <= H - 2 && x >= 1 && x <= outW - 2) {
                const T* up = cell(y + 1, x / 2);
                const T* down = cell(y - 1, x / 2);
                const T* left = y % 2 == 0 ? P : cell(y, x / 2 - 1);
                const T* right = y % 2 == 0 ? cell(y, x / 2 + 1) : P;
                for (int k = 0; k < 3; ++k)
                    out[k] = T((unsigned(up[k]) + down[k] + left[k] + right[k]) >> 2);
            }
        }
    }
    return result;
}

// Answers of IsRawFileName for ".tif"/".tiff" paths, shared by every decoding thread.
struct RawTiffEntry
{
    int64_t modified;
    bool raw;
};

std::mutex& RawTiffCacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::unordered_map<std::string, RawTiffEntry>& RawTiffCache()
{
    static std::unordered_map<std::string, RawTiffEntry> cache;
    return cache;
}

// Whether an EOS-1D/1DS TIFF carries its sensor data besides its RGB picture.
bool IsCanonRawTiff(const std::string& path, uint64_t fileSize)
{
    std::string make, model;
    {
        DecoderLease decoder;
        if (!decoder || !decoder->Identify(path)) return false;
        make = ToLowerCopy(decoder->imgdata.idata.make);
        model = ToLowerCopy(decoder->imgdata.idata.model);
    }
    if (make.find("canon") == std::string::npos) return false;
    if (model != "eos-1d" && model != "eos-1ds") return false;
#ifdef LUMBRA_HAVE_TIFF_LOADER
    CqvLoaderTIFF tiff;
    CqvImageHeader header;
    tiff.ReadHeader(header, path);
    return RawTiffHoldsSensorData(fileSize, header);
#else
    (void)fileSize;
    return false;
#endif
}

}  // namespace

// The decoder that identified the loader's last file, with the file open, and that file.
struct CqvLoaderRAW::Identified
{
    DecoderLease decoder;
    std::string path;
    FileStamp stamp;
    bool raw = false;
};

CqvLoaderRAW::CqvLoaderRAW() = default;

CqvLoaderRAW::CqvLoaderRAW(const RawDevelopSettings& settings) : m_settings(settings) {}

CqvLoaderRAW::~CqvLoaderRAW() = default;

CqvRawDecoder* CqvLoaderRAW::Identify(const std::string& path)
{
    FileStamp stamp;
    if (!StampOf(path, stamp)) {
        m_identified.reset();
        return nullptr;
    }
    if (m_identified && m_identified->path == path && m_identified->stamp == stamp)
        return m_identified->raw ? m_identified->decoder.get() : nullptr;
    if (!m_identified) m_identified = std::make_unique<Identified>();
    Identified& file = *m_identified;
    if (!file.decoder) return nullptr;
    file.path = path;
    file.stamp = stamp;
    file.raw = file.decoder->Identify(path);
    return file.raw ? file.decoder.get() : nullptr;
}

bool CqvLoaderRAW::Continue() const
{
    if (cancelRequested.load(std::memory_order_relaxed)) return false;
    if (m_settings.progressCallback && !m_settings.progressCallback(m_settings.userValue))
        return false;
    return true;
}

bool CqvLoaderRAW::CanRead(const std::string& path)
{
    try {
        return Identify(path) != nullptr;
    } catch (...) {
        return false;
    }
}

CqvImageHeader& CqvLoaderRAW::ReadHeader(CqvImageHeader& header, const std::string& path)
{
    header = CqvImageHeader();
    try {
        const CqvRawDecoder* decoder = Identify(path);
        if (!decoder) return header;
        const auto& S = decoder->imgdata.sizes;
        int width = S.width, height = S.height;
        if (S.flip & 4) std::swap(width, height);
        if (int f = decoder->FujiWidth()) {
            f = f - 1;
            width = int(f / std::sqrt(0.5));
            height = int((height - f) / std::sqrt(0.5));
        } else if (S.pixel_aspect > 0 && S.pixel_aspect < 1) {
            height = int(height / S.pixel_aspect + 0.5);
        } else if (S.pixel_aspect > 1) {
            width = int(width * S.pixel_aspect + 0.5);
        }
        if (width <= 0 || height <= 0) return header;
        header.width = width;
        header.height = height;
        header.fileFormat = QV_FILE_RAW;
        header.pixelFormat = m_settings.outputDepth != 0 ? QV_PIXEL_COLOR16 : QV_PIXEL_COLOR8;
    } catch (...) {
        header = CqvImageHeader();
    }
    return header;
}

std::unique_ptr<CqvImage> CqvLoaderRAW::Load(const std::string& path, bool /*fast*/, int sizeHint)
{
    // Development uses up the identification: the next call opens the file again, and the
    // decoder's buffers are freed on the way out.
    std::unique_ptr<Identified> forget;
    try {
        CqvRawDecoder* decoder = Identify(path);
        forget = std::move(m_identified);
        if (!decoder || !Continue()) return nullptr;

        auto& P = decoder->imgdata.params;
        // The output curve divides by the brightness: it must be a positive number.
        const float bright = std::isfinite(m_settings.brightness) ? m_settings.brightness : 1.0f;
        P.bright = std::max(bright, kMinBrightness);
        P.highlight = m_settings.highlight;
        P.four_color_rgb = m_settings.fourColorRgb;
        P.no_interpolation = m_settings.documentMode ? 1 : 0;
        P.use_auto_wb = m_settings.autoWhiteBalance;
        P.use_camera_wb = m_settings.cameraWhiteBalance;
        P.half_size = sizeHint != 0 && decoder->imgdata.idata.filters != 0;
        // SuperCCD layouts are interpolated with VNG, all others with AHD.
        P.user_qual = decoder->FujiWidth() ? 1 : 3;
        if (m_settings.outputDepth == 0)
            P.output_bps = 8;
        else if (m_settings.outputDepth == 1)
            P.output_bps = 16;
        else
            return nullptr;
        const auto& S = decoder->imgdata.sizes;
        if (uint64_t(S.raw_width) * S.raw_height > kMaxRawPixels ||
            uint64_t(S.width) * S.height > kMaxRawPixels)
            return nullptr;

        if (decoder->unpack() != LIBRAW_SUCCESS || !Continue()) return nullptr;

        ProgressContext context{this,
                                [](const CqvLoaderRAW* loader) { return loader->Continue(); }};
        decoder->set_progress_handler(LibRawProgress, &context);
        const int processed = decoder->dcraw_process();
        decoder->set_progress_handler(nullptr, nullptr);
        if (processed != LIBRAW_SUCCESS || !Continue()) return nullptr;

        std::unique_ptr<CqvImage> picture =
            decoder->MakeImage(P.output_bps, [this] { return Continue(); });
        forget.reset();
        if (!picture) return nullptr;

        if (GetFileExtLower(path) == ".raf" && std::abs(picture->width - picture->height) <= 1) {
            if (std::unique_ptr<CqvImage> regridded = RegridSuperCCD(*picture))
                picture = std::move(regridded);
        }
        picture->fileFormat = QV_FILE_RAW;
        return picture;
    } catch (...) {
        return nullptr;
    }
}

bool RawTiffHoldsSensorData(uint64_t fileSize, const CqvImageHeader& tiffHeader)
{
    if (tiffHeader.width <= 0 || tiffHeader.height <= 0) return false;
    if (tiffHeader.pixelFormat != QV_PIXEL_COLOR8) return false;
    return fileSize > uint64_t(tiffHeader.width) * uint64_t(tiffHeader.height) * 9;
}

std::unique_ptr<CqvImage> RegridSuperCCD(const CqvImage& image)
{
    if (!image.IsValid()) return nullptr;
    switch (image.PixelFormat()) {
        case QV_PIXEL_COLOR8:
            return Regrid<unsigned char>(image, QV_PIXEL_COLOR8);
        case QV_PIXEL_COLOR16:
            return Regrid<unsigned short>(image, QV_PIXEL_COLOR16);
        default:
            return nullptr;
    }
}

bool IsRawFileName(const std::string& path)
{
    const std::string ext = GetFileExtLower(path);
    static const char* const kRawExtensions[] = {".cr2", ".crw", ".dir", ".dcr", ".dcf", ".mrw",
                                                 ".nef", ".orf", ".raf", ".srf", ".x3f"};
    for (const char* raw : kRawExtensions)
        if (ext == raw) return true;
    if (ext != ".tif" && ext != ".tiff") return false;

    {
        std::lock_guard<std::mutex> lock(RawTiffCacheMutex());
        auto found = RawTiffCache().find(path);
        if (found != RawTiffCache().end()) return found->second.raw;
    }
    struct stat status;
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    bool raw = false;
    try {
        raw = IsCanonRawTiff(path, uint64_t(status.st_size));
    } catch (...) {
        raw = false;
    }
    // Identification runs outside the lock; two threads asking at once store the same answer.
    std::lock_guard<std::mutex> lock(RawTiffCacheMutex());
    RawTiffCache()[path] = RawTiffEntry{int64_t(status.st_mtime), raw};
    return raw;
}

bool IsRawFileNameCached(const std::string& path)
{
    std::lock_guard<std::mutex> lock(RawTiffCacheMutex());
    return RawTiffCache().count(path) != 0;
}
