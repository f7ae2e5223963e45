// The browser's viewing of files (the viewer on the selection, a file, a folder's slide show,
// the pictures of an offline volume once it is back), the refresh of everything shown, and
// the context folder following a renamed folder.
#include <algorithm>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "framework/ResourceUi.h"
#include "framework/VolumeKeys.h"
#include "main/browser/SelectionTests.h"
#include "main/browser/ui/FolderTreeCtrl.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageView.h"
#include "main/browser/ui/InsertOfflineDlg.h"
#include "main/core/AppLinks.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Unavailable.h"
#include "main/core/ui/WaitCursor.h"
#include "resources/TextIds.h"

namespace {

// The local path of an offline name once its volume is mounted at drive: the drive followed by
// the name's path part. Empty for a name that is no volume key or whose path part would climb
// out of the volume.
std::string OfflineNameOnDrive(const std::string& name, const std::string& drive)
{
    if (!IsVolumeKey(name) || drive.empty()) return {};
    const size_t first = name.find(':');
    const size_t second = name.find(':', first + 1);
    std::string rest = name.substr(second + 1);
    // Keys of the old thumbnail archive wrote their path part with backslashes.
    if (!rest.empty() && rest.front() == '\\') std::replace(rest.begin(), rest.end(), '\\', '/');
    size_t start = 0;
    while (start <= rest.size()) {
        const size_t end = std::min(rest.find('/', start), rest.size());
        if (rest.compare(start, end - start, "..") == 0) return {};
        start = end + 1;
    }
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    std::string path = drive;
    AppendBackslash(path);
    return path + rest;
}

}  // namespace

void CImageBrowser::OnFolderRenamed(const std::string& oldPath, const std::string& newPath)
{
    if (WithTrailingSeparator(m_strContextFolder) == WithTrailingSeparator(oldPath))
        m_strContextFolder = WithTrailingSeparator(newPath);
    IImageBrowser::OnFolderRenamed(oldPath, newPath);
}

// --- viewing ---

void CImageBrowser::RemoveNonViewable(std::vector<std::string>& files)
{
    const bool movies = IsPlayMoviesOn();
    files.erase(
        std::remove_if(files.begin(), files.end(),
                       [movies](const std::string& file) { return !IsViewableFile(file, movies); }),
        files.end());
}

void CImageBrowser::ViewFiles(const std::vector<std::string>& files, bool slideShow,
                              const std::string& first)
{
    std::vector<std::string> list;
    std::string start = first;
    if (IsOfflineFolder()) {
        // The pictures of a removed medium are shown from the medium once it is back.
        CInsertOfflineDlg wait(this);
        wait.SetVolume(m_strCurrentFolder);
        if (wait.exec() != QDialog::Accepted || wait.GetDrive().empty()) return;
        const std::string drive = wait.GetDrive();
        for (const std::string& name : files) {
            const std::string local = OfflineNameOnDrive(name, drive);
            if (!local.empty()) list.push_back(local);
        }
        if (!start.empty()) start = OfflineNameOnDrive(start, drive);
    } else {
        const bool movies = IsPlayMoviesOn();
        for (const std::string& entry : files) {
            if (entry == kParentItemPath) continue;
            if (DirectoryExists(entry)) {
                std::vector<std::string> inside;
                (void)ListFiles(entry, inside, false, "*.*");
                for (const std::string& file : inside)
                    if (IsViewableFile(file, movies)) list.push_back(file);
            } else if (FileExists(entry) && IsViewableFile(entry, movies)) {
                list.push_back(entry);
            }
        }
    }
    RemoveNonViewable(list);
    if (list.empty()) {
        ShowMessage(this, IDS_BROWSER_NOTHING_TO_VIEW, MB_ICONSTOP, MB_OK);
        return;
    }
    const AppLinks& links = GetAppLinks();
    if (!links.showImageViewer) {
        ShowUnavailable(ResText(IDS_BROWSER_THIS_COMMAND).toStdString(), this);
        return;
    }
    // The viewer gets the processor; the view's thumbnail pass waits meanwhile.
    if (m_pView) m_pView->LowerThreadPriority();
    (void)links.showImageViewer(this, list, slideShow, false, start);
    if (m_pView) m_pView->RestoreThreadPriority();
    raise();
    activateWindow();
}

void CImageBrowser::ViewSelection(bool slideShow)
{
    std::vector<std::string> files = GetSelectedFiles();
    const std::string start = files.empty() ? std::string() : files.front();
    bool oneFile = false;
    if (files.size() == 1) {
        const CThumbnailList::Item item = m_thumbnails.Find(files.front());
        oneFile = item && !item->IsFolder();
    }
    if (files.empty() || oneFile) {
        // One picture, or none, stands for the whole view.
        files.clear();
        for (const CThumbnailList::Item& item : m_thumbnails.Snapshot())
            files.push_back(item->m_path);
    }
    ViewFiles(files, slideShow, start);
}

void CImageBrowser::ViewFile(const std::string& path)
{
    std::vector<std::string> files;
    bool found = false;
    for (const CThumbnailList::Item& item : m_thumbnails.Snapshot()) {
        files.push_back(item->m_path);
        if (SamePath(item->m_path, path)) found = true;
    }
    if (found) ViewFiles(files, false, path);
}

void CImageBrowser::ViewContextFolderAsSlideShow()
{
    std::vector<std::string> files;
    {
        CWaitCursor wait;
        if (!m_strContextFolder.empty() && !IsVolumeKey(m_strContextFolder))
            (void)ListFiles(m_strContextFolder, files, true, "*.*");
        RemoveNonViewable(files);
    }
    ViewFiles(files, true, std::string());
}

// --- refreshing ---

void CImageBrowser::RefreshAll()
{
    EndCatalogueBatch();
    {
        CWaitCursor wait;
        if (m_pFolderTree) m_pFolderTree->RebuildRoots();
        if (m_pView && !m_strCurrentFolder.empty()) m_pView->Fill();
    }
    RefreshAlbum(false);
}
