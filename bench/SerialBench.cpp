// The serial camera download against the line it runs on: a few real camera JPEGs on the
// simulated serial camera are listed and copied by the serial back-end at 115200 bits per
// second. The camera sends at the line's pace (10 bits a byte, as a real line would), so the
// line carries at most 11520 bytes a second; the counters give the bytes of pictures per second
// and their ratio to that ceiling (what the protocol's packets, acknowledgements and pauses
// leave of the line). A second run without the pacing shows what the protocol costs alone.
//
//   SerialBench [benchmark options]
//
// Settings go to a private folder, never to the user's own.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchCard.h"
#include "framework/QvApp.h"
#include "main/download/TransfererSI.h"
#include "main/download/serial/CameraFolders.h"
#include "testsupport/FixturePaths.h"
#include "testsupport/SerialCameraModel.h"
#include "testsupport/SerialCameraSim.h"

namespace fs = std::filesystem;

namespace {

constexpr double kLineBytesPerSecond = 115200.0 / 10.0;

std::vector<uint8_t> ReadFixture(const std::string& name)
{
    std::ifstream in(testsupport::FixturePath(name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::string g_work;

void SerialDownload(benchmark::State& state)
{
    const bool paced = state.range(0) != 0;
    testsupport::SerialCameraModel model;
    size_t total = 0;
    int number = 1;
    for (const char* name : {"ExifTool.jpg", "Canon.jpg", "Nikon.jpg", "Olympus.jpg"}) {
        testsupport::SerialCameraFrame frame;
        char file[32];
        std::snprintf(file, sizeof file, "IMG_%04d.JPG", number++);
        frame.name = file;
        frame.picture = ReadFixture(name);
        frame.shotTime = 1000000000;
        if (frame.picture.empty()) {
            state.SkipWithError("camera fixtures missing");
            return;
        }
        total += frame.picture.size();
        model.AddFrame("/DCIM/100ABCDE", std::move(frame));
    }
    testsupport::SerialCameraSim sim(model);
    if (!sim.Ok()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    sim.SetPaceToLine(paced);
    CqvApp::Current()->WriteProfileString("Camera", "COM1 Device", sim.DevicePath());

    const std::string out = g_work + "/out";
    CTransfererSI backend(1);
    // The copies' own time, for the ratio to the line (the rate counters divide by it too).
    std::chrono::duration<double> copying{0};
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        fs::create_directories(out);
        TransferItemList files;
        if (!backend.ListFiles(files, "")) {
            state.SkipWithError("the camera could not be listed");
            return;
        }
        for (TransferItem& item : files)
            item.destination = out + "/" + fs::path(item.source).filename().string();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!backend.Transfer(nullptr, false, true, files)) {
            state.SkipWithError("the transfer failed");
            return;
        }
        copying += std::chrono::steady_clock::now() - start;
    }
    const double bytes = static_cast<double>(total) * static_cast<double>(state.iterations());
    state.counters["bytes_per_second"] = benchmark::Counter(bytes, benchmark::Counter::kIsRate);
    if (copying.count() > 0)
        state.counters["of_line_speed"] = bytes / copying.count() / kLineBytesPerSecond;
}

BENCHMARK(SerialDownload)
    ->ArgName("paced")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    char folder[] = "/tmp/serial-bench-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    g_work = folder;
    bench::UsePrivateHome(g_work);
    // The camera layer's notes on each picture are for tracing, not for the benchmark's table.
    camera_set_trace_flags(false, true);
    camera_set_trace_sink([](bool, const std::string&) {});

    CqvApp app;
    if (!app.InitApp("")) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(g_work);
    return 0;
}
