// The benchmarks' test photograph: a 24-megapixel (6000 x 4000) picture of smooth gradients
// with fine noise, written with libjpeg at quality 90 (4:2:0).
#pragma once

#include <jpeglib.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace bench {

constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;

inline void WritePhoto(FILE* file)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = kPhotoWidth;
    cinfo.image_height = kPhotoHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(kPhotoWidth) * 3);
    uint32_t state = 12345;
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = int(cinfo.next_scanline);
        for (int x = 0; x < kPhotoWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int(state >> 28);
            row[size_t(x) * 3 + 0] = JSAMPLE((x * 255 / kPhotoWidth + noise) & 0xFF);
            row[size_t(x) * 3 + 1] = JSAMPLE((y * 255 / kPhotoHeight + noise) & 0xFF);
            row[size_t(x) * 3 + 2] = JSAMPLE(((x + y) * 255 / (kPhotoWidth + kPhotoHeight)) ^ noise);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
}

}  // namespace bench
