// Unsharp mask (alpha 1.1, amount 0.5, threshold 4, what every caller passes) and automatic
// levels on a 24-megapixel 8-bit colour picture (6000 x 4000), against ImageMagick's
// `convert -unsharp` and `convert -auto-level` on the same picture written to a temporary PPM
// file and run as an external process (package imagemagick; skipped when convert is missing).
// ImageMagick's times include reading and writing the file: the MagickReadWrite row measures
// that part alone, to be subtracted.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "imaging/ops/QvAutoCorrect.h"
#include "imaging/ops/QvGaussianBlur.h"
#include "imaging/image/QvImage.h"

extern char** environ;

namespace {

constexpr int kWidth = 6000, kHeight = 4000;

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
                row[x] = {(unsigned char)((x * 200 / kWidth + 20 + noise) & 0xFF),
                          (unsigned char)((y * 200 / kHeight + 30 + noise) & 0xFF),
                          (unsigned char)(((x + y) * 180 / (kWidth + kHeight)) + 40 + noise)};
            }
        }
        return std::unique_ptr<CqvImage>(img);
    }();
    return *image;
}

// Runs an in-place operation on a fresh copy of the source each iteration; the copy is not
// timed.
template <class Operation>
void InPlace(benchmark::State& state, Operation operation)
{
    const CqvImage& source = Source();
    std::unique_ptr<CqvImage> work(source.Clone());
    for (auto _ : state) {
        state.PauseTiming();
        work->Paste(&source, 0, 0);
        state.ResumeTiming();
        operation(work.get());
        benchmark::DoNotOptimize(work->GetBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

void OurUnsharpMask(benchmark::State& state)
{
    InPlace(state, [](CqvImage* image) { UnsharpMask(image, 1.1f, 0.5f, 4); });
}

void OurAutoLevels(benchmark::State& state)
{
    InPlace(state, [](CqvImage* image) { AutoLevels(image); });
}

void OurGaussianBlur(benchmark::State& state)
{
    const CqvImage& source = Source();
    for (auto _ : state) {
        std::unique_ptr<CqvImage> out(GaussianBlur(&source, 1.1f, QvBlurRect{}));
        benchmark::DoNotOptimize(out->GetBits());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

// ImageMagick's convert in PATH, or empty.
std::string FindConvert()
{
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        const std::string candidate = (dir.empty() ? "." : dir) + "/convert";
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// A private temporary folder holding the source picture as a binary PPM, removed at exit.
struct MagickFiles
{
    std::string dir, input, output;
    bool ok = false;

    MagickFiles()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/unsharpbench.XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        dir = pattern;
        input = dir + "/source.ppm";
        output = dir + "/result.ppm";
        FILE* f = std::fopen(input.c_str(), "wb");
        if (!f) return;
        const CqvImage& source = Source();
        std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
        std::vector<unsigned char> line(size_t(kWidth) * 3);
        bool written = true;
        for (int y = 0; y < kHeight && written; ++y) {
            const unsigned char* p = source.Row(y);
            for (int x = 0; x < kWidth; ++x) {
                line[size_t(x) * 3 + 0] = p[x * 3 + 2];
                line[size_t(x) * 3 + 1] = p[x * 3 + 1];
                line[size_t(x) * 3 + 2] = p[x * 3 + 0];
            }
            written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
        }
        ok = std::fclose(f) == 0 && written;
    }
    ~MagickFiles()
    {
        if (!input.empty()) std::remove(input.c_str());
        if (!output.empty()) std::remove(output.c_str());
        if (!dir.empty()) rmdir(dir.c_str());
    }
};

const MagickFiles& Files()
{
    static const MagickFiles files;
    return files;
}

// Runs convert with the arguments between input and output, its outputs on /dev/null.
bool RunConvert(const std::string& convert, const std::vector<std::string>& operation)
{
    std::vector<std::string> args = {convert, Files().input};
    args.insert(args.end(), operation.begin(), operation.end());
    args.push_back(Files().output);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, convert.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Magick(benchmark::State& state, std::vector<std::string> operation)
{
    const std::string convert = FindConvert();
    if (convert.empty()) {
        state.SkipWithError("convert not found (package imagemagick)");
        return;
    }
    if (!Files().ok) {
        state.SkipWithError("could not write the temporary picture");
        return;
    }
    for (auto _ : state) {
        if (!RunConvert(convert, operation)) {
            state.SkipWithError("convert failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kWidth) * kHeight);
}

}  // namespace

BENCHMARK(OurUnsharpMask)->Unit(benchmark::kMillisecond);
BENCHMARK(OurAutoLevels)->Unit(benchmark::kMillisecond);
BENCHMARK(OurGaussianBlur)->Unit(benchmark::kMillisecond);
// Deriche's alpha 1.1 is close to a Gaussian of sigma 5 / (2 sqrt(pi) alpha) = 1.28; the
// threshold 4 of 255 is 0.0157 of full scale.
BENCHMARK_CAPTURE(Magick, Unsharp, std::vector<std::string>{"-unsharp", "0x1.28+0.5+0.0157"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Magick, AutoLevel, std::vector<std::string>{"-auto-level"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(Magick, ReadWrite, std::vector<std::string>{})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
