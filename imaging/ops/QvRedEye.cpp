// Red-eye correction.
#include "imaging/ops/QvRedEye.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <set>
#include <type_traits>

#include "imaging/image/QvImage.h"
#include "imaging/image/QvPixelDispatch.h"

namespace {

// Gives QPoint the strict order std::set needs, by column and then row. It also fixes the order in
// which ring pixels are corrected and listed.
struct PointLess
{
    bool operator()(const QPoint& a, const QPoint& b) const
    {
        return a.x() != b.x() ? a.x() < b.x() : a.y() < b.y();
    }
};

using PointSet = std::set<QPoint, PointLess>;

// Corrects one picture in place, for one pixel type. Run takes the caller's region or asks Detect
// for one, which tries seeds through Grow, and then works outward in three stages: the region, a
// ring around its corrected pixels, and a second ring around those corrected in the first. The
// rectangle is clipped to the picture on construction, so a point that passes InRect can be read
// without a further check.
template <class P>
class RedEyeCorrector
{
public:
    using T = typename P::ChannelType;

    RedEyeCorrector(CqvImageT<P>& image, int left, int top, int right, int bottom, double strength)
        : m_image(image),
          m_left(std::max(left, 0)),
          m_top(std::max(top, 0)),
          m_right(std::min(right, image.width)),
          m_bottom(std::min(bottom, image.height)),
          m_strength(strength)
    {
    }

    bool InImage(const QPoint& p) const
    {
        return p.x() >= 0 && p.y() >= 0 && p.x() < m_image.width && p.y() < m_image.height;
    }
    bool InRect(const QPoint& p) const
    {
        // Right and bottom are exclusive. A rectangle that is empty after clipping contains no
        // point, so nothing in the rings can pass.
        return p.x() >= m_left && p.y() >= m_top && p.x() < m_right && p.y() < m_bottom;
    }

    // R² / (G² + B² + 1); exact for 16-bit channels too, as every square fits a double.
    double Redness(int x, int y) const
    {
        const P& p = m_image.At(x, y);
        const double r = p.red, g = p.green, b = p.blue;
        // The 1 keeps the division defined when green and blue are both 0. Red 200 with green and
        // blue 60 gives 40000 / 7201, about 5.6.
        return r * r / (g * g + b * b + 1.0);
    }

    void Correct(int x, int y)
    {
        // The pixel stays as it is, but Run still lists it as corrected.
        if (m_strength == 0.0) return;
        P& p = m_image.At(x, y);
        // Red moves towards the mean of the other two channels. With green 60 and blue 40 the mean
        // is 50, so red 200 becomes 125 at strength 0.5 and 50 at strength 1.
        const int mean = (int(p.green) + int(p.blue)) / 2;
        if (m_strength == 1.0)
            p.red = T(mean);
        else
            p.red = qvimaging::ClampTruncate<T>((1.0 - m_strength) * p.red + m_strength * mean);
    }

    // Region growth through 4-neighbours with redness above 1. Regions grow only in 24-bit
    // pictures; in the other formats detection always falls back to the whole rectangle.
    bool Grow(const QPoint& seed, std::vector<QPoint>& region, std::vector<uint8_t>& visited)
    {
        region.clear();
        region.push_back(seed);
        if constexpr (!std::is_same_v<P, CqvColorT<unsigned char>>) {
            (void)visited;
            return false;
        } else {
            const int w = m_image.width;
            visited[size_t(seed.y()) * size_t(w) + size_t(seed.x())] = 255;
            bool added = false;
            // The region doubles as the work queue and grows during the loop, hence the index and
            // the copied point: push_back may move the storage and would invalidate iterators and
            // references.
            for (size_t i = 0; i < region.size(); ++i) {
                const QPoint at = region[i];
                const QPoint neighbours[] = {{at.x(), at.y() - 1},
                                             {at.x() - 1, at.y()},
                                             {at.x(), at.y() + 1},
                                             {at.x() + 1, at.y()}};
                for (const QPoint& n : neighbours) {
                    // The bounds test must come first, because Redness reads the pixel. Growth is
                    // held by the picture's edges and not by the rectangle.
                    if (!InImage(n) || !(Redness(n.x(), n.y()) > 1.0)) continue;
                    uint8_t& mark = visited[size_t(n.y()) * size_t(w) + size_t(n.x())];
                    if (mark) continue;
                    mark = 255;
                    region.push_back(n);
                    added = true;
                }
            }
            // Each attempt starts from a clear mask; a failed one marked only its seed.
            if (!added) visited[size_t(seed.y()) * size_t(w) + size_t(seed.x())] = 0;
            // A red seed without a red neighbour counts as a failure, so Detect goes on to the
            // next column.
            return added;
        }
    }

    std::vector<QPoint> Detect()
    {
        std::vector<QPoint> region;
        if (m_left >= m_right || m_top >= m_bottom) return region;
        std::vector<uint8_t> visited(size_t(m_image.width) * size_t(m_image.height), 0);
        // Seeds are looked for in the middle row only: the centre, then rightwards to the edge,
        // then leftwards. For columns 10 to 19 that is 15, 16 to 19, 14 down to 10.
        const int y = (m_top + m_bottom) / 2;
        const int x0 = (m_left + m_right) / 2;
        const auto tryAt = [&](int x) {
            return Redness(x, y) > 1.0 && Grow(QPoint(x, y), region, visited);
        };
        if (tryAt(x0)) return region;
        for (int x = x0 + 1; x < m_right; ++x)
            if (tryAt(x)) return region;
        for (int x = x0 - 1; x >= m_left; --x)
            if (tryAt(x)) return region;
        // A failed Grow leaves its seed in the region, which would otherwise be listed twice once
        // the whole rectangle is added.
        region.clear();
        for (int yy = m_top; yy < m_bottom; ++yy)
            for (int x = m_left; x < m_right; ++x) region.emplace_back(x, yy);
        return region;
    }

    void Run(RedEyePointList& corrected, double threshold, RedEyePointList* given)
    {
        // Limits for the three stages. A threshold of 1 gives 6, about 2.45 and about 1.57, so the
        // outer stages accept weaker red; when t1 is below 1 the roots are larger than t1 and the
        // order reverses.
        const double t1 = 6.0 * threshold, t2 = std::sqrt(t1), t3 = std::sqrt(t2);
        std::vector<QPoint> region;
        if (given && !given->empty()) {
            region = *given;
        } else {
            region = Detect();
            // The detected region is handed back through the empty list, so a later call with the
            // same list skips detection.
            if (given) *given = region;
        }

        PointSet ring1;
        for (const QPoint& p : region) {
            // The region is not limited to the rectangle, but it is never read past the picture.
            if (!InImage(p) || !(Redness(p.x(), p.y()) > t1)) continue;
            Correct(p.x(), p.y());
            corrected.push_back(p);
            // Collects the 5 x 5 square around each corrected pixel. These points may lie outside
            // the picture; the InRect test of the next stage drops them before they are read.
            for (int dx = -2; dx <= 2; ++dx)
                for (int dy = -2; dy <= 2; ++dy) ring1.insert(QPoint(p.x() + dx, p.y() + dy));
        }
        // Keeps the rings from correcting a pixel a second time. The list is not cleared on entry,
        // so points the caller already had in it are left out as well.
        for (const QPoint& p : corrected) ring1.erase(p);

        PointSet ring2;
        for (const QPoint& q : ring1) {
            if (!InRect(q) || !(Redness(q.x(), q.y()) > t2)) continue;
            Correct(q.x(), q.y());
            corrected.push_back(q);
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy) {
                    const QPoint n(q.x() + dx, q.y() + dy);
                    // Points of the first ring have had their test, passed or not, and are not
                    // tried again under the lower limit.
                    if (!ring1.count(n)) ring2.insert(n);
                }
        }
        // Needed although ring1 was checked above: the pixels of the first stage were erased from
        // ring1 and can come back in as neighbours.
        for (const QPoint& p : corrected) ring2.erase(p);

        // The last stage adds no further neighbours, so the correction ends here.
        for (const QPoint& z : ring2) {
            if (!InRect(z) || !(Redness(z.x(), z.y()) > t3)) continue;
            Correct(z.x(), z.y());
            corrected.push_back(z);
        }
    }

private:
    CqvImageT<P>& m_image;
    int m_left, m_top, m_right, m_bottom;
    double m_strength;
};

template <class P>
void Run(CqvImage* image, int left, int top, int right, int bottom, RedEyePointList& corrected,
         double threshold, double strength, RedEyePointList* region)
{
    // The cast is unchecked, so P must match the picture's pixel format; the switch in
    // CorrectRedEye sees to that.
    RedEyeCorrector<P> corrector(static_cast<CqvImageT<P>&>(*image), left, top, right, bottom,
                                 strength);
    corrector.Run(corrected, threshold, region);
}

}  // namespace

void CorrectRedEye(CqvImage* image, int left, int top, int right, int bottom,
                   RedEyePointList& corrected, double threshold, double strength,
                   RedEyePointList* region)
{
    if (!image || !image->IsValid()) return;
    // Limits below 0 would have no square root, and a strength that is not a number no result.
    if (!(threshold > 0.0)) threshold = 0.0;
    if (std::isnan(strength)) strength = 0.0;
    try {
        switch (image->PixelFormat()) {
            case QV_PIXEL_COLOR8:
                Run<CqvColorT<unsigned char>>(image, left, top, right, bottom, corrected, threshold,
                                              strength, region);
                break;
            case QV_PIXEL_COLOR16:
                Run<CqvColorT<unsigned short>>(image, left, top, right, bottom, corrected,
                                               threshold, strength, region);
                break;
            // The alpha formats run the same code; only red is written, so alpha keeps its value.
            case QV_PIXEL_ALPHA8:
                Run<CqvAlphaT<unsigned char>>(image, left, top, right, bottom, corrected, threshold,
                                              strength, region);
                break;
            case QV_PIXEL_ALPHA16:
                Run<CqvAlphaT<unsigned short>>(image, left, top, right, bottom, corrected,
                                               threshold, strength, region);
                break;
            // Formats without colour channels are left alone, and both point lists stay as they
            // were.
            default:
                break;
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: the pixels corrected so far stay corrected and listed.
    }
}

void CorrectRedEyeRegion(CqvImage* image, int left, int top, int right, int bottom,
                         double threshold, double strength, RedEyePointList* region)
{
    // For callers that need no list of corrected pixels; it is dropped on return, while the region
    // is still passed through and may be filled.
    RedEyePointList corrected;
    CorrectRedEye(image, left, top, right, bottom, corrected, threshold, strength, region);
}
