// Palette choice through the octree quantizer, then error diffusion with the weights 7/16 to
// the right and 2/16, 4/16, 1/16 to the row below.
#include "imaging/image/QvImageDitherer.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

void AddShare(unsigned char& channel, int error, int weight)
{
    // Integer division truncates toward zero, as the shares must.
    channel = (unsigned char)std::clamp(int(channel) + error * weight / 16, 0, 255);
}

void Spread(CqvColorT<unsigned char>& pixel, const int error[3], int weight)
{
    AddShare(pixel.blue, error[0], weight);
    AddShare(pixel.green, error[1], weight);
    AddShare(pixel.red, error[2], weight);
}

}  // namespace

CqvImage* CqvImageDitherer::Dither(const CqvImage* image)
{
    if (!image || !image->IsValid()) return nullptr;
    try {
        CqvImageColor8 working(*image);
        if (!working.IsValid()) return nullptr;
        CqvColorQuantizer quantizer(kPaletteSize, 8);
        if (!quantizer.ProcessImage(&working)) return nullptr;
        auto table = std::make_unique<CqvPaletteEntry[]>(kPaletteSize);
        quantizer.GetColorTable(table.get());
        palette = std::move(table);
        return Diffuse(working);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CqvImage* CqvImageDitherer::ApplyPalette(const CqvImage* image) const
{
    if (!image || !image->IsValid() || !palette) return nullptr;
    try {
        CqvImageColor8 working(*image);
        if (!working.IsValid()) return nullptr;
        return Diffuse(working);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

CqvImage* CqvImageDitherer::Diffuse(CqvImageColor8& working) const
{
    const int width = working.width;
    const int height = working.height;
    auto output = std::make_unique<CqvImageColor8>(width, height, false);
    if (!output->IsValid()) return nullptr;

    for (int y = 0; y < height; ++y) {
        CqvColorT<unsigned char>* row = working.Pixels(y);
        CqvColorT<unsigned char>* below = y + 1 < height ? working.Pixels(y + 1) : nullptr;
        CqvColorT<unsigned char>* out = output->Pixels(y);
        for (int x = 0; x < width; ++x) {
            const CqvColorT<unsigned char> w = row[x];
            const CqvPaletteEntry& entry = palette[size_t(NearestColorIndex(w))];
            out[x] = {entry.blue, entry.green, entry.red};
            const int error[3] = {w.blue - entry.blue, w.green - entry.green, w.red - entry.red};
            if (error[0] == 0 && error[1] == 0 && error[2] == 0) continue;
            if (x + 1 < width) Spread(row[x + 1], error, 7);
            if (below) {
                if (x > 0) Spread(below[x - 1], error, 2);
                Spread(below[x], error, 4);
                if (x + 1 < width) Spread(below[x + 1], error, 1);
            }
        }
    }
    return output.release();
}

int CqvImageDitherer::NearestColorIndex(CqvColorT<unsigned char> pixel) const
{
    if (!palette) return 0;
    // Above the largest possible distance (3 x 255^2), so the first entry always replaces it.
    int best = 200000;
    int bestIndex = 0;
    for (int i = 0; i < kPaletteSize; ++i) {
        const CqvPaletteEntry& e = palette[size_t(i)];
        const int dr = pixel.red - e.red;
        const int dg = pixel.green - e.green;
        const int db = pixel.blue - e.blue;
        const int d = dr * dr + db * db + dg * dg;
        if (d < best) {
            if (d == 0) return i;
            best = d;
            bestIndex = i;
        }
    }
    return bestIndex;
}
