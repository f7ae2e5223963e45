#include "main/download/BatchRename.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

#include "framework/FileUtils.h"
#include "framework/StringUtils.h"
#include "main/download/MaskLanguage.h"
#include "main/download/TransferItem.h"
#include "main/download/TransfererDOS.h"
#include "platform/FileOps.h"
#include "resources/TextIds.h"

namespace {

void ReplaceEvery(std::string& text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// A file's identity on disc, so that a name reached through another spelling (a file system
// that ignores case) is recognised as the same file, and a different file is never taken for
// one of the batch.
struct FileId
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator<(const FileId& other) const
    {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

bool IdentityOf(const std::string& path, FileId& id)
{
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0) return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

struct Entry
{
    std::string newPath;
    std::string original;  // the path before the run
    std::string current;   // where the file is now (a temporary name while it makes room)
    int error = 0;         // errno of a failed step
    bool done = false;     // the final rename succeeded
};

// Moves a file to a fresh temporary name "lumbra.XXXXXX" in its own folder. The name is
// reserved by creating an empty file first, which the rename then replaces, so no other
// program can take it in between.
int MoveToTemporaryName(Entry& entry)
{
    std::string pattern = GetFileFolder(entry.current) + "lumbra.XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return errno;
    ::close(fd);
    if (const int error = platform::RenameInto(entry.current, pattern, true)) {
        ::unlink(pattern.c_str());
        return error;
    }
    entry.current = pattern;
    return 0;
}

}  // namespace

uint32_t ValidateRenameMask(const std::string& mask)
{
    if (mask.empty()) return IDS_MASK_EMPTY;
    for (size_t colon = mask.find(':'); colon != std::string::npos;
         colon = mask.find(':', colon + 1)) {
        if (mask.find('}', colon + 1) == std::string::npos) return IDS_MASK_COLON_WITHOUT_BRACE;
    }
    // The colons of width and sub-string specifications are the only ones allowed; widths up
    // to 99 and sub-string positions up to 49.
    std::string copy = mask;
    ReplaceEvery(copy, ":a}", ".a}");
    for (int n = 0; n <= 99; ++n)
        ReplaceEvery(copy, ":" + std::to_string(n) + "}", "." + std::to_string(n) + "}");
    for (int n = 0; n <= 49; ++n) {
        for (int m = 0; m <= 49; ++m) {
            const std::string tail = std::to_string(n) + "." + std::to_string(m) + "}";
            ReplaceEvery(copy, ":" + tail, "." + tail);
        }
    }
    if (copy.find_first_of("/\\:*?\"<>|") != std::string::npos)
        return IDS_PROMPT_INVALID_DESCRIPTION;
    return 0;
}

std::string BatchRenameTarget(const std::string& path, const std::string& resolvedMask,
                              const std::string& description, int32_t number)
{
    TransferItem item;
    item.source = path;
    CTransfererDOS().GetFileDate(item);
    std::string name = resolvedMask;
    ExpandFileNameMask(name, item.date, description, path, number);
    std::string folder = GetFileFolder(path);
    AppendBackslash(folder);
    return folder + name;
}

std::vector<std::string> BatchRenamePreview(const std::vector<std::string>& files,
                                            const std::string& mask, int32_t start,
                                            const std::string& description)
{
    std::string resolved = mask;
    ResolveAutoNumberWidth(resolved, start, static_cast<int32_t>(files.size()));
    std::vector<std::string> targets;
    targets.reserve(files.size());
    int32_t number = start;
    for (const std::string& file : files)
        targets.push_back(BatchRenameTarget(file, resolved, description, number++));
    return targets;
}

BatchRenameResult RunBatchRename(const std::vector<std::string>& files, const std::string& mask,
                                 int32_t start, IBatchRenamePrompts& prompts)
{
    BatchRenameResult result;
    std::string resolved = mask;
    ResolveAutoNumberWidth(resolved, start, static_cast<int32_t>(files.size()));
    const bool asksDescription = resolved.find("%P") != std::string::npos;

    // New names, ordered by new path; two files that would share a name (ignoring case, as on
    // the memory cards' file systems) stop the run before anything is touched.
    std::map<std::string, Entry> byNewPath;
    std::set<std::string> plannedNoCase;
    bool haveDescriptionForAll = false;
    std::string descriptionForAll;
    int32_t number = start;
    for (const std::string& file : files) {
        std::string description;
        if (asksDescription) {
            if (haveDescriptionForAll) {
                description = descriptionForAll;
            } else {
                const int answer = prompts.AskDescription(file, description);
                if (answer == 0) description.clear();
                if (answer == 2) {
                    haveDescriptionForAll = true;
                    descriptionForAll = description;
                }
            }
        }
        const std::string target = BatchRenameTarget(file, resolved, description, number++);
        if (!plannedNoCase.insert(ToLowerCopy(target)).second) {
            result.outcome = BatchRenameResult::Outcome::Clash;
            result.clashPath = target;
            return result;
        }
        Entry entry{target, file, file};
        // A mask that expands to nothing (an empty description) names no file: that file
        // fails, it never asks to replace its folder.
        const std::string name = GetFileName(target);
        if (name.empty() || name == "." || name == "..") entry.error = EINVAL;
        byNewPath.emplace(target, std::move(entry));
    }

    // The batch's own files, by identity: a name taken by one of them is made free by the run,
    // a name taken by anything else needs the user's leave. Asking before the first file moves
    // means that No leaves every file exactly where it was.
    std::set<FileId> batchFiles;
    for (const auto& [target, entry] : byNewPath) {
        FileId id;
        if (IdentityOf(entry.original, id)) batchFiles.insert(id);
    }
    auto takenByOutsider = [&batchFiles](const std::string& path) {
        FileId id;
        return IdentityOf(path, id) && batchFiles.count(id) == 0;
    };
    std::vector<std::string> taken;
    for (const auto& [target, entry] : byNewPath)
        if (target != entry.original && entry.error == 0 && takenByOutsider(target))
            taken.push_back(target);
    const bool replaceAllowed = !taken.empty();
    if (replaceAllowed && !prompts.ConfirmReplace(taken)) {
        result.outcome = BatchRenameResult::Outcome::Declined;
        for (const std::string& file : files) result.paths[file] = file;
        return result;
    }

    // Make room: a file that stands where another must go moves to a temporary name first.
    // A file whose name changes only in case goes through a temporary name too, since a file
    // system that ignores case takes the direct rename for no change at all. standingAt says
    // where each file stands now, ignoring case, in the order of the new names.
    std::multimap<std::string, Entry*> standingAt;
    for (auto& [target, entry] : byNewPath) standingAt.emplace(ToLowerCopy(entry.current), &entry);
    for (auto& [target, wanted] : byNewPath) {
        if (target == wanted.original || wanted.error != 0) continue;
        const std::string key = ToLowerCopy(target);
        const auto found = standingAt.lower_bound(key);  // the first of equal names
        if (found == standingAt.end() || found->first != key) continue;
        Entry* standing = found->second;
        // When the move fails the file stays; the rename onto it then fails and is reported.
        if (MoveToTemporaryName(*standing) == 0) {
            standingAt.erase(found);
            standingAt.emplace(ToLowerCopy(standing->current), standing);
        }
    }

    // Rename. Only a file outside the batch is ever replaced, and only with the user's leave.
    for (auto& [target, entry] : byNewPath) {
        if (target == entry.original || entry.error != 0) continue;
        const bool replace = replaceAllowed && takenByOutsider(target);
        if (const int error = platform::RenameInto(entry.current, target, replace))
            entry.error = error;
        else {
            entry.current = target;
            entry.done = true;
        }
    }

    // A file whose rename failed goes back from its temporary name: to its own name, or when
    // another file of the batch has taken that, to a numbered form of it ("name (2).ext"), so
    // that no file is ever left under a name the user never chose.
    for (auto& [target, entry] : byNewPath) {
        if (entry.done || entry.current == entry.original) continue;
        for (int n = 1; n < 100; ++n) {
            const std::string back =
                n == 1 ? entry.original : platform::CollisionName(entry.original, n);
            if (platform::RenameInto(entry.current, back, false) == 0) {
                entry.current = back;
                break;
            }
        }
    }

    for (const std::string& file : files) result.paths[file] = file;
    for (const auto& [target, entry] : byNewPath) {
        result.paths[entry.original] = entry.current;
        if (entry.current != entry.original) result.renamed[entry.original] = entry.current;
        if (target != entry.original && !entry.done) {
            BatchRenameFailure failure{entry.original, target, entry.error, {}};
            if (entry.current != entry.original) failure.keptAs = entry.current;
            result.failures.push_back(std::move(failure));
        }
    }
    return result;
}
