// Reducing a 6-megapixel photograph-like picture (3000 x 2000) to 256 colours, the work behind
// every GIF save: our octree palette plus error diffusion, and the whole GIF save, against
// Qt's own palette reduction with diffusion (QImage::convertToFormat to Indexed8) on the same
// pixels. A flat picture of few colours shows the early exit of the nearest-colour search.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageDitherer.h"
#include "imaging/formats/QvImageSaverGIF.h"

namespace {

constexpr int kWidth = 3000, kHeight = 2000;

const CqvImageColor8& Photo()
{
    static const std::unique_ptr<CqvImageColor8> image = [] {
        auto img = std::make_unique<CqvImageColor8>(kWidth, kHeight);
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
        return img;
    }();
    return *image;
}

const CqvImageColor8& Flat()
{
    static const std::unique_ptr<CqvImageColor8> image = [] {
        auto img = std::make_unique<CqvImageColor8>(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                img->At(x, y) =
                    CqvColorT<unsigned char>::FromRgb(((x / 300) * 0x151515) & 0xFFFFFF);
        return img;
    }();
    return *image;
}

void BM_OurDither(benchmark::State& state)
{
    const CqvImageColor8& source = state.range(0) ? Flat() : Photo();
    for (auto _ : state) {
        CqvImageDitherer ditherer;
        std::unique_ptr<CqvImage> out(ditherer.Dither(&source));
        benchmark::DoNotOptimize(out.get());
    }
}
BENCHMARK(BM_OurDither)->Arg(0)->Arg(1)->ArgName("flat")->Unit(benchmark::kMillisecond);

void BM_OurGifSave(benchmark::State& state)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / "lumbra-dither-bench.gif").string();
    for (auto _ : state) benchmark::DoNotOptimize(CqvSaverGIF().Save(&Photo(), path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_OurGifSave)->Unit(benchmark::kMillisecond);

void BM_QtIndexed8(benchmark::State& state)
{
    const CqvImageColor8& source = state.range(0) ? Flat() : Photo();
    const QImage image(source.GetBits(), kWidth, kHeight, source.GetStride(),
                       QImage::Format_BGR888);
    for (auto _ : state) {
        QImage out = image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
        benchmark::DoNotOptimize(out.constBits());
    }
}
BENCHMARK(BM_QtIndexed8)->Arg(0)->Arg(1)->ArgName("flat")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
