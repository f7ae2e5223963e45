// The catalogue "lumbra.db": one row per picture the browser has shown, with a small JPEG
// thumbnail and the picture's properties, keyed by volume key so that pictures on removed
// media stay findable. One object serves every thread; each operation runs under its lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "main/catalogue/CppSQLite.h"
#include "main/catalogue/ThumbnailInfo.h"

class CThumbnailDatabase;

// Holds the catalogue's lock for one operation, labelled with the operation's name.
class CDatabaseLocker
{
public:
    CDatabaseLocker(CThumbnailDatabase* database, const std::string& name);
    virtual ~CDatabaseLocker();
    CDatabaseLocker(const CDatabaseLocker&) = delete;
    CDatabaseLocker& operator=(const CDatabaseLocker&) = delete;

private:
    CThumbnailDatabase* m_database;
    std::string m_name;
};

// What the upgrade of an old catalogue keeps (the user's answer to the convert question).
enum class MigrateChoice
{
    AllRows = 0,
    OfflineRows = 1,  // the initial answer
    Nothing = 2,
    Cancelled = 3,  // the question was closed (Cancel, Escape, the close box): no conversion
};

// How the rebuilds reach the user interface; every hook may be empty. The upgrade asks which
// rows to keep (no hook: the offline rows), shows a status while it copies and lets waiting
// window messages run after each copied row.
struct CCatalogueRebuildHooks
{
    std::function<MigrateChoice()> askMigrateChoice;
    std::function<void()> beginStatus;
    std::function<void()> pumpMessages;
    std::function<void()> endStatus;
};

// What Open found at the catalogue's path, so that the user can be told.
struct CCatalogueOpenResult
{
    enum Outcome
    {
        Opened,        // a catalogue of this version (an older one upgraded)
        Created,       // there was none, or an empty file: a new catalogue was made
        KeptAside,     // it could not be read (damaged, no catalogue, a failed upgrade): it was
                       // moved to asidePath and a new catalogue made in its place
        Newer,         // written by a newer version: left as it is, and the catalogue stays closed
        NotConverted,  // an older version's whose conversion the user cancelled: left as it
                       // is, and the catalogue stays closed until a later start converts it
        Locked,        // another program held it locked for the whole busy time-out; closed
        Failed,        // it could not be opened or made (error, reason); closed
    };
    Outcome outcome = Failed;
    std::string path;
    // Where an unreadable file went (also set when no new catalogue could be made after it);
    // for Opened, where the older catalogue was kept whole when its conversion dropped entries.
    std::string asidePath;
    int error = 0;       // SQLite's code for Locked and Failed
    std::string reason;  // the system's reason (strerror) where there is one, else SQLite's
    // KeptAside because the user stopped the upgrade of an older catalogue: the old file is
    // whole at asidePath.
    bool upgradeStopped = false;
    // KeptAside because the user chose to keep nothing of an older catalogue.
    bool upgradeDeclined = false;

    bool IsOpen() const { return outcome == Opened || outcome == Created || outcome == KeptAside; }
};

// A free name beside path for a new catalogue file made in its place ("<name>_tmp<ext>", with
// more "_tmp" while taken): neither the name nor the journal, log or index SQLite keeps beside
// it is taken by anything, a link included, since SQLite would write through a link there.
// Empty when no name is free or the folder cannot be read.
std::string FreeCatalogueTemporaryPath(const std::string& path);

class CThumbnailDatabase : public CppSQLiteDB
{
public:
    // Told of a write that failed: the catalogue's path, SQLite's code and the reason.
    using WriteFailureHandler =
        std::function<void(const std::string& path, int error, const std::string& reason)>;

    CThumbnailDatabase();
    ~CThumbnailDatabase() override;

    // Opens the catalogue at path, upgrading a version-1 file. A file that cannot be read (a
    // damaged file, a file that is no catalogue, a failed upgrade) is moved aside as
    // "<path>.unreadable-<n>" ("<path>.not-converted-<n>" for an older catalogue whose upgrade
    // the user declined or stopped) and a new catalogue is made in its place; a catalogue of a
    // newer version, one that stays locked and one that cannot be opened for another reason (no
    // rights, a full disk) are left alone and the object stays closed (empty path). No
    // transaction is left open: reads always see what other connections committed. Without
    // waitForLocks a catalogue that another program holds locked is found Locked at once.
    CCatalogueOpenResult Open(const std::string& path, bool waitForLocks = true);
    // Takes over the other object's open catalogue (opened elsewhere, say on another thread),
    // closing its own first. The other object is closed.
    void Adopt(CThumbnailDatabase& other);
    // Commits what is written and closes.
    void Close();
    // Commits the write transaction while automatic commit is on, or when it has held the
    // file's write lock for long (SetMaxWriteHold), so that another program that writes the
    // catalogue waits only briefly. A failed commit undoes the transaction and is reported;
    // false then.
    bool Flush();
    // How long a write transaction may hold the file before Flush commits it while automatic
    // commit is off: two seconds unless set (a test that counts commits sets it longer, as a
    // slow machine would otherwise add commits of its own).
    void SetMaxWriteHold(std::chrono::milliseconds hold) { m_maxWriteHold = hold; }
    // Off: the writes from now on collect in one transaction (begun at the first of them).
    // On: commits them. True, for on, when everything written since automatic commit went off
    // reached the file (no commit failed and no transaction was lost on the way).
    bool SetAutoCommit(bool on);
    // How many write operations so far were undone after they had succeeded, because their
    // transaction was lost (a full disk undoes it whole) or failed to commit. A bulk job
    // subtracts the growth from the rows it counts as written.
    int64_t GetLostWrites() const { return m_lostWrites.load(); }
    // The handler is called once per opening of the catalogue, for the first write that fails
    // (any thread, under the catalogue's lock: it must not wait for another thread).
    void SetWriteFailureHandler(WriteFailureHandler handler);
    std::string GetPath() const;
    // Size of the catalogue file in bytes; 0 when it cannot be examined.
    int64_t GetDatabaseFileSize() const;
    int GetNumEntries();
    // Throws CppSQLiteException.
    void CreateIndexes();

    // Whether the current row of query still describes the file at path: its stored size and
    // last-write time match the file; a volume key is always up to date. A column of -1 is
    // found by its name ("size", "modification").
    bool IsUpToDate(const std::string& path, CppSQLiteQuery& query, int sizeColumn,
                    int modificationColumn);

    // The decoded thumbnail of an up-to-date row; empty when there is none.
    std::vector<uint8_t> GetThumbnail(const std::string& path);
    // For an up-to-date row: info filled and the decoded thumbnail (empty when the stored text
    // is damaged). Otherwise empty and info untouched.
    std::vector<uint8_t> GetImageData(const std::string& path, CThumbnailInfo& info);
    // Looks the path up as given (not by its volume key).
    bool GetFileInfo(const std::string& path, CThumbnailInfo& info);
    // The stored size; throws CppSQLiteException, also for a missing row.
    int64_t GetFileSize(const std::string& path);
    bool GetCreationDate(const std::string& path, OleDate& date);

    void AddFile(const std::string& thumbnailFile, const std::string& path, int64_t size,
                 const CThumbnailInfo* info);
    // False when the path has no key (a removable volume without a serial number), so that
    // nothing can be stored for it, and when the row could not be written.
    bool AddFileData(const std::string& path, int64_t size, const uint8_t* bytes, size_t length,
                     const CThumbnailInfo* info);
    void UpdateInfo(const std::string& path, const CThumbnailInfo* info);
    // Throws CppSQLiteException; does not flush.
    void RenameItem(const std::string& oldPath, const std::string& newPath);
    void RenameFile(const std::string& oldPath, const std::string& newPath);
    void CopyFile(const std::string& sourcePath, const std::string& targetPath);
    void DeleteFile(const std::string& path);
    // The rows of the folder and of everything below it, and no others.
    void DeleteDir(const std::string& folder);
    void RenameDir(const std::string& oldFolder, const std::string& newFolder);
    // With a prefix (a key): the volume keys below it. Without: the root key of every volume
    // that has rows ("serial:label:/").
    void GetOfflineContents(const std::string& prefix, std::set<std::string>& names);

    // The fast search runs its own statements through Query between these two calls, which
    // hold the lock; Query from any other thread, or outside them, yields an empty result.
    void BeginExecSql();
    void EndExecSql();
    // Throws CppSQLiteException.
    CppSQLiteQuery Query(const std::string& statement);

    // Whether the search may read the search table (kSearchTable): it holds every row. While it
    // is being filled, or when the catalogue could not be given one (a read-only file), the
    // search reads the images table itself, with the same answers, only slower.
    bool IsSearchTableReady() const { return m_searchTableReady.load(); }
    // What one step of the search table's filling did.
    enum class SearchFillStep
    {
        Finished,  // every row is in it (also when nothing was left to do)
        Copied,    // rows were copied; more may follow
        Waiting,   // a bulk job's writes are open: the fill waits for their end
        Failed,    // the catalogue is closed or could not be written
    };
    // Copies the next rows (at most rows of them) of a catalogue whose search table is still
    // to be filled (an older catalogue, first opened by this version), in a write of its own
    // under the catalogue's lock, so that the other threads wait at most one step. A kill
    // between steps loses nothing: the next opening goes on where it stopped. copied receives
    // the number of rows copied.
    SearchFillStep FillSearchTable(int rows, int& copied);
    // Upgrade of a version-1 catalogue (called by Open).
    [[nodiscard]] bool Migrate(bool resetInformation);
    // Compacts the catalogue, dropping rows of changed or missing pictures and rows of offline
    // volumes on request. True when the compacted file replaced the catalogue. A catalogue that
    // another connection (another program, or another object of this one) has open is left as
    // it was, and inUse (when given) is set: what that connection wrote afterwards would go to
    // a file that no longer has the name.
    [[nodiscard]] bool Optimize(bool dropStaleRows, bool dropOfflineRows, bool* inUse = nullptr);
    // How a move of the catalogue file ended.
    enum class MoveOutcome
    {
        Moved,   // the file has the new name; the catalogue is closed
        InUse,   // another connection has it open: nothing was done, the catalogue is still open
        Failed,  // the file stays where it was (error: the system's reason); the catalogue is
                 // closed
    };
    // Moves the open catalogue's file to newPath (by a copy across file systems) and closes it,
    // so the caller opens it where it now is. Every row is in the file itself first, and
    // nothing of the catalogue stays beside the old name. A file of the new name, and what
    // SQLite left beside one ("-journal", "-wal", "-shm": it would be taken for the moved
    // catalogue's own), are replaced only with replace; otherwise the move fails with EEXIST.
    MoveOutcome MoveFileTo(const std::string& newPath, bool replace, std::string& error);
    void SetRebuildHooks(CCatalogueRebuildHooks hooks);
    CCatalogueRebuildHooks GetRebuildHooks();
    // The schema version this program writes; Open upgrades a file of a lower one.
    static constexpr int kCurrentVersion = 2;

    void Lock(const std::string& name);
    void Unlock();

    // After a write found the file locked for the whole busy time-out, the writes of this long
    // fail at once unless the lock is gone by then.
    static constexpr int kLockedBackOffMs = 30000;

private:
    // Begins the write transaction unless one is open, waiting for the file's write lock up to
    // the busy time-out; throws when it cannot be had.
    void BeginWrite();
    // Runs one write operation's statements inside the write transaction, under a savepoint: a
    // failure undoes the operation's own statements (the transaction goes on) and throws.
    void RunWrite(const std::function<void()>& statements);
    // RunWrite, then Flush; a failure is reported (NoteWriteFailure) and gives false.
    bool Write(const std::function<void()>& statements);
    // Commits the write transaction; on failure undoes it and reports.
    bool Commit();
    // The whole transaction was undone: the rows written in it are gone.
    void TransactionLost();
    void NoteWriteFailure(const CppSQLiteException& e);
    // The information columns of the row of key; throws, does not flush.
    void WriteInfo(const std::string& key, const CThumbnailInfo& info);
    void SetPath(const std::string& path);
    // Creates the schema of a new catalogue in the open, empty file.
    void CreateSchema();
    // At opening: finds the search table ready, to be filled on, or missing or out of step with
    // the rows; then makes it anew, empty and to be filled. Errors (a read-only file) leave it
    // not ready.
    void PrepareSearchTable();
    // Moves the file at m_path out of the way under a free name (aside receives it; empty when
    // there was nothing to keep); false when it cannot. The name says why: "<path>.unreadable-<n>"
    // for a file that could not be read, "<path>.not-converted-<n>" for an older catalogue whose
    // upgrade the user declined or stopped.
    bool SetAsideUnreadable(std::string& aside);
    // Gives the older catalogue at m_path a second name "<path>.not-converted-<n>" (a hard link),
    // so that a conversion that drops entries leaves it whole; kept receives the name. False
    // when it cannot (a file system without hard links): the conversion is then not made.
    bool KeepOlderCatalogue(std::string& kept);
    // Drops the new file's index, for a rebuild into it.
    void PrepareRebuildTarget(CThumbnailDatabase& target);
    void FinishRebuildTarget(CThumbnailDatabase& target);
    // Rebuilds the catalogue into a new file beside it (copyRows fills it) that then replaces
    // the old file in one rename, and opens it. On failure the new file goes and the old one is
    // reopened (reopen), or only named again (a file the catalogue could not use as it was).
    // The old file is taken for this connection alone first (TakeExclusive); when another has
    // it open nothing is done and inUse is set. With keptCopy the old file keeps a name of its
    // own (KeepOlderCatalogue) before it is replaced, and keptCopy receives it.
    bool RebuildInto(const char* lockName, bool reopen, bool* inUse,
                     const std::function<void(CThumbnailDatabase& target)>& copyRows,
                     std::string* keptCopy = nullptr);
    // Takes the open catalogue file for this connection alone until it is closed, before the
    // file is replaced or moved under its name: every row goes into the file itself (no
    // write-ahead log any more) and an exclusive lock keeps every other connection out. Never
    // waits for a lock. False when another connection has the file open (it holds a lock
    // then); the catalogue is left as it was.
    bool TakeExclusive();
    std::vector<uint8_t> DecodeThumbnail(CppSQLiteQuery& query, int column);
    void ReadInfo(CppSQLiteQuery& query, int column, CThumbnailInfo& info);

    std::string m_path;  // guarded by m_pathLock as well, for GetPath on other threads
    mutable std::mutex m_pathLock;
    std::atomic<bool> m_autoCommit{true};
    // When the open write transaction began, and how many operations wrote into it.
    std::chrono::steady_clock::time_point m_writeSince;
    std::chrono::milliseconds m_maxWriteHold{2000};
    // Until when writes do not wait for a lock that outlasted a whole wait.
    std::chrono::steady_clock::time_point m_stillLockedUntil{};
    int m_writesInTransaction = 0;
    // A transaction with writes was undone or failed to commit while automatic commit was off.
    bool m_batchLost = false;
    std::atomic<int64_t> m_lostWrites{0};
    bool m_writeFailureReported = false;
    WriteFailureHandler m_writeFailureHandler;
    std::recursive_mutex m_lock;
    std::atomic<std::thread::id> m_execSqlOwner{};
    CCatalogueRebuildHooks m_hooks;
    std::atomic<bool> m_searchTableReady{false};
    // The upgrade of an older catalogue did not run to its end because the user declined it or
    // stopped it (not because the file was damaged).
    bool m_upgradeNotMade = false;
    // The user closed the question of the upgrade: the old file is left as it is.
    bool m_upgradeCancelled = false;
    // Where the last upgrade kept the older catalogue whole (empty: it dropped nothing).
    std::string m_upgradeKeptCopy;
};
