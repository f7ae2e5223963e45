// A folder of copies of the benchmarks' test photograph (bench/BenchPhoto.h), made once and
// kept in the benchmarks' cache, for the benchmarks that work through many camera pictures.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchPhoto.h"

namespace bench {

// count copies of the test photograph in cache/photos-6000x4000-<count>, made on the first call
// and kept; their paths.
inline std::vector<std::string> CachedPhotographs(const std::string& cache, int count)
{
    const std::string folder = cache + "/photos-6000x4000-" + std::to_string(count);
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/photo-%03d.jpg", i + 1);
        files.push_back(folder + name);
    }
    if (std::filesystem::exists(folder + "/complete")) return files;
    std::printf("making %d pictures of 6000 x 4000 in %s ...\n", count, folder.c_str());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    FILE* file = std::fopen(files[0].c_str(), "wb");
    const bool written = file && WritePhoto(file);
    if (file) std::fclose(file);
    if (!written) std::exit(1);
    for (int i = 1; i < count; ++i) std::filesystem::copy_file(files[0], files[i]);
    std::ofstream(folder + "/complete") << count;
    return files;
}

}  // namespace bench
