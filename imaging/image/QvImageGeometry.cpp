// Pixel-exact geometry of the image model: paste, crop, quarter turns and mirrors, flips,
// channel swap, inversion and the box blur.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imaging/image/QvImage.h"
#include "imaging/image/QvPixelDispatch.h"

using namespace qvimaging;

namespace {

// A pixel moved as a whole, whatever its channels.
template <size_t S>
struct Blob
{
    // A bare byte array has alignment 1 and no padding, so the blob is exactly one pixel long (3
    // bytes for 8-bit colour, 8 for 16-bit with alpha) and stepping a blob pointer steps by whole
    // pixels.
    unsigned char b[S];
};

// Tile edge in pixels, not bytes; tiles at the right and bottom are cut short by the min() calls
// in the kernel.
constexpr int kTile = 64;

// Fills d from s, which must be different images of the same pixel format. For the two quarter
// turns d must already have the swapped size, as Rotate creates it; nothing is checked here.
template <class T, int N>
void RotateKernel(const CqvImage& s, CqvImage& d, unsigned code)
{
    using Px = Blob<sizeof(T) * N>;
    const int W = s.width, H = s.height;
    auto src = [&](int r) { return reinterpret_cast<const Px*>(s.Row(r)); };
    auto dst = [&](int r) { return reinterpret_cast<Px*>(d.Row(r)); };
    switch (code) {
        case QV_ROTATE_90:
        case QV_ROTATE_270:
            // Destination is H wide and W high; tiles keep both sides of the transpose in cache.
            for (int i0 = 0; i0 < W; i0 += kTile) {
                for (int j0 = 0; j0 < H; j0 += kTile) {
                    const int i1 = std::min(W, i0 + kTile), j1 = std::min(H, j0 + kTile);
                    for (int i = i0; i < i1; ++i) {
                        Px* out = dst(i);
                        if (code == QV_ROTATE_90) {
                            // Clockwise: output row i is source column i read from the bottom row
                            // up. With W = 3 and H = 2, the output's top left pixel comes from row
                            // 1, column 0, the source's bottom left.
                            for (int j = j0; j < j1; ++j) out[j] = src(H - 1 - j)[i];
                        } else {
                            // Counter-clockwise: output row i is source column W - 1 - i read
                            // downwards, so the source's top right pixel becomes the top left one.
                            for (int j = j0; j < j1; ++j) out[j] = src(j)[W - 1 - i];
                        }
                    }
                }
            }
            break;
        case QV_ROTATE_180:
            for (int i = 0; i < H; ++i) {
                const Px* in = src(H - 1 - i);
                Px* out = dst(i);
                for (int j = 0; j < W; ++j) out[j] = in[W - 1 - j];
            }
            break;
        case QV_MIRROR_LEFT_RIGHT:
            for (int i = 0; i < H; ++i) {
                const Px* in = src(i);
                Px* out = dst(i);
                for (int j = 0; j < W; ++j) out[j] = in[W - 1 - j];
            }
            break;
        case QV_FLIP_TOP_BOTTOM:
            for (int i = 0; i < H; ++i) std::memcpy(dst(i), src(H - 1 - i), sizeof(Px) * size_t(W));
            break;
        // A code that is none of the above gives an unchanged copy, not an error.
        default:
            for (int i = 0; i < H; ++i) std::memcpy(dst(i), src(i), sizeof(Px) * size_t(W));
            break;
    }
}

// Running-window mean over rows y0..y1-1 (columns x0..x1-1 of each), then the same over
// columns. Sums and counts are single precision, as results are compared exactly.
template <class T, int N>
void BoxBlurHorizontal(const CqvImage& src, CqvImage& out, int r, int x0, int y0, int x1, int y1)
{
    const int W = src.width;
    for (int y = y0; y < y1; ++y) {
        const T* s = reinterpret_cast<const T*>(src.Row(y));
        T* d = reinterpret_cast<T*>(out.Row(y));
        float sum[N] = {};
        float count = 0;
        // Loads the window as it would stand at x0 - 1, because the loop below first drops a
        // column and then adds one. With r = 1 and x0 = 0 only column 0 is loaded; at x = 0 column
        // -2 is skipped and column 1 enters, giving two columns. The arithmetic is 64-bit so that
        // a huge radius cannot overflow.
        const int64_t first = std::max<int64_t>(0, int64_t(x0) - r - 1);
        const int64_t last = std::min<int64_t>(W - 1, int64_t(x0) + r - 1);
        for (int64_t c = first; c <= last; ++c) {
            for (int k = 0; k < N; ++k) sum[k] += s[c * N + k];
            count += 1;
        }
        for (int x = x0; x < x1; ++x) {
            const int64_t leave = int64_t(x) - r - 1, enter = int64_t(x) + r;
            if (leave >= 0 && leave < W) {
                for (int k = 0; k < N; ++k) sum[k] -= s[leave * N + k];
                count -= 1;
            }
            if (enter >= 0 && enter < W) {
                for (int k = 0; k < N; ++k) sum[k] += s[enter * N + k];
                count += 1;
            }
            // Columns beyond the picture are left out rather than padded, so the divisor shrinks
            // at the edges: with r = 1 in a row of five, x = 0 divides by 2 and x = 2 by 3.
            if (count > 0) {
                for (int k = 0; k < N; ++k) d[x * N + k] = ClampTruncate<T>(sum[k] / count);
            }
        }
    }
}

// The same sliding window moved down the rows. src and out must be different images: the row that
// leaves the window has already been written in out, and subtracting its blurred values would not
// undo what was added.
template <class T, int N>
void BoxBlurVertical(const CqvImage& src, CqvImage& out, int r, int x0, int y0, int x1, int y1)
{
    const int H = src.height;
    // Channel values per row of the rectangle, not pixels; all channels can share one flat loop
    // because each has its own running sum.
    const int span = (x1 - x0) * N;
    // One running sum per channel of each column; the rows are walked in memory order.
    std::vector<float> sum(size_t(span), 0.0f);
    float count = 0;
    // Adds a row to the window or, with sign -1, takes it out, keeping count in step with the
    // sums. The row must lie inside the picture, which both callers below ensure.
    auto add = [&](int64_t row, float sign) {
        const T* s = reinterpret_cast<const T*>(src.Row(int(row))) + size_t(x0) * N;
        for (int i = 0; i < span; ++i) sum[i] += sign * float(s[i]);
        count += sign;
    };
    // Preloads the window of row y0 - 1, clipped to the picture, so that the first pass of the
    // loop completes the one for y0.
    const int64_t first = std::max<int64_t>(0, int64_t(y0) - r - 1);
    const int64_t last = std::min<int64_t>(H - 1, int64_t(y0) + r - 1);
    for (int64_t row = first; row <= last; ++row) add(row, 1.0f);
    for (int y = y0; y < y1; ++y) {
        const int64_t leave = int64_t(y) - r - 1, enter = int64_t(y) + r;
        if (leave >= 0 && leave < H) add(leave, -1.0f);
        if (enter >= 0 && enter < H) add(enter, 1.0f);
        if (count > 0) {
            T* d = reinterpret_cast<T*>(out.Row(y)) + size_t(x0) * N;
            for (int i = 0; i < span; ++i) d[i] = ClampTruncate<T>(sum[i] / count);
        }
    }
}

}  // namespace

// Copies the part of source that falls inside this picture, with its top left corner at (x, y),
// which may be negative. Differing pixel formats are not converted: the call then does nothing.
// Pasting a picture into itself is refused too, as memcpy must not be given overlapping ranges.
void CqvImage::Paste(const CqvImage* source, int x, int y)
{
    if (!source || source == this || source->PixelFormat() != PixelFormat() || !m_bits ||
        !source->m_bits)
        return;
    // Held in 64 bits so that negating or adding extreme offsets cannot overflow. For x = -3 and a
    // source 10 wide, sx becomes 3, w becomes 7 and dx becomes 0.
    int64_t w = source->width, h = source->height, sx = 0, sy = 0, dx = x, dy = y;
    if (dx < 0) {
        sx = -dx;
        w += dx;
        dx = 0;
    }
    if (dy < 0) {
        sy = -dy;
        h += dy;
        dy = 0;
    }
    w = std::min<int64_t>(w, width - dx);
    h = std::min<int64_t>(h, height - dy);
    // A source wholly outside leaves w or h at zero or below, which must not reach the size_t cast
    // in memcpy.
    if (w <= 0 || h <= 0) return;
    const size_t bpp = size_t(BytesPerPixel());
    for (int64_t i = 0; i < h; ++i) {
        std::memcpy(m_rows[dy + i] + dx * bpp, source->m_rows[sy + i] + sx * bpp, size_t(w) * bpp);
    }
}

// Unlike Paste and BoxBlur, this does not clip: a rectangle reaching outside the picture gives
// null.
std::unique_ptr<CqvImage> CqvImage::Crop(int x, int y, int w, int h) const
{
    const int64_t right = int64_t(x) + w, bottom = int64_t(y) + h;
    if (x < 0 || x > width || y < 0 || y > height || right < 0 || right > width || bottom < 0 ||
        bottom > height)
        return nullptr;
    std::unique_ptr<CqvImage> out = CreateImage(PixelFormat(), w, h, false);
    if (!out || !out->IsValid()) return out;
    const size_t bpp = size_t(BytesPerPixel());
    for (int i = 0; i < h; ++i) std::memcpy(out->Row(i), Row(y + i) + x * bpp, size_t(w) * bpp);
    return out;
}

std::unique_ptr<CqvImage> CqvImage::Rotate(unsigned code) const
{
    const bool turn = code == QV_ROTATE_90 || code == QV_ROTATE_270;
    std::unique_ptr<CqvImage> out =
        CreateImage(PixelFormat(), turn ? height : width, turn ? width : height, false);
    if (!out) return nullptr;
    // Carried over so that the turned picture can still be written back in the format it came
    // from.
    out->fileFormat = fileFormat;
    if (m_bits && out->IsValid()) {
        DispatchPixelFormat(PixelFormat(),
                            [&]<class T, int N>() { RotateKernel<T, N>(*this, *out, code); });
    }
    return out;
}

void CqvImage::FlipVertical()
{
    if (!m_bits) return;
    // Full stride, so row padding is swapped along with the pixels.
    std::vector<unsigned char> temp(static_cast<size_t>(m_stride));
    // Stops at half the height, since going on would swap the rows back. With 5 rows, 0 and 4 then
    // 1 and 3 change places and row 2 stays.
    for (int r = 0; r < height / 2; ++r) {
        unsigned char* a = m_rows[r];
        unsigned char* b = m_rows[height - 1 - r];
        std::memcpy(temp.data(), a, temp.size());
        std::memcpy(a, b, temp.size());
        std::memcpy(b, temp.data(), temp.size());
    }
}

void CqvImage::SwapRB()
{
    // Grey pixels have no p[2]; the lambda is only run for three or four channels. A fourth
    // channel keeps its place.
    if (!m_bits || ChannelCount() == 1) return;
    DispatchPixelFormat(PixelFormat(), [&]<class T, int N>() {
        for (int y = 0; y < height; ++y) {
            T* p = reinterpret_cast<T*>(m_rows[y]);
            for (int x = 0; x < width; ++x, p += N) std::swap(p[0], p[2]);
        }
    });
}

void CqvImage::Invert()
{
    if (!m_bits) return;
    // maximum - v is the complement of every bit, for 8- and 16-bit channels alike.
    const size_t bytes = size_t(width) * size_t(BytesPerPixel());
    for (int y = 0; y < height; ++y) {
        unsigned char* p = m_rows[y];
        for (size_t i = 0; i < bytes; ++i) p[i] = uint8_t(~p[i]);
    }
}

std::unique_ptr<CqvImage> CqvImage::BoxBlur(int radius, int x0, int y0, int x1, int y1) const
{
    // Four zeros stand for the whole picture; otherwise x1 and y1 are exclusive.
    if (x0 == 0 && y0 == 0 && x1 == 0 && y1 == 0) {
        x1 = width;
        y1 = height;
    }
    // A rectangle reaching outside is clipped to the picture rather than read out of bounds.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, width);
    y1 = std::min(y1, height);
    // The kernels write only inside the rectangle, so starting from a copy keeps the pixels around
    // it. A negative radius or an empty rectangle returns that copy unblurred.
    std::unique_ptr<CqvImage> horizontal = Clone();
    if (!horizontal || radius < 0 || x0 >= x1 || y0 >= y1 || !m_bits) return horizontal;
    DispatchPixelFormat(PixelFormat(), [&]<class T, int N>() {
        BoxBlurHorizontal<T, N>(*this, *horizontal, radius, x0, y0, x1, y1);
    });
    // A second copy is needed because the vertical pass goes on reading the horizontal result
    // while it writes.
    std::unique_ptr<CqvImage> out = horizontal->Clone();
    if (out) {
        DispatchPixelFormat(PixelFormat(), [&]<class T, int N>() {
            BoxBlurVertical<T, N>(*horizontal, *out, radius, x0, y0, x1, y1);
        });
    }
    return out;
}
