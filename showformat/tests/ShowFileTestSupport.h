// What the show format tests share: a private folder for their files, whole-file writes and
// little-endian numbers put into and read out of byte strings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>

#include "testsupport/TestEnvironment.h"

namespace showtest {

inline std::string TempPath(const std::string& name)
{
    std::filesystem::path dir =
        std::filesystem::path(testsupport::PrivateHome()) / "show-format-tests";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

inline void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline uint32_t Get32(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 |
           uint32_t(uint8_t(s[at + 2])) << 16 | uint32_t(uint8_t(s[at + 3])) << 24;
}
inline void Put32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}
inline void Put16(std::string& s, size_t at, uint16_t v)
{
    s[at] = char(v);
    s[at + 1] = char(v >> 8);
}
inline std::string I32(int32_t v)
{
    std::string s(4, '\0');
    Put32(s, 0, uint32_t(v));
    return s;
}

inline std::span<const uint8_t> Span(const std::string& s)
{
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace showtest
