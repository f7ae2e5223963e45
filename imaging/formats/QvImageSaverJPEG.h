// The JPEG writer: libjpeg compression of 8-bit grey or colour pictures to a file or to a
// caller-supplied libjpeg destination, optionally reusing another file's coding parameters and
// carrying over its markers (EXIF, comments, application blocks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "imaging/formats/QvImageSaver.h"

// The destination record handed to libjpeg when writing to a caller's destination: the
// library's own members first, then the caller's context, so that a callback reaches the
// context through reinterpret_cast<CqvJpegDestination*>(cinfo->dest)->context.
struct CqvJpegDestination
{
    jpeg_destination_mgr manager;
    uintptr_t context;
};

class CqvSaverJPEG : public CqvImageSaver
{
public:
    using InitDestinationFn = void (*)(j_compress_ptr);
    using EmptyOutputBufferFn = boolean (*)(j_compress_ptr);
    using TermDestinationFn = void (*)(j_compress_ptr);

    // Writes pixel formats 1 (one grey component) and 3 (YCbCr from RGB); others give false
    // before any file is made. An empty path writes to the destination held in the first four
    // options (false when any callback is missing).
    [[nodiscard]] bool Save(const CqvImage* image, const std::string& path) override;

    // Saves through the caller's destination callbacks and context, then clears those four
    // options again; returns what Save returned.
    [[nodiscard]] virtual bool SaveToDestination(const CqvImage* image, InitDestinationFn init,
                                                 EmptyOutputBufferFn emptyBuffer,
                                                 TermDestinationFn term, uintptr_t context);

    // Writes the comment and APP0..APP15 markers saved by a decompressor into a compressor
    // that has started (after jpeg_start_compress, before the first scanline), unchanged, in
    // their order; a JFIF APP0 or Adobe APP14 is left out when the compressor writes its own.
    static void CopyMarkers(j_decompress_ptr source, j_compress_ptr destination);

    InitDestinationFn initDestination = nullptr;
    EmptyOutputBufferFn emptyOutputBuffer = nullptr;
    TermDestinationFn termDestination = nullptr;
    uintptr_t destinationContext = 0;
    // 1..100; libjpeg limits other values to that range.
    int32_t quality = 85;
    bool progressive = false;
    bool optimizeCoding = false;
    // Used only when above 0; at most 100.
    int32_t smoothing = 0;
    // When set, the next Save starts from this decompressor's coding parameters (colour space,
    // sampling factors, quantisation tables that quality then replaces, JFIF density) instead
    // of libjpeg's defaults. Cleared by that Save, whatever its result.
    j_decompress_ptr criticalSource = nullptr;
    // When set, the next Save copies the markers this decompressor saved (jpeg_save_markers
    // with length 0xFFFF keeps them whole) into the new file with CopyMarkers; when the first
    // of them is an EXIF APP1 block no JFIF APP0 is written, so EXIF stays the first block, and
    // a JFIF APP0 written in place of the source's takes its version and density. Cleared by
    // that Save, whatever its result.
    j_decompress_ptr markerSource = nullptr;
};
