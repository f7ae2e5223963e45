// The album window's filling and the worker that loads the real thumbnails of the current album.
//
// Filling the window must not keep the user waiting, so entries whose picture is not at hand go
// in with a one-pixel placeholder and their refreshed flag cleared; the worker then takes the
// first entry not yet refreshed, loads its thumbnail off the UI thread and hands it to the UI
// thread, which puts it into the window and marks the entry, until none is left.
//
// The worker never walks the album while the UI thread changes it: it holds the album lock only
// while it picks an entry (reading the current album afresh each time), and the entry is marked
// on the UI thread, under the same lock, only when it is still listed. It holds nothing while it
// loads or waits for the UI thread.
#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "framework/PathRules.h"
#include "framework/ResourceUi.h"
#include "framework/Worker.h"
#include "main/browser/ui/AlbumCtrl.h"
#include "main/browser/ThumbnailList.h"
#include "main/browser/ui/AlbumWnd.h"
#include "main/browser/ui/BrowserAlbums.h"
#include "main/catalogue/CatalogueAccess.h"
#include "resources/TextIds.h"
#include "main/core/ui/WaitCursor.h"

namespace {

// Exit codes of a refresh run.
constexpr int kRefreshDone = 0;
constexpr int kRefreshStopped = 1;
// The longest a stop waits for the worker; a later end is left to the worker itself.
constexpr int kAlbumRefreshStopWaitMs = 2000;

// The entry of exactly path (file names are case-sensitive).
AlbumImageList::iterator AlbumRefreshFindEntry(AlbumImageList& album, const std::string& path)
{
    return std::find_if(album.begin(), album.end(),
                        [&path](const AlbumImage& entry) { return SamePath(entry.path, path); });
}

// Test hooks (set on the UI thread before a run is scheduled, called on the worker).
std::function<void()> g_beforeLoadHook;
std::function<void()> g_afterLastEntryHook;

// A picture of one pixel in the lists' background colour: it holds an entry's place until its
// thumbnail is loaded.
QImage MakePlaceholder(const QWidget* window)
{
    QImage placeholder(1, 1, QImage::Format_RGB888);
    placeholder.fill(window ? window->palette().color(QPalette::Base)
                            : QApplication::palette().color(QPalette::Base));
    return placeholder;
}

}  // namespace

bool CBrowserAlbums::AddAlbumWindowItem(const std::string& path, bool defer, int position)
{
    // The grid marks the pictures of the current album.
    m_host.RedrawItemsOfPath(path);
    if (!m_pAlbumWnd) return false;

    // The shown folder may hold the picture's thumbnail already.
    QImage found;
    {
        CThumbnailList& items = m_host.Thumbnails();
        const CThumbnailList::Lock lock = items.Hold();
        if (const CThumbnailList::Item item = items.Find(path)) found = item->m_picture;
    }

    const bool placeholder = (defer && found.isNull()) || !m_pAlbumWnd->IsIconView();
    QImage picture = placeholder ? MakePlaceholder(m_pAlbumWnd) : found;
    if (placeholder) {
        const std::lock_guard lock(m_albumLock);
        if (m_pCurrentAlbum) {
            const auto entry = AlbumRefreshFindEntry(*m_pCurrentAlbum, path);
            if (entry != m_pCurrentAlbum->end()) entry->refreshed = false;
        }
    }

    // No picture at all: the album list loads the thumbnail itself.
    const bool taken =
        m_pAlbumWnd->SetThumbnail(path, picture.isNull() ? nullptr : &picture, position);
    if (!taken) {
        const std::lock_guard lock(m_albumLock);
        if (m_pCurrentAlbum) {
            const auto entry = AlbumRefreshFindEntry(*m_pCurrentAlbum, path);
            if (entry != m_pCurrentAlbum->end()) m_pCurrentAlbum->erase(entry);
        }
    }
    return taken;
}

void CBrowserAlbums::RefreshAlbumItem(const std::string& path)
{
    if (m_pAlbumWnd) (void)m_pAlbumWnd->AddFile(path, nullptr);
}

void CBrowserAlbums::RefreshAlbum(bool threaded)
{
    StopAlbumRefresh();
    if (m_pAlbumWnd) m_pAlbumWnd->RemoveAll();
    SetAlbumTitle(m_strCurrentAlbum);
    if (!m_pAlbumWnd) return;
    const CWaitCursor wait;

    if (threaded) m_pAlbumWnd->SetRedraw(false);
    // A copy: an entry the window refuses leaves the album on the way.
    std::vector<std::string> paths;
    {
        const std::lock_guard lock(m_albumLock);
        if (m_pCurrentAlbum)
            for (const AlbumImage& entry : *m_pCurrentAlbum) paths.push_back(entry.path);
    }
    for (const std::string& path : paths) (void)AddAlbumWindowItem(path, threaded, -1);

    if (threaded) {
        m_pAlbumWnd->SetRedraw(true);
        m_pAlbumWnd->update();
        if (!paths.empty() && m_pAlbumWnd->IsIconView()) StartAlbumRefresh();
    }
}

void CBrowserAlbums::StartAlbumRefresh()
{
    StopAlbumRefresh();
    if (!m_pAlbumWnd || !m_pAlbumWnd->List()) return;
    if (!m_refreshWorker) m_refreshWorker = std::make_unique<CWorker>(1);

    // The list lives as long as the browser, whose destruction ends the worker first.
    CAlbumCtrl* list = m_pAlbumWnd->List();
    // Read here on the UI thread: the worker never reads the widget's members.
    const int size = list->ThumbnailSize();
    auto exitCode = std::make_shared<std::atomic<int>>(-1);
    m_refreshExitCode = exitCode;
    uint64_t run = 0;
    {
        // Looking from now on: a run queued behind one that is winding down counts too.
        const std::lock_guard lock(m_albumLock);
        run = ++m_refreshRuns;
        m_refreshScanningRun = run;
    }
    const std::function<void()> beforeLoad = g_beforeLoadHook;
    const std::function<void()> afterLastEntry = g_afterLastEntryHook;
    m_refreshWorker->Schedule(m_host.Window(), [this, list, size, run, exitCode, beforeLoad,
                                                afterLastEntry](CWorker::CJobContext& context) {
        // The rows the catalogue writes while thumbnails are built are committed together.
        CThumbnailDatabase* catalogue = GetThumbnailDatabase();
        if (catalogue) catalogue->SetAutoCommit(false);

        int code = kRefreshDone;
        for (;;) {
            if (context.IsCancelled()) {
                code = kRefreshStopped;
                break;
            }
            // The current album is read afresh for every entry: it may have been changed,
            // replaced or dropped meanwhile.
            std::string path;
            {
                const std::lock_guard lock(m_albumLock);
                const auto entry =
                    m_pCurrentAlbum
                        ? std::find_if(m_pCurrentAlbum->begin(), m_pCurrentAlbum->end(),
                                       [](const AlbumImage& each) { return !each.refreshed; })
                        : AlbumImageList::iterator();
                if (!m_pCurrentAlbum || entry == m_pCurrentAlbum->end()) {
                    // No longer looking, in the same locked step: an entry given a placeholder
                    // after this starts a run of its own.
                    if (m_refreshScanningRun == run) m_refreshScanningRun = 0;
                    break;
                }
                path = entry->path;
            }

            if (beforeLoad) beforeLoad();
            const QImage picture = list->LoadThumbnail(path, size);

            const bool delivered = context.Call([this, list, &path, &picture] {
                bool listed = false;
                {
                    const std::lock_guard lock(m_albumLock);
                    listed = m_pCurrentAlbum && AlbumRefreshFindEntry(*m_pCurrentAlbum, path) !=
                                                    m_pCurrentAlbum->end();
                }
                // An entry that left the album meanwhile is neither shown nor marked.
                if (!listed) return;
                if (m_pAlbumWnd && m_pAlbumWnd->List() == list && list->FindItem(path) >= 0)
                    // A picture that could not be loaded: the list shows its "not available"
                    // mark.
                    (void)m_pAlbumWnd->AddFile(path, picture.isNull() ? nullptr : &picture);
                // Marked even when the window does not show it, so the run moves on.
                const std::lock_guard lock(m_albumLock);
                if (!m_pCurrentAlbum) return;
                const auto entry = AlbumRefreshFindEntry(*m_pCurrentAlbum, path);
                if (entry != m_pCurrentAlbum->end()) entry->refreshed = true;
            });
            if (!delivered) {
                code = kRefreshStopped;
                break;
            }
        }
        if (code != kRefreshDone) {
            // A run that stopped early looks no more either.
            const std::lock_guard lock(m_albumLock);
            if (m_refreshScanningRun == run) m_refreshScanningRun = 0;
        } else if (afterLastEntry) {
            afterLastEntry();
        }

        if (catalogue) catalogue->SetAutoCommit(true);
        exitCode->store(code);
    });
}

void CBrowserAlbums::StopAlbumRefresh()
{
    if (!m_refreshWorker || !m_refreshWorker->IsBusy()) return;
    const CWaitCursor wait;
    m_refreshWorker->Cancel();
    {
        // A cancelled run looks for nothing more (a queued one is dropped).
        const std::lock_guard lock(m_albumLock);
        m_refreshScanningRun = 0;
    }
    // The wait keeps the UI thread's events flowing. A run still busy afterwards stops at its
    // next check: its calls to this thread are dropped from now on.
    if (!m_refreshWorker->Wait(kAlbumRefreshStopWaitMs)) return;
    // A run dropped before it began counts as stopped too.
    int notEnded = -1;
    if (m_refreshExitCode)
        (void)m_refreshExitCode->compare_exchange_strong(notEnded, kRefreshStopped);
}

void CBrowserAlbums::EndAlbumRefreshForGood()
{
    if (!m_refreshWorker) return;
    // No wait with an event loop here: the browser is being destroyed and queued callbacks
    // must not reach it. The worker's destructor cancels the run, lets a call to this thread
    // go at once and joins the thread.
    m_refreshWorker->Cancel();
    m_refreshWorker.reset();
    const std::lock_guard lock(m_albumLock);
    m_refreshScanningRun = 0;
}

bool CBrowserAlbums::IsAlbumRefreshRunning() const
{
    return m_refreshWorker && m_refreshWorker->IsBusy();
}

bool CBrowserAlbums::IsAlbumRefreshScanning() const
{
    const std::lock_guard lock(m_albumLock);
    return m_refreshScanningRun != 0;
}

void CBrowserAlbums::SetAlbumRefreshHooks(std::function<void()> beforeLoad,
                                          std::function<void()> afterLastEntry)
{
    g_beforeLoadHook = std::move(beforeLoad);
    g_afterLastEntryHook = std::move(afterLastEntry);
}

int CBrowserAlbums::AlbumRefreshExitCode() const
{
    return m_refreshExitCode ? m_refreshExitCode->load() : -1;
}

void CBrowserAlbums::SetAlbumTitle(const std::string& title)
{
    QString caption = ResText(IDS_BROWSER_ALBUM_BAR);
    if (title != WorkspaceAlbumName)
        caption += QStringLiteral(" - ") + QString::fromStdString(title);
    m_host.SetAlbumBarCaption(caption);
}
