// Hive files on disk: cached reading, flock-guarded atomic rewriting, damaged-file handling.
#include "platform/RegHive.h"

#include "platform/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Temporary files of saves by earlier versions: "<hive>.tmp-" and six letters or digits.
constexpr char kOldTempInfix[] = ".tmp-";
constexpr size_t kOldTempSuffixLength = 6;

std::mutex g_problemMutex;
std::vector<RegHiveProblem> g_problems;
std::mutex g_writeFailureMutex;
RegWriteFailureHandler g_writeFailureHandler;

const char* ShortRootName(RegRoot root)
{
    switch (root) {
        case RegRoot::ClassesRoot:
            return "HKCR";
        case RegRoot::LocalMachine:
            return "HKLM";
        case RegRoot::CurrentUser:
            break;
    }
    return "HKCU";
}

// How long a start waits for the hive's lock held by another process of the user's: one that
// is stopped or hung (a frozen lumbra) would hold it for ever.
constexpr auto kLockWaitLimit = std::chrono::seconds(10);
// Once a wait for a hive's lock ran out, each later one waits only this long, so that a holder
// still stopped does not keep every read and write waiting the whole limit again, while a holder
// that has gone on and let go, or a save of a moment by another process, is still waited for.
constexpr auto kLockWaitAfterSilence = std::chrono::milliseconds(250);
constexpr auto kLockRetry = std::chrono::milliseconds(20);

// Takes the lock within kLockWaitLimit, or within kLockWaitAfterSilence when holderSilent says
// that the last wait for this hive's lock ran out; false when another process still holds it
// then. holderSilent is set when the wait runs out and cleared when the lock is taken. Files
// are replaced by rename, so a reader without the lock still sees a whole file; a writer
// without it fails.
bool LockFd(int fd, int operation, bool& holderSilent)
{
    const std::chrono::milliseconds wait = holderSilent ? kLockWaitAfterSilence : kLockWaitLimit;
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, operation | LOCK_NB) == 0) {
            holderSilent = false;
            return true;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return true;  // a file system without locks: as before
        if (std::chrono::steady_clock::now() >= end) {
            holderSilent = true;
            return false;
        }
        std::this_thread::sleep_for(kLockRetry);
    }
}

// Closes a descriptor (and so releases its lock) when the scope ends.
class FdGuard
{
public:
    explicit FdGuard(int fd) : m_fd(fd) {}
    ~FdGuard() { Reset(-1); }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int Get() const { return m_fd; }
    int Release() { return std::exchange(m_fd, -1); }
    void Reset(int fd)
    {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd;
};

bool ReadAll(int fd, std::string* out)
{
    out->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return true;
        out->append(buffer, static_cast<size_t>(n));
    }
}

bool Accessible(const std::string& path, int mode)
{
    return faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
}

}  // namespace

void ReportRegHiveProblem(RegHiveProblem problem)
{
    qWarning("registry: damaged hive file %s (%s)%s%s", problem.file.c_str(),
             problem.message.c_str(), problem.keptAs.empty() ? "" : ", kept as ",
             problem.keptAs.c_str());
    std::lock_guard lock(g_problemMutex);
    g_problems.push_back(std::move(problem));
}

void SetRegWriteFailureHandler(RegWriteFailureHandler handler)
{
    std::lock_guard lock(g_writeFailureMutex);
    g_writeFailureHandler = std::move(handler);
}

std::vector<RegHiveProblem> TakeRegHiveProblems()
{
    std::lock_guard lock(g_problemMutex);
    return std::exchange(g_problems, {});
}

bool RegHive::FileStamp::operator==(const FileStamp& other) const
{
    if (exists != other.exists) return false;
    return !exists || (dev == other.dev && ino == other.ino && size == other.size &&
                       mtime.tv_sec == other.mtime.tv_sec && mtime.tv_nsec == other.mtime.tv_nsec &&
                       ctime.tv_sec == other.ctime.tv_sec && ctime.tv_nsec == other.ctime.tv_nsec);
}

RegHive::RegHive(RegRoot root, std::string folder, bool machine)
    : m_root(root),
      m_folder(std::move(folder)),
      m_file(m_folder + "/" + ShortRootName(root) + ".reg"),
      m_lockFile(m_file + ".lock"),
      m_machine(machine),
      m_tree(std::make_unique<RegNode>())
{
}

RegHive::FileStamp RegHive::Stamp(const struct stat& st)
{
    FileStamp stamp;
    stamp.exists = true;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtime = st.st_mtim;
    stamp.ctime = st.st_ctim;
    return stamp;
}

RegHive::FileStamp RegHive::StatFile() const
{
    struct stat st
    {
    };
    if (::stat(m_file.c_str(), &st) != 0) return {};
    return Stamp(st);
}

void RegHive::Read(const std::function<void(const RegNode&)>& fn)
{
    std::lock_guard lock(m_mutex);
    RefreshLocked();
    fn(*m_tree);
}

bool RegHive::CanWrite()
{
    std::lock_guard lock(m_mutex);
    RefreshLocked();
    return !m_blocked && RightsToWrite();
}

void RegHive::RefreshLocked()
{
    if (m_loaded && StatFile() == m_stamp) return;
    // Writers replace the file by rename, so a reader always sees a whole file; the shared
    // lock only keeps it from reading a file that a writer is about to set aside.
    FdGuard lockFd(::open(m_lockFile.c_str(), O_RDONLY | O_CLOEXEC));
    if (lockFd.Get() >= 0) (void)LockFd(lockFd.Get(), LOCK_SH, m_lockHolderSilent);
    if (LoadLocked(Damage::Defer) != Load::Deferred) return;
    // A damaged file is moved aside under the exclusive lock, when this process may.
    lockFd.Reset(-1);
    lockFd.Reset(RightsToWrite() ? OpenLockForWrite() : -1);
    if (lockFd.Get() >= 0 && LockFd(lockFd.Get(), LOCK_EX, m_lockHolderSilent)) {
        // Whatever the outcome, the hive's state says it: readers see the tree read or an
        // empty one, and a failed read keeps writes from replacing the file.
        (void)LoadLocked(Damage::MoveAside);
    } else {
        (void)LoadLocked(Damage::Keep);
    }
}

RegHive::Load RegHive::LoadLocked(Damage damage)
{
    FdGuard fd(::open(m_file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        m_tree = std::make_unique<RegNode>();
        if (errno == ENOENT) {
            m_stamp = {};
            m_loaded = true;
            m_blocked = false;
            return Load::Ok;
        }
        // Unreadable: reads see an empty hive, and writes must not replace what is there.
        m_loaded = false;
        return Load::Failed;
    }
    struct stat st
    {
    };
    if (::fstat(fd.Get(), &st) != 0) {
        m_tree = std::make_unique<RegNode>();
        m_loaded = false;
        return Load::Failed;
    }
    const FileStamp stamp = Stamp(st);
    if (m_blocked && stamp == m_damagedStamp) {
        m_tree = std::make_unique<RegNode>();
        m_stamp = stamp;
        m_loaded = true;
        return Load::Ok;
    }
    std::string bytes;
    if (!ReadAll(fd.Get(), &bytes)) {
        m_tree = std::make_unique<RegNode>();
        m_loaded = false;
        return Load::Failed;
    }

    std::vector<RegFileKey> keys;
    std::string error;
    bool ok = ParseRegText(bytes, &keys, &error);
    auto tree = std::make_unique<RegNode>();
    for (size_t i = 0; ok && i < keys.size(); ++i) {
        if (keys[i].root != m_root) {
            error = "line " + std::to_string(keys[i].line) + ": a key of " +
                    RegRootName(keys[i].root) + " in the hive of " + RegRootName(m_root);
            ok = false;
            break;
        }
        ApplyRegFileKey(*tree, keys[i]);
    }
    if (ok) {
        m_tree = std::move(tree);
        m_stamp = stamp;
        m_loaded = true;
        m_blocked = false;
        return Load::Ok;
    }
    if (damage == Damage::Defer) return Load::Deferred;

    RegHiveProblem problem{m_root, m_file, {}, error};
    m_tree = std::make_unique<RegNode>();
    m_loaded = true;
    std::string failure = "no rights to move it aside";
    if (damage == Damage::MoveAside) problem.keptAs = SetAside(&failure);
    if (!problem.keptAs.empty()) {
        m_stamp = {};
        m_blocked = false;
    } else {
        problem.message += "; left in place: " + failure;
        m_stamp = stamp;
        m_damagedStamp = stamp;
        m_blocked = true;
    }
    fd.Reset(-1);
    ReportRegHiveProblem(std::move(problem));
    return m_blocked ? Load::Failed : Load::Ok;
}

std::string RegHive::SetAside(std::string* failure) const
{
    char stamp[32];
    const time_t now = ::time(nullptr);
    struct tm local
    {
    };
    localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // A hive kept as a link: the file it names goes aside beside itself, and the link stays
    // to name the fresh hive that the next write makes there.
    std::string file;
    if (!FinalLinkName(m_file, file)) file = m_file;
    const std::string base = file + ".damaged-" + stamp;
    for (int n = 0; n < 1000; ++n) {
        const std::string target = n == 0 ? base : base + "-" + std::to_string(n);
        // Never over an earlier damaged file: rename without replacing, or link and unlink
        // where the file system cannot do that.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno == EEXIST) continue;
        if (errno != EINVAL && errno != ENOSYS) {
            *failure = std::strerror(errno);
            return {};
        }
        if (::link(file.c_str(), target.c_str()) == 0) {
            ::unlink(file.c_str());
            return target;
        }
        if (errno == EEXIST) continue;
        *failure = std::strerror(errno);
        return {};
    }
    *failure = "too many damaged files";
    return {};
}

bool RegHive::RightsToWrite() const
{
    // The nearest existing folder decides: it must let this process create files.
    std::string folder = m_folder;
    struct stat st
    {
    };
    while (::stat(folder.c_str(), &st) != 0) {
        const size_t slash = folder.find_last_of('/');
        if (slash == std::string::npos || slash == 0) {
            folder = slash == 0 ? "/" : ".";
            break;
        }
        folder.resize(slash);
    }
    if (!Accessible(folder, W_OK | X_OK)) return false;
    return ::access(m_lockFile.c_str(), F_OK) != 0 || Accessible(m_lockFile, R_OK | W_OK);
}

bool RegHive::EnsureFolder() const
{
    const mode_t mode = m_machine ? 0755 : 0700;
    for (size_t pos = 1; pos <= m_folder.size(); ++pos) {
        if (pos != m_folder.size() && m_folder[pos] != '/') continue;
        const std::string prefix = m_folder.substr(0, pos);
        if (::mkdir(prefix.c_str(), mode) == 0) {
            // Explicitly, so that the umask cannot hide machine hives from other users.
            ::chmod(prefix.c_str(), mode);
        } else if (errno != EEXIST) {
            return false;
        }
    }
    struct stat st
    {
    };
    if (::stat(m_folder.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
}

int RegHive::OpenLockForWrite() const
{
    const mode_t mode = m_machine ? 0644 : 0600;
    const int fd = ::open(m_lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat st
    {
    };
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 0777) != mode)
        ::fchmod(fd, mode);
    return fd;
}

bool RegHive::Write(const std::function<Edit(RegNode&)>& fn)
{
    std::pair<std::string, std::string> failure;
    const bool written = WriteUnderLock(fn, failure);
    // Told with the locks let go: the handler may read the settings.
    if (!written && !failure.second.empty()) {
        RegWriteFailureHandler handler;
        {
            std::lock_guard lock(g_writeFailureMutex);
            handler = g_writeFailureHandler;
        }
        if (handler) handler(m_root, failure.first, failure.second);
    }
    return written;
}

bool RegHive::WriteUnderLock(const std::function<Edit(RegNode&)>& fn,
                             std::pair<std::string, std::string>& failure)
{
    std::lock_guard lock(m_mutex);
    const auto fail = [&failure](const std::string& path, int error) {
        failure = {path, std::strerror(error)};
        return false;
    };
    if (!EnsureFolder()) return fail(m_folder, errno);
    FdGuard lockFd(OpenLockForWrite());
    if (lockFd.Get() < 0) return fail(m_lockFile, errno);
    if (!LockFd(lockFd.Get(), LOCK_EX, m_lockHolderSilent)) {
        failure = {m_file,
                   "another lumbra holds the settings locked and does not let go (it may be "
                   "stopped or hung)"};
        return false;
    }
    if (!m_loaded || StatFile() != m_stamp) {
        if (LoadLocked(Damage::MoveAside) != Load::Ok) return false;
    }
    if (m_blocked) return false;
    const Edit edit = fn(*m_tree);
    if (edit != Edit::Changed) return edit == Edit::Unchanged;
    if (!WriteFileLocked()) {
        const int error = errno;
        // The tree holds a change the file does not: forget it and read the file again.
        m_loaded = false;
        return fail(m_file, error ? error : EIO);
    }
    return true;
}

void RegHive::RemoveStaleTemporariesLocked() const
{
    // Temporary files that no save holds open any more: what a killed save left.
    RemoveStaleTemporaries(m_folder);
    // Saves of earlier versions named their temporary files "<hive>.tmp-" and six letters or
    // digits, and wrote them only under the exclusive lock held now, so one of those that is
    // there belongs to a save that was killed before its rename. Ours: a regular file of this
    // user named exactly so.
    const std::string prefix = m_file.substr(m_folder.size() + 1) + kOldTempInfix;
    DIR* dir = ::opendir(m_folder.c_str());
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + kOldTempSuffixLength ||
            name.substr(0, prefix.size()) != prefix)
            continue;
        const std::string_view suffix = name.substr(prefix.size());
        if (!std::all_of(suffix.begin(), suffix.end(),
                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
            continue;
        struct stat st
        {
        };
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

bool RegHive::WriteFileLocked()
{
    RemoveStaleTemporariesLocked();
    const std::string text = WriteRegHiveText(m_root, *m_tree);
    // Machine hives are readable by every user, as machine-wide registrations must be; a
    // user's hive stays private whatever the umask. Write rights are the folder's and the
    // lock's (RightsToWrite), not the file's. A hive kept as a link (a dotfile) is the file
    // the link names: that file is changed and the link stays. Every value set is one
    // rewrite, so the file is not synced each time (docs/registry-hive.md).
    const AtomicFileOptions options{.mode = m_machine ? 0644u : 0600u,
                                    .exactMode = true,
                                    .replaceReadOnly = true,
                                    .syncToDisk = false};
    if (!WriteFileAtomically(m_file, text, Links::Follow, options)) return false;
    m_stamp = StatFile();
    return true;
}

}  // namespace platform
