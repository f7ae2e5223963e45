/*
 * Navigation rules as free functions over strings and containers the caller owns; no state is kept
 * here between calls. PushHistory and GetHistoryMenuEntries share one history vector and its
 * position, where a position of -1 means nothing is shown yet. Questions about the disk or the
 * folder tree go out through callbacks, and an unset callback counts as a "no".
 */
#include "main/browser/BrowserHistory.h"

#include <algorithm>

#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "framework/VolumeKeys.h"

void AddRecentFolder(RecentFolders& recent, const std::string& location)
{
    // An entry already there moves to the front; a new folder pushes the oldest one out.
    auto found = std::find(recent.begin(), recent.end(), location);
    // The array is always full, since unused slots are empty strings, so the last slot is the one
    // given up.
    if (found == recent.end()) found = recent.end() - 1;
    // Shifts only the entries before found, overwriting it: adding C to A, B, C, D gives C, A, B,
    // D. The ranges overlap, so the move must run from the back.
    std::move_backward(recent.begin(), found, found + 1);
    recent[0] = location;
}

void RemoveRecentFolder(RecentFolders& recent, size_t index)
{
    if (index >= recent.size()) return;
    std::move(recent.begin() + static_cast<std::ptrdiff_t>(index) + 1, recent.end(),
              recent.begin() + static_cast<std::ptrdiff_t>(index));
    // A moved-from string has no guaranteed content, so the freed slot is emptied explicitly.
    recent.back().clear();
}

std::string RecentFolderMenuText(const RecentFolders& recent, size_t index)
{
    std::string text = std::to_string(index + 1) + ". ";
    if (index < recent.size() && !recent[index].empty()) text += GetDisplayPath(recent[index]);
    return text;
}

void PushHistory(std::vector<std::string>& history, int& pos, const std::string& location)
{
    // Browsing after going back starts a new branch: the old forward part is gone.
    const size_t keep = pos < 0 ? 0 : std::min(history.size(), static_cast<size_t>(pos) + 1);
    // With five entries and pos 2, three stay; with pos -1, none do.
    history.resize(keep);
    if (history.empty() || history.back() != location) history.push_back(location);
    pos = static_cast<int>(history.size()) - 1;
}

std::vector<HistoryMenuEntry> GetHistoryMenuEntries(const std::vector<std::string>& history,
                                                    int pos, bool back)
{
    std::vector<HistoryMenuEntry> entries;
    const int count = static_cast<int>(history.size());
    const int step = back ? -1 : 1;
    // From pos 2 of five entries, back yields 1, 0 and forward yields 3, 4.
    for (int index = pos + step; index >= 0 && index < count; index += step) {
        if (static_cast<int>(entries.size()) >= kHistoryMenuMax) break;
        entries.push_back(
            {ID_HISTORY_FIRST + index, index, GetDisplayPath(history[static_cast<size_t>(index)])});
    }
    return entries;
}

std::string GetLocationTitle(const std::string& location)
{
    std::string title = WithoutTrailingSeparator(location);
    if (IsVolumeKey(title)) {
        // "serial:label:/a/" becomes "label:/a".
        title = title.substr(title.find(':') + 1);
        // The root of a volume would read as a bare "label:"; it is shown as the volume's root.
        if (!title.empty() && title.back() == ':') title += kNativeSeparator;
    }
    return title;
}

std::string ResolveBrowseLocation(const std::string& location, const BrowseFallback& world)
{
    std::string folder = location;
    AppendBackslash(folder);
    if (IsVolumeKey(folder)) {
        // Offline volumes are never looked at on disk: the tree's offline branch knows them.
        while (!world.treeKnowsKey || !world.treeKnowsKey(folder)) {
            std::string parent = GetParentFolder(folder);
            if (parent.empty() || parent == folder || !IsVolumeKey(parent)) {
                folder = world.desktopFolder;
                AppendBackslash(folder);
                break;
            }
            folder = parent;
        }
        return folder;
    }
    auto exists = [&world](const std::string& path) {
        return world.folderExists && world.folderExists(path);
    };
    while (!exists(folder)) {
        std::string parent = GetParentFolder(folder);
        if (parent.empty() || parent == folder) {
            folder = world.currentFolder;
            break;
        }
        folder = parent;
    }
    // The current folder has not been checked yet and may be empty. The pictures folder is the
    // last resort and is returned unchecked.
    if (folder.empty() || !exists(folder)) folder = world.picturesFolder;
    AppendBackslash(folder);
    return folder;
}

std::string GetUpLocation(const std::string& location,
                          const std::function<bool(const std::string&)>& isVolumeRoot)
{
    if (location.empty() || IsRoot(location)) return {};
    if (IsVolumeKey(location)) {
        // "serial:label:/" is the root of its volume.
        const std::string parent = GetParentFolder(location);
        // Up never leaves the volume: a parent that is not a key counts as none.
        return IsVolumeKey(parent) && parent != location ? parent : std::string();
    }
    if (isVolumeRoot && isVolumeRoot(location)) return {};
    std::string parent = GetParentFolder(location);
    if (parent.empty() || parent == location) return {};
    return parent;
}

std::string GetFavoriteOfCommand(const std::vector<std::string>& favorites, int number)
{
    // Zero must be refused before the subtraction below, which would wrap.
    if (number < 1 || static_cast<size_t>(number) > favorites.size()) return {};
    return favorites[static_cast<size_t>(number) - 1];
}
