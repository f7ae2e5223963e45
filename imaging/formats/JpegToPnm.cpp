// The JPEG to PNM path over libjpeg-turbo's 6b interface.
#include "imaging/formats/JpegToPnm.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <memory>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "imaging/formats/JpegErrorTrap.h"

namespace {

// Rows handed over per write: at least the library's own output group, else as many as fit in
// this many bytes, so that writes are few while the rows stay in the processor's cache
// between being decoded and being written.
constexpr size_t kChunkBytes = size_t(256) << 10;

// Everything the decode touches after setjmp, so that a jump out of the library finds it intact
// and leaves nothing with a destructor in the jumping frame.
struct PnmState
{
    jpeg_decompress_struct cinfo;
    JpegErrorTrap errors;
    FILE* output = nullptr;
    int writeError = 0;
};

// The failure's text, built outside the function that calls setjmp: no string of its own may
// live across the jump (at -O1 GCC warns that one could be clobbered).
[[gnu::noinline]] void DescribeFailure(PnmState& state, std::string& error)
{
    error = state.writeError != 0
                ? std::string("writing the output: ") + std::strerror(state.writeError)
                : JpegErrorText(reinterpret_cast<j_common_ptr>(&state.cinfo));
    if (error.empty()) error = "the JPEG cannot be decoded";
}

[[gnu::noinline]] void DescribeWriteFailure(int code, std::string& error)
{
    error = std::string("writing the output: ") + std::strerror(code);
}

}  // namespace

JpegToPnmResult WriteJpegAsPnm(FILE* input, const std::function<FILE*()>& openOutput,
                               std::string& error)
{
    error.clear();
    if (!input) {
        error = "no input";
        return JpegToPnmResult::Failed;
    }
    auto state = std::make_unique<PnmState>();
    jpeg_decompress_struct& cinfo = state->cinfo;
    cinfo.err = InstallJpegErrorTrap(state->errors);
    if (setjmp(state->errors.jump)) {
        DescribeFailure(*state, error);
        jpeg_destroy_decompress(&state->cinfo);
        return JpegToPnmResult::Failed;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, input);
    jpeg_read_header(&cinfo, TRUE);

    // djpeg's choices for a PNM: grey stays grey, YCbCr and RGB become RGB; the rest of the
    // decompression settings stay at the library's defaults, as djpeg leaves them.
    const char* magic = "P6";
    switch (cinfo.out_color_space) {
        case JCS_GRAYSCALE:
            magic = "P5";
            break;
        case JCS_RGB:
        case JCS_YCbCr:
            cinfo.out_color_space = JCS_RGB;
            break;
        default:
            jpeg_destroy_decompress(&cinfo);
            return JpegToPnmResult::NotHandled;
    }
    jpeg_start_decompress(&cinfo);

    errno = 0;
    state->output = openOutput();
    if (!state->output) {
        state->writeError = errno != 0 ? errno : EIO;
        longjmp(state->errors.jump, 1);
    }
    const size_t rowBytes = size_t(cinfo.output_width) * size_t(cinfo.output_components);
    if (std::fprintf(state->output, "%s\n%u %u\n255\n", magic, unsigned(cinfo.output_width),
                     unsigned(cinfo.output_height)) < 0) {
        state->writeError = errno != 0 ? errno : EIO;
        longjmp(state->errors.jump, 1);
    }
    // The rows come out exactly as the PNM stores them; a block of them is written at once.
    const JDIMENSION chunkRows = JDIMENSION(
        std::max<size_t>(cinfo.rec_outbuf_height, kChunkBytes / std::max<size_t>(rowBytes, 1)));
    JSAMPARRAY rows = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                 JPOOL_IMAGE, JDIMENSION(rowBytes), chunkRows);
    while (cinfo.output_scanline < cinfo.output_height) {
        JDIMENSION got = 0;
        while (got < chunkRows && cinfo.output_scanline < cinfo.output_height)
            got += jpeg_read_scanlines(&cinfo, rows + got, chunkRows - got);
        if (got == 0) break;
        // The library keeps the rows of a block in one piece where it can: then one write.
        const bool contiguous = rows[got - 1] == rows[0] + size_t(got - 1) * rowBytes;
        for (JDIMENSION y = 0; y < got; y = contiguous ? got : y + 1) {
            const size_t bytes = contiguous ? rowBytes * got : rowBytes;
            if (std::fwrite(rows[y], 1, bytes, state->output) != bytes) {
                state->writeError = errno != 0 ? errno : EIO;
                longjmp(state->errors.jump, 1);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (std::fflush(state->output) != 0) {
        DescribeWriteFailure(errno, error);
        return JpegToPnmResult::Failed;
    }
    return JpegToPnmResult::Written;
}
