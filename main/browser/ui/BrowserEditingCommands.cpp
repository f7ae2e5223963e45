// The browser's commands that hand pictures to the editing tools: the enhance editor, batch
// resize, convert and renaming, borders, raw development, and the dead-pixel maps and repair.
// The tools live in other libraries and are reached through the application's links; an unset
// link says "not available yet". Each tool may change the files on disk, so it runs with the
// preview cleared and the folder watch stopped, and the view lists its folder again afterwards.
// The album's variants work on the album's pictures and offer the album the files they wrote.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QCursor>

#include "framework/PathRules.h"
#include "main/browser/ui/DisableRefresh.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageView.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/browser/ui/AlbumWnd.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/MessageBox.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"

bool CImageBrowser::RunEditingCommand(int command)
{
    const AppLinks& links = GetAppLinks();
    switch (command) {
        case ID_BROWSER_BATCH_RENAME:
            if (!links.renameFiles) return false;
            RenameSelection();
            return true;
        case ID_BROWSER_CONVERT: {
            if (!links.runBatchConvert) return false;
            const std::vector<std::string> files = GetSelectedFiles();
            CDisableRefresh guard(*this);
            // The outputs matter only to the album's follow-up, which the selection's command
            // does not offer: the guard's listing shows the new files.
            std::map<std::string, std::string> outputs;
            (void)links.runBatchConvert(this, files, outputs);
            return true;
        }
        case ID_BROWSER_FIX_DEAD_PIXELS: {
            if (!links.fixDeadPixels) return false;
            const std::vector<std::string> files = GetSelectedFiles();
            CDisableRefresh guard(*this);
            links.fixDeadPixels(files, this);
            return true;
        }
        case ID_BROWSER_DEAD_PIXEL_MAPS:
            if (!links.runDeadPixelEditor) return false;
            links.runDeadPixelEditor(this);
            return true;
        case ID_ENHANCE:
        case ID_BROWSER_ALBUM_ENHANCE_ENTRY: {
            if (!links.runEnhanceEditor) return false;
            std::string file;
            if (command == ID_ENHANCE) {
                file = GetFirstSelectedFile();
            } else if (const CAlbumWnd* window = m_albums->AlbumWnd()) {
                const std::vector<std::string> chosen = window->GetSelectedImages();
                if (chosen.size() == 1) file = chosen.front();
            }
            if (!file.empty()) EnhanceFile(file);
            return true;
        }
        case ID_BROWSER_RESIZE:
        case ID_BROWSER_ALBUM_RESIZE:
        case ID_BROWSER_ALBUM_CONVERT: {
            const bool convert = command == ID_BROWSER_ALBUM_CONVERT;
            const auto& run = convert ? links.runBatchConvert : links.runBatchResize;
            if (!run) return false;
            std::vector<std::string> files;
            if (command == ID_BROWSER_RESIZE)
                files = GetSelectedFiles();
            else if (!GetAlbumFilesForCommand(files))
                return true;
            if (files.empty()) return true;
            std::map<std::string, std::string> outputs;
            bool done = false;
            {
                CDisableRefresh guard(*this);
                done = run(this, files, outputs);
            }
            if (done && command != ID_BROWSER_RESIZE) OfferOutputsToAlbum(outputs);
            return true;
        }
        case ID_BROWSER_ADD_BORDERS: {
            if (!links.runAddBorders) return false;
            const std::vector<std::string> files = GetSelectedFiles();
            CDisableRefresh guard(*this);
            links.runAddBorders(this, files);
            return true;
        }
        case ID_BROWSER_DEVELOP_RAW: {
            if (!links.runRawDevelop) return false;
            const std::vector<std::string> files = GetSelectedFiles();
            CDisableRefresh guard(*this);
            links.runRawDevelop(this, files);
            return true;
        }
        default:
            return false;
    }
}

void CImageBrowser::EnhanceFile(const std::string& file)
{
    std::string saved;
    {
        CDisableRefresh guard(*this);
        saved = GetAppLinks().runEnhanceEditor(file, this);
    }
    if (saved.empty() || !IsInCurrentAlbum(file)) return;
    if (SamePath(saved, file)) {
        RefreshAlbum(false);
        return;
    }
    if (ShowMessage(this, IDS_BROWSER_ALBUM_TAKE_ENHANCED, MB_ICONQUESTION, MB_YESNO,
                    IDS_BROWSER_ALBUM_TAKE_ENHANCED, true) == IDYES)
        m_albums->ReplaceInAlbum({{file, saved}});
}

void CImageBrowser::OfferOutputsToAlbum(const std::map<std::string, std::string>& outputs)
{
    // Outputs written over their inputs only need the album's thumbnails renewed; new files
    // replace their sources in place when the user agrees.
    const bool inPlace = std::all_of(outputs.begin(), outputs.end(), [](const auto& pair) {
        return SamePath(pair.first, pair.second);
    });
    if (inPlace) {
        RefreshAlbum(false);
        return;
    }
    if (ShowMessage(this, IDS_BROWSER_ALBUM_TAKE_OUTPUTS, MB_ICONQUESTION, MB_YESNO,
                    IDS_BROWSER_ALBUM_TAKE_OUTPUTS, true) == IDYES)
        m_albums->ReplaceInAlbum(outputs);
}

void CImageBrowser::RenameSelection()
{
    const std::vector<std::string> files = GetSelectedFiles();
    if (files.empty()) return;
    CDisableRefresh guard(*this);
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
    // Renames may chain (a to b while b goes to c): every row first moves to a key no file can
    // have, then to its new name, so no row replaces another that is still to move.
    int step = 0;
    std::vector<std::pair<std::string, std::string>> parked;
    for (const auto& [oldPath, newPath] : renamed) {
        std::string parking = "\x01renaming:" + std::to_string(step++);
        GetCatalogue().RenameFile(GetThumbnailKey(oldPath), parking);
        parked.emplace_back(std::move(parking), GetThumbnailKey(newPath));
    }
    for (const auto& [parking, newKey] : parked) GetCatalogue().RenameFile(parking, newKey);
    for (const auto& [oldPath, newPath] : renamed) {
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
    m_albums->ReplaceInAlbum(renamed);
    QApplication::restoreOverrideCursor();
}
