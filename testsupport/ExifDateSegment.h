// The EXIF segment of a camera picture that holds its shooting date and, when given, a JPEG
// thumbnail, for tests and benchmarks that need dated pictures without a camera.
#pragma once

#include <cstddef>
#include <string>

#include "framework/TiffTags.h"

namespace testsupport {

// The EXIF segment (APP1) of a camera picture holding its shooting date ("YYYY:MM:DD hh:mm:ss")
// and, when thumbnail holds JPEG bytes, that thumbnail in the second directory (IFD1) as a
// camera stores it. Without a thumbnail the segment is the same as ever.
inline std::string ExifDateSegment(const std::string& date, const std::string& thumbnail = {})
{
    std::string tiff = std::string("II*\0", 4) + std::string("\x08\0\0\0", 4);
    auto u16 = [&](size_t v) {
        tiff += char(v & 0xff);
        tiff += char((v >> 8) & 0xff);
    };
    auto u32 = [&](size_t v) {
        u16(v & 0xffff);
        u16((v >> 16) & 0xffff);
    };
    // IFD0 at 8 (18 bytes), the EXIF IFD at 26 (18 bytes), the date at 44 (20 bytes), IFD1 at
    // 64 (42 bytes) and the thumbnail at 106.
    u16(1);  // IFD0: the pointer to the EXIF IFD
    u16(tifftags::kTagExifIfd);
    u16(4);
    u32(1);
    u32(26);
    u32(thumbnail.empty() ? 0 : 64);
    u16(1);  // EXIF IFD: DateTimeOriginal
    u16(tifftags::kTagDateTimeOriginal);
    u16(2);
    u32(20);
    u32(44);
    u32(0);
    tiff += date;
    tiff.resize(64, '\0');
    if (!thumbnail.empty()) {
        u16(3);  // IFD1: JPEG compression, the thumbnail's offset and length
        u16(tifftags::kTagCompression);
        u16(3);
        u32(1);
        u32(6);
        u16(tifftags::kTagJpegInterchangeFormat);
        u16(4);
        u32(1);
        u32(106);
        u16(tifftags::kTagJpegInterchangeFormatLength);
        u16(4);
        u32(1);
        u32(thumbnail.size());
        u32(0);
        tiff += thumbnail;
    }
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    const size_t length = body.size() + 2;
    std::string segment = "\xFF\xE1";
    segment += char(length >> 8);
    segment += char(length & 0xff);
    return segment + body;
}

}  // namespace testsupport
