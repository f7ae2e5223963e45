// File operations for the whole program: copy, move, rename and delete (permanently or into
// the freedesktop trash) over lists of paths, with progress, cancel, confirmation questions
// and the rename-on-collision rule ("name (2).ext"). User interface stays with the caller:
// questions and progress go through callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class FileOp : unsigned
{
    Move = 1,
    Copy = 2,
    Delete = 3,
    Rename = 4
};

enum class FileOpQuestion
{
    ReplaceFile,   // path: the existing target that would be replaced
    CreateFolder,  // path: the missing folder
    Delete,        // path: the first item; count: how many items
};
enum class FileOpAnswer
{
    Yes,
    YesToAll,
    No,
    NoToAll,
    Cancel
};

struct FileOpQuery
{
    FileOpQuestion question = FileOpQuestion::ReplaceFile;
    std::string path;
    size_t count = 1;
};

// Progress in units: the bytes of the files plus one per item, for copies and moves; one per
// item for deletes and renames.
struct FileOpProgress
{
    uint64_t done = 0;
    uint64_t total = 0;
    std::string source;
    std::string target;
};

struct FileOpOptions
{
    // An existing target gets a free name "name (2).ext", "name (3).ext" ... instead.
    bool renameOnCollision = false;
    // Every question is answered yes: targets are replaced, folders created, deletes done.
    bool noConfirmation = false;
    // Missing target folders are created without asking.
    bool noConfirmMkdir = false;
    // Delete moves into the trash instead of removing for good.
    bool toTrash = false;
    // A wildcard in a source name matches files only, not folders.
    bool filesOnly = false;
    // Called often during the work; returning false cancels it.
    std::function<bool(const FileOpProgress&)> progress;
    // Asks a question; without it every question is answered No (nothing is replaced,
    // created or deleted that was not confirmed).
    std::function<FileOpAnswer(const FileOpQuery&)> confirm;
};

struct FileOpResult
{
    // True when every item was done or deliberately skipped by an answer No.
    bool ok = false;
    // True when the progress callback or an answer Cancel stopped the work (ok is then false).
    bool cancelled = false;
    // What went wrong, for the user.
    std::string error;
    // For each source whose target was renamed on a collision: source -> target it got.
    std::map<std::string, std::string> renamed;
};

// One operation over sources with one target: for copy and move the target is a folder that
// receives the sources (when there are several, or it is an existing folder) or the new name
// of the one source; for rename the new name (a bare name stays in the source's folder); for
// delete it is not used. A source name with '*' or '?' that names no existing file is a
// wildcard over its folder ("*.*" matches every name).
//
// Copies are written to a temporary name in the target folder and renamed into place when
// complete, so a cancelled or failed copy leaves no partial file. A move across file systems
// copies, checks the size, and only then deletes the source. Folders are copied recursively;
// symbolic links are copied as links, never followed. The first error stops the work.
FileOpResult RunFileOperation(FileOp op, const std::vector<std::string>& sources,
                              const std::string& target, const FileOpOptions& options);

// The same for pairs of source and full target path (targets unused for delete).
FileOpResult RunFileOperationPairs(FileOp op,
                                   const std::vector<std::pair<std::string, std::string>>& pairs,
                                   const FileOpOptions& options);

// "folder/name (n).ext" for "folder/name.ext" (a name without extension or starting with its
// only dot takes the number at its end).
std::string CollisionName(const std::string& path, int number);

// Whether a and b name one file: the same device and inode, whatever the path texts say
// (a case-insensitive card, a symbolic link, "/./" or ".." in one of them, a hard link).
// False when either cannot be looked up. Links are followed, as opening the path would.
bool IsSameFile(const std::string& a, const std::string& b);

// Renames from onto to. With replace an existing to is replaced; without, the rename fails with
// EEXIST when to exists, even if it appeared after the caller looked (also on file systems
// without the no-replace rename). 0 on success, else the errno value.
int RenameInto(const std::string& from, const std::string& to, bool replace);

}  // namespace platform
