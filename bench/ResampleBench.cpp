// Downscaling a 24-megapixel 8-bit colour picture (6000 x 4000) to 1/8 (750 x 500), the
// thumbnail and preview path: our bilinear and bicubic stretches (and the box filter, the
// closest in quality to an area average) against QImage::scaled with SmoothTransformation, on
// the same bytes (BGR888) and on Qt's own fastest format (RGB32).
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstdint>
#include <memory>

#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageQt.h"

namespace {

constexpr int kWidth = 6000, kHeight = 4000, kOutWidth = kWidth / 8, kOutHeight = kHeight / 8;

// A photograph-like picture: smooth gradients with fine noise, made once.
const CqvImage& Source()
{
    static const std::unique_ptr<CqvImage> image = [] {
        auto* img = new CqvImageColor8(kWidth, kHeight);
        uint32_t state = 12345;
        for (int y = 0; y < kHeight; ++y) {
            CqvColorT<unsigned char>* row = img->Pixels(y);
            for (int x = 0; x < kWidth; ++x) {
                state = state * 1664525u + 1013904223u;
                const int noise = int(state >> 28);
                row[x] = {(unsigned char)((x * 255 / kWidth + noise) & 0xFF),
                          (unsigned char)((y * 255 / kHeight + noise) & 0xFF),
                          (unsigned char)(((x + y) * 255 / (kWidth + kHeight)) ^ noise)};
            }
        }
        return std::unique_ptr<CqvImage>(img);
    }();
    return *image;
}

void OurResize(benchmark::State& state, int method)
{
    const CqvImage& source = Source();
    for (auto _ : state) {
        std::unique_ptr<CqvImage> out(source.Resize(kOutWidth, kOutHeight, method));
        benchmark::DoNotOptimize(out->GetBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void QtSmooth(benchmark::State& state, QImage::Format format)
{
    const QImage source = ToQImage(Source()).convertToFormat(format);
    for (auto _ : state) {
        QImage out =
            source.scaled(kOutWidth, kOutHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        benchmark::DoNotOptimize(out.constBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

}  // namespace

BENCHMARK_CAPTURE(OurResize, Bilinear, int(QV_RESIZE_BILINEAR))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OurResize, Bicubic, int(QV_RESIZE_BICUBIC))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OurResize, BoxFilter, int(QV_RESIZE_BOX))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(QtSmooth, BGR888, QImage::Format_BGR888)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(QtSmooth, RGB32, QImage::Format_RGB32)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
