#include "main/browser/FolderListing.h"

#include <dirent.h>

#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "main/catalogue/ThumbnailItem.h"
#include "main/core/FileHelpers.h"
#include "platform/Volumes.h"

namespace {

std::string WithoutSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// ListFiles and ListSubfolders cannot tell an unreadable folder from an empty one; this can.
bool CanReadFolder(const std::string& folder)
{
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return false;
    closedir(dir);
    return true;
}

}  // namespace

bool GetFolderFilesShowing(const std::string& folder, int showWhat, std::vector<std::string>& files)
{
    if (!CanReadFolder(folder)) return false;
    std::vector<std::string> listed;
    ListFiles(folder, listed, false, "*.*");
    // A folder that went away while it was read lists as empty; say so rather than "no files".
    if (listed.empty() && !CanReadFolder(folder)) return false;
    for (auto& path : listed) {
        if (showWhat == 2 || IsImageFile(path) || (showWhat == 1 && IsVideoFile(path)))
            files.push_back(std::move(path));
    }
    return true;
}

bool GetFolderFiles(const std::string& folder, std::vector<std::string>& files)
{
    const CqvApp* app = CqvApp::Current();
    const int showWhat =
        app ? static_cast<int>(app->GetProfileInt("Image Browser", "Show What", 1)) : 1;
    return GetFolderFilesShowing(folder, showWhat, files);
}

bool GetFolderSubfolders(const std::string& folder, std::vector<std::string>& folders)
{
    if (!CanReadFolder(folder)) return false;
    ListSubfolders(folder, folders, false);
    return true;
}

bool FolderHasParentItem(const std::string& folder, const std::string& desktop,
                         const std::vector<std::string>& mountPoints)
{
    const std::string bare = WithoutSlash(folder);
    if (bare.empty() || bare == "/") return false;
    if (!desktop.empty() && bare == WithoutSlash(desktop)) return false;
    for (const auto& mountPoint : mountPoints) {
        if (bare == WithoutSlash(mountPoint)) return false;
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
    if (secondColon == std::string::npos) return items;
    std::string prefix = location;
    if (prefix.back() != '/') prefix += '/';
    const std::string pathPart = prefix.substr(secondColon + 1);
    if (pathPart != "/" && !pathPart.empty()) items.push_back({kParentItemPath, true});

    std::set<std::string> folders;
    for (const auto& name : names) {
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        const size_t slash = rest.find('/');
        if (slash == std::string::npos) {
            items.push_back({name, false});
            continue;
        }
        if (slash == 0) continue;
        std::string folder = prefix + rest.substr(0, slash + 1);
        if (folders.insert(folder).second) items.push_back({std::move(folder), true});
    }
    return items;
}
