// A whole file read into memory, for the small files the program reads at once (settings files
// of other programs, templates, its own program file): every failure is an answer, never an
// exception or a wait.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The bytes of the regular file at path, or nothing (errno set) when it cannot be opened, is no
// regular file (a folder, a FIFO, a device: EINVAL, never waited on), fails while it is read
// (EIO from a bad card, a /proc file of a process that has ended), or holds more than limit
// bytes (EFBIG).
std::optional<std::string> ReadFileContents(const std::string& path, uint64_t limit = UINT64_MAX);

}  // namespace platform
