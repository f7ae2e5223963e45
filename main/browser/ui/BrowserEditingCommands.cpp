// The browser's commands that hand the selected pictures to the editing tools: batch renaming,
// batch convert and the dead-pixel repair. The tools live in other libraries and are reached
// through the application's links; an unset link says "not available yet". Each tool may change
// the files on disk, so it runs with the preview cleared and the folder watch stopped, and the
// view lists its folder again afterwards.
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QCursor>

#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageView.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/core/AppLinks.h"

namespace {

constexpr int kBatchRename = 32823;
constexpr int kBatchConvert = 32937;
constexpr int kFixDeadPixels = 32878;

// Clears the preview and stops the view's folder watch for as long as a tool may change files;
// on leaving, the view brings its items in step with the folder and restarts its pass.
class CRefreshGuard
{
public:
    explicit CRefreshGuard(CImageBrowser& browser) : m_browser(browser)
    {
        m_browser.ClearPreview();
        if (CImageView* view = m_browser.CurrentView()) view->StopMonitoring();
    }
    ~CRefreshGuard()
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_browser.RefreshView();
        m_browser.OnSelectionChanged();
        QApplication::restoreOverrideCursor();
    }
    CRefreshGuard(const CRefreshGuard&) = delete;
    CRefreshGuard& operator=(const CRefreshGuard&) = delete;

private:
    CImageBrowser& m_browser;
};

}  // namespace

int CImageBrowser::IsEditingCommandEnabled(int command) const
{
    switch (command) {
        case kBatchRename:
        case kBatchConvert:
            return IsImageSelection(false, false) ? 1 : 0;
        case kFixDeadPixels: {
            // Without a map nothing could be repaired; an unknown store counts as empty.
            const AppLinks& links = GetAppLinks();
            return IsImageSelection(false, false) && links.hasDeadPixelMaps &&
                           links.hasDeadPixelMaps()
                       ? 1
                       : 0;
        }
        default:
            return -1;
    }
}

bool CImageBrowser::RunEditingCommand(int command)
{
    const AppLinks& links = GetAppLinks();
    switch (command) {
        case kBatchRename:
            if (!links.renameFiles) return false;
            RenameSelection();
            return true;
        case kBatchConvert: {
            if (!links.runBatchConvert) return false;
            const std::vector<std::string> files = GetSelectedFiles();
            CRefreshGuard guard(*this);
            // The outputs matter only to the album's follow-up, which the selection's command
            // does not offer: the guard's listing shows the new files.
            std::map<std::string, std::string> outputs;
            (void)links.runBatchConvert(this, files, outputs);
            return true;
        }
        case kFixDeadPixels: {
            if (!links.fixDeadPixels) return false;
            const std::vector<std::string> files = GetSelectedFiles();
            CRefreshGuard guard(*this);
            links.fixDeadPixels(files, this);
            return true;
        }
        default:
            return false;
    }
}

void CImageBrowser::RenameSelection()
{
    const std::vector<std::string> files = GetSelectedFiles();
    if (files.empty()) return;
    CRefreshGuard guard(*this);
    // The selected flag of every file, so that its renamed item keeps it.
    std::map<std::string, bool> selected;
    for (const std::string& file : files) {
        const CThumbnailList::Item item = m_thumbnails.Find(file);
        const auto lock = m_thumbnails.Hold();
        selected[file] = item && item->m_selected;
    }
    std::map<std::string, std::string> renamed;
    if (!GetAppLinks().renameFiles(this, files, renamed) || renamed.empty()) return;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Only the renames that happened reach the catalogue, the list and the album: a file whose
    // rename failed keeps its row, its item and its album entry.
    BeginCatalogueBatch();
    for (const auto& [oldPath, newPath] : renamed) {
        GetCatalogue().RenameFile(GetThumbnailKey(oldPath), GetThumbnailKey(newPath));
        if (const CThumbnailList::Item item = m_thumbnails.Find(oldPath)) {
            if (m_pView) m_pView->OnItemRemoved(item);
            m_thumbnails.Remove(item);
        }
    }
    EndCatalogueBatch();
    for (const auto& [oldPath, newPath] : renamed) {
        // The folder watch may have taken the new name in already.
        CThumbnailList::Item added = m_thumbnails.Find(newPath);
        if (!added) added = m_thumbnails.Add(newPath, false);
        {
            const auto lock = m_thumbnails.Hold();
            added->m_selected = selected[oldPath];
        }
        if (m_pView) m_pView->LoadThumbnail(newPath, nullptr, false);
    }
    if (m_pView) m_pView->Arrange(true);
    ReplaceInAlbum(renamed);
    QApplication::restoreOverrideCursor();
}
