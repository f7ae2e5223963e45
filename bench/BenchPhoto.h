// The benchmarks' test photograph: a 24-megapixel (6000 x 4000) picture of smooth gradients
// with fine noise, written with libjpeg at quality 90 (4:2:0); and the same scene at any size,
// in memory, for camera files with thumbnails.
#pragma once

#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench {

constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;

// Compresses the scene at width x height into the destination the caller set on cinfo.
inline void CompressScene(jpeg_compress_struct& cinfo, int width, int height, int quality)
{
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * 3);
    uint32_t state = 12345;
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 28);
            row[size_t(x) * 3 + 0] = JSAMPLE((x * 255 / width + noise) & 0xFF);
            row[size_t(x) * 3 + 1] = JSAMPLE((y * 255 / height + noise) & 0xFF);
            row[size_t(x) * 3 + 2] = JSAMPLE(((x + y) * 255 / (width + height)) ^ noise);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
}

inline void WritePhoto(FILE* file)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    CompressScene(cinfo, kPhotoWidth, kPhotoHeight, 90);
    jpeg_destroy_compress(&cinfo);
}

// The scene as a complete JPEG file in memory.
inline std::string EncodeScene(int width, int height, int quality)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    CompressScene(cinfo, width, height, quality);
    jpeg_destroy_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

}  // namespace bench
