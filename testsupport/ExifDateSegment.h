// The EXIF segment of a camera picture that holds only its shooting date, for tests and
// benchmarks that need pictures with dates without a camera.
#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

// The EXIF segment (APP1) of a camera picture holding only its shooting date
// ("YYYY:MM:DD hh:mm:ss").
inline std::string ExifDateSegment(const std::string& date)
{
    std::string tiff = std::string("II*\0", 4) + std::string("\x08\0\0\0", 4);
    auto u16 = [&](int v) {
        tiff += char(v & 0xff);
        tiff += char((v >> 8) & 0xff);
    };
    auto u32 = [&](int v) {
        u16(v & 0xffff);
        u16((v >> 16) & 0xffff);
    };
    u16(1);  // IFD0: the pointer to the EXIF IFD at 26
    u16(0x8769);
    u16(4);
    u32(1);
    u32(26);
    u32(0);
    u16(1);  // EXIF IFD: DateTimeOriginal, 20 bytes at 44
    u16(0x9003);
    u16(2);
    u32(20);
    u32(44);
    u32(0);
    tiff += date;
    tiff += '\0';
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    const size_t length = body.size() + 2;
    std::string segment = "\xFF\xE1";
    segment += char(length >> 8);
    segment += char(length & 0xff);
    return segment + body;
}

}  // namespace testsupport
