// The rules of the view's background work, apart from threads and time so that they can be
// tested on their own: which item the thumbnail pass builds next, what a refresh finds changed
// between the item list and the folder on disk, and when the folder watch refreshes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/OleDate.h"
#include "main/browser/ThumbnailList.h"

// The item the pass builds next, among the items neither ready nor marked as problems, in list
// order: the first selected one wherever it stands; else the first whose picture reaches into
// the visible band [bandTop, bandTop + bandHeight) (inside it, spanning it or crossing an
// edge); else the first. Null when every item is settled. Call under the list's lock.
CThumbnailList::Item NextThumbnailCandidate(const CThumbnailList::Items& items, int bandTop,
                                            int bandHeight);

// What a file's status says for the comparison with its item; ok false when it could not be
// read (the item then counts as changed).
struct FileStatus
{
    bool ok = false;
    int64_t size = 0;
    OleDate modified;
};
// The status of a file now: its size and last-write time as a local OLE date.
FileStatus ReadFileStatus(const std::string& path);

// The state of an item that a refresh compares with the disk, copied under the list's lock.
struct RefreshItemState
{
    std::string path;
    bool isFolder = false;
    bool isParent = false;
    int64_t size = 0;
    OleDate modified;
};

struct RefreshDiff
{
    // Items whose path the disk no longer has (never the parent item).
    std::vector<std::string> vanished;
    // Disk paths no item has, with whether each is a folder.
    std::vector<std::pair<std::string, bool>> added;
    // Files whose size or last-write time differ from their item's, or whose status could not
    // be read.
    std::vector<std::string> changed;

    bool empty() const { return vanished.empty() && added.empty() && changed.empty(); }
};

// Compares the items with the disk's paths (exact comparison, letter case included). listed
// false means the folder could not be read: nothing vanishes then, since a card pulled for a
// moment or a permission error is no proof that the files are gone.
RefreshDiff ComputeRefreshDiff(const std::vector<RefreshItemState>& items,
                               const std::vector<std::string>& disk, bool listed,
                               const std::function<bool(const std::string&)>& isFolder,
                               const std::function<FileStatus(const std::string&)>& status);

// When the folder watch refreshes: after a change notification it waits for the copying to
// settle, refreshes, waits between refreshes, and goes back to waiting for notifications once
// two refreshes in a row changed nothing.
class CWatchSettle
{
public:
    static constexpr int kFirstDelayMs = 2000;
    static constexpr int kBetweenMs = 500;
    static constexpr int kQuietPasses = 2;

    // A notification came: the time to wait before the first refresh.
    int OnChange();
    // A refresh gave result (0 nothing changed, 1 changed, 2 stopped) and its pause has passed:
    // true when another refresh follows, false when the watch goes back to waiting (also after
    // a stop).
    bool AfterRefresh(int result);

private:
    int m_quiet = 0;
};
