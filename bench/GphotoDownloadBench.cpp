// The download from a camera that is not a drive against gphoto2's own command line: a folder
// of camera pictures (by default 200 real 6-megapixel JPEGs of about 1.8 MB, each with an EXIF
// shooting date and thumbnail) is shown as a camera by libgphoto2's directory camera, and taken
// off it once by `gphoto2 --get-all-files` in a fresh folder and once by a download that runs as
// the download window runs it (camera type 1, default settings, the window's own prompts with
// the progress window and its preview). The two take turns at going first over several rounds;
// the ratio of the best times and of the median times is printed (goal: at most 1.10).
//
//   GphotoDownloadBench [files=200] [work folder=./gphoto-bench] [rounds=5]
//
// Settings go to a private folder inside the work folder, never to the user's own. Without a
// display the offscreen platform is used.
#include <fcntl.h>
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
#include "main/download/TransfererWIA.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 3000, kHeight = 2000;

size_t CountFiles(const std::string& folder)
{
    size_t count = 0;
    if (!fs::exists(folder)) return 0;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) ++count;
    return count;
}

// gphoto2's own download of every file, into a fresh folder (its working folder).
double TimeGphoto2(const std::string& camera, const std::string& target, int files)
{
    fs::create_directories(target);
    std::vector<std::string> args = {"gphoto2",          "--quiet", "--camera",
                                     "Directory Browse", "--port",  "disk:" + camera,
                                     "--get-all-files"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, target.c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, "gphoto2", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return CountFiles(target) == size_t(files) ? bench::Seconds(end - start) : -1;
}

// The download window's Download with its default choices (copy, flat).
double TimeDownload(const std::string& target)
{
    CqvApp* app = CqvApp::Current();
    app->WriteProfileInt("Camera", "Type", CameraWia);
    app->WriteProfileString("Transfer", "Destination", target);
    return bench::TimeWindowDownload();
}

}  // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::string work = fs::absolute(argc > 2 ? argv[2] : "gphoto-bench").string();
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    if (files <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: GphotoDownloadBench [files] [work folder] [rounds]\n");
        return 2;
    }
    fs::remove_all(work);
    bench::UsePrivateHome(work);
    bench::UseOffscreenWithoutDisplay();
    const std::string camera = work + "/camera";
    setenv("LUMBRA_GPHOTO_CAMERAS", ("Directory Browse=disk:" + camera).c_str(), 1);
    QApplication qtApp(argc, argv);
    CqvApp app;
    if (!app.InitApp("")) return 1;
    CFileTransferer::SetTransfererFactory([](int type, int) -> std::unique_ptr<ITransferer> {
        if (type == CameraWia) return std::make_unique<CTransfererWIA>();
        return nullptr;
    });
    const bench::NoQuestions noQuestions;

    std::printf("making %d camera pictures in %s\n", files, camera.c_str());
    const size_t bytes = bench::MakeCard(camera, files, kWidth, kHeight);
    std::printf("camera: %d files, %.1f MB\n", files, static_cast<double>(bytes) / 1e6);

    // The sides take turns at going first, so neither profits alone from a warm cache, and the
    // disk is given the last run's writes before each.
    std::vector<double> references, downloads;
    for (int round = 0; round < rounds; ++round) {
        double reference = -1, download = -1;
        for (int side = 0; side < 2; ++side) {
            fs::remove_all(work + "/gphoto2");
            fs::remove_all(work + "/download");
            fs::remove(CTransferHistory::DefaultPath());
            ::sync();
            if ((side + round) % 2 == 0)
                reference = TimeGphoto2(camera, work + "/gphoto2", files);
            else
                download = TimeDownload(work + "/download");
        }
        fs::remove_all(work + "/gphoto2");
        fs::remove_all(work + "/download");
        if (reference < 0 || download < 0 || noQuestions.Asked()) {
            std::fprintf(stderr, "a run failed (gphoto2 %.3f s, download %.3f s)\n", reference,
                         download);
            return 1;
        }
        std::printf("round %d: gphoto2 --get-all-files %.3f s, download %.3f s\n", round + 1,
                    reference, download);
        references.push_back(reference);
        downloads.push_back(download);
    }
    const double referenceBest = *std::min_element(references.begin(), references.end());
    const double downloadBest = *std::min_element(downloads.begin(), downloads.end());
    std::printf(
        "best gphoto2 %.3f s, download %.3f s, ratio %.3f; median ratio %.3f (goal <= 1.10)\n",
        referenceBest, downloadBest, downloadBest / referenceBest,
        bench::Median(downloads) / bench::Median(references));
    CFileTransferer::SetTransfererFactory({});
    fs::remove_all(work);
    bench::Goals goals;
    goals.Check(downloadBest <= 1.10 * referenceBest,
                "download more than 10% slower than gphoto2 --get-all-files");
    return goals.ExitStatus();
}
