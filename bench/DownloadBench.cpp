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

#include "bench/BenchCard.h"
#include "bench/BenchDownload.h"
#include "bench/BenchGoal.h"
#include "framework/QvApp.h"
#include "main/download/FileTransferer.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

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
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? bench::Seconds(end - start) : -1;
}

// The download window's Download with its default choices (copy, flat), or one folder per
// shooting day with a renaming counter.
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
    return bench::TimeWindowDownload();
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
    bench::UsePrivateHome(work);
    bench::UseOffscreenWithoutDisplay();
    QApplication qtApp(argc, argv);
    CqvApp app;
    if (!app.InitApp("")) return 1;
    const bench::NoQuestions noQuestions;

    const std::string card = work + "/card";
    std::printf("making %d camera pictures in %s\n", files, card.c_str());
    const size_t bytes = bench::MakeCard(card, files, bench::kPhotoWidth, bench::kPhotoHeight);
    std::printf("card: %d files, %.1f MB\n", files, static_cast<double>(bytes) / 1e6);

    const struct
    {
        const char* name;
        bool byDay;
    } kinds[] = {{"default settings", false}, {"day folders, renaming", true}};
    bench::Goals goals;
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
            if (copy < 0 || download < 0 || noQuestions.Asked()) {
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
            bench::Median(downloads) / bench::Median(copies));
        goals.Check(downloadBest <= 1.10 * copyBest, "download more than 10% slower than cp -r");
    }
    fs::remove_all(work);
    return goals.ExitStatus();
}
