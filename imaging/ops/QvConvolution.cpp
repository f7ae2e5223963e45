// 3x3 convolution over the six pixel formats; neighbours are always read from the source.
#include "imaging/ops/QvConvolution.h"

#include <memory>
#include <new>

#include "imaging/image/QvPixelDispatch.h"
#include "imaging/ops/QvToneCurves.h"

using namespace qvimaging;

namespace {

// Handed to DispatchPixelFormat, which picks the channel type T and channel count C. It holds
// references, so both images must outlive the call, and dest must be a separate image or later
// pixels would read filtered neighbours.
struct ConvolveBody
{
    const CqvImage& source;
    CqvImage& dest;
    const float* weights;

    template <class T, int C>
    void operator()()
    {
        const int w = source.width, h = source.height;
        for (int y = 0; y < h; ++y) {
            // Rows above the first and below the last are left out, with their weights.
            const int dyFirst = y > 0 ? -1 : 0, dyLast = y + 1 < h ? 1 : 0;
            T* out = RowChannels<T>(dest, y);
            for (int x = 0; x < w; ++x, out += C) {
                const int dxFirst = x > 0 ? -1 : 0, dxLast = x + 1 < w ? 1 : 0;
                // Single-precision accumulators, rounded after every step as the results
                // are compared exactly.
                float sums[C] = {};
                float weightSum = 0;
                for (int dy = dyFirst; dy <= dyLast; ++dy) {
                    const T* row = RowChannels<T>(source, y + dy);
                    for (int dx = dxFirst; dx <= dxLast; ++dx) {
                        // The column offset selects the group of three: the upper right neighbour
                        // (dx = 1, dy = -1) uses element 6, so a kernel written row by row would
                        // act transposed.
                        const float weight = weights[3 * (dx + 1) + (dy + 1)];
                        const T* p = row + size_t(x + dx) * C;
                        for (int c = 0; c < C; ++c)
                            sums[c] = float(double(sums[c]) + double(weight) * p[c]);
                        weightSum = float(double(weightSum) + weight);
                    }
                }
                // Avoids dividing by zero; dest began as a copy of the source, so the skipped
                // pixel keeps its value. With Sharpen and centre 8 this happens inside the
                // picture, but a corner still sums to 8 - 3 = 5 and is filtered.
                if (weightSum == 0) continue;
                // Adding 0.5 before truncation rounds to nearest, and the clamp catches overshoot
                // beside strong edges.
                for (int c = 0; c < C; ++c)
                    out[c] = ClampTruncate<T>(double(sums[c]) / weightSum + 0.5);
            }
        }
    }
};

}  // namespace

std::unique_ptr<CqvImage> Convolve3x3(const CqvImage* image, const float weights[9])
{
    if (!image || !image->IsValid() || !weights) return nullptr;
    std::unique_ptr<CqvImage> dest = image->Clone();
    if (!dest) return nullptr;
    if (!DispatchPixelFormat(image->PixelFormat(), ConvolveBody{*image, *dest, weights}))
        return nullptr;
    return dest;
}

std::unique_ptr<CqvImage> Sharpen(const CqvImage* image, float centre)
{
    float weights[9] = {-1, -1, -1, -1, centre, -1, -1, -1, -1};
    return Convolve3x3(image, weights);
}
