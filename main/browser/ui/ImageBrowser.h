// The image browser: the program's main window for pictures. A frame with a menu, a toolbar, a
// status line, docking side bars (folder tree, preview, ...) and the thumbnail grid of the
// shown folder; one per process, reached through the entry functions below. Closing it by the
// user only hides it, so the next opening is instant.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/Option.h"
#include "framework/QvSerializer.h"
#include "main/browser/BrowserHost.h"
#include "main/browser/ThumbnailList.h"
#include "main/browser/ui/BrowserAlbums.h"
#include "main/browser/ui/BrowserCommandTable.h"
#include "main/browser/ui/BrowserExifCommands.h"
#include "main/browser/ui/BrowserFileCommands.h"
#include "main/browser/ui/BrowserToolCommands.h"
#include "main/catalogue/AlbumBrowser.h"
#include "main/catalogue/AlbumStore.h"
#include "main/core/OptionsWatcher.h"

class CFolderTreeCtrl;
class CWorker;
class CImagePreview;
class CImageStrip;
class CImageView;
class CImageListing;
class CExifPropertyGrid;
class CImageBrowserBar;
class CImageBrowserToolBar;
class QComboBox;
class QEventLoop;
class QLabel;
class QMenu;
class QProgressBar;
class QTimer;

class CImageBrowser : public QMainWindow,
                      public COptionsWatcher,
                      public IImageBrowser,
                      public IAlbumBrowser,
                      public IExifCommandsHost,
                      public IToolCommandsHost,
                      public IBrowserAlbumsHost,
                      public IFileCommandsHost
{
    Q_OBJECT
public:
    explicit CImageBrowser(QWidget* parent = nullptr);
    ~CImageBrowser() override;

    // The one-time set-up: catalogue, menu, bars, views, preview, bar layouts. 0, or -1 when a
    // part could not be made (the next call retries).
    int OnSetup();
    // Saves everything, empties the view and hides the window (ends OpenImageBrowser's loop).
    void OnClose();
    // Whether OnClose is running (its workers' stop runs an event loop).
    bool IsClosing() const override { return m_bClosing; }
    // Stops the view's thumbnail pass and folder watch (the wait keeps the event loop running).
    void StopWorkers();
    // Runs a command of the browser's table (menus, toolbar, accelerators, tests).
    void RunCommand(int command) override;
    // Whether a command is enabled now (the update rule of the command table).
    bool IsCommandEnabled(int command) const;

    // --- navigation (BrowserNavigation.cpp) ---
    void BrowseFolder(const std::string& location, bool fromHistory,
                      const std::string& fileToSelect) override;
    void GoBack();
    void GoForward();
    void GoUp();
    void OnRecentFolder(int index);
    void GoToTypedFolder();
    void RefreshContextFolder();
    // Back (true) or forward history entries for the drop-down menu: (command, index) pairs.
    QMenu* BuildHistoryMenu(bool back, QWidget* parent);
    // Fills the menu afresh with those entries (the toolbar buttons' drop-downs).
    void FillHistoryMenu(QMenu* menu, bool back);
    // The Go menu's label of recent folder index ("%d. %s"; "%d. " for an empty entry).
    QString RecentFolderLabel(int index) const;
    void BrowseHistoryEntry(int index);
    // Back and Forward on the toolbar drop down their history.
    void SetUpHistoryButtons();
    // Browses to the folder of the album window's first selected entry and selects it there.
    void ShowAlbumItemFolder();
    const std::vector<std::string>& GetHistory() const { return m_history; }
    int GetHistoryPos() const { return m_nHistoryPos; }
    const std::array<std::string, 10>& GetRecentFolders() const { return m_recentFolders; }
    // Runs a navigation command (back, forward, up, recent folders, typed folder, refresh,
    // favourites, same-day selection); false when the command is not one of them.
    bool RunNavigationCommand(int command);
    // The enable rule of back, forward, up, the typed folder, the history entries, the recent
    // folders and the favourites; false for any other command (the command table holds the
    // rules of the other navigation commands).
    bool IsNavigationCommandEnabled(int command) const;

    // --- items, selection tests, status line (BrowserItems.cpp) ---
    int GetSelectedCount() const override;
    bool IsParentItemSelected() const override;
    // Something is selected, not "..", in a folder on disk.
    bool IsPlainSelection() const override;
    bool IsImageSelection(bool single, bool allowOffline) const override;
    bool IsSelectionOf(bool (*test)(const std::string&), bool single,
                       bool allowOffline) const override;
    bool IsVideoSelection(bool single, bool allowOffline) const override;
    bool IsFileSelection(bool single, bool allowOffline) const override;
    bool IsOpenableSelection(bool single, bool allowOffline) const;
    bool HasOpenableItem() const;
    std::string GetFirstSelectedFile() const override;
    std::vector<std::string> GetSelectedFiles() const override;
    void ClearSelection(bool update) override;
    void OnSelectionChanged() override;
    // Selects the first picture or movie when nothing is selected; that choice stays the
    // browser's own (and follows the order of the items) until the user chooses.
    void SelectFirstPicture();
    void OnItemsReordered() override;
    // A mouse button or key pressed on target: when that is the view, what is selected from
    // now on is the user's choice.
    void OnInputTo(QObject* target);
    void SelectSameDay();
    void SetStatusTexts(int count, double size, bool selected, bool showNow);
    void UpdateStatus(bool showNow) override;
    void UpdateStatusForAll(bool showNow);
    void ShowProgress(int percent) override;
    void EndProgress() override;
    // Status pane texts (empty: the stored texts).
    void SetStatusPane0(const QString& text);
    void SetStatusPane1(const QString& text);
    void RenamePath(const std::string& oldPath, const std::string& newName) override;
    void OnRenameTyped(const std::string& newName) override;

    // --- catalogue (ImageBrowser.cpp) ---
    CThumbnailDatabase& GetCatalogue() override;
    void BeginCatalogueBatch() override;
    void EndCatalogueBatch() override;
    int LoadCachedThumbnail(const std::string& path, QImage* picture,
                            CThumbnailInfo* info) override;
    int LoadCachedThumbnailJpeg(const std::string& path, QImage* picture, CThumbnailInfo* info,
                                QByteArray* jpeg) override;
    bool StoreThumbnail(const std::string& path, const QImage* picture,
                        const CThumbnailInfo* info) override;
    std::string GetThumbnailKey(const std::string& path) const override { return path; }
    bool IsCachingThumbnails() const override { return m_bCacheThumbnails; }

    // --- frame services ---
    QWidget* Window() override { return this; }
    CThumbnailList& Thumbnails() override { return m_thumbnails; }
    std::string GetCurrentFolder() const override { return m_strCurrentFolder; }
    int GetShowWhat() const override { return m_nShowWhat; }
    bool GetShowFolders() const override { return m_bShowFolders; }
    bool IsOfflineFolder() const override;
    void ViewFiles(const std::vector<std::string>& files, const std::string& first) override;
    std::string GetViewerFileName() const override;
    void ClearPreview() override;
    void SetOpenWithKind(int kind) override;
    void RefreshView();
    void ReloadThumbnail(const std::string& path);
    bool IsFolderTreeFocused() const override;
    void SetFolderContext(const std::string& folder) override;
    bool ShowFolderMenu(const QPoint& globalPoint) override;
    void HidePreviewBar();
    void ShowPreview();

    // --- the albums (CBrowserAlbums); what other windows and the tools ask of them ---
    CBrowserAlbums& Albums() { return *m_albums; }
    bool IsInCurrentAlbum(const std::string& path) const override;
    void RemoveFromAlbum(const std::vector<std::string>& paths) override;
    void SetAlbumFiles(const std::vector<std::string>& paths) override;
    void ClearAlbum() override;
    void SelectAlbum(const std::string& title, bool refill) override;
    bool AskSaveWorkspace(uint32_t textId) override;
    bool GetAlbumFilesForCommand(std::vector<std::string>& files) override;
    std::vector<std::string> GetAlbumTitles() const override;
    bool HasAlbum(const std::string& title) const override;
    bool RemoveStoredAlbum(const std::string& title) override;
    bool CreateAlbum(const std::string& title) override;
    bool AddFileToCurrentAlbum(const std::string& path) override;
    int AddFilesToCurrentAlbum(const std::vector<std::string>& paths) override;
    bool AddToCurrentAlbumAt(const std::string& path, int position, bool after) override;
    void RefreshAlbumItem(const std::string& path) override;
    void RefreshAlbum(bool threaded) override;
    void WithAlbumFiles(const std::function<void(const std::vector<std::string>&)>& use) override;
    std::vector<std::string> CurrentAlbumPaths() const override;
    // What the albums ask of the window.
    void RedrawItemsOfPath(const std::string& path) override;
    void ShowAlbumBar(bool show) override;
    void SetAlbumBarCaption(const QString& caption) override;

    // --- the metadata windows on the selection (BrowserMetadataCommands.cpp) ---
    // Runs the EXIF view, comment or shooting-date command; false when the command is not one
    // of them or its window is not available (the caller then says so).
    bool RunMetadataCommand(int command);

    // --- the editing tools on the selection (BrowserEditingCommands.cpp) ---
    // Runs batch renaming, batch convert or the dead-pixel repair; false when the command is
    // not one of them or its tool is not available (the caller then says so).
    bool RunEditingCommand(int command);
    // Batch renaming of the selected files: the catalogue, the list and the current album
    // follow the renames that happened.
    void RenameSelection() override;
    // The enhance editor on one file; when the file belongs to the current album, the album
    // follows what the editor wrote.
    void EnhanceFile(const std::string& file);
    // After a batch tool ran over the album's pictures: the album shows the files it wrote.
    void OfferOutputsToAlbum(const std::map<std::string, std::string>& outputs);

    // --- file commands, the clipboard and pasting (CBrowserFileCommands) ---
    CBrowserFileCommands& FileCommands() { return *m_fileCommands; }
    // Files dropped onto the views, the folder tree and the album list go the file commands'
    // way.
    IFileDrops* FileDrops() override { return m_fileCommands.get(); }
    bool IsFolderOnClipboard(const std::string& path) const override;
    bool IsClipboardCut() const override;
    std::vector<std::string> GetClipboardFiles() const override;
    // What the file commands ask of the window.
    void ReplaceInAlbum(const std::map<std::string, std::string>& renamed) override;
    void ShowCommandUnavailable(int command) override;

    // --- viewing and refreshing (BrowserViewing.cpp) ---
    // After the folder tree renamed a folder on disk: the catalogue rows under the old folder
    // move to the new one and the renamed folder is shown.
    void OnFolderRenamed(const std::string& oldPath, const std::string& newPath) override;
    // Lists everything anew: the catalogue batch ends, the tree's roots, the view, the album.
    void RefreshAll();
    // Opens the catalogue for this window; one that opens later, after another program let go
    // of it, catalogues the folder shown meanwhile.
    void OpenCatalogueForBrowser();
    // Shows the files in the viewer (a folder among them: its viewable files), optionally as a
    // slide show, starting at first. On an offline volume the volume is asked for first.
    void ViewFiles(const std::vector<std::string>& files, bool slideShow,
                   const std::string& first) override;
    // The selection, or with one file or nothing selected the whole view, in the viewer.
    void ViewSelection(bool slideShow);
    // The view's items in the viewer starting at path (the preview's double click).
    void ViewFile(const std::string& path);
    // The context folder and all its subfolders as a slide show.
    void ViewContextFolderAsSlideShow();
    // Keeps the pictures, and the movies while movies play in the viewer.
    static void RemoveNonViewable(std::vector<std::string>& files);

    // --- read-only attribute and EXIF maintenance of the selection (BrowserExifCommands) ---
    CBrowserExifCommands& ExifCommands() { return *m_exifCommands; }
    // The view's refresh guard for the commands that change files.
    std::shared_ptr<void> HoldViewRefresh() override;

public:
    // --- view switching, the EXIF bar and keyboard routing (BrowserViews.cpp) ---
    // Runs the view switches and the preview switch; false for any other command.
    bool RunViewCommand(int command);
    // VIEWS-SECTION: declarations of BrowserViews.cpp go here.
    // The details list, and the shooting-data bar's grid (null before the set-up).
    CImageListing* DetailsView() const { return m_pListing; }
    CExifPropertyGrid* ExifGrid() const { return m_exifGrid; }
    // Set-up: the details list beside the grid (shown at once in view mode 1), the shooting-data
    // grid of the bar (its widget) and the browser's key routing.
    void SetUpDetailsView();
    QWidget* CreateExifGrid(QWidget* parent);
    // The view switches of ID_BROWSER_DETAILS_VIEW and ID_BROWSER_GRID_VIEW.
    void ShowDetailsView();
    void ShowGridView();
    // Keeps the shooting-data grid's gutter and which sections are collapsed, for the settings.
    void StoreExifBarState();
    // Fills the shooting-data grid with the single selected file's EXIF (empty otherwise).
    void FillExifBar();
    // The browser's routing of a key before the focused control sees it (Tab between the view
    // and the folder tree, Return on a selected folder); true when it took the key.
    bool PreTranslateMessage(QObject* target, QEvent* event);

private:
    // Makes the view the one in the client area; the other stays a hidden child.
    void PlaceView(CImageView* view);
    CImageListing* m_pListing = nullptr;
    CExifPropertyGrid* m_exifGrid = nullptr;
    std::array<int, 4> m_exifSections{-1, -1, -1, -1};

public:
    // --- favourites, the favourites combo and the go-to-folder popup (BrowserFavorites.cpp) ---
    // Runs the go-to-folder popup command; false for any other command.
    bool RunFavoritesCommand(int command);
    // FAVORITES-SECTION: declarations of BrowserFavorites.cpp go here.
    // The favourite places, stored as "Image Browser"/"Number of favorites" and "Favorites %d".
    void LoadFavorites();
    void SaveFavorites();
    // Rebuilds the favourites box (caption, toggle entry, separator, places) on its caption.
    void FillFavoritesCombo();
    // The box drops down: its toggle entry offers to add or to remove the current folder.
    void OnFavoritesDropDown();
    // The user picked entry index of the favourites box.
    void OnFavoriteSelected(int index);
    // Favourite number (1 to 10) picked as from the box; nothing when there are fewer.
    void SelectFavorite(int number);
    const std::vector<std::string>& GetFavorites() const { return m_favorites; }
    class CFavoritesComboBox* FavoritesCombo() const;
    class CGoToFolderDlg* GoToFolderDlg() const { return m_pGoToFolderDlg; }

private:
    // Set-up: the favourites box on the toolbar, filled from the settings.
    void SetUpFavorites();
    // Set-up: the go-to-folder popup, made hidden.
    void SetUpGoToFolder();
    // The font the favourites box's entries are measured in.
    QFont m_font;
    // A child window: it goes (saving its settings) with the browser.
    class CGoToFolderDlg* m_pGoToFolderDlg = nullptr;

public:
    // --- selection and tool commands, batch tool launches (BrowserToolCommands) ---
    CBrowserToolCommands& ToolCommands() { return *m_toolCommands; }
    // TOOLS-SECTION: declarations of BrowserToolCommands.cpp go here.
    // Selection tests of the command table (single: exactly one item; allowOffline: may pass
    // while an offline volume is shown).
    bool IsCommonImageSelection(bool single, bool allowOffline) const;
    bool IsExtractableSelection(bool single, bool allowOffline) const;
    bool IsQuickThumbnailSelection(bool single, bool allowOffline) const;
    bool IsAlbumSelection(bool single, bool allowOffline) const override;
    // What the tool commands ask of the window.
    void ForgetThumbnail(const std::string& path) override;
    void ShowInPreview(const std::string& path) override;
    std::string ContextFolder() const override { return m_strContextFolder; }
    void GetWallpaperOptions(bool& enlarge, bool& stretch) const override;
    void CustomizeToolBar() override;

    // --- offline volumes of the folder tree (FolderTreeCtrl.cpp, BrowserNavigation.cpp) ---
    // The folder context lies in the offline branch / is an offline volume itself.
    bool IsOfflineContext() const;
    bool IsOfflineVolumeContext() const;
    // OFFLINE-SECTION: declarations for the offline volumes go here.
    // Drops the catalogue rows under the offline context item (no file is touched); the tree's
    // roots are built again and the current folder is shown again.
    void RemoveOfflineItem();
    // Asks for a new display name of the offline volume of the context and gives it to the
    // tree, which keeps it in the settings.
    void RenameOfflineVolume();

    // Parts for tests and the entry functions.
    CImageView* CurrentView() const override { return m_pView; }
    CImageStrip* Strip() const { return m_pStrip; }
    CFolderTreeCtrl* FolderTree() const override { return m_pFolderTree; }
    CImagePreview* Preview() const { return m_pPreview; }
    bool IsSetUp() const;

    // --- bars and layouts (ImageBrowser.cpp) ---
    // Whether a saved bar layout (one of BrowserLayoutOptions) names only bars this frame has.
    bool IsBarStateUsable(const BinaryOption& layout) const;
    // Saves the bars' arrangement as that layout; applies a usable saved one (false if not).
    void SaveBarState(const BinaryOption& layout);
    bool LoadBarState(const BinaryOption& layout);
    // Whether a command's menu item is checked now: -1 it carries no check mark.
    int GetCommandCheck(int command) const;
    // The frame's menu (menu 4006) and the folder context menu's two submenus.
    QMenu* BrowserMenu() const override { return m_menu; }
    QMenu* FolderMenu(bool offline) const
    {
        return offline ? m_folderMenuOffline : m_folderMenuFolder;
    }
    CImageBrowserToolBar* ToolBar() const { return m_toolBar; }
    CImageBrowserBar* Bar(int id) const;
    QLabel* StatusPane(int index) const { return index == 0 ? m_statusPane0 : m_statusPane1; }

    // COptionsWatcher
    void OnOptionsChanged() override;
    void OnSaveOptions() override;

signals:
    // The user closed the window (the private loop of OpenImageBrowser ends).
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BindSettings();

    int m_nViewMode = 0;
    bool m_bShowFolders = true;
    int m_nShowWhat = 1;
    bool m_bCacheThumbnails = true;
    bool m_bPreviewHistogram = false;
    bool m_bCleanExposureTime = true;
    bool m_bAutoPreview = false;
    bool m_bWallpaperEnlarge = false;
    bool m_bWallpaperStretch = true;
    int m_nExifGutterWidth = -1;
    bool m_bExifCameraCollapsed = false;
    bool m_bExifExifCollapsed = false;
    bool m_bExifThumbCollapsed = true;
    bool m_bExifMakerCollapsed = false;

    CImageBrowserToolBar* m_toolBar = nullptr;
    QLabel* m_statusPane0 = nullptr;
    QLabel* m_statusPane1 = nullptr;
    QProgressBar* m_progress = nullptr;
    bool m_bProgressShown = false;
    QComboBox* m_pFavoritesCombo = nullptr;
    std::vector<std::string> m_favorites;
    CImageView* m_pView = nullptr;
    CImageStrip* m_pStrip = nullptr;
    CImagePreview* m_pPreview = nullptr;
    CFolderTreeCtrl* m_pFolderTree = nullptr;
    CImageBrowserBar* m_foldersBar = nullptr;
    CImageBrowserBar* m_previewBar = nullptr;
    CImageBrowserBar* m_albumListBar = nullptr;
    CImageBrowserBar* m_albumBar = nullptr;
    CImageBrowserBar* m_exifBar = nullptr;
    CThumbnailList m_thumbnails;
    // The picture SelectFirstPicture chose, while that choice is the browser's and not the
    // user's; empty otherwise.
    std::string m_automaticSelection;
    std::string m_strCurrentFolder;
    std::array<std::string, 10> m_recentFolders;
    std::string m_strContextFolder;
    CqvSerializer m_settings;
    std::vector<std::string> m_history;
    int m_nHistoryPos = -1;
    QString m_statusTexts[2];

    // The commands the browser's parts registered, with their rules.
    CBrowserCommandTable m_commands;
    std::unique_ptr<CBrowserExifCommands> m_exifCommands;
    std::unique_ptr<CBrowserToolCommands> m_toolCommands;
    std::unique_ptr<CBrowserAlbums> m_albums;
    std::unique_ptr<CBrowserFileCommands> m_fileCommands;

    // Frame state (ImageBrowser.cpp).
    bool m_bSetUp = false;
    bool m_bClosing = false;
    QMenu* m_menu = nullptr;
    QMenu* m_folderMenuFolder = nullptr;
    QMenu* m_folderMenuOffline = nullptr;
    QTimer* m_updateTimer = nullptr;
};

// Creates the global browser when it does not exist yet; with setUp its set-up runs at once.
void CreateImageBrowser(bool setUp);
// Asks an existing browser to run its set-up when its thread next handles events.
void PostBrowserSetup();
// Shows the browser at the folder (empty: the configured start folder) with the file selected,
// and returns when the browser is hidden or destroyed.
void OpenImageBrowser(const std::string& folder, const std::string& fileToSelect);
// Ends the browser for good.
void CloseImageBrowser();
// The browser exists and its window is visible.
bool IsImageBrowserVisible();
// The global browser, or null.
CImageBrowser* GetImageBrowser();
