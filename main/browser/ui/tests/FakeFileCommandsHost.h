// A stand-in for the browser window under its file commands, for tests of the commands alone.
#pragma once

#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "main/browser/ui/BrowserFileCommands.h"
#include "main/catalogue/CatalogueAccess.h"

// What the file commands see of a window: a list of selected paths, the shown folder, and how
// often they held the view's refresh. No view and no folder tree.
class CFakeFileCommandsHost final : public IFileCommandsHost
{
public:
    QWidget* Window() override { return &window; }
    CThumbnailList& Thumbnails() override { return items; }
    CImageView* CurrentView() const override { return nullptr; }
    CFolderTreeCtrl* FolderTree() const override { return nullptr; }
    bool IsFolderTreeFocused() const override { return false; }
    int GetSelectedCount() const override { return int(selected.size()); }
    std::vector<std::string> GetSelectedFiles() const override { return selected; }
    std::string GetFirstSelectedFile() const override
    {
        return selected.empty() ? std::string() : selected.front();
    }
    bool IsParentItemSelected() const override { return false; }
    bool IsPlainSelection() const override { return !selected.empty(); }
    bool IsImageSelection(bool single, bool) const override
    {
        return !selected.empty() && (!single || selected.size() == 1);
    }
    bool IsVideoSelection(bool, bool) const override { return false; }
    bool IsFileSelection(bool single, bool allowOffline) const override
    {
        return IsImageSelection(single, allowOffline);
    }
    bool IsOfflineFolder() const override { return false; }
    std::string GetCurrentFolder() const override { return current; }
    std::string ContextFolder() const override { return current; }
    void BrowseFolder(const std::string&, bool, const std::string&) override {}
    CThumbnailDatabase& GetCatalogue() override { return ::GetCatalogue(); }
    std::string GetThumbnailKey(const std::string& path) const override { return path; }
    void BeginCatalogueBatch() override {}
    void EndCatalogueBatch() override {}
    bool IsCachingThumbnails() const override { return false; }
    std::shared_ptr<void> HoldViewRefresh() override
    {
        ++holds;
        return nullptr;
    }
    void RenamePath(const std::string&, const std::string&) override {}
    void RenameSelection() override {}
    bool IsInCurrentAlbum(const std::string&) const override { return false; }
    void ReplaceInAlbum(const std::map<std::string, std::string>&) override {}
    bool AddToCurrentAlbumAt(const std::string& path, int position, bool after) override
    {
        return addToAlbum && addToAlbum(path, position, after);
    }
    bool IsClosing() const override { return false; }
    void RunCommand(int) override {}
    void ShowCommandUnavailable(int command) override { unavailable.push_back(command); }

    QWidget window;
    CThumbnailList items;
    std::vector<std::string> selected;
    std::string current;
    int holds = 0;
    std::vector<int> unavailable;
    // What a file dropped onto the album list does; without it nothing goes in.
    std::function<bool(const std::string&, int, bool)> addToAlbum;
};
