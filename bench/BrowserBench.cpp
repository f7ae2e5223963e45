// The image browser over a folder of camera pictures (12 MP JPEGs with EXIF thumbnails), as the
// user meets it: a set-up browser window (offscreen) opens the folder and the thumbnail pass
// fills the grid, with the default settings and a catalogue of its own.
//
// (1) From opening the folder until every thumbnail is in the grid (every picture's item ready
//     and the pass ended), with an empty catalogue and again with a full one (browsing away and
//     back), against vipsthumbnail -s 256 over the same files in the same run; and, beyond
//     the default settings, once more with an empty catalogue decoding every picture instead
//     of taking its EXIF thumbnail.
// (2) Resident memory with many items in the grid, after the pass ended and after scrolling
//     the grid from top to bottom, in a process of its own so that nothing of (1) is counted.
// (3) The longest time the UI thread did not turn its event loop from the opening call until
//     the passes of (1) ended, measured by a 5 ms timer. The program exits with 1 when it is
//     over 50 ms: run it on a quiet machine, since a loaded one delays every thread.
//
//   BrowserBench [files] [items]   (defaults 1000 and 10000: (1) and (3) over a folder of files
//                                   pictures, (2) over a folder of items, left out for 0 items;
//                                   the pictures are made once and kept in bench-cache/ beside
//                                   the build's bin folder; the folder of items holds the
//                                   pictures linked under other names)
//   BrowserBench --memory <items> <files>   (benchmark (2) alone)
//   BrowserBench --grid [items] [files]   (defaults 10000 and 1000: the thumbnail grid alone
//                                          over the folder of items of (2), without window,
//                                          catalogue or pass: resident memory, the longest
//                                          time between event-loop turns while its
//                                          LoadThumbnail runs on another thread, Arrange over
//                                          every item and the longest screenful paint)
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchThumbnails.h"
#include "framework/QvApp.h"
#include "main/browser/tests/FakeImageBrowser.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageStrip.h"
#include "main/browser/ui/ImageView.h"
#include "main/core/ui/MessageBox.h"
#include "platform/Paths.h"
#include "platform/Resources.h"
#include "bench/BenchGoal.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kMiB = 1024.0 * 1024.0;
// The longest a pass may take before the benchmark gives up on it.
constexpr auto kPassLimit = std::chrono::minutes(30);
// The longest the UI thread may go without turning its event loop.
constexpr double kGapGoalMs = 50;

// A folder of count camera pictures with no subfolder: the card's pictures hard-linked (copied
// where linking fails) under the names IMG_00001.JPG ..., the card's pictures used again in
// turn when count is larger; tag tells folders of the same pictures apart. Made once and kept
// in the cache.
std::string CachedFlatFolder(const std::string& cache, const std::vector<std::string>& card,
                             int count, const std::string& tag = std::string())
{
    const std::string folder =
        cache + "/browser-" + std::to_string(count) + "-of-" + std::to_string(card.size()) + tag;
    // The mark of completion lies beside the folder: inside it the browser would show it.
    const std::string complete = folder + ".complete";
    if (fs::exists(complete)) return folder + "/";
    std::printf("linking %d pictures into %s ...\n", count, folder.c_str());
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%05d.JPG", i + 1);
        const std::string& source = card[size_t(i) % card.size()];
        std::error_code error;
        fs::create_hard_link(source, folder + name, error);
        if (error) fs::copy_file(source, folder + name);
    }
    std::ofstream(complete) << count;
    return folder + "/";
}

// A value of /proc/self/status in bytes ("VmRSS", "VmHWM"); -1 when it cannot be read.
double ProcessStatusBytes(const char* name)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(name) + ":";
    while (std::getline(status, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::atof(line.c_str() + key.size()) * 1024;
    return -1;
}

// The private settings, catalogue and desktop folders of a run in work.
void UsePrivateWorld(const std::string& work)
{
    fs::remove_all(work);
    fs::create_directories(work + "/machine-registry");
    fs::create_directories(work + "/home/.cache");
    bench::UsePrivateHome(work);
    setenv("XDG_CACHE_HOME", (work + "/home/.cache").c_str(), 1);
    setenv("LUMBRA_MACHINE_REGISTRY", (work + "/machine-registry").c_str(), 1);
    fs::create_directories(work + "/runtime");
    fs::permissions(work + "/runtime", fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", (work + "/runtime").c_str(), 1);
    // The windows are drawn offscreen, as the tests draw them.
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// The browser as the program makes it, set up from the built English library, shown at a
// common window size. Null when it could not be set up.
CImageBrowser* MakeBrowser()
{
    std::string error;
    const std::string library = platform::ShareFolder() + "/lumbra.English.res";
    auto english = platform::ResourceModule::Load(library, &error);
    if (!english) {
        std::fprintf(stderr, "cannot load %s: %s\n", library.c_str(), error.c_str());
        return nullptr;
    }
    platform::SetCurrentResources(std::move(english));
    CreateImageBrowser(true);
    CImageBrowser* browser = GetImageBrowser();
    if (!browser || !browser->IsSetUp() || !browser->CurrentView() || !browser->Strip()) {
        std::fprintf(stderr, "the browser could not be set up\n");
        return nullptr;
    }
    browser->setEnabled(true);
    browser->setGeometry(0, 0, 1280, 900);
    browser->show();
    QCoreApplication::processEvents();
    return browser;
}

// One opening of a folder, timed.
struct PassResult
{
    double seconds = 0;       // from calling BrowseFolder until the grid was complete
    double openSeconds = 0;   // the BrowseFolder call itself (listing, on the UI thread)
    double longestGapMs = 0;  // the longest time between event-loop turns from the call on
    // The gaps longer than the goal, each ending at (seconds after the call, milliseconds long,
    // the pass still running then).
    struct SlowTurn
    {
        double at;
        double ms;
        bool running;
    };
    std::vector<SlowTurn> slowTurns;
    int pictures = 0;  // picture items in the grid
    int ready = 0;     // of them ready with a thumbnail
    bool finished = false;
};

PassResult TimePass(CImageBrowser& browser, const std::string& folder)
{
    PassResult result;
    CImageView* view = browser.CurrentView();
    const auto complete = [&] {
        if (view->m_bThumbnailsRunning) return false;
        int pictures = 0, ready = 0;
        {
            const auto lock = browser.Thumbnails().Hold();
            for (const auto& item : browser.Thumbnails().ItemsLocked()) {
                if (item->m_kind != CThumbnail::kImage) continue;
                ++pictures;
                ready += item->m_ready && !item->m_problem ? 1 : 0;
            }
        }
        result.pictures = pictures;
        result.ready = ready;
        return ready == pictures;
    };

    // The timer runs from the opening call on: a listing that turns the event loop shows its
    // turns, one that does not shows as one long gap.
    QEventLoop loop;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    bool opened = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        const Clock::time_point now = Clock::now();
        const double gapMs = bench::Seconds(now - last) * 1e3;
        last = now;
        result.longestGapMs = std::max(result.longestGapMs, gapMs);
        if (gapMs > kGapGoalMs)
            result.slowTurns.push_back(
                {bench::Seconds(now - start), gapMs, bool(view->m_bThumbnailsRunning)});
        if (!opened) return;
        if (complete()) {
            result.finished = true;
            result.seconds = bench::Seconds(now - start);
            loop.quit();
        } else if (now - start > kPassLimit) {
            loop.quit();
        }
    });
    tick.start();
    browser.BrowseFolder(folder, false, std::string());
    opened = true;
    result.openSeconds = bench::Seconds(Clock::now() - start);
    loop.exec();
    tick.stop();
    return result;
}

// The longest gap of a pass and where the gaps over the goal fell.
std::string GapText(const PassResult& pass)
{
    char text[200];
    std::snprintf(text, sizeof text, "longest %.1f ms, %zu over %.0f ms", pass.longestGapMs,
                  pass.slowTurns.size(), kGapGoalMs);
    std::string result = text;
    for (const PassResult::SlowTurn& turn : pass.slowTurns) {
        std::snprintf(text, sizeof text, "%s%.0f ms ending %.2f s after the opening call (%s)",
                      &turn == &pass.slowTurns.front() ? ": " : ", ", turn.ms, turn.at,
                      turn.running ? "pass running" : "pass ended");
        result += text;
    }
    return result;
}

// Says what went wrong with a pass; true when it was complete.
bool CheckPass(const PassResult& pass, int expected, const char* what)
{
    if (pass.finished && pass.pictures == expected && pass.ready == expected) return true;
    std::fprintf(stderr, "%s: %s, %d of %d pictures in the grid, %d ready\n", what,
                 pass.finished ? "ended" : "did not end", pass.pictures, expected, pass.ready);
    return false;
}

// Every question is answered with Cancel and said on stderr: nobody is there to answer.
MessageBoxResponse Unanswered(const MessageBoxRequest& request)
{
    std::fprintf(stderr, "the browser asked: %s\n", request.text.c_str());
    return MessageBoxResponse{IDCANCEL, false};
}

// Benchmark (2) in this process: the folder of items, the pass, then scrolling.
int RunMemory(int argc, char** argv, int items, int files)
{
    const std::string cache = bench::CacheFolder();
    const std::vector<std::string> card = bench::CachedCameraCard(cache, files);
    const std::string folder = CachedFlatFolder(cache, card, items);
    const std::string work = cache + "/browser-memory-work";
    UsePrivateWorld(work);

    QApplication qtApp(argc, argv);
    CqvApp app;
    app.SetAppName("lumbra");
    if (!app.InitApp("")) return 1;
    const ScopedMessageBoxResponder unanswered(Unanswered);
    const double before = ProcessStatusBytes("VmRSS");
    CImageBrowser* browser = MakeBrowser();
    if (!browser) return 1;
    const double setUp = ProcessStatusBytes("VmRSS");

    const PassResult pass = TimePass(*browser, folder);
    if (!CheckPass(pass, items, "(2) the pass over the folder of items")) return 1;
    const double afterPass = ProcessStatusBytes("VmRSS");

    // Top to bottom a page at a time, each page drawn before the next.
    CImageStrip* strip = browser->Strip();
    QScrollBar* bar = strip->GetScrollBar();
    const int step = std::max(1, bar ? bar->pageStep() : strip->height());
    const int end = bar ? bar->maximum() : 0;
    double longestPageMs = 0;
    int pages = 0;
    const Clock::time_point scrollStart = Clock::now();
    for (int position = 0;; position = std::min(end, position + step)) {
        const Clock::time_point pageStart = Clock::now();
        strip->ScrollTo(position);
        strip->repaint();
        QCoreApplication::processEvents();
        longestPageMs = std::max(longestPageMs, bench::Seconds(Clock::now() - pageStart) * 1e3);
        ++pages;
        if (position >= end) break;
    }
    const double scrollSeconds = bench::Seconds(Clock::now() - scrollStart);
    const double afterScroll = ProcessStatusBytes("VmRSS");
    const double peak = ProcessStatusBytes("VmHWM");

    std::printf("\n(2) %d pictures in the grid (%d files of 4000 x 3000 under %d names):\n", items,
                files, items);
    std::printf("  pass %.1f s (%.2f ms per picture), opening call %.0f ms\n", pass.seconds,
                pass.seconds * 1e3 / items, pass.openSeconds * 1e3);
    std::printf("  time between event-loop turns from the opening call on (goal <= %.0f ms): %s\n",
                kGapGoalMs, GapText(pass).c_str());
    std::printf(
        "  VmRSS: %.0f MiB at start, %.0f MiB set up, %.0f MiB after the pass, %.0f MiB "
        "after scrolling %d pages (%.1f s, longest page %.0f ms); peak VmHWM %.0f MiB "
        "(goal < 1024 MiB)\n",
        before / kMiB, setUp / kMiB, afterPass / kMiB, afterScroll / kMiB, pages, scrollSeconds,
        longestPageMs, peak / kMiB);
    std::printf("  thumbnails kept %zu, kept decoded %zu (capacity %zu)\n",
                strip->GetKeptThumbnailCount(), strip->GetDecodedThumbnailCount(),
                strip->GetDecodedThumbnailCapacity());
    std::fflush(stdout);

    browser->OnClose();
    CloseImageBrowser();
    fs::remove_all(work);
    bench::Goals goals;
    goals.Check(pass.longestGapMs <= kGapGoalMs, "(2) an event-loop turn came later than 50 ms");
    goals.Check(peak < 1024 * kMiB, "(2) peak VmHWM of 1 GiB or more");
    return goals.ExitStatus();
}

// Runs this program again for benchmark (2), so that its memory is counted from a fresh start.
int SpawnMemory(int items, int files)
{
    std::fflush(stdout);
    std::string self = fs::canonical("/proc/self/exe").string();
    std::string flag = "--memory", itemsText = std::to_string(items),
                filesText = std::to_string(files);
    char* arguments[] = {self.data(), flag.data(), itemsText.data(), filesText.data(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, environ) != 0) return 1;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// The grid's own share, without the window, its catalogue or its thumbnail pass: a thumbnail
// grid alone over the folder of items, its LoadThumbnail run for each item on a thread of its
// own while the UI thread paints and scrolls now and then; then scrolled a screenful at a time.
int RunGrid(int argc, char** argv, int items, int files)
{
    const std::string cache = bench::CacheFolder();
    const std::vector<std::string> card = bench::CachedCameraCard(cache, files);
    const std::string folder = CachedFlatFolder(cache, card, items);
    bench::WarmUp(card);

    // Drawn offscreen, as the tests draw it.
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qtApp(argc, argv);
    const double before = ProcessStatusBytes("VmRSS");
    CFakeImageBrowser browser;
    browser.folder = folder;
    CImageStrip strip(&browser.list);
    strip.SetBrowser(&browser);
    strip.resize(1280, 900);
    strip.show();
    for (const std::string& name : bench::ListPictures(folder)) browser.list.Add(name, false);
    Clock::time_point start = Clock::now();
    strip.Arrange(true);
    const double arrangeMs = bench::Seconds(Clock::now() - start) * 1e3;

    // The pass on a thread; the UI thread keeps painting and scrolls every 20 turns.
    std::atomic<bool> done{false};
    start = Clock::now();
    std::thread pass([&] {
        for (const auto& item : browser.list.Snapshot())
            strip.LoadThumbnail(item->m_path, nullptr, false);
        done = true;
    });
    double longestGapMs = 0;
    Clock::time_point last = Clock::now();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(5);
    int ticks = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        longestGapMs = std::max(longestGapMs, bench::Seconds(now - last) * 1e3);
        last = now;
        if (++ticks % 20 == 0) {
            strip.ScrollTo((ticks / 20) * 997 % std::max(1, strip.GetScrollBar()->maximum()));
            strip.update();
        }
        if (done) QCoreApplication::quit();
    });
    tick.start();
    QCoreApplication::exec();
    pass.join();
    const double passSeconds = bench::Seconds(Clock::now() - start);
    strip.Arrange(true);
    QCoreApplication::processEvents();
    const double afterPass = ProcessStatusBytes("VmRSS");

    // Top to bottom a screenful at a time, each drawn before the next.
    const int end = strip.GetScrollBar()->maximum();
    double longestPaintMs = 0;
    for (int position = 0; position <= end; position += strip.height()) {
        const Clock::time_point paint = Clock::now();
        strip.ScrollTo(position);
        (void)strip.grab();
        longestPaintMs = std::max(longestPaintMs, bench::Seconds(Clock::now() - paint) * 1e3);
    }
    const double afterScroll = ProcessStatusBytes("VmRSS");
    const double peak = ProcessStatusBytes("VmHWM");
    start = Clock::now();
    strip.Arrange(true);
    const double rearrangeMs = bench::Seconds(Clock::now() - start) * 1e3;

    std::printf(
        "\nthe grid alone, %d items (%d files of 4000 x 3000 under %d names), 1280 x 900:\n", items,
        std::min(items, files), items);
    std::printf("  pass %.1f s; longest time between event-loop turns %.1f ms (goal <= %.0f ms)\n",
                passSeconds, longestGapMs, kGapGoalMs);
    std::printf(
        "  Arrange over every item %.0f ms, again %.0f ms; longest screenful paint while "
        "scrolling %.0f ms\n",
        arrangeMs, rearrangeMs, longestPaintMs);
    std::printf("  thumbnails kept %zu, kept decoded %zu (capacity %zu)\n",
                strip.GetKeptThumbnailCount(), strip.GetDecodedThumbnailCount(),
                strip.GetDecodedThumbnailCapacity());
    std::printf(
        "  VmRSS: %.0f MiB at start, %.0f MiB after the pass, %.0f MiB after scrolling; peak "
        "VmHWM %.0f MiB (goal < 1024 MiB)\n",
        before / kMiB, afterPass / kMiB, afterScroll / kMiB, peak / kMiB);
    bench::Goals goals;
    goals.Check(longestGapMs <= kGapGoalMs, "the grid: an event-loop turn came later than 50 ms");
    goals.Check(peak < 1024 * kMiB, "the grid: peak VmHWM of 1 GiB or more");
    return goals.ExitStatus();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--memory") == 0) {
        const int items = argc > 2 ? std::atoi(argv[2]) : 10000;
        const int files = argc > 3 ? std::atoi(argv[3]) : 1000;
        if (items <= 0 || files <= 0) return 2;
        return RunMemory(argc, argv, items, files);
    }
    if (argc > 1 && std::strcmp(argv[1], "--grid") == 0) {
        const int items = argc > 2 ? std::atoi(argv[2]) : 10000;
        const int files = argc > 3 ? std::atoi(argv[3]) : 1000;
        if (items <= 0 || files <= 0) return 2;
        return RunGrid(argc, argv, items, files);
    }
    const int files = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int items = argc > 2 ? std::atoi(argv[2]) : 10000;
    if (files <= 0 || items < 0) {
        std::fprintf(stderr, "usage: BrowserBench [files] [items]\n");
        return 2;
    }

    const std::string cache = bench::CacheFolder();
    const std::vector<std::string> card = bench::CachedCameraCard(cache, files);
    const std::string folder = CachedFlatFolder(cache, card, files);
    // The same pictures under other paths: no catalogue row of the first folder serves them.
    const std::string decodingFolder = CachedFlatFolder(cache, card, files, "-decoding");
    const std::string work = cache + "/browser-work";
    UsePrivateWorld(work);
    fs::create_directories(work + "/away");
    const std::vector<std::string> pictures = bench::ListPictures(folder);
    bench::WarmUp(pictures);

    // Benchmark (2) first, while this process has no window yet; 0 items leave it out.
    const int memory = items > 0 ? SpawnMemory(items, files) : 0;

    const double perVips = bench::RunVips(pictures, work + "/vips") / files;

    QApplication qtApp(argc, argv);
    CqvApp app;
    app.SetAppName("lumbra");
    if (!app.InitApp("")) return 1;
    const ScopedMessageBoxResponder unanswered(Unanswered);
    CImageBrowser* browser = MakeBrowser();
    if (!browser) return 1;

    const PassResult empty = TimePass(*browser, folder);
    if (!CheckPass(empty, files, "(1) the pass with an empty catalogue")) return 1;
    std::vector<double> full;
    std::vector<std::pair<std::string, PassResult>> passes = {{"empty catalogue", empty}};
    for (int round = 0; round < 3; ++round) {
        browser->BrowseFolder(work + "/away/", false, std::string());
        const PassResult again = TimePass(*browser, folder);
        if (!CheckPass(again, files, "(1) the pass with a full catalogue")) return 1;
        full.push_back(again.seconds);
        passes.emplace_back("full catalogue " + std::to_string(round + 1), again);
    }

    // Not the default: every thumbnail decoded from its picture, as without EXIF thumbnails.
    app.WriteProfileBool("Image Browser", "Use Exif Thumbnail", false);
    browser->Strip()->OnOptionsChanged();
    const PassResult decoding = TimePass(*browser, decodingFolder);
    if (!CheckPass(decoding, files, "(1) the pass decoding every picture")) return 1;
    passes.emplace_back("decoding every picture", decoding);

    const double perEmpty = empty.seconds / files;
    const double perDecoding = decoding.seconds / files;
    std::printf("\n(1) %d pictures of 4000 x 3000 with EXIF thumbnails, one folder:\n", files);
    std::printf(
        "  empty catalogue: %.2f s, %.2f ms per picture; vipsthumbnail -s 256: %.2f ms "
        "per picture; ratio %.2f (goal <= 1)\n",
        empty.seconds, perEmpty * 1e3, perVips * 1e3, perEmpty / perVips);
    std::printf(
        "  full catalogue:  best %.3f s, median %.3f s of %zu for the folder (goal < 1 s)\n",
        *std::min_element(full.begin(), full.end()), bench::Median(full), full.size());
    std::printf(
        "  not the default, empty catalogue decoding every picture (Use Exif Thumbnail "
        "off): %.2f s, %.2f ms per picture; ratio to vipsthumbnail %.2f\n",
        decoding.seconds, perDecoding * 1e3, perDecoding / perVips);
    double longestGapMs = 0;
    for (const auto& [what, pass] : passes)
        longestGapMs = std::max(longestGapMs, pass.longestGapMs);
    std::printf(
        "(3) longest time between event-loop turns, opening calls and passes: %.1f ms (goal <= "
        "%.0f ms)\n",
        longestGapMs, kGapGoalMs);
    for (const auto& [what, pass] : passes)
        std::printf("    %s: %s; the opening call (listing on the UI thread) %.0f ms\n",
                    what.c_str(), GapText(pass).c_str(), pass.openSeconds * 1e3);

    browser->OnClose();
    CloseImageBrowser();
    fs::remove_all(work);
    if (memory != 0) std::fprintf(stderr, "benchmark (2) failed (%d)\n", memory);
    bench::Goals goals;
    goals.Check(perEmpty <= perVips, "(1) an empty catalogue slower than vipsthumbnail");
    goals.Check(*std::min_element(full.begin(), full.end()) < 1.0,
                "(1) a folder with a full catalogue took 1 s or more");
    goals.Check(longestGapMs <= kGapGoalMs, "(3) an event-loop turn came later than 50 ms");
    return memory != 0 ? memory : goals.ExitStatus();
}
