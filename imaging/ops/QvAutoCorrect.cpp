// Automatic corrections: one pass to measure, one pass to remap through tables.
#include "imaging/ops/QvAutoCorrect.h"

#include <cstdint>
#include <new>
#include <vector>

#include "imaging/image/QvPixelDispatch.h"
#include "imaging/ops/QvToneCurves.h"

using namespace qvimaging;

namespace {

using Histogram = std::vector<uint64_t>;

// The dark and bright clip points: the first bins, walking in from either end, at which more
// than 0.5 % of the pixels lie behind. The running sums are single precision on purpose (the
// points must match across platforms); they stay exact until well past the clip fraction.
// False when no bin qualifies, which only an image without pixels gives.
bool ClipPoints(const Histogram& histogram, float total, int& lo, int& hi)
{
    const double fraction = double(0.005f);
    const int count = int(histogram.size());
    lo = -1;
    hi = -1;
    float sum = 0;
    for (int k = 0; k < count; ++k) {
        sum += float(histogram[size_t(k)]);
        if (double(sum) / double(total) > fraction) {
            lo = k;
            break;
        }
    }
    sum = 0;
    for (int k = count - 1; k >= 0; --k) {
        sum += float(histogram[size_t(k)]);
        if (double(sum) / double(total) > fraction) {
            hi = k;
            break;
        }
    }
    return lo >= 0 && hi >= 0;
}

struct AutoLevelsBody
{
    CqvImage& image;

    template <class T, int C>
    void operator()()
    {
        const int n = int(FullScale<T>());
        std::vector<Histogram> histograms(C, Histogram(size_t(n)));
        for (int y = 0; y < image.height; ++y) {
            const T* p = RowChannels<T>(image, y);
            for (int x = 0; x < image.width; ++x, p += C)
                for (int c = 0; c < C; ++c) ++histograms[size_t(c)][p[c]];
        }
        const float total = float(int64_t(image.width) * image.height);
        std::vector<std::vector<T>> tables(C, std::vector<T>(size_t(n)));
        bool changes = false;
        for (int c = 0; c < C; ++c) {
            std::vector<T>& table = tables[size_t(c)];
            int lo = 0, hi = 0;
            const bool found = ClipPoints(histograms[size_t(c)], total, lo, hi);
            for (int k = 0; k < n; ++k) {
                if (!found || lo == hi)
                    table[size_t(k)] = T(k);
                else
                    table[size_t(k)] =
                        ClampTruncate<T>(double(k - lo) * (n - 1) / double(hi - lo) + 0.5);
            }
            changes = changes || (found && lo != hi);
        }
        if (!changes) return;
        for (int y = 0; y < image.height; ++y) {
            T* p = RowChannels<T>(image, y);
            for (int x = 0; x < image.width; ++x, p += C)
                for (int c = 0; c < C; ++c) p[c] = tables[size_t(c)][p[c]];
        }
    }
};

struct AutoContrastBody
{
    CqvImage& image;

    template <class T, int C>
    void operator()()
    {
        const int n = int(FullScale<T>());
        // The luminance of a pixel never exceeds N - 1: its weights add up to 1.
        Histogram histogram(static_cast<size_t>(n));
        for (int y = 0; y < image.height; ++y) {
            const T* p = RowChannels<T>(image, y);
            for (int x = 0; x < image.width; ++x, p += C) ++histogram[PixelLuminance<T, C>(p)];
        }
        int lo = 0, hi = 0;
        if (!ClipPoints(histogram, float(int64_t(image.width) * image.height), lo, hi) || lo == hi)
            return;
        std::vector<float> gain(static_cast<size_t>(n));
        gain[0] = 0;
        for (int v = 1; v < n; ++v)
            gain[size_t(v)] = float(double(n - 1) * (v - lo) / double(hi - lo) / v);
        for (int y = 0; y < image.height; ++y) {
            T* p = RowChannels<T>(image, y);
            for (int x = 0; x < image.width; ++x, p += C) {
                const double g = gain[size_t(PixelLuminance<T, C>(p))];
                for (int c = 0; c < C; ++c) p[c] = ClampTruncate<T>(p[c] * g + 0.5);
            }
        }
    }
};

struct ColorBalanceBody
{
    CqvImage& image;

    template <class T, int C>
    void operator()()
    {
        if constexpr (C >= 3) {
            const int n = int(FullScale<T>());
            // Exact sums and counts: single-precision ones stop growing after 2^24 pixels,
            // which would measure a different cast on a large photograph than on its
            // thumbnail. Positions 0, 1, 2 are blue, green, red.
            double sums[3] = {0, 0, 0};
            uint64_t counts[3] = {0, 0, 0};
            for (int y = 0; y < image.height; ++y) {
                const T* p = RowChannels<T>(image, y);
                for (int x = 0; x < image.width; ++x, p += C) {
                    for (int c = 0; c < 3; ++c) {
                        const int v = p[c];
                        if (v > 4 && v < n - 4) {
                            sums[c] += v;
                            ++counts[c];
                        }
                    }
                }
            }
            // An empty channel has no mean: there is no cast to measure.
            if (counts[0] == 0 || counts[1] == 0 || counts[2] == 0) return;
            const float mB = float(sums[0] / double(counts[0]));
            const float mG = float(sums[1] / double(counts[1]));
            const float mR = float(sums[2] / double(counts[2]));
            const double middle = double(1.05f), smallest = double(1.1f);
            auto factor = [](float mean, float largest, double weight) {
                return float(double(mean) / double(largest) * weight);
            };
            float fR = 1, fG = 1, fB = 1;
            if (mG < mR && mR > mB) {
                fG = factor(mG, mR, mG < mB ? smallest : middle);
                fB = factor(mB, mR, mG < mB ? middle : smallest);
            } else if (mG >= mR && mG > mB) {
                fR = factor(mR, mG, mR > mB ? middle : smallest);
                fB = factor(mB, mG, mR > mB ? smallest : middle);
            } else {
                fR = factor(mR, mB, mG < mR ? middle : smallest);
                fG = factor(mG, mB, mG < mR ? smallest : middle);
            }
            const float factors[3] = {fB, fG, fR};
            std::vector<T> tables[3];
            for (int c = 0; c < 3; ++c) {
                tables[c].resize(size_t(n));
                for (int i = 0; i < n; ++i)
                    tables[c][size_t(i)] = ClampTruncate<T>(double(i) / factors[c] / 1.05 + 0.5);
            }
            for (int y = 0; y < image.height; ++y) {
                T* p = RowChannels<T>(image, y);
                for (int x = 0; x < image.width; ++x, p += C)
                    for (int c = 0; c < 3; ++c) p[c] = tables[c][p[c]];
            }
        }
    }
};

template <class Body>
void AutoCorrectRun(CqvImage* image)
{
    if (!image || !image->IsValid()) return;
    try {
        DispatchPixelFormat(image->PixelFormat(), Body{*image});
    } catch (const std::bad_alloc&) {
        // Histograms and tables are built before any pixel changes: the picture stays.
    }
}

}  // namespace

void AutoLevels(CqvImage* image) { AutoCorrectRun<AutoLevelsBody>(image); }

void AutoContrast(CqvImage* image) { AutoCorrectRun<AutoContrastBody>(image); }

void AutoColorBalance(CqvImage* image) { AutoCorrectRun<ColorBalanceBody>(image); }
