// The benchmarks' test photograph: a 24-megapixel (6000 x 4000) picture of smooth gradients
// with fine noise, written with libjpeg at quality 90 (4:2:0); and the same scene at any size,
// in memory, for camera files with thumbnails.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/formats/JpegErrorTrap.h"

namespace bench {

constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;

// Everything the compression touches after setjmp, so that a library error leaves nothing to
// release in the compressing function's own frame.
struct SceneCompression
{
    JpegErrorTrap trap{};
    jpeg_compress_struct cinfo{};
    std::vector<JSAMPLE> row;
    // The memory destination's buffer; the library may move it on until the end, so only a
    // finished compression's buffer is ours to free.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    bool created = false;
    bool finished = false;

    ~SceneCompression()
    {
        if (created) jpeg_destroy_compress(&cinfo);
        if (finished) std::free(buffer);
    }
};

// Compresses the scene at width x height into the file, or into s.buffer when there is none.
// False when libjpeg failed; ReportFailure says why.
inline bool CompressScene(SceneCompression& s, FILE* file, int width, int height, int quality)
{
    if (setjmp(s.trap.jump)) return false;
    s.cinfo.err = InstallJpegErrorTrap(s.trap);
    s.created = true;
    jpeg_create_compress(&s.cinfo);
    if (file)
        jpeg_stdio_dest(&s.cinfo, file);
    else
        jpeg_mem_dest(&s.cinfo, &s.buffer, &s.size);

    s.cinfo.image_width = JDIMENSION(width);
    s.cinfo.image_height = JDIMENSION(height);
    s.cinfo.input_components = 3;
    s.cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_quality(&s.cinfo, quality, TRUE);
    jpeg_start_compress(&s.cinfo, TRUE);
    s.row.resize(size_t(width) * 3);
    uint32_t state = 12345;
    while (s.cinfo.next_scanline < s.cinfo.image_height) {
        const int y = int(s.cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 28);
            s.row[size_t(x) * 3 + 0] = JSAMPLE((x * 255 / width + noise) & 0xFF);
            s.row[size_t(x) * 3 + 1] = JSAMPLE((y * 255 / height + noise) & 0xFF);
            s.row[size_t(x) * 3 + 2] = JSAMPLE(((x + y) * 255 / (width + height)) ^ noise);
        }
        JSAMPROW rows[1] = {s.row.data()};
        jpeg_write_scanlines(&s.cinfo, rows, 1);
    }
    jpeg_finish_compress(&s.cinfo);
    s.finished = true;
    return true;
}

// The library's reason for a failed compression, on stderr.
inline void ReportFailure(SceneCompression& s)
{
    std::fprintf(stderr, "cannot write the test photograph: %s\n",
                 JpegErrorText(reinterpret_cast<j_common_ptr>(&s.cinfo)).c_str());
}

// Writes the photograph into the file; false (with the reason on stderr) when libjpeg failed.
inline bool WritePhoto(FILE* file)
{
    SceneCompression s;
    if (CompressScene(s, file, kPhotoWidth, kPhotoHeight, 90)) return true;
    ReportFailure(s);
    return false;
}

// The scene as a complete JPEG file in memory; empty (with the reason on stderr) when libjpeg
// failed.
inline std::string EncodeScene(int width, int height, int quality)
{
    SceneCompression s;
    if (!CompressScene(s, nullptr, width, height, quality)) {
        ReportFailure(s);
        return {};
    }
    return std::string(reinterpret_cast<const char*>(s.buffer), s.size);
}

}  // namespace bench
