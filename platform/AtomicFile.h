// The one way a file is replaced: the new content goes into a temporary file beside the target,
// is flushed to disk, and is renamed over the target only when complete, so that a crash leaves
// the old file or the new one, never half of one.
//
// A replaced file keeps its owner, group and mode: the temporary file is given them before the
// rename. An in-place change (Links::Follow) of a file whose owner or group this process cannot
// give (another user's picture in a shared folder), or that has more names than one (hard
// links), cannot be renamed over without losing them: the complete new content is written and
// synced first, then named "<stem>.lumbra-new<.ext>" beside the target (a name the user sees,
// which RemoveStaleTemporaries never takes), copied into the target itself (no truncation until
// the end; what grows the file is written first, so a full disk leaves the old file whole), the
// target synced, and only then the named copy removed. A kill during that copy leaves the named
// copy, which holds the whole new content, for the user to recover from.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// A hidden temporary file beside target, for writing what will replace or become the target:
// ".<name>.~lumbra<8 of 0-9 a-z>-<process id>-<host mark>.tmp", the name cut (at a character
// boundary) so that the whole stays far below every file system's limit whatever the target's
// length. The process id and the mark of this machine's host name say whose file it is, so that
// RemoveStaleTemporaries can tell a writer's file from one a killed run left behind, also when a
// library made the file anew by its name or the file system has no locks. Created exclusively
// with mode (before the umask) and locked for as long as the returned descriptor stays open.
// Only '/' separates the folder from the name, as the kernel sees the path.
// -1 with errno set on failure; tempPath receives the path.
// With keepExtension the name ends in the target's own extension after ".tmp"
// (".<name>.~lumbra<8>-<pid>-<host>.tmp.mp4"), for writers such as muxers that choose the format
// by it; an extension longer than 16 characters, or with a character other than a letter or a
// digit, is not kept.
int CreateTemporaryBeside(const std::string& target, unsigned mode, std::string& tempPath,
                          bool keepExtension = false);
// Whether name (without folder) has the form of CreateTemporaryBeside's files, of this run or
// of earlier ones (".<name>.~lumbra<8>.tmp", which names no writer).
bool IsTemporaryBesideName(const std::string& name);

// One file that RemoveStaleTemporaries deleted.
struct RemovedTemporary
{
    std::string name;  // without folder
    int64_t bytes = 0;
};
// Deletes the files of CreateTemporaryBeside in folder (not below it) whose writer is gone:
// what a killed or crashed run left. Only files of our name form, owned by this user, regular
// files (never a link), whose writer was a process of this host that no longer runs and that
// nobody holds locked; a file of the older form that names no writer goes when nobody holds it
// locked. Anything else stays, and so does a file whose lock cannot be tested. With onlyFor,
// only the temporaries of that target (a name without folder) are looked at. Returns how many
// were deleted; removed, when given, gains each.
int RemoveStaleTemporaries(const std::string& folder,
                           std::vector<RemovedTemporary>* removed = nullptr,
                           const std::string& onlyFor = {});

// What a replacement does with a symbolic link at its target's name. Every writer says which,
// by what it writes:
enum class Links
{
    // A new output: the link gives way to the new file, and the file it named stays as it was.
    // An output never reaches outside its folder this way.
    Replace,
    // An in-place change of a file the user opened (a picture turned, its comment, EXIF or IPTC
    // edited, the enhance editor saving over it) or of a file of the user's that we edit in
    // place (a dotfile kept as a link): the file the link names is replaced, and the link stays.
    // A chain of links is followed to its end, a relative link read from the link's own folder;
    // a link to a name that does not exist yet makes that file. A loop (ELOOP) or a missing
    // folder (ENOENT) is refused. The file keeps its owner, group, mode and hard links.
    Follow
};
// The name a chain of symbolic links at path finally leads to, as Links::Follow writes it: each
// link read, a relative one from the link's own folder, to a name that is no link (an existing
// file, or a name still to be made in an existing folder); the folders on the way resolved, so
// the result is absolute. path itself when it is no link. False with errno set for a loop
// (ELOOP) or a missing folder (ENOENT).
bool FinalLinkName(const std::string& path, std::string& finalName);

// The rule for an output made from source: Follow when the output is the source itself (by
// device and inode, whatever the names: a change in place), Replace when it is another file or
// none yet (a new output).
Links LinksForOutput(const std::string& source, const std::string& output);

// What a replacement does with the file it replaces; each writer keeps its own rules.
struct AtomicFileOptions
{
    // Permission bits of a new file, before the umask. A replaced file keeps its own bits (and
    // its owner and group wherever this process can give them).
    unsigned mode = 0666;
    // The file always ends with exactly `mode`, whatever the umask and whatever the replaced
    // file had: for files that must stay private (or readable by all) by design.
    bool exactMode = false;
    // A read-only target (no write bit at all, or not writable by this process) is refused
    // unless this is set; the check holds even for a process that could override rights.
    bool replaceReadOnly = false;
    // Whether Commit waits for the bytes and the rename to reach the disk. Only for files
    // rewritten once per small change (a setting, a counter), where a sync each time would
    // cost more than the change is worth; the rename alone still never shows half a file.
    bool syncToDisk = true;
    // The temporary file ends in the target's extension (see CreateTemporaryBeside), for
    // libraries that pick the file's format by its name.
    bool keepExtension = false;
};

// One replacement of one file: Open makes the temporary file, the caller writes through
// Write, Descriptor or Stream, and Commit flushes, syncs and renames it over the target. An
// object that dies uncommitted, or a failed Commit, removes the temporary file and leaves the
// target as it was.
class AtomicFile
{
public:
    // Where a replacement stopped, so that callers can report it in their own words.
    enum class Failure
    {
        None,
        Refused,  // the target is read-only, not a regular file, or the path is empty
        Create,   // the temporary file could not be made (no folder, no rights)
        Write,    // writing, flushing or syncing the temporary file failed
        Replace   // the rename over the target failed
    };

    AtomicFile(std::string path, Links links, AtomicFileOptions options = {});
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Checks the target, removes what killed writers of the same target left beside it, and
    // creates the temporary file with the mode the result will have. False (errno set) when the
    // target may not be replaced or the file cannot be made.
    [[nodiscard]] bool Open();
    // The temporary file's descriptor; -1 before Open and after Commit.
    int Descriptor() const { return m_done ? -1 : m_fd; }
    // A stdio stream on the temporary file (made on first call and kept); null before Open.
    // Once it exists, Write goes through it too.
    FILE* Stream();
    // A duplicate descriptor for libraries that close what they are given; -1 on failure.
    int DuplicateDescriptor() const;
    // Appends bytes; a failure is kept and makes Commit fail.
    bool Write(std::string_view bytes);
    // Flushes, syncs, closes and renames the temporary file over the target, then syncs the
    // folder (the syncs as the options say); false (errno set, the temporary file removed)
    // when any step fails or a write failed before. Only the first call does anything.
    [[nodiscard]] bool Commit();
    // Gives up: the temporary file is removed and the target stays as it was.
    void Discard();

    // The file that is replaced: the path given, or the file its link names.
    const std::string& Target() const { return m_target; }
    const std::string& TemporaryPath() const { return m_tempPath; }
    // What the replacement does with a link at the target's name, as it was made.
    Links LinkRule() const { return m_links; }
    Failure FailedAt() const { return m_failure; }
    // The system's reason for the failure (an errno value), 0 when none.
    int Error() const { return m_error; }
    // Whether Commit copies into the target itself rather than renaming over it (see above);
    // known after Open.
    bool CopiesInPlace() const { return m_inPlace; }
    // After a failed copy in place that may have changed part of the target: the file that
    // holds the whole new content, kept for the user; empty otherwise.
    const std::string& KeptCopy() const { return m_keptCopy; }

    // Called once a copy in place has started to change the target's old bytes: lets a test
    // end the process there. Null in the program.
    static void (*s_copyInPlaceStartedForTests)();

private:
    bool Fail(Failure failure, int error);
    bool CopyIntoTarget(int content);

    std::string m_target;
    const Links m_links;
    const AtomicFileOptions m_options;
    std::string m_tempPath;
    int m_fd = -1;
    FILE* m_file = nullptr;
    bool m_opened = false;
    bool m_done = false;
    bool m_inPlace = false;
    // The replaced file, so that a copy in place writes into no other.
    uint64_t m_device = 0;
    uint64_t m_inode = 0;
    std::string m_keptCopy;
    Failure m_failure = Failure::None;
    int m_error = 0;
};

// The whole-buffer form: replaces path with bytes under the default rules (a new file gets
// mode before the umask, a replaced one keeps its bits, read-only targets are refused) or under
// the given ones, a link at path as links says. False (errno set) on any failure.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::string_view bytes, Links links,
                                       unsigned mode = 0666);
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::string_view bytes, Links links,
                                       const AtomicFileOptions& options);

}  // namespace platform
