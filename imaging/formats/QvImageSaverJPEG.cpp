// JPEG compression over libjpeg-turbo's 6b interface, into a temporary file or the caller's
// destination.
#include "imaging/formats/QvImageSaverJPEG.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/formats/JpegErrorTrap.h"
#include "imaging/image/QvImage.h"

namespace {

// Warnings are not counted either: the compression only fails through the trap.
void EmitMessage(j_common_ptr, int) {}

// Everything the compression touches after setjmp lives here, so a jump leaves nothing to
// release in the compressing function's own frame.
struct CompressSession
{
    // Library errors leave the compression through the trap's jump; the message is never
    // shown, the caller only sees false.
    JpegErrorTrap errors{};
    jpeg_compress_struct cinfo{};
    CqvJpegDestination destination{};
    // Tells the destructor whether cinfo has been handed to the library and needs destroying.
    bool created = false;

    ~CompressSession()
    {
        if (created) jpeg_destroy_compress(&cinfo);
    }
};

bool IsExifBlock(const jpeg_saved_marker_ptr marker)
{
    // The length is tested before the compare, so a short block is not read past its end; both
    // zero bytes belong to the signature.
    return marker && marker->marker == JPEG_APP0 + 1 && marker->data_length >= 6 &&
           std::memcmp(marker->data, "Exif\0\0", 6) == 0;
}

// The length is passed explicitly because a tag may contain a zero byte, as "JFIF\0" does. The
// marker must not be null.
bool StartsWith(const jpeg_saved_marker_ptr marker, const char* tag, unsigned length)
{
    return marker->data_length >= length && std::memcmp(marker->data, tag, length) == 0;
}

// Borrowed pointers only: Save or its caller owns everything here and keeps it alive until
// Compress returns.
struct CompressRequest
{
    const CqvImage* image;
    FILE* file;  // null: the caller's destination
    const CqvSaverJPEG* options;
    j_decompress_ptr critical;
    j_decompress_ptr markers;
    JSAMPLE* rowBuffer;  // width x 3 bytes for colour pictures
};

// Runs one compression in the order libjpeg demands: error trap, create, destination, parameters,
// start, markers, rows, finish. The session belongs to the caller, whose destructor releases the
// library's memory after success and failure alike.
bool Compress(CompressSession& s, const CompressRequest& r)
{
    // Armed before the first library call, so that an error in any later one, creation included,
    // comes back here and returns false.
    if (setjmp(s.errors.jump)) return false;

    s.cinfo.err = InstallJpegErrorTrap(s.errors);
    s.errors.pub.emit_message = EmitMessage;
    // Set before the create call, so a jump out of a half-finished creation still gets destroyed;
    // the zeroed cinfo makes that harmless if nothing was allocated yet.
    s.created = true;
    jpeg_create_compress(&s.cinfo);

    if (r.file) {
        jpeg_stdio_dest(&s.cinfo, r.file);
    } else {
        jpeg_destination_mgr& manager = s.destination.manager;
        // No buffer is offered yet: the init callback, which jpeg_start_compress calls, has to set
        // the pointer and the free count.
        manager.next_output_byte = nullptr;
        manager.free_in_buffer = 0;
        manager.init_destination = r.options->initDestination;
        manager.empty_output_buffer = r.options->emptyOutputBuffer;
        manager.term_destination = r.options->termDestination;
        s.destination.context = r.options->destinationContext;
        s.cinfo.dest = &manager;
    }

    // Must come before the picture's description: this call also sets size, components and input
    // colour space from the source, and the lines below replace those with the picture's own.
    if (r.critical) jpeg_copy_critical_parameters(r.critical, &s.cinfo);

    const bool colour = r.image->PixelFormat() == QV_PIXEL_COLOR8;
    s.cinfo.image_width = JDIMENSION(r.image->width);
    s.cinfo.image_height = JDIMENSION(r.image->height);
    s.cinfo.input_components = colour ? 3 : 1;
    s.cinfo.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults depend on in_color_space, so they follow it. With a critical source they are
    // skipped, since they would overwrite the copied sampling factors and colour space.
    if (!r.critical) jpeg_set_defaults(&s.cinfo);

    // Follows the defaults or the copied parameters because it replaces their quantisation tables.
    // TRUE caps table entries at 255, as baseline JPEG requires.
    jpeg_set_quality(&s.cinfo, r.options->quality, TRUE);
    s.cinfo.optimize_coding = r.options->optimizeCoding ? TRUE : FALSE;
    if (r.options->smoothing > 0) s.cinfo.smoothing_factor = std::min(r.options->smoothing, 100);
    // The scan script is built from the component count and JPEG colour space, so both must be
    // settled by now.
    if (r.options->progressive) jpeg_simple_progression(&s.cinfo);
    // EXIF readers expect the EXIF block right after the start of the file.
    if (r.markers && IsExifBlock(r.markers->marker_list)) s.cinfo.write_JFIF_header = FALSE;
    // A JFIF block written in place of the source's says what the source's said.
    if (r.markers && r.markers->saw_JFIF_marker) {
        // These have to follow the defaults, which reset them, and precede jpeg_start_compress,
        // which writes the JFIF block.
        s.cinfo.JFIF_major_version = r.markers->JFIF_major_version;
        s.cinfo.JFIF_minor_version = r.markers->JFIF_minor_version;
        s.cinfo.density_unit = r.markers->density_unit;
        s.cinfo.X_density = r.markers->X_density;
        s.cinfo.Y_density = r.markers->Y_density;
    }

    jpeg_start_compress(&s.cinfo, TRUE);
    // Markers are accepted only between the start call and the first scanline.
    if (r.markers) CqvSaverJPEG::CopyMarkers(r.markers, &s.cinfo);

    const int width = r.image->width;
    for (int y = 0; y < r.image->height; ++y) {
        JSAMPROW row;
        if (colour) {
            const unsigned char* in = r.image->Row(y);
            for (int x = 0; x < width; ++x, in += 3) {
                // The image holds blue, green, red and libjpeg is told RGB: bytes 10, 20, 30
                // become 30, 20, 10. The copy leaves the const image untouched.
                r.rowBuffer[3 * x] = in[2];
                r.rowBuffer[3 * x + 1] = in[1];
                r.rowBuffer[3 * x + 2] = in[0];
            }
            row = r.rowBuffer;
        } else {
            // Grey rows go in without a copy; the cast only satisfies libjpeg's non-const row
            // type, as compression just reads them.
            row = const_cast<JSAMPROW>(r.image->Row(y));
        }
        jpeg_write_scanlines(&s.cinfo, &row, 1);
    }
    // Flushes the remaining data and calls the destination's term function. Optimised or
    // progressive coding does its further passes here, so errors can still jump out at this point.
    jpeg_finish_compress(&s.cinfo);
    return true;
}

}  // namespace

void CqvSaverJPEG::CopyMarkers(j_decompress_ptr source, j_compress_ptr destination)
{
    if (!source || !destination) return;
    for (jpeg_saved_marker_ptr m = source->marker_list; m; m = m->next) {
        const bool isApp = m->marker >= JPEG_APP0 && m->marker <= JPEG_APP0 + 15;
        if (!isApp && m->marker != JPEG_COM) continue;
        // Skipped only when the compressor has written its own JFIF block, to avoid a second one.
        // With that header off, as for EXIF-first sources, a saved JFIF block is copied in its
        // original place.
        if (destination->write_JFIF_header && m->marker == JPEG_APP0 && StartsWith(m, "JFIF\0", 5))
            continue;
        if (destination->write_Adobe_marker && m->marker == JPEG_APP0 + 14 &&
            StartsWith(m, "Adobe", 5))
            continue;
        // data_length is what the decompressor kept, so a block it saved truncated is written
        // truncated.
        jpeg_write_marker(destination, m->marker, m->data, m->data_length);
    }
}

bool CqvSaverJPEG::Save(const CqvImage* image, const std::string& path)
{
    // Both sources apply to one save only, whatever happens below.
    const j_decompress_ptr critical = criticalSource;
    const j_decompress_ptr markers = markerSource;
    criticalSource = nullptr;
    markerSource = nullptr;

    if (!image || !image->IsValid()) return false;
    const int format = image->PixelFormat();
    if (format != QV_PIXEL_GRAY8 && format != QV_PIXEL_COLOR8) return false;

    // Owned here rather than in Compress, so an error jump cannot bypass its destructor.
    std::vector<JSAMPLE> rowBuffer;
    try {
        if (format == QV_PIXEL_COLOR8) rowBuffer.resize(size_t(image->width) * 3);
    } catch (const std::bad_alloc&) {
        return false;
    }

    // The null file selects the callback destination; the path branch fills it in once the target
    // is open.
    CompressRequest request{image, nullptr, this, critical, markers, rowBuffer.data()};
    if (path.empty()) {
        if (!initDestination || !emptyOutputBuffer || !termDestination) return false;
        CompressSession session;
        return Compress(session, request);
    }

    CqvSaveTarget target(path, platform::Links::Replace, Into());
    if (!target.Open() || !(request.file = target.File())) return false;
    {
        // The inner scope destroys the compressor before the commit. A failed compression returns
        // without committing, so an existing file at path stays.
        CompressSession session;
        if (!Compress(session, request)) return false;
    }
    return target.Commit();
}

// Lends the callbacks to the options for one Save, where the empty path selects them. Clearing
// them afterwards means a later Save with an empty path returns false instead of using a stale
// context.
bool CqvSaverJPEG::SaveToDestination(const CqvImage* image, InitDestinationFn init,
                                     EmptyOutputBufferFn emptyBuffer, TermDestinationFn term,
                                     uintptr_t context)
{
    initDestination = init;
    emptyOutputBuffer = emptyBuffer;
    termDestination = term;
    destinationContext = context;
    const bool result = Save(image, std::string());
    initDestination = nullptr;
    emptyOutputBuffer = nullptr;
    termDestination = nullptr;
    destinationContext = 0;
    return result;
}
