// Recursive Gaussian blur: a causal and an anti-causal second-order filter along every row of
// the rectangle, then along every column. Several lines are filtered side by side (rows
// gathered into a block, columns as strips) so that the pass walks memory row by row and the
// recursions of different lines overlap; every line still gets exactly the arithmetic of a
// lone line.
#include "imaging/ops/QvGaussianBlur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "imaging/image/QvPixelDispatch.h"
#include "imaging/ops/QvToneCurves.h"

using namespace qvimaging;

namespace {

// Lines filtered side by side: enough independent recursions to hide the latency of each
// step. Rows are gathered a few at a time into a staging block; columns are taken as strips of
// neighbouring columns, which lie side by side already.
constexpr int kRowLanes = 16;
constexpr int kColumnLanes = 64;

// Filters `lanes` independent lines of n elements at once: in(i) and out(i) point at the
// lanes' element i, side by side. Every element is read before it is written, so in and out
// may address the same pixels. causal holds n x lanes values, ring 4 x lanes.
//
// Values beyond either end of a line count as 0, so both sweeps start from zeroed history;
// with it, the first two steps of each sweep reduce exactly to their textbook forms
// (y+[0] = a0 x[0], y-[n-1] = 0, y-[n-2] = a2 x[n-1]).
template <class T, class In, class Out>
void FilterLanes(int n, int lanes, In in, Out out, const DericheCoefficients& k, float* causal,
                 float* ring)
{
    const double a0 = k.a0, a1 = k.a1, a2 = k.a2, a3 = k.a3, b1 = k.b1, b2 = k.b2;
    const size_t step = size_t(lanes);
    float* x1 = ring;
    float* x2 = ring + step;
    float* y1 = ring + 2 * step;
    float* y2 = ring + 3 * step;
    // Causal sweep: x1 = x[i - 1], y1 = y+[i - 1], y2 = y+[i - 2].
    std::fill(ring, ring + 4 * step, 0.0f);
    for (int i = 0; i < n; ++i) {
        const T* x = in(i);
        float* y = causal + size_t(i) * step;
        for (int j = 0; j < lanes; ++j) {
            const float v = float(a0 * x[j] + a1 * x1[j] - b1 * y1[j] - b2 * y2[j]);
            y[j] = v;
            y2[j] = y1[j];
            y1[j] = v;
            x1[j] = x[j];
        }
    }
    // Anti-causal sweep, writing the output as it goes: x1 = x[i + 1], x2 = x[i + 2],
    // y1 = y-[i + 1], y2 = y-[i + 2]; x[i] is taken before out(i) is written.
    std::fill(ring, ring + 4 * step, 0.0f);
    for (int i = n - 1; i >= 0; --i) {
        const T* x = in(i);
        T* o = out(i);
        const float* y = causal + size_t(i) * step;
        for (int j = 0; j < lanes; ++j) {
            const float v = float(a2 * x1[j] + a3 * x2[j] - b1 * y1[j] - b2 * y2[j]);
            y2[j] = y1[j];
            y1[j] = v;
            x2[j] = x1[j];
            x1[j] = x[j];
            o[j] = ClampTruncate<T>(double(y[j]) + double(v));
        }
    }
}

// Truncates toward zero; not a number counts as 0 and huge values are held far outside any
// picture, so the conversion is always defined.
int64_t TruncIndex(float v)
{
    if (!(v == v)) return 0;
    const float limit = 1.0e18f;
    return int64_t(std::clamp(v, -limit, limit));
}

struct Span
{
    int first = 0;
    int count = 0;
};

// The part of 0 ... size - 1 that a rectangle side covers.
Span Clip(float start, float end, int size)
{
    const int64_t first = TruncIndex(start);
    const int64_t last = first + TruncIndex(end - start);
    const int64_t a = std::max<int64_t>(first, 0);
    const int64_t b = std::min<int64_t>(last, size);
    return b > a ? Span{int(a), int(b - a)} : Span{};
}

struct BlurBody
{
    const CqvImage& source;
    CqvImage& dest;
    const DericheCoefficients& k;
    Span columns, rows;

    template <class T, int C>
    void operator()()
    {
        const size_t x0 = size_t(columns.first) * C;
        if (columns.count >= 2) {
            // Up to `group` rows at a time, gathered pixel by pixel into a staging block and
            // filtered there in place.
            const int n = columns.count;
            const int group = std::max(1, kRowLanes / C);
            std::vector<T> stage(size_t(n) * group * C);
            std::vector<float> causal(size_t(n) * group * C), ring(size_t(4) * group * C);
            for (int r0 = rows.first; r0 < rows.first + rows.count; r0 += group) {
                const int count = std::min(group, rows.first + rows.count - r0);
                const size_t lanes = size_t(count) * C;
                for (int r = 0; r < count; ++r) {
                    const T* in = RowChannels<T>(source, r0 + r) + x0;
                    for (int i = 0; i < n; ++i)
                        for (int c = 0; c < C; ++c)
                            stage[size_t(i) * lanes + size_t(r) * C + c] = in[size_t(i) * C + c];
                }
                T* block = stage.data();
                auto at = [block, lanes](int i) { return block + size_t(i) * lanes; };
                FilterLanes<T>(n, int(lanes), at, at, k, causal.data(), ring.data());
                for (int r = 0; r < count; ++r) {
                    T* out = RowChannels<T>(dest, r0 + r) + x0;
                    for (int i = 0; i < n; ++i)
                        for (int c = 0; c < C; ++c)
                            out[size_t(i) * C + c] = stage[size_t(i) * lanes + size_t(r) * C + c];
                }
            }
        }
        if (rows.count >= 2) {
            const int n = rows.count;
            const int strip = std::min(std::max(1, kColumnLanes / C), columns.count);
            std::vector<float> causal(size_t(n) * strip * C), ring(size_t(4) * strip * C);
            unsigned char** rowTable = dest.GetRows() + rows.first;
            for (int c = 0; c < columns.count; c += strip) {
                const int lanes = std::min(strip, columns.count - c) * C;
                const size_t offset = x0 + size_t(c) * C;
                auto at = [rowTable, offset](int i) {
                    return reinterpret_cast<T*>(rowTable[i]) + offset;
                };
                FilterLanes<T>(n, lanes, at, at, k, causal.data(), ring.data());
            }
        }
    }
};

struct UnsharpBody
{
    CqvImage& image;
    const CqvImage& blurred;
    double amount;
    int threshold;

    template <class T, int C>
    void operator()()
    {
        const double gain = 1.0 + amount;
        for (int y = 4; y < image.height - 4; ++y) {
            T* p = RowChannels<T>(image, y) + 4 * C;
            const T* b = RowChannels<T>(blurred, y) + 4 * C;
            for (int x = 4; x < image.width - 4; ++x, p += C, b += C) {
                const int d = std::abs(PixelLuminance<T, C>(p) - PixelLuminance<T, C>(b));
                if (d < threshold) continue;
                for (int c = 0; c < C; ++c)
                    p[c] = ClampTruncate<T>(0.5 + gain * p[c] - amount * b[c]);
            }
        }
    }
};

}  // namespace

DericheCoefficients ComputeDericheCoefficients(float alpha)
{
    const double a = alpha;
    const float e = float(std::exp(-a));
    const float e2 = float(double(e) * e);
    const double k = (1.0 - e) * (1.0 - e) / (1.0 + 2.0 * a * e - e2);
    DericheCoefficients c;
    c.a0 = float(k);
    c.a1 = float(k * e * (a - 1.0));
    c.a2 = float(k * e * (a + 1.0));
    c.a3 = float(-k * e2);
    c.b1 = float(-2.0 * e);
    c.b2 = e2;
    return c;
}

std::unique_ptr<CqvImage> GaussianBlur(const CqvImage* image, float alpha, QvBlurRect rect)
{
    if (!image || !image->IsValid()) return nullptr;
    std::unique_ptr<CqvImage> dest = image->Clone();
    if (!dest) return nullptr;
    // Alpha 0 or below makes the filter's gain 0/0 or unstable: there is no blur to give.
    if (!(alpha > 0) || !std::isfinite(alpha)) return dest;
    if (rect.right - rect.left == 0 && rect.bottom - rect.top == 0)
        rect = {0, 0, float(image->width), float(image->height)};
    const DericheCoefficients k = ComputeDericheCoefficients(alpha);
    BlurBody body{*image, *dest, k, Clip(rect.left, rect.right, image->width),
                  Clip(rect.top, rect.bottom, image->height)};
    try {
        if (!DispatchPixelFormat(image->PixelFormat(), body)) return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return dest;
}

void UnsharpMask(CqvImage* image, float alpha, float amount, int threshold)
{
    if (!image || !image->IsValid() || !std::isfinite(amount)) return;
    // Only pixels at least 4 from every edge change: nothing to do on small pictures.
    if (image->width <= 8 || image->height <= 8) return;
    const std::unique_ptr<CqvImage> blurred = GaussianBlur(image, alpha, QvBlurRect{});
    if (!blurred) return;
    DispatchPixelFormat(image->PixelFormat(), UnsharpBody{*image, *blurred, amount, threshold});
}
