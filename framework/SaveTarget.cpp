#include "framework/SaveTarget.h"

#include "platform/SaveGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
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

    const std::filesystem::path target(m_target);
    std::string folder = target.parent_path().string();
    if (folder.empty()) folder = ".";
    // The name shows whose temporary file it is; it is cut short so that a target whose name
    // is near the file system's limit still leaves room for the suffix.
    const std::string stem = folder + "/." + target.filename().string().substr(0, 100) + ".";

    std::random_device seed;
    std::mt19937_64 random(seed());
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string candidate = stem;
        for (int i = 0; i < 8; ++i) candidate += kDigits[random() % 36];
        candidate += ".tmp";
        // The mode lets the umask decide the permissions of a new picture, as any file the
        // user creates; a replaced picture keeps its own mode below.
        const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        m_fd = fd;
        m_tempPath = candidate;
        if (exists) (void)::fchmod(m_fd, existing.st_mode & 07777);
        return true;
    }
    return false;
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
