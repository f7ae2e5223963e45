// Bytes that do not compress or repeat (a fixed xorshift sequence), for a file long enough to
// arrive in many pieces, such as a camera's movie.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

inline std::string NoiseBytes(size_t size)
{
    std::string bytes(size, '\0');
    uint32_t state = 2463534242u;
    for (char& c : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        c = static_cast<char>(state & 0xff);
    }
    return bytes;
}

}  // namespace testsupport
