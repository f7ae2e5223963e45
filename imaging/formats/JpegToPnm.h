// A JPEG written out as a binary PNM while it decodes, a few rows at a time, with no picture in
// memory: the bytes djpeg writes for the same file with its default settings (accurate DCT,
// smooth chroma upsampling), a PPM for colour and a PGM for grey. It depends on libjpeg alone,
// so that the decode tool starts without the rest of the image library and Qt.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

enum class JpegToPnmResult
{
    Written,
    // Nothing was written: a four-component (CMYK or YCCK) JPEG, which PNM cannot carry as it
    // is; the caller may hand it to a decoder that converts it.
    NotHandled,
    // The JPEG could not be decoded, the output could not be opened or written; what was
    // written may be incomplete.
    Failed,
};

// Decodes the JPEG from the input's current position into the file that openOutput gives,
// which is asked for only once the header has been read, so that a file this path does not
// handle leaves no output behind (openOutput returns null with errno set when it cannot). A
// file that ends early or has damaged data is written as djpeg writes it, the missing part
// grey, and counts as written. error receives the reason of a failure.
JpegToPnmResult WriteJpegAsPnm(FILE* input, const std::function<FILE*()>& openOutput,
                               std::string& error);
