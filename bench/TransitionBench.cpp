// Frames per second of the transition engine at 1920 x 1080 (full HD), goal 60: the cross-fade,
// a band effect that copies pieces (18, slide), one that squeezes the whole picture (33), a mask
// wipe (76, from the centre) and a bitmap-free random mask (69). The pictures are real JPEG
// files of the benchmarks' photograph, written and decoded when the program starts; the second
// is the first turned half round, so every pixel differs. Frames are counted between the first
// and the last frame the sink receives, so a mask's making (done before the clock starts) is
// left out, as the engine leaves it out of the duration.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/BenchPhoto.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImage.h"
#include "imaging/transitions/TransitionEngine.h"
#include "bench/BenchGoal.h"
#include "bench/BenchMain.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

struct Pictures
{
    Pictures()
    {
        const std::string jpeg = bench::EncodeScene(kWidth, kHeight, 90);
        if (jpeg.empty()) std::abort();
        const char* tmp = std::getenv("TMPDIR");
        std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/transitionbenchXXXXXX.jpg";
        const int fd = mkstemps(path.data(), 4);
        if (fd < 0) std::abort();
        FILE* file = fdopen(fd, "wb");
        if (!file || std::fwrite(jpeg.data(), 1, jpeg.size(), file) != jpeg.size()) std::abort();
        std::fclose(file);
        CqvImageLoader loader;
        from = loader.Load(path);
        std::remove(path.c_str());
        if (!from || from->PixelFormat() != 3) std::abort();
        to = from->Rotate(QV_ROTATE_180);
        if (!to) std::abort();
    }
    std::unique_ptr<CqvImage> from, to;
};

const Pictures& Photos()
{
    static const Pictures pictures;
    return pictures;
}

// Touches each frame as a viewer's sink would before handing it on, and times the loop.
class TimingSink : public ITransitionSink
{
public:
    void ShowFrame(const QImage& frame, const QRect&, const TransitionFrame& info) override
    {
        benchmark::DoNotOptimize(frame.constScanLine(frame.height() / 2)[0]);
        if (info.final) return;
        const auto now = std::chrono::steady_clock::now();
        if (info.index == 0) first = now;
        last = now;
        ++frames;
    }
    std::chrono::steady_clock::time_point first, last;
    int frames = 0;
};

constexpr double kGoalFps = 60;
bench::Goals g_goals;

void Transition(benchmark::State& state, int effect)
{
    const Pictures& p = Photos();
    double seconds = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        TimingSink sink;
        // Duration 0: a fixed number of frames (31, or 30 for the cross-fade), each as fast as
        // it can be made.
        PlayTransition(&sink, 0, 0, kWidth, kHeight, p.from.get(), p.to.get(), effect, 0.0f,
                       nullptr, nullptr);
        seconds += std::chrono::duration<double>(sink.last - sink.first).count();
        frames += sink.frames - 1;  // intervals between the first and the last frame
    }
    const double fps = seconds > 0 ? double(frames) / seconds : 0.0;
    state.counters["fps"] = fps;
    state.counters["goal"] = kGoalFps;
    g_goals.Latest("effect " + std::to_string(effect) + " below 60 frames per second",
                   fps >= kGoalFps);
}

}  // namespace

BENCHMARK_CAPTURE(Transition, CrossFade, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Transition, BandSlide18, 18)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Transition, BandSqueeze33, 33)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Transition, MaskCentre76, 76)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Transition, MaskNoise69, 69)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::RunBenchmarks(argc, argv, g_goals); }
