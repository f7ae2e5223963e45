// The batch convert run (decode, encode, write, per file, the EXIF kept where the format
// carries it) over camera pictures of 4000 x 3000 at its default settings, to PNG and to TIFF,
// each against ImageMagick's convert of each file to the same format over the same files in
// the same run.
//
//   BatchConvertBench [files] [PNG|TIFF]   (default 20 files, both formats; the pictures are
//       made once and kept in bench-cache/catalogue-<files> beside the build's bin folder)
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

struct Contender
{
    int format;
    const char* name;
    const char* extension;
    double goal;  // the largest ratio of ours to convert that meets the goal
};

// Seconds per picture of our batch convert into folder; exits when the run did not write
// every file.
double RunBatchConvert(const std::vector<std::string>& files, int format, const std::string& folder)
{
    BatchOutputOptions options = BatchOutputOptions::Defaults(BatchTool::Convert);
    options.SelectFormat(format);
    options.outputToOtherDir = true;
    options.outputDir = folder;
    CUnattendedBatchRunPrompts prompts;
    CBatchProcessor run(BatchTool::Convert, options, prompts);
    const Clock::time_point start = Clock::now();
    const BatchRunResult result = run.Run(files);
    const double seconds = bench::Seconds(Clock::now() - start);
    if (result != BatchRunResult::Completed || run.Written().size() != files.size()) {
        std::fprintf(stderr, "the batch run wrote %zu of %zu files\n", run.Written().size(),
                     files.size());
        std::exit(1);
    }
    return seconds / double(files.size());
}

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

    bench::Goals goals;
    const Contender contenders[] = {
        {BATCH_FORMAT_PNG, "PNG", ".png", 0.7},
        {BATCH_FORMAT_TIFF, "TIFF", ".tif", 1.0},
    };
    std::printf("\n%d pictures 4000 x 3000:\n", count);
    const std::string only = argc > 2 ? argv[2] : "";
    for (const Contender& c : contenders) {
        if (!only.empty() && only != c.name) continue;
        // Each side writes into a folder of its own, emptied before and removed after, so
        // that neither pays for the other's files.
        const double reference =
            bench::RunImageMagickConvert(files, work + "/convert", {}, c.extension) / count;
        std::filesystem::remove_all(work + "/convert");
        const double ours = RunBatchConvert(files, c.format, work + "/ours");
        std::filesystem::remove_all(work + "/ours");
        std::printf(
            "  to %s: batch convert %.0f ms per picture, convert %.0f ms; ratio %.2f "
            "(goal <= %.1f)\n",
            c.name, ours * 1e3, reference * 1e3, ours / reference, c.goal);
        goals.Check(ours <= reference * c.goal,
                    std::string("batch convert to ") + c.name + " slower than its goal");
    }
    std::filesystem::remove_all(work);
    return goals.ExitStatus();
}
