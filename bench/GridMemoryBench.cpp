// The thumbnail grid alone with many items: ten thousand names of real camera pictures (4000 x
// 3000 JPEGs with EXIF thumbnails, default settings, no catalogue) built by the grid's own
// LoadThumbnail on a worker thread while the UI thread paints and scrolls, as the thumbnail
// pass does it.
//
// Reports the resident memory after the pass and after scrolling from top to bottom (goal:
// under 1 GB), the thumbnails kept decoded, the longest time the UI thread did not turn its
// event loop during the pass (goal: under 50 ms, measured by a 5 ms timer), the time of
// Arrange over every item (first and again) and the longest paint of a screenful while
// scrolling.
//
//   GridMemoryBench [items] [files]   (defaults 10000 and 100; the pictures are made once and
//                                      kept in bench-cache/, the items are hard links to them)
#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchThumbnails.h"
#include "main/browser/BrowserHost.h"
#include "main/browser/ThumbnailList.h"
#include "main/browser/ui/ImageStrip.h"
#include "main/catalogue/ThumbnailInfo.h"

namespace {

namespace fs = std::filesystem;

// The browser as the grid asks it, without catalogue.
class BenchBrowser : public IImageBrowser
{
public:
    QWidget* Window() override { return nullptr; }
    CThumbnailList& Thumbnails() override { return list; }
    std::string GetCurrentFolder() const override { return folder; }
    int GetShowWhat() const override { return 1; }
    bool GetShowFolders() const override { return true; }
    bool IsOfflineFolder() const override { return false; }
    CThumbnailDatabase& GetCatalogue() override { std::abort(); }
    void BeginCatalogueBatch() override {}
    void EndCatalogueBatch() override {}
    int LoadCachedThumbnail(const std::string&, QImage*, CThumbnailInfo*) override { return 0; }
    bool StoreThumbnail(const std::string&, const QImage*, const CThumbnailInfo*) override
    {
        return false;
    }
    void UpdateStatus(bool) override {}
    void ShowProgress(int) override {}
    void EndProgress() override {}
    int GetSelectedCount() const override { return 0; }
    std::string GetFirstSelectedFile() const override { return {}; }
    std::vector<std::string> GetSelectedFiles() const override { return {}; }
    void ClearSelection(bool) override {}
    void OnSelectionChanged() override {}
    void BrowseFolder(const std::string&, bool, const std::string&) override {}
    void ViewFiles(const std::vector<std::string>&, const std::string&) override {}
    std::string GetViewerFileName() const override { return {}; }
    void ClearPreview() override {}
    void RunCommand(int) override {}
    void SetOpenWithKind(int) override {}
    void OnRenameTyped(const std::string&) override {}
    void SetFolderContext(const std::string&) override {}
    bool ShowFolderMenu(const QPoint&) override { return false; }
    bool IsInCurrentAlbum(const std::string&) const override { return false; }
    void RemoveFromAlbum(const std::vector<std::string>&) override {}
    void RefreshAlbumItem(const std::string&) override {}
    std::vector<std::string> GetAlbumTitles() const override { return {}; }
    bool IsFolderOnClipboard(const std::string&) const override { return false; }
    bool IsClipboardCut() const override { return false; }
    std::vector<std::string> GetClipboardFiles() const override { return {}; }

    CThumbnailList list;
    std::string folder;
};

long ResidentKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
    return -1;
}

// count hard links named item-<n>.jpg to the pictures, made once.
std::vector<std::string> ItemNames(const std::string& cache, const std::vector<std::string>& files,
                                   int count)
{
    const std::string folder =
        cache + "/grid-items-" + std::to_string(count) + "-" + std::to_string(files.size());
    if (!fs::exists(folder + "/complete")) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        for (int i = 0; i < count; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "/item-%05d.jpg", i);
            fs::create_hard_link(files[size_t(i) % files.size()], folder + name);
        }
        std::ofstream(folder + "/complete") << count;
    }
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/item-%05d.jpg", i);
        names.push_back(folder + name);
    }
    return names;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    const int fileCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100;
    const std::string cache = bench::CacheFolder();
    const std::vector<std::string> files = bench::CachedCameraCard(cache, fileCount);
    const std::vector<std::string> names = ItemNames(cache, files, count);
    bench::WarmUp(files);

    QApplication app(argc, argv);
    const long before = ResidentKiB("VmRSS:");
    BenchBrowser browser;
    browser.folder = fs::path(names.front()).parent_path().string() + "/";
    CImageStrip strip(&browser.list);
    strip.SetBrowser(&browser);
    strip.resize(1280, 900);
    strip.show();
    for (const std::string& name : names) browser.list.Add(name, false);
    QElapsedTimer timer;
    timer.start();
    strip.Arrange(true);
    const qint64 arrangeMs = timer.elapsed();

    // The pass on a worker; the UI thread keeps painting and scrolls now and then.
    std::atomic<bool> done{false};
    timer.restart();
    std::thread pass([&] {
        for (const auto& item : browser.list.Snapshot())
            strip.LoadThumbnail(item->m_path, nullptr, false);
        done = true;
    });
    qint64 longestStall = 0;
    QElapsedTimer sinceTick;
    sinceTick.start();
    QTimer tick;
    tick.setInterval(5);
    int ticks = 0;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, sinceTick.restart());
        if (++ticks % 20 == 0) {
            QScrollBar* bar = strip.GetScrollBar();
            strip.ScrollTo((ticks / 20) * 997 % std::max(1, bar->maximum()));
            strip.update();
        }
        if (done) app.quit();
    });
    tick.start();
    app.exec();
    pass.join();
    const qint64 passMs = timer.elapsed();
    strip.Arrange(true);
    QApplication::processEvents();
    const long afterPass = ResidentKiB("VmRSS:");

    // Scroll from top to bottom a screen at a time, painting each.
    QScrollBar* bar = strip.GetScrollBar();
    qint64 longestPaint = 0;
    for (int position = 0; position <= bar->maximum(); position += strip.height()) {
        QElapsedTimer paint;
        paint.start();
        strip.ScrollTo(position);
        (void)strip.grab();
        longestPaint = std::max(longestPaint, paint.elapsed());
    }
    const long afterScroll = ResidentKiB("VmRSS:");
    const long peak = ResidentKiB("VmHWM:");

    std::printf("items %d (names of %d camera pictures 4000 x 3000), window 1280 x 900\n", count,
                fileCount);
    std::printf("pass %.1f s; longest UI stall during the pass %lld ms (goal < 50)\n",
                passMs / 1000.0, static_cast<long long>(longestStall));
    timer.restart();
    strip.Arrange(true);
    const qint64 rearrangeMs = timer.elapsed();
    std::printf(
        "Arrange over every item %lld ms, again %lld ms; longest screenful paint while "
        "scrolling %lld ms\n",
        static_cast<long long>(arrangeMs), static_cast<long long>(rearrangeMs),
        static_cast<long long>(longestPaint));
    std::printf("thumbnails kept %zu, decoded %zu (capacity %zu)\n", strip.GetKeptThumbnailCount(),
                strip.GetDecodedThumbnailCount(), strip.GetDecodedThumbnailCapacity());
    std::printf(
        "resident: before %.0f MB, after the pass %.0f MB, after scrolling %.0f MB, "
        "peak %.0f MB (goal < 1024)\n",
        before / 1024.0, afterPass / 1024.0, afterScroll / 1024.0, peak / 1024.0);
    return peak > 0 && peak < 1024 * 1024 && longestStall < 50 ? 0 : 1;
}
