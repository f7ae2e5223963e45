// Builds tag values byte by byte for the tests of value formatting and maker-note decoding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "main/metadata/exif/ExifData.h"
#include "main/metadata/exif/ExifValueFormat.h"

namespace exifvalues {

// The bytes of n values of `size` bytes each, little- or big-endian.
inline std::vector<uint8_t> Pack(const std::vector<int64_t>& values, int size, bool le = true)
{
    std::vector<uint8_t> bytes;
    for (int64_t v : values) {
        uint8_t b[4];
        EncodeInteger(b, size, le, static_cast<uint32_t>(v));
        bytes.insert(bytes.end(), b, b + size);
    }
    return bytes;
}

// The text of a value as the EXIF list shows it.
inline std::string Format(int tag, int ifd, int type, int count, const std::vector<uint8_t>& bytes,
                          bool le = true)
{
    ExifTagRecord record(tag, type, ifd, count, bytes);
    return ExifValueFormat::FormatValue(record, le);
}

// One rational (or signed rational) of the EXIF directory.
inline std::string Rational(int tag, int n, int d, int type = EXIF_TYPE_RATIONAL)
{
    return Format(tag, 1, type, 1, Pack({n, d}, 4));
}

}  // namespace exifvalues
