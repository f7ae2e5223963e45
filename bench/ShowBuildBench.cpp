// Building a slide show program of 200 camera pictures (4000 x 3000, each with its own EXIF
// block and thumbnail) at the builder's default settings with the pictures resized to a longer
// side of 1024, against vipsthumbnail fitting the same pictures into 1024 pixels at the same
// JPEG quality in the same run. Ours prepares every picture (decode at the smallest DCT scale
// that covers 1024, resample, JPEG with the comment) and writes the show program with its pack
// and payload.
//
//   ShowBuildBench        (200 pictures; LUMBRA_BENCH_SHOW_COUNT=n for fewer; they are made
//                          once and kept in bench-cache/catalogue-<n> beside the bin folder)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchCard.h"
#include "bench/BenchGoal.h"
#include "bench/BenchThumbnails.h"
#include "framework/Worker.h"
#include "main/media/PlayerPrograms.h"
#include "main/media/ShowBuilder.h"
#include "platform/Process.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

int main()
{
    const char* wanted = std::getenv("LUMBRA_BENCH_SHOW_COUNT");
    const int count = wanted && *wanted ? std::atoi(wanted) : 200;
    if (count <= 0) return 2;
    const std::string base = bench::CacheFolder();
    const std::string work = base + "/show-build-work";
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work + "/vips");
    bench::UsePrivateHome(work);
    setenv("TMPDIR", work.c_str(), 1);

    const std::vector<std::string> files = bench::CachedCameraCard(base, count);
    bench::WarmUp(files);
    // The slideshow program is built beside the benchmark; a tree without it gets a stand-in
    // (the show is a copy of whatever program is there).
    const std::string player = media::PlayerProgramPath(media::kSlideshowProgram);
    const bool standIn = !std::filesystem::exists(player);
    if (standIn) std::filesystem::copy_file("/bin/true", player);

    ShowOptions options;
    options.action = 1;
    options.resizeType = 1;
    ShowBuildRequest request;
    request.options = options;
    request.output = work + "/show.exe";
    ShowBuildResult result;
    PreparedShow prepared;
    const Clock::time_point start = Clock::now();
    {
        CWorker worker;
        worker.Schedule(nullptr, [&](CWorker::CJobContext& context) {
            prepared = PrepareShowPictures(context, files, options, request.screen, true, 0);
            request.prepared = prepared.files;
            result = BuildShowFile(request);
        });
        worker.Wait();
    }
    const double ours = bench::Seconds(Clock::now() - start);
    if (standIn) std::filesystem::remove(player);
    if (!result.built || result.files != count) {
        std::fprintf(stderr, "the show holds %d of %d pictures: %s\n", result.files, count,
                     result.error.c_str());
        return 1;
    }

    std::vector<std::string> arguments{
        "--size", "1024", "-o",
        work + "/vips/%s.jpg[Q=" + std::to_string(options.compression) + "]"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const Clock::time_point vipsStart = Clock::now();
    const platform::ProgramRun vips =
        platform::RunProgramCapturingErrors("vipsthumbnail", arguments, 600000);
    const double reference = bench::Seconds(Clock::now() - vipsStart);
    if (!vips.started || vips.exitStatus.value_or(-1) != 0) {
        std::fprintf(stderr, "vipsthumbnail failed: %s\n", vips.errorOutput.c_str());
        return 1;
    }

    std::printf("\n%d camera pictures 4000 x 3000 into a show at 1024 pixels:\n", count);
    std::printf("  show builder: %.2f s (%.0f ms per picture)\n", ours, ours * 1e3 / count);
    std::printf("  vipsthumbnail --size 1024: %.2f s (%.0f ms per picture)\n", reference,
                reference * 1e3 / count);
    std::printf("  ratio %.2f (goal <= 1.2)\n", ours / reference);
    std::filesystem::remove_all(work);
    bench::Goals goals;
    goals.Check(ours <= 1.2 * reference, "show build slower than 1.2 x vipsthumbnail");
    return goals.ExitStatus();
}
