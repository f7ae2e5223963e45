// Colour reduction for palette formats (GIF): a 256-colour palette chosen by the octree
// quantizer, and every pixel mapped to its nearest palette colour with error diffusion so
// that gradients keep their look.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "imaging/image/QvColorQuantizer.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvPixel.h"

class CqvImageDitherer
{
public:
    static constexpr int kPaletteSize = 256;

    // Takes the palette indices of one row (y from the top, width entries; the buffer is the
    // sink's to change until it returns); false stops the mapping.
    using IndexRowSink = std::function<bool(int y, uint8_t* indices, int width)>;

    CqvImageDitherer() = default;
    virtual ~CqvImageDitherer() = default;
    CqvImageDitherer(const CqvImageDitherer&) = delete;
    CqvImageDitherer& operator=(const CqvImageDitherer&) = delete;

    // A new 24-bit colour picture of the same size whose every pixel is a colour of the
    // palette this call chooses (and keeps in palette). Any pixel format is accepted; the
    // input is not changed. Null for a null or pixel-less picture, when the quantizer fails or
    // memory runs out (the palette of an earlier call is then kept).
    [[nodiscard]] std::unique_ptr<CqvImage> Dither(const CqvImage* image);
    // The diffusion step alone: maps the picture onto the palette already held. Null without
    // a palette or when memory runs out.
    [[nodiscard]] std::unique_ptr<CqvImage> ApplyPalette(const CqvImage* image) const;

    // The two halves of Dither for writers of indexed pictures, which need the indices rather
    // than the colours: ChoosePalette keeps the palette Dither would choose (false where Dither
    // gives null), and MapToIndices hands over, row by row from the top, the index of the
    // colour Dither would give each pixel. MapToIndices is false without a palette, when
    // memory runs out or when the sink stops it.
    bool ChoosePalette(const CqvImage* image);
    bool MapToIndices(const CqvImage* image, const IndexRowSink& sink) const;

    // The palette index nearest to the pixel by squared RGB distance; the lowest index wins a
    // tie and an exact match ends the search. 0 without a palette.
    int NearestColorIndex(CqvColorT<unsigned char> pixel) const;
    int NearestColor(CqvColorT<unsigned char> pixel) const { return NearestColorIndex(pixel); }

    // The 256 entries of the last reduction (entries past the colours found are black); null
    // before the first.
    std::unique_ptr<CqvPaletteEntry[]> palette;

private:
    // Walks the picture from the top row, left to right, carrying each pixel's error to its
    // unvisited neighbours (in a copy: the picture is not changed), and hands each finished
    // row's indices to the sink.
    bool Diffuse(const CqvImageColor8& picture, const IndexRowSink& sink) const;
    std::unique_ptr<CqvImage> DiffuseToImage(const CqvImageColor8& picture) const;
};
