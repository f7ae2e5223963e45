// The program's start as a user meets it, each run as a process of its own and timed from its
// start: how soon "lumbra" shows its first window (goal: within 0.3 s); "lumbra /download
// <card>" with an automatic download of a generated card (by default 200 camera pictures of 24
// megapixels with their EXIF shooting dates and thumbnails, bench/BenchCard.h) against `cp -r`
// of the same card (goal: at most 1.3 times); and one of those pictures decoded whole by
// lumbra-decode against djpeg, both writing their PPM to /dev/null (goal: at most 1.2 times).
// The two sides of a comparison take turns at going first; best and median figures are
// printed, and the goals are checked on the best ones, as the page cache makes single runs
// vary widely.
//
//   StartupBench [files=200] [work folder=./startup-bench] [rounds=5]
//
// The programs run from this benchmark's own folder (the Release build), with a private home
// and settings inside the work folder; without a display they use the offscreen platform.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchCard.h"
#include "bench/BenchGoal.h"
#include "main/download/TransferHistory.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string BenchFolder() { return fs::read_symlink("/proc/self/exe").parent_path().string(); }

// Starts the program with the arguments (no shell); its standard output goes to /dev/null, its
// standard error to errorFd when one is given. -1 when it could not be started.
pid_t Start(const std::vector<std::string>& args, int errorFd = -1)
{
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (errorFd >= 0) posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

bool Succeeded(pid_t pid)
{
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The seconds a program took from its start to its end, or -1 when it failed.
double TimeRun(const std::vector<std::string>& args)
{
    const auto start = Clock::now();
    const bool ok = Succeeded(Start(args));
    return ok ? bench::Seconds(Clock::now() - start) : -1;
}

// The seconds from starting "lumbra" until it says its first window shows (the start-up marks
// of LUMBRA_STARTUP_TIMES on its standard error); the program is then ended. -1 on failure.
double TimeFirstWindow(const std::string& lumbra)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    // Only this run says when its first window shows.
    setenv("LUMBRA_STARTUP_TIMES", "1", 1);
    const auto start = Clock::now();
    const pid_t pid = Start({lumbra}, fds[1]);
    unsetenv("LUMBRA_STARTUP_TIMES");
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return -1;
    }
    double seconds = -1;
    std::string text;
    char buffer[512];
    ssize_t got = 0;
    while (seconds < 0 && (got = read(fds[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, size_t(got));
        if (text.find(": first window") != std::string::npos)
            seconds = bench::Seconds(Clock::now() - start);
    }
    close(fds[0]);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    if (seconds < 0) std::fprintf(stderr, "lumbra showed no window:\n%s\n", text.c_str());
    return seconds;
}

// The settings of the private home: the camera wizard already run, an automatic download of
// the card into target, one folder, no renaming, no processing afterwards.
void WriteSettings(const std::string& work, const std::string& target)
{
    const std::string folder = work + "/home/.config/dravelux/registry";
    fs::create_directories(folder);
    std::ofstream(folder + "/HKCU.reg")
        << "Windows Registry Editor Version 5.00\n\n"
           "[HKEY_CURRENT_USER\\Software\\dravelux.\\lumbra\\General]\n"
           "\"Wizard 3.1 Run\"=dword:00000001\n\n"
           "[HKEY_CURRENT_USER\\Software\\dravelux.\\lumbra\\Transfer]\n"
           "\"Auto Download\"=dword:00000001\n"
           "\"Destination\"=\""
        << target
        << "\"\n"
           "\"Post Process Images\"=dword:00000000\n"
           "\"Directory Structure\"=dword:00000001\n\n"
           "[HKEY_CURRENT_USER\\Software\\dravelux.\\lumbra\\Mask and Renaming]\n"
           "\"Use Mask\"=dword:00000000\n";
    fs::permissions(folder + "/HKCU.reg", fs::perms::owner_read | fs::perms::owner_write);
}

void UsePrivateSession(const std::string& work)
{
    const std::string home = work + "/home";
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (work + "/run").c_str(), 1);
    setenv("LUMBRA_MACHINE_REGISTRY", (work + "/machine").c_str(), 1);
    fs::create_directories(work + "/run");
    fs::permissions(work + "/run", fs::perms::owner_all);
    fs::create_directories(work + "/machine");
    if (!getenv("QT_QPA_PLATFORM") && !getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

struct Figures
{
    std::vector<double> ours, reference;
};

// Runs both sides for the rounds, taking turns at going first; prepare runs untimed before
// each side. False when a run failed.
bool Compare(int rounds, const std::function<double()>& ours,
             const std::function<double()>& reference, const std::function<void()>& prepare,
             Figures& figures)
{
    for (int round = 0; round < rounds; ++round) {
        double times[2] = {-1, -1};
        for (int side = 0; side < 2; ++side) {
            prepare();
            const bool oursNow = (side + round) % 2 == 0;
            times[oursNow ? 0 : 1] = oursNow ? ours() : reference();
        }
        if (times[0] < 0 || times[1] < 0) return false;
        figures.ours.push_back(times[0]);
        figures.reference.push_back(times[1]);
    }
    return true;
}

double Best(const std::vector<double>& times)
{
    return *std::min_element(times.begin(), times.end());
}

// Prints the comparison and checks the ratio of the best times against the goal.
void Report(const char* what, const char* reference, const Figures& figures, double goal,
            bench::Goals& goals)
{
    for (size_t i = 0; i < figures.ours.size(); ++i)
        std::printf("%s, round %zu: %s %.3f s, ours %.3f s\n", what, i + 1, reference,
                    figures.reference[i], figures.ours[i]);
    const double ratio = Best(figures.ours) / Best(figures.reference);
    std::printf("%s: best %s %.3f s, ours %.3f s, ratio %.3f; median ratio %.3f (goal <= %.2f)\n",
                what, reference, Best(figures.reference), Best(figures.ours), ratio,
                bench::Median(figures.ours) / bench::Median(figures.reference), goal);
    goals.Check(ratio <= goal,
                std::string(what) + " slower than " + std::to_string(goal) + " times " + reference);
}

}  // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::string work = fs::absolute(argc > 2 ? argv[2] : "startup-bench").string();
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    if (files <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: StartupBench [files] [work folder] [rounds]\n");
        return 2;
    }
    const std::string lumbra = BenchFolder() + "/lumbra";
    const std::string decoder = BenchFolder() + "/lumbra-decode";
    fs::remove_all(work);
    UsePrivateSession(work);
    const std::string card = work + "/card", target = work + "/download";
    WriteSettings(work, target);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("making %d camera pictures in %s\n", files, card.c_str());
    const size_t bytes = bench::MakeCard(card, files, bench::kPhotoWidth, bench::kPhotoHeight);
    std::printf("card: %d files, %.1f MB\n", files, static_cast<double>(bytes) / 1e6);
    bench::Goals goals;

    // The first window of a start without arguments (the splash window, as set by default).
    std::vector<double> firstWindow;
    for (int round = 0; round < rounds; ++round) {
        const double seconds = TimeFirstWindow(lumbra);
        if (seconds < 0) return 1;
        std::printf("first window, round %d: %.3f s\n", round + 1, seconds);
        firstWindow.push_back(seconds);
    }
    std::printf("first window: best %.3f s, median %.3f s (goal <= 0.300 s)\n", Best(firstWindow),
                bench::Median(firstWindow));
    goals.Check(Best(firstWindow) <= 0.3, "first window later than 0.3 s after the start");

    // The download, against cp -r; the disk is given the last run's writes before each side.
    Figures download;
    const auto clear = [&] {
        fs::remove_all(target);
        fs::remove_all(work + "/cp");
        fs::remove(CTransferHistory::DefaultPath());
        ::sync();
    };
    if (!Compare(
            rounds,
            [&] {
                return TimeRun({lumbra, "/download", card});
            },
            [&] {
                return TimeRun({"cp", "-r", card, work + "/cp"});
            },
            clear, download)) {
        std::fprintf(stderr, "a download or copy failed\n");
        return 1;
    }
    clear();
    Report("lumbra /download", "cp -r", download, 1.3, goals);

    // One camera picture decoded whole, by a process of the image library and by djpeg.
    const std::string photo = card + "/DCIM/100CANON/IMG_0001.JPG";
    Figures decode;
    if (!Compare(
            rounds * 2,
            [&] {
                return TimeRun({decoder, "-outfile", "/dev/null", photo});
            },
            [&] {
                return TimeRun({"djpeg", "-outfile", "/dev/null", photo});
            },
            [] {}, decode)) {
        std::fprintf(stderr, "a decode failed (djpeg is in libjpeg-turbo-progs)\n");
        return 1;
    }
    Report("lumbra-decode", "djpeg", decode, 1.2, goals);

    fs::remove_all(work);
    return goals.ExitStatus();
}
