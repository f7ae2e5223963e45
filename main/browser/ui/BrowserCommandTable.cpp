// The browser's command table: for every command of its menus, toolbar and keys, whether it
// is enabled now and whether its item carries a check mark. The rules only read state, so the
// menus and buttons can ask them whenever they are shown.
#include <sys/stat.h>

#include "main/browser/ui/AlbumWnd.h"
#include "main/browser/ui/BrowserAlbums.h"
#include "main/browser/ui/BrowserCommandIds.h"
#include "main/browser/ui/BrowserLayouts.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageBrowserBars.h"
#include "main/browser/ui/ImageStrip.h"
#include "main/catalogue/CatalogueAccess.h"

int CImageBrowser::GetCommandCheck(int command) const
{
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
            return m_pStrip && m_pStrip->GetSortOrder() != 1 ? 1 : 0;
        case ID_BROWSER_SORT_DATE:
            return m_pStrip && m_pStrip->GetSortOrder() == 1 ? 1 : 0;
        case ID_ALBUM_TOGGLE_VIEW:
            return m_pAlbumWnd && m_pAlbumWnd->IsIconView() ? 1 : 0;
        default:
            return -1;
    }
}

bool CImageBrowser::IsCommandEnabled(int command) const
{
    if (IsNavigationCommand(command)) return IsNavigationCommandEnabled(command);
    if (const int album = IsAlbumCommandEnabled(command); album >= 0) return album != 0;
    if (const int metadata = IsMetadataCommandEnabled(command); metadata >= 0) return metadata != 0;
    if (const int editing = IsEditingCommandEnabled(command); editing >= 0) return editing != 0;
    switch (command) {
        case ID_BROWSER_CATALOG_FOLDER:
        case ID_BROWSER_CATALOG_OPTIONS: {
            struct stat status
            {
            };
            const bool exists = ::stat(GetThumbnailDatabasePath().c_str(), &status) == 0;
            return exists && m_bCacheThumbnails && !(m_pView && m_pView->m_bThumbnailsRunning);
        }
        case ID_BROWSER_ZOOM_IN:
        case ID_BROWSER_ZOOM_OUT:
        case ID_BROWSER_SORT_NAME:
        case ID_BROWSER_SORT_DATE:
            return m_pView != nullptr && m_pView == m_pStrip;
        case ID_BROWSER_LAYOUT_RESTORE:
            return IsBarStateUsable(kBarStateCustom);
        case ID_BROWSER_NEW_FOLDER:
            return !m_strContextFolder.empty();
        case ID_BROWSER_FOLDERS_BAR:
            return m_foldersBar != nullptr;
        default:
            return true;
    }
}
