// The files the EXIF reader walks: the caller's stdio file, or a file of its own answered from
// memory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "main/metadata/exif/ExifData.h"
#include "main/metadata/exif/ExifFileIo.h"
#include "platform/FileContents.h"

namespace exifio {

int64_t Source::ReadInteger(int n, bool littleEndian)
{
    uint8_t bytes[4];
    if (n < 1 || n > 4 || !Read(bytes, static_cast<size_t>(n))) return -1;
    return DecodeInteger(bytes, n, littleEndian);
}

int64_t StdioSource::Size()
{
    // The file is not written while it is read: one look at its end serves every directory.
    if (m_size == -2) m_size = FileSize(m_file);
    return m_size;
}

int64_t StdioSource::Tell() { return exifio::Tell(m_file); }

bool StdioSource::Seek(int64_t position) { return exifio::Seek(m_file, position); }

size_t StdioSource::ReadSome(void* buffer, size_t n) { return fread(buffer, 1, n, m_file); }

FileSource::FileSource(const std::string& path)
{
    m_fd = platform::OpenRegularFileDescriptor(path, O_RDONLY);
    if (m_fd < 0) return;
    struct stat status = {};
    if (fstat(m_fd, &status) != 0) {
        close(m_fd);
        m_fd = -1;
        return;
    }
    m_size = status.st_size;
    (void)Fill(m_head, 0, kHeadBytes);
}

FileSource::~FileSource()
{
    if (m_fd >= 0) close(m_fd);
}

bool FileSource::Seek(int64_t position)
{
    if (position < 0) return false;
    m_position = position;
    return true;
}

bool FileSource::Fill(Window& window, int64_t at, size_t n)
{
    window.start = at;
    const int64_t available = std::max<int64_t>(0, m_size - at);
    window.bytes.resize(static_cast<size_t>(std::min<int64_t>(available, static_cast<int64_t>(n))));
    size_t got = 0;
    while (got < window.bytes.size()) {
        const ssize_t r = pread(m_fd, window.bytes.data() + got, window.bytes.size() - got,
                                static_cast<off_t>(at + static_cast<int64_t>(got)));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    // A file that shrank since its size was taken ends where its bytes end.
    window.bytes.resize(got);
    return got > 0;
}

size_t FileSource::ReadSome(void* buffer, size_t n)
{
    if (m_fd < 0 || n == 0 || m_position >= m_size) return 0;
    n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), m_size - m_position));
    const Window* from = nullptr;
    if (m_head.Holds(m_position, n)) {
        from = &m_head;
    } else if (m_far.Holds(m_position, n)) {
        from = &m_far;
    } else if (n <= kWindowBytes) {
        Fill(m_far, m_position, kWindowBytes);
        if (m_far.Holds(m_position, n)) from = &m_far;
    }
    size_t got = 0;
    if (from != nullptr) {
        std::memcpy(buffer, from->bytes.data() + (m_position - from->start), n);
        got = n;
    } else {
        // Large values (a thumbnail past the head) go straight to the caller.
        auto* out = static_cast<uint8_t*>(buffer);
        while (got < n) {
            const ssize_t r = pread(m_fd, out + got, n - got,
                                    static_cast<off_t>(m_position + static_cast<int64_t>(got)));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) break;
            got += static_cast<size_t>(r);
        }
    }
    m_position += static_cast<int64_t>(got);
    return got;
}

}  // namespace exifio
