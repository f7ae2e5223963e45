// The batch resize run at the dialog's default settings with a longer side of 1600 over
// 24-megapixel (6000 x 4000) photographs, against ImageMagick's convert -resize 1600x1600 of
// each file over the same files in the same run. Ours decodes each JPEG at the smallest DCT
// scale that still covers 1600 pixels and resamples the rest.
//
//   BatchResizeBench            (100 pictures; LUMBRA_BENCH_RESIZE_COUNT=n for fewer; they
//                                are made once and kept in bench-cache/photos-6000x4000-<n>
//                                beside the build's bin folder)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchBatch.h"
#include "bench/BenchGoal.h"
#include "bench/BenchPhoto.h"
#include "bench/BenchPhotoFolder.h"
#include "bench/BenchThumbnails.h"
#include "imaging/formats/QvImageLoader.h"
#include "main/editing/BatchProcessor.h"
#include "main/editing/BatchResize.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kLongerSide = 1600;

}  // namespace

int main()
{
    const char* wanted = std::getenv("LUMBRA_BENCH_RESIZE_COUNT");
    const int count = wanted && *wanted ? std::atoi(wanted) : 100;
    if (count <= 0) return 2;
    const std::string base = bench::CacheFolder();
    const std::string work = base + "/batch-resize-work";
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    bench::UsePrivateHome(work);

    const std::vector<std::string> files = bench::CachedPhotographs(base, count);
    bench::WarmUp(files);

    // The dialog's defaults (same format, "_rs", metadata kept, bicubic, quality 85) with a
    // longer side of 1600; the outputs go into a folder of their own.
    BatchOutputOptions options = BatchOutputOptions::Defaults(BatchTool::Resize);
    options.outputToOtherDir = true;
    options.outputDir = work + "/ours";
    ResizeSizeOptions size;
    size.longerSide = kLongerSide;
    CUnattendedBatchRunPrompts prompts;
    CBatchProcessor run(BatchTool::Resize, options, prompts);
    CBatchResize resize(size);
    resize.Attach(run);
    const Clock::time_point start = Clock::now();
    const BatchRunResult result = run.Run(files);
    const double ours = bench::Seconds(Clock::now() - start);
    if (result != BatchRunResult::Completed || int(run.Written().size()) != count) {
        std::fprintf(stderr, "the batch run wrote %zu of %d files\n", run.Written().size(), count);
        return 1;
    }
    const CqvImageHeader written = CqvImageLoader().ReadHeader(run.Written().front());
    if (written.width != kLongerSide || written.height != 1066) {
        std::fprintf(stderr, "the batch run wrote %d x %d\n", written.width, written.height);
        return 1;
    }

    const std::string geometry = std::to_string(kLongerSide) + "x" + std::to_string(kLongerSide);
    const double reference =
        bench::RunImageMagickConvert(files, work + "/convert", {"-resize", geometry}, "");

    std::printf("\n%d pictures 6000 x 4000 to a longer side of %d:\n", count, kLongerSide);
    std::printf("  batch resize: %.2f s (%.0f ms per picture)\n", ours, ours * 1e3 / count);
    std::printf("  convert -resize: %.2f s (%.0f ms per picture)\n", reference,
                reference * 1e3 / count);
    std::printf("  ratio %.2f (goal < 1)\n", ours / reference);
    std::filesystem::remove_all(work);
    bench::Goals goals;
    goals.Check(ours < reference, "batch resize slower than convert -resize");
    return goals.ExitStatus();
}
