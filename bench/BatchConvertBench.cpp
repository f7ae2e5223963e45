// The batch convert run (decode, encode as PNG, write, per file) over camera pictures of
// 4000 x 3000 at its default settings, against ImageMagick's convert of each file to PNG over
// the same files in the same run.
//
//   BatchConvertBench [files]   (default 20; the pictures are made once and kept in
//                                bench-cache/catalogue-<files> beside the build's bin folder)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchBatch.h"
#include "bench/BenchGoal.h"
#include "bench/BenchThumbnails.h"
#include "main/editing/BatchProcessor.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 20;
    if (count <= 0) return 2;
    const std::string base = bench::CacheFolder();
    std::filesystem::current_path(base);
    const std::string work = std::filesystem::absolute("batch-convert-work").string();
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    bench::UsePrivateHome(work);

    const std::vector<std::string> files = bench::CachedCameraCard(base, count);
    bench::WarmUp(files);

    const double reference =
        bench::RunImageMagickConvert(files, work + "/convert", {}, ".png") / count;

    BatchOutputOptions options = BatchOutputOptions::Defaults(BatchTool::Convert);
    options.SelectFormat(BATCH_FORMAT_PNG);
    options.outputToOtherDir = true;
    options.outputDir = work + "/ours";
    CUnattendedBatchRunPrompts prompts;
    CBatchProcessor run(BatchTool::Convert, options, prompts);
    const Clock::time_point start = Clock::now();
    const BatchRunResult result = run.Run(files);
    const double ours = bench::Seconds(Clock::now() - start) / count;
    if (result != BatchRunResult::Completed || int(run.Written().size()) != count) {
        std::fprintf(stderr, "the batch run wrote %zu of %d files\n", run.Written().size(), count);
        return 1;
    }
    std::printf("\n%d pictures 4000 x 3000 to PNG:\n", count);
    std::printf("  batch convert: %.0f ms per picture, convert: %.0f ms; ratio %.2f (goal < 1)\n",
                ours * 1e3, reference * 1e3, ours / reference);
    std::filesystem::remove_all(work);
    bench::Goals goals;
    goals.Check(ours < reference, "batch convert slower than convert");
    return goals.ExitStatus();
}
