/*
 * Carries a folder rename into the catalogue first, then into the shown location.
 */
#include "main/browser/BrowserHost.h"

#include "framework/PathRules.h"
#include "main/catalogue/ThumbnailDatabase.h"

void IImageBrowser::OnFolderRenamed(const std::string& oldPath, const std::string& newPath)
{
    GetCatalogue().RenameDir(GetThumbnailKey(oldPath), GetThumbnailKey(newPath));
    const std::string old = WithTrailingSeparator(oldPath);
    const std::string current = WithTrailingSeparator(GetCurrentFolder());
    // The trailing separators keep a rename of "/a/pic" from matching "/a/pics/"; "/a/pic/x/" does
    // match and keeps its "x/".
    if (current.compare(0, old.size(), old) == 0)
        BrowseFolder(WithTrailingSeparator(newPath) + current.substr(old.size()), false,
                     std::string());
}
