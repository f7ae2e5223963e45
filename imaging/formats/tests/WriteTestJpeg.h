// Test JPEGs written with libjpeg itself, of any colour space stored and given.
#pragma once

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "imaging/formats/JpegErrorTrap.h"

// Sample values of one pixel (components of the colour space written) at (x, y).
using PixelFunction = std::function<void(int x, int y, JSAMPLE* out)>;

// What the compression touches after setjmp, so that a library error leaves nothing to release
// in the compressing function's own frame.
struct WriteSession
{
    JpegErrorTrap trap{};
    jpeg_compress_struct cinfo{};
    std::vector<JSAMPLE> row;
    bool created = false;
    ~WriteSession()
    {
        if (created) jpeg_destroy_compress(&cinfo);
    }
};

// Writes a JPEG with libjpeg itself: the colour space of the samples given and the one stored.
// False when the library failed.
inline bool WriteJpeg(WriteSession& s, FILE* file, int w, int h, int components, J_COLOR_SPACE in,
                      J_COLOR_SPACE stored, const PixelFunction& pixel, int quality)
{
    if (setjmp(s.trap.jump)) return false;
    s.cinfo.err = InstallJpegErrorTrap(s.trap);
    s.created = true;
    jpeg_create_compress(&s.cinfo);
    jpeg_stdio_dest(&s.cinfo, file);
    s.cinfo.image_width = JDIMENSION(w);
    s.cinfo.image_height = JDIMENSION(h);
    s.cinfo.input_components = components;
    s.cinfo.in_color_space = in;
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_colorspace(&s.cinfo, stored);
    jpeg_set_quality(&s.cinfo, quality, TRUE);
    jpeg_start_compress(&s.cinfo, TRUE);
    s.row.resize(size_t(w) * components);
    while (s.cinfo.next_scanline < s.cinfo.image_height) {
        for (int x = 0; x < w; ++x)
            pixel(x, int(s.cinfo.next_scanline), &s.row[size_t(x) * components]);
        JSAMPROW rows[1] = {s.row.data()};
        jpeg_write_scanlines(&s.cinfo, rows, 1);
    }
    jpeg_finish_compress(&s.cinfo);
    return true;
}

inline void WriteJpegFile(const std::string& path, int w, int h, int components, J_COLOR_SPACE in,
                          J_COLOR_SPACE stored, const PixelFunction& pixel, int quality = 92)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    WriteSession session;
    const bool written = WriteJpeg(session, file, w, h, components, in, stored, pixel, quality);
    std::fclose(file);
    EXPECT_TRUE(written) << path << ": "
                         << JpegErrorText(reinterpret_cast<j_common_ptr>(&session.cinfo));
}

// Magenta in Adobe's inverted CMYK, which libjpeg's Adobe marker announces (255 is no ink):
// no cyan, full magenta, no yellow, no black.
inline void WriteCmykMagenta(const std::string& path, int w, int h)
{
    WriteJpegFile(path, w, h, 4, JCS_CMYK, JCS_CMYK, [](int, int, JSAMPLE* o) {
        o[0] = 255;
        o[1] = 0;
        o[2] = 255;
        o[3] = 255;
    });
}
