// Palette choice through the octree quantizer, then error diffusion with the weights 7/16 to
// the right and 2/16, 4/16, 1/16 to the row below.
#include "imaging/image/QvImageDitherer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

using Colour = CqvColorT<unsigned char>;

// One pixel's blue, green and red (and an unused lane) as 16-bit integers, so that the error
// of a pixel and its shares go to a neighbour in one operation on all channels. The lanes of
// a working pixel always hold 0..255.
using Lanes = int16_t __attribute__((vector_size(8)));

Lanes ToLanes(Colour c) { return Lanes{c.blue, c.green, c.red, 0}; }

// weight x error / 16 in every lane, truncated toward zero as the shares must be.
Lanes Share(Lanes error, int16_t weight)
{
    const Lanes product = error * weight;
    return (product + ((product >> 15) & 15)) >> 4;
}

// Adds a share to a working pixel, each channel clamped to 0..255: the shares from the four
// neighbours arrive one after another and each sum is clamped before the next arrives.
void Spread(Lanes& pixel, Lanes share)
{
    Lanes v = pixel + share;
    v &= ~(v >> 15);
    const Lanes over = v - 255;
    pixel = v - (over & ~(over >> 15));
}

// The picture in 8-bit colour: itself when it is one, otherwise a copy converted into holder.
// Null when the copy cannot be had.
const CqvImageColor8* AsColor8(const CqvImage& image, std::unique_ptr<CqvImageColor8>& holder)
{
    // Every image of 24 bits per pixel is a CqvImageColor8: the model makes no other.
    if (image.PixelFormat() == QV_PIXEL_COLOR8) return static_cast<const CqvImageColor8*>(&image);
    holder = std::make_unique<CqvImageColor8>(image);
    return holder->IsValid() ? holder.get() : nullptr;
}

// The answers of CqvImageDitherer::NearestColorIndex for the millions of look-ups of one
// diffusion, each in one memory read instead of a walk over the palette. Every pixel waits for
// the error of the one before it, so the time of one look-up is the time of the whole.
//
// The colour cube is cut into cells of 8 x 8 x 8 colours. A cell lists, in index order, only
// the entries that can be nearest to some colour inside it: an entry whose smallest possible
// distance to the cell exceeds the largest distance of some other entry to every point of the
// cell is always strictly farther than that entry, so it can neither win nor tie. The answer
// for every colour has its place in a table of the whole cube, laid out in blocks of
// 4 x 4 x 4 colours (one cache line each); a block is filled, when first needed, by searching
// its cell's list as the full search does (strictly smaller wins, so the lowest index of the
// smallest distance). A picture visits only part of the cube, and only the pages of the blocks
// it visits are ever touched.
class CNearestColours
{
public:
    explicit CNearestColours(const CqvPaletteEntry* palette)
        : m_cellStart(size_t(kCells), -1),
          m_cellCount(size_t(kCells), 0),
          m_built(size_t(kBlocks / 64), 0),
          // Not cleared: a block is read only after it was filled. One block more, so that the
          // blocks can start on a cache line.
          m_storage(new uint8_t[size_t(kBlocks + 1) * kBlockSize])
    {
        const uintptr_t start = reinterpret_cast<uintptr_t>(m_storage.get());
        m_answers = m_storage.get() + (kBlockSize - start % kBlockSize) % kBlockSize;
        // A later entry of a colour already listed never wins (the earlier one ties), so each
        // colour is kept once, at its first index.
        for (int i = 0; i < CqvImageDitherer::kPaletteSize; ++i) {
            const CqvPaletteEntry& p = palette[i];
            const Entry e{p.red, p.green, p.blue, uint8_t(i)};
            const bool known = std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& o) {
                return o.red == e.red && o.green == e.green && o.blue == e.blue;
            });
            if (!known) m_entries.push_back(e);
        }
    }

    // The place of a colour's answer in the table: the block's bits of red, green and blue,
    // then the colour's place inside its block.
    static uint32_t Place(int red, int green, int blue)
    {
        return uint32_t((red >> kBlockShift) << (2 * kBlockBits) |
                        (green >> kBlockShift) << kBlockBits | (blue >> kBlockShift))
                   << (3 * kBlockShift) |
               uint32_t((red & kBlockMask) << (2 * kBlockShift) |
                        (green & kBlockMask) << kBlockShift | (blue & kBlockMask));
    }
    // Whether the block of that place is filled, one bit per block; neither this nor the
    // answers ever move, so a caller may hold both pointers for the whole diffusion.
    const uint64_t* Built() const { return m_built.data(); }
    const uint8_t* Answers() const { return m_answers; }
    static bool IsBuilt(const uint64_t* built, uint32_t place)
    {
        const uint32_t block = place >> (3 * kBlockShift);
        return (built[block / 64] >> (block % 64) & 1) != 0;
    }
    [[gnu::noinline]] void BuildBlock(uint32_t place);

private:
    static constexpr int kCellShift = 3;
    static constexpr int kCellBits = 8 - kCellShift;
    static constexpr int kCells = 1 << (3 * kCellBits);
    static constexpr int kBlockShift = 2;
    static constexpr int kBlockBits = 8 - kBlockShift;
    static constexpr int kBlocks = 1 << (3 * kBlockBits);
    static constexpr int kBlockMask = (1 << kBlockShift) - 1;
    static constexpr int kBlockSide = 1 << kBlockShift;
    static constexpr int kBlockSize = kBlockSide * kBlockSide * kBlockSide;

    struct Entry
    {
        int red;
        int green;
        int blue;
        uint8_t index;
    };

    // Squared distance along one axis from v to the nearest and to the farthest of lo..hi.
    static int Near(int v, int lo, int hi)
    {
        const int d = v < lo ? lo - v : v > hi ? v - hi : 0;
        return d * d;
    }
    static int Far(int v, int lo, int hi)
    {
        const int d = std::max(std::abs(v - lo), std::abs(v - hi));
        return d * d;
    }

    void BuildCell(int cell)
    {
        const int side = 1 << kCellShift;
        const int mask = (1 << kCellBits) - 1;
        const int r0 = (cell >> (2 * kCellBits)) << kCellShift;
        const int g0 = ((cell >> kCellBits) & mask) << kCellShift;
        const int b0 = (cell & mask) << kCellShift;
        const int r1 = r0 + side - 1, g1 = g0 + side - 1, b1 = b0 + side - 1;
        int bound = 1 << 30;
        for (const Entry& e : m_entries)
            bound =
                std::min(bound, Far(e.red, r0, r1) + Far(e.green, g0, g1) + Far(e.blue, b0, b1));
        const size_t start = m_candidates.size();
        // The entry that sets the bound is always listed, so no list is empty.
        for (const Entry& e : m_entries)
            if (Near(e.red, r0, r1) + Near(e.green, g0, g1) + Near(e.blue, b0, b1) <= bound)
                m_candidates.push_back(e);
        m_cellStart[size_t(cell)] = int32_t(start);
        m_cellCount[size_t(cell)] = int32_t(m_candidates.size() - start);
    }

    std::vector<Entry> m_entries;
    // The cells' lists, one after another.
    std::vector<Entry> m_candidates;
    std::vector<int32_t> m_cellStart;
    std::vector<int32_t> m_cellCount;
    std::vector<uint64_t> m_built;
    std::unique_ptr<uint8_t[]> m_storage;
    uint8_t* m_answers;
};

void CNearestColours::BuildBlock(uint32_t place)
{
    const uint32_t block = place >> (3 * kBlockShift);
    const int mask = (1 << kBlockBits) - 1;
    const int r0 = int(block >> (2 * kBlockBits)) << kBlockShift;
    const int g0 = int((block >> kBlockBits) & mask) << kBlockShift;
    const int b0 = int(block & mask) << kBlockShift;
    const int cell = (r0 >> kCellShift) << (2 * kCellBits) | (g0 >> kCellShift) << kCellBits |
                     (b0 >> kCellShift);
    if (m_cellStart[size_t(cell)] < 0) BuildCell(cell);
    const Entry* first = m_candidates.data() + m_cellStart[size_t(cell)];
    const Entry* end = first + m_cellCount[size_t(cell)];
    // The block's colours in the order of their places: red, then green, then blue.
    uint8_t* answer = m_answers + size_t(block) * kBlockSize;
    for (int r = r0; r < r0 + kBlockSide; ++r)
        for (int g = g0; g < g0 + kBlockSide; ++g)
            for (int b = b0; b < b0 + kBlockSide; ++b) {
                int best = 200000;
                uint8_t bestIndex = 0;
                for (const Entry* e = first; e != end; ++e) {
                    const int dr = r - e->red;
                    const int dg = g - e->green;
                    const int db = b - e->blue;
                    const int d = dr * dr + db * db + dg * dg;
                    if (d < best) {
                        best = d;
                        bestIndex = e->index;
                    }
                }
                *answer++ = bestIndex;
            }
    m_built[block / 64] |= uint64_t(1) << (block % 64);
}

// The palette the octree quantizer chooses for the picture; null when it fails.
std::unique_ptr<CqvPaletteEntry[]> QuantizedPalette(const CqvImageColor8& picture)
{
    CqvColorQuantizer quantizer(CqvImageDitherer::kPaletteSize, 8);
    if (!quantizer.ProcessImage(&picture)) return nullptr;
    auto table = std::make_unique<CqvPaletteEntry[]>(CqvImageDitherer::kPaletteSize);
    quantizer.GetColorTable(table.get());
    return table;
}

}  // namespace

std::unique_ptr<CqvImage> CqvImageDitherer::Dither(const CqvImage* image)
{
    if (!image || !image->IsValid()) return nullptr;
    try {
        std::unique_ptr<CqvImageColor8> holder;
        const CqvImageColor8* picture = AsColor8(*image, holder);
        if (!picture) return nullptr;
        auto table = QuantizedPalette(*picture);
        if (!table) return nullptr;
        palette = std::move(table);
        return DiffuseToImage(*picture);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<CqvImage> CqvImageDitherer::ApplyPalette(const CqvImage* image) const
{
    if (!image || !image->IsValid() || !palette) return nullptr;
    try {
        std::unique_ptr<CqvImageColor8> holder;
        const CqvImageColor8* picture = AsColor8(*image, holder);
        return picture ? DiffuseToImage(*picture) : nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

bool CqvImageDitherer::ChoosePalette(const CqvImage* image)
{
    if (!image || !image->IsValid()) return false;
    try {
        std::unique_ptr<CqvImageColor8> holder;
        const CqvImageColor8* picture = AsColor8(*image, holder);
        if (!picture) return false;
        auto table = QuantizedPalette(*picture);
        if (!table) return false;
        palette = std::move(table);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CqvImageDitherer::MapToIndices(const CqvImage* image, const IndexRowSink& sink) const
{
    if (!image || !image->IsValid() || !palette || !sink) return false;
    try {
        std::unique_ptr<CqvImageColor8> holder;
        const CqvImageColor8* picture = AsColor8(*image, holder);
        return picture && Diffuse(*picture, sink);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::unique_ptr<CqvImage> CqvImageDitherer::DiffuseToImage(const CqvImageColor8& picture) const
{
    // Every pixel of the result is written below.
    std::unique_ptr<CqvImage> output =
        CreateUnsetImage(QV_PIXEL_COLOR8, picture.width, picture.height);
    if (!output) return nullptr;
    auto& colours = static_cast<CqvImageColor8&>(*output);
    const bool done = Diffuse(picture, [&](int y, uint8_t* indices, int width) {
        Colour* out = colours.Pixels(y);
        for (int x = 0; x < width; ++x) {
            const CqvPaletteEntry& entry = palette[indices[x]];
            out[x] = {entry.blue, entry.green, entry.red};
        }
        return true;
    });
    if (!done) return nullptr;
    return output;
}

namespace {

// One row's walk through the diffusion: the pixel in hand (which took the last share), the row,
// the row below that collects its shares, and where the indices go.
struct CRowWalk
{
    Lanes* here = nullptr;
    Lanes* next = nullptr;
    uint8_t* out = nullptr;
    Lanes w{};
    // The last colour looked up (its unused lane set, so that no pixel matches at first) and
    // its answer: areas of one colour skip the table.
    uint64_t lastBits = ~uint64_t(0);
    int k = 0;

    void Start(Lanes* row, Lanes* below, uint8_t* indices)
    {
        here = row;
        next = below;
        out = indices;
        lastBits = ~uint64_t(0);
    }
    // The first pixel is read only now, once every share from the row above has reached it.
    void Begin() { w = here[0]; }

    // Maps pixel x (the one in hand) and spreads its error.
    void Map(int x, CNearestColours& nearest, const uint64_t* built, const uint8_t* answers,
             const Lanes* colours)
    {
        // The channels read as one integer, so that they stay out of the vector registers
        // that the rare call to build a block does not keep.
        uint64_t bits;
        std::memcpy(&bits, &w, sizeof bits);
        if (bits != lastBits) {
            const uint32_t place = CNearestColours::Place(int(bits >> 32 & 0xFF),
                                                          int(bits >> 16 & 0xFF), int(bits & 0xFF));
            if (!CNearestColours::IsBuilt(built, place)) nearest.BuildBlock(place);
            k = answers[place];
            lastBits = bits;
        }
        out[x] = uint8_t(k);
        const Lanes error = w - colours[k];
        w = here[x + 1];
        std::memcpy(&bits, &error, sizeof bits);
        if (bits == 0) return;
        Spread(w, Share(error, 7));
        Spread(next[x - 1], Share(error, 2));
        Spread(next[x], Share(error, 4));
        Spread(next[x + 1], Share(error, 1));
    }
};

}  // namespace

bool CqvImageDitherer::Diffuse(const CqvImageColor8& picture, const IndexRowSink& sink) const
{
    const int width = picture.width;
    const int height = picture.height;
    CNearestColours nearest(palette.get());
    const uint64_t* built = nearest.Built();
    const uint8_t* answers = nearest.Answers();
    Lanes colours[kPaletteSize];
    for (int i = 0; i < kPaletteSize; ++i) {
        const CqvPaletteEntry& p = palette[size_t(i)];
        colours[i] = Lanes{p.blue, p.green, p.red, 0};
    }
    // The error only ever reaches the next row, so a few rows of working colours suffice. Each
    // has one spare pixel at either end to take the shares that would fall outside the picture
    // (and a row below the last one takes those that go nowhere), so the walk needs no edge
    // tests.
    const size_t span = static_cast<size_t>(width) + 2;
    std::vector<Lanes> first(span), second(span), third(span);
    std::vector<uint8_t> firstIndices(static_cast<size_t>(width));
    std::vector<uint8_t> secondIndices(static_cast<size_t>(width));
    const auto load = [&](int y, std::vector<Lanes>& to) {
        if (y >= height) return;
        const Colour* from = picture.Pixels(y);
        for (int x = 0; x < width; ++x) to[size_t(x) + 1] = ToLanes(from[x]);
    };
    load(0, first);

    // Rows go in pairs, walked together: every pixel waits for the error of the one before
    // it, and two such chains side by side keep the processor busy while each waits. The lower
    // row trails by two pixels, so a pixel of it is mapped only after the three pixels above it
    // have given their shares, and each pixel receives its shares in the order of a walk row
    // by row: from the row above left to right, then from its left neighbour.
    CRowWalk upper, lower;
    for (int y = 0; y < height; y += 2) {
        const bool pair = y + 1 < height;
        load(y + 1, second);
        load(y + 2, third);
        upper.Start(first.data() + 1, second.data() + 1, firstIndices.data());
        upper.Begin();
        if (!pair) {
            for (int x = 0; x < width; ++x) upper.Map(x, nearest, built, answers, colours);
            return sink(y, firstIndices.data(), width);
        }
        lower.Start(second.data() + 1, third.data() + 1, secondIndices.data());
        for (int x = 0; x < width + 2; ++x) {
            if (x < width) upper.Map(x, nearest, built, answers, colours);
            if (x == 2) lower.Begin();
            if (x >= 2) lower.Map(x - 2, nearest, built, answers, colours);
        }
        if (!sink(y, firstIndices.data(), width) || !sink(y + 1, secondIndices.data(), width))
            return false;
        first.swap(third);
    }
    return true;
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
