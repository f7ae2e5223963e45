// The picture loader's JPEG verdict on bytes already in memory, so that reading a JPEG's block
// does not open the file twice more only to learn whether it may be written.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <memory>

#include "imaging/formats/JpegErrorTrap.h"
#include "main/metadata/exif/ExifFileIo.h"

// After jpeglib.h (through JpegErrorTrap.h), which it needs.
#include <jerror.h>

namespace {

// The codec and its source, kept out of the frame that calls setjmp.
struct HeaderRead
{
    jpeg_decompress_struct cinfo = {};
    JpegErrorTrap errors = {};
    jpeg_source_mgr source = {};
    bool wholeFile = false;
    bool ranOut = false;
};

void InitSource(j_decompress_ptr) {}

void TermSource(j_decompress_ptr) {}

// At the end of the bytes: the end of a whole file reads as libjpeg's file reader reads it (a
// warning and an inserted end of image); the end of a start of the file stops the read.
boolean FillInput(j_decompress_ptr cinfo)
{
    auto* read = static_cast<HeaderRead*>(cinfo->client_data);
    if (!read->wholeFile) {
        read->ranOut = true;
        (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
    }
    static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
    WARNMS(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = kEndOfImage;
    cinfo->src->bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
}

void SkipInput(j_decompress_ptr cinfo, long count)
{
    jpeg_source_mgr* source = cinfo->src;
    if (count <= 0) return;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        (void)(*source->fill_input_buffer)(cinfo);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

// 1 when the header reads, 0 when libjpeg fails it, -1 when the bytes ended first.
int ReadHeader(HeaderRead& read, const uint8_t* bytes, size_t size)
{
    jpeg_decompress_struct& cinfo = read.cinfo;
    cinfo.err = InstallJpegErrorTrap(read.errors);
    if (setjmp(read.errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return read.ranOut ? -1 : 0;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.client_data = &read;
    read.source.init_source = InitSource;
    read.source.fill_input_buffer = FillInput;
    read.source.skip_input_data = SkipInput;
    read.source.resync_to_restart = jpeg_resync_to_restart;
    read.source.term_source = TermSource;
    read.source.next_input_byte = bytes;
    read.source.bytes_in_buffer = size;
    cinfo.src = &read.source;
    jpeg_read_header(&cinfo, TRUE);
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_calc_output_dimensions(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return 1;
}

}  // namespace

namespace exifio {

std::optional<bool> JpegHeaderReads(const uint8_t* bytes, size_t size, bool wholeFile)
{
    // Other content goes to the loader's other readers.
    if (size < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || bytes[2] != 0xFF) return std::nullopt;
    auto read = std::make_unique<HeaderRead>();
    read->wholeFile = wholeFile;
    const int verdict = ReadHeader(*read, bytes, size);
    if (verdict < 0) return std::nullopt;
    return verdict == 1;
}

}  // namespace exifio
