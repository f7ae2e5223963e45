// The download engine against `cp -r`: a generated card folder (by default 1,000 JPEG files of
// 5 MB with shooting dates over ten days) is copied once by cp and once by a download with one
// folder per shooting day and a renaming counter, on the same disk in the same run; the ratio of
// the two times is printed (goal: at most 1.10).
//
//   DownloadBench [files=1000] [megabytes=5] [work folder=./download-bench]
//
// Settings go to a private folder inside the work folder, never to the user's own.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "main/download/FileTransferer.h"
#include "testsupport/ExifDateSegment.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

void MakeCard(const std::string& card, int files, size_t bytes)
{
    std::string filler(bytes, '\0');
    uint32_t state = 2463534242u;
    for (char& c : filler) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state);
    }
    for (int i = 0; i < files; ++i) {
        char folder[64], name[64], date[32];
        std::snprintf(folder, sizeof folder, "%s/DCIM/%03dCANON", card.c_str(), 100 + i / 500);
        std::snprintf(name, sizeof name, "/IMG_%04d.JPG", i + 1);
        std::snprintf(date, sizeof date, "2024:05:%02d %02d:%02d:00", 1 + i * 10 / files,
                      8 + i % 12, i % 60);
        fs::create_directories(folder);
        std::ofstream out(std::string(folder) + name, std::ios::binary);
        out << "\xFF\xD8" << testsupport::ExifDateSegment(date);
        out.write(filler.data(), static_cast<std::streamsize>(filler.size()));
        out << "\xFF\xD9";
    }
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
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

double TimeDownload(const std::string& card, const std::string& target)
{
    CqvApp* app = CqvApp::Current();
    app->WriteProfileInt("Camera", "Type", CameraMassStorage);
    app->WriteProfileString("Transfer", "Source", card);
    app->WriteProfileString("Transfer", "Destination", target);
    app->WriteProfileBool("Mask and Renaming", "Use Mask", true);
    app->WriteProfileString("Mask and Renaming", "Mask", target + "/%Y-%m-%d");
    app->WriteProfileInt("Mask and Renaming", "Date Initialization", 2);
    app->WriteProfileBool("Mask and Renaming", "Rename Files", true);
    app->WriteProfileString("Mask and Renaming", "Renaming Mask", "P%{num:4}.%{ext}");
    const auto start = std::chrono::steady_clock::now();
    CFileTransferer engine;
    engine.ApplySettings();
    const bool ok = engine.ListCameraFiles(false) && engine.TransferFiles(false, true);
    const auto end = std::chrono::steady_clock::now();
    return ok ? Seconds(end - start) : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int megabytes = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string work = fs::absolute(argc > 3 ? argv[3] : "download-bench").string();
    if (files <= 0 || megabytes <= 0) {
        std::fprintf(stderr, "usage: DownloadBench [files] [megabytes] [work folder]\n");
        return 2;
    }
    fs::remove_all(work);
    fs::create_directories(work + "/home");
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        setenv(variable, (work + "/home").c_str(), 1);
    CqvApp app;
    if (!app.InitApp("")) return 1;

    const std::string card = work + "/card";
    std::printf("making %d files of %d MB in %s\n", files, megabytes, card.c_str());
    MakeCard(card, files, static_cast<size_t>(megabytes) << 20);

    // Each side runs twice, alternating, and keeps its better time, so neither profits alone
    // from a warm cache.
    double copyBest = 1e30, downloadBest = 1e30;
    for (int round = 0; round < 2; ++round) {
        fs::remove_all(work + "/cp");
        const double copy = TimeCopy(card, work + "/cp");
        fs::remove_all(work + "/cp");
        fs::remove_all(work + "/download");
        fs::remove(CTransferHistory::DefaultPath());
        const double download = TimeDownload(card, work + "/download");
        fs::remove_all(work + "/download");
        if (copy < 0 || download < 0) {
            std::fprintf(stderr, "a run failed (cp %.3f s, download %.3f s)\n", copy, download);
            return 1;
        }
        std::printf("round %d: cp -r %.3f s, download %.3f s\n", round + 1, copy, download);
        copyBest = std::min(copyBest, copy);
        downloadBest = std::min(downloadBest, download);
    }
    std::printf("cp -r %.3f s, download %.3f s, ratio %.3f (goal <= 1.10)\n", copyBest,
                downloadBest, downloadBest / copyBest);
    fs::remove_all(work);
    return 0;
}
