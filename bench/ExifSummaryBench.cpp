// The shooting-data summary of 1,000 JPEG files with EXIF: our CExifInfo::Load against the
// command-line readers `exiv2 -pa` and `exiftool -fast` over the same files, each tool run
// once over the whole set. The files are copies of the camera fixtures, made in a temporary
// folder when the program starts. A reference that is not installed is skipped. The last
// lines print files per second and how many times faster our summary is than each reference,
// then the time ours takes as a share of `exiv2 -pa`'s; the goal is at most 0.2, and the
// program fails when it is missed or exiv2 could not be measured.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchGoal.h"
#include "main/metadata/ExifInfo.h"
#include "testsupport/FixturePaths.h"

extern char** environ;

namespace {

constexpr int kFileCount = 1000;
// Our time over the set as a share of exiv2's, at most.
constexpr double kGoalRatio = 0.2;

namespace fs = std::filesystem;

// The copies, made on first use and removed when the program ends.
struct FileSet
{
    FileSet()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/exifbenchXXXXXX";
        if (!mkdtemp(pattern.data())) return;
        folder = pattern;
        std::vector<fs::path> sources;
        for (const char* name : {"Canon.jpg", "Casio.jpg", "ExifTool.jpg", "FujiFilm.jpg",
                                 "GPS.jpg", "Nikon.jpg", "Olympus.jpg"}) {
            const fs::path source = testsupport::FixturePath(name);
            if (fs::exists(source)) sources.push_back(source);
        }
        if (sources.empty()) return;
        for (int i = 0; i < kFileCount; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "photo%04d.jpg", i);
            const fs::path target = folder / name;
            std::error_code error;
            fs::copy_file(sources[static_cast<size_t>(i) % sources.size()], target, error);
            if (!error) paths.push_back(target.string());
        }
    }
    ~FileSet()
    {
        std::error_code error;
        if (!folder.empty()) fs::remove_all(folder, error);
    }
    fs::path folder;
    std::vector<std::string> paths;
};

const FileSet& Files()
{
    static const FileSet files;
    return files;
}

// Runs the program over every file with its output discarded; true when it ran.
bool RunOverFiles(const std::string& program, const std::vector<std::string>& options)
{
    std::vector<std::string> args = {program};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), Files().paths.begin(), Files().paths.end());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status);
}

void SetRate(benchmark::State& state)
{
    state.counters["files/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(Files().paths.size()),
        benchmark::Counter::kIsRate);
}

void OurSummary(benchmark::State& state)
{
    if (Files().paths.empty()) {
        state.SkipWithError("no fixtures found (set LUMBRA_FIXTURES)");
        return;
    }
    for (auto _ : state) {
        for (const std::string& path : Files().paths) {
            CExifInfo info;
            if (!info.Load(path)) {
                state.SkipWithError("a summary failed to load");
                return;
            }
            benchmark::DoNotOptimize(info.Lines().data());
        }
    }
    SetRate(state);
}

void Reference(benchmark::State& state, const char* name, std::vector<std::string> options)
{
    const std::string program = testsupport::ToolPath(name);
    if (program.empty()) {
        state.SkipWithError((std::string(name) + " is not installed").c_str());
        return;
    }
    if (Files().paths.empty()) {
        state.SkipWithError("no fixtures found (set LUMBRA_FIXTURES)");
        return;
    }
    for (auto _ : state) {
        if (!RunOverFiles(program, options)) {
            state.SkipWithError("the reference did not run");
            return;
        }
    }
    SetRate(state);
}

// Console output as usual, keeping each run's files per second for the ratios.
class RateReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto it = run.counters.find("files/s");
            if (!run.error_occurred && it != run.counters.end())
                rates[run.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

}  // namespace

// Wall-clock time throughout: the references spend their time in a child process.
BENCHMARK(OurSummary)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK_CAPTURE(Reference, Exiv2, "exiv2", {"-pa"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK_CAPTURE(Reference, ExiftoolFast, "exiftool", {"-fast"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    double ourRate = 0.0;
    double exiv2Rate = 0.0;
    for (const auto& [name, rate] : reporter.rates) {
        if (name.rfind("OurSummary", 0) == 0) ourRate = rate;
        if (name.rfind("Reference/Exiv2", 0) == 0) exiv2Rate = rate;
    }
    std::printf("\nSummaries of %zu JPEG files:\n", Files().paths.size());
    for (const auto& [name, rate] : reporter.rates) {
        std::printf("  %-48s %10.0f files/s", name.c_str(), rate);
        if (ourRate > 0 && rate > 0 && name.rfind("OurSummary", 0) != 0)
            std::printf("   CExifInfo is %.1fx faster", ourRate / rate);
        std::printf("\n");
    }
    bench::Goals goals;
    if (ourRate > 0 && exiv2Rate > 0) {
        // Times are inverse rates: our time over exiv2's.
        const double ratio = exiv2Rate / ourRate;
        std::printf("  time of the summary as a share of exiv2 -pa: %.3f (goal <= %.1f)\n", ratio,
                    kGoalRatio);
        goals.Check(ratio <= kGoalRatio, "the summary takes more than 0.2 times exiv2 -pa");
    } else {
        goals.Check(false, "the ratio to exiv2 -pa could not be measured");
    }
    return goals.ExitStatus();
}
