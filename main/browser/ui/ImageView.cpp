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
#include <deque>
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
#include "main/browser/SelectionTests.h"
#include "main/browser/ThumbnailPass.h"
#include "main/browser/ui/EditedName.h"
#include "main/browser/ui/FileDropForwarder.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/DropFileList.h"
#include "main/core/ui/InPlaceEdit.h"
#include "main/core/ui/MessageBox.h"
#include "main/metadata/ExifInfo.h"
#include "main/metadata/exif/ExifHelpers.h"
#include "platform/AtomicFile.h"
#include "platform/DirectoryWatch.h"
#include "platform/Process.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"

namespace {

// The longest StopMonitoring waits for the workers before it lets them run out on their own.
constexpr int kStopWaitMs = 2000;
// While the pass is lowered (the viewer is being fed), it pauses this long between items.
constexpr int kLoweredPauseMs = 20;

// The context menu, and how many albums its "add to album" entry lists.
constexpr int kMaxAlbumEntries = 10;
constexpr uint32_t kItemMenuId = 4002;

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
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
    // Frees the items of a folder left behind.
    std::unique_ptr<CWorker> release = std::make_unique<CWorker>();
    // Workers that overran the stop limit: left to end on their own (their jobs are cancelled,
    // so they post nothing), kept until then, since destroying one would wait for it.
    std::vector<std::unique_ptr<CWorker>> retired;
    // The watch of the running folder watch job; stopped by StopMonitoring.
    std::shared_ptr<platform::DirectoryWatch> directoryWatch;
    // A watch armed before the folder was listed, so that what changes while it is listed and
    // while the pass runs reaches the folder watch as pending notifications (UI thread).
    std::shared_ptr<platform::DirectoryWatch> armedWatch;
    std::string armedFolder;
    bool armedWatching = false;
    // Grows with every stop; PostToView's calls made outside a job carry the value of their
    // time and are dropped when it changed.
    std::atomic<unsigned> generation{0};
    std::atomic<bool> lowered{false};
    // The owner of the catalogue batch the view has begun (a pass or a watch refresh), 0 when
    // none; under the catalogue's lock (BeginBatch).
    uint64_t batchOwner = 0;
    uint64_t nextBatch = 1;
    // Under the item list's lock.
    CThumbnailList::Items failed;
    // Items listed without their catalogue information, which the pass reads first; what a
    // stopped pass left is read by the next one (under the item list's lock).
    std::deque<Item> pendingInfo;
    QMenu* menu = nullptr;
    std::unique_ptr<QMenu> openWithMenu;
};

CImageView::CImageView(CThumbnailList* thumbnails)
    : m_pThumbnails(thumbnails),
      m_strDesktop(WithoutTrailingSeparator(GetDesktopFolder())),
      m_workers(std::make_unique<Workers>())
{
}

CImageView::~CImageView() { JoinWorkers(); }

void CImageView::JoinWorkers()
{
    if (!m_workers) return;
    if (m_workers->directoryWatch) m_workers->directoryWatch->Stop();
    ++m_workers->generation;
    m_workers->release.reset();
    m_workers->pass.reset();
    m_workers->watch.reset();
    m_workers->retired.clear();
    EndAnyBatch();
    delete m_workers->menu;
    m_workers->menu = nullptr;
    m_workers.reset();
}

void CImageView::SetBrowser(IImageBrowser* browser)
{
    m_pBrowser = browser;
    // Files dropped onto the view go to the browser's file drops.
    QWidget* window = Window();
    if (window && !window->findChild<CFileDropForwarder*>(QString(), Qt::FindDirectChildrenOnly))
        new CFileDropForwarder(window, window, *this,
                               [this] { return m_pBrowser ? m_pBrowser->FileDrops() : nullptr; });
}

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
        if (m_pBrowser)
            m_pBrowser->GetCatalogue().GetOfflineContents(WithoutTrailingSeparator(folder), names);
        for (const auto& item : OfflineItems(folder, names))
            m_pThumbnails->Add(item.path, item.isFolder);
    } else if (!folder.empty()) {
        // What killed saves of this host left here goes before the user meets it.
        (void)platform::RemoveStaleTemporaries(folder);
        // Watched from before the listing: a file that arrives while the folder is listed or
        // the pass runs (a download writing into it) is then still found by the watch.
        ArmWatch(folder);
        if (FolderHasParentItem(folder)) m_pThumbnails->Add(kParentItemPath, true);
        std::vector<std::string> folders;
        (void)GetFolderSubfolders(folder, folders);  // an unreadable folder lists nothing
        for (const auto& path : folders) m_pThumbnails->Add(path, true);
        std::vector<std::string> files;
        (void)GetFolderFilesShowing(folder, GetShowWhat(), files);
        // The files' items come from the files alone: a catalogue query each would hold the
        // window up for a tenth of a second per thousand pictures. The pass reads their stored
        // information before it builds anything.
        CThumbnailList::Items made;
        made.reserve(files.size());
        for (const auto& path : files) made.push_back(CThumbnailList::MakeFileItem(path, false));
        auto lock = m_pThumbnails->Hold();
        for (const auto& item : made) {
            m_pThumbnails->Append(item);
            if (m_workers) m_workers->pendingInfo.push_back(item);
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
    if (m_workers) m_workers->armedWatch.reset();
    if (!m_pThumbnails) return;
    CThumbnailList::Items old;
    {
        auto lock = m_pThumbnails->Hold();
        if (m_workers) m_workers->pendingInfo.clear();
        old.swap(m_pThumbnails->ItemsLocked());
    }
    // A large folder's items with their thumbnails take a while to free: a worker of their own
    // lets go of them while the next folder is listed.
    if (m_workers && !old.empty())
        m_workers->release->Schedule(
            nullptr, [old = std::move(old)](CWorker::CJobContext&) mutable { old.clear(); });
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
    // A pass started without Fill (the view shown again, a refresh) arms the watch now.
    const std::string folder = GetFolder();
    if (!folder.empty() && !IsVolumeKey(folder) &&
        (!m_workers->armedWatch || m_workers->armedFolder != folder))
        ArmWatch(folder);
    const uint64_t batch = BeginBatch();
    IImageBrowser* browser = m_pBrowser;
    m_workers->pass->Schedule(
        &m_workers->receiver,
        [this, batch](CWorker::CJobContext& context) {
            JobScope scope(this, context);
            RunThumbnailPass(context, batch);
        },
        [browser](int position, int) {
            if (browser) browser->ShowProgress(position);
        });
}

bool CImageView::LoadPendingInfo(CWorker::CJobContext& context)
{
    bool loaded = false;
    for (;;) {
        if (context.IsCancelled()) return false;
        Item item;
        CThumbnailInfo info;
        {
            auto lock = m_pThumbnails->Hold();
            if (m_workers->pendingInfo.empty()) break;
            item = std::move(m_workers->pendingInfo.front());
            m_workers->pendingInfo.pop_front();
            info = item->m_info;
        }
        // Asked without the list's lock, as every catalogue call.
        CThumbnailDatabase* database = GetThumbnailDatabase();
        if (!database || !database->GetFileInfo(item->m_path, info)) continue;
        auto lock = m_pThumbnails->Hold();
        if (IsStopRequested()) {
            // The next pass reads it, unless the list was emptied meanwhile.
            if (m_pThumbnails->Find(item->m_path) == item)
                m_workers->pendingInfo.push_front(std::move(item));
            return false;
        }
        item->m_info = info;
        loaded = true;
    }
    // Dates and sizes from the catalogue may change the order, and the details list shows them.
    if (loaded) context.Post([this] { Arrange(true); });
    return true;
}

void CImageView::RunThumbnailPass(CWorker::CJobContext& context, uint64_t batch)
{
    if (!LoadPendingInfo(context)) return;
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
            // folder's rows waits for the disk. Only the pass's own batch: a stop may have
            // ended it already and another owner begun one since.
            EndBatch(batch);
            context.Post([this, builtAny] { OnThumbnailsFinished(builtAny); });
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

void CImageView::ArmWatch(const std::string& folder)
{
    if (!m_workers) return;
    auto watch = std::make_shared<platform::DirectoryWatch>();
    m_workers->armedWatching = watch->Watch(WithoutTrailingSeparator(folder));
    m_workers->armedWatch = std::move(watch);
    m_workers->armedFolder = folder;
}

void CImageView::StartWatch(const std::string& folder)
{
    // The watch armed before the listing holds what changed since as pending notifications,
    // so the job's first wait returns at once for them.
    if (!m_workers->armedWatch || m_workers->armedFolder != folder) ArmWatch(folder);
    // A watch still running (a pass that finished again without a stop between) ends first:
    // replaced unstopped, its job would wait forever and hold up the view's end.
    if (m_workers->directoryWatch) m_workers->directoryWatch->Stop();
    std::shared_ptr<platform::DirectoryWatch> watch = std::move(m_workers->armedWatch);
    const bool watching = m_workers->armedWatching;
    m_workers->armedWatch.reset();
    m_workers->directoryWatch = watch;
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

// The view's catalogue batch is recorded under the catalogue's own lock, which the batch's
// switch takes anyway: no thread then waits for the record while it holds another lock, also
// when the UI thread holds the catalogue's lock through a rebuild that pumps messages.
uint64_t CImageView::BeginBatch()
{
    if (!m_pBrowser || !m_workers) return 0;
    CDatabaseLocker lock(&m_pBrowser->GetCatalogue(), "ViewBatch");
    if (m_workers->batchOwner != 0) return 0;
    m_workers->batchOwner = m_workers->nextBatch++;
    m_pBrowser->BeginCatalogueBatch();
    return m_workers->batchOwner;
}

void CImageView::EndBatch(uint64_t batch)
{
    if (!m_pBrowser || !m_workers || batch == 0) return;
    CDatabaseLocker lock(&m_pBrowser->GetCatalogue(), "ViewBatch");
    if (m_workers->batchOwner != batch) return;
    m_workers->batchOwner = 0;
    m_pBrowser->EndCatalogueBatch();
}

void CImageView::EndAnyBatch()
{
    if (!m_pBrowser || !m_workers) return;
    CDatabaseLocker lock(&m_pBrowser->GetCatalogue(), "ViewBatch");
    if (m_workers->batchOwner == 0) return;
    m_workers->batchOwner = 0;
    m_pBrowser->EndCatalogueBatch();
}

void CImageView::StopMonitoring()
{
    if (!m_workers) return;
    Workers& workers = *m_workers;
    const bool running = m_bThumbnailsRunning || workers.pass->IsBusy() || workers.watch->IsBusy();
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
    // The batch of the pass, or of a refresh the stop cut short; never one the view did not
    // begin (the catalogue dialog's).
    EndAnyBatch();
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
    // Only the watch writes the catalogue here; on the UI thread the pass does the building.
    const uint64_t batch = context != nullptr ? BeginBatch() : 0;
    auto finish = [this, batch](int result) {
        EndBatch(batch);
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

    // New items and the changed files' information are read off the list: reading a file and
    // asking the catalogue take time, and no catalogue call is made under the list's lock
    // (the UI thread may hold the catalogue's lock while it paints, which takes the list's).
    CThumbnailList::Items added;
    for (const auto& [path, isFolder] : diff.added) {
        if (stopped()) return finish(2);
        added.push_back(CThumbnailList::MakeItem(path, isFolder));
    }
    std::vector<std::unique_ptr<CThumbnail>> changed;
    for (const auto& path : diff.changed) {
        if (stopped()) return finish(2);
        changed.push_back(std::make_unique<CThumbnail>(path, false));
        (void)changed.back()->LoadInfo();  // false only says the catalogue had no row
    }
    // ...and the list changes on the UI thread.
    auto apply = [this, &diff, &added] {
        std::set<std::string> inAlbum;
        if (m_pBrowser) {
            for (const auto& path : diff.vanished)
                if (m_pBrowser->IsInCurrentAlbum(path)) inAlbum.insert(path);
        }
        std::vector<std::string> albumPaths;
        bool selectionLost = false;
        {
            auto lock = m_pThumbnails->Hold();
            for (const auto& path : diff.vanished) {
                if (Item item = m_pThumbnails->Find(path)) {
                    if (inAlbum.count(path)) albumPaths.push_back(path);
                    selectionLost = selectionLost || item->m_selected;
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
        // A selected picture deleted on disk leaves the selection: the preview and the status
        // line must not go on showing it.
        if (selectionLost && m_pBrowser) m_pBrowser->OnSelectionChanged();
        // The status line counts the items the refresh took in or out; its size pane waits
        // while a pass shows its progress there.
        else if (m_pBrowser && (!diff.vanished.empty() || !added.empty()))
            m_pBrowser->UpdateStatus(!m_bThumbnailsRunning);
    };
    // The information read above replaces the item's; rebuild says the item waits for a new
    // thumbnail.
    auto takeInfo = [this](const CThumbnail& read, bool rebuild) -> Item {
        auto lock = m_pThumbnails->Hold();
        if (IsStopRequested()) return nullptr;
        Item item = m_pThumbnails->Find(read.m_path);
        if (!item) return nullptr;
        item->m_info = read.m_info;
        item->m_fileSize = read.m_fileSize;
        if (rebuild) {
            item->m_ready = false;
            item->m_problem = false;
        }
        return item;
    };

    if (context == nullptr) {
        // On the UI thread nothing is built: the changed items wait for the pass, which builds
        // them with the new ones off this thread.
        apply();
        bool rebuild = false;
        for (const auto& read : changed) {
            const bool picture =
                read->m_kind == CThumbnail::kImage || read->m_kind == CThumbnail::kVideo;
            if (takeInfo(*read, picture) && picture) rebuild = true;
        }
        for (const auto& item : added) rebuild = rebuild || !item->m_ready;
        if (m_pBrowser) {
            for (const auto& read : changed)
                if (m_pBrowser->IsInCurrentAlbum(read->m_path))
                    m_pBrowser->RefreshAlbumItem(read->m_path);
        }
        if (rebuild) StartThumbnailThread();
        return 1;
    }

    if (!context->Call(apply)) return finish(2);
    for (const auto& item : added) {
        if (stopped()) return finish(2);
        if (!item->m_ready) LoadThumbnail(item->m_path, nullptr, false);
    }
    for (const auto& read : changed) {
        if (stopped()) return finish(2);
        if (!takeInfo(*read, false)) continue;
        const std::string path = read->m_path;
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
    return GetFileName(WithoutTrailingSeparator(path));
}

std::string CImageView::GetItemPath(const CThumbnail& item) const
{
    if (item.IsParentItem()) return WithoutTrailingSeparator(GetParentFolder(GetFolder()));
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

void CImageView::MarkDropPlace(const QPoint& point, const std::string& folder)
{
    // The item under the cursor shows where the drag is, whatever the drop would do there.
    (void)folder;
    SetDropTarget(GetItemPathAt(point));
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
        const std::string bare = WithoutTrailingSeparator(folder);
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
    if (item->m_kind == CThumbnail::kImage || (movie && IsPlayMoviesOn())) {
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
    // A file of an offline volume is not on this computer: there is nothing to hand over.
    if (IsVolumeKey(item->m_path)) return;
    // Anything else goes to the desktop's handler for its type; it is never run itself, even
    // when it is an executable file.
    if (!platform::SpawnProgram("xdg-open", {item->m_path}, false, true).started)
        ShowMessageText(m_pBrowser->Window(), FormatResString(IDS_OPEN_NO_HANDLER, item->m_path),
                        MB_ICONEXCLAMATION, MB_OK);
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

    // The open-with place: where ID_BROWSER_OPEN_WITH stands in the resource, found once.
    static int s_openWithPosition = -1;
    int index = 0;
    QAction* before = nullptr;
    for (QAction* action : popup->actions()) {
        if (MenuItemCommand(action) == ID_BROWSER_OPEN_WITH || action->objectName() == "openWith") {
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
        addCommand(tools, nullptr, text(IDS_MOVIE_PLAY), ID_EDITOR_FIRST);
        addCommand(tools, nullptr, text(IDS_MOVIE_EXTRACT_FRAMES), ID_EDITOR_FIRST + 1);
        addCommand(tools, nullptr, text(IDS_MOVIE_EXTRACT_FRAME), ID_EDITOR_FIRST + 2);
        tools->addSeparator();
        addCommand(tools, nullptr, text(IDS_MOVIE_CUT) + "...", ID_EDITOR_FIRST + 3);
        addCommand(tools, nullptr, text(IDS_MOVIE_JOIN) + "...", ID_EDITOR_FIRST + 4);
        SetMenuImages(tools);
        popup->insertMenu(before, tools);
    } else {
        // External editors are not configurable yet: the entry opens the editor choice.
        m_pBrowser->SetOpenWithKind(allImages ? 1 : 0);
        QAction* action = addCommand(popup, before, text(IDS_OPEN_WITH) + (allImages ? "..." : ""),
                                     ID_BROWSER_OPEN_WITH);
        action->setObjectName("openWith");
    }

    // The album submenu: its first entry, then the albums.
    for (QAction* action : popup->actions()) {
        QMenu* sub = action->menu();
        if (sub == nullptr || sub->actions().isEmpty() ||
            MenuItemCommand(sub->actions().front()) != ID_ALBUM_ADD_SELECTION)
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
                       ID_ALBUM_ADD_TO_FIRST + int(i));
        if (titles.size() > size_t(kMaxAlbumEntries))
            addCommand(sub, nullptr, text(IDS_MORE_ALBUMS), ID_ALBUM_ADD_TO_CHOSEN);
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
    const std::string text = GetFileName(WithoutTrailingSeparator(item->m_path));
    IImageBrowser* browser = m_pBrowser;
    // The bytes of the name that the edit leaves as they were stay as they are, whether text or
    // not.
    m_pEdit = CInPlaceEdit::Start(window, rect, style, EditableName(text),
                                  [browser, text](const QString& name) {
                                      browser->OnRenameTyped(EditedNameBytes(text, name));
                                  });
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

std::vector<std::string> CImageView::DragPaths() const
{
    if (!m_pBrowser) return {};
    std::vector<std::string> selected = m_pBrowser->GetSelectedFiles();
    // The parent item is no file of the folder: a selection holding it drags nothing.
    for (const auto& path : selected)
        if (path == kParentItemPath) return {};
    return selected;
}

std::unique_ptr<QMimeData> CImageView::CreateDragData() const
{
    return CreateFileDragData(DragPaths());
}

void CImageView::BeginDrag()
{
    QWidget* window = Window();
    if (!window) return;
    const QPixmap image = m_dragImage.isNull() ? QPixmap() : QPixmap::fromImage(m_dragImage);
    const Qt::DropAction result = StartFileDrag(
        window, DragPaths(), image, Qt::CopyAction | Qt::MoveAction, m_dragHotSpot, Qt::CopyAction);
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
