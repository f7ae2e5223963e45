/*
 * Passes a PDF writer's output to a temporary file that takes its final name only after a check.
 * Create comes first, each write adds to m_written, and Commit compares that count with the file's
 * size before renaming. m_error keeps the first failure, which blocks later writes and the rename.
 */
#include "main/printing/PrintDocumentFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

// A PDF ends with "%%EOF" and at most a line break or two after it.
constexpr std::string_view kEndMark = "%%EOF";
constexpr qint64 kTailBytes = 32;

}  // namespace

// m_path is declared before m_file, so it copies path before path is moved from.
CPrintDocumentFile::CPrintDocumentFile(std::string path)
    : m_path(path), m_file(std::move(path), platform::Links::Replace)
{
}

CPrintDocumentFile::~CPrintDocumentFile() { Discard(); }

bool CPrintDocumentFile::Create()
{
    // Cleared so that a value left by an earlier call is not taken for this failure's reason; EIO
    // stands in when none is set.
    errno = 0;
    if (!m_file.Open()) {
        m_error = errno != 0 ? errno : EIO;
        return false;
    }
    // Unbuffered: each write reaches the file at once, so that its error is known at once.
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 CPrintDocumentFile::readData(char* /*data*/, qint64 /*maxSize*/) { return -1; }

qint64 CPrintDocumentFile::writeData(const char* data, qint64 size)
{
    if (m_error != 0) return -1;
    errno = 0;
    if (!m_file.Write(std::string_view(data, size_t(size)))) {
        m_error = m_file.Error() != 0 ? m_file.Error() : EIO;
        return -1;
    }
    m_written += size;
    return size;
}

bool CPrintDocumentFile::IsWhole()
{
    const int fd = m_file.Descriptor();
    struct stat written = {};
    if (fd < 0 || ::fstat(fd, &written) != 0 || written.st_size != m_written ||
        m_written < qint64(kEndMark.size()))
        return false;
    char tail[kTailBytes];
    // Of 1000 bytes the last 32 are read, from offset 968; a file shorter than that is read whole.
    const qint64 length = std::min(m_written, kTailBytes);
    if (::pread(fd, tail, size_t(length), m_written - length) != length) return false;
    return std::string_view(tail, size_t(length)).find(kEndMark) != std::string_view::npos;
}

bool CPrintDocumentFile::Commit()
{
    QIODevice::close();
    // IsWhole is not asked after a failed write, so EIO cannot replace the reason already kept.
    if (m_error == 0 && !IsWhole()) m_error = EIO;
    if (m_error != 0) {
        m_file.Discard();
        return false;
    }
    errno = 0;
    if (!m_file.Commit()) {
        m_error = m_file.Error() != 0 ? m_file.Error() : EIO;
        return false;
    }
    return true;
}

void CPrintDocumentFile::Discard()
{
    if (isOpen()) QIODevice::close();
    m_file.Discard();
}

std::string CPrintDocumentFile::ErrorText() const
{
    return m_error != 0 ? std::strerror(m_error) : std::string();
}
