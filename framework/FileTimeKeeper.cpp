/*
 * Reads a file's times with statx into the keeper and later writes the modification time to a file
 * with utimensat. SetPath or a valid date fills the fields and sets m_valid last; until then
 * ApplyTo and Restore return false. Both end in the static ApplyTimes on a path, which needs no
 * keeper and writes only when the time differs. To carry times across a rewrite, the keeper has to
 * read the file before the rewrite starts.
 */
#include "framework/FileTimeKeeper.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "framework/OleDate.h"

namespace {

timespec FromStatx(const struct statx_timestamp& stamp)
{
    timespec result{};
    result.tv_sec = static_cast<time_t>(stamp.tv_sec);
    result.tv_nsec = static_cast<long>(stamp.tv_nsec);
    return result;
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

CFileTimeKeeper::CFileTimeKeeper(const std::string& path) { SetPath(path); }

CFileTimeKeeper::CFileTimeKeeper(const OleDate& date)
{
    std::tm parts{};
    if (!date.ToParts(parts)) return;
    // The system decides whether daylight saving applies on that day.
    parts.tm_isdst = -1;
    const time_t when = std::mktime(&parts);
    if (when == static_cast<time_t>(-1)) return;
    m_creation = timespec{when, 0};
    m_modification = m_creation;
    m_valid = true;
}

bool CFileTimeKeeper::SetPath(const std::string& path)
{
    // Everything is reset before the file is examined, so a failed read leaves the new path but no
    // times of an earlier one.
    m_path = path;
    m_creation = m_modification = m_access = timespec{};
    m_size = 0;
    m_attributes = 0;
    m_fullName.clear();
    m_valid = false;
    struct statx status
    {
    };
    const unsigned wanted = STATX_BTIME | STATX_MTIME | STATX_ATIME | STATX_SIZE | STATX_MODE;
    // A missing file returns true here while m_valid stays false, so the result alone does not say
    // that there are times to apply.
    if (::statx(AT_FDCWD, path.c_str(), 0, wanted, &status) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    m_modification = FromStatx(status.stx_mtime);
    m_access = FromStatx(status.stx_atime);
    m_size = status.stx_size;
    m_attributes = status.stx_mode;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // Normalizing works on the text alone: "/a/../b" becomes "/b" without resolving links.
    m_fullName = error ? path : absolute.lexically_normal().string();
    // File systems without a birth time (or kernels that do not report it) leave the flag
    // clear; the modification time is the closest stand-in then.
    m_creation = (status.stx_mask & STATX_BTIME) ? FromStatx(status.stx_btime) : m_modification;
    m_valid = true;
    return true;
}

bool CFileTimeKeeper::ApplyTo(const CFileTimeKeeper& other) const { return ApplyTo(other.m_path); }

bool CFileTimeKeeper::ApplyTo(const std::string& path) const
{
    if (!m_valid) return false;
    return ApplyTimes(path, m_creation, m_modification);
}

// A keeper made from a date has an empty path; ApplyTimes then returns true without touching a
// file.
bool CFileTimeKeeper::Restore() const { return ApplyTo(m_path); }

bool CFileTimeKeeper::ApplyTimes(const CFileTimeKeeper& target, const timespec& creation,
                                 const timespec& modification)
{
    return ApplyTimes(target.m_path, creation, modification);
}

bool CFileTimeKeeper::ApplyTimes(const std::string& target, const timespec& /*creation*/,
                                 const timespec& modification)
{
    struct stat status
    {
    };
    if (target.empty() || ::stat(target.c_str(), &status) != 0) return true;
    // Compared to the nanosecond. Skipping an equal time also spares the file a new status-change
    // time, which utimensat would set.
    if (SameTime(status.st_mtim, modification)) return true;
    // The access time stays as it is; only the modification time is replaced.
    const timespec times[2] = {timespec{0, UTIME_OMIT}, modification};
    return ::utimensat(AT_FDCWD, target.c_str(), times, 0) == 0;
}
