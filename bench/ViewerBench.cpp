// The viewer's step to the next picture with 24-megapixel JPEGs (6000 x 4000, quality 90, the
// benchmarks' test photograph), from "next" until the picture is ready to show:
//
//   NextWithPrefetch      the next thread has finished: TakeFor hands its picture over;
//   NextWithoutPrefetch   a full decode through CqvImageLoader and the conversion to 24-bit
//                         colour on the calling thread, as the viewer does without prefetching;
//   PrefetchThreadDecode  how long the next thread takes from Start until its picture is
//                         ready (the least time between two steps that still find it ready);
//   DjpegReference        djpeg decoding the same file to /dev/null, run as a process;
//
// and as the user meets it, the viewer window (drawn offscreen on a 1920 x 1080 screen, default
// settings) from its next-picture command until the new picture is painted (the window grabbed):
//
//   ViewerNextPainted/prefetched  the next thread had finished before the command;
//   ViewerNextPainted/bypassed    the pair was dropped before the command, so the window
//                                 decodes the picture itself.
//
// The photographs and a private home are made when the program starts and removed when it
// ends.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchCard.h"
#include "bench/BenchPhoto.h"
#include "framework/QvApp.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/image/QvImage.h"
#include "imaging/image/QvImageConvert.h"
#include "main/core/ui/MessageBox.h"
#include "main/viewer/ImageCacheThread.h"
#include "main/viewer/ui/ImageViewer.h"
#include "platform/Paths.h"
#include "platform/Resources.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Three copies of the photograph in a fresh folder: the shown picture and its neighbours.
struct PhotoFolder
{
    PhotoFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/viewerbenchXXXXXX";
        if (!mkdtemp(pattern.data())) std::abort();
        folder = pattern;
        const std::string first = folder + "/IMG_0001.JPG";
        FILE* file = std::fopen(first.c_str(), "wb");
        if (!file || !bench::WritePhoto(file)) std::abort();
        std::fclose(file);
        files.push_back(first);
        for (const char* name : {"/IMG_0002.JPG", "/IMG_0003.JPG"}) {
            fs::copy_file(first, folder + name);
            files.push_back(folder + name);
        }
    }
    ~PhotoFolder() { fs::remove_all(folder); }
    std::string folder;
    std::vector<std::string> files;
};

const PhotoFolder& Photos()
{
    static const PhotoFolder photos;
    return photos;
}

ViewerFileSnapshot PhotoList()
{
    return std::make_shared<const std::vector<std::string>>(Photos().files);
}

bool WaitDone(CImageCacheThread* thread)
{
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (thread && !thread->IsDone()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return thread != nullptr;
}

bool IsReady(const CqvImage* picture)
{
    return picture && picture->width == bench::kPhotoWidth &&
           picture->height == bench::kPhotoHeight && picture->PixelFormat() == QV_PIXEL_COLOR8;
}

void NextWithPrefetch(benchmark::State& state)
{
    const ViewerFileSnapshot files = PhotoList();
    auto bad = std::make_shared<CViewerBadFiles>();
    CViewerPrefetch prefetch;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<CqvImage> none;
        prefetch.Prepare(files, bad, 0, "", none, false, true);
        prefetch.Start(false);
        if (!WaitDone(prefetch.NextThread())) {
            state.SkipWithError("the next thread did not finish");
            break;
        }
        state.ResumeTiming();
        std::unique_ptr<CqvImage> picture = prefetch.TakeFor(1);
        state.PauseTiming();
        if (!IsReady(picture.get())) {
            state.SkipWithError("no prefetched picture");
            break;
        }
        picture.reset();
        state.ResumeTiming();
    }
}

void NextWithoutPrefetch(benchmark::State& state)
{
    const std::string& path = Photos().files[1];
    CqvImageLoader loader;
    for (auto _ : state) {
        loader.SetRawSettings(RawDevelopSettings{});
        std::unique_ptr<CqvImage> picture = loader.Load(path);
        if (!picture || !ConvertPixelFormat(&picture, QV_PIXEL_COLOR8) || !IsReady(picture.get())) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(picture->GetBits());
        state.PauseTiming();
        picture.reset();
        state.ResumeTiming();
    }
}

void PrefetchThreadDecode(benchmark::State& state)
{
    const ViewerFileSnapshot files = PhotoList();
    auto bad = std::make_shared<CViewerBadFiles>();
    for (auto _ : state) {
        state.PauseTiming();
        CImageCacheThread thread(CImageCacheThread::Direction::Next, files, bad);
        thread.SetTarget(0);
        state.ResumeTiming();
        thread.Start(false);
        // Polled finely: the poll adds at most a few tens of microseconds.
        while (!thread.IsDone()) std::this_thread::sleep_for(std::chrono::microseconds(20));
        state.PauseTiming();
        if (!IsReady(thread.TakePicture(1).get())) {
            state.SkipWithError("the thread decoded nothing");
            break;
        }
        state.ResumeTiming();
    }
}

void DjpegReference(benchmark::State& state)
{
    const std::string path = Photos().files[1];
    std::vector<std::string> args = {"djpeg", "-outfile", "/dev/null", path};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("djpeg is not installed (libjpeg-turbo-progs)");
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("djpeg failed");
            break;
        }
    }
}

// Runs the event loop until the condition holds; false after the limit.
bool SpinUntil(const std::function<bool()>& condition, std::chrono::seconds limit)
{
    const auto deadline = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The viewer on the photographs, shown and showing the first one; null when it could not be
// made.
CImageViewer* ShownViewer()
{
    static CImageViewer* viewer = [] {
        CreateImageViewer(true);
        CImageViewer* made = GetImageViewer();
        if (!made) return made;
        made->SetFileList(Photos().files, Photos().files[0]);
        made->setEnabled(true);
        made->show();
        if (!SpinUntil([&] { return made->windowHandle() && made->windowHandle()->isExposed(); },
                       std::chrono::seconds(10)) ||
            !made->LoadCurrentPicture(false))
            return static_cast<CImageViewer*>(nullptr);
        return made;
    }();
    return viewer;
}

void ViewerNextPainted(benchmark::State& state, bool prefetched)
{
    CImageViewer* viewer = ShownViewer();
    if (!viewer) {
        state.SkipWithError("the viewer could not show the photograph");
        return;
    }
    // The command (which loads and paints) and the grab of the painted window, apart.
    double commandSeconds = 0, grabSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The pair of the last step finishes in any case; without prefetching it is dropped.
        const bool finished = SpinUntil(
            [&] {
                const CImageCacheThread* next = viewer->m_prefetch.NextThread();
                const CImageCacheThread* previous = viewer->m_prefetch.PreviousThread();
                return (!next || next->IsDone()) && (!previous || previous->IsDone());
            },
            std::chrono::seconds(60));
        if (!finished) {
            state.SkipWithError("the prefetch threads did not finish");
            break;
        }
        if (!prefetched) viewer->m_prefetch.AbandonAll();
        const int before = viewer->CurrentIndex();
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        viewer->RunCommand(ID_VIEWER_NEXT);
        const Clock::time_point commanded = Clock::now();
        const QImage shot = viewer->grab().toImage();
        commandSeconds += bench::Seconds(commanded - start);
        grabSeconds += bench::Seconds(Clock::now() - commanded);

        state.PauseTiming();
        if (viewer->CurrentIndex() == before || !IsReady(viewer->GetShownPicture()) ||
            shot.isNull() || (shot.pixel(shot.width() / 2, shot.height() / 2) & 0xFFFFFF) == 0) {
            state.SkipWithError("the next picture was not shown");
            break;
        }
        state.ResumeTiming();
    }
    const double steps = double(std::max<int64_t>(1, int64_t(state.iterations())));
    state.counters["command_ms"] = commandSeconds * 1e3 / steps;
    state.counters["grab_ms"] = grabSeconds * 1e3 / steps;
    state.counters["screen_width"] = viewer->width();
    state.counters["screen_height"] = viewer->height();
}

// Questions are answered with Cancel: nobody is there to answer.
MessageBoxResponse Unanswered(const MessageBoxRequest& request)
{
    std::fprintf(stderr, "the viewer asked: %s\n", request.text.c_str());
    return MessageBoxResponse{IDCANCEL, false};
}

}  // namespace

// Fixed counts: every step of the prefetch measures waits for a whole decode outside the timing,
// which the library's own choice of iterations (by timed time alone) would repeat for hours.
BENCHMARK(NextWithPrefetch)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(20);
BENCHMARK(NextWithoutPrefetch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(PrefetchThreadDecode)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(DjpegReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK_CAPTURE(ViewerNextPainted, prefetched, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);
BENCHMARK_CAPTURE(ViewerNextPainted, bypassed, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

int main(int argc, char** argv)
{
    // A private home (settings at their defaults) and an offscreen full-HD screen.
    const char* tmp = std::getenv("TMPDIR");
    std::string work = std::string(tmp && *tmp ? tmp : "/tmp") + "/viewerbench-homeXXXXXX";
    if (!mkdtemp(work.data())) return 1;
    bench::UsePrivateHome(work);
    fs::create_directories(work + "/machine-registry");
    setenv("LUMBRA_MACHINE_REGISTRY", (work + "/machine-registry").c_str(), 1);
    fs::create_directories(work + "/runtime");
    fs::permissions(work + "/runtime", fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (work + "/runtime").c_str(), 1);
    if (!std::getenv("QT_QPA_PLATFORM")) {
        const std::string screens = work + "/screens.json";
        FILE* file = std::fopen(screens.c_str(), "w");
        if (!file) return 1;
        std::fputs(
            "{\"screens\": [{\"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": 1920, "
            "\"height\": 1080, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, "
            "\"dpr\": 1}]}\n",
            file);
        std::fclose(file);
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens).c_str(), 1);
    }

    int result = 1;
    {
        QApplication qtApp(argc, argv);
        CqvApp app;
        app.SetAppName("lumbra");
        std::string error;
        const std::string library = platform::ShareFolder() + "/lumbra.English.res";
        auto english = platform::ResourceModule::Load(library, &error);
        if (app.InitApp("") && english) {
            platform::SetCurrentResources(std::move(english));
            const ScopedMessageBoxResponder unanswered(Unanswered);
            benchmark::Initialize(&argc, argv);
            if (!benchmark::ReportUnrecognizedArguments(argc, argv)) {
                benchmark::RunSpecifiedBenchmarks();
                result = 0;
            }
            benchmark::Shutdown();
            CloseImageViewer();
        } else {
            std::fprintf(stderr, "cannot set up the program (%s): %s\n", library.c_str(),
                         error.c_str());
        }
    }
    fs::remove_all(work);
    return result;
}
