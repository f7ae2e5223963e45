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

// False when the bytes are not all there (end of file or a read error).
inline bool ReadAt(int fd, uint64_t offset, void* out, size_t size)
{
    auto* p = static_cast<uint8_t*>(out);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += uint64_t(n);
        size -= size_t(n);
    }
    return true;
}

inline bool WriteAt(int fd, uint64_t offset, const void* data, size_t size)
{
    auto* p = static_cast<const uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, p, size, off_t(offset));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        offset += uint64_t(n);
        size -= size_t(n);
    }
    return true;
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
