// The batch convert run (decode, encode as PNG, write, per file) over camera pictures of
// 4000 x 3000 at its default settings, against ImageMagick's convert of each file to PNG over
// the same files in the same run.
//
//   BatchConvertBench [files]   (default 20; the pictures are made once and kept in
//                                bench-cache/catalogue-<files> beside the build's bin folder)
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchThumbnails.h"
#include "main/editing/BatchProcessor.h"

namespace {

using Clock = std::chrono::steady_clock;

// A run nobody watches: no questions (no output exists), no progress, never cancelled.
class QuietPrompts : public IBatchRunPrompts
{
public:
    void ShowError(uint32_t) override {}
    bool ConfirmClearReadOnly(const std::vector<std::string>&, std::vector<std::string>&) override
    {
        return true;
    }
    bool ConfirmOverwrite(const std::string&) override { return true; }
    void StartProgress(int) override {}
    void SetProgressText(const std::string&) override {}
    void AdvanceProgress() override {}
    void EndProgress() override {}
    bool PollCancel() override { return false; }
};

// convert <file> <out>/<name>.png for each file, one process each; the seconds.
double RunConvert(const std::vector<std::string>& files, const std::string& out)
{
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const Clock::time_point start = Clock::now();
    for (const std::string& file : files) {
        std::string input = file;
        std::string output = out + "/" + std::filesystem::path(file).stem().string() + ".png";
        // ImageMagick itself, not a wrapper of the same name earlier in the path.
        std::string program =
            std::filesystem::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
        char* argv[] = {program.data(), input.data(), output.data(), nullptr};
        const pid_t child = fork();
        if (child == 0) {
            execvp(argv[0], argv);
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "convert failed on %s (status %d)\n", file.c_str(), status);
            std::exit(1);
        }
    }
    return bench::Seconds(Clock::now() - start);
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

    const double reference = RunConvert(files, work + "/convert") / count;

    BatchOutputOptions options = BatchOutputOptions::Defaults(BatchTool::Convert);
    options.SelectFormat(BATCH_FORMAT_PNG);
    options.outputToOtherDir = true;
    options.outputDir = work + "/ours";
    QuietPrompts prompts;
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
    return 0;
}
