/*
 * Lists folders through a replaceable pair of functions and turns the result into what the browser
 * shows. Calls take a shared reference to the current reader under a mutex and read after
 * releasing it, so a slow disk holds up no other caller. Files and subfolders reach the caller's
 * list only after a complete read. Offline locations never touch a disk: their items are worked
 * out from catalogue names alone.
 */
#include "main/browser/FolderListing.h"

#include <iterator>
#include <memory>
#include <mutex>

#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "main/browser/BrowserOptions.h"
#include "main/catalogue/ThumbnailItem.h"
#include "main/core/FileHelpers.h"
#include "platform/Volumes.h"

namespace {

std::mutex g_readerMutex;
// Null until the first listing asks for a reader; guarded by g_readerMutex.
std::shared_ptr<const FolderReader> g_reader;

FolderReader FileSystemReader()
{
    FolderReader reader;
    reader.files = [](const std::string& folder, std::vector<std::string>& files) {
        return ListFiles(folder, files, false, "*.*");
    };
    reader.subfolders = [](const std::string& folder, std::vector<std::string>& folders) {
        return ListSubfolders(folder, folders, false);
    };
    return reader;
}

// Returns a counted reference, so a listing in progress keeps its reader alive even if another one
// is installed meanwhile.
std::shared_ptr<const FolderReader> CurrentReader()
{
    std::lock_guard<std::mutex> lock(g_readerMutex);
    if (!g_reader) g_reader = std::make_shared<const FolderReader>(FileSystemReader());
    return g_reader;
}

}  // namespace

CScopedFolderReader::CScopedFolderReader(FolderReader reader)
{
    auto replacement = std::make_shared<const FolderReader>(std::move(reader));
    std::lock_guard<std::mutex> lock(g_readerMutex);
    // May be null when nothing has been listed yet; putting null back makes CurrentReader build
    // the file system reader again. Nested scopes must end in reverse order, or an older reader
    // comes back.
    m_previous = g_reader;
    g_reader = std::move(replacement);
}

CScopedFolderReader::~CScopedFolderReader()
{
    std::lock_guard<std::mutex> lock(g_readerMutex);
    g_reader = std::move(m_previous);
}

FolderReader FileSystemFolderReader() { return FileSystemReader(); }

bool GetFolderFilesShowing(const std::string& folder, int showWhat, std::vector<std::string>& files)
{
    // Read into a local list first, so a failure part-way leaves the caller's list untouched.
    std::vector<std::string> listed;
    // A listing cut short is no listing: the folder would look emptier than it is.
    if (!CurrentReader()->files(folder, listed)) return false;
    for (auto& path : listed) {
        if (showWhat == 2 || IsImageFile(path) || (showWhat == 1 && IsVideoFile(path)))
            files.push_back(std::move(path));
    }
    return true;
}

bool GetFolderFiles(const std::string& folder, std::vector<std::string>& files)
{
    return GetFolderFilesShowing(folder, ReadOption(BrowserOptions::kShowWhat), files);
}

bool GetFolderSubfolders(const std::string& folder, std::vector<std::string>& folders)
{
    std::vector<std::string> listed;
    if (!CurrentReader()->subfolders(folder, listed)) return false;
    // Appends after whatever the caller's list already holds.
    folders.insert(folders.end(), std::make_move_iterator(listed.begin()),
                   std::make_move_iterator(listed.end()));
    return true;
}

bool FolderHasParentItem(const std::string& folder, const std::string& desktop,
                         const std::vector<std::string>& mountPoints)
{
    // Every comparison is made without the trailing separator, so "/media/card/" and "/media/card"
    // count as the same folder.
    const std::string bare = WithoutTrailingSeparator(folder);
    if (bare.empty() || bare == "/") return false;
    if (!desktop.empty() && bare == WithoutTrailingSeparator(desktop)) return false;
    for (const auto& mountPoint : mountPoints) {
        if (bare == WithoutTrailingSeparator(mountPoint)) return false;
    }
    return true;
}

bool FolderHasParentItem(const std::string& folder)
{
    std::vector<std::string> mountPoints;
    for (const auto& volume : platform::MountedVolumes()) mountPoints.push_back(volume.mountPoint);
    return FolderHasParentItem(folder, GetDesktopFolder(), mountPoints);
}

std::vector<ListedItem> OfflineItems(const std::string& location,
                                     const std::set<std::string>& names)
{
    std::vector<ListedItem> items;
    // The key's path part starts after its second colon; below the root there is a parent.
    const size_t firstColon = location.find(':');
    const size_t secondColon =
        firstColon == std::string::npos ? std::string::npos : location.find(':', firstColon + 1);
    // Without two colons the location is no volume key and yields no items.
    if (secondColon == std::string::npos) return items;
    std::string prefix = location;
    if (prefix.back() != '/') prefix += '/';
    // For "7:CARD:/DCIM" the prefix is "7:CARD:/DCIM/" and this part "/DCIM/", so a parent item is
    // added; for "7:CARD:/" it is "/" and none is.
    const std::string pathPart = prefix.substr(secondColon + 1);
    if (pathPart != "/" && !pathPart.empty()) items.push_back({kParentItemPath, true});

    std::set<std::string> folders;
    for (const auto& name : names) {
        // The prefix ends in "/", so a name under "DCIM2/" does not pass for one under "DCIM/".
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        const size_t slash = rest.find('/');
        if (slash == std::string::npos) {
            items.push_back({name, false});
            continue;
        }
        if (slash == 0) continue;
        // With prefix "7:CARD:/DCIM/", the name "7:CARD:/DCIM/100/A.JPG" gives the folder
        // "7:CARD:/DCIM/100/", added once by way of the set.
        std::string folder = prefix + rest.substr(0, slash + 1);
        if (folders.insert(folder).second) items.push_back({std::move(folder), true});
    }
    return items;
}
