// The browser's navigation rules that need no window: the ten recent folders, the back and
// forward history with its drop-down entries, the window title of a location, and where a
// browse lands when the asked-for location is gone.
//
// A location is a folder path with a trailing "/" or a volume key ("serial:label:/path/",
// framework/VolumeKeys.h) of a folder on an offline volume.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "resources/CommandIds.h"

// The number of recent folders the browser keeps and offers.
inline constexpr size_t kRecentFolderCount = 10;
using RecentFolders = std::array<std::string, kRecentFolderCount>;

// Entry i of a history drop-down has the command ID_HISTORY_FIRST plus i.
// The most entries a history drop-down lists.
inline constexpr int kHistoryMenuMax = 20;

// Puts location at the front of the recent folders: an entry equal to it (exactly) moves to the
// front; otherwise the oldest entry drops out.
void AddRecentFolder(RecentFolders& recent, const std::string& location);
// Takes entry index out; the entries after it move up and the last becomes empty.
void RemoveRecentFolder(RecentFolders& recent, size_t index);
// The menu text of recent-folder entry index: "1. <display path>", or "1. " when it is empty.
std::string RecentFolderMenuText(const RecentFolders& recent, size_t index);

// Records a browse to location: the forward part after pos is dropped, and location is appended
// unless it equals the last entry; pos becomes the last index.
void PushHistory(std::vector<std::string>& history, int& pos, const std::string& location);

struct HistoryMenuEntry
{
    int command = 0;   // ID_HISTORY_FIRST + index
    int index = 0;     // the entry's place in the history
    std::string text;  // its display path
};
// The entries of the back (entries before pos, nearest first) or forward (entries after pos,
// nearest first) drop-down; at most kHistoryMenuMax.
std::vector<HistoryMenuEntry> GetHistoryMenuEntries(const std::vector<std::string>& history,
                                                    int pos, bool back);

// The title a location is shown under: the location without its trailing "/"; for a volume key
// the text after its first colon, a volume root reading as "label:/".
std::string GetLocationTitle(const std::string& location);

// What BrowseFolder needs to know of the world to resolve a location.
struct BrowseFallback
{
    // The folder exists on disk.
    std::function<bool(const std::string& folder)> folderExists;
    // The folder tree's offline branch holds the volume key.
    std::function<bool(const std::string& key)> treeKnowsKey;
    // The folder shown now (with "/"; may be empty), the desktop and the pictures folder.
    std::string currentFolder;
    std::string desktopFolder;
    std::string picturesFolder;
};
// The location a browse to location shows (with a trailing "/"). A volume key climbs to the
// deepest key the tree knows, else the desktop; a path climbs to its nearest existing folder;
// when nothing up to the top exists the current folder is taken, and when that is gone too, the
// pictures folder.
std::string ResolveBrowseLocation(const std::string& location, const BrowseFallback& world);

// The parent a location's Up command browses; empty when it has none (the root "/", the root of
// a volume key, or a volume root the caller names through isVolumeRoot).
std::string GetUpLocation(const std::string& location,
                          const std::function<bool(const std::string&)>& isVolumeRoot);

// The favourite that favourite command number (1 to 10) picks; empty when there are fewer.
std::string GetFavoriteOfCommand(const std::vector<std::string>& favorites, int number);
