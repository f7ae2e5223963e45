/*
 * Cuts the bytes that tell two pictures apart into compressed bands, and rebuilds either picture
 * from the other with them. Make compares the shapes to choose a form and hands PackBands a
 * producer that writes one band's raw bytes; ToOlder and ToNewer hand UnpackBands a consumer that
 * adds, subtracts or copies them. Both go through ParallelFor, so producers and consumers run on
 * several threads at once and may write only what belongs to their band. No locks are needed,
 * since bands are separate runs of whole memory rows. Byte arithmetic wraps modulo 256, so adding
 * a stored difference exactly undoes its subtraction.
 */
#include "main/editing/PictureChange.h"

#include <zstd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <system_error>
#include <thread>

namespace {

// Bands of about 1 MiB: small enough to spread a 24-megapixel picture over every core and to
// skip the untouched parts of a local edit, large enough for the compressor to find patterns.
constexpr size_t kBandTarget = size_t(1) << 20;
// Level 1: the fastest of the ordinary levels; pictures and their differences gain little
// from the slower ones.
constexpr int kCompressionLevel = 1;
// The number of points sampled to find where a smaller picture sits in a larger one.
constexpr int kSampleGrid = 32;

// Per-thread tools of the band workers.
struct BandWorker
{
    // Both buffers keep their capacity from band to band, so a thread seldom allocates after its
    // first one.
    std::vector<uint8_t> raw;
    std::vector<uint8_t> packed;
    ZSTD_CCtx* compressor = nullptr;
    ZSTD_DCtx* decompressor = nullptr;

    ~BandWorker()
    {
        // The contexts are created only when a band needs them. zstd's free functions accept null,
        // so a worker that met nothing but zero bands needs no test here.
        ZSTD_freeCCtx(compressor);
        ZSTD_freeDCtx(decompressor);
    }
};

// Runs work(index, worker) for every index below count on a few threads; false when any call
// returned false or ran out of memory.
bool ParallelFor(size_t count, const std::function<bool(size_t, BandWorker&)>& work)
{
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    const auto run = [&] {
        // An exception that left a thread's function would end the program, so running out of
        // memory is turned into a false result inside each thread.
        try {
            BandWorker worker;
            // The atomic increment hands out each index once, and a slow band delays only its own
            // thread. After a failure the threads take no new bands, but those already begun are
            // finished.
            for (size_t i = next++; i < count && ok; i = next++)
                if (!work(i, worker)) ok = false;
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    };
    // hardware_concurrency may answer 0, hence the 1. With 3 bands on 16 cores this gives 3
    // threads; the caller is one of them, so the loop below starts two. A count of 0 starts none
    // and the result is true.
    const size_t threads =
        std::min<size_t>({count, std::max(1u, std::thread::hardware_concurrency()), 8});
    std::vector<std::thread> pool;
    try {
        for (size_t t = 1; t < threads; ++t) pool.emplace_back(run);
    } catch (const std::system_error&) {
        // Fewer threads than hoped: the ones that started and this one share the work.
    }
    run();
    // The threads use next, ok and work by reference, so all of them must have ended before this
    // call returns.
    for (std::thread& thread : pool) thread.join();
    return ok;
}

bool AllZero(const uint8_t* data, size_t size)
{
    // Whole 8-byte words are combined first, through memcpy because data need not be aligned for a
    // uint64_t. The rest follows byte by byte: of 21 bytes, two words cover 16 and the second loop
    // the last 5.
    size_t i = 0;
    uint64_t any = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        any |= word;
    }
    for (; i < size; ++i) any |= data[i];
    return any == 0;
}

size_t PixelBytes(const CqvImage& image)
{
    // Both factors are widened before the multiplication, so that the product is not computed in
    // int.
    return size_t(image.GetStride()) * size_t(image.height);
}

// The memory row (0 = first in the buffer) of picture row y: the buffer is kept bottom-up.
size_t MemoryRow(const CqvImage& image, int y) { return size_t(image.height - 1 - y); }

bool SameShape(const CqvImage& a, int width, int height, int pixelFormat)
{
    return a.width == width && a.height == height && a.PixelFormat() == pixelFormat;
}

// The bytes of a band: whole rows of stride bytes.
size_t BandBytes(size_t stride)
{
    // Rounds the target down to whole rows, but never below one. A stride of 18000 gives 58 rows
    // or 1,044,000 bytes; a stride above 1 MiB gives bands of a single row. Whole rows let the
    // callers get a row number from offset / stride without a remainder.
    return std::max<size_t>(1, kBandTarget / std::max<size_t>(stride, 1)) *
           std::max<size_t>(stride, 1);
}

}  // namespace

// offset and rawSize place the band in the uncompressed layout, while size is the length of the
// compressed bytes in data and stays 0 for a band of zeros.
struct CPictureChange::Band
{
    size_t offset = 0;
    size_t rawSize = 0;
    // Null for a band of zeros.
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
};

size_t CPictureChange::Packed::Bytes() const
{
    // Counts the capacity of the vector rather than its size, since that is what is allocated.
    size_t bytes = sizeof(Packed) + bands.capacity() * sizeof(Band);
    for (const Band& band : bands) bytes += band.size;
    return bytes;
}

bool CPictureChange::PackBands(Packed& packed, size_t total, size_t stride, size_t pixelBytes,
                               const Producer& produce)
{
    std::vector<Band>& bands = packed.bands;
    packed.stride = stride;
    packed.pixelBytes = pixelBytes;
    const size_t bandBytes = BandBytes(stride);
    // Rounds up, so that a shorter last band takes the remaining rows. With 4000 rows of 18000
    // bytes and 58 rows to a band this gives 69 bands, the last one holding 56 rows.
    const size_t count = (total + bandBytes - 1) / bandBytes;
    try {
        // All bands exist before the threads start, so each thread can fill its own element
        // without the vector moving. This allocation lies outside ParallelFor and needs its own
        // catch.
        bands.resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return ParallelFor(count, [&](size_t index, BandWorker& worker) {
        Band& band = bands[index];
        band.offset = index * bandBytes;
        band.rawSize = std::min(bandBytes, total - band.offset);
        worker.raw.resize(band.rawSize);
        produce(band.offset, band.rawSize, worker.raw.data());
        if (AllZero(worker.raw.data(), band.rawSize)) return true;
        // Neighbouring pixels of a photograph and of the difference of two are alike: their
        // differences compress far better than the values.
        for (size_t row = 0; row + stride <= band.rawSize; row += stride) {
            uint8_t* r = worker.raw.data() + row;
            // Goes from right to left so that the left neighbour still has its original value when
            // it is subtracted. One-byte pixels 10, 12, 15 become 10, 2, 3; the first pixel of a
            // row stays as it is.
            for (size_t i = stride; i-- > pixelBytes;) r[i] = uint8_t(r[i] - r[i - pixelBytes]);
        }
        if (!worker.compressor && !(worker.compressor = ZSTD_createCCtx())) return false;
        // With a buffer of this bound the output fits even when the band does not shrink at all.
        worker.packed.resize(ZSTD_compressBound(band.rawSize));
        const size_t size =
            ZSTD_compressCCtx(worker.compressor, worker.packed.data(), worker.packed.size(),
                              worker.raw.data(), band.rawSize, kCompressionLevel);
        if (ZSTD_isError(size)) return false;
        // The band gets a block of exactly the compressed size, while the roomy buffer stays with
        // the worker for the next band.
        band.data.reset(new (std::nothrow) uint8_t[size]);
        if (!band.data) return false;
        std::memcpy(band.data.get(), worker.packed.data(), size);
        band.size = size;
        return true;
    });
}

bool CPictureChange::UnpackBands(const Packed& packed, const Consumer& consume,
                                 const Wanted& wanted)
{
    const std::vector<Band>& bands = packed.bands;
    return ParallelFor(bands.size(), [&](size_t index, BandWorker& worker) {
        const Band& band = bands[index];
        // An empty wanted means that every band is needed. The test comes before decompression,
        // which is the work it saves.
        if (wanted && !wanted(band.offset, band.rawSize)) return true;
        if (!band.data) {
            consume(band.offset, band.rawSize, nullptr);
            return true;
        }
        if (!worker.decompressor && !(worker.decompressor = ZSTD_createDCtx())) return false;
        worker.raw.resize(band.rawSize);
        const size_t size = ZSTD_decompressDCtx(worker.decompressor, worker.raw.data(),
                                                band.rawSize, band.data.get(), band.size);
        // A band that unpacks to another length than was packed would leave part of the buffer
        // stale, so it counts as a failure too.
        if (ZSTD_isError(size) || size != band.rawSize) return false;
        const size_t stride = packed.stride, pixelBytes = packed.pixelBytes;
        for (size_t row = 0; row + stride <= band.rawSize; row += stride) {
            uint8_t* r = worker.raw.data() + row;
            // Goes from left to right, the reverse of the packing order, because each byte needs
            // its left neighbour already restored: 10, 2, 3 becomes 10, 12, 15 again.
            for (size_t i = pixelBytes; i < stride; ++i) r[i] = uint8_t(r[i] + r[i - pixelBytes]);
        }
        consume(band.offset, band.rawSize, worker.raw.data());
        return true;
    });
}

namespace {

// How many sampled pixels of small equal those of large with small's corner at (x, y).
int MatchingSamples(const CqvImage& large, const CqvImage& small, int x, int y)
{
    // Both pictures must have the same pixel format, and small must fit inside large at (x, y), as
    // the reads below are not checked against the edges.
    const int bpp = small.BytesPerPixel();
    int matches = 0;
    for (int i = 0; i < kSampleGrid; ++i) {
        // Samples the middle of each of 32 equal strips: a height of 640 gives rows 10, 30 and so
        // on up to 630. The product is taken in 64 bits, and a picture of fewer than 32 rows has
        // some rows sampled more than once.
        const int sy = int(int64_t(small.height) * (2 * i + 1) / (2 * kSampleGrid));
        for (int j = 0; j < kSampleGrid; ++j) {
            const int sx = int(int64_t(small.width) * (2 * j + 1) / (2 * kSampleGrid));
            if (std::memcmp(small.Row(sy) + size_t(sx) * bpp,
                            large.Row(sy + y) + size_t(sx + x) * bpp, size_t(bpp)) == 0)
                ++matches;
        }
    }
    return matches;
}

// The corner of small inside large that matches best: the hint, centred, or a corner.
void FindCorner(const CqvImage& large, const CqvImage& small, int hintX, int hintY, int& x, int& y)
{
    // Neither may be negative: the caller passes as large the picture that is at least as big in
    // both directions. For 100 x 80 inside 400 x 300 they are 300 and 220, which puts the centred
    // candidate at (150, 110).
    const int dx = large.width - small.width, dy = large.height - small.height;
    const std::pair<int, int> candidates[] = {
        {hintX, hintY}, {dx / 2, dy / 2}, {0, 0}, {dx, dy}, {dx, 0}, {0, dy},
    };
    int best = -1;
    x = 0;
    y = 0;
    for (const auto& [cx, cy] : candidates) {
        // Drops a hint that does not fit, including the default of -1. The centre and the corners
        // do fit, so a valid place is found in any case. A poor match costs only compression,
        // since the subtraction can be undone at any place inside the large picture.
        if (cx < 0 || cy < 0 || cx > dx || cy > dy) continue;
        const int score = MatchingSamples(large, small, cx, cy);
        // Only a strictly better score wins, so on a tie the earlier candidate stays, the hint
        // before all others.
        if (score > best) {
            best = score;
            x = cx;
            y = cy;
        }
        if (best == kSampleGrid * kSampleGrid) return;
    }
}

// The difference a - b of two pictures of one layout, as a producer of bands.
auto DifferenceOf(const CqvImage& a, const CqvImage& b)
{
    // Holds references, so both pictures must outlive the producer. An older byte of 10 and a
    // newer one of 250 store 16, because 10 - 250 wraps to 16.
    return [&a, &b](size_t offset, size_t size, uint8_t* out) {
        const uint8_t* pa = a.GetBits() + offset;
        const uint8_t* pb = b.GetBits() + offset;
        for (size_t i = 0; i < size; ++i) out[i] = uint8_t(pa[i] - pb[i]);
    };
}

// Adds (sign +1) or subtracts (-1) the unpacked difference to the picture, in place.
auto ApplyDifference(CqvImage& picture, int sign)
{
    return [&picture, sign](size_t offset, size_t size, const uint8_t* raw) {
        // A band of zeros means that the two pictures agree there, so nothing has to change.
        if (!raw) return;
        uint8_t* p = picture.GetBits() + offset;
        // With the stored 16, the newer byte 250 plus 16 wraps to the older 10, and 10 minus 16
        // wraps back to 250.
        if (sign > 0)
            for (size_t i = 0; i < size; ++i) p[i] = uint8_t(p[i] + raw[i]);
        else
            for (size_t i = 0; i < size; ++i) p[i] = uint8_t(p[i] - raw[i]);
    };
}

}  // namespace

// Defined here because destroying the packed records needs the full definition of Band, which the
// header only declares.
CPictureChange::~CPictureChange() = default;

// The order of the tests matters: equal sizes would also pass both holds tests, and two equal
// squares would count as turned, so the plain difference is tried first. A failed PackBands gives
// null instead of falling back to another form.
std::unique_ptr<CPictureChange> CPictureChange::Make(const CqvImage& older, const CqvImage& newer,
                                                     int hintX, int hintY)
{
    std::unique_ptr<CPictureChange> change(new (std::nothrow) CPictureChange);
    if (!change) return nullptr;
    change->m_older = {older.width, older.height, older.fileFormat, older.PixelFormat()};
    change->m_newer = {newer.width, newer.height, newer.fileFormat, newer.PixelFormat()};
    change->m_packed.reset(new (std::nothrow) Packed);
    if (!change->m_packed) return nullptr;

    const bool comparable =
        older.IsValid() && newer.IsValid() && older.PixelFormat() == newer.PixelFormat();
    const bool sameSize = older.width == newer.width && older.height == newer.height;
    const bool olderHolds = older.width >= newer.width && older.height >= newer.height;
    const bool newerHolds = newer.width >= older.width && newer.height >= older.height;
    const bool turned = older.width == newer.height && older.height == newer.width;

    if (comparable && sameSize) {
        change->m_form = Form::Difference;
        if (!PackBands(*change->m_packed, PixelBytes(newer), size_t(newer.GetStride()),
                       size_t(newer.BytesPerPixel()), DifferenceOf(older, newer)))
            return nullptr;
        return change;
    }
    // Only the sizes decide here, so a picture scaled down in both directions comes this way as
    // well. Its record is still exact, though the subtraction may then gain little.
    if (comparable && (olderHolds || newerHolds)) {
        change->m_form = Form::Embedded;
        change->m_olderIsLarger = olderHolds;
        const CqvImage& large = olderHolds ? older : newer;
        const CqvImage& small = olderHolds ? newer : older;
        FindCorner(large, small, hintX, hintY, change->m_x, change->m_y);
        const int bpp = small.BytesPerPixel();
        const size_t stride = size_t(large.GetStride());
        const size_t rowBytes = size_t(small.width) * size_t(bpp);
        const int x = change->m_x, y = change->m_y;
        // The larger picture with the smaller one subtracted where it sits.
        const Producer produce = [&, x, y](size_t offset, size_t size, uint8_t* out) {
            std::memcpy(out, large.GetBits() + offset, size);
            for (size_t r = offset / stride; r < (offset + size) / stride; ++r) {
                // Turns the memory row into a picture row counted from the top. In a large picture
                // of height 300, a small one of 80 rows at y = 20 covers picture rows 20 to 99,
                // which are memory rows 279 down to 200.
                const int ly = large.height - 1 - int(r);
                if (ly < y || ly >= y + small.height) continue;
                uint8_t* o = out + (r * stride - offset) + size_t(x) * bpp;
                const uint8_t* s = small.Row(ly - y);
                for (size_t i = 0; i < rowBytes; ++i) o[i] = uint8_t(o[i] - s[i]);
            }
        };
        if (!PackBands(*change->m_packed, PixelBytes(large), stride, size_t(bpp), produce))
            return nullptr;
        return change;
    }
    if (comparable && turned) {
        change->m_form = Form::Turned;
        std::unique_ptr<CqvImage> turnedPicture;
        // Reached only when neither picture holds the other, such as 300 x 200 against 200 x 300.
        // The sizes do not tell which way the picture was turned, so both ways are tried.
        for (unsigned code : {unsigned(QV_ROTATE_90), unsigned(QV_ROTATE_270)}) {
            std::unique_ptr<CqvImage> candidate = older.Rotate(code);
            if (!candidate ||
                !SameShape(*candidate, newer.width, newer.height, newer.PixelFormat()))
                continue;
            const bool exact =
                std::memcmp(candidate->GetBits(), newer.GetBits(), PixelBytes(newer)) == 0;
            // The first turn of the right shape is kept as a fallback and replaced only by one
            // that matches exactly. If neither is exact, the difference against the fallback still
            // restores both pictures. If no turn could be made, the code goes on to the whole
            // form.
            if (!turnedPicture || exact) {
                turnedPicture = std::move(candidate);
                change->m_turn = code;
            }
            if (exact) break;
        }
        if (turnedPicture) {
            if (!PackBands(*change->m_packed, PixelBytes(newer), size_t(newer.GetStride()),
                           size_t(newer.BytesPerPixel()), DifferenceOf(*turnedPicture, newer)))
                return nullptr;
            return change;
        }
    }

    // Kept whole: both pictures, each compressed on its own.
    change->m_form = Form::Whole;
    change->m_packedNewer.reset(new (std::nothrow) Packed);
    if (!change->m_packedNewer) return nullptr;
    const auto copy = [](const CqvImage& picture) {
        return [&picture](size_t offset, size_t size, uint8_t* out) {
            std::memcpy(out, picture.GetBits() + offset, size);
        };
    };
    // A picture that is not valid gets no bands; UnpackInto skips it in the same way, and its
    // shape is still recorded in m_older or m_newer.
    if (older.IsValid() &&
        !PackBands(*change->m_packed, PixelBytes(older), size_t(older.GetStride()),
                   size_t(older.BytesPerPixel()), copy(older)))
        return nullptr;
    if (newer.IsValid() &&
        !PackBands(*change->m_packedNewer, PixelBytes(newer), size_t(newer.GetStride()),
                   size_t(newer.BytesPerPixel()), copy(newer)))
        return nullptr;
    return change;
}

namespace {

// A new picture for a shape; an empty one (no pixels) when the shape has no area.
std::unique_ptr<CqvImage> NewPicture(int pixelFormat, int width, int height)
{
    if (width <= 0 || height <= 0) return CreateImage(pixelFormat, 0, 0);
    return CreateUnsetImage(pixelFormat, width, height);
}

}  // namespace

bool CPictureChange::ToOlder(std::unique_ptr<CqvImage>& picture) const
{
    if (!picture) return false;
    CqvImage& p = *picture;
    // Checks only size and pixel format, not the pixels. The caller must pass the very picture the
    // record was made from, or the arithmetic gives a wrong result without failing.
    if (!SameShape(p, m_newer.width, m_newer.height, m_newer.pixelFormat)) return false;
    switch (m_form) {
        case Form::Difference:
            if (!UnpackBands(*m_packed, ApplyDifference(p, +1), {})) return false;
            break;
        case Form::Turned: {
            if (!UnpackBands(*m_packed, ApplyDifference(p, +1), {})) return false;
            // The sum is the older picture still turned, so the opposite quarter turn has to come
            // after the addition.
            const unsigned back = m_turn == QV_ROTATE_90 ? QV_ROTATE_270 : QV_ROTATE_90;
            std::unique_ptr<CqvImage> older = p.Rotate(back);
            if (!older) {
                // Leaves the picture as it came.
                (void)UnpackBands(*m_packed, ApplyDifference(p, -1), {});
                return false;
            }
            picture = std::move(older);
            break;
        }
        case Form::Embedded:
        case Form::Whole: {
            std::unique_ptr<CqvImage> older =
                NewPicture(m_older.pixelFormat, m_older.width, m_older.height);
            if (!older) return false;
            bool ok = true;
            if (m_form == Form::Whole) {
                ok = UnpackInto(*m_packed, *older);
            } else if (m_olderIsLarger) {
                ok = RebuildLarge(p, *older);
            } else {
                ok = ExtractSmall(p, *older);
            }
            if (!ok) return false;
            picture = std::move(older);
            break;
        }
    }
    // Goes through picture and not p, because p may refer to the picture that was just replaced
    // and destroyed. The bands hold pixels only, so the file format is restored from the recorded
    // shape.
    picture->fileFormat = m_older.fileFormat;
    return true;
}

// The record holds large minus small inside the covered area, so large minus the record gives
// small: 200 in the large picture and a stored 10 give 190.
bool CPictureChange::ExtractSmall(const CqvImage& large, CqvImage& small) const
{
    const size_t stride = size_t(large.GetStride());
    const int bpp = small.BytesPerPixel();
    const size_t rowBytes = size_t(small.width) * size_t(bpp);
    // The bands that hold rows of the smaller picture.
    const size_t firstRow = MemoryRow(large, m_y + small.height - 1);
    const size_t lastRow = MemoryRow(large, m_y);
    // Rows are numbered in memory order, in which the bottom row of the small picture comes first.
    // The band's end is exclusive, so a band ending exactly at firstRow is left out.
    const Wanted wanted = [&](size_t offset, size_t size) {
        return offset / stride <= lastRow && (offset + size) / stride > firstRow;
    };
    return UnpackBands(
        *m_packed,
        [&](size_t offset, size_t size, const uint8_t* raw) {
            for (size_t r = offset / stride; r < (offset + size) / stride; ++r) {
                const int ly = large.height - 1 - int(r);
                if (ly < m_y || ly >= m_y + small.height) continue;
                const size_t at = size_t(m_x) * bpp;
                const uint8_t* l = large.Row(ly) + at;
                uint8_t* s = small.Row(ly - m_y);
                // Zeros in the record mean that the large picture already shows the small one's
                // bytes here.
                if (!raw) {
                    std::memcpy(s, l, rowBytes);
                    continue;
                }
                const uint8_t* d = raw + (r * stride - offset) + at;
                for (size_t i = 0; i < rowBytes; ++i) s[i] = uint8_t(l[i] - d[i]);
            }
        },
        wanted);
}

bool CPictureChange::UnpackInto(const Packed& packed, CqvImage& picture)
{
    if (!picture.IsValid()) return true;
    return UnpackBands(packed,
                       [&](size_t offset, size_t size, const uint8_t* raw) {
                           uint8_t* out = picture.GetBits() + offset;
                           // The target is a new picture, so a band of zeros has to be written
                           // out; skipping it as ApplyDifference does would leave those bytes
                           // unset.
                           raw ? std::memcpy(out, raw, size) : std::memset(out, 0, size);
                       },
                       {});
}

bool CPictureChange::RebuildLarge(const CqvImage& small, CqvImage& large) const
{
    // The record plus the smaller picture where it sits.
    const size_t stride = size_t(large.GetStride());
    const int bpp = small.BytesPerPixel();
    const size_t rowBytes = size_t(small.width) * size_t(bpp);
    return UnpackBands(*m_packed,
                       [&](size_t offset, size_t size, const uint8_t* raw) {
                           uint8_t* out = large.GetBits() + offset;
                           raw ? std::memcpy(out, raw, size) : std::memset(out, 0, size);
                           // Outside the covered rows and columns the record already is the large
                           // picture. Inside, the small picture's bytes are added back: a stored
                           // 10 and 190 give 200.
                           for (size_t r = offset / stride; r < (offset + size) / stride; ++r) {
                               const int ly = large.height - 1 - int(r);
                               if (ly < m_y || ly >= m_y + small.height) continue;
                               uint8_t* o = large.Row(ly) + size_t(m_x) * bpp;
                               const uint8_t* s = small.Row(ly - m_y);
                               for (size_t i = 0; i < rowBytes; ++i) o[i] = uint8_t(o[i] + s[i]);
                           }
                       },
                       {});
}

bool CPictureChange::ToNewer(std::unique_ptr<CqvImage>& picture) const
{
    if (!picture) return false;
    CqvImage& p = *picture;
    if (!SameShape(p, m_older.width, m_older.height, m_older.pixelFormat)) return false;
    switch (m_form) {
        case Form::Difference:
            if (!UnpackBands(*m_packed, ApplyDifference(p, -1), {})) return false;
            break;
        case Form::Turned: {
            // Turns first and subtracts after, since the difference was taken against the turned
            // picture. The work is done on a new picture, so on failure the caller's own stays as
            // it was.
            std::unique_ptr<CqvImage> newer = p.Rotate(m_turn);
            if (!newer || !UnpackBands(*m_packed, ApplyDifference(*newer, -1), {})) return false;
            picture = std::move(newer);
            break;
        }
        case Form::Embedded:
        case Form::Whole: {
            std::unique_ptr<CqvImage> newer =
                NewPicture(m_newer.pixelFormat, m_newer.width, m_newer.height);
            if (!newer) return false;
            bool ok = true;
            if (m_form == Form::Whole) {
                // The picture passed in serves only for the shape check in this form; the pixels
                // come entirely from the second record.
                ok = UnpackInto(*m_packedNewer, *newer);
            } else if (m_olderIsLarger) {
                ok = ExtractSmall(p, *newer);
            } else {
                ok = RebuildLarge(p, *newer);
            }
            if (!ok) return false;
            picture = std::move(newer);
            break;
        }
    }
    picture->fileFormat = m_newer.fileFormat;
    return true;
}

size_t CPictureChange::BytesHeld() const
{
    size_t bytes = sizeof(CPictureChange);
    if (m_packed) bytes += m_packed->Bytes();
    if (m_packedNewer) bytes += m_packedNewer->Bytes();
    return bytes;
}
