// The canvas, piece drawing, the cross-fade and the loops of the software effect families.
#include "imaging/transitions/SoftwareTransitions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/image/QvImage.h"
#include "imaging/transitions/CpuInfo.h"
#include "imaging/transitions/TransitionClock.h"

namespace transitions {

namespace {

// The part of the canvas that lies over the picture, in canvas co-ordinates: x0..x1, y0..y1
// (right and bottom exclusive); empty when they do not meet.
struct Overlap
{
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

Overlap OverlapOf(const QImage& canvas, const QPoint& origin, const CqvImage& picture)
{
    Overlap o;
    o.x0 = std::max(0, -origin.x());
    o.y0 = std::max(0, -origin.y());
    o.x1 = std::min(canvas.width(), picture.width - origin.x());
    o.y1 = std::min(canvas.height(), picture.height - origin.y());
    return o;
}

// Runs the progress loop of every software family around compose(t).
template <class Compose>
bool RunFrames(ITransitionSink* sink, const QRect& rect, const QImage& canvas,
               CTransitionClock& clock, TransitionContinueFn keepGoing, void* user,
               bool endBeforeOne, Compose&& compose)
{
    for (;;) {
        compose(clock.T());
        if (keepGoing && !keepGoing(user)) return false;
        if (sink) sink->ShowFrame(canvas, rect, {clock.Frames(), clock.T(), false});
        if (!clock.Advance()) return true;
        // The cross-fade leaves its last state, t = 1, to the closing draw.
        if (endBeforeOne && clock.T() >= 1.0) return true;
    }
}

// One row of the packed blend, `pixels` pixels wide, alpha 0 to 255.
void BlendPackedRow(unsigned char* out, const unsigned char* oldRow, const unsigned char* newRow,
                    int pixels, int alpha)
{
    // The row is blended in groups of 4 bytes, an even number of them (8 bytes at a time), as
    // many as trunc(0.75 x width) allows; the bytes left are blended one by one.
    const int groups = int(0.75 * pixels) & ~1;
    const int packedBytes = 4 * groups;
    const int bytes = 3 * pixels;
    const unsigned a = unsigned(alpha), b = 256u - unsigned(alpha);
    int i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i va = _mm_set1_epi16(short(a));
    const __m128i vb = _mm_set1_epi16(short(b));
    for (; i + 16 <= packedBytes; i += 16) {
        const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(newRow + i));
        const __m128i o = _mm_loadu_si128(reinterpret_cast<const __m128i*>(oldRow + i));
        const __m128i lo =
            _mm_srli_epi16(_mm_adds_epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(n, zero), va),
                                          _mm_mullo_epi16(_mm_unpacklo_epi8(o, zero), vb)),
                           8);
        const __m128i hi =
            _mm_srli_epi16(_mm_adds_epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(n, zero), va),
                                          _mm_mullo_epi16(_mm_unpackhi_epi8(o, zero), vb)),
                           8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lo, hi));
    }
    for (; i + 8 <= packedBytes; i += 8) {
        const __m128i n =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(newRow + i)), zero);
        const __m128i o =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(oldRow + i)), zero);
        const __m128i v =
            _mm_srli_epi16(_mm_adds_epu16(_mm_mullo_epi16(n, va), _mm_mullo_epi16(o, vb)), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, zero));
    }
#endif
    // Without SSE2 the packed groups take the same arithmetic byte by byte: 16-bit products
    // whose sum never exceeds 256 x 255, so the saturating addition never saturates.
    for (; i < bytes; ++i)
        out[i] = static_cast<unsigned char>((a * newRow[i] + b * oldRow[i]) >> 8);
}

void BlendTableRow(unsigned char* out, const unsigned char* oldRow, const unsigned char* newRow,
                   int pixels, const unsigned char* tableA, const unsigned char* tableB)
{
    const int bytes = 3 * pixels;
    for (int i = 0; i < bytes; ++i)
        out[i] = static_cast<unsigned char>(tableA[newRow[i]] + tableB[oldRow[i]]);
}

}  // namespace

QImage MakeCanvas(const QRect& rect)
{
    if (rect.width() <= 0 || rect.height() <= 0) return {};
    QImage canvas(rect.width(), rect.height(), QImage::Format_BGR888);
    if (!canvas.isNull()) canvas.fill(Qt::black);
    return canvas;
}

void CopyPicture(QImage& canvas, const QPoint& origin, const CqvImage& picture)
{
    const Overlap o = OverlapOf(canvas, origin, picture);
    if (o.Empty()) {
        canvas.fill(Qt::black);
        return;
    }
    // Only a canvas that reaches past the picture needs its margins blacked.
    if (o.x0 > 0 || o.y0 > 0 || o.x1 < canvas.width() || o.y1 < canvas.height())
        canvas.fill(Qt::black);
    const size_t bytes = size_t(o.x1 - o.x0) * 3;
    for (int y = o.y0; y < o.y1; ++y) {
        std::memcpy(canvas.scanLine(y) + 3 * o.x0,
                    picture.Row(origin.y() + y) + 3 * (origin.x() + o.x0), bytes);
    }
}

void DrawPiece(QImage& canvas, const QPoint& origin, const CqvImage& picture, const Box& source,
               const Box& destination)
{
    Box src = source, dst = destination;
    // A rectangle given backwards mirrors the piece along that axis; two backwards ones cancel.
    bool mirrorX = false, mirrorY = false;
    if (src.left > src.right) {
        std::swap(src.left, src.right);
        mirrorX = !mirrorX;
    }
    if (dst.left > dst.right) {
        std::swap(dst.left, dst.right);
        mirrorX = !mirrorX;
    }
    if (src.top > src.bottom) {
        std::swap(src.top, src.bottom);
        mirrorY = !mirrorY;
    }
    if (dst.top > dst.bottom) {
        std::swap(dst.top, dst.bottom);
        mirrorY = !mirrorY;
    }
    const int sw = src.right - src.left, sh = src.bottom - src.top;
    const int dw = dst.right - dst.left, dh = dst.bottom - dst.top;
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || canvas.isNull() || !picture.IsValid()) return;

    // The destination clipped to the canvas, in picture co-ordinates.
    const int cx0 = std::max(dst.left, origin.x());
    const int cx1 = std::min(dst.right, origin.x() + canvas.width());
    const int cy0 = std::max(dst.top, origin.y());
    const int cy1 = std::min(dst.bottom, origin.y() + canvas.height());
    if (cx0 >= cx1 || cy0 >= cy1) return;

    // The source column and row of every destination pixel, by nearest neighbour (the centre of
    // a destination pixel maps into the source pixel it falls on); -1 outside the picture.
    auto sourceOf = [](int d, int dstStart, int dstSize, int srcStart, int srcSize, bool mirror,
                       int limit) {
        int f = d - dstStart;
        if (mirror) f = dstSize - 1 - f;
        const int s = srcStart + int((int64_t(2 * f + 1) * srcSize) / (int64_t(2) * dstSize));
        return (s >= 0 && s < limit) ? s : -1;
    };
    std::vector<int> xs(size_t(cx1 - cx0));
    for (int x = cx0; x < cx1; ++x)
        xs[size_t(x - cx0)] = sourceOf(x, dst.left, dw, src.left, sw, mirrorX, picture.width);

    const bool straight = !mirrorX && sw == dw;
    for (int y = cy0; y < cy1; ++y) {
        const int sy = sourceOf(y, dst.top, dh, src.top, sh, mirrorY, picture.height);
        if (sy < 0) continue;
        const unsigned char* in = picture.Row(sy);
        unsigned char* out = canvas.scanLine(y - origin.y()) + 3 * (cx0 - origin.x());
        if (straight) {
            // Equal widths copy the row's run that lies inside the picture as it is.
            int a = 0, b = cx1 - cx0;
            while (a < b && xs[size_t(a)] < 0) ++a;
            while (b > a && xs[size_t(b - 1)] < 0) --b;
            if (a < b) std::memcpy(out + 3 * a, in + 3 * xs[size_t(a)], size_t(b - a) * 3);
            continue;
        }
        for (int i = 0; i < cx1 - cx0; ++i) {
            const int sx = xs[size_t(i)];
            if (sx < 0) continue;
            out[3 * i] = in[3 * sx];
            out[3 * i + 1] = in[3 * sx + 1];
            out[3 * i + 2] = in[3 * sx + 2];
        }
    }
}

BlendPath BlendPathFor(const CCpuInfo& cpu)
{
    return cpu.Supports(CPU_FEATURE_MMX) ? BlendPath::Packed : BlendPath::Table;
}

BlendPath ProcessorBlendPath()
{
    CCpuInfo cpu;
    return BlendPathFor(cpu.Identify());
}

void BlendFrame(QImage& canvas, const QPoint& origin, const CqvImage& from, const CqvImage& to,
                int alpha, BlendPath path)
{
    const Overlap o = OverlapOf(canvas, origin, from);
    if (o.Empty()) return;
    alpha = std::clamp(alpha, 0, 256);
    const int pixels = o.x1 - o.x0;
    const int offset = 3 * (origin.x() + o.x0);
    if (path == BlendPath::Packed) {
        const int a = std::min(alpha, 255);
        for (int y = o.y0; y < o.y1; ++y) {
            BlendPackedRow(canvas.scanLine(y) + 3 * o.x0, from.Row(origin.y() + y) + offset,
                           to.Row(origin.y() + y) + offset, pixels, a);
        }
        return;
    }
    unsigned char tableA[256], tableB[256];
    for (int i = 0; i < 256; ++i) {
        tableA[i] = static_cast<unsigned char>((i * alpha) >> 8);
        tableB[i] = static_cast<unsigned char>((i * (256 - alpha)) >> 8);
    }
    for (int y = o.y0; y < o.y1; ++y) {
        BlendTableRow(canvas.scanLine(y) + 3 * o.x0, from.Row(origin.y() + y) + offset,
                      to.Row(origin.y() + y) + offset, pixels, tableA, tableB);
    }
}

bool CrossFade(ITransitionSink* sink, const QRect& rect, QImage& canvas, const CqvImage& from,
               const CqvImage& to, float seconds, TransitionContinueFn keepGoing, void* user,
               BlendPath path)
{
    CTransitionClock clock(seconds);
    clock.Start();
    return RunFrames(sink, rect, canvas, clock, keepGoing, user, true, [&](double t) {
        const int alpha = clock.Frames() == 0 ? 0 : int(std::trunc(256.0 * t + 0.5));
        BlendFrame(canvas, rect.topLeft(), from, to, alpha, path);
    });
}

bool PlayBandEffect(ITransitionSink* sink, const QRect& rect, QImage& canvas, const CqvImage& from,
                    const CqvImage& to, int effect, float seconds, TransitionContinueFn keepGoing,
                    void* user)
{
    CTransitionClock clock(seconds);
    clock.Start();
    return RunFrames(sink, rect, canvas, clock, keepGoing, user, false, [&](double t) {
        ComposeBandFrame(canvas, rect.topLeft(), from, to, effect, t);
    });
}

bool PlayMaskEffect(ITransitionSink* sink, const QRect& rect, QImage& canvas, const CqvImage& from,
                    const CqvImage& to, int effect, const TransitionMask* custom, float seconds,
                    TransitionContinueFn keepGoing, void* user, bool* prepared)
{
    // The mask is made before the clock starts: its making is not part of the duration.
    const std::unique_ptr<CqvImage> mask = PrepareMask(effect, from.width, from.height, custom);
    if (prepared) *prepared = mask != nullptr;
    if (!mask) return true;
    CTransitionClock clock(seconds);
    clock.Start();
    return RunFrames(sink, rect, canvas, clock, keepGoing, user, false, [&](double t) {
        ComposeMaskFrame(canvas, rect.topLeft(), from, to, *mask, int(std::trunc(255.0 * t)));
    });
}

}  // namespace transitions
