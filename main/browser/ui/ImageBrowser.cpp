#include "main/browser/ui/ImageBrowser.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QEventLoop>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "framework/VolumeKeys.h"
#include "main/browser/BrowserHistory.h"
#include "main/browser/BrowserOptions.h"
#include "main/browser/ui/AlbumWnd.h"
#include "main/browser/ui/BrowserAlbums.h"
#include "main/browser/ui/BrowserCommandIds.h"
#include "main/browser/ui/BrowserLayouts.h"
#include "main/browser/ui/DisableRefresh.h"
#include "main/browser/ui/FolderTreeCtrl.h"
#include "main/browser/ui/ImageBrowserBars.h"
#include "main/browser/ui/ImageListing.h"
#include "main/browser/ui/ImageStrip.h"
#include "main/browser/ui/TypeIcons.h"
#include "main/catalogue/CatalogueAccess.h"
// The form's inline parts use the result window's full type.
#include "main/catalogue/ui/FindResultDlg.h"
#include "main/catalogue/ui/FindImagesDlg.h"
#include "main/core/AppLinks.h"
#include "main/core/FileHelpers.h"
#include "main/core/GeneralOptions.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/SelectAlbumDlg.h"
#include "main/core/ui/Unavailable.h"
#include "resources/TextIds.h"

namespace {

// Accelerators of the frame's commands.
struct Accelerator
{
    int command;
    QKeySequence keys;
    // A second key for the same command.
    QKeySequence alternative = {};
};

const std::vector<Accelerator>& Accelerators()
{
    static const std::vector<Accelerator> table = {
        {ID_BROWSER_RENAME, QKeySequence(Qt::Key_F2)},
        // Shift+Delete deletes for good (the command reads Shift), so Cut keeps only Ctrl+X
        // although desktops also bind Shift+Delete to cutting.
        {ID_DELETE, QKeySequence(Qt::Key_Delete), QKeySequence(Qt::SHIFT | Qt::Key_Delete)},
        {ID_BROWSER_CUT, QKeySequence(Qt::CTRL | Qt::Key_X)},
        {ID_BROWSER_COPY, QKeySequence(QKeySequence::Copy)},
        {ID_BROWSER_PASTE, QKeySequence(QKeySequence::Paste)},
        {ID_BROWSER_SELECT_ALL, QKeySequence(QKeySequence::SelectAll)},
        {ID_ZOOM_IN, QKeySequence(QKeySequence::ZoomIn)},
        {ID_ZOOM_OUT, QKeySequence(QKeySequence::ZoomOut)},
        {ID_BROWSER_REFRESH, QKeySequence(QKeySequence::Refresh)},
        {ID_GO_BACK, QKeySequence(QKeySequence::Back)},
        {ID_GO_FORWARD, QKeySequence(QKeySequence::Forward)},
        {ID_GO_UP, QKeySequence(Qt::Key_Backspace)},
        {ID_GO_TYPED_FOLDER, QKeySequence(Qt::CTRL | Qt::Key_G)},
        {ID_BROWSER_SWITCH_FOCUS, QKeySequence(Qt::Key_F6)},
        {ID_HELP_CONTENTS, QKeySequence(QKeySequence::HelpContents)},
        {ID_FIND_PICTURES, QKeySequence(Qt::CTRL | Qt::Key_F)},
    };
    return table;
}

// The one browser of the process and the state of the entry functions.
CImageBrowser* g_pImageBrowser = nullptr;
// A creation is under way (a nested call arrives through an event loop that runs inside it).
bool g_bCreating = false;
// CloseImageBrowser was asked for while a creation was under way: the creation ends it.
bool g_bCloseAfterCreation = false;
// A browser is being torn down: its workers' stop runs an event loop, and a request handled
// there waits until the old browser is gone.
bool g_bDestroying = false;
// The browser is to be destroyed when its loop ends.
bool g_bBrowserClose = false;
// OpenImageBrowser restored the saved placement of the current browser.
bool g_bBrowserOpened = false;
// Private loops of OpenImageBrowser running now.
int g_nBrowserLoops = 0;
// How long a request to open the browser waits while the browser is closing, before it tries
// again.
constexpr int kDeferredOpenMs = 20;

CqvApp* App() { return CqvApp::Current(); }

void ForEachItem(QMenu* menu, const std::function<void(QAction*)>& visit)
{
    if (!menu) return;
    for (QAction* item : menu->actions()) {
        visit(item);
        ForEachItem(item->menu(), visit);
    }
}

// Ends the browser for good: its view's workers stop while it is still the browser of the
// process, so that nothing started from the stop's event loop can take its place half-way;
// requests arriving meanwhile wait until it is gone.
void DestroyBrowser(CImageBrowser* browser)
{
    g_bDestroying = true;
    browser->StopWorkers();
    if (g_pImageBrowser == browser) g_pImageBrowser = nullptr;
    g_bBrowserOpened = false;
    g_bBrowserClose = false;
    delete browser;
    g_bDestroying = false;
}

}  // namespace

bool IsNavigationCommand(int command)
{
    switch (command) {
        case ID_GO_BACK:
        case ID_GO_FORWARD:
        case ID_GO_UP:
        case ID_GO_TYPED_FOLDER:
        case ID_GO_REFRESH_CONTEXT_FOLDER:
        case ID_SELECT_SAME_DAY:
        case ID_GO_ALBUM_ITEM_FOLDER:
        case ID_REMOVE_OFFLINE_ITEM:
        case ID_BROWSER_RENAME_OFFLINE_VOLUME:
            return true;
        default:
            return (command >= ID_GO_RECENT_FOLDER_FIRST && command <= ID_GO_RECENT_FOLDER_LAST) ||
                   (command >= ID_GO_FAVORITE_FIRST && command <= ID_GO_FAVORITE_LAST) ||
                   (command >= ID_HISTORY_FIRST && command <= ID_HISTORY_LAST);
    }
}

// --- construction ---

CImageBrowser::CImageBrowser(QWidget* parent) : QMainWindow(parent)
{
    setObjectName("ImageBrowser");
    // The grid and the details list draw the items' type icons.
    UseDesktopTypeIcons();
    m_albums = std::make_unique<CBrowserAlbums>(*this);
    m_fileCommands = std::make_unique<CBrowserFileCommands>(*this);
    BindSettings();
    m_settings.Load();
    // The catalogue module answers the worker threads with its own copy of the switch.
    SetCachingThumbnails(m_bCacheThumbnails, false);

    m_pFolderTree = new CFolderTreeCtrl(this);
    SetControlId(m_pFolderTree, IDC_BROWSER_FOLDER_TREE);
    m_pStrip = new CImageStrip(&m_thumbnails, this);
    m_pStrip->SetBrowser(this);
    // The details list comes later: its view mode shows the grid meanwhile.
    m_pView = m_pStrip;
    m_pPreview = new CImagePreview(this);
    SetControlId(m_pPreview, IDC_BROWSER_PREVIEW);
    m_pPreview->SetViewFileHandler([this](const std::string& path) { ViewFile(path); });
    m_pFolderTree->SetBrowser(this);

    // The history starts with the recent folders, the most recent last.
    for (int i = int(m_recentFolders.size()) - 1; i >= 0; --i)
        if (!m_recentFolders[size_t(i)].empty()) m_history.push_back(m_recentFolders[size_t(i)]);
    m_nHistoryPos = int(m_history.size()) - 1;
    m_albums->Load();
    m_albums->Register(m_commands);
    m_fileCommands->Register(m_commands);
    m_exifCommands = std::make_unique<CBrowserExifCommands>(*this);
    m_exifCommands->Register(m_commands);
    m_toolCommands = std::make_unique<CBrowserToolCommands>(*this);
}

void CImageBrowser::BindSettings()
{
    using B = BrowserOptions;
    using W = BrowserWindowOptions;
    Bind(m_settings, WallpaperOptions::kEnlarge, &m_bWallpaperEnlarge);
    Bind(m_settings, WallpaperOptions::kStretch, &m_bWallpaperStretch);
    Bind(m_settings, B::kCacheThumbnails, &m_bCacheThumbnails);
    Bind(m_settings, W::kShowFolders, &m_bShowFolders);
    Bind(m_settings, B::kShowWhat, &m_nShowWhat);
    Bind(m_settings, W::kViewMode, &m_nViewMode);
    m_fileCommands->BindSettings(m_settings);
    m_albums->BindSettings(m_settings);
    Bind(m_settings, W::kPreviewHistogram, &m_bPreviewHistogram);
    Bind(m_settings, GeneralOptions::kCleanExposureTime, &m_bCleanExposureTime);
    Bind(m_settings, B::kAutomaticPreview, &m_bAutoPreview);
    for (size_t i = 0; i < m_recentFolders.size(); ++i)
        m_settings.BindString(kBrowserSection, W::kRecentDirPrefix + std::to_string(i),
                              &m_recentFolders[i], "");
    Bind(m_settings, W::kExifGutterWidth, &m_nExifGutterWidth);
    Bind(m_settings, W::kExifCameraCollapsed, &m_bExifCameraCollapsed);
    Bind(m_settings, W::kExifExifCollapsed, &m_bExifExifCollapsed);
    Bind(m_settings, W::kExifThumbCollapsed, &m_bExifThumbCollapsed);
    Bind(m_settings, W::kExifMakerCollapsed, &m_bExifMakerCollapsed);
}

CImageBrowser::~CImageBrowser()
{
    // A maintenance job still running ends first, without refreshing the view for it.
    m_bClosing = true;
    m_exifCommands.reset();
    m_toolCommands.reset();
    m_bClosing = false;
    // The album refresh uses the album window, the albums and the catalogue: it ends first.
    m_albums->Close(true);
    m_updateTimer = nullptr;
    // The views' workers use the item list and the catalogue: they end before either goes.
    if (m_pView) {
        m_pView->StopMonitoring();
        m_pView->RemoveAll();
    }
    m_pView = nullptr;
    delete m_pStrip;
    m_pStrip = nullptr;
    // The details list uses the item list and the catalogue too: it goes before them.
    delete m_pListing;
    m_pListing = nullptr;
    delete m_pPreview;
    m_pPreview = nullptr;
    delete m_pFolderTree;
    m_pFolderTree = nullptr;
    // The catalogue belongs to the browser of the process; another one made meanwhile keeps it.
    if (!g_pImageBrowser || g_pImageBrowser == this) CloseCatalogue();
    if (g_pImageBrowser == this) g_pImageBrowser = nullptr;
}

// --- the albums ---

bool CImageBrowser::IsInCurrentAlbum(const std::string& path) const
{
    return m_albums->IsInCurrentAlbum(path);
}
void CImageBrowser::RemoveFromAlbum(const std::vector<std::string>& paths)
{
    m_albums->RemoveFromAlbum(paths);
}
void CImageBrowser::SetAlbumFiles(const std::vector<std::string>& paths)
{
    m_albums->SetAlbumFiles(paths);
}
void CImageBrowser::ClearAlbum() { m_albums->ClearAlbum(); }
void CImageBrowser::SelectAlbum(const std::string& title, bool refill)
{
    m_albums->SelectAlbum(title, refill);
}
bool CImageBrowser::AskSaveWorkspace(uint32_t textId) { return m_albums->AskSaveWorkspace(textId); }
bool CImageBrowser::GetAlbumFilesForCommand(std::vector<std::string>& files)
{
    return m_albums->GetAlbumFilesForCommand(files);
}
std::vector<std::string> CImageBrowser::GetAlbumTitles() const
{
    return m_albums->GetAlbumTitles();
}
bool CImageBrowser::HasAlbum(const std::string& title) const { return m_albums->HasAlbum(title); }
bool CImageBrowser::RemoveStoredAlbum(const std::string& title)
{
    return m_albums->RemoveStoredAlbum(title);
}
bool CImageBrowser::CreateAlbum(const std::string& title) { return m_albums->CreateAlbum(title); }
bool CImageBrowser::AddFileToCurrentAlbum(const std::string& path)
{
    return m_albums->AddToAlbum(nullptr, path);
}
int CImageBrowser::AddFilesToCurrentAlbum(const std::vector<std::string>& paths)
{
    return m_albums->AddFilesToCurrentAlbum(paths);
}
bool CImageBrowser::AddToCurrentAlbumAt(const std::string& path, int position, bool after)
{
    return m_albums->AddToAlbum(nullptr, path, position, after);
}
void CImageBrowser::RefreshAlbumItem(const std::string& path) { m_albums->RefreshAlbumItem(path); }
void CImageBrowser::RefreshAlbum(bool threaded) { m_albums->RefreshAlbum(threaded); }
void CImageBrowser::WithAlbumFiles(const std::function<void(const std::vector<std::string>&)>& use)
{
    m_albums->WithAlbumFiles(use);
}
std::vector<std::string> CImageBrowser::CurrentAlbumPaths() const
{
    return m_albums->CurrentAlbumPaths();
}

void CImageBrowser::ReplaceInAlbum(const std::map<std::string, std::string>& renamed)
{
    m_albums->ReplaceInAlbum(renamed);
}

// --- the clipboard ---

bool CImageBrowser::IsFolderOnClipboard(const std::string& path) const
{
    return m_fileCommands->IsFolderOnClipboard(path);
}
bool CImageBrowser::IsClipboardCut() const { return m_fileCommands->IsClipboardCut(); }
std::vector<std::string> CImageBrowser::GetClipboardFiles() const
{
    return m_fileCommands->GetClipboardFiles();
}

void CImageBrowser::RedrawItemsOfPath(const std::string& path)
{
    if (m_pView) m_pView->RedrawItemsOfPath(path);
}

void CImageBrowser::ShowAlbumBar(bool show)
{
    if (m_albumBar) m_albumBar->setVisible(show);
}

void CImageBrowser::SetAlbumBarCaption(const QString& caption)
{
    if (!m_albumBar) return;
    m_albumBar->setWindowTitle(caption);
    if (QWidget* strip = m_albumBar->titleBarWidget()) strip->update();
}

std::shared_ptr<void> CImageBrowser::HoldViewRefresh()
{
    return std::make_shared<CDisableRefresh>(*this);
}

void CImageBrowser::SetOpenWithKind(int kind) { m_toolCommands->SetOpenWithKind(kind); }

void CImageBrowser::ForgetThumbnail(const std::string& path)
{
    if (!m_thumbnails.Find(path)) return;
    GetCatalogue().DeleteFile(GetThumbnailKey(path));
    ReloadThumbnail(path);
}

void CImageBrowser::ShowInPreview(const std::string& path)
{
    if (m_pPreview) m_pPreview->SetFile(path);
}

void CImageBrowser::GetWallpaperOptions(bool& enlarge, bool& stretch) const
{
    enlarge = m_bWallpaperEnlarge;
    stretch = m_bWallpaperStretch;
}

void CImageBrowser::CustomizeToolBar()
{
    if (m_toolBar) (void)m_toolBar->RunCommand(ID_TOOLBAR_CUSTOMIZE);
}

void CImageBrowser::SetUpHistoryButtons()
{
    if (!m_toolBar) return;
    for (const int command : {ID_GO_BACK, ID_GO_FORWARD}) {
        QAction* button = m_toolBar->ButtonOf(command);
        auto* tool =
            button ? qobject_cast<QToolButton*>(m_toolBar->widgetForAction(button)) : nullptr;
        if (!tool || tool->menu()) continue;
        auto* history = new QMenu(tool);
        const bool back = command == ID_GO_BACK;
        connect(history, &QMenu::aboutToShow, this,
                [this, history, back] { FillHistoryMenu(history, back); });
        tool->setMenu(history);
        tool->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

void CImageBrowser::StopWorkers()
{
    if (m_pView) m_pView->StopMonitoring();
}

// --- set-up ---

int CImageBrowser::OnSetup()
{
    if (m_bSetUp) return 0;

    // 1. The catalogue, an old thumbnail archive being converted first. A catalogue that
    // another program holds locked opens in the background: the window never waits for it.
    if (m_bCacheThumbnails) OpenCatalogueForBrowser();

    // 2. The menu.
    if (!m_menu) {
        m_menu = ResMenu(IDR_BROWSER_MENU, this);
        if (!m_menu) return -1;
        PruneMenu(m_menu);
        SetMenuImages(m_menu);
        for (QAction* title : m_menu->actions()) menuBar()->addAction(title);
        ForEachItem(m_menu, [this](QAction* item) {
            if (QMenu* sub = item->menu())
                connect(sub, &QMenu::aboutToShow, this, [this, sub] {
                    ForEachItem(sub, [this](QAction* each) {
                        const int command = MenuItemCommand(each);
                        if (command == 0) return;
                        if (command >= ID_GO_RECENT_FOLDER_FIRST &&
                            command <= ID_GO_RECENT_FOLDER_LAST) {
                            // The recent folders by number; empty entries are left out.
                            const int index = command - ID_GO_RECENT_FOLDER_FIRST;
                            each->setText(RecentFolderLabel(index));
                            each->setVisible(!m_recentFolders[static_cast<size_t>(index)].empty());
                        }
                        each->setEnabled(IsCommandEnabled(command));
                        const int check = GetCommandCheck(command);
                        each->setCheckable(check >= 0);
                        if (check >= 0) each->setChecked(check == 1);
                    });
                });
            // A greyed item would also swallow its keys until the menu opened again: once the
            // menu closes, keys reach RunCommand, which checks the command at that moment.
            if (QMenu* sub = item->menu())
                connect(sub, &QMenu::aboutToHide, this, [sub] {
                    ForEachItem(sub, [](QAction* each) {
                        if (!each->shortcuts().isEmpty()) each->setEnabled(true);
                    });
                });
            const int command = MenuItemCommand(item);
            for (const Accelerator& accelerator : Accelerators())
                if (accelerator.command == command) {
                    QList<QKeySequence> keys = {accelerator.keys};
                    if (!accelerator.alternative.isEmpty()) keys.push_back(accelerator.alternative);
                    item->setShortcuts(keys);
                    item->setShortcutContext(Qt::WindowShortcut);
                    addAction(item);
                }
        });
        ConnectMenuCommands(m_menu, this, [this](int command) { RunCommand(command); });
        m_toolCommands->BuildEditorsMenu();
    }

    // 3-4. The toolbar with the favourites box.
    if (!m_toolBar) {
        m_toolBar = new CImageBrowserToolBar(this);
        m_toolBar->SetDefaultLayout(m_menu, [this](int command) { RunCommand(command); });
        SetUpFavorites();
        addToolBar(Qt::TopToolBarArea, m_toolBar);
        // Back and Forward drop down the history on their side, wherever the layout puts them.
        connect(m_toolBar, &CImageBrowserToolBar::LayoutChanged, this,
                [this] { SetUpHistoryButtons(); });
        // The user's own arrangement, when one was saved.
        if (!m_toolBar->RestoreLayout()) SetUpHistoryButtons();
    }

    // 5. The status bar: a stretching pane and pane 102 with the progress bar inside it.
    if (!m_statusPane0) {
        m_statusPane0 = new QLabel(this);
        m_statusPane1 = new QLabel(this);
        // The panes show file and folder names.
        m_statusPane0->setTextFormat(Qt::PlainText);
        m_statusPane1->setTextFormat(Qt::PlainText);
        SetControlId(m_statusPane1, IDC_BROWSER_STATUS_PANE);
        m_statusPane1->setMinimumWidth(100);
        m_progress = new QProgressBar(m_statusPane1);
        m_progress->setRange(0, 100);
        m_progress->setTextVisible(false);
        m_progress->hide();
        statusBar()->addWidget(m_statusPane0, 1);
        statusBar()->addPermanentWidget(m_statusPane1);
    }

    // 6-11. The bars with their contents.
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowNestedDocks);
    if (!m_foldersBar) {
        const QSize client = size();
        m_foldersBar =
            new CImageBrowserBar(ResText(IDS_BROWSER_FOLDERS_BAR), IDC_BROWSER_FOLDERS_BAR, this);
        m_foldersBar->setWidget(m_pFolderTree);
        addDockWidget(Qt::LeftDockWidgetArea, m_foldersBar);

        m_albumListBar = new CImageBrowserBar(ResText(IDS_BROWSER_ALBUM_LIST_BAR),
                                              IDC_BROWSER_ALBUM_LIST_BAR, this);
        auto* albumList = new CListAlbum(m_albumListBar);
        SetControlId(albumList, IDC_BROWSER_ALBUM_LIST);
        m_albumListBar->setWidget(albumList);
        splitDockWidget(m_foldersBar, m_albumListBar, Qt::Vertical);

        m_previewBar =
            new CImageBrowserBar(ResText(IDS_BROWSER_PREVIEW_BAR), IDC_BROWSER_PREVIEW_BAR, this);
        m_previewBar->setWidget(m_pPreview);
        splitDockWidget(m_albumListBar, m_previewBar, Qt::Vertical);

        m_albumBar =
            new CImageBrowserBar(ResText(IDS_BROWSER_ALBUM_BAR), IDC_BROWSER_ALBUM_BAR, this);
        auto* albumWindow = new CAlbumWnd(this, m_albums->WantsIconView(), m_albumBar);
        SetControlId(albumWindow, IDC_BROWSER_ALBUM_WND);
        m_albumBar->setWidget(albumWindow);
        m_albums->SetWindows(albumWindow, albumList);
        addDockWidget(Qt::BottomDockWidgetArea, m_albumBar);

        m_exifBar = new CImageBrowserBar(ResText(IDS_BROWSER_EXIF_BAR), IDC_BROWSER_EXIF_BAR, this);
        QWidget* exifGrid = CreateExifGrid(m_exifBar);
        SetControlId(exifGrid, IDC_BROWSER_EXIF_GRID);
        m_exifBar->setWidget(exifGrid);
        addDockWidget(Qt::RightDockWidgetArea, m_exifBar);

        m_foldersBar->SetDockedWidth(client.width() / 5);
        m_exifBar->SetDockedWidth(client.width() / 5);
        m_foldersBar->SetDockedHeight(client.height() * 3 / 4);
        m_previewBar->SetDockedHeight(client.height() / 4);

        m_pPreview->EnableSettings(true);
        m_pPreview->SetShowHistogram(m_bPreviewHistogram);

        // 9. The grid is the client area; the details list shares it (shown in view mode 1).
        setCentralWidget(m_pStrip);
        SetUpDetailsView();

        // 12. The album bars and the shooting-data bar start hidden.
        m_albumBar->hide();
        m_albumListBar->hide();
        m_exifBar->hide();
    }

    // 13-14. The layout as first built, once; then the one of the last close when it fits.
    if (!HasBarLayout(BrowserLayoutOptions::kDefault))
        (void)SaveBarLayout(this, BrowserLayoutOptions::kDefault);
    (void)LoadBarState(BrowserLayoutOptions::kCurrent);
    // 15. A visible preview bar shows the selection.
    if (m_previewBar->isVisibleTo(this)) m_pPreview->Show();

    // The folder context menu: folders first, offline volumes second.
    if (!m_folderMenuFolder) {
        if (QMenu* menu = ResMenu(IDR_BROWSER_FOLDER_MENU, this)) {
            const QList<QAction*> subs = menu->actions();
            if (subs.size() >= 2 && subs[0]->menu() && subs[1]->menu()) {
                m_folderMenuFolder = subs[0]->menu();
                m_folderMenuOffline = subs[1]->menu();
                for (QMenu* sub : {m_folderMenuFolder, m_folderMenuOffline}) {
                    PruneMenu(sub);
                    SetMenuImages(sub);
                }
            }
        }
    }

    // The toolbar's buttons follow the enable rules while the window idles.
    if (!m_updateTimer) {
        m_updateTimer = new QTimer(this);
        m_updateTimer->setInterval(250);
        connect(m_updateTimer, &QTimer::timeout, this, [this] {
            if (!m_toolBar || !isVisible()) return;
            for (QAction* button : m_toolBar->actions()) {
                const int command = MenuItemCommand(button);
                if (command != 0) button->setEnabled(IsCommandEnabled(command));
            }
        });
        m_updateTimer->start();
    }

    // The album window's filling, the album list and the periodic album save.
    m_albums->SetUp();
    // The views follow the clipboard's marks from now on; the watch switch decides the rest.
    m_fileCommands->JoinClipboardChain();
    SetUpGoToFolder();
    m_pView->Window()->setFocus();
    m_bSetUp = true;
    return 0;
}

bool CImageBrowser::IsSetUp() const { return m_bSetUp; }

// --- bars and layouts ---

CImageBrowserBar* CImageBrowser::Bar(int id) const
{
    for (CImageBrowserBar* bar :
         {m_foldersBar, m_previewBar, m_albumListBar, m_albumBar, m_exifBar})
        if (bar && ControlId(bar) == id) return bar;
    return nullptr;
}

bool CImageBrowser::IsBarStateUsable(const BinaryOption& layout) const
{
    return IsBarLayoutUsable(this, layout);
}

void CImageBrowser::SaveBarState(const BinaryOption& layout)
{
    if (!SaveBarLayout(this, layout))
        ShowMessageText(this, ResText(IDS_BROWSER_LAYOUT_NOT_SAVED).toStdString(),
                        MB_ICONEXCLAMATION, MB_OK);
}

bool CImageBrowser::LoadBarState(const BinaryOption& layout)
{
    return RestoreBarLayout(this, layout);
}

// --- closing ---

void CImageBrowser::OnClose()
{
    m_bClosing = true;
    // A maintenance job stops at its next file; it finishes by itself.
    m_exifCommands->Cancel();
    m_toolCommands->Job().Cancel();
    m_albums->Close(false);
    if (m_bSetUp) (void)SaveBarLayout(this, BrowserLayoutOptions::kCurrent);
    EndCatalogueBatch();
    if (m_pView) {
        m_pView->StopMonitoring();
        m_pView->RemoveAll();
    }
    ClearPreview();
    m_strCurrentFolder.clear();
    if (m_pPreview) m_bPreviewHistogram = m_pPreview->GetShowHistogram();
    m_settings.Save();
    if (CqvApp* app = App(); app && isVisible())
        app->SaveWindowPlacement(BrowserWindowOptions::kPlacement.section,
                                 BrowserWindowOptions::kPlacement.key, this);
    hide();
    setEnabled(false);
    m_bClosing = false;
    emit closed();
}

void CImageBrowser::closeEvent(QCloseEvent* event)
{
    // Closing by the user only hides the window: the next opening is instant.
    event->ignore();
    OnClose();
}

// --- commands ---

void CImageBrowser::RunCommand(int command)
{
    // While a name is typed in place, commands would act on the item being renamed.
    if (m_pView && m_pView->IsEditing()) {
        QApplication::beep();
        return;
    }
    if (!IsCommandEnabled(command)) return;
    if (m_commands.Run(command)) return;
    if (IsNavigationCommand(command) && RunNavigationCommand(command)) return;
    if (RunMetadataCommand(command)) return;
    if (RunEditingCommand(command)) return;
    if (RunViewCommand(command)) return;
    if (RunFavoritesCommand(command)) return;
    if (m_toolCommands->Run(command)) return;

    auto toggle = [](CImageBrowserBar* bar) {
        if (bar) bar->setVisible(bar->isHidden());
    };
    AppLinks& links = GetAppLinks();
    switch (command) {
        case ID_CLOSE:
            OnClose();
            return;
        case ID_FIND_PICTURES: {
            if (m_albumBar) m_albumBar->show();
            CFindImagesDlg dialog(this, this);
            dialog.exec();
            return;
        }
        case ID_BROWSER_FOLDERS_BAR:
            toggle(m_foldersBar);
            return;
        case ID_BROWSER_ALBUM_BAR:
        case ID_BROWSER_ALBUM_BAR2:
            toggle(m_albumBar);
            return;
        case ID_BROWSER_ALBUM_LIST_BAR:
        case ID_BROWSER_ALBUM_LIST_BAR2:
            toggle(m_albumListBar);
            return;
        case ID_BROWSER_EXIF_BAR:
            toggle(m_exifBar);
            return;
        case ID_BROWSER_LAYOUT_DEFAULT:
            (void)LoadBarState(BrowserLayoutOptions::kDefault);
            return;
        case ID_BROWSER_LAYOUT_SAVE:
            SaveBarState(BrowserLayoutOptions::kCustom);
            return;
        case ID_BROWSER_LAYOUT_RESTORE:
            (void)LoadBarState(BrowserLayoutOptions::kCustom);
            return;
        case ID_CATALOG_FOLDER:
        case ID_CATALOG_OPTIONS: {
            const auto& link = command == ID_CATALOG_FOLDER ? links.runCatalogDialog
                                                            : links.runCatalogueOptionsDialog;
            if (!link) break;
            link(this);
            if (m_pFolderTree) m_pFolderTree->RebuildRoots();
            return;
        }
        case ID_BROWSER_DELETE_CATALOG:
            // Asks first; the answer about caching becomes the browser's own setting too.
            (void)ResetCatalogue(this);
            m_bCacheThumbnails = ::IsCachingThumbnails();
            if (m_pFolderTree) m_pFolderTree->RebuildRoots();
            return;
        case ID_BROWSER_SWITCH_FOCUS:
            if (m_pView && m_pView->Window()->hasFocus())
                m_pFolderTree->setFocus();
            else if (m_pView)
                m_pView->Window()->setFocus();
            return;
        case ID_ZOOM_IN:
            m_pStrip->ZoomIn(1);
            return;
        case ID_ZOOM_OUT:
            m_pStrip->ZoomOut(1);
            return;
        case ID_BROWSER_SORT_NAME:
            m_pStrip->SetSortOrder(0);
            return;
        case ID_BROWSER_SORT_DATE:
            m_pStrip->SetSortOrder(1);
            return;
        case ID_BROWSER_SHOW_FOLDERS:
            m_bShowFolders = !m_bShowFolders;
            // A refresh while folders were hidden took their items out: list the folder again.
            if (m_pView) {
                if (m_bShowFolders)
                    m_pView->Fill();
                else
                    m_pView->Arrange(true);
            }
            return;
        case ID_BROWSER_REFRESH:
            RefreshAll();
            return;
        case ID_BROWSER_VIEW:
        case ID_SLIDESHOW:
            ViewSelection(command == ID_SLIDESHOW);
            return;
        case ID_BROWSER_SLIDESHOW_FOLDER:
            ViewContextFolderAsSlideShow();
            return;
        case ID_APP_ABOUT:
            ShowAboutBox(this);
            return;
        case ID_PREFERENCES:
            ShowPreferences(1, this);
            return;
        case ID_HELP_CONTENTS:
            OpenHelp(this);
            return;
        case ID_PRODUCT_WEB_PAGE:
            OpenProductWebPage();
            return;
        case ID_FORUM_WEB_PAGE:
            OpenForumWebPage();
            return;
        case ID_TRANSFER: {
            if (!links.runDownloadDialog) break;
            if (App() && !ReadOption(GeneralStateOptions::kWizardRun)) {
                if (!RunCameraWizard(this)) return;
                WriteOption(GeneralStateOptions::kWizardRun, true);
            }
            links.runDownloadDialog(this);
            return;
        }
        default:
            break;
    }
    ShowCommandUnavailable(command);
}

void CImageBrowser::ShowCommandUnavailable(int command)
{
    // A command whose feature comes later.
    QString feature;
    if (m_menu)
        ForEachItem(m_menu, [&](QAction* item) {
            if (feature.isEmpty() && MenuItemCommand(item) == command) feature = item->text();
        });
    feature.remove('&');
    feature.remove(QStringLiteral("..."));
    if (feature.isEmpty()) feature = ResText(IDS_BROWSER_THIS_COMMAND);
    ShowUnavailable(feature.toStdString(), this);
}

// --- catalogue ---

CThumbnailDatabase& CImageBrowser::GetCatalogue() { return ::GetCatalogue(); }

void CImageBrowser::BeginCatalogueBatch() { ::BeginCatalogueBatch(); }

void CImageBrowser::EndCatalogueBatch() { ::EndCatalogueBatch(); }

int CImageBrowser::LoadCachedThumbnail(const std::string& path, QImage* picture,
                                       CThumbnailInfo* info)
{
    return LoadCachedThumbnailJpeg(path, picture, info, nullptr);
}

int CImageBrowser::LoadCachedThumbnailJpeg(const std::string& path, QImage* picture,
                                           CThumbnailInfo* info, QByteArray* jpeg)
{
    // Any thread: the switch is read from the catalogue module, which guards it.
    if (picture) *picture = QImage();
    if (jpeg) jpeg->clear();
    if (!::IsCachingThumbnails()) return 0;
    const int found = ::LoadCachedThumbnail(GetThumbnailKey(path), picture, info, jpeg);
    if (IsVolumeKey(path)) {
        // An offline file cannot be asked for its size: the catalogue's copy stands in. It is
        // read before the list's lock is taken, never under it (painting takes that lock
        // while the UI thread may hold the catalogue's).
        const CThumbnailList::Item item = m_thumbnails.Find(path);
        bool unknown = false;
        if (item) {
            CThumbnailList::Lock hold = m_thumbnails.Hold();
            unknown = item->m_fileSize == 0;
        }
        if (unknown) {
            int64_t size = 0;
            try {
                size = ::GetCatalogue().GetFileSize(path);
            } catch (...) {
                return 0;
            }
            CThumbnailList::Lock hold = m_thumbnails.Hold();
            if (item->m_fileSize == 0) item->m_fileSize = size;
        }
    }
    return found;
}

bool CImageBrowser::StoreThumbnail(const std::string& path, const QImage* picture,
                                   const CThumbnailInfo* info)
{
    if (!::IsCachingThumbnails()) return false;
    return ::StoreThumbnail(GetThumbnailKey(path), picture, info);
}

// --- frame services ---

bool CImageBrowser::IsOfflineFolder() const { return IsVolumeKey(m_strCurrentFolder); }

void CImageBrowser::ViewFiles(const std::vector<std::string>& files, const std::string& first)
{
    ViewFiles(files, false, first);
}

std::string CImageBrowser::GetViewerFileName() const
{
    // The viewer knows the picture it showed last (the user may have paged on from the first).
    const AppLinks& links = GetAppLinks();
    return links.viewerFileName ? links.viewerFileName() : std::string();
}

void CImageBrowser::ClearPreview()
{
    if (m_pPreview) m_pPreview->Clear();
}

void CImageBrowser::RefreshView()
{
    if (m_pView && !m_strCurrentFolder.empty()) (void)m_pView->Refresh();
}

void CImageBrowser::OpenCatalogueForBrowser()
{
    (void)OpenCatalogueForWindow(this, [this] {
        // The pass that ran while the catalogue was held stored nothing: list the folder again,
        // so its pictures are catalogued.
        if (m_pView && !m_strCurrentFolder.empty()) m_pView->Fill();
    });
}

void CImageBrowser::ReloadThumbnail(const std::string& path)
{
    if (m_pView) m_pView->LoadThumbnail(path, nullptr, false);
}

bool CImageBrowser::IsFolderTreeFocused() const
{
    return m_pFolderTree && m_pFolderTree->hasFocus();
}

void CImageBrowser::SetFolderContext(const std::string& folder) { m_strContextFolder = folder; }

bool CImageBrowser::ShowFolderMenu(const QPoint& globalPoint)
{
    if (m_pFolderTree) m_pFolderTree->setFocus();
    QMenu* menu = FolderMenu(IsVolumeKey(m_strContextFolder));
    if (!menu) return true;
    for (QAction* item : menu->actions()) {
        const int command = MenuItemCommand(item);
        if (command != 0 && command != ID_TREE_RENAME) item->setEnabled(IsCommandEnabled(command));
    }
    QAction* chosen = menu->exec(globalPoint);
    const int command = chosen ? MenuItemCommand(chosen) : 0;
    if (command == ID_TREE_RENAME) return false;
    if (command != 0) RunCommand(command);
    return true;
}

void CImageBrowser::HidePreviewBar()
{
    if (m_previewBar && !m_previewBar->isHidden()) {
        m_previewBar->hide();
        if (m_pPreview) m_pPreview->Hide();
    }
}

void CImageBrowser::ShowPreview()
{
    if (!m_previewBar || !m_pPreview) return;
    m_previewBar->show();
    m_pPreview->Show();
    OnSelectionChanged();
}

// --- settings ---

void CImageBrowser::OnOptionsChanged()
{
    const bool oldClean = m_bCleanExposureTime;
    const bool oldCache = m_bCacheThumbnails;
    const int oldShowWhat = m_nShowWhat;
    m_settings.Load();
    if (oldCache != m_bCacheThumbnails) {
        SetCachingThumbnails(m_bCacheThumbnails, false);
        if (m_bCacheThumbnails)
            OpenCatalogueForBrowser();
        else
            CloseCatalogue();
    }
    if (oldShowWhat != m_nShowWhat) RefreshView();
    // The automatic preview goes with the details list and stays away from the grid.
    if (m_bAutoPreview) {
        if (m_pView == m_pStrip)
            HidePreviewBar();
        else
            ShowPreview();
    }
    if (oldClean != m_bCleanExposureTime) OnSelectionChanged();
    m_toolCommands->BuildEditorsMenu();
}

void CImageBrowser::OnSaveOptions() { m_settings.Save(); }

// --- entry functions ---

void CreateImageBrowser(bool setUp)
{
    const bool outer = !g_bCreating;
    g_bCreating = true;
    if (!g_pImageBrowser) {
        g_pImageBrowser = new CImageBrowser();
        g_pImageBrowser->setWindowTitle(ResText(IDS_BROWSER_TITLE));
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            g_pImageBrowser->setGeometry(screen->availableGeometry());
        g_pImageBrowser->setEnabled(false);
    }
    if (setUp && g_pImageBrowser) (void)g_pImageBrowser->OnSetup();
    if (!outer) return;
    g_bCreating = false;
    // A close asked for from an event loop inside the set-up (a question of the catalogue, a
    // second start's /quit) happens now that the creation is complete.
    if (g_bCloseAfterCreation) {
        g_bCloseAfterCreation = false;
        CloseImageBrowser();
    }
}

void PostBrowserSetup()
{
    if (!g_pImageBrowser) return;
    QPointer<CImageBrowser> browser(g_pImageBrowser);
    QTimer::singleShot(0, browser, [browser] {
        if (browser) (void)browser->OnSetup();
    });
}

void OpenImageBrowser(const std::string& folderToShow, const std::string& fileToSelect)
{
    if (g_bCreating || g_bDestroying || (g_pImageBrowser && g_pImageBrowser->IsClosing())) {
        // The browser is being made, closed or torn down, and an event loop of that work
        // (a question of the catalogue's, the workers' stop) may have brought this request: a
        // browser loop started in there could never end, since the work it interrupts waits
        // for it. The request, a second start's hand-over among them, is served once the work
        // is over.
        QTimer::singleShot(kDeferredOpenMs, [folderToShow, fileToSelect] {
            OpenImageBrowser(folderToShow, fileToSelect);
        });
        return;
    }
    std::string folder = folderToShow;
    bool justCreated = false;
    if (!g_bBrowserOpened || !g_pImageBrowser) {
        CreateImageBrowser(true);
        justCreated = true;
    }
    QPointer<CImageBrowser> browser(g_pImageBrowser);
    if (!browser) return;
    CqvApp* app = App();

    if ((!browser->isVisible() || justCreated) && folder.empty() && app &&
        ReadOption(BrowserOptions::kStartFolder) == 1)
        folder = WithTrailingSeparator(ReadOption(BrowserOptions::kStartFolderName));

    if (!g_bBrowserOpened) {
        if (app)
            (void)app->RestoreWindowPlacement(BrowserWindowOptions::kPlacement.section,
                                              BrowserWindowOptions::kPlacement.key, browser, true);
        g_bBrowserOpened = true;
    }

    browser->setEnabled(true);
    if (browser->isMinimized())
        browser->showNormal();
    else
        browser->show();
    browser->raise();
    // Windows that stay on top (the splash window) stay above the browser, also where no
    // window manager keeps them there.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != browser && window->isVisible() &&
            window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            window->raise();
    browser->activateWindow();
    // A window shown for the first time gives the focus to the first control of its chain,
    // the folder tree; the browser starts with the focus in its view.
    if (justCreated && browser->CurrentView()) browser->CurrentView()->Window()->setFocus();
    if (CFolderTreeCtrl* tree = browser->FolderTree()) tree->RebuildRoots();

    if (folder.empty() && app) folder = ReadOption(BrowserWindowOptions::kDirectory);
    if (folder.empty()) folder = GetMyPicturesFolder();

    // Folders differing in letter case are different folders here.
    const std::string current = browser->GetCurrentFolder();
    if (current.empty() ||
        (!folder.empty() && WithTrailingSeparator(folder) != WithTrailingSeparator(current)))
        browser->BrowseFolder(folder, false, fileToSelect);

    // The private loop: until the user closes the window or the browser ends.
    if (browser && browser->isVisible()) {
        QEventLoop loop;
        QObject::connect(browser, &CImageBrowser::closed, &loop, &QEventLoop::quit);
        QObject::connect(browser, &QObject::destroyed, &loop, &QEventLoop::quit);
        ++g_nBrowserLoops;
        loop.exec();
        --g_nBrowserLoops;
    }

    if (browser) {
        if (browser->isVisible()) {
            if (app)
                app->SaveWindowPlacement(BrowserWindowOptions::kPlacement.section,
                                         BrowserWindowOptions::kPlacement.key, browser);
            browser->hide();
        }
        browser->setEnabled(false);
        if (g_bBrowserClose) DestroyBrowser(browser.data());
    }
}

void CloseImageBrowser()
{
    // A creation under way cannot be waited for here (this may run inside it): it ends the
    // browser when it is complete.
    if (g_bCreating) {
        g_bCloseAfterCreation = true;
        return;
    }
    // A teardown under way already ends it.
    if (g_bDestroying) return;
    if (IsImageBrowserVisible()) {
        g_pImageBrowser->OnClose();
        // The running loop of OpenImageBrowser ends, sees the request and destroys it.
        if (g_nBrowserLoops > 0) {
            g_bBrowserClose = true;
            return;
        }
    }
    if (CImageBrowser* browser = g_pImageBrowser) DestroyBrowser(browser);
}

bool IsImageBrowserVisible() { return g_pImageBrowser && g_pImageBrowser->isVisible(); }

CImageBrowser* GetImageBrowser() { return g_pImageBrowser; }
