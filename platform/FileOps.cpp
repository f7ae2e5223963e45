/*
 * Copies, moves, renames and deletes files and folder trees, with questions to the user, progress
 * reports and a trash. A request is turned into source and target pairs, with wildcards expanded
 * on the way, and one Runner works through them in order until the first failure. For each pair,
 * Resolve decides what happens at an occupied target before the tree functions touch anything
 * there. File and link copies are built under a temporary name and put in place by RenameInto, so
 * an unfinished copy does not appear under the target's name. Counters, "to all" answers and the
 * first error are shared by all pairs of a run.
 */
#include "platform/FileOps.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "platform/FileUrls.h"
#include "platform/Paths.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr size_t kCopyBlock = 256 * 1024;

std::string ErrnoText(int error) { return std::strerror(error); }

// Trailing slashes are dropped first, so "/a/b/" gives "b" and not an empty name. The root alone
// gives an empty string.
std::string BaseName(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Pairs with BaseName: "/a/b/" gives "/a", "/a" gives "/", and a bare "b" gives "." so that the
// result can be passed to system calls as a folder.
std::string DirName(const std::string& path)
{
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    const size_t slash = p.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : p.substr(0, slash);
}

std::string Join(const std::string& dir, const std::string& name)
{
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

bool Lstat(const std::string& path, struct stat* st) { return lstat(path.c_str(), st) == 0; }

// Follows symbolic links, unlike Exists below: a link to a folder counts as a folder here, so
// callers that must tell the two apart test for the link themselves.
bool IsDir(const std::string& path)
{
    struct stat st
    {
    };
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Looks at the entry itself, so a dangling symbolic link still counts as existing and its name is
// not taken for a free one.
bool Exists(const std::string& path)
{
    struct stat st
    {
    };
    return Lstat(path, &st);
}

// The folder of a trash with its "files" and "info" folders; empty path when none.
struct TrashFolder
{
    std::string path;
    // The top folder that the information file's Path is relative to; empty for the home
    // trash, whose paths are absolute.
    std::string top;
};

// Succeeds for a folder that is already there, whose mode is left alone. The check uses lstat, so
// a symbolic link at that name is refused even when it leads to a folder. Parents are not created.
bool MakePrivateFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) == 0) return true;
    struct stat st
    {
    };
    return errno == EEXIST && lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The home trash below the data home; created when missing.
std::string HomeTrash()
{
    const std::string data = DataHome();
    if (data.empty()) return {};
    const std::string trash = data + "/Trash";
    if (!MakePrivateFolder(trash) || !MakePrivateFolder(trash + "/files") ||
        !MakePrivateFolder(trash + "/info"))
        return {};
    return trash;
}

// The highest folder above path on path's own file system.
std::string MountTop(const std::string& path, dev_t device)
{
    // Climbs while the parent is on the same device. For "/mnt/usb/a/b.txt" with a file system
    // mounted at "/mnt/usb", it starts at "/mnt/usb/a", goes up to "/mnt/usb" and stops there
    // because "/mnt" is on another device.
    std::string top = DirName(path);
    while (top != "/") {
        const std::string up = DirName(top);
        struct stat st
        {
        };
        if (stat(up.c_str(), &st) != 0 || st.st_dev != device) break;
        top = up;
    }
    return top;
}

// A trash of the top folder of another file system: "$top/.Trash/$uid" when an administrator
// made "$top/.Trash" (a real folder with the sticky bit), else "$top/.Trash-$uid", our own.
std::string TopTrash(const std::string& top)
{
    const std::string uid = std::to_string(getuid());
    // The root becomes an empty string, so that the names below start with one slash and not two.
    const std::string base = top == "/" ? std::string() : top;
    struct stat st
    {
    };
    const std::string shared = base + "/.Trash";
    if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const std::string mine = shared + "/" + uid;
        if (MakePrivateFolder(mine) && MakePrivateFolder(mine + "/files") &&
            MakePrivateFolder(mine + "/info"))
            return mine;
    }
    const std::string own = base + "/.Trash-" + uid;
    if (!MakePrivateFolder(own)) return {};
    // MakePrivateFolder also accepts a folder that was there before, so the owner is checked: a
    // folder of this name made by another user must not receive our items.
    if (lstat(own.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
    if (!MakePrivateFolder(own + "/files") || !MakePrivateFolder(own + "/info")) return {};
    return own;
}

// The trash an item goes to: the home trash for an item on the data home's file system (and
// no other, even when that one cannot be set up), else the trash of its file system's top
// folder.
TrashFolder TrashFor(const std::string& path)
{
    struct stat item
    {
    };
    if (lstat(path.c_str(), &item) != 0) return {};
    const std::string data = DataHome();
    std::error_code ec;
    // Created before its device is compared; if it were missing, stat would fail and an item on
    // the same file system would go to a top folder's trash instead.
    if (!data.empty()) fs::create_directories(data, ec);
    struct stat dataStat
    {
    };
    // The device numbers decide because the item is later moved by rename, which cannot cross file
    // systems.
    if (!data.empty() && stat(data.c_str(), &dataStat) == 0 && dataStat.st_dev == item.st_dev) {
        const std::string home = HomeTrash();
        if (home.empty()) return {};
        return {home, {}};
    }
    const std::string top = MountTop(path, item.st_dev);
    const std::string trash = TopTrash(top);
    if (trash.empty()) return {};
    return {trash, top};
}

std::string DeletionDate()
{
    const time_t now = time(nullptr);
    struct tm local
    {
    };
    // Local time without a zone. The text has 19 characters for a four-digit year, which fit in
    // the buffer with the terminator.
    localtime_r(&now, &local);
    char text[32];
    strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Moves the file or folder into the desktop's trash (the freedesktop trash: the item goes to
// "files", a "name.trashinfo" beside it in "info" says where it came from and when). The name
// is handled as the bytes it is, and the information file's Path is percent-encoded from
// those bytes, so a name that is not valid UTF-8 goes to the trash and comes back unchanged.
// 0 on success, else the errno value.
int MoveToTrash(const std::string& path)
{
    // Cleared so that, when no trash is found, a value left over from earlier calls is not
    // reported as the reason. If nothing sets it, EACCES stands in.
    errno = 0;
    const TrashFolder trash = TrashFor(path);
    if (trash.path.empty()) return errno ? errno : EACCES;
    std::string original = path;
    // With top "/mnt/usb" (8 characters), "/mnt/usb/a/b.txt" is cut at 9 and leaves "a/b.txt". The
    // root is a case of its own because its only character is already the slash.
    if (!trash.top.empty()) {
        // Paths in a top folder's trash are relative to that folder.
        original = trash.top == "/" ? path.substr(1) : path.substr(trash.top.size() + 1);
    }
    const std::string info = "[Trash Info]\nPath=" + PercentEncodePath(original) +
                             "\nDeletionDate=" + DeletionDate() + "\n";
    const std::string name = BaseName(path);
    // The first try uses the item's own name, later ones a numbered name: "a.txt", then "a
    // (2).txt", "a (3).txt". After 9999 tries the result is EEXIST.
    for (int number = 1; number < 10000; ++number) {
        const std::string entry =
            number == 1 ? name : BaseName(CollisionName(Join(trash.path + "/files", name), number));
        const std::string infoPath = trash.path + "/info/" + entry + ".trashinfo";
        const std::string filesPath = trash.path + "/files/" + entry;
        // The information file is made first and exclusively: it reserves the name.
        const int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // Another trashed item, or another process at this moment, holds the name; any other
            // error would hit the next name as well, so it ends the search.
            if (errno == EEXIST) continue;
            return errno;
        }
        const bool written = write(fd, info.data(), info.size()) == ssize_t(info.size());
        const int writeError = errno;
        if (close(fd) != 0 || !written) {
            unlink(infoPath.c_str());
            return written ? EIO : writeError;
        }
        // The "files" folder may hold an item without an information file. rename would replace a
        // file there silently, so the reservation is given back and the next number tried.
        if (Exists(filesPath)) {
            unlink(infoPath.c_str());
            continue;
        }
        // The item moves only once its information file is complete. When the rename fails, that
        // file is removed again, so no record is left for an item that did not arrive.
        if (rename(path.c_str(), filesPath.c_str()) != 0) {
            const int error = errno;
            unlink(infoPath.c_str());
            return error;
        }
        return 0;
    }
    return EEXIST;
}

// A name in dir for a temporary copy of name: hidden, unique, kept under the name length
// limit.
std::string TempName(const std::string& dir, const std::string& name)
{
    static std::atomic<unsigned> counter{0};
    // At most 200 bytes of the name are kept. With the leading dot, ".part-", a process id and a
    // counter of up to ten digits each and the dash between them, that makes 228 bytes, below the
    // usual limit of 255.
    std::string base = name.substr(0, 200);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".part-%d-%u", static_cast<int>(getpid()),
                  counter.fetch_add(1));
    return Join(dir, "." + base + suffix);
}

// The measure of progress: a regular file counts its bytes plus one, any other entry one, and a
// folder one plus its contents. A folder holding a single 100-byte file is 102 units. CopyFile,
// CopyLink and CopyTree must add to m_done by the same rule, or the progress would not end at the
// total. A missing path counts as one, and links are not followed.
uint64_t TreeUnits(const std::string& path)
{
    struct stat st
    {
    };
    if (!Lstat(path, &st)) return 1;
    if (S_ISREG(st.st_mode)) return static_cast<uint64_t>(st.st_size) + 1;
    if (!S_ISDIR(st.st_mode)) return 1;
    uint64_t units = 1;
    std::error_code ec;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        units += TreeUnits(it->path().string());
    return units;
}

// Carries out one request. Its counters, answers and result are not reset, so an object serves for
// a single Run, and the options are held by reference and must outlive it. The bool methods return
// false when the whole run has to stop, with the reason already stored in m_result; an item
// skipped by the user's choice returns true.
class Runner
{
public:
    Runner(FileOp op, const FileOpOptions& options) : m_op(op), m_options(options) {}

    FileOpResult Run(std::vector<std::pair<std::string, std::string>> jobs);

private:
    struct Job
    {
        std::string source;
        std::string target;
    };

    // Keeps the first message, since later ones are usually consequences of it. The constant false
    // lets callers write "return Fail(...)".
    bool Fail(const std::string& message)
    {
        if (m_result.error.empty()) m_result.error = message;
        return false;
    }
    bool Cancel()
    {
        m_result.cancelled = true;
        return Fail("The operation was cancelled.");
    }
    // Tells the caller how far the run is and gives it the chance to stop: a callback that returns
    // false cancels the run. Without a callback the run goes on.
    bool Report(const std::string& source, const std::string& target)
    {
        if (!m_options.progress) return true;
        FileOpProgress p;
        // A source that grows while it is copied would push the count past the total measured at
        // the start, so it is capped.
        p.done = std::min(m_done, m_total);
        p.total = m_total;
        p.source = source;
        p.target = target;
        return m_options.progress(p) || Cancel();
    }
    // Asks; returns Yes or No after the "to all" answers are remembered, or Cancel.
    FileOpAnswer Ask(FileOpQuestion question, const std::string& path, size_t count = 1);

    bool EnsureFolder(const std::string& folder);
    bool DoDelete(const std::vector<Job>& jobs);
    bool DoRename(const Job& job);
    bool DoCopyOrMove(const Job& job);
    // Resolves a collision at target; skip is set when the answer was No.
    bool Resolve(const std::string& source, std::string& target, bool& replace, bool& skip,
                 bool& merge);
    bool CopyTree(const std::string& source, const std::string& target, bool replace, bool verify);
    bool CopyFile(const std::string& source, const std::string& target, bool replace, bool verify);
    bool CopyLink(const std::string& source, const std::string& target, bool replace);
    bool MoveTree(const std::string& source, const std::string& target, bool replace);
    bool RemoveTree(const std::string& path);

    FileOp m_op;
    const FileOpOptions& m_options;
    FileOpResult m_result;
    uint64_t m_done = 0;
    uint64_t m_total = 0;
    // Set by the "to all" answers to the replace question and valid for the rest of the run,
    // across all pairs.
    bool m_replaceAll = false;
    bool m_skipAll = false;
};

FileOpAnswer Runner::Ask(FileOpQuestion question, const std::string& path, size_t count)
{
    // The order matters: the options that switch questions off come first, then remembered
    // answers, then the callback.
    if (m_options.noConfirmation) return FileOpAnswer::Yes;
    if (question == FileOpQuestion::CreateFolder && m_options.noConfirmMkdir)
        return FileOpAnswer::Yes;
    if (question == FileOpQuestion::ReplaceFile) {
        if (m_replaceAll) return FileOpAnswer::Yes;
        if (m_skipAll) return FileOpAnswer::No;
    }
    // With nobody to ask, the answer is the one that changes nothing: no file is replaced, no
    // folder made, nothing deleted.
    if (!m_options.confirm) return FileOpAnswer::No;
    FileOpQuery query;
    query.question = question;
    query.path = path;
    query.count = count;
    const FileOpAnswer answer = m_options.confirm(query);
    switch (answer) {
        // Callers only have to handle Yes, No and Cancel. "To all" is remembered for the replace
        // question alone; for the others it counts as a plain yes or no.
        case FileOpAnswer::YesToAll:
            if (question == FileOpQuestion::ReplaceFile) m_replaceAll = true;
            return FileOpAnswer::Yes;
        case FileOpAnswer::NoToAll:
            if (question == FileOpQuestion::ReplaceFile) m_skipAll = true;
            return FileOpAnswer::No;
        default:
            return answer;
    }
}

bool Runner::EnsureFolder(const std::string& folder)
{
    if (IsDir(folder)) return true;
    switch (Ask(FileOpQuestion::CreateFolder, folder)) {
        case FileOpAnswer::Cancel:
            return Cancel();
        case FileOpAnswer::No:
            return Fail("The folder " + folder + " does not exist.");
        default:
            break;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The folder is tested again as well as the error code, so the run goes on only when the
    // folder is really there.
    if (ec || !IsDir(folder))
        return Fail("Cannot create the folder " + folder + ": " + ec.message());
    return true;
}

bool Runner::RemoveTree(const std::string& path)
{
    std::error_code ec;
    // remove_all deletes symbolic links themselves and never descends through them.
    fs::remove_all(path, ec);
    if (ec) return Fail("Cannot delete " + path + ": " + ec.message());
    return true;
}

bool Runner::DoDelete(const std::vector<Job>& jobs)
{
    if (jobs.empty()) return true;
    // All sources are checked before the question and before the first deletion, so a missing one
    // stops the request while everything is still in place.
    for (const Job& job : jobs) {
        if (!Exists(job.source)) return Fail("Cannot find " + job.source + ".");
    }
    // One question covers the whole list: it names the first item and gives the count. No ends the
    // run as a success with nothing deleted.
    switch (Ask(FileOpQuestion::Delete, jobs.front().source, jobs.size())) {
        case FileOpAnswer::Cancel:
            return Cancel();
        case FileOpAnswer::No:
            return true;
        default:
            break;
    }
    for (const Job& job : jobs) {
        if (!Report(job.source, {})) return false;
        // Checked again because an item can vanish after the first pass, for instance when it lies
        // inside a folder deleted earlier in the same list.
        if (!Exists(job.source)) return Fail("Cannot find " + job.source + ".");
        if (m_options.toTrash) {
            if (const int error = MoveToTrash(job.source))
                return Fail("Cannot move " + job.source + " to the trash: " + ErrnoText(error));
        } else if (!RemoveTree(job.source)) {
            return false;
        }
        ++m_done;
    }
    return Report({}, {});
}

// Decides what to do when target is taken, and returns false only when the run must stop. A free
// name leaves all three flags false. It may change target to a numbered name, so callers must go
// on with the changed value and not with the one they passed in. No file is touched here.
bool Runner::Resolve(const std::string& source, std::string& target, bool& replace, bool& skip,
                     bool& merge)
{
    replace = skip = merge = false;
    struct stat tst
    {
    };
    if (!Lstat(target, &tst)) return true;
    struct stat sst
    {
    };
    Lstat(source, &sst);
    // Device and inode together identify a file, so two hard links to one file count as the same
    // item even though their names differ.
    const bool same = sst.st_dev == tst.st_dev && sst.st_ino == tst.st_ino;
    if (same && m_op != FileOp::Copy) {
        // Moving or renaming an item onto itself leaves it where it is.
        skip = true;
        return true;
    }
    // Comes before the "onto itself" error, so copying "a.txt" onto itself with this option gives
    // "a (2).txt". The new name is recorded under the source for the caller.
    if (m_options.renameOnCollision) {
        for (int n = 2;; ++n) {
            const std::string candidate = CollisionName(target, n);
            if (!Exists(candidate)) {
                target = candidate;
                m_result.renamed[source] = target;
                return true;
            }
            if (n == 100000) return Fail("No free name for " + target + ".");
        }
    }
    if (same) return Fail("Cannot copy " + source + " onto itself.");
    // replace stays false for a merge. CopyTree then reuses the existing folder, and MoveTree gets
    // EEXIST from RenameInto and goes through the contents; each child comes back to Resolve for
    // its own collision.
    if (S_ISDIR(sst.st_mode) && S_ISDIR(tst.st_mode) && m_op != FileOp::Rename) {
        merge = true;
        return true;
    }
    // A folder renamed onto another folder ends here too, since Rename is left out of merging
    // above. What remains for the question below is an entry that is no folder replacing another
    // that is no folder.
    if (S_ISDIR(sst.st_mode) != S_ISDIR(tst.st_mode) || S_ISDIR(tst.st_mode))
        return Fail("Cannot replace " + target + ": a file and a folder have that name.");
    switch (Ask(FileOpQuestion::ReplaceFile, target)) {
        case FileOpAnswer::Cancel:
            return Cancel();
        case FileOpAnswer::No:
            skip = true;
            return true;
        default:
            replace = true;
            return true;
    }
}

bool Runner::DoRename(const Job& job)
{
    if (!Report(job.source, job.target)) return false;
    if (!Exists(job.source)) return Fail("Cannot find " + job.source + ".");
    std::string target = job.target;
    bool replace = false, skip = false, merge = false;
    if (!Resolve(job.source, target, replace, skip, merge)) return false;
    if (!skip) {
        if (const int error = RenameInto(job.source, target, replace))
            return Fail("Cannot rename " + job.source + ": " + ErrnoText(error));
    }
    ++m_done;
    return Report({}, {});
}

// Copies the link and not what it points to. The stored text is taken over unchanged, so a
// relative link is resolved from its new place.
bool Runner::CopyLink(const std::string& source, const std::string& target, bool replace)
{
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink does not terminate the text, so its return value is the only length to go by.
    const ssize_t n = readlink(source.c_str(), buffer.data(), buffer.size() - 1);
    if (n < 0) return Fail("Cannot read the link " + source + ": " + ErrnoText(errno));
    const std::string linkTarget(buffer.data(), static_cast<size_t>(n));
    const std::string temp = TempName(DirName(target), BaseName(target));
    if (symlink(linkTarget.c_str(), temp.c_str()) != 0)
        return Fail("Cannot create " + target + ": " + ErrnoText(errno));
    if (const int error = RenameInto(temp, target, replace)) {
        unlink(temp.c_str());
        return Fail("Cannot create " + target + ": " + ErrnoText(error));
    }
    ++m_done;
    return true;
}

bool Runner::CopyFile(const std::string& source, const std::string& target, bool replace,
                      bool verify)
{
    if (!Report(source, target)) return false;
    // O_NOFOLLOW refuses a name that has become a symbolic link since CopyTree looked at it; the
    // fstat below checks the type of what was really opened.
    const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return Fail("Cannot read " + source + ": " + ErrnoText(errno));
    struct stat st
    {
    };
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return Fail("Cannot copy " + source + ": it is no regular file.");
    }
    std::string temp;
    int out = -1;
    for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
        // The temporary file lies in the target's own folder, so the final rename stays on one
        // file system. An existing name only means another try with the next counter value; any
        // other error ends the loop.
        temp = TempName(DirName(target), BaseName(target));
        out = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (out < 0 && errno != EEXIST) break;
    }
    if (out < 0) {
        const int error = errno;
        close(in);
        return Fail("Cannot create " + target + ": " + ErrnoText(error));
    }
    // Cleans up after a failure part-way. An empty message stands for a cancelled run, where
    // Report has already stored the error.
    auto abandon = [&](const std::string& message) {
        close(in);
        close(out);
        unlink(temp.c_str());
        return message.empty() ? false : Fail(message);
    };

    std::vector<char> buffer(kCopyBlock);
    uint64_t copied = 0;
    for (;;) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return abandon("Cannot read " + source + ": " + ErrnoText(errno));
        }
        if (n == 0) break;
        ssize_t written = 0;
        // write may take fewer bytes than offered, so the rest of the block is sent again from
        // where it stopped.
        while (written < n) {
            const ssize_t w = write(out, buffer.data() + written, static_cast<size_t>(n - written));
            if (w < 0) {
                if (errno == EINTR) continue;
                return abandon("Cannot write " + target + ": " + ErrnoText(errno));
            }
            written += w;
        }
        copied += static_cast<uint64_t>(n);
        m_done += static_cast<uint64_t>(n);
        if (!Report(source, target)) return abandon({});
    }
    if (verify) {
        // The source goes away after this copy: the data must be complete and on the disk.
        struct stat written
        {
        };
        // Both the bytes copied and the size of the new file must match the size the source had
        // when it was opened. A source that changed its length meanwhile fails here and is
        // therefore not deleted by MoveTree.
        if (copied != static_cast<uint64_t>(st.st_size) || fstat(out, &written) != 0 ||
            written.st_size != st.st_size || fsync(out) != 0)
            return abandon("The copy of " + source + " is incomplete.");
    }
    // The temporary file was made with 0600, so others cannot read it while it fills. Mode and
    // times are set after the last write, because writing would change the modification time
    // again.
    fchmod(out, st.st_mode & 07777);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    futimens(out, times);
    close(in);
    if (close(out) != 0) {
        unlink(temp.c_str());
        return Fail("Cannot write " + target + ": " + ErrnoText(errno));
    }
    // Without replace this fails with EEXIST if someone created the target after Resolve had
    // looked, and the copy is dropped instead of overwriting it.
    if (const int error = RenameInto(temp, target, replace)) {
        unlink(temp.c_str());
        return Fail("Cannot create " + target + ": " + ErrnoText(error));
    }
    ++m_done;
    return true;
}

// Copies one entry of whatever kind, calling itself for the contents of folders. replace concerns
// this entry only, as each child gets its own decision from Resolve, while verify is handed down
// to every file.
bool Runner::CopyTree(const std::string& source, const std::string& target, bool replace,
                      bool verify)
{
    struct stat st
    {
    };
    if (!Lstat(source, &st)) return Fail("Cannot find " + source + ".");
    if (S_ISLNK(st.st_mode)) return CopyLink(source, target, replace);
    if (S_ISREG(st.st_mode)) return CopyFile(source, target, replace, verify);
    if (!S_ISDIR(st.st_mode)) return Fail("Cannot copy " + source + ": it is no file or folder.");

    if (!Report(source, target)) return false;
    if (!IsDir(target)) {
        // The owner's rights are added so that the contents can be written: a source folder with
        // mode 0555 is made with 0755 at first and set to 0555 by the chmod at the end.
        if (mkdir(target.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0)
            return Fail("Cannot create the folder " + target + ": " + ErrnoText(errno));
    }
    ++m_done;
    // The names are listed completely before the first copy, so entries that appear in the folder
    // during the copy are not picked up. Sorting makes the order of questions and progress
    // predictable.
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    if (ec) return Fail("Cannot read the folder " + source + ": " + ec.message());
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        const std::string from = Join(source, name);
        std::string to = Join(target, name);
        bool childReplace = false, skip = false, merge = false;
        if (!Resolve(from, to, childReplace, skip, merge)) return false;
        if (skip) continue;
        if (!CopyTree(from, to, childReplace, verify)) return false;
    }
    chmod(target.c_str(), st.st_mode & 07777);
    return true;
}

// Tries a plain rename first, which moves a whole tree in one step, and goes item by item only
// when that is impossible.
bool Runner::MoveTree(const std::string& source, const std::string& target, bool replace)
{
    if (!Report(source, target)) return false;
    // Must be measured before the rename, since afterwards the source name no longer exists. The
    // units are added only on success; otherwise the steps below count for themselves.
    const uint64_t units = TreeUnits(source);
    const int error = RenameInto(source, target, replace);
    if (error == 0) {
        m_done += units;
        return true;
    }
    struct stat st
    {
    };
    const bool folder = Lstat(source, &st) && S_ISDIR(st.st_mode);
    // EEXIST comes from RenameInto when the target folder is already there, EXDEV when it lies on
    // another file system. Any other error is reported below.
    if (folder && (error == EXDEV || (error == EEXIST && IsDir(target)))) {
        // A folder onto an existing one merges the contents; onto another file system it is
        // moved item by item, so an item the user chose to keep is never deleted with it.
        if (!IsDir(target) && mkdir(target.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0)
            return Fail("Cannot create the folder " + target + ": " + ErrnoText(errno));
        // Collected before the first move, because the loop below takes entries out of the very
        // folder being read.
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename().string());
        if (ec) return Fail("Cannot read the folder " + source + ": " + ec.message());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::string from = Join(source, name);
            std::string to = Join(target, name);
            bool childReplace = false, skip = false, merge = false;
            if (!Resolve(from, to, childReplace, skip, merge)) return false;
            if (!skip && !MoveTree(from, to, childReplace)) return false;
        }
        chmod(target.c_str(), st.st_mode & 07777);
        // A folder that kept skipped items stays where it is.
        rmdir(source.c_str());
        ++m_done;
        return true;
    }
    // From here on the source is no folder, and EXDEV is the only error that copying can get
    // round.
    if (error != EXDEV) return Fail("Cannot move " + source + ": " + ErrnoText(error));
    // A file or link on another file system: copy, verify, and delete the source only after
    // the copy is complete and in place.
    if (!CopyTree(source, target, replace, true)) return false;
    // A failure here leaves both the source and the finished copy in place, so no data is lost.
    if (unlink(source.c_str()) != 0)
        return Fail("Cannot delete " + source + ": " + ErrnoText(errno));
    return true;
}

bool Runner::DoCopyOrMove(const Job& job)
{
    if (!Exists(job.source)) return Fail("Cannot find " + job.source + ".");
    if (!EnsureFolder(DirName(job.target))) return false;
    // Copying a folder into itself would keep finding its own copy as new content. A link to a
    // folder is exempt, because only the link is copied.
    if (IsDir(job.source) && !fs::is_symlink(job.source)) {
        std::error_code ec;
        // Resolves links and ".." as far as the path exists, since the target may not exist yet.
        const std::string from = fs::weakly_canonical(job.source, ec).string();
        const std::string to = fs::weakly_canonical(job.target, ec).string();
        // The slash is part of the comparison, so "/a/b" into "/a/b/c" is refused while "/a/bc" is
        // allowed.
        if (to.size() > from.size() && to.compare(0, from.size() + 1, from + "/") == 0)
            return Fail("Cannot put the folder " + job.source + " inside itself.");
    }
    std::string target = job.target;
    bool replace = false, skip = false, merge = false;
    if (!Resolve(job.source, target, replace, skip, merge)) return false;
    if (skip) {
        // A skipped item counts as done, so that the progress still reaches the total.
        m_done += TreeUnits(job.source);
        return Report({}, {});
    }
    const bool ok = m_op == FileOp::Copy ? CopyTree(job.source, target, replace, false)
                                         : MoveTree(job.source, target, replace);
    return ok && Report({}, {});
}

FileOpResult Runner::Run(std::vector<std::pair<std::string, std::string>> pairs)
{
    std::vector<Job> jobs;
    for (auto& [source, target] : pairs) jobs.push_back({source, target});
    // The total is needed before the first report. For copies and moves this walks all the source
    // trees; deletions and renames count one unit for each item, whatever its size.
    for (const Job& job : jobs)
        m_total += (m_op == FileOp::Copy || m_op == FileOp::Move) ? TreeUnits(job.source) : 1;

    bool ok = true;
    if (m_op == FileOp::Delete) {
        ok = DoDelete(jobs);
    } else {
        // Stops at the first pair that fails. Pairs finished before it stay done; nothing is
        // rolled back.
        for (const Job& job : jobs) {
            if (job.source.empty() || job.target.empty()) {
                ok = Fail("A source or target path is empty.");
                break;
            }
            ok = m_op == FileOp::Rename ? DoRename(job) : DoCopyOrMove(job);
            if (!ok) break;
        }
    }
    m_result.ok = ok && !m_result.cancelled;
    return m_result;
}

bool HasWildcard(const std::string& name) { return name.find_first_of("*?") != std::string::npos; }

// Sources with the wildcards expanded; a name with '*' or '?' that exists stays as it is.
std::vector<std::string> ExpandSources(const std::vector<std::string>& sources, bool filesOnly)
{
    std::vector<std::string> out;
    for (const std::string& source : sources) {
        const std::string name = BaseName(source);
        // A pattern that matches nothing adds no source, and a run without sources ends as a
        // success.
        if (!HasWildcard(name) || Exists(source)) {
            out.push_back(source);
            continue;
        }
        // "*.*" stands for all names here; taken literally, it would leave out names without a
        // dot.
        const std::string pattern = name == "*.*" ? "*" : name;
        const std::string dir = DirName(source);
        std::vector<std::string> matches;
        std::error_code ec;
        for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string entry = it->path().filename().string();
            if (fnmatch(pattern.c_str(), entry.c_str(), 0) != 0) continue;
            // A symbolic link to a folder is kept, as it is handled as a link and not as a folder.
            if (filesOnly && it->is_directory(ec) && !it->is_symlink(ec)) continue;
            matches.push_back(Join(dir, entry));
        }
        std::sort(matches.begin(), matches.end());
        out.insert(out.end(), matches.begin(), matches.end());
    }
    return out;
}

}  // namespace

// Puts the number before the extension: "/d/a.txt" with 2 gives "/d/a (2).txt". Folders and names
// whose only dot comes first get it at the end, so a folder "v1.2" becomes "v1.2 (2)". Whether the
// result is free is for the caller to check.
std::string CollisionName(const std::string& path, int number)
{
    const std::string name = BaseName(path);
    const size_t dot = name.rfind('.');
    const std::string suffix = " (" + std::to_string(number) + ")";
    std::string renamed;
    if (dot == std::string::npos || dot == 0 || IsDir(path))
        renamed = name + suffix;
    else
        renamed = name.substr(0, dot) + suffix + name.substr(dot);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return renamed;
    return path.substr(0, slash + 1) + renamed;
}

FileOpResult RunFileOperation(FileOp op, const std::vector<std::string>& sources,
                              const std::string& target, const FileOpOptions& options)
{
    const std::vector<std::string> expanded = ExpandSources(sources, options.filesOnly);
    std::vector<std::pair<std::string, std::string>> pairs;
    switch (op) {
        case FileOp::Delete:
            for (const std::string& s : expanded) pairs.emplace_back(s, std::string());
            break;
        case FileOp::Rename:
            if (expanded.size() > 1) {
                FileOpResult result;
                result.error = "Only one item can be renamed to one name.";
                return result;
            }
            for (const std::string& s : expanded) {
                // A target without a slash is a new name in the source's own folder, not in the
                // working directory.
                const std::string to =
                    target.find('/') == std::string::npos ? Join(DirName(s), target) : target;
                pairs.emplace_back(s, to);
            }
            break;
        case FileOp::Copy:
        case FileOp::Move: {
            if (target.empty()) {
                FileOpResult result;
                result.error = "No target was given.";
                return result;
            }
            // Several sources, or an existing folder: the target is the folder that receives them.
            const bool intoFolder =
                expanded.size() > 1 || IsDir(target) || (!target.empty() && target.back() == '/');
            for (const std::string& s : expanded)
                pairs.emplace_back(s, intoFolder ? Join(target, BaseName(s)) : target);
            break;
        }
        default: {
            FileOpResult result;
            result.error = "Unknown file operation.";
            return result;
        }
    }
    return Runner(op, options).Run(std::move(pairs));
}

// Takes the pairs as they are: wildcards are not expanded, and a target is the final path even
// when a folder exists there.
FileOpResult RunFileOperationPairs(FileOp op,
                                   const std::vector<std::pair<std::string, std::string>>& pairs,
                                   const FileOpOptions& options)
{
    if (op != FileOp::Copy && op != FileOp::Move && op != FileOp::Delete && op != FileOp::Rename) {
        FileOpResult result;
        result.error = "Unknown file operation.";
        return result;
    }
    return Runner(op, options).Run(pairs);
}

// Renames from onto to; without replace, fails with EEXIST when to exists, even if it appeared
// after the caller looked.
int RenameInto(const std::string& from, const std::string& to, bool replace)
{
    // rename replaces an existing file in one step, so the name does not go missing in between.
    if (replace) return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
    // The kernel checks for the name and renames in a single step, which leaves no gap for another
    // process.
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Other errors are final. EXDEV in particular must reach MoveTree unchanged, which then copies
    // instead.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without the no-replace rename: a hard link fails on an existing name too.
    if (link(from.c_str(), to.c_str()) == 0) {
        // For a moment the file has both names; removing the old one completes the rename.
        unlink(from.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // No hard links either (FAT): check, then rename.
    if (Exists(to)) return EEXIST;
    // Between the check and this call another process can still create the name; only this last
    // way has that gap.
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// Follows links, so a link and the file it leads to are the same. An empty path or one that cannot
// be examined gives false, even when both are equal.
bool IsSameFile(const std::string& a, const std::string& b)
{
    struct stat first = {}, second = {};
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &first) == 0 &&
           ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

}  // namespace platform
