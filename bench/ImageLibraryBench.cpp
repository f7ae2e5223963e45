// The image library against the reference tools on a 24-megapixel photograph (6000 x 4000,
// written with libjpeg when the program starts): 160-pixel thumbnails (our DCT-scaled decode,
// our full decode and resize, vipsthumbnail), full decode (ours, djpeg) and the lossless
// quarter turn (ours, jpegtran -rotate 90), the last also of the same photograph as a camera
// file (EXIF with a 160 x 120 thumbnail) the way the viewer and the browser turn it, whose goal
// is at most 1.1 times jpegtran -rotate 90 -copy all. Each comparison runs both sides in every
// iteration and reports their mean times and ours / reference as "ratio" (below 1: ours is faster).
// The tools run as one process per file, as a user would run them, so their times include
// starting the process and writing the result; a tool that is not installed skips its
// comparison (packages libjpeg-turbo-progs and libvips-tools).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <jpeglib.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchGoal.h"
#include "bench/BenchMain.h"
#include "bench/BenchPhoto.h"
#include "imaging/image/QvImage.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/jpeg/QvJpegLossless.h"
#include "imaging/jpeg/QvJpegTransform.h"
#include "testsupport/ExifDateSegment.h"

extern char** environ;

namespace {

constexpr int kWidth = bench::kPhotoWidth, kHeight = bench::kPhotoHeight, kThumb = 160;
// The most our turn of a camera file may take, as a multiple of jpegtran's.
constexpr double kTurnGoal = 1.1;

bench::Goals g_goals;

// A private folder holding the photograph and the tools' outputs, removed at exit.
struct WorkFolder
{
    WorkFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/imagelibbenchXXXXXX";
        if (!mkdtemp(dir.data())) std::abort();
        photo = dir + "/photo.jpg";
        FILE* file = std::fopen(photo.c_str(), "wb");
        if (!file) std::abort();
        if (!bench::WritePhoto(file)) std::abort();
        std::fclose(file);
    }
    ~WorkFolder()
    {
        for (const char* name :
             {"photo.jpg", "turned.jpg", "ours.jpg", "thumb.jpg", "camera.jpg", "camera-ours.jpg"})
            std::remove((dir + "/" + name).c_str());
        rmdir(dir.c_str());
    }
    std::string Path(const char* name) const { return dir + "/" + name; }

    std::string dir;
    std::string photo;
};

const WorkFolder& Work()
{
    static const WorkFolder work;
    return work;
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

enum class RunResult
{
    Ok,
    Missing,
    Failed,
};

// Runs the program (looked up on PATH) with the arguments, its standard output discarded; no
// shell is involved.
RunResult RunTool(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return RunResult::Missing;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return RunResult::Failed;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) return RunResult::Missing;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? RunResult::Ok : RunResult::Failed;
}

double Milliseconds(const std::function<bool()>& work, bool& ok)
{
    const auto start = std::chrono::steady_clock::now();
    ok = work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// Runs ours and the reference once per iteration and reports both and their ratio. A reference
// tool that is missing skips the comparison. prepare runs untimed before ours.
void Compare(benchmark::State& state, const std::function<bool()>& ours,
             const std::vector<std::string>& referenceTool,
             const std::function<bool()>& referenceInProcess = {},
             const std::function<void()>& prepare = {})
{
    Work();
    double oursTotal = 0, referenceTotal = 0;
    for (auto _ : state) {
        if (prepare) {
            state.PauseTiming();
            prepare();
            state.ResumeTiming();
        }
        bool ok = false;
        oursTotal += Milliseconds(ours, ok);
        if (!ok) {
            state.SkipWithError("our side failed");
            return;
        }
        RunResult result = RunResult::Ok;
        referenceTotal += Milliseconds(
            [&] {
                if (referenceInProcess) return referenceInProcess();
                result = RunTool(referenceTool);
                return result == RunResult::Ok;
            },
            ok);
        if (result == RunResult::Missing) {
            state.SkipWithError((referenceTool[0] + " is not installed").c_str());
            return;
        }
        if (!ok) {
            state.SkipWithError("reference failed");
            return;
        }
    }
    const double n = double(state.iterations());
    state.counters["ours_ms"] = oursTotal / n;
    state.counters["reference_ms"] = referenceTotal / n;
    state.counters["ratio"] = referenceTotal > 0 ? oursTotal / referenceTotal : 0;
}

// The ratio Compare reported for the state, 0 when it measured nothing.
double Ratio(const benchmark::State& state)
{
    const auto found = state.counters.find("ratio");
    return found == state.counters.end() ? 0 : double(found->second);
}

// A 160-pixel thumbnail, fitted as our thumbnail lists fit it (box filter, no enlarging).
bool Thumbnail(CqvImageLoader& loader, int sizeHint)
{
    std::unique_ptr<CqvImage> decoded(loader.Load(Work().photo, false, sizeHint));
    if (!decoded) return false;
    std::unique_ptr<CqvImage> thumb(decoded->FitInto(kThumb, false, QV_RESIZE_BOX));
    if (!thumb || std::max(thumb->width, thumb->height) != kThumb) return false;
    benchmark::DoNotOptimize(thumb->GetBits());
    return true;
}

std::vector<std::string> VipsArgs()
{
    return {"vipsthumbnail",          "-s",        std::to_string(kThumb), "-o",
            Work().Path("thumb.jpg"), Work().photo};
}

void ThumbnailScaledVsVips(benchmark::State& state)
{
    CqvImageLoader loader;
    Compare(
        state, [&] { return Thumbnail(loader, kThumb); }, VipsArgs());
}

void ThumbnailFullResizeVsVips(benchmark::State& state)
{
    CqvImageLoader loader;
    Compare(
        state, [&] { return Thumbnail(loader, 0); }, VipsArgs());
}

// The scaled path against our own full decode and resize, both in this process.
void ThumbnailScaledVsFullResize(benchmark::State& state)
{
    CqvImageLoader loader;
    Compare(
        state, [&] { return Thumbnail(loader, kThumb); }, {"ours"},
        [&] { return Thumbnail(loader, 0); });
}

void FullDecodeVsDjpeg(benchmark::State& state)
{
    CqvImageLoader loader;
    Compare(state,
            [&] {
                std::unique_ptr<CqvImage> image(loader.Load(Work().photo, false, 0));
                if (!image || image->width != kWidth) return false;
                benchmark::DoNotOptimize(image->GetBits());
                return true;
            },
            {"djpeg", "-outfile", "/dev/null", Work().photo});
}

// Our file transform (read, turn, write the new file, replace) against jpegtran writing its
// turned copy; the copy we turn is restored outside the timing.
void RotateFileVsJpegtran(benchmark::State& state)
{
    const std::vector<uint8_t> photo = ReadFile(Work().photo);
    const std::string ours = Work().Path("ours.jpg");
    Compare(
        state, [&] { return TransformJpegFile(ours, QV_JXFORM_ROT_90); },
        {"jpegtran", "-rotate", "90", "-outfile", Work().Path("turned.jpg"), Work().photo}, {},
        [&] {
            std::ofstream(ours, std::ios::binary)
                .write(reinterpret_cast<const char*>(photo.data()), std::streamsize(photo.size()));
        });
}

// The turn on data already in memory, without file traffic, against the same jpegtran run.
void RotateInMemoryVsJpegtran(benchmark::State& state)
{
    const std::vector<uint8_t> photo = ReadFile(Work().photo);
    std::vector<uint8_t> out;
    CqvJpegTransformRequest request;
    request.transform = QV_JXFORM_ROT_90;
    Compare(state, [&] { return TransformJpegData(photo, request, out); },
            {"jpegtran", "-rotate", "90", "-outfile", Work().Path("turned.jpg"), Work().photo});
}

// The photograph as a camera writes it: an EXIF block with the shooting date and a 160 x 120
// thumbnail right after SOI.
std::vector<uint8_t> CameraPhoto()
{
    const std::vector<uint8_t> photo = ReadFile(Work().photo);
    const std::string exif =
        testsupport::ExifDateSegment("2024:05:01 10:00:00", bench::EncodeScene(kThumb, 120, 75));
    std::vector<uint8_t> camera;
    camera.reserve(photo.size() + exif.size());
    camera.insert(camera.end(), photo.begin(), photo.begin() + 2);
    camera.insert(camera.end(), exif.begin(), exif.end());
    camera.insert(camera.end(), photo.begin() + 2, photo.end());
    return camera;
}

// The viewer's and the browser's turn of a camera file (RotateImageFiles: the coefficients, the
// EXIF thumbnail turned with them, the file replaced and its times kept) against jpegtran
// writing its turned copy with every marker; the copy we turn is restored outside the timing.
void TurnCameraFileVsJpegtran(benchmark::State& state)
{
    const std::vector<uint8_t> camera = CameraPhoto();
    const std::string source = Work().Path("camera.jpg"), ours = Work().Path("camera-ours.jpg");
    auto write = [&](const std::string& path) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(camera.data()), std::streamsize(camera.size()));
    };
    write(source);
    Compare(
        state, [&] { return RotateImageFiles({ours}, QV_ROTATE_90, nullptr, 0); },
        {"jpegtran", "-rotate", "90", "-copy", "all", "-outfile", Work().Path("turned.jpg"),
         source},
        {}, [&] { write(ours); });
    const double ratio = Ratio(state);
    g_goals.Latest("turning a camera file slower than 1.1 x jpegtran",
                   ratio > 0 && ratio <= kTurnGoal);
}

}  // namespace

BENCHMARK(ThumbnailScaledVsVips)->Unit(benchmark::kMillisecond);
BENCHMARK(ThumbnailFullResizeVsVips)->Unit(benchmark::kMillisecond);
BENCHMARK(ThumbnailScaledVsFullResize)->Unit(benchmark::kMillisecond);
BENCHMARK(FullDecodeVsDjpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(RotateFileVsJpegtran)->Unit(benchmark::kMillisecond);
BENCHMARK(RotateInMemoryVsJpegtran)->Unit(benchmark::kMillisecond);
BENCHMARK(TurnCameraFileVsJpegtran)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv, g_goals); }
