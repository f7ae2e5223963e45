// Navigation of the image browser: showing a location (with the fall-back when it is gone),
// the title, recent folders and history, and the commands around them.
#include <QAction>
#include <QInputDialog>
#include <QMenu>

#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "main/browser/BrowserOptions.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "framework/VolumeKeys.h"
#include "main/browser/BrowserHistory.h"
#include "main/browser/SelectionTests.h"
#include "main/browser/ui/AlbumWnd.h"
#include "main/browser/ui/BrowserCommandIds.h"
#include "main/browser/ui/FolderTreeCtrl.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageStrip.h"
#include "main/browser/ui/ImageView.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/Unavailable.h"
#include "platform/Volumes.h"
#include "resources/TextIds.h"

namespace {

// A folder of the history or the recent list that can be shown: an offline key (the tree
// decides about those) or a folder that still exists.
bool IsReachable(const std::string& location)
{
    return IsVolumeKey(location) || DirectoryExists(location);
}

// The mount point of a removable volume is the top of that medium: Up stops there as at "/".
bool IsRemovableVolumeRoot(const std::string& folder)
{
    const std::optional<platform::Volume> volume = platform::VolumeForPath(folder);
    return volume && volume->removable && SamePath(volume->mountPoint, folder);
}

}  // namespace

void CImageBrowser::BrowseFolder(const std::string& location, bool fromHistory,
                                 const std::string& fileToSelect)
{
    if (m_pView) m_pView->RemoveAll();
    ClearPreview();
    EndCatalogueBatch();

    BrowseFallback world;
    world.folderExists = [](const std::string& folder) { return DirectoryExists(folder); };
    world.treeKnowsKey = [this](const std::string& key) {
        return m_pFolderTree && m_pFolderTree->FindOfflinePath(key);
    };
    world.currentFolder = m_strCurrentFolder;
    world.desktopFolder = GetDesktopFolder();
    world.picturesFolder = GetMyPicturesFolder();
    const std::string folder = ResolveBrowseLocation(location, world);

    m_strCurrentFolder = folder;
    WriteOption(BrowserWindowOptions::kDirectory, folder);
    setWindowTitle(QString::fromStdString(LoadResString(IDS_BROWSER_TITLE) + " - " +
                                          GetLocationTitle(folder)));
    AddRecentFolder(m_recentFolders, folder);
    if (!fromHistory) PushHistory(m_history, m_nHistoryPos, folder);

    if (m_pFolderTree) m_pFolderTree->SelectPath(folder, true);
    if (!m_pView) return;
    m_pView->Fill();

    if (!fileToSelect.empty()) {
        const CThumbnailList::Item item = m_thumbnails.Find(fileToSelect);
        if (!item) return;
        {
            const auto lock = m_thumbnails.Hold();
            item->m_selected = true;
        }
        m_pView->RedrawItem(item);
        m_pView->EnsureVisible(item);
        OnSelectionChanged();
        return;
    }
    SelectFirstPicture();
    OnSelectionChanged();
}

void CImageBrowser::ShowAlbumItemFolder()
{
    CAlbumWnd* window = m_albums->AlbumWnd();
    if (!window) return;
    const std::vector<std::string> selected = window->GetSelectedImages();
    if (selected.empty()) return;
    const std::string& path = selected.front();
    const std::string folder = GetFileFolder(path);
    if (!SamePath(folder, m_strCurrentFolder)) {
        BrowseFolder(folder, false, path);
        return;
    }
    // Already shown: only the selection moves to the entry.
    const CThumbnailList::Item item = m_thumbnails.Find(path);
    if (!item) return;
    ClearSelection(false);
    {
        const auto lock = m_thumbnails.Hold();
        item->m_selected = true;
    }
    OnSelectionChanged();
    if (!m_pView) return;
    m_pView->RedrawItem(item);
    m_pView->EnsureVisible(item);
}

void CImageBrowser::BrowseHistoryEntry(int index)
{
    if (index < 0 || index >= static_cast<int>(m_history.size())) return;
    const std::string location = m_history[static_cast<size_t>(index)];
    // A vanished folder stays in the history; the user is told and nothing moves.
    if (!IsReachable(location)) {
        ShowMessage(this, IDS_BROWSER_FOLDER_GONE, MB_ICONERROR, MB_OK);
        return;
    }
    m_nHistoryPos = index;
    BrowseFolder(location, true, std::string());
}

void CImageBrowser::GoBack()
{
    if (m_nHistoryPos > 0) BrowseHistoryEntry(m_nHistoryPos - 1);
}

void CImageBrowser::GoForward()
{
    if (m_nHistoryPos + 1 < static_cast<int>(m_history.size()))
        BrowseHistoryEntry(m_nHistoryPos + 1);
}

QMenu* CImageBrowser::BuildHistoryMenu(bool back, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    FillHistoryMenu(menu, back);
    return menu;
}

void CImageBrowser::FillHistoryMenu(QMenu* menu, bool back)
{
    menu->clear();
    for (const HistoryMenuEntry& entry : GetHistoryMenuEntries(m_history, m_nHistoryPos, back)) {
        // A "&" of a folder name is shown, not taken for a shortcut mark.
        QAction* action = menu->addAction(QString::fromStdString(entry.text).replace('&', "&&"));
        action->setData(entry.command);
        const int index = entry.index;
        connect(action, &QAction::triggered, this, [this, index] { BrowseHistoryEntry(index); });
    }
}

QString CImageBrowser::RecentFolderLabel(int index) const
{
    if (index < 0 || index >= static_cast<int>(kRecentFolderCount)) return {};
    const std::string& folder = m_recentFolders[static_cast<size_t>(index)];
    QString label = QString::number(index + 1) + QStringLiteral(". ");
    if (!folder.empty()) label += QString::fromStdString(GetDisplayPath(folder)).replace('&', "&&");
    return label;
}

void CImageBrowser::GoUp()
{
    const std::string parent = GetUpLocation(m_strCurrentFolder, IsRemovableVolumeRoot);
    if (!parent.empty()) BrowseFolder(parent, false, std::string());
}

void CImageBrowser::OnRecentFolder(int index)
{
    if (index < 0 || index >= static_cast<int>(kRecentFolderCount)) return;
    const std::string location = m_recentFolders[static_cast<size_t>(index)];
    if (location.empty()) return;
    if (!IsReachable(location)) {
        ShowMessage(this, IDS_BROWSER_FOLDER_GONE, MB_ICONERROR, MB_OK);
        RemoveRecentFolder(m_recentFolders, static_cast<size_t>(index));
        return;
    }
    BrowseFolder(location, false, std::string());
}

void CImageBrowser::GoToTypedFolder()
{
    bool ok = false;
    const QString typed = QInputDialog::getText(
        this, QString::fromStdString(LoadResString(IDS_SELECT_FOLDER)), QString(),
        QLineEdit::Normal, QString::fromStdString(m_strCurrentFolder), &ok);
    if (!ok) return;
    const std::string folder = typed.trimmed().toStdString();
    if (folder.empty() || !DirectoryExists(folder)) {
        ShowMessage(this, IDS_BROWSER_FOLDER_GONE, MB_ICONERROR, MB_OK);
        return;
    }
    BrowseFolder(folder, false, std::string());
}

void CImageBrowser::RefreshContextFolder()
{
    if (m_strContextFolder.empty()) return;
    // Forgetting the rows first makes the thumbnails come from the pictures on disk again.
    GetCatalogue().DeleteDir(m_strContextFolder);
    BrowseFolder(m_strContextFolder, false, std::string());
}

bool CImageBrowser::RunNavigationCommand(int command)
{
    switch (command) {
        case ID_GO_BACK:
            GoBack();
            return true;
        case ID_GO_FORWARD:
            GoForward();
            return true;
        case ID_GO_UP:
            GoUp();
            return true;
        case ID_GO_TYPED_FOLDER:
            GoToTypedFolder();
            return true;
        case ID_GO_REFRESH_CONTEXT_FOLDER:
            RefreshContextFolder();
            return true;
        case ID_SELECT_SAME_DAY:
            SelectSameDay();
            return true;
        case ID_REMOVE_OFFLINE_ITEM:
            RemoveOfflineItem();
            return true;
        case ID_BROWSER_RENAME_OFFLINE_VOLUME:
            RenameOfflineVolume();
            return true;
        case ID_GO_ALBUM_ITEM_FOLDER:
            ShowAlbumItemFolder();
            return true;
        default:
            break;
    }
    if (command >= ID_HISTORY_FIRST && command < ID_HISTORY_FIRST + 1000) {
        BrowseHistoryEntry(command - ID_HISTORY_FIRST);
        return true;
    }
    if (command >= ID_GO_RECENT_FOLDER_FIRST && command <= ID_GO_RECENT_FOLDER_LAST) {
        OnRecentFolder(command - ID_GO_RECENT_FOLDER_FIRST);
        return true;
    }
    if (command >= ID_GO_FAVORITE_FIRST && command <= ID_GO_FAVORITE_LAST) {
        // Picked as from the favourites box, which offers to forget a vanished one.
        SelectFavorite(command - ID_GO_FAVORITE_FIRST + 1);
        return true;
    }
    return false;
}

bool CImageBrowser::IsNavigationCommandEnabled(int command) const
{
    switch (command) {
        case ID_GO_BACK:
            return m_nHistoryPos > 0;
        case ID_GO_FORWARD:
            return m_nHistoryPos + 1 < static_cast<int>(m_history.size());
        case ID_GO_UP:
            return !GetUpLocation(m_strCurrentFolder, IsRemovableVolumeRoot).empty();
        case ID_GO_TYPED_FOLDER:
            return true;
        default:
            break;
    }
    if (command >= ID_HISTORY_FIRST && command < ID_HISTORY_FIRST + 1000)
        return command - ID_HISTORY_FIRST < static_cast<int>(m_history.size());
    if (command >= ID_GO_RECENT_FOLDER_FIRST && command <= ID_GO_RECENT_FOLDER_LAST)
        return !m_recentFolders[static_cast<size_t>(command - ID_GO_RECENT_FOLDER_FIRST)].empty();
    // A favourite number beyond the list does nothing.
    if (command >= ID_GO_FAVORITE_FIRST && command <= ID_GO_FAVORITE_LAST) return true;
    return false;
}

// The folder context is an item of the tree's offline branch: a volume or a folder key (the
// branch's root clears the context).
bool CImageBrowser::IsOfflineContext() const { return IsVolumeKey(m_strContextFolder); }

// The folder context is an offline volume itself: a key whose path is the volume's root.
bool CImageBrowser::IsOfflineVolumeContext() const
{
    if (!IsOfflineContext()) return false;
    const size_t first = m_strContextFolder.find(':');
    return m_strContextFolder.compare(m_strContextFolder.find(':', first + 1) + 1,
                                      std::string::npos, "/") == 0;
}

void CImageBrowser::RemoveOfflineItem()
{
    if (!IsOfflineContext()) return;
    // Only the catalogue holds offline items: their rows go, no file is touched.
    GetCatalogue().DeleteDir(m_strContextFolder);
    if (m_pFolderTree) m_pFolderTree->RebuildRoots();
    BrowseFolder(m_strCurrentFolder, false, std::string());
}

void CImageBrowser::RenameOfflineVolume()
{
    if (!IsOfflineVolumeContext() || !m_pFolderTree) return;
    const std::string key = m_strContextFolder;
    const QString shown = QString::fromStdString(m_pFolderTree->GetVolumeText(key));
    bool ok = false;
    const QString typed =
        QInputDialog::getText(this, ResText(IDS_TREE_OFFLINE_VOLUMES),
                              ResText(IDS_TREE_VOLUME_NAME), QLineEdit::Normal, shown, &ok);
    // The text as it was shown (with a serial number that tells alike names apart) is no new
    // name.
    if (!ok || typed == shown) return;
    m_pFolderTree->SetVolumeDisplayName(key, typed.toStdString());
}
