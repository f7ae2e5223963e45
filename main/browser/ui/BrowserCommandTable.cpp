// The browser's command table: for every command of its menus, toolbar and keys, whether it
// is enabled now and whether its item carries a check mark. The rules only read state (the
// one exception, ID_BROWSER_OPEN_WITH, keeps what it will run in step with the selection), so the
// menus and buttons can ask them whenever they are shown.
//
// The selection tests are asked for the selection of a folder on disk unless a rule says
// otherwise, so a command that rests on one is disabled while an offline volume is shown.
#include "main/browser/ui/BrowserCommandTable.h"

#include <sys/stat.h>

#include "framework/FileTypes.h"
#include "framework/QvApp.h"
#include "main/browser/BrowserHistory.h"
#include "main/browser/BrowserOptions.h"
#include "main/browser/ui/AlbumWnd.h"
#include "main/browser/ui/BrowserAlbums.h"
#include "main/browser/ui/BrowserCommandIds.h"
#include "main/browser/ui/BrowserLayouts.h"
#include "main/browser/ui/FolderTreeCtrl.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageBrowserBars.h"
#include "main/browser/ui/ImageStrip.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/core/AppLinks.h"
#include "main/core/FileHelpers.h"
#include "main/core/GeneralOptions.h"

namespace {

bool CatalogueFileExists()
{
    // An error while asking for the file's status counts as no file.
    struct stat status
    {
    };
    return ::stat(GetThumbnailDatabasePath().c_str(), &status) == 0;
}

}  // namespace

void CBrowserCommandTable::Add(int first, int last, Entry entry)
{
    m_ranges.push_back({first, last, std::move(entry)});
}

const CBrowserCommandTable::Entry* CBrowserCommandTable::Find(int command) const
{
    // The latest registration wins.
    for (auto range = m_ranges.rbegin(); range != m_ranges.rend(); ++range)
        if (command >= range->first && command <= range->last) return &range->entry;
    return nullptr;
}

bool CBrowserCommandTable::Run(int command) const
{
    const Entry* entry = Find(command);
    if (!entry || !entry->run || !IsEnabled(command)) return false;
    // A copy: the handler may change the table.
    const std::function<void(int)> run = entry->run;
    run(command);
    return true;
}

bool CBrowserCommandTable::IsEnabled(int command) const
{
    const Entry* entry = Find(command);
    return entry && (!entry->enabled || entry->enabled(command));
}

int CBrowserCommandTable::Check(int command) const
{
    const Entry* entry = Find(command);
    return entry && entry->checked ? entry->checked(command) : -1;
}

int CImageBrowser::GetCommandCheck(int command) const
{
    if (m_commands.Has(command)) return m_commands.Check(command);
    auto visible = [](const CImageBrowserBar* bar) { return bar && !bar->isHidden() ? 1 : 0; };
    switch (command) {
        case ID_BROWSER_FOLDERS_BAR:
            return visible(m_foldersBar);
        case ID_BROWSER_PREVIEW_BAR:
            return visible(m_previewBar);
        case ID_BROWSER_ALBUM_BAR:
        case ID_BROWSER_ALBUM_BAR2:
            return visible(m_albumBar);
        case ID_BROWSER_ALBUM_LIST_BAR:
        case ID_BROWSER_ALBUM_LIST_BAR2:
            return visible(m_albumListBar);
        case ID_BROWSER_EXIF_BAR:
            return visible(m_exifBar);
        case ID_BROWSER_SHOW_FOLDERS:
            return m_bShowFolders ? 1 : 0;
        case ID_BROWSER_GRID_VIEW:
            return m_pView == m_pStrip ? 1 : 0;
        case ID_BROWSER_DETAILS_VIEW:
            return m_pView != m_pStrip ? 1 : 0;
        case ID_BROWSER_SORT_NAME:
            return m_pStrip && m_pStrip->GetSortOrder() == 0 ? 1 : 0;
        case ID_BROWSER_SORT_DATE:
            return m_pStrip && m_pStrip->GetSortOrder() == 1 ? 1 : 0;
        default:
            return -1;
    }
}

bool CImageBrowser::IsCommandEnabled(int command) const
{
    // The commands of the browser's parts carry their own rules.
    if (m_commands.Has(command)) return m_commands.IsEnabled(command);
    const int selected = GetSelectedCount();
    const bool albumHasEntries = !m_albums->IsAlbumEmpty();
    const size_t albumWindowSelected =
        m_albums->AlbumWnd() ? m_albums->AlbumWnd()->GetSelectedImages().size() : size_t(0);
    const bool contextFolder = !m_strContextFolder.empty();
    const bool gridIsCurrent = m_pView != nullptr && m_pView == m_pStrip;
    const bool thumbnailsRunning = m_pView && m_pView->m_bThumbnailsRunning;

    switch (command) {
        // Enabled always, or without an update rule.
        case ID_BROWSER_FAVORITES_COMBO:
        case ID_CLOSE:
        case ID_BROWSER_ALBUM_MAIL:
        case ID_BROWSER_ALBUM_PRINT_ORDER:
        case ID_BROWSER_ALBUM_SHOW_BUILDER:
        case ID_BROWSER_ALBUM_WEB_WIZARD:
        case ID_BROWSER_ALBUM_WEB_GALLERY:
        case ID_BROWSER_ALBUM_SLIDESHOW:
        case ID_BROWSER_ALBUM_SCRAPBOOK:
        case ID_BROWSER_ALBUM_RESIZE:
        case ID_BROWSER_ALBUM_BURN:
        case ID_BROWSER_ALBUM_BUILD_VIDEO:
        case ID_BROWSER_ALBUM_CONVERT:
        case ID_BROWSER_ALBUM_CHANGE_DATE:
        case ID_BROWSER_ALBUM_SIMPLEVIEWER:
        case ID_BROWSER_ALBUM_ZENPHOTO:
        case ID_BROWSER_LAYOUT_DEFAULT:
        case ID_BROWSER_LAYOUT_SAVE:
        case ID_NO_ACTION:
        case ID_TOOLBAR_NO_ACTION:
        case ID_FIND_PICTURES:
        case ID_TUTORIAL:
        case ID_BROWSER_NO_COMMAND:
        case ID_BROWSER_SHOW_FOLDERS:
            return true;

        // Viewing: the selection (pictures, movies, folders; offline too), or without one
        // anything of the list that opens.
        case ID_BROWSER_VIEW:
        case ID_SLIDESHOW:
            return selected > 0 ? IsOpenableSelection(false, true) : HasOpenableItem();

        case ID_SHOW_EXIF:
        case ID_BROWSER_SHOW_EXIF2:
            return IsExtractableSelection(false, false);

        // Turns: common pictures, or one movie that goes to the movie tools.
        case ID_ROTATE_CW:
        case ID_ROTATE_CCW:
        case ID_ROTATE_180:
        case ID_MIRROR:
        case ID_FLIP:
            return IsCommonImageSelection(false, false) || IsVideoSelection(true, false);

        case ID_BROWSER_RESIZE:
        case ID_BROWSER_BATCH_RENAME:
        case ID_BROWSER_AUTO_ROTATE:
        case ID_BROWSER_MAIL:
        case ID_BROWSER_CONVERT:
        case ID_PRINT:
        case ID_BROWSER_ADD_BORDERS:
            return IsImageSelection(false, false);

        case ID_ZOOM_IN:
        case ID_ZOOM_OUT:
        case ID_BROWSER_SORT_NAME:
        case ID_BROWSER_SORT_DATE:
            return gridIsCurrent;

        // The folder of the last folder context menu.
        case ID_GO_REFRESH_CONTEXT_FOLDER:
        case ID_BROWSER_SLIDESHOW_FOLDER:
        case ID_BROWSER_CONTACT_SHEET_CONTEXT:
        case ID_BROWSER_OPEN_FOLDER_WINDOW:
            return contextFolder;

        case ID_CATALOG_OPTIONS:
        case ID_CATALOG_FOLDER:
            return CatalogueFileExists() && m_bCacheThumbnails && !thumbnailsRunning;
        case ID_BROWSER_DELETE_CATALOG:
            return CatalogueFileExists() && !thumbnailsRunning;

        case ID_BROWSER_WALLPAPER:
        case ID_ENHANCE:
            return IsImageSelection(true, false);

        // The folders bar's switch needs the bar's window.
        case ID_BROWSER_FOLDERS_BAR:
            return m_foldersBar != nullptr;

        // What the command runs follows the selection (the tool commands keep it).
        case ID_BROWSER_OPEN_WITH:
            return m_toolCommands->FollowSelectionForOpenWith();

        case ID_BROWSER_FIX_DEAD_PIXELS: {
            const AppLinks& links = GetAppLinks();
            return IsImageSelection(false, false) && links.hasDeadPixelMaps &&
                   links.hasDeadPixelMaps();
        }

        case ID_SELECT_SAME_DAY:
            return selected == 1;

        case ID_ALBUM_PRINT:
            return albumHasEntries;

        case ID_GO_ALBUM_ITEM_FOLDER:
        case ID_BROWSER_ALBUM_ENHANCE_ENTRY:
            return albumWindowSelected == 1;

        case ID_BROWSER_EDIT_COMMENTS:
            return IsImageSelection(false, false) || IsVideoSelection(false, false);

        case ID_BROWSER_CONTACT_SHEET:
            return !IsOfflineFolder();

        case ID_BROWSER_CHANGE_DATE:
            return selected > 0 && !IsParentItemSelected();

        case ID_REMOVE_OFFLINE_ITEM:
            return IsOfflineContext();
        case ID_BROWSER_RENAME_OFFLINE_VOLUME:
            return IsOfflineVolumeContext();

        case ID_BROWSER_DEVELOP_RAW:
            return IsSelectionOf(IsRawFile, false, false);

        // The IPTC sheet edits several pictures at once, so it takes any selection of JPEG
        // and TIFF files.
        case ID_EDIT_IPTC:
            return IsSelectionOf(IsJpegOrTiffFile, false, false);

        case ID_BROWSER_LAYOUT_RESTORE:
            return IsBarStateUsable(BrowserLayoutOptions::kCustom);

        default:
            break;
    }
    if (command >= ID_EDITOR_FIRST && command <= ID_EDITOR_LAST)
        return IsImageSelection(false, false) || IsVideoSelection(true, false);
    // Back, forward, up, the recent folders, the favourites and the history entries follow the
    // history and the folder shown (BrowserNavigation.cpp).
    if (IsNavigationCommand(command)) return IsNavigationCommandEnabled(command);
    // Every other command has no rule: it is enabled whenever the browser is.
    return true;
}
