// Small file helpers shared by the show formats' readers and writers: whole reads and writes
// at an offset (retrying short transfers and interruptions) and the optional error text.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace media::showio {

inline void SetError(std::string* error, std::string text)
{
    if (error) *error = std::move(text);
}

// Moves size bytes at offset with pread or pwrite, retrying short transfers and
// interruptions; false when they cannot all be moved (end of file or an error).
template <typename Bytes, typename Transfer>
bool TransferAt(Transfer transfer, int fd, uint64_t offset, Bytes* p, size_t size)
{
    while (size > 0) {
        const ssize_t n = transfer(fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += uint64_t(n);
        size -= size_t(n);
    }
    return true;
}

inline bool ReadAt(int fd, uint64_t offset, void* out, size_t size)
{
    return TransferAt(::pread, fd, offset, static_cast<uint8_t*>(out), size);
}

inline bool WriteAt(int fd, uint64_t offset, const void* data, size_t size)
{
    return TransferAt(::pwrite, fd, offset, static_cast<const uint8_t*>(data), size);
}

// Closes a descriptor when it goes out of scope.
struct FdCloser
{
    int fd = -1;
    ~FdCloser()
    {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace media::showio
