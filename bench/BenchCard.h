// What the download benchmarks share: a generated card of camera pictures, the settings kept
// away from the user's own, and the times of the rounds.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchPhoto.h"
#include "testsupport/ExifDateSegment.h"

namespace bench {

// Writes files camera pictures below folder/DCIM (500 to a folder), each the same width x
// height picture behind its own EXIF block (a shooting date, dates spread over ten days, and a
// 160 x 120 thumbnail), as a camera writes it. Returns the bytes written.
inline size_t MakeCard(const std::string& card, int files, int width, int height)
{
    const std::string photo = EncodeScene(width, height, 90);
    const std::string thumbnail = EncodeScene(160, 120, 75);
    if (photo.empty() || thumbnail.empty()) std::abort();
    size_t total = 0;
    for (int i = 0; i < files; ++i) {
        char folder[64], name[64], date[32];
        std::snprintf(folder, sizeof folder, "%s/DCIM/%03dCANON", card.c_str(), 100 + i / 500);
        std::snprintf(name, sizeof name, "/IMG_%04d.JPG", i + 1);
        std::snprintf(date, sizeof date, "2024:05:%02d %02d:%02d:00", 1 + i * 10 / files,
                      8 + i % 12, i % 60);
        std::filesystem::create_directories(folder);
        const std::string exif = testsupport::ExifDateSegment(date, thumbnail);
        std::ofstream out(std::string(folder) + name, std::ios::binary);
        out.write(photo.data(), 2);  // SOI, then the EXIF block where cameras put it
        out.write(exif.data(), static_cast<std::streamsize>(exif.size()));
        out.write(photo.data() + 2, static_cast<std::streamsize>(photo.size() - 2));
        total += photo.size() + exif.size();
    }
    return total;
}

// Points the home and the XDG folders into work/home, so that the settings a run writes never
// reach the user's own.
inline void UsePrivateHome(const std::string& work)
{
    std::filesystem::create_directories(work + "/home");
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        setenv(variable, (work + "/home").c_str(), 1);
}

inline double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

inline double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    const size_t middle = times.size() / 2;
    return times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
}

}  // namespace bench
