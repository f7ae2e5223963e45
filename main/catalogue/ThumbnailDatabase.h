// The catalogue "lumbra.db": one row per picture the browser has shown, with a small JPEG
// thumbnail and the picture's properties, keyed by volume key so that pictures on removed
// media stay findable. One object serves every thread; each operation runs under its lock.
#pragma once

#include <atomic>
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
    OfflineRows = 1,  // the initial answer, and the answer of Cancel
    Nothing = 2,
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

class CThumbnailDatabase : public CppSQLiteDB
{
public:
    CThumbnailDatabase();
    ~CThumbnailDatabase() override;

    // Opens the catalogue at path, upgrading a version-1 file. A file that cannot be used (a
    // damaged file, a newer version, a file that is no catalogue, a failed upgrade) is moved
    // aside as "<path>.unreadable-<n>" and a new catalogue is made in its place. Afterwards the
    // catalogue is open with a transaction in progress, or closed with an empty path.
    void Open(const std::string& path);
    void Close();
    void Flush();
    void SetAutoCommit(bool on);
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
    // False when the path has no key (a removable volume without a serial number): nothing
    // can be stored for it.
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

    // Upgrade of a version-1 catalogue (called by Open).
    [[nodiscard]] bool Migrate(bool resetInformation);
    // Compacts the catalogue, dropping rows of changed or missing pictures and rows of offline
    // volumes on request. True when the compacted file replaced the catalogue.
    [[nodiscard]] bool Optimize(bool dropStaleRows, bool dropOfflineRows);
    void SetRebuildHooks(CCatalogueRebuildHooks hooks);

    void Lock(const std::string& name);
    void Unlock();

private:
    // Begins a transaction unless one is open already.
    void BeginIfNone();
    // The information columns of the row of key; throws, does not flush.
    void WriteInfo(const std::string& key, const CThumbnailInfo& info);
    void SetPath(const std::string& path);
    // Creates the schema of a new catalogue in the open, empty file.
    void CreateSchema();
    // Moves the file at m_path out of the way under a free name; false when it cannot.
    bool SetAsideUnreadable();
    // Drops the new file's index, for a rebuild into it.
    void PrepareRebuildTarget(CThumbnailDatabase& target);
    void FinishRebuildTarget(CThumbnailDatabase& target);
    // Rebuilds the catalogue into a new file beside it (copyRows fills it) that then replaces
    // the old file in one rename, and opens it. On failure the new file goes and the old one is
    // reopened (reopen), or only named again (a file the catalogue could not use as it was).
    bool RebuildInto(const char* lockName, bool reopen,
                     const std::function<void(CThumbnailDatabase& target)>& copyRows);
    std::vector<uint8_t> DecodeThumbnail(CppSQLiteQuery& query, int column);
    void ReadInfo(CppSQLiteQuery& query, int column, CThumbnailInfo& info);

    std::string m_path;  // guarded by m_pathLock as well, for GetPath on other threads
    mutable std::mutex m_pathLock;
    std::atomic<bool> m_autoCommit{true};
    std::recursive_mutex m_lock;
    std::atomic<std::thread::id> m_execSqlOwner{};
    CCatalogueRebuildHooks m_hooks;
};
