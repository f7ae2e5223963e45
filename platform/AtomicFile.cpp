// Replacing a file through a temporary file beside it, and the clean-up of temporaries that a
// killed run left.
#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/MachineMark.h"
#include "platform/SaveGuard.h"

namespace platform {

namespace {

// The parts of a temporary file's name around the target's name, and how much of the target's
// name it keeps: enough to tell whose file it is, short enough for any target name, the
// writer's process id and host mark, a kept extension and any file system (some encrypted ones
// allow only about 140 bytes). Files of earlier runs carry the same form without the writer,
// so the form must not change.
constexpr std::string_view kTemporaryMark = ".~lumbra";
constexpr std::string_view kTemporaryEnd = ".tmp";
constexpr size_t kTemporaryRandom = 8;
constexpr size_t kTemporaryNameKept = 80;
constexpr std::string_view kTemporaryAlphabet = "0123456789abcdefghijklmnopqrstuvwxyz";
// The writer part, "-<process id>-<host mark>": the machine's mark (MachineMark.h), hexadecimal
// digits, which lie in the alphabet.
constexpr char kWriterSeparator = '-';
constexpr size_t kHostMarkLength = kMachineMarkLength;
constexpr size_t kPidDigitsMax = 10;
// The longest extension a temporary file carries after its ".tmp".
constexpr size_t kKeptExtensionMax = 16;
// What the complete new content of a copy in place is called while the copy runs:
// "picture.lumbra-new.jpg" beside "picture.jpg".
constexpr std::string_view kUnfinishedCopyMark = ".lumbra-new";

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

// The target's name as a temporary file's name carries it: cut, never in the middle of a
// character (some file systems refuse broken UTF-8).
std::string KeptTargetName(std::string name)
{
    if (name.size() > kTemporaryNameKept) {
        size_t cut = kTemporaryNameKept;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name;
}

bool InAlphabet(std::string_view text)
{
    return text.find_first_not_of(kTemporaryAlphabet) == std::string_view::npos;
}

// What a temporary file's name tells: the target's (kept) name, and its writer when the name
// carries one (pid 0 for the older form that does not).
struct TemporaryName
{
    std::string_view target;
    long pid = 0;
    std::string_view host;
};

// Reads a name without kept extension: ".<target>.~lumbra<random>[-<pid>-<host>].tmp".
bool ParsePlainTemporaryName(std::string_view name, TemporaryName& parsed)
{
    if (name.size() <= kTemporaryEnd.size() || name.front() != '.' ||
        name.substr(name.size() - kTemporaryEnd.size()) != kTemporaryEnd)
        return false;
    std::string_view body = name.substr(1, name.size() - 1 - kTemporaryEnd.size());
    parsed = {};
    // The writer part, when the body ends in one.
    const size_t hostDash = body.rfind(kWriterSeparator);
    if (hostDash != std::string_view::npos && body.size() - hostDash - 1 == kHostMarkLength &&
        InAlphabet(body.substr(hostDash + 1))) {
        const size_t pidDash = body.rfind(kWriterSeparator, hostDash == 0 ? 0 : hostDash - 1);
        if (pidDash != std::string_view::npos && pidDash < hostDash) {
            const std::string_view digits = body.substr(pidDash + 1, hostDash - pidDash - 1);
            long pid = 0;
            bool number = !digits.empty() && digits.size() <= kPidDigitsMax;
            for (const char c : digits) {
                number = number && c >= '0' && c <= '9';
                if (number) pid = pid * 10 + (c - '0');
            }
            if (number && pid > 0) {
                parsed.pid = pid;
                parsed.host = body.substr(hostDash + 1);
                body = body.substr(0, pidDash);
            }
        }
    }
    const size_t tail = kTemporaryMark.size() + kTemporaryRandom;
    if (body.size() < tail) return false;
    const std::string_view end = body.substr(body.size() - tail);
    if (end.substr(0, kTemporaryMark.size()) != kTemporaryMark ||
        !InAlphabet(end.substr(kTemporaryMark.size())))
        return false;
    parsed.target = body.substr(0, body.size() - tail);
    return true;
}

bool ParseTemporaryName(std::string_view name, TemporaryName& parsed)
{
    // A kept extension follows the ".tmp": the rest must then have the plain form.
    const size_t dot = name.rfind('.');
    if (dot != std::string_view::npos && name.substr(dot) != kTemporaryEnd) {
        const std::string_view extension = name.substr(dot + 1);
        bool kept = !extension.empty() && extension.size() <= kKeptExtensionMax &&
                    dot >= kTemporaryEnd.size() &&
                    name.substr(dot - kTemporaryEnd.size(), kTemporaryEnd.size()) == kTemporaryEnd;
        for (const char c : extension) kept = kept && IsExtensionCharacter(c);
        if (kept && ParsePlainTemporaryName(name.substr(0, dot), parsed)) return true;
    }
    return ParsePlainTemporaryName(name, parsed);
}

// Whether the process that wrote a temporary file has ended: only a process of this host can
// be asked, and any answer but "no such process" (one we may not signal) means it runs.
bool WriterIsGone(const TemporaryName& parsed)
{
    if (parsed.pid <= 0 || parsed.host != MachineMark() || parsed.pid == long(::getpid()))
        return false;
    return ::kill(pid_t(parsed.pid), 0) != 0 && errno == ESRCH;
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

// The most links followed from one name, as the kernel allows (a longer chain is a loop).
constexpr int kMostLinks = 40;

}  // namespace

bool FinalLinkName(const std::string& path, std::string& finalName)
{
    namespace fs = std::filesystem;
    fs::path current(path);
    for (int hops = 0;; ++hops) {
        struct stat st = {};
        const bool found = ::lstat(current.c_str(), &st) == 0;
        if (hops == 0 && (found ? !S_ISLNK(st.st_mode) : errno == ENOENT)) {
            // No link: the name stays as the caller gave it.
            finalName = path;
            return true;
        }
        if (!found) {
            if (errno != ENOENT) return false;
            // A name to be made: its folder must exist (through links of its own).
            std::error_code ec;
            const fs::path folder = current.has_parent_path() && !current.parent_path().empty()
                                        ? current.parent_path()
                                        : fs::path(".");
            const fs::path real = fs::canonical(folder, ec);
            if (ec) {
                errno = ec.value() != 0 ? ec.value() : ENOENT;
                return false;
            }
            if (!fs::is_directory(real, ec)) {
                errno = ENOTDIR;
                return false;
            }
            finalName = (real / current.filename()).string();
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            std::error_code ec;
            const fs::path real = fs::canonical(current, ec);
            if (ec) {
                errno = ec.value() != 0 ? ec.value() : ENOENT;
                return false;
            }
            finalName = real.string();
            return true;
        }
        if (hops >= kMostLinks) {
            errno = ELOOP;
            return false;
        }
        std::error_code ec;
        const fs::path named = fs::read_symlink(current, ec);
        if (ec) {
            errno = ec.value();
            return false;
        }
        if (named.empty()) {
            errno = ENOENT;
            return false;
        }
        current = named.is_absolute() ? named : current.parent_path() / named;
    }
}

namespace {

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
    const std::string name = target.substr(start);
    const std::string extension = keepExtension ? KeptExtension(name) : std::string();
    const std::string stem =
        target.substr(0, start) + "." + KeptTargetName(name) + std::string(kTemporaryMark);
    const std::string writer = std::string(1, kWriterSeparator) + std::to_string(::getpid()) +
                               kWriterSeparator + MachineMark();
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::string candidate = stem;
        for (size_t i = 0; i < kTemporaryRandom; ++i)
            candidate += kTemporaryAlphabet[random() % kTemporaryAlphabet.size()];
        candidate += writer;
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

Links LinksForOutput(const std::string& source, const std::string& output)
{
    struct stat from = {}, to = {};
    const bool same = !source.empty() && !output.empty() && ::stat(source.c_str(), &from) == 0 &&
                      ::stat(output.c_str(), &to) == 0 && from.st_dev == to.st_dev &&
                      from.st_ino == to.st_ino;
    return same ? Links::Follow : Links::Replace;
}

bool IsTemporaryBesideName(const std::string& name)
{
    TemporaryName parsed;
    return ParseTemporaryName(name, parsed);
}

int RemoveStaleTemporaries(const std::string& folder, std::vector<RemovedTemporary>* removed,
                           const std::string& onlyFor)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return 0;
    const std::string onlyName = onlyFor.empty() ? std::string() : KeptTargetName(onlyFor);
    int count = 0;
    while (dirent* entry = ::readdir(dir)) {
        TemporaryName parsed;
        if (!ParseTemporaryName(entry->d_name, parsed)) continue;
        if (!onlyFor.empty() && parsed.target != onlyName) continue;
        // A name that carries its writer is left while that writer may still run.
        if (parsed.pid != 0 && !WriterIsGone(parsed)) continue;
        const int fd =
            ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat opened = {}, named = {};
        bool stale =
            ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == ::geteuid();
        if (stale && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // A held lock is a writer at work (in another pid space, say). Where locks cannot
            // be tested, a file that names its ended writer still goes; one that names nobody
            // stays.
            stale = errno != EWOULDBLOCK && parsed.pid != 0;
        }
        if (stale && ::fstatat(::dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
            ::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) {
            ++count;
            if (removed) removed->push_back({entry->d_name, int64_t(opened.st_size)});
        }
        ::close(fd);
    }
    ::closedir(dir);
    return count;
}

AtomicFile::AtomicFile(std::string path, Links links, AtomicFileOptions options)
    : m_target(std::move(path)), m_links(links), m_options(options)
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
    const bool follow = m_links == Links::Follow;
    if (follow) {
        std::string finalName;
        if (!FinalLinkName(m_target, finalName)) return Fail(Failure::Refused, errno);
        m_target = std::move(finalName);
    }

    struct stat existing
    {
    };
    const int found = ::lstat(m_target.c_str(), &existing);
    // A link that is not followed has no rights of its own: it simply gives way to the file.
    const bool replacing = found == 0 && !S_ISLNK(existing.st_mode);
    if (replacing) {
        if (!S_ISREG(existing.st_mode))
            return Fail(Failure::Refused, S_ISDIR(existing.st_mode) ? EISDIR : EINVAL);
        if (!m_options.replaceReadOnly && ReadOnly(m_target, existing))
            return Fail(Failure::Refused, EACCES);
        m_device = existing.st_dev;
        m_inode = existing.st_ino;
    }

    // What a killed writer of this same target left beside it goes now, so that writing it
    // again cleans up after the run that died.
    (void)RemoveStaleTemporaries(FolderOf(m_target), nullptr, m_target.substr(NameStart(m_target)));

    // A mode that is set afterwards starts from a private file, so that the content is never
    // readable by more users than the result will be.
    const bool setMode = m_options.exactMode || replacing;
    const int fd = CreateTemporaryBeside(m_target, setMode ? 0600 : m_options.mode, m_tempPath,
                                         m_options.keepExtension);
    if (fd < 0) return Fail(Failure::Create, errno);
    m_fd = fd;

    // The file that takes the target's place keeps its owner and group. Root can give them; a
    // member can give a file of its own the group it shares. Where the file cannot have them
    // (another user's file in a group-shared folder), the new content is copied into the
    // target itself at Commit, as a copy over a file does: the file stays its owner's, also
    // when it is a new output written over it with the user's leave. Where other names (hard
    // links) would keep the old file, an in-place change copies too, while a new output takes
    // the name's place and leaves the other names to the old file.
    bool ownerKept = true;
    bool linksKept = true;
    if (replacing) {
        struct stat made = {};
        if (::fstat(m_fd, &made) != 0) {
            const int error = errno;
            Discard();
            return Fail(Failure::Create, error);
        }
        if ((made.st_uid != existing.st_uid || made.st_gid != existing.st_gid) &&
            ::fchown(m_fd, existing.st_uid, existing.st_gid) != 0) {
            // The group alone, where the owner is already the same.
            ownerKept =
                made.st_uid == existing.st_uid && ::fchown(m_fd, uid_t(-1), existing.st_gid) == 0;
        }
        linksKept = existing.st_nlink <= 1;
    }
    m_inPlace = replacing && (!ownerKept || (follow && !linksKept));

    if (m_options.exactMode) {
        if (::fchmod(m_fd, m_options.mode & 07777) != 0) {
            const int error = errno;
            Discard();
            return Fail(Failure::Create, error);
        }
    } else if (replacing) {
        // Best effort: file systems with fixed rights (memory cards) refuse the change, and
        // the file then has the rights every file there has. A change of owner or group above
        // has cleared the set-id bits; they come back here.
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
    // A copy in place reads the new content through it.
    const int lockHolder = ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0);
    // A copy in place must find the whole new content on disk before it touches the target.
    const bool sync = m_options.syncToDisk || m_inPlace;
    if (m_file) {
        if (std::fflush(m_file) != 0 || std::ferror(m_file)) Fail(Failure::Write, errno);
        if (sync && ::fsync(m_fd) != 0) Fail(Failure::Write, errno);
        if (std::fclose(m_file) != 0) Fail(Failure::Write, errno);
        m_file = nullptr;
    } else {
        if (sync && ::fsync(m_fd) != 0) Fail(Failure::Write, errno);
        if (::close(m_fd) != 0) Fail(Failure::Write, errno);
    }
    m_fd = -1;
    m_done = true;
    if (m_failure == Failure::None && m_inPlace) {
        if (lockHolder < 0)
            Fail(Failure::Write, errno);
        else
            CopyIntoTarget(lockHolder);
    } else if (m_failure == Failure::None && ::rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
        Fail(Failure::Replace, errno);
    }
    if (lockHolder >= 0) ::close(lockHolder);
    if (m_failure != Failure::None) {
        // What the user needs to recover a half-made copy stays; everything else goes.
        if (m_keptCopy.empty()) ::unlink(m_tempPath.c_str());
        errno = m_error;
        return false;
    }
    if (m_options.syncToDisk) SyncFolder(FolderOf(m_target));
    return true;
}

void (*AtomicFile::s_copyInPlaceStartedForTests)() = nullptr;

namespace {

// The visible name of the new content of a copy in place (see kUnfinishedCopyMark); attempt
// numbers the names that follow when an earlier one is taken.
std::string UnfinishedCopyName(const std::string& target, int attempt)
{
    const size_t start = NameStart(target);
    const std::string name = target.substr(start);
    const size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot != 0;
    std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    // Room for the mark within any file system's limit; the stem is cut at a character.
    constexpr size_t kStemKept = 180;
    if (stem.size() > kStemKept) {
        size_t cut = kStemKept;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem.resize(cut);
    }
    std::string mark(kUnfinishedCopyMark);
    if (attempt > 1) mark += "-" + std::to_string(attempt);
    return target.substr(0, start) + stem + mark + (extension.size() <= 32 ? extension : "");
}

}  // namespace

bool AtomicFile::CopyIntoTarget(int content)
{
    // The complete new content takes a name the user sees and that says what it is, before a
    // byte of the target changes: a kill in the middle of the copy leaves it there to recover
    // the picture from. It is never a name of another file's.
    std::string named;
    for (int attempt = 1; attempt <= 100 && named.empty(); ++attempt) {
        const std::string candidate = UnfinishedCopyName(m_target, attempt);
        int moved = ::renameat2(AT_FDCWD, m_tempPath.c_str(), AT_FDCWD, candidate.c_str(),
                                RENAME_NOREPLACE);
        if (moved != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the exclusive rename: a second name, then the first goes.
            moved = ::link(m_tempPath.c_str(), candidate.c_str());
            if (moved == 0) ::unlink(m_tempPath.c_str());
        }
        if (moved == 0)
            named = candidate;
        else if (errno != EEXIST)
            return Fail(Failure::Replace, errno);
    }
    if (named.empty()) return Fail(Failure::Replace, EEXIST);
    m_tempPath = named;

    const int target = ::open(m_target.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat old = {}, fresh = {};
    if (target < 0 || ::fstat(target, &old) != 0 || ::fstat(content, &fresh) != 0 ||
        old.st_dev != m_device || old.st_ino != m_inode) {
        // Another file took the name meanwhile: it is not ours to write.
        const int error = target < 0 ? errno : ESTALE;
        if (target >= 0) ::close(target);
        return Fail(Failure::Replace, error);
    }
    if (m_options.exactMode && ::fchmod(target, m_options.mode & 07777) != 0) {
        const int error = errno;
        ::close(target);
        return Fail(Failure::Replace, error);
    }
    const off_t oldSize = old.st_size, newSize = fresh.st_size;
    std::vector<char> buffer(size_t(1) << 16);
    const auto copy = [&](off_t from, off_t to) {
        while (from < to) {
            const size_t want = size_t(std::min<off_t>(to - from, off_t(buffer.size())));
            const ssize_t got = ::pread(content, buffer.data(), want, from);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                if (got == 0) errno = EIO;
                return false;
            }
            for (ssize_t done = 0; done < got;) {
                const ssize_t n =
                    ::pwrite(target, buffer.data() + done, size_t(got - done), from + done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    if (n == 0) errno = ENOSPC;
                    return false;
                }
                done += n;
            }
            from += got;
        }
        return true;
    };
    // What grows the file comes first: a full disk stops it there, and cutting the file back
    // to its old length leaves the old content whole.
    if (newSize > oldSize && !copy(oldSize, newSize)) {
        const int error = errno;
        const bool restored = ::ftruncate(target, oldSize) == 0 && ::fsync(target) == 0;
        ::close(target);
        if (!restored) m_keptCopy = named;
        return Fail(Failure::Write, error);
    }
    if (s_copyInPlaceStartedForTests) s_copyInPlaceStartedForTests();
    const bool copied = copy(0, std::min(oldSize, newSize)) &&
                        (newSize >= oldSize || ::ftruncate(target, newSize) == 0) &&
                        ::fsync(target) == 0;
    const int error = errno;
    ::close(target);
    if (!copied) {
        // The target may be half old, half new: the new content stays under its name.
        m_keptCopy = named;
        return Fail(Failure::Replace, error);
    }
    ::unlink(named.c_str());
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

bool WriteFileAtomically(const std::string& path, std::string_view bytes, Links links,
                         unsigned mode)
{
    AtomicFileOptions options;
    options.mode = mode;
    return WriteFileAtomically(path, bytes, links, options);
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes, Links links,
                         const AtomicFileOptions& options)
{
    AtomicFile file(path, links, options);
    if (!file.Open()) return false;
    file.Write(bytes);
    return file.Commit();
}

}  // namespace platform
