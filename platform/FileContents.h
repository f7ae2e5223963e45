// A whole file read into memory, for the small files the program reads at once (settings files
// of other programs, templates, its own program file): every failure is an answer, never an
// exception or a wait.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace platform {

// The bytes of the regular file at path, or nothing (errno set) when it cannot be opened, is no
// regular file (a folder, a FIFO, a device: EINVAL, never waited on), fails while it is read
// (EIO from a bad card, a /proc file of a process that has ended), or holds more than limit
// bytes (EFBIG).
std::optional<std::string> ReadFileContents(const std::string& path, uint64_t limit = UINT64_MAX);

// Why the entry at path gives no bytes to a reader, found without waiting (a FIFO is opened
// without blocking and never read): nothing when it is a regular file that opens for reading
// and, with wholeFile, reads to its end; else the system's reason as an errno value (ENOENT,
// EACCES, EISDIR for a folder, EIO for a read that failed part-way), or 0 for an entry that is
// no file at all (a FIFO, a socket, a device). A decoder that opens the file itself would wait
// forever on a FIFO, and its failure alone cannot tell "not readable" from "not a picture".
std::optional<int> FileReadFailure(const std::string& path, bool wholeFile);

// The regular file at path opened as std::fopen opens it for mode ("rb" or "r+b"), or nullptr
// with errno set: the system's reason, EISDIR for a folder, EINVAL for an entry that is no file
// (a FIFO, a socket, a device), which is opened without waiting and never read. Readers of the
// user's pictures open them through this: std::fopen waits in open() on a FIFO until a writer
// comes, which holds a worker, and the program's end that waits for it, for ever.
std::FILE* OpenRegularFile(const std::string& path, const char* mode = "rb");

// Whether path names a regular file (a link is followed), found by stat without opening it: for
// libraries that open files by their name, which would wait on a FIFO.
bool IsRegularFile(const std::string& path);

// The descriptor of the regular file at path opened with flags (O_RDONLY or O_RDWR, more flags
// allowed), or -1 with errno set as OpenRegularFile sets it.
int OpenRegularFileDescriptor(const std::string& path, int flags);

}  // namespace platform
