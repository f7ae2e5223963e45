// Frames per second of the OpenGL transition effects at 1920 x 1080 (goal: 60), as the viewer
// plays them: two decoded photographs, a two-second transition on a worker thread after the
// surface was prepared on the user-interface thread, every frame read back and handed to a
// sink that keeps it (as the viewer's sink hands it on to the window). The rate counts every
// frame from the first to the last, the texture upload excluded (the clock takes it from the
// duration).
//
// It needs a display with OpenGL; without a window system use Xvfb (Mesa renders):
//   QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" ./bin/GlTransitionBench
// Effects other than 91 and 95: --benchmark_filter=, e.g. GlTransition/100.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "bench/BenchPhoto.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImage.h"
#include "imaging/transitions/GlTransitions.h"
#include "bench/BenchGoal.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;

// The test photograph at screen size, written as a JPEG and decoded by our loader; the new
// picture is its negative, so that the two differ everywhere.
struct Pictures
{
    std::unique_ptr<CqvImage> from, to;
};

const Pictures& Photos()
{
    static const Pictures pictures = [] {
        Pictures p;
        const std::string jpeg = bench::EncodeScene(kWidth, kHeight, 90);
        const std::string path =
            std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
            "/lumbra-gl-bench.jpg";
        if (FILE* file = std::fopen(path.c_str(), "wb")) {
            std::fwrite(jpeg.data(), 1, jpeg.size(), file);
            std::fclose(file);
        }
        CqvImageLoader loader;
        p.from = loader.Load(path);
        std::remove(path.c_str());
        if (p.from) {
            p.to = p.from->Clone();
            if (p.to) p.to->Invert();
        }
        return p;
    }();
    return pictures;
}

class KeepingSink : public ITransitionSink
{
public:
    void ShowFrame(const QImage& frame, const QRect&, const TransitionFrame& info) override
    {
        // The viewer's sink keeps a shared copy for the window: the next frame then writes
        // into fresh memory.
        m_kept = frame;
        if (info.index == 0) m_first = std::chrono::steady_clock::now();
        m_last = std::chrono::steady_clock::now();
        ++frames;
    }
    double Seconds() const { return std::chrono::duration<double>(m_last - m_first).count(); }
    int frames = 0;

private:
    QImage m_kept;
    std::chrono::steady_clock::time_point m_first, m_last;
};

bench::Goals g_goals;

void GlTransition(benchmark::State& state)
{
    const Pictures& photos = Photos();
    if (!photos.from || !photos.to) {
        state.SkipWithError("the test photograph could not be made or decoded");
        return;
    }
    if (!CglArea(QSize(8, 8)).IsValid()) {
        state.SkipWithError("no OpenGL context: run under xvfb-run with QT_QPA_PLATFORM=xcb");
        return;
    }
    const int effect = int(state.range(0));
    double frames = 0.0, seconds = 0.0;
    for (auto _ : state) {
        KeepingSink sink;
        std::thread worker([&] {
            (void)PlayGlTransition(&sink, QRect(0, 0, kWidth, kHeight), photos.from.get(),
                                   photos.to.get(), effect, 2.0f, nullptr, nullptr);
        });
        worker.join();
        // The first frame opens the interval: n frames span n - 1 frame times.
        frames += sink.frames - 1;
        seconds += sink.Seconds();
    }
    const double fps = seconds > 0.0 ? frames / seconds : 0.0;
    state.counters["fps"] = fps;
    g_goals.Latest("effect " + std::to_string(effect) + " below 60 frames per second", fps >= 60.0);
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}

BENCHMARK(GlTransition)
    ->Arg(91)
    ->Arg(95)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(GlTransition)
    ->Arg(92)
    ->Arg(93)
    ->Arg(94)
    ->Arg(96)
    ->Arg(97)
    ->Arg(98)
    ->Arg(99)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // The surface must be made here, on the user-interface thread; the transitions run on
    // workers as in the viewer.
    PrepareGlTransitions();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_goals.ExitStatus();
}
