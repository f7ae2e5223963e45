// The image browser as its views, folder tree and tips see it, for tests and benchmarks: an
// item list, an unopened catalogue and harmless answers to everything else. Tests derive from
// it and override what they record or answer otherwise.
#pragma once

#include <QImage>
#include <QPoint>
#include <string>
#include <vector>

#include "main/browser/BrowserHost.h"
#include "main/browser/SelectionTests.h"
#include "main/browser/ThumbnailList.h"
#include "main/catalogue/ThumbnailDatabase.h"

class CFakeImageBrowser : public IImageBrowser
{
public:
    // No window: dialogs the views open have no owner.
    QWidget* Window() override { return nullptr; }
    CThumbnailList& Thumbnails() override { return list; }

    std::string GetCurrentFolder() const override { return folder; }
    // Pictures and movies, folders shown, as the defaults are.
    int GetShowWhat() const override { return 1; }
    bool GetShowFolders() const override { return true; }
    bool IsOfflineFolder() const override { return false; }

    // The catalogue is closed unless a test opens it; caching is off.
    CThumbnailDatabase& GetCatalogue() override { return catalogue; }
    void BeginCatalogueBatch() override {}
    void EndCatalogueBatch() override {}
    int LoadCachedThumbnail(const std::string&, QImage* picture, CThumbnailInfo*) override
    {
        if (picture) *picture = QImage();
        return 0;
    }
    bool StoreThumbnail(const std::string&, const QImage*, const CThumbnailInfo*) override
    {
        return false;
    }

    void UpdateStatus(bool) override {}
    void ShowProgress(int) override {}
    void EndProgress() override {}

    // The selection is the items' marks, as in the browser window.
    int GetSelectedCount() const override { return CountSelected(list); }
    std::string GetFirstSelectedFile() const override { return GetFirstSelectedPath(list); }
    std::vector<std::string> GetSelectedFiles() const override { return GetSelectedPaths(list); }
    void ClearSelection(bool) override
    {
        const auto lock = list.Hold();
        for (const auto& item : list.ItemsLocked()) item->m_selected = false;
    }
    void OnSelectionChanged() override {}

    void BrowseFolder(const std::string&, bool, const std::string&) override {}
    void ViewFiles(const std::vector<std::string>&, const std::string&) override {}
    std::string GetViewerFileName() const override { return {}; }
    void ClearPreview() override {}
    void RunCommand(int) override {}
    void SetOpenWithKind(int) override {}
    void OnRenameTyped(const std::string&) override {}

    void SetFolderContext(const std::string&) override {}
    // Says the tree handles the command chosen itself.
    bool ShowFolderMenu(const QPoint&) override { return false; }

    bool IsInCurrentAlbum(const std::string&) const override { return false; }
    void RemoveFromAlbum(const std::vector<std::string>&) override {}
    void RefreshAlbumItem(const std::string&) override {}
    std::vector<std::string> GetAlbumTitles() const override { return {}; }

    bool IsFolderOnClipboard(const std::string&) const override { return false; }
    bool IsClipboardCut() const override { return false; }
    std::vector<std::string> GetClipboardFiles() const override { return {}; }

    CThumbnailList list;
    std::string folder;
    CThumbnailDatabase catalogue;
};
