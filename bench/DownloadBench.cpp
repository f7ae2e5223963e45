// The download against `cp -r`: a generated card of camera pictures (by default 200 real
// 24-megapixel JPEGs of about 6.5 MB, each with an EXIF shooting date and thumbnail, dates over
// ten days) is copied once by cp and once by a download that runs as the download window runs
// it: through the window's own prompts, with the progress window and its preview (on by
// default) on screen. Two downloads are timed: the default settings, and one folder per
// shooting day with a renaming counter. Each runs several rounds against cp, the two taking
// turns at going first; the ratio of the best times and of the median times is printed (goal:
// at most 1.10).
//
//   DownloadBench [files=200] [work folder=./download-bench] [rounds=5]
//
// Settings go to a private folder inside the work folder, never to the user's own. Without a
// display the offscreen platform is used.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchPhoto.h"
#include "framework/QvApp.h"
#include "main/core/ui/MessageBox.h"
#include "main/download/ui/DownloadPrompts.h"
#include "main/download/FileTransferer.h"
#include "testsupport/ExifDateSegment.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Every card file is the same 24-megapixel picture behind its own EXIF block (date and a
// 160 x 120 thumbnail), as a camera writes it.
size_t MakeCard(const std::string& card, int files)
{
    const std::string photo = bench::EncodeScene(bench::kPhotoWidth, bench::kPhotoHeight, 90);
    const std::string thumbnail = bench::EncodeScene(160, 120, 75);
    if (photo.empty() || thumbnail.empty()) std::abort();
    size_t total = 0;
    for (int i = 0; i < files; ++i) {
        char folder[64], name[64], date[32];
        std::snprintf(folder, sizeof folder, "%s/DCIM/%03dCANON", card.c_str(), 100 + i / 500);
        std::snprintf(name, sizeof name, "/IMG_%04d.JPG", i + 1);
        std::snprintf(date, sizeof date, "2024:05:%02d %02d:%02d:00", 1 + i * 10 / files,
                      8 + i % 12, i % 60);
        fs::create_directories(folder);
        const std::string exif = testsupport::ExifDateSegment(date, thumbnail);
        std::ofstream out(std::string(folder) + name, std::ios::binary);
        out.write(photo.data(), 2);  // SOI, then the EXIF block where cameras put it
        out.write(exif.data(), static_cast<std::streamsize>(exif.size()));
        out.write(photo.data() + 2, static_cast<std::streamsize>(photo.size() - 2));
        total += photo.size() + exif.size();
    }
    return total;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    const size_t middle = times.size() / 2;
    return times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
}

double TimeCopy(const std::string& card, const std::string& target)
{
    std::string cp = "cp", r = "-r";
    std::string from = card, to = target;
    char* argv[] = {cp.data(), r.data(), from.data(), to.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Seconds(end - start) : -1;
}

// The engine calls of the download window's Download with its default choices (copy, flat),
// answered by the window's own prompts.
double TimeDownload(const std::string& card, const std::string& target, bool byDay)
{
    CqvApp* app = CqvApp::Current();
    app->WriteProfileInt("Camera", "Type", CameraMassStorage);
    app->WriteProfileString("Transfer", "Source", card);
    app->WriteProfileString("Transfer", "Destination", target);
    app->WriteProfileBool("Mask and Renaming", "Use Mask", byDay);
    app->WriteProfileString("Mask and Renaming", "Mask", byDay ? target + "/%Y-%m-%d" : "");
    app->WriteProfileBool("Mask and Renaming", "Rename Files", byDay);
    app->WriteProfileString("Mask and Renaming", "Renaming Mask", "P%{num:4}.%{ext}");
    const auto start = std::chrono::steady_clock::now();
    CDownloadPrompts prompts;
    CFileTransferer engine;
    engine.SetPrompts(&prompts);
    engine.ApplySettings();
    const bool ok = engine.ListCameraFiles(false) && engine.TransferFiles(false, true);
    const auto end = std::chrono::steady_clock::now();
    size_t copied = 0;
    for (const TransferItem& item : engine.Files()) copied += item.transferred ? 1 : 0;
    if (!ok || copied != engine.Files().size()) return -1;
    return Seconds(end - start);
}

}  // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::string work = fs::absolute(argc > 2 ? argv[2] : "download-bench").string();
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    if (files <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: DownloadBench [files] [work folder] [rounds]\n");
        return 2;
    }
    fs::remove_all(work);
    fs::create_directories(work + "/home");
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        setenv(variable, (work + "/home").c_str(), 1);
    if (!getenv("QT_QPA_PLATFORM") && !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication qtApp(argc, argv);
    CqvApp app;
    if (!app.InitApp("")) return 1;
    // A question would wait for a person; the benchmark stops instead.
    bool asked = false;
    ScopedMessageBoxResponder noQuestions([&](const MessageBoxRequest& request) {
        std::fprintf(stderr, "the download asked: %s\n", request.text.c_str());
        asked = true;
        return MessageBoxResponse{IDCANCEL, false};
    });

    const std::string card = work + "/card";
    std::printf("making %d camera pictures in %s\n", files, card.c_str());
    const size_t bytes = MakeCard(card, files);
    std::printf("card: %d files, %.1f MB\n", files, static_cast<double>(bytes) / 1e6);

    const struct
    {
        const char* name;
        bool byDay;
    } kinds[] = {{"default settings", false}, {"day folders, renaming", true}};
    for (const auto& kind : kinds) {
        // The sides take turns at going first, so neither profits alone from a warm cache, and
        // the disk is given the last run's writes before each; the page cache makes single
        // times vary widely.
        std::vector<double> copies, downloads;
        for (int round = 0; round < rounds; ++round) {
            double copy = -1, download = -1;
            for (int side = 0; side < 2; ++side) {
                fs::remove_all(work + "/cp");
                fs::remove_all(work + "/download");
                fs::remove(CTransferHistory::DefaultPath());
                ::sync();
                if ((side + round) % 2 == 0)
                    copy = TimeCopy(card, work + "/cp");
                else
                    download = TimeDownload(card, work + "/download", kind.byDay);
            }
            fs::remove_all(work + "/cp");
            fs::remove_all(work + "/download");
            if (copy < 0 || download < 0 || asked) {
                std::fprintf(stderr, "a run failed (cp %.3f s, download %.3f s)\n", copy, download);
                return 1;
            }
            std::printf("%s, round %d: cp -r %.3f s, download %.3f s\n", kind.name, round + 1, copy,
                        download);
            copies.push_back(copy);
            downloads.push_back(download);
        }
        const double copyBest = *std::min_element(copies.begin(), copies.end());
        const double downloadBest = *std::min_element(downloads.begin(), downloads.end());
        std::printf(
            "%s: best cp -r %.3f s, download %.3f s, ratio %.3f; median ratio %.3f "
            "(goal <= 1.10)\n",
            kind.name, copyBest, downloadBest, downloadBest / copyBest,
            Median(downloads) / Median(copies));
    }
    fs::remove_all(work);
    return 0;
}
