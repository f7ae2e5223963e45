#include "main/browser/ui/ImageView.h"

#include <QApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "framework/PathRules.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "framework/VolumeKeys.h"
#include "framework/Worker.h"
#include "imaging/formats/QvImageLoader.h"
#include "main/browser/BrowserHost.h"
#include "main/browser/FolderListing.h"
#include "main/browser/ThumbnailPass.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/InPlaceEdit.h"
#include "main/core/ui/StatusDlg.h"
#include "main/metadata/ExifInfo.h"
#include "main/metadata/exif/ExifHelpers.h"
#include "platform/DirectoryWatch.h"
#include "platform/Process.h"
#include "resources/TextIds.h"

namespace {

// The longest StopMonitoring waits for the workers before it lets them run out on their own.
constexpr int kStopWaitMs = 2000;
// While the pass is lowered (the viewer is being fed), it pauses this long between items.
constexpr int kLoweredPauseMs = 20;

// Context menu commands.
constexpr int kOpenWithCommand = 32873;
constexpr int kFirstToolCommand = 32979;
constexpr int kAddToAlbumCommand = 32902;
constexpr int kFirstAlbumCommand = 32989;
constexpr int kMoreAlbumsCommand = 32999;
constexpr int kMaxAlbumEntries = 10;
constexpr uint32_t kItemMenuId = 4002;

std::string WithoutSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool PlayMoviesInViewer()
{
    const CqvApp* app = CqvApp::Current();
    return app ? app->GetProfileBool("Full-screen Viewing", "Play Movies", true) : true;
}

// The job a worker thread is running for a view, so that what the view's code does on that
// thread (posting to the view, asking whether to stop) goes through that job.
struct CurrentJob
{
    const CImageView* view = nullptr;
    CWorker::CJobContext* context = nullptr;
};
thread_local CurrentJob t_currentJob;

class JobScope
{
public:
    JobScope(const CImageView* view, CWorker::CJobContext& context)
    {
        t_currentJob = {view, &context};
    }
    ~JobScope() { t_currentJob = {}; }
    JobScope(const JobScope&) = delete;
    JobScope& operator=(const JobScope&) = delete;
};

}  // namespace

struct CImageView::Workers
{
    // Receives what the workers and PostToView hand to the UI thread; going with the view, it
    // takes undelivered calls with it.
    QObject receiver;
    std::unique_ptr<CWorker> pass = std::make_unique<CWorker>();
    std::unique_ptr<CWorker> watch = std::make_unique<CWorker>();
    // Workers that overran the stop limit: left to end on their own (their jobs are cancelled,
    // so they post nothing), kept until then, since destroying one would wait for it.
    std::vector<std::unique_ptr<CWorker>> retired;
    std::shared_ptr<platform::DirectoryWatch> directoryWatch;
    // Grows with every stop; PostToView's calls made outside a job carry the value of their
    // time and are dropped when it changed.
    std::atomic<unsigned> generation{0};
    std::atomic<bool> lowered{false};
    // The catalogue batch begun for the running pass, ended once by its end or its stop.
    bool batchOpen = false;
    // Under the item list's lock.
    CThumbnailList::Items failed;
    QMenu* menu = nullptr;
    std::unique_ptr<QMenu> openWithMenu;
};

CImageView::CImageView(CThumbnailList* thumbnails)
    : m_pThumbnails(thumbnails),
      m_strDesktop(WithoutSlash(GetDesktopFolder())),
      m_workers(std::make_unique<Workers>())
{
}

CImageView::~CImageView() { JoinWorkers(); }

void CImageView::JoinWorkers()
{
    if (!m_workers) return;
    if (m_workers->directoryWatch) m_workers->directoryWatch->Stop();
    ++m_workers->generation;
    m_workers->pass.reset();
    m_workers->watch.reset();
    m_workers->retired.clear();
    if (m_workers->batchOpen && m_pBrowser) m_pBrowser->EndCatalogueBatch();
    m_workers->batchOpen = false;
    delete m_workers->menu;
    m_workers->menu = nullptr;
    m_workers.reset();
}

void CImageView::SetBrowser(IImageBrowser* browser) { m_pBrowser = browser; }

std::string CImageView::GetFolder() const
{
    return m_pBrowser ? m_pBrowser->GetCurrentFolder() : std::string();
}

void CImageView::ReportProgress(int percent)
{
    if (!m_pBrowser) return;
    IImageBrowser* browser = m_pBrowser;
    PostToView([browser, percent] { browser->ShowProgress(percent); });
}

int CImageView::GetShowWhat() const { return m_pBrowser ? m_pBrowser->GetShowWhat() : 0; }

bool CImageView::GetShowFolders() const { return m_pBrowser && m_pBrowser->GetShowFolders(); }

void CImageView::GetVisibleBand(int& top, int& height) const
{
    top = m_bandTop.load();
    height = m_bandHeight.load();
}

void CImageView::PublishVisibleBand(int top, int height)
{
    m_bandTop.store(top);
    m_bandHeight.store(height);
}

void CImageView::EnsureVisible(const Item& item)
{
    if (item && !IsItemVisible(item)) ScrollToItem(item, 12);
}

void CImageView::Show()
{
    Arrange(true);
    if (QWidget* window = Window()) window->show();
    StartThumbnailThread();
}

void CImageView::Hide()
{
    StopMonitoring();
    EndEditing();
    if (QWidget* window = Window()) window->hide();
}

// ---------------------------------------------------------------------------------------------
// Listing

void CImageView::Fill()
{
    QWidget* window = Window();
    if (window == nullptr || m_pThumbnails == nullptr) return;
    const bool hasGui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (hasGui) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    RemoveAll();
    if (m_pBrowser) m_pBrowser->OnSelectionChanged();

    const std::string folder = GetFolder();
    if (IsVolumeKey(folder)) {
        std::set<std::string> names;
        if (m_pBrowser) m_pBrowser->GetCatalogue().GetOfflineContents(WithoutSlash(folder), names);
        for (const auto& item : OfflineItems(folder, names))
            m_pThumbnails->Add(item.path, item.isFolder);
    } else if (!folder.empty()) {
        if (FolderHasParentItem(folder)) m_pThumbnails->Add(kParentItemPath, true);
        std::vector<std::string> folders;
        (void)GetFolderSubfolders(folder, folders);  // an unreadable folder lists nothing
        for (const auto& path : folders) m_pThumbnails->Add(path, true);
        std::vector<std::string> files;
        (void)GetFolderFilesShowing(folder, GetShowWhat(), files);
        if (files.size() <= kQuietListingLimit) {
            for (const auto& path : files) m_pThumbnails->Add(path, false);
        } else {
            // A long listing keeps the windows painted behind a status dialog.
            CStatusDlg status(m_pBrowser ? m_pBrowser->Window() : window);
            status.SetTextId(IDS_LISTING_FOLDER);
            status.ShowWindow();
            for (const auto& path : files) {
                m_pThumbnails->Add(path, false);
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
            status.Close();
        }
    }

    if (QScrollBar* scrollBar = GetScrollBar()) scrollBar->setValue(0);
    Arrange(true);
    if (hasGui) QGuiApplication::restoreOverrideCursor();
    StartThumbnailThread();
}

void CImageView::RemoveAll()
{
    StopMonitoring();
    if (m_pThumbnails) m_pThumbnails->RemoveAll();
}

// ---------------------------------------------------------------------------------------------
// Posting to the UI thread

void CImageView::PostToView(std::function<void()> callback)
{
    if (!m_workers) return;
    if (t_currentJob.view == this) {
        // Dropped by the worker when the job is stopped before it runs.
        t_currentJob.context->Post(std::move(callback));
        return;
    }
    const unsigned generation = m_workers->generation.load();
    QMetaObject::invokeMethod(
        &m_workers->receiver,
        [this, generation, callback = std::move(callback)] {
            if (m_workers && m_workers->generation.load() == generation) callback();
        },
        Qt::QueuedConnection);
}

bool CImageView::IsStopRequested() const
{
    return t_currentJob.view == this && t_currentJob.context->IsCancelled();
}

void CImageView::AddFailedItem(const Item& item)
{
    if (!item || !m_pThumbnails || !m_workers) return;
    auto lock = m_pThumbnails->Hold();
    // A stopped pass's failures must not land in the next pass's list.
    if (IsStopRequested()) return;
    m_workers->failed.push_back(item);
}

// ---------------------------------------------------------------------------------------------
// The thumbnail pass

void CImageView::StartThumbnailThread()
{
    if (!m_workers || !m_pThumbnails) return;
    StopMonitoring();
    {
        auto lock = m_pThumbnails->Hold();
        m_workers->failed.clear();
    }
    m_bThumbnailsRunning = true;
    if (m_pBrowser && !m_workers->batchOpen) {
        m_pBrowser->BeginCatalogueBatch();
        m_workers->batchOpen = true;
    }
    IImageBrowser* browser = m_pBrowser;
    m_workers->pass->Schedule(
        &m_workers->receiver,
        [this](CWorker::CJobContext& context) {
            JobScope scope(this, context);
            RunThumbnailPass(context);
        },
        [browser](int position, int) {
            if (browser) browser->ShowProgress(position);
        });
}

void CImageView::RunThumbnailPass(CWorker::CJobContext& context)
{
    size_t done = 0;
    {
        auto lock = m_pThumbnails->Hold();
        for (const auto& item : m_pThumbnails->ItemsLocked()) done += item->m_ready ? 1 : 0;
    }
    bool builtAny = false;
    for (;;) {
        if (context.IsCancelled()) return;
        Item next;
        std::string path;
        size_t count = 0;
        {
            int top = 0;
            int height = 0;
            GetVisibleBand(top, height);
            auto lock = m_pThumbnails->Hold();
            next = NextThumbnailCandidate(m_pThumbnails->ItemsLocked(), top, height);
            count = m_pThumbnails->ItemsLocked().size();
            if (next) path = next->m_path;
        }
        if (!next) {
            // The pass's writes are committed here, off the UI thread: a commit of a whole
            // folder's rows waits for the disk.
            if (m_pBrowser) m_pBrowser->EndCatalogueBatch();
            context.Post([this, builtAny] {
                m_workers->batchOpen = false;
                OnThumbnailsFinished(builtAny);
            });
            return;
        }
        LoadThumbnail(path, nullptr, false);
        builtAny = true;
        if (context.IsCancelled()) return;
        {
            // An item the view could not settle would be chosen again and again.
            auto lock = m_pThumbnails->Hold();
            if (!next->m_ready && !next->m_problem) {
                next->m_problem = true;
                next->m_ready = true;
            }
        }
        ++done;
        if (count > 0)
            context.ReportProgress(static_cast<int>(std::min<size_t>(done * 100 / count, 100)),
                                   100);
        while (m_workers->lowered.load() && !context.IsCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(kLoweredPauseMs));
    }
}

void CImageView::OnThumbnailsFinished(bool)
{
    if (!m_workers || !m_pThumbnails) return;
    CThumbnailList::Items failed;
    {
        auto lock = m_pThumbnails->Hold();
        failed.swap(m_workers->failed);
        for (const auto& item : failed) {
            OnItemRemoved(item);
            m_pThumbnails->Remove(item);
        }
    }
    if (!failed.empty()) Arrange(true);
    if (m_workers->batchOpen && m_pBrowser) m_pBrowser->EndCatalogueBatch();
    m_workers->batchOpen = false;

    const std::string folder = GetFolder();
    if (!folder.empty() && !IsVolumeKey(folder)) StartWatch(folder);

    m_bThumbnailsRunning = false;
    if (m_pBrowser) {
        m_pBrowser->UpdateStatus(false);
        m_pBrowser->EndProgress();
    }
}

void CImageView::LowerThreadPriority() { m_workers->lowered = true; }

void CImageView::RestoreThreadPriority() { m_workers->lowered = false; }

// ---------------------------------------------------------------------------------------------
// The folder watch

void CImageView::StartWatch(const std::string& folder)
{
    auto watch = std::make_shared<platform::DirectoryWatch>();
    m_workers->directoryWatch = watch;
    // Armed here rather than on the worker, so that no change after the pass goes unseen.
    const bool watching = watch->Watch(WithoutSlash(folder));
    const int showWhat = GetShowWhat();
    const bool showFolders = GetShowFolders();
    m_workers->watch->Schedule(&m_workers->receiver, [this, watch, watching, folder, showWhat,
                                                      showFolders](CWorker::CJobContext& context) {
        JobScope scope(this, context);
        if (!watching) {
            // Not watched: the job only waits to be stopped.
            (void)watch->WaitForStop(-1);
            return;
        }
        CWatchSettle settle;
        for (;;) {
            if (watch->Wait(-1) != platform::DirectoryWatch::Result::Changed) return;
            // A copy under way goes on for a while; let it settle first.
            if (watch->WaitForStop(settle.OnChange())) return;
            for (;;) {
                const int result = RefreshFolder(folder, showWhat, showFolders, &context);
                if (result == 2 || watch->WaitForStop(CWatchSettle::kBetweenMs)) return;
                if (!settle.AfterRefresh(result)) break;
            }
        }
    });
}

void CImageView::StopMonitoring()
{
    if (!m_workers) return;
    Workers& workers = *m_workers;
    const bool watching = workers.watch->IsBusy();
    const bool running = m_bThumbnailsRunning || workers.pass->IsBusy() || watching;
    // Workers that overran an earlier stop and have ended since can go now.
    workers.retired.erase(std::remove_if(workers.retired.begin(), workers.retired.end(),
                                         [](const auto& worker) { return !worker->IsBusy(); }),
                          workers.retired.end());
    if (!running) return;

    ++workers.generation;
    if (workers.directoryWatch) workers.directoryWatch->Stop();
    workers.pass->Cancel();
    workers.watch->Cancel();
    const bool hasGui = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    if (hasGui) QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto start = std::chrono::steady_clock::now();
    auto left = [&] {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
        return static_cast<int>(std::max<long long>(0, kStopWaitMs - spent));
    };
    // Waiting runs a local event loop, so the workers' calls to this thread complete.
    for (auto* worker : {&workers.pass, &workers.watch}) {
        if (!(*worker)->Wait(left())) {
            // Still busy: it ends on its own later; the next pass gets a fresh worker so that
            // it does not queue behind it.
            workers.retired.push_back(std::move(*worker));
            *worker = std::make_unique<CWorker>();
        }
    }
    workers.directoryWatch.reset();
    // The pass's batch, or that of a refresh the stop cut short.
    if ((workers.batchOpen || watching) && m_pBrowser) m_pBrowser->EndCatalogueBatch();
    workers.batchOpen = false;
    m_bThumbnailsRunning = false;
    if (m_pBrowser) {
        m_pBrowser->UpdateStatus(false);
        m_pBrowser->EndProgress();
    }
    if (hasGui) QGuiApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------------------------------------
// Refresh

int CImageView::Refresh()
{
    return RefreshFolder(GetFolder(), GetShowWhat(), GetShowFolders(), nullptr);
}

int CImageView::RefreshFolder(const std::string& folder, int showWhat, bool showFolders,
                              CWorker::CJobContext* context)
{
    if (folder.empty() || IsVolumeKey(folder) || !m_pThumbnails) return 0;
    auto stopped = [context] { return context != nullptr && context->IsCancelled(); };
    if (stopped()) return 2;
    if (m_pBrowser) m_pBrowser->BeginCatalogueBatch();
    // A stopped refresh leaves ending the batch to StopMonitoring, so that a worker that ends
    // late does not end the batch of the pass that follows.
    auto finish = [this, &stopped](int result) {
        if (m_pBrowser && !stopped()) m_pBrowser->EndCatalogueBatch();
        return result;
    };

    std::vector<std::string> disk;
    bool listed = GetFolderFilesShowing(folder, showWhat, disk);
    if (listed && showFolders) listed = GetFolderSubfolders(folder, disk);

    std::vector<RefreshItemState> states;
    {
        auto lock = m_pThumbnails->Hold();
        for (const auto& item : m_pThumbnails->ItemsLocked())
            states.push_back({item->m_path, item->IsFolder(), item->IsParentItem(),
                              item->m_fileSize, item->m_info.modification});
    }
    const RefreshDiff diff = ComputeRefreshDiff(
        states, disk, listed, [](const std::string& path) { return DirectoryExists(path); },
        ReadFileStatus);
    if (stopped()) return finish(2);
    if (diff.empty()) return finish(0);

    // New items are made off the list (reading a file's information takes time)...
    CThumbnailList::Items added;
    for (const auto& [path, isFolder] : diff.added) {
        if (stopped()) return finish(2);
        added.push_back(CThumbnailList::MakeItem(path, isFolder));
    }
    // ...and the list changes on the UI thread.
    auto apply = [this, &diff, &added] {
        std::vector<std::string> albumPaths;
        {
            auto lock = m_pThumbnails->Hold();
            for (const auto& path : diff.vanished) {
                if (Item item = m_pThumbnails->Find(path)) {
                    if (m_pBrowser && m_pBrowser->IsInCurrentAlbum(path))
                        albumPaths.push_back(path);
                    OnItemRemoved(item);
                    m_pThumbnails->Remove(item);
                }
            }
            // A refresh on the UI thread may have taken a path in since this diff was made.
            for (const auto& item : added) {
                if (!m_pThumbnails->Find(item->m_path)) m_pThumbnails->Append(item);
            }
        }
        if (m_pBrowser && !albumPaths.empty()) m_pBrowser->RemoveFromAlbum(albumPaths);
        if (!diff.vanished.empty() || !added.empty()) Arrange(true);
    };
    if (context != nullptr) {
        if (!context->Call(apply)) return finish(2);
    } else {
        apply();
    }

    for (const auto& item : added) {
        if (stopped()) return finish(2);
        if (!item->m_ready) LoadThumbnail(item->m_path, nullptr, false);
    }
    for (const auto& path : diff.changed) {
        if (stopped()) return finish(2);
        Item item = m_pThumbnails->Find(path);
        if (!item) continue;
        {
            auto lock = m_pThumbnails->Hold();
            if (IsStopRequested()) return finish(2);
            (void)item->LoadInfo();
        }
        LoadThumbnail(path, nullptr, false);
        IImageBrowser* browser = m_pBrowser;
        if (browser) {
            PostToView([browser, path] {
                if (browser->IsInCurrentAlbum(path)) browser->RefreshAlbumItem(path);
            });
        }
    }
    return finish(1);
}

// ---------------------------------------------------------------------------------------------
// Items

void CImageView::RedrawItemsOfPath(const std::string& path)
{
    if (!m_pThumbnails) return;
    for (const auto& item : m_pThumbnails->Snapshot()) {
        if (SamePath(GetItemPath(*item), path)) RedrawItem(item);
    }
}

std::string CImageView::GetDisplayName(const std::string& path) const
{
    if (path == kParentItemPath) return path;
    return GetFileName(WithoutSlash(path));
}

std::string CImageView::GetItemPath(const CThumbnail& item) const
{
    if (item.IsParentItem()) return WithoutSlash(GetParentFolder(GetFolder()));
    return item.m_path;
}

void CImageView::UpdateClipboardMarks(bool hide)
{
    m_bHideClipboardMarks = hide;
    if (m_pBrowser && m_pThumbnails) {
        for (const auto& path : m_pBrowser->GetClipboardFiles()) {
            Item item = m_pThumbnails->Find(path);
            if (item && (!hide || !item->m_selected)) RedrawItem(item);
        }
    }
    m_bHideClipboardMarks = false;
}

void CImageView::SetDropTarget(const std::string& path)
{
    if (SamePath(path, m_strDropTarget)) return;
    if (!m_strDropTarget.empty()) {
        const std::string old = m_strDropTarget;
        m_strDropTarget.clear();
        RedrawItemsOfPath(old);
    }
    if (path.empty() || !DirectoryExists(path) || !m_pThumbnails) return;
    for (const auto& item : m_pThumbnails->Snapshot()) {
        if (SamePath(GetItemPath(*item), path)) {
            m_strDropTarget = path;
            RedrawItem(item);
            return;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Opening

void CImageView::OpenItem(const Item& item)
{
    if (!item || !m_pBrowser) return;
    const std::string folder = GetFolder();
    if (item->IsParentItem()) {
        const std::string bare = WithoutSlash(folder);
        const std::string target =
            (bare == "/" || !FolderHasParentItem(folder)) ? m_strDesktop : GetParentFolder(folder);
        m_pBrowser->BrowseFolder(target, false, std::string());
        return;
    }
    if (item->IsFolder()) {
        m_pBrowser->BrowseFolder(item->m_path, false, std::string());
        return;
    }
    const bool movie = item->m_kind == CThumbnail::kVideo;
    if (item->m_kind == CThumbnail::kImage || (movie && PlayMoviesInViewer())) {
        if (movie) m_pBrowser->ClearPreview();
        std::vector<std::string> files;
        for (const auto& each : m_pThumbnails->Snapshot()) {
            if (!each->IsFolder()) files.push_back(each->m_path);
        }
        m_pBrowser->ViewFiles(files, item->m_path);
        const std::string last = m_pBrowser->GetViewerFileName();
        if (m_pBrowser->GetSelectedCount() == 1 && !last.empty() &&
            m_pBrowser->GetFirstSelectedFile() != last) {
            if (Item shown = m_pThumbnails->Find(last)) {
                m_pBrowser->ClearSelection(false);
                {
                    auto lock = m_pThumbnails->Hold();
                    shown->m_selected = true;
                }
                EnsureVisible(shown);
                RedrawItem(shown);
                m_pBrowser->OnSelectionChanged();
            }
        }
        return;
    }
    if (movie) m_pBrowser->ClearPreview();
    // Anything else goes to the desktop's handler for its type; it is never run itself, even
    // when it is an executable file.
    (void)platform::SpawnProgram("xdg-open", {item->m_path}, false, true);
}

// ---------------------------------------------------------------------------------------------
// Context menu

QMenu* CImageView::PrepareContextMenu()
{
    if (!m_pBrowser || !m_workers) return nullptr;
    Workers& workers = *m_workers;
    if (workers.menu == nullptr) {
        workers.menu = ResMenu(kItemMenuId, Window());
        if (workers.menu == nullptr) return nullptr;
        PruneMenu(workers.menu);
        SetMenuImages(workers.menu);
        IImageBrowser* browser = m_pBrowser;
        ConnectMenuCommands(workers.menu, &workers.receiver,
                            [browser](int command) { browser->RunCommand(command); });
    }
    const auto actions = workers.menu->actions();
    QMenu* popup = nullptr;
    for (QAction* action : actions) {
        if (action->menu()) {
            popup = action->menu();
            break;
        }
    }
    if (popup == nullptr) return nullptr;
    PruneMenu(popup);

    // The open-with place: where command 32873 stands in the resource, found once.
    static int s_openWithPosition = -1;
    int index = 0;
    QAction* before = nullptr;
    for (QAction* action : popup->actions()) {
        if (MenuItemCommand(action) == kOpenWithCommand || action->objectName() == "openWith") {
            if (s_openWithPosition < 0) s_openWithPosition = index;
            popup->removeAction(action);
            if (action->objectName() == "openWith" || action->parent() == popup)
                action->deleteLater();
            break;
        }
        ++index;
    }
    if (workers.openWithMenu) {
        popup->removeAction(workers.openWithMenu->menuAction());
        workers.openWithMenu.reset();
    }
    const auto remaining = popup->actions();
    if (s_openWithPosition >= 0 && s_openWithPosition < remaining.size())
        before = remaining[s_openWithPosition];

    IImageBrowser* browser = m_pBrowser;
    auto addCommand = [browser](QMenu* menu, QAction* beforeAction, const QString& text,
                                int command) {
        auto* action = new QAction(text, menu);
        action->setData(command);
        action->setObjectName(QString::number(command));
        menu->insertAction(beforeAction, action);
        QObject::connect(action, &QAction::triggered, menu,
                         [browser, command] { browser->RunCommand(command); });
        return action;
    };
    auto text = [](uint32_t id) { return QString::fromStdString(LoadResString(id)); };

    const std::vector<std::string> selected = m_pBrowser->GetSelectedFiles();
    const bool online = !m_pBrowser->IsOfflineFolder();
    const bool oneMovie = online && selected.size() == 1 && IsVideoFile(selected.front());
    const bool allImages = online && !selected.empty() &&
                           std::all_of(selected.begin(), selected.end(),
                                       [](const std::string& path) { return IsImageFile(path); });
    if (oneMovie) {
        m_pBrowser->SetOpenWithKind(2);
        workers.openWithMenu = std::make_unique<QMenu>(text(IDS_MOVIE_TOOLS));
        QMenu* tools = workers.openWithMenu.get();
        addCommand(tools, nullptr, text(IDS_MOVIE_PLAY), kFirstToolCommand);
        addCommand(tools, nullptr, text(IDS_MOVIE_EXTRACT_FRAMES), kFirstToolCommand + 1);
        addCommand(tools, nullptr, text(IDS_MOVIE_EXTRACT_FRAME), kFirstToolCommand + 2);
        tools->addSeparator();
        addCommand(tools, nullptr, text(IDS_MOVIE_CUT) + "...", kFirstToolCommand + 3);
        addCommand(tools, nullptr, text(IDS_MOVIE_JOIN) + "...", kFirstToolCommand + 4);
        SetMenuImages(tools);
        popup->insertMenu(before, tools);
    } else {
        // External editors are not configurable yet: the entry opens the editor choice.
        m_pBrowser->SetOpenWithKind(allImages ? 1 : 0);
        QAction* action = addCommand(popup, before, text(IDS_OPEN_WITH) + (allImages ? "..." : ""),
                                     kOpenWithCommand);
        action->setObjectName("openWith");
    }

    // The album submenu: its first entry, then the albums.
    for (QAction* action : popup->actions()) {
        QMenu* sub = action->menu();
        if (sub == nullptr || sub->actions().isEmpty() ||
            MenuItemCommand(sub->actions().front()) != kAddToAlbumCommand)
            continue;
        const auto entries = sub->actions();
        for (int i = 1; i < entries.size(); ++i) {
            sub->removeAction(entries[i]);
            if (entries[i]->parent() == sub) entries[i]->deleteLater();
        }
        const std::vector<std::string> titles = m_pBrowser->GetAlbumTitles();
        if (!titles.empty()) sub->addSeparator();
        for (size_t i = 0; i < titles.size() && i < size_t(kMaxAlbumEntries); ++i)
            addCommand(sub, nullptr, QString::fromStdString(titles[i]),
                       kFirstAlbumCommand + int(i));
        if (titles.size() > size_t(kMaxAlbumEntries))
            addCommand(sub, nullptr, text(IDS_MORE_ALBUMS), kMoreAlbumsCommand);
        break;
    }
    return popup;
}

void CImageView::ShowContextMenu(const QPoint& globalPoint)
{
    if (QMenu* popup = PrepareContextMenu()) popup->exec(globalPoint);
}

// ---------------------------------------------------------------------------------------------
// Renaming

bool CImageView::RenameItem(const Item& item)
{
    QWidget* window = Window();
    if (!item || !window || !m_pBrowser || m_pBrowser->IsOfflineFolder() || item->IsParentItem())
        return false;
    QRect rect;
    int style = 0;
    GetEditRect(item, rect, style);
    if (rect.isEmpty() || !window->rect().contains(rect)) return false;
    const std::string text = GetFileName(WithoutSlash(item->m_path));
    IImageBrowser* browser = m_pBrowser;
    m_pEdit = CInPlaceEdit::Start(
        window, rect, style, QString::fromStdString(text),
        [browser](const QString& name) { browser->OnRenameTyped(name.toStdString()); });
    if (m_pEdit != nullptr)
        QObject::connect(m_pEdit, &QObject::destroyed, &m_workers->receiver,
                         [this] { m_pEdit = nullptr; });
    return m_pEdit != nullptr;
}

bool CImageView::IsEditing() const
{
    return qobject_cast<CInPlaceEdit*>(QApplication::focusWidget()) != nullptr;
}

void CImageView::EndEditing()
{
    if (auto* edit = qobject_cast<CInPlaceEdit*>(QApplication::focusWidget())) edit->Cancel();
}

// ---------------------------------------------------------------------------------------------
// Dragging

std::unique_ptr<QMimeData> CImageView::CreateDragData() const
{
    if (!m_pBrowser) return nullptr;
    const std::vector<std::string> selected = m_pBrowser->GetSelectedFiles();
    QList<QUrl> urls;
    for (const auto& path : selected) {
        if (path == kParentItemPath) return nullptr;
        if (!IsVolumeKey(path))
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(WithoutSlash(path))));
    }
    if (urls.isEmpty()) return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setUrls(urls);
    return data;
}

void CImageView::BeginDrag()
{
    QWidget* window = Window();
    std::unique_ptr<QMimeData> data = CreateDragData();
    if (!window || !data) return;
    auto* drag = new QDrag(window);
    drag->setMimeData(data.release());
    if (!m_dragImage.isNull()) {
        drag->setPixmap(QPixmap::fromImage(m_dragImage));
        drag->setHotSpot(m_dragHotSpot);
    }
    const Qt::DropAction result = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    if (result != Qt::IgnoreAction) Refresh();
}

QImage CImageView::MakeDragImage(const QPoint& point, QPoint& hotSpot)
{
    // The derived view paints the selected items into the image; the base keeps the point.
    m_dragHotSpot = hotSpot = point;
    m_dragImage = QImage();
    return m_dragImage;
}

// ---------------------------------------------------------------------------------------------
// File information

void CImageView::ReadFileInfo(CThumbnail& item)
{
    if (item.m_kind == CThumbnail::kVideo) return;  // movie sizes come with the movie tools
    CqvImageLoader loader;
    const CqvImageHeader header = loader.ReadHeader(item.m_path);
    item.m_info.width = header.width;
    item.m_info.height = header.height;
    item.m_info.format = GetImageFormatName(header.fileFormat);
    ReadExifInfo(item);
}

void CImageView::ReadExifInfo(CThumbnail& item)
{
    CExifInfo exif;
    if (!exif.Load(item.m_path, true, true)) return;
    CThumbnailInfo& info = item.m_info;
    if (const ExifTagInfo* date = exif.DateTimeOriginal()) {
        std::string text = Trimmed(date->value);
        if (!text.empty() && text != "0000:00:00 00:00:00") {
            std::replace(text.begin(), text.end(), '-', ':');
            std::replace(text.begin(), text.end(), '/', ':');
            ExifDateTime when;
            if (ParseExifDate(text, when)) info.capture = OleDate{when.ToOleDate(), OleDate::Valid};
        }
    }
    if (const ExifTagInfo* iso = exif.IsoSpeed()) {
        std::string text = iso->value;
        const size_t open = text.rfind('(');
        if (open != std::string::npos) {
            text = text.substr(open + 1);
            const size_t close = text.rfind(')');
            if (close != std::string::npos) text = text.substr(0, close);
        }
        info.iso = text;
    }
    if (const ExifTagInfo* flash = exif.Flash()) {
        const size_t cut = flash->value.rfind(';');
        info.flash = cut == std::string::npos ? flash->value : flash->value.substr(0, cut);
    }
    if (const ExifTagInfo* tag = exif.FocalLength()) info.focal = tag->value;
    if (const ExifTagInfo* tag = exif.ExposureTime()) info.expotime = tag->value;
    if (const ExifTagInfo* tag = exif.ExposureBias()) info.expobias = tag->value;
    if (const ExifTagInfo* tag = exif.FNumber()) info.fnumber = tag->value;
    if (const ExifTagInfo* tag = exif.ApertureValue()) info.aperture = tag->value;
    if (const ExifTagInfo* tag = exif.LightSource()) info.wb = tag->value;
    info.comment = exif.ExifFile().GetUserComment();
    info.thumbnail = exif.ExifFile().HasThumbnail();
}
