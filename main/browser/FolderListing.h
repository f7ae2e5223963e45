// Listing a folder or an offline volume into the browser's items: which files a folder shows,
// whether it has a parent item, and the items an offline volume's catalogue rows stand for.
#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Appends the folder's files to the list by "Image Browser"/"Show What" (2 every file, 1
// pictures and movies, otherwise pictures), in the listing's order. False when the folder
// could not be read (gone, a card pulled, no permission): the list then gains nothing, and
// callers must not take that for an empty folder.
bool GetFolderFiles(const std::string& folder, std::vector<std::string>& files);
// The same with "Show What" given.
bool GetFolderFilesShowing(const std::string& folder, int showWhat,
                           std::vector<std::string>& files);
// The folder's subfolders (sorted, not recursive); false when the folder could not be read,
// also part-way, and the list then gains nothing.
bool GetFolderSubfolders(const std::string& folder, std::vector<std::string>& folders);

// How the listing reads a folder: every file (sorted paths), and the subfolders; each false
// when the folder could not be read to its end. The file system's reading is the default; a
// test puts its own in with CScopedFolderReader, since a card pulled half-way through a
// listing cannot be arranged on a real disk. Any thread.
struct FolderReader
{
    std::function<bool(const std::string& folder, std::vector<std::string>& files)> files;
    std::function<bool(const std::string& folder, std::vector<std::string>& folders)> subfolders;
};
FolderReader FileSystemFolderReader();
class CScopedFolderReader
{
public:
    explicit CScopedFolderReader(FolderReader reader);
    ~CScopedFolderReader();
    CScopedFolderReader(const CScopedFolderReader&) = delete;
    CScopedFolderReader& operator=(const CScopedFolderReader&) = delete;

private:
    std::shared_ptr<const FolderReader> m_previous;
};

// Whether a listed folder (with or without trailing "/") gets the parent item "..": not the
// desktop folder, not "/" and not the mount point of a mounted volume, where nothing above
// belongs to the same medium.
bool FolderHasParentItem(const std::string& folder, const std::string& desktop,
                         const std::vector<std::string>& mountPoints);
// The same with the desktop folder and the volumes mounted now.
bool FolderHasParentItem(const std::string& folder);

// One item to add for an offline volume's location.
struct ListedItem
{
    std::string path;
    bool isFolder = false;

    bool operator==(const ListedItem&) const = default;
};

// The items of an offline location (a volume key "serial:label:/path" with or without trailing
// "/"), from the catalogue's names stored under it (GetOfflineContents): the parent item below
// the volume's root; a file item for each name directly in the location; one folder item (with
// trailing "/") per first-level folder however deep its names lie, in byte order.
std::vector<ListedItem> OfflineItems(const std::string& location,
                                     const std::set<std::string>& names);
