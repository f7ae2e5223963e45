// Resampling of the image model: the three stretches (nearest, 8.8 fixed-point bilinear for
// 8-bit colour, table-driven bicubic), the two-pass filtered resampler and the size helpers
// built on them. Walks over the source are precomputed once per column and once per row so
// that the inner loops are plain integer or float arithmetic on row pointers.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "imaging/image/QvImage.h"
#include "imaging/image/QvPixelDispatch.h"
#include "imaging/image/QvResampleFilters.h"

using namespace qvimaging;

double HermiteFilter(double x)
{
    const double a = std::fabs(x);
    return a < 1.0 ? (2.0 * a - 3.0) * x * x + 1.0 : 0.0;
}

double BoxFilter(double x) { return (x > -0.5 && x <= 0.5) ? 1.0 : 0.0; }

double TriangleFilter(double x)
{
    const double a = std::fabs(x);
    return a < 1.0 ? 1.0 - a : 0.0;
}

double BellFilter(double x)
{
    const double a = std::fabs(x);
    if (a < 0.5) return 0.75 - x * x;
    if (a < 1.5) return 0.5 * (a - 1.5) * (a - 1.5);
    return 0.0;
}

double BSplineFilter(double x)
{
    const double a = std::fabs(x);
    if (a < 1.0) return 0.5 * a * a * a - x * x + 2.0 / 3.0;
    if (a < 2.0) return (2.0 - a) * (2.0 - a) * (2.0 - a) / 6.0;
    return 0.0;
}

static double Sinc(double t)
{
    if (t == 0.0) return 1.0;
    const double p = M_PI * t;
    return std::sin(p) / p;
}

double Lanczos3Filter(double x) { return std::fabs(x) < 3.0 ? Sinc(x) * Sinc(x / 3.0) : 0.0; }

double MitchellFilter(double x)
{
    const double a = std::fabs(x);
    if (a < 1.0) return (7.0 * a * a * a - 12.0 * x * x + 16.0 / 3.0) / 6.0;
    if (a < 2.0) return (-(7.0 / 3.0) * a * a * a + 12.0 * x * x - 20.0 * a + 32.0 / 3.0) / 6.0;
    return 0.0;
}

QvResampleFilter ResampleFilterForMethod(int method)
{
    switch (method) {
        case QV_RESIZE_HERMITE:
            return {HermiteFilter, 1.0};
        case QV_RESIZE_BOX:
            return {BoxFilter, 0.5};
        case QV_RESIZE_TRIANGLE:
            return {TriangleFilter, 1.0};
        case QV_RESIZE_BELL:
            return {BellFilter, 1.5};
        case QV_RESIZE_BSPLINE:
            return {BSplineFilter, 2.0};
        case QV_RESIZE_LANCZOS3:
            return {Lanczos3Filter, 3.0};
        case QV_RESIZE_MITCHELL:
            return {MitchellFilter, 2.0};
        default:
            return {nullptr, 0.0};
    }
}

namespace {

// A pixel copied as a whole, whatever its channels.
template <size_t S>
struct WholePixel
{
    unsigned char b[S];
};

// floor(v) limited to 0 ... last; also safe for positions far outside the int range.
int ClampIndex(float v, int last)
{
    if (!(v >= 0.0f)) return 0;
    if (v >= float(last)) return last;
    return int(v);
}

int TruncToInt(double v)
{
    if (!(v > double(std::numeric_limits<int>::min()))) return std::numeric_limits<int>::min();
    if (v >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    return int(v);
}

// One step of a source walk: the fraction grows by the step and each whole unit moves the
// integer position on. Subtracting floor(f) at once equals subtracting 1 repeatedly, because
// every such subtraction is exact in single precision. A negative step walks back the same way.
inline void Advance(float& f, int64_t& i, float step)
{
    f += step;
    if (f >= 1.0f || f < 0.0f) {
        const float whole = std::floor(f);
        f -= whole;
        i += int64_t(whole);
    }
}

// The walk along one axis of a stretch: where each visible destination column (or row) reads.
struct WalkStep
{
    int index;  // integer source position, limited to the picture
    int next;   // the neighbour after it (equal to index at the last one)
    float frac;
    int weight8;  // frac in 8.8 fixed point (0 ... 256)
    int k;        // bicubic table row (0 ... 999)
};

// skip: destination positions before the first visible one (negative corners), walked but
// not recorded, so the visible ones read exactly where they would have.
// Nearest neighbour accumulates the position itself; the interpolating stretches accumulate
// the fraction and move the integer position on, which rounds differently in single precision.
std::vector<WalkStep> Walk(float start, float step, int count, int skip, int sourceSize,
                           bool nearest)
{
    const int last = sourceSize - 1;
    if (nearest) {
        std::vector<WalkStep> steps(size_t(std::max(0, count - skip)), WalkStep{});
        float position = start;
        for (int i = 0; i < count; ++i) {
            if (i >= skip) steps[size_t(i - skip)].index = ClampIndex(position, last);
            position += step;
        }
        return steps;
    }
    std::vector<WalkStep> steps;
    steps.reserve(size_t(std::max(0, count - skip)));
    const float base = std::floor(start);
    float frac = start - base;
    int64_t index = std::isfinite(base) ? int64_t(std::clamp(base, -1e18f, 1e18f)) : 0;
    for (int i = 0; i < count; ++i) {
        if (i >= skip) {
            WalkStep s;
            s.index = int(std::clamp<int64_t>(index, 0, last));
            s.next = s.index < last ? s.index + 1 : s.index;
            s.frac = frac;
            s.weight8 = int(std::floor(frac * 256.0f + 0.5f));
            s.k = std::clamp(int(std::floor(frac * 1000.0f)), 0, 999);
            steps.push_back(s);
        }
        Advance(frac, index, step);
        if (index > last) index = last;
    }
    return steps;
}

// What the three stretches share: format test, clipping of the destination and the steps.
struct StretchPlan
{
    std::vector<WalkStep> cols, rows;
    int x0 = 0, y0 = 0;  // first visible destination column and row
    bool ok = false;
};

StretchPlan PlanStretch(const CqvImage& dst, const CqvImage* src, float sx, float sy, float sw,
                        float sh, int dx, int dy, int dw, int dh, bool nearest = false)
{
    StretchPlan plan;
    if (!src || !src->IsValid() || !dst.IsValid() || src->PixelFormat() != dst.PixelFormat())
        return plan;
    const int64_t w = std::min<int64_t>(dw, int64_t(dst.width) - dx);
    const int64_t h = std::min<int64_t>(dh, int64_t(dst.height) - dy);
    if (w <= 0 || h <= 0) return plan;
    const float stepx = sw / float(w), stepy = sh / float(h);
    if (!std::isfinite(sx) || !std::isfinite(sy) || !std::isfinite(stepx) || !std::isfinite(stepy))
        return plan;
    const int skipX = int(std::clamp<int64_t>(-int64_t(dx), 0, w));
    const int skipY = int(std::clamp<int64_t>(-int64_t(dy), 0, h));
    try {
        plan.cols = Walk(sx, stepx, int(w), skipX, src->width, nearest);
        plan.rows = Walk(sy, stepy, int(h), skipY, src->height, nearest);
    } catch (const std::bad_alloc&) {
        return plan;
    }
    plan.x0 = dx + skipX;
    plan.y0 = dy + skipY;
    plan.ok = !plan.cols.empty() && !plan.rows.empty();
    return plan;
}

template <class T, int N>
void NearestKernel(const CqvImage& src, CqvImage& dst, const StretchPlan& plan)
{
    using Px = WholePixel<sizeof(T) * N>;
    for (size_t j = 0; j < plan.rows.size(); ++j) {
        const Px* in = reinterpret_cast<const Px*>(src.Row(plan.rows[j].index));
        Px* out = reinterpret_cast<Px*>(dst.Row(plan.y0 + int(j))) + plan.x0;
        for (size_t i = 0; i < plan.cols.size(); ++i) out[i] = in[plan.cols[i].index];
    }
}

// 8-bit colour: weights in 8.8 fixed point, each channel
// ((256-wy)((256-wx)TL + wx TR) + wy((256-wx)BL + wx BR)) >> 16. With both fractions 0 this is
// the top-left pixel itself.
void BilinearColor8(const CqvImage& src, CqvImage& dst, const StretchPlan& plan)
{
    struct Col
    {
        int a, b, wx;
    };
    std::vector<Col> cols(plan.cols.size());
    for (size_t i = 0; i < cols.size(); ++i)
        cols[i] = {plan.cols[i].index * 3, plan.cols[i].next * 3, plan.cols[i].weight8};
    for (size_t j = 0; j < plan.rows.size(); ++j) {
        const WalkStep& r = plan.rows[j];
        const uint8_t* top = src.Row(r.index);
        const uint8_t* bot = src.Row(r.next);
        const int wy = r.weight8, vy = 256 - wy;
        uint8_t* out = dst.Row(plan.y0 + int(j)) + size_t(plan.x0) * 3;
        for (const Col& c : cols) {
            const int wx = c.wx, vx = 256 - wx;
            for (int k = 0; k < 3; ++k) {
                const int upper = vx * top[c.a + k] + wx * top[c.b + k];
                const int lower = vx * bot[c.a + k] + wx * bot[c.b + k];
                out[k] = uint8_t(unsigned(vy * upper + wy * lower) >> 16);
            }
            out += 3;
        }
    }
}

template <class T, int N>
void BilinearFloat(const CqvImage& src, CqvImage& dst, const StretchPlan& plan)
{
    for (size_t j = 0; j < plan.rows.size(); ++j) {
        const WalkStep& r = plan.rows[j];
        const T* top = reinterpret_cast<const T*>(src.Row(r.index));
        const T* bot = reinterpret_cast<const T*>(src.Row(r.next));
        const float fy = r.frac;
        T* out = reinterpret_cast<T*>(dst.Row(plan.y0 + int(j))) + size_t(plan.x0) * N;
        for (const WalkStep& c : plan.cols) {
            const T* tl = top + size_t(c.index) * N;
            const T* tr = top + size_t(c.next) * N;
            const T* bl = bot + size_t(c.index) * N;
            const T* br = bot + size_t(c.next) * N;
            const float fx = c.frac;
            if (fx == 0.0f && fy == 0.0f) {
                for (int k = 0; k < N; ++k) out[k] = tl[k];
            } else {
                for (int k = 0; k < N; ++k) {
                    const float v = ((1.0f - fx) * tl[k] + fx * tr[k]) * (1.0f - fy) +
                                    fy * ((1.0f - fx) * bl[k] + fx * br[k]);
                    out[k] = ClampTruncate<T>(v);
                }
            }
            out += N;
        }
    }
}

// Catmull-Rom weights (a = -0.5) for fractions k / 1000 and the taps -1, 0, +1, +2. Built once,
// on first use; the static's initialisation is thread-safe, so it is complete when seen.
struct BicubicTable
{
    float w[1000][4];
};

const BicubicTable& GetBicubicTable()
{
    static const BicubicTable table = [] {
        BicubicTable t{};
        for (int k = 0; k < 1000; ++k) {
            const double f = k / 1000.0, f2 = f * f, f3 = f2 * f;
            t.w[k][0] = float((-f3 + 2 * f2 - f) / 2);
            t.w[k][1] = float((3 * f3 - 5 * f2 + 2) / 2);
            t.w[k][2] = float((-3 * f3 + 4 * f2 + f) / 2);
            t.w[k][3] = float((f3 - f2) / 2);
        }
        return t;
    }();
    return table;
}

template <class T, int N>
void BicubicKernel(const CqvImage& src, CqvImage& dst, const StretchPlan& plan)
{
    const BicubicTable& table = GetBicubicTable();
    const int lastX = src.width - 1, lastY = src.height - 1;
    struct Col
    {
        int offset[4];  // channel offsets of the four taps
        int k;
    };
    std::vector<Col> cols(plan.cols.size());
    for (size_t i = 0; i < cols.size(); ++i) {
        for (int t = 0; t < 4; ++t)
            cols[i].offset[t] = std::clamp(plan.cols[i].index - 1 + t, 0, lastX) * N;
        cols[i].k = plan.cols[i].k;
    }
    for (size_t j = 0; j < plan.rows.size(); ++j) {
        const WalkStep& r = plan.rows[j];
        const T* rows[4];
        for (int t = 0; t < 4; ++t)
            rows[t] = reinterpret_cast<const T*>(src.Row(std::clamp(r.index - 1 + t, 0, lastY)));
        const float* wy = table.w[r.k];
        T* out = reinterpret_cast<T*>(dst.Row(plan.y0 + int(j))) + size_t(plan.x0) * N;
        for (const Col& c : cols) {
            const float* wx = table.w[c.k];
            float w[4][4];
            for (int ty = 0; ty < 4; ++ty)
                for (int tx = 0; tx < 4; ++tx) w[ty][tx] = wx[tx] * wy[ty];
            float sum[N] = {};
            for (int ty = 0; ty < 4; ++ty) {
                const T* row = rows[ty];
                for (int tx = 0; tx < 4; ++tx) {
                    const T* p = row + c.offset[tx];
                    for (int k = 0; k < N; ++k) sum[k] += float(p[k]) * w[ty][tx];
                }
            }
            for (int k = 0; k < N; ++k) out[k] = ClampTruncate<T>(sum[k]);
            out += N;
        }
    }
}

// Contributions of the filtered resampler for one axis: per output position a run of
// {source index, weight}. The weights of each run are normalised to add up to one: sampled at
// a ratio that is not a whole number, raw filter weights add up to anything from 0.86 to 1.29
// (box filter), which would stripe a plain picture. Sums are rounded to the nearest value:
// after normalisation they miss whole numbers only by rounding errors, which truncation would
// turn into a loss of one level per pass.
struct Contributions
{
    struct Item
    {
        int pixel;
        double weight;
    };
    std::vector<Item> items;
    std::vector<size_t> start;  // output i uses items[start[i] .. start[i + 1])
};

Contributions BuildContributions(int newSize, int oldSize, double (*filter)(double), double support)
{
    Contributions c;
    c.start.reserve(size_t(newSize) + 1);
    const double scale = double(newSize) / double(oldSize);
    const bool shrink = scale < 1.0;
    const double halfWidth = shrink ? support / scale : support;
    const double fscale = shrink ? 1.0 / scale : 1.0;
    c.items.reserve(size_t(newSize) * size_t(std::floor(2.0 * halfWidth + 1.0)));
    for (int i = 0; i < newSize; ++i) {
        const size_t first = c.items.size();
        c.start.push_back(first);
        double total = 0.0;
        const double centre = i / scale;
        const int64_t left = int64_t(std::ceil(centre - halfWidth));
        const int64_t right = int64_t(std::floor(centre + halfWidth));
        for (int64_t j = left; j <= right; ++j) {
            const double weight = shrink ? filter((centre - double(j)) / fscale) / fscale
                                         : filter(centre - double(j));
            // A zero weight adds nothing to the sums.
            if (weight == 0.0) continue;
            // Mirrored at the edges; a picture narrower than the filter would mirror beyond
            // its other edge, so the index is then held inside.
            int64_t p = j < 0 ? -j : (j >= oldSize ? 2 * int64_t(oldSize) - j - 1 : j);
            p = std::clamp<int64_t>(p, 0, oldSize - 1);
            c.items.push_back({int(p), weight});
            total += weight;
        }
        if (total != 0.0) {
            for (size_t e = first; e < c.items.size(); ++e) c.items[e].weight /= total;
        }
    }
    c.start.push_back(c.items.size());
    return c;
}

template <class T, int N>
void FilterRows(const CqvImage& src, CqvImage& dst, const Contributions& c)
{
    for (int y = 0; y < src.height; ++y) {
        const T* in = reinterpret_cast<const T*>(src.Row(y));
        T* out = reinterpret_cast<T*>(dst.Row(y));
        for (int i = 0; i < dst.width; ++i) {
            double sum[N] = {};
            for (size_t e = c.start[i]; e < c.start[i + 1]; ++e) {
                const T* p = in + size_t(c.items[e].pixel) * N;
                const double w = c.items[e].weight;
                for (int k = 0; k < N; ++k) sum[k] += double(p[k]) * w;
            }
            for (int k = 0; k < N; ++k) out[size_t(i) * N + k] = ClampTruncate<T>(sum[k] + 0.5);
        }
    }
}

// The vertical pass accumulates whole rows, which gives each column exactly the sums of a
// column-by-column pass while reading memory in order.
template <class T, int N>
void FilterColumns(const CqvImage& src, CqvImage& dst, const Contributions& c)
{
    const size_t span = size_t(src.width) * N;
    std::vector<double> sum(span);
    for (int y = 0; y < dst.height; ++y) {
        std::fill(sum.begin(), sum.end(), 0.0);
        for (size_t e = c.start[y]; e < c.start[y + 1]; ++e) {
            const T* in = reinterpret_cast<const T*>(src.Row(c.items[e].pixel));
            const double w = c.items[e].weight;
            for (size_t i = 0; i < span; ++i) sum[i] += double(in[i]) * w;
        }
        T* out = reinterpret_cast<T*>(dst.Row(y));
        for (size_t i = 0; i < span; ++i) out[i] = ClampTruncate<T>(sum[i] + 0.5);
    }
}

}  // namespace

void CqvImage::StretchNearest(const CqvImage* source, float sx, float sy, float sw, float sh,
                              int dx, int dy, int dw, int dh)
{
    const StretchPlan plan = PlanStretch(*this, source, sx, sy, sw, sh, dx, dy, dw, dh, true);
    if (!plan.ok) return;
    DispatchPixelFormat(PixelFormat(),
                        [&]<class T, int N>() { NearestKernel<T, N>(*source, *this, plan); });
}

void CqvImage::StretchBilinear(const CqvImage* source, float sx, float sy, float sw, float sh,
                               int dx, int dy, int dw, int dh)
{
    const StretchPlan plan = PlanStretch(*this, source, sx, sy, sw, sh, dx, dy, dw, dh);
    if (!plan.ok) return;
    if (PixelFormat() == QV_PIXEL_COLOR8) {
        BilinearColor8(*source, *this, plan);
        return;
    }
    DispatchPixelFormat(PixelFormat(),
                        [&]<class T, int N>() { BilinearFloat<T, N>(*source, *this, plan); });
}

void CqvImage::StretchBicubic(const CqvImage* source, float sx, float sy, float sw, float sh,
                              int dx, int dy, int dw, int dh)
{
    const StretchPlan plan = PlanStretch(*this, source, sx, sy, sw, sh, dx, dy, dw, dh);
    if (!plan.ok) return;
    DispatchPixelFormat(PixelFormat(),
                        [&]<class T, int N>() { BicubicKernel<T, N>(*source, *this, plan); });
}

void CqvImage::StretchFrom(const CqvImage* source, float x, float y, float w, float h, int method)
{
    if (!source || method < QV_RESIZE_NEAREST || method > QV_RESIZE_BICUBIC) return;
    if (source->PixelFormat() == PixelFormat() && x == 0 && y == 0 && source->width == width &&
        source->height == height) {
        Paste(source, 0, 0);
        return;
    }
    if (width <= 0 || height <= 0) return;
    const float rx = float(source->width) / float(width);
    const float ry = float(source->height) / float(height);
    const float sx = x * rx, sy = y * ry, sw = rx * w, sh = ry * h;
    const int dx = TruncToInt(x), dy = TruncToInt(y), dw = TruncToInt(w), dh = TruncToInt(h);
    switch (method) {
        case QV_RESIZE_NEAREST:
            StretchNearest(source, sx, sy, sw, sh, dx, dy, dw, dh);
            break;
        case QV_RESIZE_BILINEAR:
            StretchBilinear(source, sx, sy, sw, sh, dx, dy, dw, dh);
            break;
        default:
            StretchBicubic(source, sx, sy, sw, sh, dx, dy, dw, dh);
            break;
    }
}

std::unique_ptr<CqvImage> CqvImage::Resize(int newWidth, int newHeight, int method) const
{
    if (method >= QV_RESIZE_NEAREST && method <= QV_RESIZE_BICUBIC) {
        std::unique_ptr<CqvImage> out = CreateImage(PixelFormat(), newWidth, newHeight, false);
        if (out) out->StretchFrom(this, 0, 0, float(newWidth), float(newHeight), method);
        return out;
    }
    const QvResampleFilter f = ResampleFilterForMethod(method);
    if (!f.filter) return nullptr;
    return ResampleFiltered(newWidth, newHeight, f.filter, f.support);
}

std::unique_ptr<CqvImage> CqvImage::ResampleFiltered(int newWidth, int newHeight,
                                                     double (*filter)(double), double support) const
{
    // An empty request or source has nothing to weigh: the (cleared) result stands as made.
    if (newWidth <= 0 || newHeight <= 0 || !m_bits || !filter)
        return CreateImage(PixelFormat(), newWidth, newHeight, true);
    try {
        // The images first: a size that cannot be had fails there, before any list is built.
        std::unique_ptr<CqvImage> out(CreateImage(PixelFormat(), newWidth, newHeight, true));
        if (!out) return nullptr;
        std::unique_ptr<CqvImage> temp(CreateImage(PixelFormat(), newWidth, height, true));
        if (!temp) return nullptr;
        const Contributions horizontal = BuildContributions(newWidth, width, filter, support);
        const Contributions vertical = BuildContributions(newHeight, height, filter, support);
        DispatchPixelFormat(PixelFormat(), [&]<class T, int N>() {
            FilterRows<T, N>(*this, *temp, horizontal);
            FilterColumns<T, N>(*temp, *out, vertical);
        });
        return out;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<CqvImage> CqvImage::FitInto(int size, bool enlarge, int method) const
{
    if ((!enlarge && width <= size && height <= size) || width <= 0 || height <= 0) return Clone();
    // The ratio is rounded to single precision, then divided or multiplied in double: a
    // 1600 x 1200 picture fits into 160 as 160 x 119.
    const float ratio = float(width) / float(height);
    int newWidth, newHeight;
    if (ratio > 1.0f) {
        newWidth = size;
        newHeight = TruncToInt(double(size) / double(ratio));
    } else {
        newWidth = TruncToInt(double(ratio) * double(size));
        newHeight = size;
    }
    return Resize(std::max(newWidth, 1), std::max(newHeight, 1), method);
}

std::unique_ptr<CqvImage> CqvImage::Scale(float sx, float sy, int method) const
{
    if (sx == 1.0f && sy == 1.0f) return Clone();
    return Resize(TruncToInt(sx * float(width)), TruncToInt(sy * float(height)), method);
}
