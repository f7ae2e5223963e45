// Dead-pixel detection in calibration shots and across pictures, and repair from neighbours.
#include "imaging/ops/QvDeadPixels.h"

#include <algorithm>
#include <array>
#include <memory>
#include <new>

#include "framework/SystemUtils.h"
#include "imaging/image/QvImage.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvPixelDispatch.h"

namespace {

using qvimaging::ChannelMax;

template <class T>
using ColorImage = CqvImageT<CqvColorT<T>>;

template <class T>
constexpr int PixelFormatOf()
{
    return sizeof(T) == 1 ? QV_PIXEL_COLOR8 : QV_PIXEL_COLOR16;
}

// The thresholds scale with the channel maximum M and are truncated after a floating-point
// computation, which gives 32 / 223 / 239 for 8-bit and 8224 / 57311 / 61423 for 16-bit.
template <class T>
struct Levels
{
    static constexpr double M = double(ChannelMax<T>());
    static constexpr int dark = int(M * 32 / 255);
    static constexpr int brightSample = int(M - M * 32 / 255);
    static constexpr int brightShot = int(M - M * 16 / 255);
};

template <class T>
const ColorImage<T>* AsColor(const CqvImage* image)
{
    if (!image || !image->IsValid() || image->PixelFormat() != PixelFormatOf<T>()) return nullptr;
    return static_cast<const ColorImage<T>*>(image);
}

template <class T>
ColorImage<T>* AsColor(CqvImage* image)
{
    return const_cast<ColorImage<T>*>(AsColor<T>(static_cast<const CqvImage*>(image)));
}

template <class T>
int ChooseMode(const ColorImage<T>& image)
{
    int dark = 0, bright = 0;
    for (int i = 0; i < 20; ++i) {
        const int64_t r1 = RandomNumber();
        const int64_t r2 = RandomNumber();
        const int x = int(std::min<int64_t>(r1 * image.width / 32767, image.width - 1));
        const int y = int(std::min<int64_t>(r2 * image.height / 32767, image.height - 1));
        const CqvColorT<T>& p = image.At(x, y);
        if (p.blue < Levels<T>::dark && p.green < Levels<T>::dark && p.red < Levels<T>::dark)
            ++dark;
        if (p.blue > Levels<T>::brightSample && p.green > Levels<T>::brightSample &&
            p.red > Levels<T>::brightSample)
            ++bright;
    }
    if (dark > 10 && bright < 5) return DEAD_PIXEL_MODE_DARK_SHOT;
    // The mirror image of the dark-shot rule: a shot that is white almost everywhere.
    if (bright > 10 && dark < 5) return DEAD_PIXEL_MODE_BRIGHT_SHOT;
    return DEAD_PIXEL_MODE_AUTO;
}

template <class T>
bool FindDeadPixelsT(const CqvImage* picture, DeadPixelList& list, int& mode)
{
    const ColorImage<T>* image = AsColor<T>(picture);
    if (!image) return false;
    if (mode == DEAD_PIXEL_MODE_AUTO) mode = ChooseMode(*image);
    if (mode != DEAD_PIXEL_MODE_DARK_SHOT && mode != DEAD_PIXEL_MODE_BRIGHT_SHOT) return true;
    const bool darkShot = mode == DEAD_PIXEL_MODE_DARK_SHOT;
    for (int y = 0; y < image->height; ++y) {
        const CqvColorT<T>* row = image->Pixels(y);
        for (int x = 0; x < image->width; ++x) {
            const CqvColorT<T>& p = row[x];
            const bool listed =
                darkShot ? (p.blue >= Levels<T>::dark || p.green >= Levels<T>::dark ||
                            p.red >= Levels<T>::dark)
                         : (p.blue <= Levels<T>::brightShot || p.green <= Levels<T>::brightShot ||
                            p.red <= Levels<T>::brightShot);
            if (listed) list.emplace_back(x, y);
        }
    }
    return true;
}

// Each pixel is compared with its clipped 3 x 3 window: (n - 1) x v - sum, clamped to 0 ... M,
// is 0 on an even area and large for a pixel brighter than its surroundings. A pixel is listed
// when any channel of that value reaches the dark limit, exactly as a dark-shot scan of the
// filtered picture would list it; the filtered picture itself is never stored.
template <class T>
void FindOutlierPixelsT(const CqvImage* picture, DeadPixelList& list)
{
    const ColorImage<T>* image = AsColor<T>(picture);
    if (!image) return;
    const int w = image->width, h = image->height;
    for (int y = 0; y < h; ++y) {
        const int y0 = std::max(0, y - 1), y1 = std::min(h - 1, y + 1);
        for (int x = 0; x < w; ++x) {
            const int x0 = std::max(0, x - 1), x1 = std::min(w - 1, x + 1);
            const int64_t n = int64_t(y1 - y0 + 1) * (x1 - x0 + 1);
            int64_t sb = 0, sg = 0, sr = 0;
            for (int yy = y0; yy <= y1; ++yy) {
                const CqvColorT<T>* row = image->Pixels(yy);
                for (int xx = x0; xx <= x1; ++xx) {
                    sb += row[xx].blue;
                    sg += row[xx].green;
                    sr += row[xx].red;
                }
            }
            const CqvColorT<T>& p = image->At(x, y);
            const auto outlier = [n](int64_t v, int64_t sum) {
                return std::clamp<int64_t>((n - 1) * v - sum, 0, ChannelMax<T>()) >=
                       Levels<T>::dark;
            };
            if (outlier(p.blue, sb) || outlier(p.green, sg) || outlier(p.red, sr))
                list.emplace_back(x, y);
        }
    }
}

// Count and channel sums of the unlisted pixels a repair draws on.
struct Sums
{
    uint64_t count = 0, blue = 0, green = 0, red = 0;
};

// Adds the unlisted pixels at distance exactly r from (px, py), clipped to the picture.
template <class T>
void AddRing(const ColorImage<T>& image, const std::vector<uint8_t>& listed, int px, int py, int r,
             Sums& sums)
{
    const int w = image.width;
    const int x0 = std::max(0, px - r), x1 = std::min(w - 1, px + r);
    const int y0 = std::max(0, py - r), y1 = std::min(image.height - 1, py + r);
    for (int y = y0; y <= y1; ++y) {
        const CqvColorT<T>* row = image.Pixels(y);
        const uint8_t* marks = listed.data() + size_t(y) * size_t(w);
        const bool edgeRow = y == py - r || y == py + r;
        for (int x = x0; x <= x1; ++x) {
            if ((!edgeRow && x != px - r && x != px + r) || marks[x]) continue;
            ++sums.count;
            sums.blue += row[x].blue;
            sums.green += row[x].green;
            sums.red += row[x].red;
        }
    }
}

// Running sums of unlisted pixels (count and each channel) over the rectangle from the top-left
// corner, so that any square's sums cost four look-ups. Built only when a listed pixel has no
// unlisted pixel close by, which makes the plain ring search quadratic in the distance.
struct UnlistedTables
{
    int w = 0, h = 0;
    std::unique_ptr<uint32_t[]> count;
    std::unique_ptr<uint64_t[]> sum[3];

    size_t Index(int x, int y) const { return size_t(y) * size_t(w + 1) + size_t(x); }

    template <class T>
    bool Build(const ColorImage<T>& image, const std::vector<uint8_t>& listed)
    {
        w = image.width;
        h = image.height;
        const size_t n = size_t(w + 1) * size_t(h + 1);
        count.reset(new (std::nothrow) uint32_t[n]);
        for (auto& s : sum) s.reset(new (std::nothrow) uint64_t[n]);
        if (!count || !sum[0] || !sum[1] || !sum[2]) return false;
        for (int x = 0; x <= w; ++x) {
            count[Index(x, 0)] = 0;
            for (auto& s : sum) s[Index(x, 0)] = 0;
        }
        for (int y = 0; y < h; ++y) {
            const CqvColorT<T>* row = image.Pixels(y);
            uint32_t rowCount = 0;
            uint64_t rowSum[3] = {0, 0, 0};
            count[Index(0, y + 1)] = 0;
            for (auto& s : sum) s[Index(0, y + 1)] = 0;
            for (int x = 0; x < w; ++x) {
                if (!listed[size_t(y) * size_t(w) + size_t(x)]) {
                    ++rowCount;
                    rowSum[0] += row[x].blue;
                    rowSum[1] += row[x].green;
                    rowSum[2] += row[x].red;
                }
                count[Index(x + 1, y + 1)] = count[Index(x + 1, y)] + rowCount;
                for (int c = 0; c < 3; ++c)
                    sum[c][Index(x + 1, y + 1)] = sum[c][Index(x + 1, y)] + rowSum[c];
            }
        }
        return true;
    }

    template <class A>
    static auto Box(const A& t, size_t a, size_t b, size_t c, size_t d)
    {
        return t[d] - t[b] - t[c] + t[a];
    }

    // Sums over columns x0 ... x1 - 1 and rows y0 ... y1 - 1.
    uint32_t Count(int x0, int y0, int x1, int y1) const
    {
        return Box(count, Index(x0, y0), Index(x1, y0), Index(x0, y1), Index(x1, y1));
    }
    uint64_t Sum(int c, int x0, int y0, int x1, int y1) const
    {
        return Box(sum[c], Index(x0, y0), Index(x1, y0), Index(x0, y1), Index(x1, y1));
    }

    // The sums of the smallest square around (px, py) of radius from ... widest that holds an
    // unlisted pixel; the squares below from are known to hold none. Doubling first keeps the
    // usual small radii cheap, then halving finds the exact one.
    Sums Nearest(int px, int py, int from, int widest) const
    {
        const auto bounds = [&](int radius) {
            return std::array<int, 4>{std::max(0, px - radius), std::max(0, py - radius),
                                      std::min(w, px + radius + 1), std::min(h, py + radius + 1)};
        };
        const auto countAt = [&](int radius) {
            const auto b = bounds(radius);
            return Count(b[0], b[1], b[2], b[3]);
        };
        int lo = from, hi = from;
        while (hi < widest && countAt(hi) == 0) {
            lo = hi + 1;
            hi = std::min(widest, hi * 2);
        }
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (countAt(mid) > 0)
                hi = mid;
            else
                lo = mid + 1;
        }
        const auto b = bounds(lo);
        Sums sums;
        sums.count = Count(b[0], b[1], b[2], b[3]);
        sums.blue = Sum(0, b[0], b[1], b[2], b[3]);
        sums.green = Sum(1, b[0], b[1], b[2], b[3]);
        sums.red = Sum(2, b[0], b[1], b[2], b[3]);
        return sums;
    }
};

// Beyond this radius the search switches to the running-sum tables.
constexpr int kRingSearchRadius = 8;

template <class T>
T MeanOf(uint64_t sum, uint64_t count)
{
    // The mean in single precision, from an exact integer sum.
    const float mean = float(sum) / float(count) + 0.5f;
    return qvimaging::ClampTruncate<T>(mean);
}

template <class T>
void CorrectDeadPixelsT(CqvImage* picture, const DeadPixelList& list)
{
    ColorImage<T>* image = AsColor<T>(picture);
    if (!image) return;
    const int w = image->width, h = image->height;
    const size_t area = size_t(w) * size_t(h);
    std::vector<uint8_t> listed;
    try {
        listed.assign(area, 0);
    } catch (const std::bad_alloc&) {
        return;
    }
    size_t listedCount = 0;
    for (const QPoint& p : list) {
        if (p.x() < 0 || p.y() < 0 || p.x() >= w || p.y() >= h) continue;
        uint8_t& mark = listed[size_t(p.y()) * size_t(w) + size_t(p.x())];
        listedCount += mark == 0;
        mark = 1;
    }
    // No unlisted pixel anywhere: nothing can be repaired, and no window would ever fill.
    if (listedCount == 0 || listedCount == area) return;

    const int widest = std::max(w, h);
    UnlistedTables tables;
    bool tablesTried = false, tablesReady = false;

    for (const QPoint& p : list) {
        const int px = p.x(), py = p.y();
        if (px < 0 || py < 0 || px >= w || py >= h) continue;
        Sums sums;
        // Radius 1, 2, ... up to the one whose square covers the picture. The inner squares
        // held only listed pixels, so only the ring at distance r can add any. Once the tables
        // exist they answer every later point at once.
        int r = 1;
        for (const int ringLimit = tablesReady ? 0 : std::min(kRingSearchRadius, widest);
             r <= ringLimit && sums.count == 0; ++r)
            AddRing(*image, listed, px, py, r, sums);
        if (sums.count == 0 && r <= widest) {
            if (!tablesTried) {
                tablesTried = true;
                tablesReady = tables.Build(*image, listed);
            }
            if (tablesReady) {
                sums = tables.Nearest(px, py, r, widest);
            } else {
                // Without memory for the tables: the same ring search, only slower.
                for (; r <= widest && sums.count == 0; ++r)
                    AddRing(*image, listed, px, py, r, sums);
            }
        }
        if (sums.count == 0) continue;
        CqvColorT<T>& target = image->At(px, py);
        target.blue = MeanOf<T>(sums.blue, sums.count);
        target.green = MeanOf<T>(sums.green, sums.count);
        target.red = MeanOf<T>(sums.red, sums.count);
    }
}

}  // namespace

bool FindDeadPixels8(const CqvImage* image, DeadPixelList& list, int& mode)
{
    return FindDeadPixelsT<uint8_t>(image, list, mode);
}

bool FindDeadPixels16(const CqvImage* image, DeadPixelList& list, int& mode)
{
    return FindDeadPixelsT<uint16_t>(image, list, mode);
}

void FindOutlierPixels8(const CqvImage* image, DeadPixelList& list)
{
    FindOutlierPixelsT<uint8_t>(image, list);
}

void FindOutlierPixels16(const CqvImage* image, DeadPixelList& list)
{
    FindOutlierPixelsT<uint16_t>(image, list);
}

void CorrectDeadPixels8(CqvImage* image, const DeadPixelList& list)
{
    CorrectDeadPixelsT<uint8_t>(image, list);
}

void CorrectDeadPixels16(CqvImage* image, const DeadPixelList& list)
{
    CorrectDeadPixelsT<uint16_t>(image, list);
}

bool FindDeadPixelsInFiles(const std::vector<std::string>& paths, DeadPixelList& list,
                           DeadPixelProgress progress, uintptr_t userValue)
{
    if (paths.empty()) return false;
    try {
        CqvImageLoader loader;
        int loaded = 0, analysed = 0, refWidth = 0, refHeight = 0;
        // How many analysed pictures list each pixel; a count per pixel keeps the memory fixed
        // however many outliers the pictures have.
        std::vector<uint32_t> counts;
        for (const std::string& path : paths) {
            std::unique_ptr<CqvImage> image(loader.Load(path));
            if (!image) continue;
            ++loaded;
            if (progress) progress(userValue, loaded, path, true);
            if (loaded == 1) {
                refWidth = image->width;
                refHeight = image->height;
                counts.assign(size_t(refWidth) * size_t(refHeight), 0);
            }
            const int format = image->PixelFormat();
            if (image->width == refWidth && image->height == refHeight &&
                (format == QV_PIXEL_COLOR8 || format == QV_PIXEL_COLOR16)) {
                DeadPixelList found;
                if (format == QV_PIXEL_COLOR8)
                    FindOutlierPixels8(image.get(), found);
                else
                    FindOutlierPixels16(image.get(), found);
                for (const QPoint& p : found) ++counts[size_t(p.y()) * size_t(refWidth) + p.x()];
                ++analysed;
            }
            image.reset();
            if (progress && !progress(userValue, loaded, path, false)) return false;
        }
        if (analysed < 3) return true;

        const uint32_t needed = uint32_t(0.9 * analysed);
        // The 5 x 5 neighbourhoods of the persistent pixels, marked on a canvas two pixels
        // larger on every side and read out column by column (x, then y), merging overlaps.
        const int cw = refWidth + 4, ch = refHeight + 4;
        std::vector<uint8_t> marks(size_t(cw) * size_t(ch), 0);
        bool any = false;
        for (int y = 0; y < refHeight; ++y) {
            for (int x = 0; x < refWidth; ++x) {
                if (counts[size_t(y) * size_t(refWidth) + size_t(x)] <= needed) continue;
                any = true;
                for (int dy = 0; dy < 5; ++dy)
                    std::fill_n(marks.begin() + ptrdiff_t(size_t(y + dy) * size_t(cw) + size_t(x)),
                                5, uint8_t(1));
            }
        }
        if (!any) return true;
        for (int cx = 0; cx < cw; ++cx)
            for (int cy = 0; cy < ch; ++cy)
                if (marks[size_t(cy) * size_t(cw) + size_t(cx)]) list.emplace_back(cx - 2, cy - 2);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
