#include "framework/SaveTarget.h"

#include "framework/FileUtils.h"
#include "platform/SaveGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace {

// Where the bytes really go: a symbolic link is followed so that the file it names is
// replaced, as writing through the link would, rather than the link itself.
std::string ResolveTarget(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path p(path);
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(p, ec))) {
        const auto resolved = std::filesystem::canonical(p, ec);
        if (!ec) return resolved.string();
    }
    return path;
}

}  // namespace

CqvSaveTarget::CqvSaveTarget(std::string path) : m_target(ResolveTarget(path)) {}

CqvSaveTarget::~CqvSaveTarget()
{
    if (!m_done) Discard();
}

bool CqvSaveTarget::Open()
{
    if (m_fd >= 0 || m_done || m_target.empty()) return false;

    struct stat existing
    {
    };
    const bool exists = ::stat(m_target.c_str(), &existing) == 0;
    if (exists) {
        if (!S_ISREG(existing.st_mode)) return false;
        // The read-only attribute of a picture is respected even by a process that could
        // override permissions: no write bit means "do not replace".
        if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
        if (::access(m_target.c_str(), W_OK) != 0) return false;
    }

    // The mode lets the umask decide the permissions of a new picture, as any file the user
    // creates; a replaced picture keeps its own mode below.
    const int fd = CreateTemporaryBeside(m_target, 0666, m_tempPath);
    if (fd < 0) return false;
    m_fd = fd;
    if (exists) (void)::fchmod(m_fd, existing.st_mode & 07777);
    return true;
}

FILE* CqvSaveTarget::File()
{
    if (!m_file && m_fd >= 0 && !m_done) m_file = ::fdopen(m_fd, "wb");
    return m_file;
}

int CqvSaveTarget::DuplicateDescriptor() const
{
    if (m_fd < 0 || m_done) return -1;
    return ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
}

bool CqvSaveTarget::Commit()
{
    if (m_done || m_fd < 0) return false;
    // The process is not ended between the last byte and the rename.
    const platform::SaveScope saving;
    bool ok = true;
    if (m_file) {
        ok = std::fflush(m_file) == 0 && !std::ferror(m_file);
        ok = ::fsync(m_fd) == 0 && ok;
        ok = std::fclose(m_file) == 0 && ok;
        m_file = nullptr;
    } else {
        ok = ::fsync(m_fd) == 0;
        ok = ::close(m_fd) == 0 && ok;
    }
    m_fd = -1;
    if (ok) ok = std::rename(m_tempPath.c_str(), m_target.c_str()) == 0;
    if (!ok) ::unlink(m_tempPath.c_str());
    m_done = true;
    return ok;
}

void CqvSaveTarget::Discard()
{
    if (m_file)
        std::fclose(m_file);
    else if (m_fd >= 0)
        ::close(m_fd);
    m_file = nullptr;
    m_fd = -1;
    if (!m_tempPath.empty()) ::unlink(m_tempPath.c_str());
    m_done = true;
}
