// Reducing a 6-megapixel photograph-like picture (3000 x 2000) to 256 colours, the work behind
// every GIF save: our octree palette plus error diffusion, and the whole GIF save, against
// Qt's own palette reduction with diffusion (QImage::convertToFormat to Indexed8) on the same
// pixels, both sides in every iteration, with ours / Qt reported as "ratio". A flat picture of
// few colours shows the cost of a picture whose colours all fit the palette.
#include <benchmark/benchmark.h>

#include <QImage>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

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

QImage AsQImage(const CqvImageColor8& source)
{
    return QImage(source.GetBits(), source.width, source.height, source.GetStride(),
                  QImage::Format_BGR888);
}

double Milliseconds(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Runs ours and Qt's reduction of the same pixels once per iteration and reports both mean
// times and ours / Qt as "ratio".
void CompareWithQt(benchmark::State& state, const CqvImageColor8& source,
                   const std::function<void()>& ours)
{
    const QImage image = AsQImage(source);
    double oursTotal = 0, qtTotal = 0;
    for (auto _ : state) {
        oursTotal += Milliseconds(ours);
        qtTotal += Milliseconds([&] {
            QImage out = image.convertToFormat(QImage::Format_Indexed8, Qt::DiffuseDither);
            benchmark::DoNotOptimize(out.constBits());
        });
    }
    const double n = double(state.iterations());
    state.counters["ours_ms"] = oursTotal / n;
    state.counters["qt_ms"] = qtTotal / n;
    state.counters["ratio"] = qtTotal > 0 ? oursTotal / qtTotal : 0;
}

void DitherVsQt(benchmark::State& state)
{
    const CqvImageColor8& source = state.range(0) ? Flat() : Photo();
    CompareWithQt(state, source, [&] {
        CqvImageDitherer ditherer;
        std::unique_ptr<CqvImage> out(ditherer.Dither(&source));
        benchmark::DoNotOptimize(out.get());
    });
}
BENCHMARK(DitherVsQt)->Arg(0)->Arg(1)->ArgName("flat")->MinTime(2)->Unit(benchmark::kMillisecond);

// The whole GIF save (palette, diffusion, LZW coding by giflib, the file) against the same
// reduction by Qt, which writes no file.
void GifSaveVsQt(benchmark::State& state)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / "lumbra-dither-bench.gif").string();
    CompareWithQt(state, Photo(),
                  [&] { benchmark::DoNotOptimize(CqvSaverGIF().Save(&Photo(), path)); });
    std::filesystem::remove(path);
}
BENCHMARK(GifSaveVsQt)->MinTime(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
