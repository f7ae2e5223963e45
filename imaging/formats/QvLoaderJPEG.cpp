// The JPEG decoder over libjpeg-turbo's 6b interface.
#include "imaging/formats/QvLoaderJPEG.h"

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "framework/FileUtils.h"
#include "imaging/formats/JpegErrorTrap.h"
#include "imaging/image/QvImage.h"
#include "platform/FileContents.h"

namespace {

// What libjpeg may take for the coefficient buffers of progressive and multi-scan files; it
// has no backing store, so a file that needs more fails instead of exhausting memory.
constexpr long kMaxDecoderMemory = 1024L * 1024 * 1024;

// The library's source manager over a CqvJpegSource; the caller's object sits right behind the
// library's fields so that the callbacks reach it through the decompressor's source pointer.
struct SourceAdapter
{
    jpeg_source_mgr pub;
    CqvJpegSource* source;
    bool ended;
};

const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};

SourceAdapter* Adapter(j_decompress_ptr cinfo)
{
    return reinterpret_cast<SourceAdapter*>(cinfo->src);
}

void AdapterInit(j_decompress_ptr cinfo)
{
    SourceAdapter* a = Adapter(cinfo);
    try {
        a->source->InitSource();
    } catch (...) {
        a->ended = true;
    }
}

boolean AdapterFill(j_decompress_ptr cinfo)
{
    SourceAdapter* a = Adapter(cinfo);
    const unsigned char* data = nullptr;
    size_t size = 0;
    if (!a->ended) {
        try {
            if (!a->source->FillInputBuffer(data, size)) size = 0;
        } catch (...) {
            size = 0;
        }
    }
    if (!data || size == 0) {
        // Ended data gets an end-of-image marker, as the library's own file source does: the
        // picture so far is kept and the rest stays grey.
        a->ended = true;
        WARNMS(cinfo, JWRN_JPEG_EOF);
        data = kFakeEoi;
        size = sizeof kFakeEoi;
    }
    a->pub.next_input_byte = data;
    a->pub.bytes_in_buffer = size;
    return TRUE;
}

void AdapterSkip(j_decompress_ptr cinfo, long count)
{
    SourceAdapter* a = Adapter(cinfo);
    if (count <= 0) return;
    while (size_t(count) > a->pub.bytes_in_buffer) {
        count -= long(a->pub.bytes_in_buffer);
        if (a->ended) {
            a->pub.next_input_byte = kFakeEoi;
            a->pub.bytes_in_buffer = sizeof kFakeEoi;
            return;
        }
        AdapterFill(cinfo);
    }
    a->pub.next_input_byte += count;
    a->pub.bytes_in_buffer -= size_t(count);
}

void AdapterTerm(j_decompress_ptr cinfo)
{
    try {
        Adapter(cinfo)->source->TermSource();
    } catch (...) {
    }
}

void InstallSource(jpeg_decompress_struct& cinfo, SourceAdapter& adapter, CqvJpegSource* source)
{
    adapter.pub.next_input_byte = nullptr;
    adapter.pub.bytes_in_buffer = 0;
    adapter.pub.init_source = AdapterInit;
    adapter.pub.fill_input_buffer = AdapterFill;
    adapter.pub.skip_input_data = AdapterSkip;
    adapter.pub.resync_to_restart = jpeg_resync_to_restart;
    adapter.pub.term_source = AdapterTerm;
    adapter.source = source;
    adapter.ended = false;
    cinfo.src = &adapter.pub;
}

// Everything the decode touches after setjmp lives here, in memory, so that a longjmp finds it
// intact. Library errors and cancel requests leave the decode through the trap's jump; the
// message is not shown anywhere, callers only see the null result.
struct DecodeState
{
    jpeg_decompress_struct cinfo;
    JpegErrorTrap errors;
    SourceAdapter adapter;
    // Held here rather than in the decode's frame, so that a jump out of the library leaves
    // nothing with a destructor behind it; freed with the state.
    std::unique_ptr<CqvImage> image;
    bool fourComponent = false;
    // A warning that says the pixels are not all the file's: set through client_data.
    bool damaged = false;
};

// Warnings that mean part of the picture is a fill rather than the file's data: the file ends
// early, or its coded data is corrupt. Others (extraneous bytes after complete data, an odd
// marker version) leave every pixel as coded.
void NoteDamage(j_common_ptr cinfo, int level)
{
    if (level >= 0) return;
    ++cinfo->err->num_warnings;
    switch (cinfo->err->msg_code) {
        case JWRN_JPEG_EOF:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_BOGUS_PROGRESSION:
            if (cinfo->client_data) *static_cast<bool*>(cinfo->client_data) = true;
            break;
        default:
            break;
    }
}

enum DecodeStop : int
{
    kStopError = 1,
    kStopCancelled = 2,
    kStopFourComponent = 3,
};

// Adobe's inverted CMYK (what Photoshop writes and the Adobe marker announces) multiplies the
// stored values; plain CMYK stores ink amounts.
void CmykToBgr(const JSAMPLE* in, unsigned char* out, int width, bool inverted)
{
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        int c = in[0], m = in[1], y = in[2], k = in[3];
        if (!inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[0] = (unsigned char)((y * k + 127) / 255);
        out[1] = (unsigned char)((m * k + 127) / 255);
        out[2] = (unsigned char)((c * k + 127) / 255);
    }
}

}  // namespace

bool CqvJpegMemorySource::FillInputBuffer(const unsigned char*& data, size_t& size)
{
    if (m_given || !m_data || m_size == 0) return false;
    m_given = true;
    data = m_data;
    size = m_size;
    return true;
}

bool CqvLoaderJPEG::CanRead(const std::string& path)
{
    FILE* file = platform::OpenRegularFile(path);
    if (!file) return false;
    unsigned char sig[3] = {};
    const bool ok =
        std::fread(sig, 1, 3, file) == 3 && sig[0] == 0xFF && sig[1] == 0xD8 && sig[2] == 0xFF;
    std::fclose(file);
    return ok;
}

CqvImageHeader& CqvLoaderJPEG::ReadHeader(CqvImageHeader& header, const std::string& path)
{
    header.width = header.height = 0;
    header.fileFormat = QV_FILE_NONE;
    header.pixelFormat = QV_PIXEL_UNKNOWN;
    FILE* file = platform::OpenRegularFile(path);
    if (!file) return header;

    auto state = std::make_unique<DecodeState>();
    jpeg_decompress_struct& cinfo = state->cinfo;
    cinfo.err = InstallJpegErrorTrap(state->errors);
    if (setjmp(state->errors.jump)) {
        jpeg_destroy_decompress(&state->cinfo);
        std::fclose(file);
        header.width = header.height = 0;
        header.fileFormat = QV_FILE_NONE;
        header.pixelFormat = QV_PIXEL_UNKNOWN;
        return header;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.do_fancy_upsampling = FALSE;
    // The output description without starting the decompressor, which for a progressive file
    // would read and decode every scan just to be thrown away.
    jpeg_calc_output_dimensions(&cinfo);
    header.width = int32_t(cinfo.image_width);
    header.height = int32_t(cinfo.image_height);
    switch (cinfo.out_color_space) {
        case JCS_GRAYSCALE:
            header.pixelFormat = QV_PIXEL_GRAY8;
            break;
        case JCS_RGB:
        case JCS_YCbCr:
        case JCS_CMYK:
        case JCS_YCCK:
            header.pixelFormat = QV_PIXEL_COLOR8;
            break;
        default:
            header.pixelFormat = QV_PIXEL_UNKNOWN;
            break;
    }
    header.fileFormat = QV_FILE_JPEG;
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return header;
}

int CqvLoaderJPEG::ChooseScale(int width, int height, int sizeHint)
{
    if (sizeHint <= 0 || sizeHint >= width || width % 8 != 0 || height % 8 != 0) return 1;
    const double r = double(width) / double(sizeHint);
    double best = std::abs(1.0 - r);
    int scale = 1;
    for (int i = 1; i <= 3; ++i) {
        const double d = std::abs(double(1 << i) - r);
        if (d < best) {
            best = d;
            scale = 1 << i;
        }
    }
    return scale;
}

std::unique_ptr<CqvImage> CqvLoaderJPEG::Decode(FILE* file, bool fast, int sizeHint,
                                                bool greyAsColour, bool* fourComponent)
{
    if (!file && !m_source) return nullptr;
    auto state = std::make_unique<DecodeState>();
    jpeg_decompress_struct& cinfo = state->cinfo;
    cinfo.err = InstallJpegErrorTrap(state->errors);
    if (const int stop = setjmp(state->errors.jump)) {
        jpeg_destroy_decompress(&state->cinfo);
        if (fourComponent) *fourComponent = stop == kStopFourComponent;
        return nullptr;
    }
    jpeg_create_decompress(&cinfo);
    state->errors.pub.emit_message = NoteDamage;
    cinfo.client_data = &state->damaged;
    cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    if (file)
        jpeg_stdio_src(&cinfo, file);
    else
        InstallSource(cinfo, state->adapter, m_source);
    jpeg_read_header(&cinfo, TRUE);
    if (cancelRequested) longjmp(state->errors.jump, kStopCancelled);

    cinfo.do_fancy_upsampling = FALSE;
    if (fast) cinfo.dct_method = JDCT_IFAST;
    cinfo.scale_num = 1;
    cinfo.scale_denom =
        unsigned(ChooseScale(int(cinfo.image_width), int(cinfo.image_height), sizeHint));
    int pixelFormat = QV_PIXEL_COLOR8;
    switch (cinfo.out_color_space) {
        case JCS_GRAYSCALE:
            // libjpeg-turbo writes blue, green, red itself, straight into the image rows.
            if (greyAsColour)
                cinfo.out_color_space = JCS_EXT_BGR;
            else
                pixelFormat = QV_PIXEL_GRAY8;
            break;
        case JCS_RGB:
        case JCS_YCbCr:
            cinfo.out_color_space = JCS_EXT_BGR;
            break;
        case JCS_CMYK:
        case JCS_YCCK:
            if (fourComponent) longjmp(state->errors.jump, kStopFourComponent);
            cinfo.out_color_space = JCS_CMYK;
            state->fourComponent = true;
            break;
        default:
            longjmp(state->errors.jump, kStopError);
    }
    jpeg_calc_output_dimensions(&cinfo);
    if (uint64_t(cinfo.output_width) * cinfo.output_height > kMaxLoadPixels)
        longjmp(state->errors.jump, kStopError);

    jpeg_start_decompress(&cinfo);
    if (cancelRequested) longjmp(state->errors.jump, kStopCancelled);
    const int width = int(cinfo.output_width), height = int(cinfo.output_height);
    // Every row is written below, or the picture is thrown away.
    state->image = CreateUnsetImage(pixelFormat, width, height);
    if (!state->image || !state->image->IsValid()) longjmp(state->errors.jump, kStopError);

    unsigned char** rows = state->image->GetRows();
    if (state->fourComponent) {
        JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                     JPOOL_IMAGE, JDIMENSION(width) * 4, 1);
        const bool inverted = cinfo.saw_Adobe_marker;
        while (cinfo.output_scanline < cinfo.output_height) {
            const int y = int(cinfo.output_scanline);
            jpeg_read_scanlines(&cinfo, line, 1);
            CmykToBgr(line[0], rows[y], width, inverted);
            if (cancelRequested) longjmp(state->errors.jump, kStopCancelled);
        }
    } else {
        while (cinfo.output_scanline < cinfo.output_height) {
            jpeg_read_scanlines(&cinfo, rows + cinfo.output_scanline,
                                cinfo.output_height - cinfo.output_scanline);
            if (cancelRequested) longjmp(state->errors.jump, kStopCancelled);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::unique_ptr<CqvImage> image = std::move(state->image);
    image->fileFormat = QV_FILE_JPEG;
    image->damaged = state->damaged;
    return image;
}

std::unique_ptr<CqvImage> CqvLoaderJPEG::LoadFromFILE(FILE* file, bool fast, int sizeHint)
{
    return Decode(file, fast, sizeHint, false, nullptr);
}

std::unique_ptr<CqvImage> CqvLoaderJPEG::LoadFromSource(CqvJpegSource& source, bool fast,
                                                        int sizeHint)
{
    m_source = &source;
    std::unique_ptr<CqvImage> image = LoadFromFILE(nullptr, fast, sizeHint);
    m_source = nullptr;
    return image;
}

std::unique_ptr<CqvImage> CqvLoaderJPEG::Load(const std::string& path, bool fast, int sizeHint)
{
    FILE* file = platform::OpenRegularFile(path);
    if (!file) return nullptr;
    // One pass: the decoder stops right after the header for four-component files, which go
    // to the shared fallback decoder. A full-size decode delivers colour for grey files too,
    // like the full-size decoder this one stands in for.
    bool fourComponent = false;
    std::unique_ptr<CqvImage> image = Decode(file, fast, sizeHint, sizeHint == 0, &fourComponent);
    std::fclose(file);
    if (fourComponent && !cancelRequested) {
        image = LoadWithGdiPlus(path);
        if (image) image->fileFormat = QV_FILE_JPEG;
    }
    return image;
}
