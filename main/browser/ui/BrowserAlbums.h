// The browser's albums: the current album and the stored ones, the album file and its periodic
// save, the album window's filling and refresh worker, and the album commands. The browser
// window keeps one of these and hands it the album window and list once its bars exist.
#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "main/catalogue/AlbumStore.h"
#include "resources/CommandIds.h"

class CAlbumWnd;
class CBrowserCommandTable;
class CBrowserAlbums;
class CListAlbum;
class CqvSerializer;
class CThumbnailList;
class CWorker;
class QWidget;

// The title of the working album.
inline constexpr const char* WorkspaceAlbumName = "__workspace__";

// The timer of the periodic album save and its period.
inline constexpr int kAlbumSaveTimerId = 8645;
inline constexpr int kAlbumSaveMilliseconds = 5000;

// The guard of a batch command that works on the current album. When the album is empty it
// offers to fill it from the browser's selection of pictures for that one command, and empties
// it again when the guard ends.
class CCheckAlbum
{
public:
    explicit CCheckAlbum(CBrowserAlbums& albums);
    virtual ~CCheckAlbum();
    CCheckAlbum(const CCheckAlbum&) = delete;
    CCheckAlbum& operator=(const CCheckAlbum&) = delete;

    // The command may go on.
    bool IsOk() const { return m_bOk; }
    // The guard filled the album from the selection and empties it when it ends.
    bool IsFilled() const { return m_bFilled; }

private:
    CBrowserAlbums& m_albums;
    bool m_bOk = false;
    bool m_bFilled = false;
};

// Picks the target folder of the album's copy and move commands, starting at folder; on a pick
// folder becomes the chosen one and the result is true. The folder dialog unless replaced;
// an empty function restores it.
using AlbumFolderPicker = std::function<bool(std::string& folder, QWidget* owner)>;
void SetAlbumFolderPicker(AlbumFolderPicker picker);

// Whether an album entry may be copied, moved or deleted: the album file is outside data, so
// only an absolute path of an existing regular file (not a folder, nor a link to one) with a
// picture or movie extension qualifies.
bool IsSafeAlbumFile(const std::string& path);

// What the albums need of the browser window.
class IBrowserAlbumsHost
{
public:
    virtual ~IBrowserAlbumsHost() = default;
    // The owner of the album dialogs and messages, and of the periodic save.
    virtual QWidget* Window() = 0;
    // The shown items: the selection that goes into an album, and thumbnails at hand.
    virtual CThumbnailList& Thumbnails() = 0;
    virtual std::vector<std::string> GetSelectedFiles() const = 0;
    virtual bool IsImageSelection(bool single, bool allowOffline) const = 0;
    // Pictures, movies or folders are selected (what may go into an album).
    virtual bool IsAlbumSelection(bool single, bool allowOffline) const = 0;
    virtual bool IsParentItemSelected() const = 0;
    virtual std::string GetCurrentFolder() const = 0;
    // The folder of the last folder context menu.
    virtual std::string ContextFolder() const = 0;
    // The view redraws its items of path (their album mark changed).
    virtual void RedrawItemsOfPath(const std::string& path) = 0;
    // The album bar (nothing before the set-up): shown or hidden, and its caption.
    virtual void ShowAlbumBar(bool show) = 0;
    virtual void SetAlbumBarCaption(const QString& caption) = 0;
    // Runs a command as from the menu (the album window's keys).
    virtual void RunCommand(int command) = 0;
};

// The current album is one of the stored albums or the working album, which is written to the
// album file only while it is current and has entries. Every operation runs on the UI thread;
// changes to the current album's list are made under AlbumLock(), which the refresh worker
// takes while it picks an entry and marks it refreshed.
class CBrowserAlbums
{
public:
    explicit CBrowserAlbums(IBrowserAlbumsHost& host);
    ~CBrowserAlbums();
    CBrowserAlbums(const CBrowserAlbums&) = delete;
    CBrowserAlbums& operator=(const CBrowserAlbums&) = delete;

    // The settings the albums keep: the current album's title, the album window's icon view
    // and the automatic album bar.
    void BindSettings(CqvSerializer& settings);
    // Reads the album file and makes the saved current album current (construction).
    void Load();
    // The album window and the album list in their bars (either may be null).
    void SetWindows(CAlbumWnd* window, CListAlbum* list);
    // Set-up: the windows' filling, the album list's choice and the periodic save.
    void SetUp();
    // Closing (destroying: the browser goes for good): stops the refresh worker and the
    // periodic save and writes the albums when they changed.
    void Close(bool destroying);
    // Puts the album commands with their enable and check rules into the browser's table.
    void Register(CBrowserCommandTable& table);
    // Runs an album command; false when the command is not one of them.
    bool Run(int command);
    IBrowserAlbumsHost& Host() const { return m_host; }
    // Whether the album window shows icons (how the browser builds it).
    bool WantsIconView() const { return m_bAlbumThumbnails; }

    bool IsInCurrentAlbum(const std::string& path) const;
    bool IsAlbumEmpty() const;
    // album null: the current album. Adds a picture or movie not yet in the album: position -1
    // appends, otherwise before (after when after is set) the entry at position. True only when
    // it went into the current album and the album window took it.
    bool AddToAlbum(AlbumImageList* album, const std::string& path, int position = -1,
                    bool after = false);
    void RemoveFromAlbum(const std::vector<std::string>& paths);
    // The album window's new order of the current album's entries.
    void SetAlbumFiles(const std::vector<std::string>& paths);
    void ClearAlbum();
    // title empty: the current album.
    void AddSelectionToAlbum(const std::string& title);
    void AddFolderToAlbum(AlbumImageList* album, const std::string& folder, bool recursive);
    void RemoveFolderFromAlbum(const std::string& folder);
    // After a tool wrote new files: each source of the current album is replaced by its
    // output at the same place.
    void ReplaceInAlbum(const std::map<std::string, std::string>& outputs);
    void SelectAlbum(const std::string& title, bool refill);
    void NewAlbum();
    bool SaveAlbumAs();
    void DeleteAlbum();
    void ClearCurrentAlbum();
    // When the working album is current and has entries, offers to save it first; false when
    // the user cancelled.
    bool AskSaveWorkspace(uint32_t textId);
    // The files a batch command works on: the album window's selection or the whole album
    // (asking when only some are selected). False, files empty, when the user cancelled.
    bool GetAlbumFilesForCommand(std::vector<std::string>& files);
    // The same, an empty album filled from the selection for this one command; use is not
    // called when the user says no.
    void WithAlbumFiles(const std::function<void(const std::vector<std::string>&)>& use);
    std::vector<std::string> CurrentAlbumPaths() const;
    std::vector<std::string> GetAlbumTitles() const { return m_albums.GetTitles(); }
    bool HasAlbum(const std::string& title) const { return m_albums.Contains(title); }
    bool RemoveStoredAlbum(const std::string& title);
    bool CreateAlbum(const std::string& title);
    int AddFilesToCurrentAlbum(const std::vector<std::string>& paths);
    void FillAlbumList();
    void ShowAlbumBarIfAutomatic();
    // Writes "lumbra.albums" when the albums differ from what was written last (the 5-second
    // timer and closing).
    void SaveAlbumsIfChanged();

    CAlbumWnd* AlbumWnd() const { return m_pAlbumWnd; }
    CListAlbum* AlbumList() const { return m_albumList; }
    CAlbumStore& Store() { return m_albums; }
    const std::string& CurrentAlbumTitle() const { return m_strCurrentAlbum; }
    // The current album's entries (null: no current album). UI thread.
    const AlbumImageList* CurrentAlbum() const { return m_pCurrentAlbum; }
    std::recursive_mutex& AlbumLock() const { return m_albumLock; }

    // --- the album window's filling and refresh worker ---
    bool AddAlbumWindowItem(const std::string& path, bool defer, int position);
    void RefreshAlbumItem(const std::string& path);
    void RefreshAlbum(bool threaded);
    // Starts the worker that loads the thumbnails of the entries not yet refreshed.
    void StartAlbumRefresh();
    void StopAlbumRefresh();
    bool IsAlbumRefreshRunning() const;
    // A refresh run is queued or still looking for entries not yet refreshed, so an entry
    // given a placeholder now will be found by it. Read under AlbumLock(): a run stops looking
    // in the same locked step in which it finds no entry left.
    bool IsAlbumRefreshScanning() const;
    // Test hooks called on the refresh worker: before each thumbnail is loaded, and after a
    // run found no entry left (before it ends). Empty functions remove them.
    static void SetAlbumRefreshHooks(std::function<void()> beforeLoad,
                                     std::function<void()> afterLastEntry);
    // How the last refresh run ended: 0 every entry done, 1 stopped (a run dropped before it
    // began included); -1 while it runs or waits to run, and before the first run.
    int AlbumRefreshExitCode() const;
    // The album bar's caption for the album of that title.
    void SetAlbumTitle(const std::string& title);

private:
    // No current album for a moment; the view drops the album marks of its paths.
    void DetachCurrentAlbum();
    // Ends the refresh worker without waiting in an event loop (the browser is going).
    void EndAlbumRefreshForGood();
    // Starts the refresh of entries that got placeholders unless a run still looks for them.
    void StartRefreshOfPlaceholders();
    // Adds the selection to the stored album of that title (the current one by its command).
    void AddSelectionToTitled(const std::string& title);
    // After a move or delete: the entries whose files are gone leave the album, and a named
    // album left empty gives way to the working album.
    void DropVanished(const std::vector<std::string>& files);
    // The album window's selection (nothing without the window).
    std::vector<std::string> WindowSelection() const;

    IBrowserAlbumsHost& m_host;
    std::string m_strCurrentAlbum = WorkspaceAlbumName;
    bool m_bAlbumThumbnails = true;
    bool m_bAutomaticAlbum = true;
    CAlbumStore m_albums;
    CAlbumStore m_savedAlbums;
    AlbumImageList m_workspace;
    AlbumImageList* m_pCurrentAlbum = nullptr;
    std::string m_strAlbumsFile;
    // The album file as the user is told of it (also while m_strAlbumsFile is cleared because
    // saving is off for the session), and whether that was told.
    std::string m_albumsFileShown;
    bool m_bAlbumSavingOffTold = false;
    CAlbumWnd* m_pAlbumWnd = nullptr;
    CListAlbum* m_albumList = nullptr;
    mutable std::recursive_mutex m_albumLock;
    std::unique_ptr<CWorker> m_refreshWorker;
    // The exit code of the run last started; each run holds its own.
    std::shared_ptr<std::atomic<int>> m_refreshExitCode;
    // The run that still looks for entries (0: none); under m_albumLock.
    uint64_t m_refreshScanningRun = 0;
    uint64_t m_refreshRuns = 0;
    // Children of the window that call back here: they go with the albums.
    QPointer<QTimer> m_albumSaveTimer;
    QPointer<QObject> m_eventFilter;
};
