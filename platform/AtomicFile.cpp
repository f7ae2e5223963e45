// Replacing a file through a temporary file beside it, and the clean-up of temporaries that a
// killed run left.
#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <utility>

#include "platform/SaveGuard.h"

namespace platform {

namespace {

// The parts of a temporary file's name around the target's name, and how much of the target's
// name it keeps: enough to tell whose file it is, short enough for any target name and any
// file system (some encrypted ones allow only about 140 bytes). Files of earlier runs carry
// the same form, so it must not change.
constexpr std::string_view kTemporaryMark = ".~lumbra";
constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr size_t kTemporaryRandom = 8;
constexpr size_t kTemporaryNameKept = 100;
constexpr std::string_view kTemporaryAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
// The longest extension a temporary file carries after its ".tmp".
constexpr size_t kKeptExtensionMax = 16;

bool IsExtensionCharacter(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The target's extension with its dot (".mp4"), or "" when it has none fit to keep.
std::string KeptExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size() ||
        name.size() - dot - 1 > kKeptExtensionMax)
        return {};
    for (size_t i = dot + 1; i < name.size(); ++i)
        if (!IsExtensionCharacter(name[i])) return {};
    return name.substr(dot);
}

// Position just after the last '/' of path, or 0.
size_t NameStart(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The folder a path lies in, as a path that can be opened.
std::string FolderOf(const std::string& path)
{
    const size_t start = NameStart(path);
    if (start == 0) return ".";
    return start == 1 ? "/" : path.substr(0, start - 1);
}

// The file a symbolic link names, so that it is replaced rather than the link; a link that
// leads nowhere stays as it is.
std::string FileBehindLink(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path p(path);
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(p, ec))) {
        const auto resolved = std::filesystem::canonical(p, ec);
        if (!ec) return resolved.string();
    }
    return path;
}

bool ReadOnly(const std::string& path, const struct stat& st)
{
    // No write bit means "do not replace", even for a process that could write anyway.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

// Makes the rename itself durable. Some file systems cannot sync a folder; the file is in
// place by then either way, so a failure here changes nothing for the caller.
void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

int CreateTemporaryBeside(const std::string& target, unsigned mode, std::string& tempPath,
                          bool keepExtension)
{
    const size_t start = NameStart(target);
    std::string name = target.substr(start);
    const std::string extension = keepExtension ? KeptExtension(name) : std::string();
    if (name.size() > kTemporaryNameKept) {
        size_t cut = kTemporaryNameKept;
        // Never in the middle of a character: some file systems refuse broken UTF-8.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    const std::string stem = target.substr(0, start) + "." + name + std::string(kTemporaryMark);
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string candidate = stem;
        for (size_t i = 0; i < kTemporaryRandom; ++i)
            candidate += kTemporaryAlphabet[random() % kTemporaryAlphabet.size()];
        candidate += kTemporaryEnd;
        candidate += extension;
        const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // A file system without locks still gets its temporary file; the clean-up then leaves
        // it alone, since it cannot tell whether someone writes it.
        (void)::flock(fd, LOCK_EX | LOCK_NB);
        tempPath = std::move(candidate);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

bool IsTemporaryBesideName(const std::string& name)
{
    // A kept extension follows the ".tmp": the rest must then have the plain form.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && name.compare(dot, std::string::npos, kTemporaryEnd) != 0) {
        const std::string_view extension(name.data() + dot + 1, name.size() - dot - 1);
        bool kept =
            !extension.empty() && extension.size() <= kKeptExtensionMax &&
            dot >= kTemporaryEnd.size() &&
            name.compare(dot - kTemporaryEnd.size(), kTemporaryEnd.size(), kTemporaryEnd) == 0;
        for (const char c : extension) kept = kept && IsExtensionCharacter(c);
        if (kept) return IsTemporaryBesideName(name.substr(0, dot));
    }
    const size_t tail = kTemporaryMark.size() + kTemporaryRandom + kTemporaryEnd.size();
    if (name.size() < tail + 1 || name.front() != '.') return false;
    const std::string_view end(name.data() + name.size() - tail, tail);
    if (end.substr(0, kTemporaryMark.size()) != kTemporaryMark ||
        end.substr(tail - kTemporaryEnd.size()) != kTemporaryEnd)
        return false;
    const std::string_view random = end.substr(kTemporaryMark.size(), kTemporaryRandom);
    return random.find_first_not_of(kTemporaryAlphabet) == std::string_view::npos;
}

int RemoveStaleTemporaries(const std::string& folder)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    int removed = 0;
    while (dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryBesideName(entry->d_name)) continue;
        const int fd =
            ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened = {}, named = {};
        // The lock is free only when no writer holds the file open any more.
        if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
            ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(::dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
            ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(dir);
    return removed;
}

AtomicFile::AtomicFile(std::string path, AtomicFileOptions options)
    : m_target(std::move(path)), m_options(options)
{
}

AtomicFile::~AtomicFile()
{
    if (!m_done) Discard();
}

bool AtomicFile::Fail(Failure failure, int error)
{
    // The first failure is the one the caller hears of; what follows may fail for its sake.
    if (m_failure == Failure::None) {
        m_failure = failure;
        m_error = error != 0 ? error : EIO;
    }
    errno = m_error;
    return false;
}

bool AtomicFile::Open()
{
    if (m_opened || m_done) return Fail(Failure::Refused, EBUSY);
    m_opened = true;
    if (m_target.empty()) return Fail(Failure::Refused, ENOENT);
    if (m_options.followLinks) m_target = FileBehindLink(m_target);

    struct stat existing
    {
    };
    const int found = m_options.followLinks ? ::stat(m_target.c_str(), &existing)
                                            : ::lstat(m_target.c_str(), &existing);
    // A link that is not followed has no rights of its own: it simply gives way to the file.
    const bool replacing = found == 0 && !S_ISLNK(existing.st_mode);
    if (replacing) {
        if (!S_ISREG(existing.st_mode))
            return Fail(Failure::Refused, S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
        if (!m_options.replaceReadOnly && ReadOnly(m_target, existing))
            return Fail(Failure::Refused, EACCES);
    }

    // A mode that is set afterwards starts from a private file, so that the content is never
    // readable by more users than the result will be.
    const bool setMode = m_options.exactMode || replacing;
    const int fd = CreateTemporaryBeside(m_target, setMode ? 0600 : m_options.mode, m_tempPath,
                                         m_options.keepExtension);
    if (fd < 0) return Fail(Failure::Create, errno);
    m_fd = fd;
    if (m_options.exactMode) {
        if (::fchmod(m_fd, m_options.mode & 07777) != 0) {
            const int error = errno;
            Discard();
            return Fail(Failure::Create, error);
        }
    } else if (replacing) {
        // Best effort: file systems with fixed rights (memory cards) refuse the change, and
        // the file then has the rights every file there has.
        (void)::fchmod(m_fd, existing.st_mode & 07777);
    }
    return true;
}

FILE* AtomicFile::Stream()
{
    if (!m_file && m_fd >= 0 && !m_done) m_file = ::fdopen(m_fd, "wb");
    return m_file;
}

int AtomicFile::DuplicateDescriptor() const
{
    if (m_fd < 0 || m_done) return -1;
    return ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
}

bool AtomicFile::Write(std::string_view bytes)
{
    if (m_fd < 0 || m_done) return Fail(Failure::Write, EBADF);
    if (m_file) {
        if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size())
            return Fail(Failure::Write, errno);
        return true;
    }
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(Failure::Write, n < 0 ? errno : EIO);
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

bool AtomicFile::Commit()
{
    if (m_done || m_fd < 0) {
        errno = m_error != 0 ? m_error : EBADF;
        return false;
    }
    // The process is not ended between the last byte and the rename.
    const SaveScope saving;
    // A second descriptor keeps the lock until the file has its final name: between closing
    // and renaming, another process's RemoveStaleTemporaries would take it for a killed save's.
    const int lockHolder = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    if (m_file) {
        if (std::fflush(m_file) != 0 || std::ferror(m_file)) Fail(Failure::Write, errno);
        if (m_options.syncToDisk && ::fsync(m_fd) != 0) Fail(Failure::Write, errno);
        if (std::fclose(m_file) != 0) Fail(Failure::Write, errno);
        m_file = nullptr;
    } else {
        if (m_options.syncToDisk && ::fsync(m_fd) != 0) Fail(Failure::Write, errno);
        if (::close(m_fd) != 0) Fail(Failure::Write, errno);
    }
    m_fd = -1;
    m_done = true;
    if (m_failure == Failure::None && ::rename(m_tempPath.c_str(), m_target.c_str()) != 0)
        Fail(Failure::Replace, errno);
    if (lockHolder >= 0) ::close(lockHolder);
    if (m_failure != Failure::None) {
        ::unlink(m_tempPath.c_str());
        errno = m_error;
        return false;
    }
    if (m_options.syncToDisk) SyncFolder(FolderOf(m_target));
    return true;
}

void AtomicFile::Discard()
{
    if (m_file)
        std::fclose(m_file);
    else if (m_fd >= 0)
        ::close(m_fd);
    m_file = nullptr;
    m_fd = -1;
    if (!m_tempPath.empty() && !m_done) {
        const int saved = errno;
        ::unlink(m_tempPath.c_str());
        errno = saved;
    }
    m_done = true;
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, unsigned mode)
{
    AtomicFileOptions options;
    options.mode = mode;
    return WriteFileAtomically(path, bytes, options);
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes,
                         const AtomicFileOptions& options)
{
    AtomicFile file(path, options);
    if (!file.Open()) return false;
    file.Write(bytes);
    return file.Commit();
}

}  // namespace platform
