// What the thumbnail benchmarks share: a card of camera pictures made once and kept in the
// benchmark cache beside the build's bin folder, warming the page cache, and vipsthumbnail
// over the same files as the reference.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchCard.h"

namespace bench {

inline std::string ExecutableFolder()
{
    return std::filesystem::canonical("/proc/self/exe").parent_path().string();
}

// The benchmark cache, bench-cache beside the build's bin folder (made when missing).
inline std::string CacheFolder()
{
    const std::string base = ExecutableFolder() + "/../bench-cache";
    std::filesystem::create_directories(base);
    return std::filesystem::canonical(base).string();
}

// Every camera picture (".JPG") of the tree, sorted.
inline std::vector<std::string> ListPictures(const std::string& folder)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().extension() == ".JPG")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// The card of count camera pictures of 4000 x 3000 (with EXIF thumbnails) in
// cache/catalogue-<count>, made on the first call and kept; its pictures, sorted. Exits when
// the kept card is incomplete.
inline std::vector<std::string> CachedCameraCard(const std::string& cache, int count)
{
    // The card maker keeps its paths short: it works with names relative to the cache.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(cache);
    const std::string card = "catalogue-" + std::to_string(count);
    if (!std::filesystem::exists(card + "/complete")) {
        std::printf("making %d pictures of 4000 x 3000 in %s/%s ...\n", count, cache.c_str(),
                    card.c_str());
        std::filesystem::remove_all(card);
        const size_t bytes = MakeCard(card, count, 4000, 3000);
        std::ofstream(card + "/complete") << bytes;
    }
    std::filesystem::current_path(before);
    std::vector<std::string> files = ListPictures(cache + "/" + card);
    if (int(files.size()) != count) {
        std::fprintf(stderr, "expected %d pictures in %s/%s\n", count, cache.c_str(), card.c_str());
        std::exit(1);
    }
    return files;
}

// Reads every file once, so that the contenders start from a warm page cache.
inline void WarmUp(const std::vector<std::string>& files)
{
    std::vector<char> buffer(1 << 20);
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        while (in.read(buffer.data(), std::streamsize(buffer.size()))) {
        }
    }
}

// Runs the program (the first word) with its arguments and waits for it; ends the bench with
// a message naming what failed when it does not exit with 0.
inline void RunOrExit(std::vector<std::string> words, const std::string& what)
{
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", what.c_str(), status);
        std::exit(1);
    }
}

// vipsthumbnail -s 256 over all files in one process, writing its thumbnails into out; the
// seconds it took. Exits when it fails.
inline double RunVips(const std::vector<std::string>& files, const std::string& out)
{
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    std::vector<std::string> arguments = {"vipsthumbnail", "-s", "256", "-o", out + "/%s.jpg"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const auto start = std::chrono::steady_clock::now();
    RunOrExit(std::move(arguments), "vipsthumbnail");
    return Seconds(std::chrono::steady_clock::now() - start);
}

}  // namespace bench
