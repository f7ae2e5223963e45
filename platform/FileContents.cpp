/*
 * Opens the path without blocking first and asks fstat about the open descriptor afterwards, so
 * the type check and the reads that follow concern the same entry even if the name is replaced in
 * between. Failures are passed on as errno values, saved before close can overwrite them. The two
 * readers close their descriptor themselves, while the two openers hand theirs to the caller, the
 * stream version by wrapping the descriptor version's result.
 */
#include "platform/FileContents.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

std::optional<std::string> ReadFileContents(const std::string& path, uint64_t limit)
{
    // Opened without waiting, so that a FIFO at the name is refused instead of waited on.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    // The error is passed in and stored again after close, because close may set errno itself.
    auto fail = [fd](int error) -> std::optional<std::string> {
        ::close(fd);
        errno = error;
        return std::nullopt;
    };
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) return fail(errno);
    if (!S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    if (static_cast<uint64_t>(st.st_size) > limit) return fail(EFBIG);
    std::string bytes;
    bytes.reserve(static_cast<size_t>(st.st_size));
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        if (n == 0) break;
        // The size from fstat is only a first check: a file can grow meanwhile, and /proc files
        // report 0. With limit 10 and 8 bytes held, a read of 3 more ends in EFBIG.
        if (bytes.size() + static_cast<size_t>(n) > limit) return fail(EFBIG);
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return bytes;
}

std::optional<int> FileReadFailure(const std::string& path, bool wholeFile)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // A socket cannot be opened at all: it is no file, whatever open says.
    if (fd < 0) {
        const int error = errno;
        struct stat entry
        {
        };
        // ENXIO can have causes other than a socket, so stat has to confirm that the entry exists
        // and is no regular file before 0 is returned.
        if (error == ENXIO && ::stat(path.c_str(), &entry) == 0 && !S_ISREG(entry.st_mode))
            return 0;
        return error;
    }
    std::optional<int> failure;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0)
        failure = errno;
    else if (S_ISDIR(st.st_mode))
        failure = EISDIR;
    else if (!S_ISREG(st.st_mode))
        failure = 0;
    else if (wholeFile) {
        char buffer[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failure = errno;
            // Leaves the loop at the end of the file, with failure still empty, as well as after
            // an error just stored.
            if (n <= 0) break;
        }
    }
    ::close(fd);
    return failure;
}

bool IsRegularFile(const std::string& path)
{
    struct stat entry
    {
    };
    return ::stat(path.c_str(), &entry) == 0 && S_ISREG(entry.st_mode);
}

int OpenRegularFileDescriptor(const std::string& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st
    {
    };
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    // A regular file reads and writes as it would have without the flag; it is cleared all the
    // same, so that nothing later reads EAGAIN from a file the flag was meant to keep out.
    else if (!(flags & O_NONBLOCK) && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        error = errno;
    if (error != 0) {
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

std::FILE* OpenRegularFile(const std::string& path, const char* mode)
{
    const std::string how = mode ? mode : "";
    // Modes that create or truncate are refused, since only O_RDONLY or O_RDWR is passed on below;
    // a null mode arrives here as an empty string and is refused too.
    if (how != "rb" && how != "r+b" && how != "r" && how != "rb+") {
        errno = EINVAL;
        return nullptr;
    }
    const int fd =
        OpenRegularFileDescriptor(path, how.find('+') != std::string::npos ? O_RDWR : O_RDONLY);
    if (fd < 0) return nullptr;
    // On success the stream owns the descriptor and fclose closes it; on failure it is still ours
    // to close.
    std::FILE* file = ::fdopen(fd, mode);
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

}  // namespace platform
