// Thumbnails and previews of a 24-megapixel photograph (6000 x 4000): our decode at 1/8 scale
// through libjpeg's DCT scaling (sizeHint 750) against a full decode followed by our resize to
// the same 750 x 500. The JPEG is written with libjpeg when the program starts.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchPhoto.h"
#include "imaging/image/QvImage.h"
#include "imaging/formats/QvLoaderJPEG.h"

namespace {

// Times several ways of getting a small picture from one large JPEG, using Google Benchmark. The
// benchmark functions share a single photograph on disk through PhotoPath(), which they call
// before their timed loops so that writing it isn't measured. Rates are counted in source pixels,
// 24,000,000 per iteration, even where the output is only 750 x 500, so the figures of the
// different routes compare directly.
constexpr int kWidth = bench::kPhotoWidth, kHeight = bench::kPhotoHeight, kOutWidth = kWidth / 8,
              kOutHeight = kHeight / 8;

// The test photograph, written on first use and removed when the program ends.
struct PhotoFile
{
    PhotoFile()
    {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/jpegbenchXXXXXX.jpg";
        // mkstemps replaces the six X's in place, so path holds the real name afterwards. The 4 is
        // the length of ".jpg", which must stay in step with the suffix.
        const int fd = mkstemps(path.data(), 4);
        if (fd < 0) std::abort();
        FILE* file = fdopen(fd, "wb");
        if (!file) std::abort();
        if (!bench::WritePhoto(file)) std::abort();
        // Closes fd too, since fdopen handed it to the stream, and flushes the picture before a
        // loader opens it by name.
        std::fclose(file);
    }
    ~PhotoFile() { std::remove(path.c_str()); }
    std::string path;
};

const std::string& PhotoPath()
{
    // Built on the first call and destroyed at normal exit, which deletes the file.
    static const PhotoFile photo;
    return photo.path;
}

void ScaledDecode(benchmark::State& state, bool fast)
{
    CqvLoaderJPEG loader;
    const std::string& path = PhotoPath();
    for (auto _ : state) {
        std::unique_ptr<CqvImage> image(loader.Load(path, fast, kOutWidth));
        // A width other than 750 means the decode wasn't reduced to 1/8, so its time would not
        // belong in this comparison.
        if (!image || image->width != kOutWidth) {
            state.SkipWithError("scaled decode failed");
            // SkipWithError doesn't leave the loop by itself.
            break;
        }
        benchmark::DoNotOptimize(image->GetBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void FullDecodeThenResize(benchmark::State& state, bool fast, int method)
{
    CqvLoaderJPEG loader;
    const std::string& path = PhotoPath();
    for (auto _ : state) {
        std::unique_ptr<CqvImage> full(loader.Load(path, fast, 0));
        if (!full) {
            state.SkipWithError("full decode failed");
            break;
        }
        // Both images are freed inside the iteration, so their release is timed as well.
        std::unique_ptr<CqvImage> out(full->Resize(kOutWidth, kOutHeight, method));
        benchmark::DoNotOptimize(out->GetBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// Uses the same decode arguments as the Bilinear and BoxFilter runs, so subtracting its time from
// theirs estimates the resize alone.
void FullDecodeOnly(benchmark::State& state)
{
    CqvLoaderJPEG loader;
    const std::string& path = PhotoPath();
    for (auto _ : state) {
        std::unique_ptr<CqvImage> full(loader.Load(path, false, 0));
        if (!full) {
            state.SkipWithError("full decode failed");
            break;
        }
        benchmark::DoNotOptimize(full->GetBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

}  // namespace

BENCHMARK_CAPTURE(ScaledDecode, OneEighth, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ScaledDecode, OneEighthFastDct, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullDecodeThenResize, Bilinear, false, int(QV_RESIZE_BILINEAR))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullDecodeThenResize, BoxFilter, false, int(QV_RESIZE_BOX))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(FullDecodeThenResize, BilinearFastDct, true, int(QV_RESIZE_BILINEAR))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(FullDecodeOnly)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
