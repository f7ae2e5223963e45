// Counting, scaling and drawing of display histograms.
#include "imaging/ops/QvHistogram.h"

#include <QColor>
#include <QPainter>
#include <QPen>
#include <algorithm>

#include "imaging/image/QvPixelDispatch.h"
#include "imaging/ops/QvToneCurves.h"

using namespace qvimaging;

namespace {

// A horizontal or vertical line from (x0, y0) towards (x1, y1) without its end point, the way
// a move-to / line-to pair draws; QPainter's own lines include the end point.
void LineWithoutEnd(QPainter& dc, int x0, int y0, int x1, int y1)
{
    // Equal end points must leave early: the branch below would otherwise step y1 to y1 + 1 and
    // draw two pixels. This way a bin of 0 draws nothing.
    if (x0 == x1 && y0 == y1) return;
    if (x0 == x1)
        dc.drawLine(x0, y0, x1, y1 > y0 ? y1 - 1 : y1 + 1);
    else
        dc.drawLine(x0, y0, x1 > x0 ? x1 - 1 : x1 + 1, y1);
}

// Counting pass for one pixel type. The keys array is indexed by QvHistogramChannel and points
// into the bins owned by the HistogramSet, so that set must not change while the pass runs.
struct CountBody
{
    const CqvImage& image;
    int step;
    int32_t* keys[5];

    template <class T, int C>
    void operator()()
    {
        // Channel positions blue, green, red, alpha count into keys 3, 2, 1, 4.
        static constexpr int kKeyOfPosition[4] = {3, 2, 1, 4};
        int32_t* luminance = keys[0];
        for (int y = 0; y < image.height; y += step) {
            const T* p = RowChannels<T>(image, y);
            for (int x = 0; x < image.width; x += step) {
                const T* pixel = p + size_t(x) * C;
                // The value is used as a bin index without a check, so the bins must have been
                // sized for the same channel depth as T.
                ++luminance[PixelLuminance<T, C>(pixel)];
                // Grey pictures have no colour histograms and their keys 1 to 4 are null, so this
                // loop must not exist for one channel.
                if constexpr (C > 1) {
                    for (int c = 0; c < C; ++c) ++keys[kKeyOfPosition[c]][pixel[c]];
                }
            }
        }
    }
};

}  // namespace

CqvHistogram::CqvHistogram(int bytesPerChannel)
{
    if (bytesPerChannel < 1 || bytesPerChannel > 2) return;
    // 2^(8 d) by squaring 2 once per doubling of the bit count: 256 or 65536.
    float count = 2;
    // For one byte, bits runs 1, 2, 4 and count goes 2, 4, 16, 256; two bytes add one more
    // squaring, to 65536. Powers of two are exact in a float.
    for (int bits = 1; bits < 8 * bytesPerChannel; bits *= 2) count *= count;
    binCount = int32_t(count);
    bins.assign(size_t(binCount), 0);
}

CqvHistogram::~CqvHistogram() = default;

// Works in place, so the raw counts are gone afterwards and a second call scales the already
// rounded values.
void CqvHistogram::Normalize(int height)
{
    if (height == -1) height = binCount;
    int32_t largest = 0;
    for (int32_t b : bins) largest = std::max(largest, b);
    // Covers both an empty histogram and one without counts, and keeps the division below from
    // dividing by zero.
    if (largest == 0) return;
    // Dividing first, in double, avoids an integer overflow of count times height. With a largest
    // bin of 200 and height 100, a bin of 50 becomes 25, while a bin of 1 gives 0.5 and is cut to
    // 0.
    for (int32_t& b : bins) b = int32_t(double(b) / largest * height);
}

void CqvHistogram::DrawBar(QPainter& dc, int x, int y, bool half, int i) const
{
    if (i < 0 || i >= binCount) return;
    if (!half) {
        LineWithoutEnd(dc, x + i, y, x + i, y - bins[size_t(i)]);
        return;
    }
    if (i + 1 >= binCount) return;
    // Mean of two neighbouring bins, then half of that: bins 40 and 60 give 25. Bins i = 10 and i
    // = 11 both land in column x + 5, so the taller of the two lines shows.
    const int height = (bins[size_t(i)] + bins[size_t(i) + 1]) / 2 / 2;
    LineWithoutEnd(dc, x + i / 2, y, x + i / 2, y - height);
}

void CqvHistogram::DrawCurve(QPainter& dc, int x, int y, bool half, int i) const
{
    // Bin 0 has no predecessor to start from, so the curve begins at bin 1.
    if (i <= 0 || i >= binCount) return;
    if (!half) {
        LineWithoutEnd(dc, x + i, y - bins[size_t(i) - 1], x + i, y - bins[size_t(i)]);
        return;
    }
    if (i + 1 >= binCount) return;
    // Here the piece runs from bin i - 1 to bin i + 1, each at half height, which is why the last
    // bin is skipped above.
    LineWithoutEnd(dc, x + i / 2, y - bins[size_t(i) - 1] / 2, x + i / 2,
                   y - bins[size_t(i) + 1] / 2);
}

void HistogramSet::Compute(const CqvImage* image, bool fast)
{
    if (!image) return;
    const int format = image->PixelFormat();
    // This test stands before Clear so that an unsupported format, like a null image, leaves the
    // earlier histograms in place.
    if (format < QV_PIXEL_GRAY8 || format > QV_PIXEL_ALPHA16) return;
    Clear();
    const int channels = image->ChannelCount();
    const int depth = image->BytesPerChannel();
    m_channels[QV_HISTOGRAM_LUMINANCE] = CqvHistogram(depth);
    if (channels > 2) {
        m_channels[QV_HISTOGRAM_RED] = CqvHistogram(depth);
        m_channels[QV_HISTOGRAM_GREEN] = CqvHistogram(depth);
        m_channels[QV_HISTOGRAM_BLUE] = CqvHistogram(depth);
    }
    if (channels > 3) m_channels[QV_HISTOGRAM_ALPHA] = CqvHistogram(depth);
    // The bins already exist by now, so an invalid picture ends with zeroed histograms instead of
    // those of the previous picture.
    if (!image->IsValid()) return;

    CountBody body{*image, fast ? 2 : 1, {}};
    for (auto& [key, histogram] : m_channels) body.keys[key] = histogram.bins.data();
    DispatchPixelFormat(format, body);
}

void HistogramSet::Normalize(int height)
{
    // Each channel is scaled by its own largest bin, so heights cannot be compared between
    // channels afterwards.
    for (auto& entry : m_channels) entry.second.Normalize(height);
}

void HistogramSet::Clear() { m_channels.clear(); }

CqvHistogram* HistogramSet::GetChannel(int key)
{
    // The pointer returned refers into the map and is dangling after the next Clear, or after a
    // Compute that gets as far as clearing.
    auto it = m_channels.find(key);
    return it == m_channels.end() ? nullptr : &it->second;
}

const CqvHistogram* HistogramSet::GetChannel(int key) const
{
    auto it = m_channels.find(key);
    return it == m_channels.end() ? nullptr : &it->second;
}

bool HistogramSet::GetChannels(int type, const CqvHistogram** luminance, const CqvHistogram** red,
                               const CqvHistogram** green, const CqvHistogram** blue) const
{
    const CqvHistogram* found[4];
    for (int key = 0; key < 4; ++key) {
        const CqvHistogram* h = GetChannel(key);
        // Draw runs over exactly 256 bins, so histograms of another size are treated as missing.
        found[key] = h && h->binCount == 256 ? h : nullptr;
    }
    if (luminance) *luminance = found[0];
    if (red) *red = found[1];
    if (green) *green = found[2];
    if (blue) *blue = found[3];
    switch (type) {
        case QV_HISTOGRAM_SHOW_LUMINANCE:
        case QV_HISTOGRAM_SHOW_RED:
        case QV_HISTOGRAM_SHOW_GREEN:
        case QV_HISTOGRAM_SHOW_BLUE:
            // Display types 0 to 3 have the same numbers as the channel keys, which lets the type
            // index the array directly.
            return found[type] != nullptr;
        case QV_HISTOGRAM_SHOW_ALL:
            return found[0] || found[1] || found[2] || found[3];
        default:
            // An unknown type is accepted; Draw then paints the axes alone and returns true.
            return true;
    }
}

// Bar and curve heights come straight from the bins, so Normalize has to run first with the wanted
// height. The width and height given here size only the axes.
bool HistogramSet::Draw(QPainter& dc, int type, int x, int y, int width, int height,
                        bool half) const
{
    const CqvHistogram *luminance, *red, *green, *blue;
    if (!GetChannels(type, &luminance, &red, &green, &blue)) return false;
    const QPen white(QColor(0xFF, 0xFF, 0xFF), 1), redPen(QColor(0xFF, 0, 0), 1),
        greenPen(QColor(0, 0xFF, 0), 1), bluePen(QColor(0, 0, 0xFF), 1),
        axes(QColor(0xC0, 0xC0, 0xC0), 1);
    const QPen previous = dc.pen();
    dc.setPen(axes);
    // The vertical axis stands one column left of bin 0 so that it does not hide that bin.
    LineWithoutEnd(dc, x - 1, y, x - 1, y - height);
    LineWithoutEnd(dc, x - 1, y, x - 1 + width, y);
    const bool all = type == QV_HISTOGRAM_SHOW_ALL;
    // The order matters: for each bin the luminance bar is painted first and the colour curves go
    // over it.
    const struct
    {
        const CqvHistogram* histogram;
        const QPen& pen;
        int barType;
    } pieces[] = {{luminance, white, QV_HISTOGRAM_SHOW_LUMINANCE},
                  {red, redPen, QV_HISTOGRAM_SHOW_RED},
                  {green, greenPen, QV_HISTOGRAM_SHOW_GREEN},
                  {blue, bluePen, QV_HISTOGRAM_SHOW_BLUE}};
    for (int i = 0; i < 256; ++i) {
        for (const auto& piece : pieces) {
            // Luminance only ever shows as bars; a colour shows as a curve under type 4.
            const bool bars = type == piece.barType || (all && piece.barType == 0);
            const bool curve = all && piece.barType != 0;
            // Under type 4 missing channels are simply passed over, so a grey picture shows its
            // luminance bars alone.
            if (!piece.histogram || (!bars && !curve)) continue;
            dc.setPen(piece.pen);
            if (bars)
                piece.histogram->DrawBar(dc, x, y, half, i);
            else
                piece.histogram->DrawCurve(dc, x, y, half, i);
        }
    }
    dc.setPen(previous);
    return true;
}
