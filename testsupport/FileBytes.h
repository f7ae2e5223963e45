#pragma once

// Whole files read into memory, for tests that compare what was written.

#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testsupport {

// Every byte of the file, as a string or another byte container; empty when it cannot be read.
// Never throws: a read that fails midway (a /proc file of a process that has just ended) makes
// the stream buffer throw, which would escape from the event handler a test reads it in.
template <class Bytes = std::string>
Bytes ReadWholeFile(const std::string& path)
{
    try {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return Bytes();
    }
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    return ReadWholeFile<std::vector<uint8_t>>(path);
}

}  // namespace testsupport
