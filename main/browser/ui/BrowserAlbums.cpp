// The browser's albums and the album commands: adding and removing files, opening, saving,
// deleting and emptying albums, the files a batch command works on, and copying, moving,
// deleting and commenting the album's files. The album file is read at the browser's
// construction and written by the periodic save.
#include "main/browser/ui/BrowserAlbums.h"

#include <QApplication>
#include <QEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QTimer>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "framework/DialogHelpers.h"
#include "framework/PathRules.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "framework/StringUtils.h"
#include "framework/SystemUtils.h"
#include "framework/Worker.h"
#include "framework/QvSerializer.h"
#include "main/browser/BrowserOptions.h"
#include "main/browser/SelectionTests.h"
#include "main/browser/ThumbnailList.h"
#include "main/browser/ui/AlbumWnd.h"
#include "main/browser/ui/BrowserCommandTable.h"
#include "main/core/AppLinks.h"
#include "framework/Option.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/SelectAlbumDlg.h"
#include "main/core/ui/Unavailable.h"
#include "main/core/ui/WaitCursor.h"
#include "platform/AtomicFile.h"
#include "resources/TextIds.h"

namespace {

// The remembered choice between the album window's selection and the whole album.
constexpr int kRememberAlbumSelection = static_cast<int>(IDS_ALBUM_SELECTION_QUESTION);
// The information before comments go to selected entries only has a memory of its own: an OK
// remembered under the choice above would read as "the selection" for every batch command.
constexpr int kRememberCommentSelected = static_cast<int>(IDS_ALBUM_COMMENT_SELECTED);

AlbumFolderPicker& FolderPicker()
{
    static AlbumFolderPicker picker;
    return picker;
}

bool PickFolder(std::string& folder, QWidget* owner)
{
    if (const AlbumFolderPicker& picker = FolderPicker()) return picker(folder, owner);
    return BrowseForFolder(folder, owner);
}

bool IsWorkspaceTitle(const std::string& title) { return EqualsNoCase(title, WorkspaceAlbumName); }

// The index of the entry of exactly path, or -1: file names are case-sensitive, so "/x/A.jpg"
// and "/x/a.jpg" are two files.
int FindEntry(const AlbumImageList& list, const std::string& path)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (SamePath(list[i].path, path)) return static_cast<int>(i);
    return -1;
}

std::vector<std::string> PathsOf(const AlbumImageList* list)
{
    std::vector<std::string> paths;
    if (!list) return paths;
    paths.reserve(list->size());
    for (const AlbumImage& entry : *list) paths.push_back(entry.path);
    return paths;
}

bool IsFolder(const std::string& path)
{
    struct stat status
    {
    };
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Nothing is left at the path: not a file, not a folder, not even a dangling link. Any other
// answer (no rights to look, an I/O error) counts as still there.
bool IsGone(const std::string& path)
{
    struct stat status
    {
    };
    return ::lstat(path.c_str(), &status) != 0 && errno == ENOENT;
}

// Splits the album's files into those a file operation may touch and those it must leave
// alone; the second are shown to the user. False when none is left.
bool KeepSafeFiles(std::vector<std::string>& files, QWidget* owner)
{
    std::vector<std::string> safe;
    std::string skipped;
    for (const std::string& path : files) {
        if (IsSafeAlbumFile(path))
            safe.push_back(path);
        else
            skipped += "\n" + path;
    }
    if (!skipped.empty())
        ShowMessageText(owner, FormatResString(IDS_ALBUM_ENTRIES_SKIPPED, skipped),
                        MB_ICONEXCLAMATION, MB_OK);
    files = std::move(safe);
    return !files.empty();
}

// A free name "<path>.unreadable-<n>" beside the file.
std::string SetAsideName(const std::string& path)
{
    for (int n = 1;; ++n) {
        const std::string candidate = path + ".unreadable-" + std::to_string(n);
        struct stat status
        {
        };
        if (::lstat(candidate.c_str(), &status) != 0) return candidate;
    }
}

// The browser registered as the process's album catalogue, so that every album picker offers
// the real albums.
class BrowserAlbumSource : public IAlbumSource
{
public:
    std::vector<std::string> AlbumNames() const override
    {
        return m_browser ? m_browser->GetAlbumTitles() : std::vector<std::string>();
    }
    bool CreateAlbum(const std::string& name) override
    {
        if (!m_browser || !m_browser->CreateAlbum(name)) return false;
        // The album list shows the new album at once.
        m_browser->FillAlbumList();
        return true;
    }

    CBrowserAlbums* m_browser = nullptr;
};

BrowserAlbumSource g_albumSource;

// The save failure was shown; it is shown again only after a save succeeded.
bool g_bSaveFailureShown = false;

// While a folder or a selection goes into the album, entries whose thumbnail is not at hand get
// placeholders that the refresh worker fills afterwards, so that adding many pictures does not
// keep the user waiting.
int g_nDeferredAdds = 0;

class CDeferAlbumAdds
{
public:
    CDeferAlbumAdds() { ++g_nDeferredAdds; }
    ~CDeferAlbumAdds() { --g_nDeferredAdds; }
    CDeferAlbumAdds(const CDeferAlbumAdds&) = delete;
    CDeferAlbumAdds& operator=(const CDeferAlbumAdds&) = delete;
    // The outermost batch of adds.
    static bool Outermost() { return g_nDeferredAdds == 1; }
};

// Routes the album window's keys and restarts the periodic save when the browser is shown
// again after a close stopped it.
class AlbumEventFilter : public QObject
{
public:
    AlbumEventFilter(IBrowserAlbumsHost& host, const CBrowserAlbums& albums, QTimer* saveTimer)
        : QObject(host.Window()),
          m_host(host),
          m_window(host.Window()),
          m_albums(albums),
          m_saveTimer(saveTimer)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window) {
            if (event->type() == QEvent::Show && !m_saveTimer->isActive()) m_saveTimer->start();
            return false;
        }
        if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Delete (NumLock off) comes with the keypad flag and is the same key.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        const bool removeKey =
            (key->key() == Qt::Key_Delete && modifiers == Qt::NoModifier) ||
            (key->key() == Qt::Key_Slash && key->modifiers() == Qt::KeypadModifier);
        const CAlbumWnd* window = m_albums.AlbumWnd();
        if (!removeKey || !window || !window->isVisible()) return false;
        // The album window takes these keys before the frame's Delete command sees them.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        m_host.RunCommand(ID_ALBUM_REMOVE_WINDOW_SELECTION);
        return true;
    }

private:
    IBrowserAlbumsHost& m_host;
    const QObject* m_window;
    const CBrowserAlbums& m_albums;
    QTimer* m_saveTimer;
};

}  // namespace

void SetAlbumFolderPicker(AlbumFolderPicker picker) { FolderPicker() = std::move(picker); }

bool IsSafeAlbumFile(const std::string& path)
{
    if (path.empty() || path.front() != '/') return false;
    // stat follows a link: a link to a folder is a folder here.
    struct stat status
    {
    };
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    return IsImageOrVideoFile(path);
}

// --- the guard of the batch commands ---

CCheckAlbum::CCheckAlbum(CBrowserAlbums& albums) : m_albums(albums)
{
    m_bOk = !m_albums.IsAlbumEmpty();
    if (m_bOk) return;
    if (!m_albums.Host().IsImageSelection(false, false)) {
        ShowMessage(m_albums.Host().Window(), IDS_ALBUM_EMPTY_NO_SELECTION, MB_ICONEXCLAMATION,
                    MB_OK);
        return;
    }
    if (ShowMessage(m_albums.Host().Window(), IDS_ALBUM_USE_SELECTION, MB_ICONQUESTION, MB_YESNO,
                    static_cast<int>(IDS_ALBUM_USE_SELECTION), true) != IDYES)
        return;
    m_albums.AddSelectionToAlbum(std::string());
    m_bFilled = true;
    m_bOk = !m_albums.IsAlbumEmpty();
}

CCheckAlbum::~CCheckAlbum()
{
    if (m_bFilled) m_albums.ClearAlbum();
}

// --- construction and set-up ---

CBrowserAlbums::CBrowserAlbums(IBrowserAlbumsHost& host) : m_host(host) {}

CBrowserAlbums::~CBrowserAlbums()
{
    // The worker's runs read the albums: they end before the albums go.
    EndAlbumRefreshForGood();
    delete m_eventFilter;
    delete m_albumSaveTimer;
    if (g_albumSource.m_browser == this) {
        g_albumSource.m_browser = nullptr;
        if (GetAlbumSource() == &g_albumSource) SetAlbumSource(nullptr);
    }
}

void CBrowserAlbums::BindSettings(CqvSerializer& settings)
{
    settings.BindString(kBrowserSection, "Current Album", &m_strCurrentAlbum, WorkspaceAlbumName);
    Bind(settings, BrowserWindowOptions::kAlbumThumbnails, &m_bAlbumThumbnails);
    Bind(settings, BrowserOptions::kAutomaticAlbum, &m_bAutomaticAlbum);
}

void CBrowserAlbums::SetWindows(CAlbumWnd* window, CListAlbum* list)
{
    m_pAlbumWnd = window;
    m_albumList = list;
}

// Starts the refresh worker for entries that got placeholders, unless a run is still looking
// for entries (it scans the album afresh for every entry, so it finds them too). A run that has
// found none left is ending and would miss them: a new run starts.
void CBrowserAlbums::StartRefreshOfPlaceholders()
{
    if (!m_pAlbumWnd || !m_pAlbumWnd->IsIconView()) return;
    bool waiting = false;
    {
        std::lock_guard lock(m_albumLock);
        if (IsAlbumRefreshScanning()) return;
        if (m_pCurrentAlbum)
            waiting = std::any_of(m_pCurrentAlbum->begin(), m_pCurrentAlbum->end(),
                                  [](const AlbumImage& entry) { return !entry.refreshed; });
    }
    if (waiting) StartAlbumRefresh();
}

void CBrowserAlbums::Load()
{
    if (m_strCurrentAlbum.empty()) m_strCurrentAlbum = WorkspaceAlbumName;
    m_strAlbumsFile = GetAlbumsFilePath();
    // Without a data folder there is no place for the albums (never a relative path).
    if (m_strAlbumsFile.empty() || m_strAlbumsFile.front() != '/') m_strAlbumsFile.clear();
    m_bAlbumSavingOffTold = false;
    m_albumsFileShown = m_strAlbumsFile.empty() ? GetAlbumsFilePath() : m_strAlbumsFile;
    const AlbumLoadResult loaded =
        m_strAlbumsFile.empty() ? AlbumLoadResult::Missing : m_albums.LoadFile(m_strAlbumsFile);
    if (loaded == AlbumLoadResult::Malformed) {
        // A file that was read but holds no albums is kept aside rather than overwritten by
        // the next save.
        // An album list kept as a link: the file it names goes aside beside itself, and the
        // link stays to name the list that the next save makes there.
        std::string real;
        if (!platform::FinalLinkName(m_strAlbumsFile, real)) real = m_strAlbumsFile;
        const std::string aside = SetAsideName(real);
        if (::rename(real.c_str(), aside.c_str()) == 0) {
            // Told once the browser's construction is over.
            const std::string text =
                FormatResString(IDS_ALBUM_FILE_SET_ASIDE, m_strAlbumsFile, aside);
            QTimer::singleShot(0, m_host.Window(), [this, text] {
                ShowMessageText(m_host.Window(), text, MB_ICONEXCLAMATION, MB_OK);
            });
        } else {
            // Neither readable nor movable: the albums are not written over it (the first
            // change says so).
            m_strAlbumsFile.clear();
        }
    } else if (loaded == AlbumLoadResult::ReadError) {
        // The user's albums may well be in the file (a passing I/O error, rights): it stays as
        // it is and nothing is written over it in this session.
        const std::string text = FormatResString(IDS_ALBUM_FILE_READ_ERROR, m_strAlbumsFile);
        m_strAlbumsFile.clear();
        m_bAlbumSavingOffTold = true;
        QTimer::singleShot(0, m_host.Window(), [this, text] {
            ShowMessageText(m_host.Window(), text, MB_ICONEXCLAMATION, MB_OK);
        });
    }

    // Only the album of exactly the working album's title is the working album; an album whose
    // title differs in case is a normal album of the user.
    const auto stored = m_albums.Albums().find(WorkspaceAlbumName);
    const bool workspaceInFile = stored != m_albums.Albums().end();
    AlbumImageList* saved = nullptr;
    if (!workspaceInFile && m_strCurrentAlbum != WorkspaceAlbumName &&
        m_albums.Lookup(m_strCurrentAlbum, saved)) {
        m_pCurrentAlbum = saved;
    } else {
        // A working album left in the file (the last run ended with it current) comes back.
        if (workspaceInFile) m_workspace = stored->second;
        m_pCurrentAlbum = &m_workspace;
        (void)m_albums.RemoveExact(WorkspaceAlbumName);
        m_strCurrentAlbum = WorkspaceAlbumName;
    }
    // Without the working album, so that a working album with entries is written at the first
    // save.
    m_savedAlbums = m_albums;

    g_albumSource.m_browser = this;
    SetAlbumSource(&g_albumSource);
}

void CBrowserAlbums::SetUp()
{
    if (!m_albumSaveTimer) {
        // The timer is also the context of the connections below: they end with it.
        m_albumSaveTimer = new QTimer(m_host.Window());
        m_albumSaveTimer->setObjectName(QString::number(kAlbumSaveTimerId));
        m_albumSaveTimer->setInterval(kAlbumSaveMilliseconds);
        QObject::connect(m_albumSaveTimer, &QTimer::timeout, m_albumSaveTimer,
                         [this] { SaveAlbumsIfChanged(); });
        if (m_albumList) {
            m_albumList->setSelectionMode(QAbstractItemView::SingleSelection);
            QObject::connect(
                m_albumList, &QListWidget::itemSelectionChanged, m_albumSaveTimer, [this] {
                    const QList<QListWidgetItem*> chosen = m_albumList->selectedItems();
                    if (chosen.isEmpty()) return;
                    const std::string title = chosen.front()->text().toStdString();
                    if (title != m_strCurrentAlbum) SelectAlbum(title, false);
                });
        }
        auto* filter = new AlbumEventFilter(m_host, *this, m_albumSaveTimer);
        m_eventFilter = filter;
        m_host.Window()->installEventFilter(filter);
        if (m_pAlbumWnd) {
            m_pAlbumWnd->installEventFilter(filter);
            for (QWidget* child : m_pAlbumWnd->findChildren<QWidget*>())
                child->installEventFilter(filter);
        }
    }
    RefreshAlbum(true);
    FillAlbumList();
    m_albumSaveTimer->start();
}

void CBrowserAlbums::Close(bool destroying)
{
    // A destructor must not run an event loop: queued callbacks would meet a half-destroyed
    // browser.
    if (destroying)
        EndAlbumRefreshForGood();
    else
        StopAlbumRefresh();
    if (m_albumSaveTimer) m_albumSaveTimer->stop();
    SaveAlbumsIfChanged();
    if (m_pAlbumWnd) m_bAlbumThumbnails = m_pAlbumWnd->IsIconView();
    if (destroying && g_albumSource.m_browser == this) {
        g_albumSource.m_browser = nullptr;
        if (GetAlbumSource() == &g_albumSource) SetAlbumSource(nullptr);
    }
}

// --- album helpers ---

bool CBrowserAlbums::IsInCurrentAlbum(const std::string& path) const
{
    return m_pCurrentAlbum && FindEntry(*m_pCurrentAlbum, path) >= 0;
}

bool CBrowserAlbums::IsAlbumEmpty() const { return !m_pCurrentAlbum || m_pCurrentAlbum->empty(); }

bool CBrowserAlbums::RemoveStoredAlbum(const std::string& title)
{
    std::vector<std::string> paths;
    bool removed = false;
    {
        std::lock_guard lock(m_albumLock);
        AlbumImageList* list = nullptr;
        if (!m_albums.Lookup(title, list)) return false;
        // The current album cannot stay pointing into a list that goes.
        if (list == m_pCurrentAlbum) {
            paths = PathsOf(m_pCurrentAlbum);
            m_pCurrentAlbum = nullptr;
        }
        removed = m_albums.Remove(title);
    }
    if (!paths.empty() && m_pAlbumWnd) m_pAlbumWnd->RemoveAll();
    for (const std::string& path : paths) m_host.RedrawItemsOfPath(path);
    return removed;
}

bool CBrowserAlbums::CreateAlbum(const std::string& title)
{
    // The working album's title is never a stored album's: the save would take it for the
    // working album.
    if (title.empty() || IsWorkspaceTitle(title)) return false;
    std::lock_guard lock(m_albumLock);
    return m_albums.Add(AlbumImageList(), title);
}

int CBrowserAlbums::AddFilesToCurrentAlbum(const std::vector<std::string>& paths)
{
    if (!m_pCurrentAlbum) return 0;
    int added = 0;
    {
        // Placeholders now, the thumbnails from one refresh run afterwards.
        const CDeferAlbumAdds defer;
        for (const std::string& path : paths) {
            const size_t before = m_pCurrentAlbum ? m_pCurrentAlbum->size() : 0;
            (void)AddToAlbum(nullptr, path, -1);
            if (m_pCurrentAlbum && m_pCurrentAlbum->size() > before) ++added;
        }
        if (CDeferAlbumAdds::Outermost()) StartRefreshOfPlaceholders();
    }
    ShowAlbumBarIfAutomatic();
    return added;
}

void CBrowserAlbums::FillAlbumList()
{
    if (!m_albumList) return;
    const QSignalBlocker quiet(m_albumList);
    m_albumList->clear();
    for (const std::string& title : m_albums.GetTitles()) {
        auto* item = new QListWidgetItem(QString::fromStdString(title), m_albumList);
        if (m_pCurrentAlbum != &m_workspace && EqualsNoCase(title, m_strCurrentAlbum)) {
            item->setSelected(true);
            m_albumList->setCurrentItem(item);
        }
    }
}

void CBrowserAlbums::ShowAlbumBarIfAutomatic()
{
    if (m_bAutomaticAlbum) m_host.ShowAlbumBar(!IsAlbumEmpty());
}

void CBrowserAlbums::SaveAlbumsIfChanged()
{
    std::lock_guard lock(m_albumLock);
    // The working album is in the store only while it is written; only the album of exactly
    // its title goes in and out (a user's album titled in another case stays).
    const bool withWorkspace = m_pCurrentAlbum == &m_workspace && !m_workspace.empty();
    if (withWorkspace) {
        (void)m_albums.RemoveExact(WorkspaceAlbumName);
        (void)m_albums.AddExact(m_workspace, WorkspaceAlbumName);
    }
    if (m_albums != m_savedAlbums && m_strAlbumsFile.empty()) {
        if (!m_bAlbumSavingOffTold) {
            // Changes that cannot be written are not dropped silently.
            m_bAlbumSavingOffTold = true;
            QTimer::singleShot(0, m_host.Window(), [this, file = m_albumsFileShown] {
                ShowMessageText(m_host.Window(), FormatResString(IDS_ALBUM_SAVING_OFF, file),
                                MB_ICONEXCLAMATION, MB_OK);
            });
        }
    } else if (m_albums != m_savedAlbums) {
        int error = 0;
        if (m_albums.Save(m_strAlbumsFile, &error)) {
            m_savedAlbums = m_albums;
            g_bSaveFailureShown = false;
        } else if (!g_bSaveFailureShown) {
            g_bSaveFailureShown = true;
            // Shown without the lock: the box runs an event loop. The cause is put into words
            // now, while it is the failure's.
            QTimer::singleShot(
                0, m_host.Window(),
                [this, file = m_strAlbumsFile, reason = std::string(std::strerror(error))] {
                    ShowMessageText(m_host.Window(),
                                    FormatResString(IDS_ALBUM_SAVE_FAILED, file, reason),
                                    MB_ICONEXCLAMATION, MB_OK);
                });
        }
    }
    if (withWorkspace) (void)m_albums.RemoveExact(WorkspaceAlbumName);
}

// --- changing the current album ---

bool CBrowserAlbums::AddToAlbum(AlbumImageList* album, const std::string& path, int position,
                                bool after)
{
    AlbumImageList* list = album ? album : m_pCurrentAlbum;
    if (!list || !IsImageOrVideoFile(path) || FindEntry(*list, path) >= 0) return false;
    const int size = static_cast<int>(list->size());
    if (position != -1 && (position < 0 || position >= size)) return false;
    int at = position == -1 ? size : position + (after ? 1 : 0);
    {
        std::lock_guard lock(m_albumLock);
        list->insert(list->begin() + at, AlbumImage{path, true});
    }
    if (list != m_pCurrentAlbum || !m_pAlbumWnd) return false;
    return AddAlbumWindowItem(path, g_nDeferredAdds > 0, at == size ? -1 : at);
}

void CBrowserAlbums::RemoveFromAlbum(const std::vector<std::string>& paths)
{
    for (const std::string& path : paths) {
        std::string entry;
        {
            std::lock_guard lock(m_albumLock);
            const int index = m_pCurrentAlbum ? FindEntry(*m_pCurrentAlbum, path) : -1;
            if (index >= 0) {
                entry = (*m_pCurrentAlbum)[size_t(index)].path;
                m_pCurrentAlbum->erase(m_pCurrentAlbum->begin() + index);
            }
        }
        if (entry.empty()) {
            // A folder that is no entry itself stands for every file below it.
            if (IsFolder(path)) RemoveFolderFromAlbum(path);
            continue;
        }
        if (m_pAlbumWnd) m_pAlbumWnd->RemoveFile(entry);
        m_host.RedrawItemsOfPath(entry);
    }
}

void CBrowserAlbums::SetAlbumFiles(const std::vector<std::string>& paths)
{
    if (!m_pCurrentAlbum || PathsOf(m_pCurrentAlbum) == paths) return;
    std::lock_guard lock(m_albumLock);
    AlbumImageList list;
    list.reserve(paths.size());
    for (const std::string& path : paths) {
        if (FindEntry(list, path) >= 0) continue;
        // An entry keeps whether its thumbnail is loaded.
        const int old = FindEntry(*m_pCurrentAlbum, path);
        list.push_back({path, old >= 0 ? (*m_pCurrentAlbum)[size_t(old)].refreshed : true});
    }
    *m_pCurrentAlbum = std::move(list);
}

void CBrowserAlbums::ClearAlbum()
{
    StopAlbumRefresh();
    std::vector<std::string> paths;
    {
        std::lock_guard lock(m_albumLock);
        paths = PathsOf(m_pCurrentAlbum);
        if (m_pCurrentAlbum) m_pCurrentAlbum->clear();
    }
    for (const std::string& path : paths) m_host.RedrawItemsOfPath(path);
    if (m_pAlbumWnd) m_pAlbumWnd->RemoveAll();
}

void CBrowserAlbums::AddSelectionToAlbum(const std::string& title)
{
    AlbumImageList* album = m_pCurrentAlbum;
    if (!title.empty() && !m_albums.Lookup(title, album)) return;
    if (!album) return;
    const CDeferAlbumAdds defer;
    // The selected items with their kind, read under the item list's lock.
    std::vector<std::pair<std::string, bool>> selected;
    {
        const CThumbnailList::Lock hold = m_host.Thumbnails().Hold();
        for (const CThumbnailList::Item& item : m_host.Thumbnails().ItemsLocked())
            if (item->m_selected && !item->IsParentItem())
                selected.emplace_back(item->m_path, item->IsFolder());
    }
    for (const auto& [path, folder] : selected) {
        if (folder)
            AddFolderToAlbum(album, path, false);
        else
            AddToAlbum(album, path, -1);
    }
    if (album == m_pCurrentAlbum && CDeferAlbumAdds::Outermost()) StartRefreshOfPlaceholders();
}

void CBrowserAlbums::AddFolderToAlbum(AlbumImageList* album, const std::string& folder,
                                      bool recursive)
{
    if (!album) album = m_pCurrentAlbum;
    if (!album || folder.empty()) return;
    const CDeferAlbumAdds defer;
    {
        const CWaitCursor wait;
        std::vector<std::string> files;
        // What could be listed is added even when the listing stopped part-way.
        (void)ListFiles(folder, files, recursive, "*.*");
        for (const std::string& path : files)
            if (IsImageOrVideoFile(path)) AddToAlbum(album, path, -1);
    }
    if (album != m_pCurrentAlbum) return;
    if (CDeferAlbumAdds::Outermost()) StartRefreshOfPlaceholders();
    ShowAlbumBarIfAutomatic();
}

void CBrowserAlbums::RemoveFolderFromAlbum(const std::string& folder)
{
    if (folder.empty()) return;
    const CWaitCursor wait;
    std::vector<std::string> files;
    // A folder that could not be listed in full removes nothing: its entries are not known to
    // be gone.
    if (!ListFiles(folder, files, true, "*.*")) return;
    RemoveFromAlbum(files);
}

void CBrowserAlbums::ReplaceInAlbum(const std::map<std::string, std::string>& outputs)
{
    if (m_pAlbumWnd) m_pAlbumWnd->SetRedraw(false);
    for (const auto& [source, output] : outputs) {
        if (SamePath(source, output) || !m_pCurrentAlbum) continue;
        const int index = FindEntry(*m_pCurrentAlbum, source);
        if (index < 0) continue;
        AddToAlbum(nullptr, output, index, false);
        RemoveFromAlbum({source});
    }
    if (m_pAlbumWnd) {
        m_pAlbumWnd->SetRedraw(true);
        m_pAlbumWnd->update();
    }
}

// --- choosing, saving and deleting albums ---

// Leaves no current album for a moment (a switch or a removal follows) and lets the view take
// the album marks off the paths that were in it.
void CBrowserAlbums::DetachCurrentAlbum()
{
    std::vector<std::string> paths;
    {
        std::lock_guard lock(m_albumLock);
        paths = PathsOf(m_pCurrentAlbum);
        m_pCurrentAlbum = nullptr;
    }
    for (const std::string& path : paths) m_host.RedrawItemsOfPath(path);
}

void CBrowserAlbums::SelectAlbum(const std::string& title, bool refill)
{
    const CWaitCursor wait;
    StopAlbumRefresh();
    DetachCurrentAlbum();
    {
        std::lock_guard lock(m_albumLock);
        AlbumImageList* list = nullptr;
        // Exactly the working album's title: a stored album titled in another case (kept from
        // an older file) is the user's own and opens as such.
        const bool workspace = title == WorkspaceAlbumName;
        if (workspace)
            m_pCurrentAlbum = &m_workspace;
        else if (m_albums.Lookup(title, list))
            m_pCurrentAlbum = list;
        m_strCurrentAlbum = title;
    }
    RefreshAlbum(true);
    if (refill) FillAlbumList();
}

void CBrowserAlbums::NewAlbum()
{
    if (!AskSaveWorkspace(IDS_ALBUM_SAVE_WORKSPACE)) return;
    StopAlbumRefresh();
    DetachCurrentAlbum();
    {
        std::lock_guard lock(m_albumLock);
        m_workspace.clear();
        m_pCurrentAlbum = &m_workspace;
        m_strCurrentAlbum = WorkspaceAlbumName;
    }
    if (m_pAlbumWnd) m_pAlbumWnd->RemoveAll();
    RefreshAlbum(false);
    FillAlbumList();
}

bool CBrowserAlbums::AskSaveWorkspace(uint32_t textId)
{
    if (m_pCurrentAlbum != &m_workspace || m_workspace.empty()) return true;
    const int remember = static_cast<int>(textId);
    switch (ShowMessage(m_host.Window(), textId, MB_ICONQUESTION, MB_YESNOCANCEL, remember, true)) {
        case IDYES:
            return SaveAlbumAs();
        case IDNO:
            return true;
        default:
            // A remembered Cancel serves once: the next time asks again.
            ClumMessageBox::ForgetAnswer(remember);
            return false;
    }
}

bool CBrowserAlbums::SaveAlbumAs()
{
    bool ok = false;
    const QString typed =
        QInputDialog::getText(m_host.Window(), ResText(IDS_ALBUM_NAME_PROMPT),
                              ResText(IDS_ALBUM_NAME_LABEL), QLineEdit::Normal, QString(), &ok);
    const std::string name = typed.trimmed().toStdString();
    if (!ok || name.empty() || IsWorkspaceTitle(name)) return false;
    if (HasAlbum(name)) {
        if (ShowMessage(m_host.Window(), IDS_ALBUM_REPLACE_EXISTING, MB_ICONEXCLAMATION,
                        MB_YESNO) != IDYES)
            return false;
    }
    {
        std::lock_guard lock(m_albumLock);
        // Copied first: the current album may be the very album that is replaced.
        const AlbumImageList entries = m_pCurrentAlbum ? *m_pCurrentAlbum : AlbumImageList();
        AlbumImageList* existing = nullptr;
        if (m_albums.Lookup(name, existing)) {
            if (existing == m_pCurrentAlbum) m_pCurrentAlbum = nullptr;
            (void)m_albums.Remove(name);
        }
        if (!m_albums.Add(entries, name)) return false;
        AlbumImageList* stored = nullptr;
        (void)m_albums.Lookup(name, stored);
        m_pCurrentAlbum = stored;
        m_strCurrentAlbum = name;
    }
    SetAlbumTitle(m_strCurrentAlbum);
    FillAlbumList();
    return true;
}

void CBrowserAlbums::DeleteAlbum()
{
    if (m_pCurrentAlbum == &m_workspace) return;
    const std::string title = m_strCurrentAlbum;
    if (ShowMessageText(m_host.Window(), FormatResString(IDS_ALBUM_DELETE_QUESTION, title),
                        MB_ICONEXCLAMATION, MB_YESNO,
                        static_cast<int>(IDS_ALBUM_DELETE_QUESTION)) != IDYES)
        return;
    StopAlbumRefresh();
    DetachCurrentAlbum();
    {
        std::lock_guard lock(m_albumLock);
        (void)m_albums.Remove(title);
    }
    // Asks nothing: the working album is not current.
    NewAlbum();
    FillAlbumList();
}

void CBrowserAlbums::ClearCurrentAlbum()
{
    if (m_pCurrentAlbum != &m_workspace &&
        ShowMessageText(
            m_host.Window(), FormatResString(IDS_ALBUM_CLEAR_QUESTION, m_strCurrentAlbum),
            MB_ICONEXCLAMATION, MB_YESNO, static_cast<int>(IDS_ALBUM_CLEAR_QUESTION)) != IDYES)
        return;
    ClearAlbum();
}

// The guard may fill an empty album from the selection for this one command; the files are the
// album window's selection or the whole album as the user chooses. Nothing starts when either
// says no.
void CBrowserAlbums::WithAlbumFiles(const std::function<void(const std::vector<std::string>&)>& use)
{
    CCheckAlbum guard(*this);
    if (!guard.IsOk()) return;
    std::vector<std::string> files;
    if (!GetAlbumFilesForCommand(files)) return;
    use(files);
}

std::vector<std::string> CBrowserAlbums::CurrentAlbumPaths() const
{
    return PathsOf(m_pCurrentAlbum);
}

bool CBrowserAlbums::GetAlbumFilesForCommand(std::vector<std::string>& files)
{
    files.clear();
    const std::vector<std::string> all = PathsOf(m_pCurrentAlbum);
    const std::vector<std::string> selected = WindowSelection();
    if (selected.empty() || selected.size() >= all.size()) {
        files = selected.empty() ? all : selected;
        return true;
    }
    (void)ClumMessageBox::Shared();
    int choice = ClumMessageBox::GetRememberedAnswer(kRememberAlbumSelection);
    if (choice != AlbumChoiceSelection && choice != AlbumChoiceWholeAlbum) {
        CAlbumSelectionDlg dialog(m_host.Window());
        dialog.exec();
        choice = dialog.Choice();
        if (dialog.Remember() && choice != AlbumChoiceCancel)
            ClumMessageBox::SetRememberedAnswer(kRememberAlbumSelection, choice);
    }
    if (choice == AlbumChoiceCancel) return false;
    files = choice == AlbumChoiceWholeAlbum ? all : selected;
    return true;
}

// --- commands ---

void CBrowserAlbums::AddSelectionToTitled(const std::string& title)
{
    if (m_pCurrentAlbum != &m_workspace && EqualsNoCase(title, m_strCurrentAlbum)) {
        Run(ID_ALBUM_ADD_SELECTION);
        return;
    }
    AddSelectionToAlbum(title);
}

void CBrowserAlbums::DropVanished(const std::vector<std::string>& files)
{
    std::vector<std::string> gone;
    for (const std::string& path : files)
        if (IsGone(path)) gone.push_back(path);
    RemoveFromAlbum(gone);
    if (m_pCurrentAlbum && m_pCurrentAlbum->empty() && m_pCurrentAlbum != &m_workspace) {
        StopAlbumRefresh();
        {
            std::lock_guard lock(m_albumLock);
            (void)m_albums.Remove(m_strCurrentAlbum);
            m_workspace.clear();
            m_pCurrentAlbum = &m_workspace;
            m_strCurrentAlbum = WorkspaceAlbumName;
        }
        SetAlbumTitle(m_strCurrentAlbum);
        if (m_pAlbumWnd) m_pAlbumWnd->RemoveAll();
    }
    FillAlbumList();
}

std::vector<std::string> CBrowserAlbums::WindowSelection() const
{
    return m_pAlbumWnd ? m_pAlbumWnd->GetSelectedImages() : std::vector<std::string>();
}

bool CBrowserAlbums::Run(int command)
{
    const bool shift = QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier);
    switch (command) {
        case ID_ALBUM_ADD_SELECTION:
            AddSelectionToAlbum(std::string());
            ShowAlbumBarIfAutomatic();
            return true;
        case ID_ALBUM_REMOVE_SELECTION:
            RemoveFromAlbum(m_host.GetSelectedFiles());
            return true;
        case ID_ALBUM_EMPTY:
            ClearCurrentAlbum();
            return true;
        case ID_ALBUM_REMOVE_WINDOW_SELECTION:
            RemoveFromAlbum(WindowSelection());
            return true;
        case ID_ALBUM_ADD_FOLDER:
        case ID_ALBUM_ADD_FOLDER_RECURSIVE:
            AddFolderToAlbum(nullptr, m_host.ContextFolder(),
                             command == ID_ALBUM_ADD_FOLDER_RECURSIVE);
            return true;
        case ID_ALBUM_REMOVE_FOLDER:
            RemoveFolderFromAlbum(m_host.ContextFolder());
            return true;
        case ID_ALBUM_OPEN: {
            if (!AskSaveWorkspace(IDS_ALBUM_SAVE_WORKSPACE)) return true;
            std::vector<std::string> titles = GetAlbumTitles();
            CSelectAlbumDlg dialog(m_host.Window(), titles, false);
            if (dialog.exec() == QDialog::Accepted && !dialog.Albums().empty())
                SelectAlbum(dialog.Albums().front(), true);
            return true;
        }
        case ID_ALBUM_SAVE_AS:
            (void)SaveAlbumAs();
            return true;
        case ID_ALBUM_NEW:
            NewAlbum();
            return true;
        case ID_ALBUM_DELETE_ALBUM:
            DeleteAlbum();
            return true;
        case ID_ALBUM_ADD_TO_CHOSEN: {
            std::vector<std::string> titles = GetAlbumTitles();
            CSelectAlbumDlg dialog(m_host.Window(), titles, false);
            if (dialog.exec() == QDialog::Accepted && !dialog.Albums().empty())
                AddSelectionToTitled(dialog.Albums().front());
            return true;
        }
        case ID_ALBUM_DELETE_ALBUMS: {
            std::vector<std::string> titles = GetAlbumTitles();
            CSelectAlbumDlg dialog(m_host.Window(), titles, true);
            if (dialog.exec() != QDialog::Accepted) return true;
            bool currentRemoved = false;
            std::vector<std::string> paths;
            {
                std::lock_guard lock(m_albumLock);
                for (const std::string& title : dialog.Albums()) {
                    AlbumImageList* list = nullptr;
                    if (m_albums.Lookup(title, list) && list == m_pCurrentAlbum) {
                        currentRemoved = true;
                        paths = PathsOf(m_pCurrentAlbum);
                        m_pCurrentAlbum = nullptr;
                    }
                    (void)m_albums.Remove(title);
                }
            }
            if (currentRemoved) {
                StopAlbumRefresh();
                for (const std::string& path : paths) m_host.RedrawItemsOfPath(path);
                NewAlbum();
            }
            FillAlbumList();
            return true;
        }
        case ID_ALBUM_COPY_FILES: {
            std::vector<std::string> files;
            if (!GetAlbumFilesForCommand(files) || files.empty()) return true;
            std::string target = m_host.GetCurrentFolder();
            if (!PickFolder(target, m_host.Window())) return true;
            if (!KeepSafeFiles(files, m_host.Window())) return true;
            (void)ShellFileOperation(FO_COPY, files, target, 0, m_host.Window());
            return true;
        }
        case ID_ALBUM_MOVE_FILES: {
            std::vector<std::string> files;
            if (!GetAlbumFilesForCommand(files) || files.empty()) return true;
            if (ShowMessage(m_host.Window(), IDS_ALBUM_MOVE_FILES, MB_ICONEXCLAMATION, MB_YESNO,
                            static_cast<int>(IDS_ALBUM_MOVE_FILES)) != IDYES)
                return true;
            std::string target = m_host.GetCurrentFolder();
            if (!PickFolder(target, m_host.Window())) return true;
            if (!KeepSafeFiles(files, m_host.Window())) return true;
            // Files that could not be moved stay in the album: only vanished ones leave it.
            (void)ShellFileOperation(FO_MOVE, files, target, 0, m_host.Window());
            DropVanished(files);
            return true;
        }
        case ID_ALBUM_DELETE_FILES: {
            std::vector<std::string> files;
            if (!GetAlbumFilesForCommand(files) || files.empty()) return true;
            if (ShowMessage(m_host.Window(), IDS_ALBUM_DELETE_FILES, MB_ICONEXCLAMATION, MB_YESNO,
                            static_cast<int>(IDS_ALBUM_DELETE_FILES)) != IDYES)
                return true;
            if (!KeepSafeFiles(files, m_host.Window())) return true;
            std::map<std::string, std::string> pairs;
            for (const std::string& path : files) pairs.emplace(path, std::string());
            // Into the trash, or for good when Shift was held as the command started.
            (void)ShellFileOperationPairs(FO_DELETE, pairs,
                                          FOF_NOCONFIRMATION | (shift ? 0u : FOF_ALLOWUNDO),
                                          m_host.Window());
            DropVanished(files);
            return true;
        }
        case ID_ALBUM_COMMENT: {
            if (IsAlbumEmpty()) return true;
            std::vector<std::string> files = PathsOf(m_pCurrentAlbum);
            const std::vector<std::string> selected = WindowSelection();
            std::string start = files.front();
            if (selected.size() >= 2) {
                // Several entries: one comment for all of them, with no current file; the note
                // says so when they are not the whole album.
                if (selected.size() < files.size())
                    ShowMessage(m_host.Window(), IDS_ALBUM_COMMENT_SELECTED, MB_ICONEXCLAMATION,
                                MB_OK, kRememberCommentSelected);
                files = selected;
                start.clear();
            } else if (selected.size() == 1) {
                start = selected.front();
            }
            const AppLinks& links = GetAppLinks();
            if (links.editComments)
                links.editComments(m_host.Window(), files, start);
            else
                ShowUnavailable(LoadResString(IDS_ALBUM_COMMENT_FEATURE), m_host.Window());
            return true;
        }
        case ID_ALBUM_SORT_NAME:
        case ID_ALBUM_SORT_DATE:
        case ID_ALBUM_SORT_DATE_DESCENDING:
        case ID_ALBUM_SORT_NAME_DESCENDING: {
            static const std::map<int, int> modes = {{ID_ALBUM_SORT_NAME, 0},
                                                     {ID_ALBUM_SORT_NAME_DESCENDING, 1},
                                                     {ID_ALBUM_SORT_DATE, 2},
                                                     {ID_ALBUM_SORT_DATE_DESCENDING, 3}};
            int mode = modes.at(command);
            // Shift turns the ascending orders round.
            if (shift && (mode == 0 || mode == 2)) ++mode;
            if (m_pAlbumWnd) m_pAlbumWnd->SortAlbum(mode);
            return true;
        }
        case ID_ALBUM_SELECT_ALL:
            if (m_pAlbumWnd) m_pAlbumWnd->SelectAll();
            return true;
        case ID_ALBUM_TOGGLE_VIEW:
            if (!m_pAlbumWnd) return true;
            StopAlbumRefresh();
            m_pAlbumWnd->ToggleView();
            if (m_pAlbumWnd->IsIconView()) StartAlbumRefresh();
            return true;
        default:
            if (command >= ID_ALBUM_ADD_TO_FIRST && command <= ID_ALBUM_ADD_TO_LAST) {
                const std::vector<std::string> titles = GetAlbumTitles();
                const size_t index = size_t(command - ID_ALBUM_ADD_TO_FIRST);
                if (index < titles.size()) AddSelectionToTitled(titles[index]);
                return true;
            }
            return false;
    }
}

void CBrowserAlbums::Register(CBrowserCommandTable& table)
{
    const auto run = [this](int command) { (void)Run(command); };
    const auto selection = [this](int) { return m_host.IsAlbumSelection(false, false); };
    const auto hasEntries = [this](int) { return !IsAlbumEmpty(); };
    const auto contextFolder = [this](int) { return !m_host.ContextFolder().empty(); };
    const auto hasStored = [this](int) { return !m_albums.Empty(); };

    for (int command : {ID_ALBUM_ADD_SELECTION, ID_ALBUM_ADD_TO_CHOSEN})
        table.Add(command, {run, selection, {}});
    table.Add(ID_ALBUM_ADD_TO_FIRST, ID_ALBUM_ADD_TO_LAST, {run, selection, {}});
    for (int command :
         {ID_ALBUM_EMPTY, ID_ALBUM_COPY_FILES, ID_ALBUM_DELETE_FILES, ID_ALBUM_MOVE_FILES,
          ID_ALBUM_SELECT_ALL, ID_ALBUM_COMMENT, ID_ALBUM_SORT_NAME, ID_ALBUM_SORT_DATE,
          ID_ALBUM_SORT_DATE_DESCENDING, ID_ALBUM_SORT_NAME_DESCENDING})
        table.Add(command, {run, hasEntries, {}});
    for (int command : {ID_ALBUM_ADD_FOLDER, ID_ALBUM_ADD_FOLDER_RECURSIVE, ID_ALBUM_REMOVE_FOLDER})
        table.Add(command, {run, contextFolder, {}});
    for (int command : {ID_ALBUM_OPEN, ID_ALBUM_DELETE_ALBUMS})
        table.Add(command, {run, hasStored, {}});
    for (int command : {ID_ALBUM_SAVE_AS, ID_ALBUM_NEW}) table.Add(command, {run, {}, {}});
    table.Add(ID_ALBUM_REMOVE_WINDOW_SELECTION,
              {run, [this](int) { return !WindowSelection().empty(); }, {}});
    table.Add(ID_ALBUM_DELETE_ALBUM,
              {run, [this](int) { return m_pCurrentAlbum != &m_workspace; }, {}});
    table.Add(ID_ALBUM_TOGGLE_VIEW,
              {run, {}, [this](int) { return m_pAlbumWnd && m_pAlbumWnd->IsIconView() ? 1 : 0; }});
    // A selected folder, or a selected file of the album; never with "..".
    table.Add(ID_ALBUM_REMOVE_SELECTION,
              {run,
               [this](int) {
                   if (m_host.IsParentItemSelected()) return false;
                   CThumbnailList& items = m_host.Thumbnails();
                   const CThumbnailList::Lock hold = items.Hold();
                   for (const CThumbnailList::Item& item : items.ItemsLocked())
                       if (item->m_selected && (item->IsFolder() || IsInCurrentAlbum(item->m_path)))
                           return true;
                   return false;
               },
               {}});
}
