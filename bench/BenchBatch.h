// What the batch tool benches share: ImageMagick's convert run on each file as the reference to
// measure the batch run against.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchThumbnails.h"
#include "main/editing/BatchProcessor.h"

namespace bench {

// convert <file> <options...> <out>/<name><extension> for each file, one process each (an empty
// extension keeps the file's own); the seconds. Ends the bench when convert fails.
inline double RunImageMagickConvert(const std::vector<std::string>& files, const std::string& out,
                                    const std::vector<std::string>& options,
                                    const std::string& extension)
{
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    // ImageMagick itself, not a wrapper of the same name earlier in the path.
    std::string program =
        std::filesystem::exists("/usr/bin/convert") ? "/usr/bin/convert" : "convert";
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& file : files) {
        const std::filesystem::path source(file);
        std::vector<std::string> words = {program, file};
        words.insert(words.end(), options.begin(), options.end());
        words.push_back(out + "/" + source.stem().string() +
                        (extension.empty() ? source.extension().string() : extension));
        RunOrExit(std::move(words), "convert on " + file);
    }
    return Seconds(std::chrono::steady_clock::now() - start);
}

}  // namespace bench
