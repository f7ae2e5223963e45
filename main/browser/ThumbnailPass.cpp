/*
 * Decides which thumbnail to build next, how the item list differs from the disk, and whether the
 * folder watch refreshes again. The functions work on what they are handed and start no threads or
 * timers; ComputeRefreshDiff reaches the disk only through its callbacks, for which ReadFileStatus
 * fits as the status one.
 */
#include "main/browser/ThumbnailPass.h"

#include <sys/stat.h>

#include <unordered_set>

CThumbnailList::Item NextThumbnailCandidate(const CThumbnailList::Items& items, int bandTop,
                                            int bandHeight)
{
    CThumbnailList::Item first;
    CThumbnailList::Item visible;
    const int bandBottom = bandTop + bandHeight;
    for (const auto& item : items) {
        if (!item || item->m_ready || item->m_problem) continue;
        // A selected item ends the search at once, even when a visible one was found earlier in
        // the list.
        if (item->m_selected) return item;
        if (!first) first = item;
        if (!visible && !item->m_pictureRect.isNull()) {
            const int top = item->m_pictureRect.top();
            const int bottom = top + item->m_pictureRect.height();
            // The band's end is exclusive: for the band 100 to 300, a picture from 80 to 110
            // counts, one starting at 300 does not.
            if (top < bandBottom && bottom > bandTop) visible = item;
        }
    }
    return visible ? visible : first;
}

FileStatus ReadFileStatus(const std::string& path)
{
    FileStatus status;
    struct stat info
    {
    };
    if (stat(path.c_str(), &info) != 0) return status;
    status.ok = true;
    status.size = static_cast<int64_t>(info.st_size);
    // Only whole seconds are taken; the fraction of the file time is dropped.
    status.modified = OleDate::FromLocalTime(info.st_mtim.tv_sec);
    return status;
}

RefreshDiff ComputeRefreshDiff(const std::vector<RefreshItemState>& items,
                               const std::vector<std::string>& disk, bool listed,
                               const std::function<bool(const std::string&)>& isFolder,
                               const std::function<FileStatus(const std::string&)>& status)
{
    RefreshDiff diff;
    if (!listed) return diff;
    const std::unordered_set<std::string> onDisk(disk.begin(), disk.end());
    std::unordered_set<std::string> known;
    for (const auto& item : items) {
        if (item.isParent) continue;
        // With items A and B and the disk holding B and C, A has vanished, C is added, and only B
        // goes on to the status comparison.
        known.insert(item.path);
        if (!onDisk.count(item.path)) diff.vanished.push_back(item.path);
    }
    for (const auto& path : disk) {
        if (!known.count(path)) diff.added.emplace_back(path, isFolder(path));
    }
    for (const auto& item : items) {
        // Folders are compared by presence alone, and a vanished file is not reported as changed
        // too.
        if (item.isParent || item.isFolder || !onDisk.count(item.path)) continue;
        const FileStatus now = status(item.path);
        const bool same = now.ok && now.size == item.size && now.modified.IsValid() &&
                          now.modified.value == item.modified.value;
        if (!same) diff.changed.push_back(item.path);
    }
    return diff;
}

int CWatchSettle::OnChange()
{
    m_quiet = 0;
    return kFirstDelayMs;
}

bool CWatchSettle::AfterRefresh(int result)
{
    // A stop leaves the count alone; the next OnChange resets it.
    if (result == 2) return false;
    if (result == 1)
        m_quiet = 0;
    else
        ++m_quiet;
    // Results 1, 0, 0 give counts 0, 1, 2, so the third call ends the refreshing.
    return m_quiet < kQuietPasses;
}
