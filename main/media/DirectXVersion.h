// The version of the movie-building services, in the numbering of the DirectX releases that the
// movie dialogs test for (8.0 and later can build movies). The version is worked out from the
// file versions that a version provider reports for the system libraries each release brought;
// on this system the provider reports what the movie build module offers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The fixed file version of a system library (four 16-bit parts, most significant first), or
// nothing when the library is missing or has no version.
using FileVersionProvider = std::function<std::optional<uint64_t>(const std::string& file)>;

// A file version from its four parts.
constexpr uint64_t MakeFileVersion(unsigned a, unsigned b, unsigned c, unsigned d)
{
    return (uint64_t(a) << 48) | (uint64_t(b) << 32) | (uint64_t(c) << 16) | uint64_t(d);
}

// The provider of this system: the file versions of the release whose services the movie build
// module offers, nothing when the module cannot be found.
FileVersionProvider SystemFileVersions();

// The version as (major x 256 + minor) x 256 + letter (a..z count 1..26) into version and as
// "%d.%d" or "%d.%d%c" into text (cut to size, always terminated); both cleared first, either
// may be null. Gives 0 (success) always.
int GetDirectXVersion(uint32_t* version, char* text, size_t size,
                      const FileVersionProvider& provider = SystemFileVersions());
