// The batch renaming run: names a set of files already on disc through the mask language,
// refuses clashes between the new names, renames in an order that lets names be swapped or
// shifted within the batch (a file whose name another one needs first goes to a temporary
// name), and asks once before files outside the batch are replaced. Headless: what needs the
// user (a picture's description, the replace question) goes through IBatchRenamePrompts.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What the run asks of the user.
class IBatchRenamePrompts
{
public:
    virtual ~IBatchRenamePrompts() = default;
    // The description of one picture for "%P": 0 cancelled (empty description), 1 for this
    // picture, 2 for this and every later picture of the run.
    virtual int AskDescription(const std::string& path, std::string& description) = 0;
    // Whether the existing files outside the batch at the new names taken (in the order of the
    // new names) may be replaced; asked at most once per run, before anything is renamed.
    virtual bool ConfirmReplace(const std::vector<std::string>& taken) = 0;
};

// One file that could not be given its new name.
struct BatchRenameFailure
{
    std::string from;    // the file's path before the run
    std::string to;      // the name it should have had
    int error = 0;       // errno of the failed rename
    std::string keptAs;  // where the file is now when another file of the batch took its
                         // old name ("name (2).ext"); empty when it is still at from
};

struct BatchRenameResult
{
    enum class Outcome
    {
        Done,      // every planned rename was tried (failures listed)
        Clash,     // two files would get the same name; nothing renamed
        Declined,  // the user kept the existing files; nothing renamed
    };
    Outcome outcome = Outcome::Done;
    std::string clashPath;  // the new path two files would share (Clash)
    // Every file of the batch: its path before the run -> where it is now (the same path for a
    // file whose name did not change or whose rename failed).
    std::map<std::string, std::string> paths;
    // Only the renames that happened: old path -> new path. This is what views, albums and the
    // catalogue must follow.
    std::map<std::string, std::string> renamed;
    std::vector<BatchRenameFailure> failures;
};

// Checks a renaming mask before use: 0 when it is usable, else the number of the message that
// says why (empty mask, colon without closing brace, forbidden character).
uint32_t ValidateRenameMask(const std::string& mask);

// The new full path of one file: the mask (its automatic counter width already resolved)
// expanded with the file's shooting date, the description and the counter, in the file's own
// folder.
std::string BatchRenameTarget(const std::string& path, const std::string& resolvedMask,
                              const std::string& description, int32_t number);

// Every file's new path, in list order, with the counter rising from start; no prompt is
// shown: description stands in for "%P" (the preview list).
std::vector<std::string> BatchRenamePreview(const std::vector<std::string>& files,
                                            const std::string& mask, int32_t start,
                                            const std::string& description);

// Renames files by mask with the counter rising from start. The mask must have passed
// ValidateRenameMask. A file whose rename fails keeps its own name, or a numbered form of it
// when another file of the batch took that; the result says where every file ended up.
BatchRenameResult RunBatchRename(const std::vector<std::string>& files, const std::string& mask,
                                 int32_t start, IBatchRenamePrompts& prompts);
