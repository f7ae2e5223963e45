#include "main/catalogue/ThumbnailDatabase.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <iterator>

#include "framework/FileUtils.h"
#include "framework/VolumeKeys.h"
#include "main/catalogue/BinaryCodec.h"
#include "main/catalogue/CatalogueDates.h"
#include "main/catalogue/CatalogueSql.h"
#include "platform/FileOps.h"
#include "platform/FileContents.h"

using namespace catalogue_sql;

namespace {

constexpr int kSchemaVersion = CThumbnailDatabase::kCurrentVersion;

#define CATALOGUE_BLANKS "                                        "
constexpr const char* kCreateImages =
    "create table %s(%s varchar[512] not null, %s int not null, %s blob, %s varchar[32] default "
    "''," CATALOGUE_BLANKS
    "%s boolean default 0, %s datetime, %s datetime, %s datetime," CATALOGUE_BLANKS
    "%s int, %s int, %s boolean, %s varchar[128] default '', %s varchar[16] default "
    "''," CATALOGUE_BLANKS
    "%s varchar[16] default '', %s varchar[16] default '', %s varchar[16] default "
    "''," CATALOGUE_BLANKS
    "%s varchar[16] default '', %s varchar[32] default '', %s varchar[16] default "
    "''," CATALOGUE_BLANKS "%s varchar[16] default '');";
#undef CATALOGUE_BLANKS

std::string Key(const std::string& path) { return GetVolumeKey(path); }

std::string WithSeparator(std::string folder)
{
    AppendBackslash(folder);
    return folder;
}

// Moves from to to unless something already has that name (errno EEXIST then).
bool RenameNoReplace(const std::string& from, const std::string& to)
{
    const int error = platform::RenameInto(from, to, false);
    errno = error;
    return error == 0;
}

// The indexes of the picture search: the three dates, so that a date range reads only the rows
// in range, and the few rows without information (their dates are not in their columns, so a
// search must read them all). An older catalogue gets them when it is next opened. The tables
// stay as they were, but the partial index (the one with a where clause) needs SQLite 3.8.0
// (2013) or later to open the file at all: an older library refuses the whole schema. Every
// reader on the supported systems has a newer one.
void CreateSearchIndexes(CppSQLiteDB& db)
{
    const char* const columns[][2] = {
        {"im_idx2", "capture"}, {"im_idx3", "creation"}, {"im_idx4", "modification"}};
    for (const auto& [index, column] : columns)
        db.execDML(SqlFormat("create index if not exists %s on %s(%s);", index, kImages, column));
    db.execDML(SqlFormat("create index if not exists %s on %s(%s) where %s;", "im_idx5", kImages,
                         kName, kNoInfoCondition));
}

}  // namespace

CDatabaseLocker::CDatabaseLocker(CThumbnailDatabase* database, const std::string& name)
    : m_database(database), m_name(name)
{
    m_database->Lock(m_name);
}

CDatabaseLocker::~CDatabaseLocker() { m_database->Unlock(); }

CThumbnailDatabase::CThumbnailDatabase() { ResetVolumeTypeCache(); }

CThumbnailDatabase::~CThumbnailDatabase() { Close(); }

void CThumbnailDatabase::Lock(const std::string& /*name*/) { m_lock.lock(); }

void CThumbnailDatabase::Unlock() { m_lock.unlock(); }

void CThumbnailDatabase::SetRebuildHooks(CCatalogueRebuildHooks hooks)
{
    CDatabaseLocker lock(this, "SetRebuildHooks");
    m_hooks = std::move(hooks);
}

CCatalogueRebuildHooks CThumbnailDatabase::GetRebuildHooks()
{
    CDatabaseLocker lock(this, "GetRebuildHooks");
    return m_hooks;
}

namespace {

// True when the catalogue's folder lies on a file system mounted read-only.
bool OnReadOnlyFileSystem(const std::string& path)
{
    struct statvfs info = {};
    return ::statvfs(GetFileFolder(path).c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

// The system's reason for a failure where there is one, else SQLite's. On a read-only disk
// SQLite's last system error is often that of its read-only fallback for a companion file (no
// such file), which says nothing of why the catalogue cannot be used.
std::string ReasonOf(const CppSQLiteException& e, const std::string& path)
{
    const int primary = e.errorCode() & 0xff;
    if ((primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY) && OnReadOnlyFileSystem(path))
        return std::strerror(EROFS);
    if (e.systemErrno() != 0) return std::strerror(e.systemErrno());
    if (e.errorCode() == kCppSQLiteError) return e.errorMessage();
    const char* text = sqlite3_errstr(e.errorCode());
    return text ? text : e.errorMessage();
}

bool IsLockCode(int code) { return code == SQLITE_BUSY || code == SQLITE_LOCKED; }

// Codes that say the file's content cannot be used as a catalogue, as opposed to the file
// being out of reach (no rights, a full disk, an I/O error, a lock).
bool IsUnreadableContent(int code)
{
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT || code == SQLITE_ERROR ||
           code == SQLITE_SCHEMA || code == SQLITE_MISMATCH || code == kCppSQLiteError;
}

}  // namespace

CCatalogueOpenResult CThumbnailDatabase::Open(const std::string& path, bool waitForLocks)
{
    Close();
    CDatabaseLocker lock(this, "Open");
    // Later statements wait for locks again, whatever this opening did.
    setWaitForLocks(waitForLocks);
    struct CWaitAgain
    {
        CThumbnailDatabase& db;
        ~CWaitAgain() { db.setWaitForLocks(true); }
    } waitAgain{*this};
    SetPath(path);
    m_writeFailureReported = false;
    m_batchLost = false;
    m_writesInTransaction = 0;
    m_stillLockedUntil = {};
    m_upgradeNotMade = false;
    m_upgradeCancelled = false;
    m_upgradeKeptCopy.clear();
    CCatalogueOpenResult result;
    result.path = path;
    const auto fail = [&](CCatalogueOpenResult::Outcome outcome, const CppSQLiteException* e) {
        close();
        SetPath(std::string());
        result.outcome = outcome;
        if (e) {
            result.error = e->errorCode();
            result.reason = ReasonOf(*e, path);
        }
        return result;
    };

    bool readable = false;
    try {
        open(path);
        const int64_t version = execScalar(SqlFormat("select %s from %s;", "v", "version"));
        // A newer version's catalogue is not ours to replace: the user may go back to it.
        if (version > kSchemaVersion) return fail(CCatalogueOpenResult::Newer, nullptr);
        readable = version == kSchemaVersion || Migrate(true);
        // The user closed the question: the old file stays exactly as it was.
        if (m_upgradeCancelled) return fail(CCatalogueOpenResult::NotConverted, nullptr);
    } catch (const CppSQLiteException& e) {
        // A catalogue that another program holds locked, or that is out of reach, is not
        // damaged: leave it alone.
        if (IsLockCode(e.errorCode())) return fail(CCatalogueOpenResult::Locked, &e);
        if (!IsUnreadableContent(e.errorCode())) return fail(CCatalogueOpenResult::Failed, &e);
    } catch (const std::exception&) {
    }

    if (!readable) {
        close();
        SetPath(path);
        std::string aside;
        try {
            if (!SetAsideUnreadable(aside))
                throw CppSQLiteException(SQLITE_CANTOPEN, "cannot move the file aside", errno);
            open(path);
            CreateSchema();
            close();
            open(path);
        } catch (const CppSQLiteException& e) {
            result.asidePath = aside;
            return fail(CCatalogueOpenResult::Failed, &e);
        }
        result.asidePath = aside;
        result.outcome =
            aside.empty() ? CCatalogueOpenResult::Created : CCatalogueOpenResult::KeptAside;
    } else {
        result.outcome = CCatalogueOpenResult::Opened;
        result.asidePath = m_upgradeKeptCopy;
    }
    try {
        // Fewer waits on the disk per commit, and readers never wait for a writer; a file
        // system without shared memory keeps the rollback journal.
        execQuery("pragma journal_mode = wal;");
    } catch (const std::exception&) {
    }
    try {
        // A catalogue made before the search indexes gets them now (once: they stay). Asked
        // first, so that opening a catalogue that has them never waits for a write lock.
        if (execScalar("select count(*) from sqlite_master where type = 'index' and name in "
                       "('im_idx2', 'im_idx3', 'im_idx4', 'im_idx5');") < 4)
            CreateSearchIndexes(*this);
    } catch (const std::exception&) {
        // A catalogue that cannot be written is still searched, row by row.
    }
    try {
        PrepareSearchTable();
    } catch (const std::exception&) {
        // Without its search table the catalogue is searched in the images table itself.
    }
    return result;
}

void CThumbnailDatabase::Adopt(CThumbnailDatabase& other)
{
    if (&other == this) return;
    Close();
    CDatabaseLocker lock(this, "Adopt");
    CDatabaseLocker otherLock(&other, "Adopt");
    adopt(other);
    SetPath(other.GetPath());
    other.SetPath(std::string());
    m_searchTableReady = other.m_searchTableReady.exchange(false);
    m_writeFailureReported = false;
    m_batchLost = false;
    m_writesInTransaction = 0;
}

bool CThumbnailDatabase::KeepOlderCatalogue(std::string& kept)
{
    kept.clear();
    for (int n = 1; n < 10000; ++n) {
        const std::string name = m_path + ".not-converted-" + std::to_string(n);
        // A second name for the old file: the rename of the new one over it then leaves the
        // old one whole under this name, at no cost of space or time.
        if (::link(m_path.c_str(), name.c_str()) == 0) {
            kept = name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool CThumbnailDatabase::SetAsideUnreadable(std::string& aside)
{
    aside.clear();
    struct stat st;
    if (lstat(m_path.c_str(), &st) != 0) return errno == ENOENT;
    if (!S_ISREG(st.st_mode)) return false;
    if (st.st_size == 0) return true;  // nothing in it to keep
    for (int n = 1; n < 10000; ++n) {
        const std::string name =
            m_path + (m_upgradeNotMade ? ".not-converted-" : ".unreadable-") + std::to_string(n);
        if (!RenameNoReplace(m_path, name)) {
            if (errno == EEXIST) continue;
            return false;
        }
        // A journal left beside the file belongs to it, never to the new catalogue.
        for (const char* companion : {"-journal", "-wal", "-shm"}) {
            const std::string from = m_path + companion;
            if (lstat(from.c_str(), &st) == 0 && !RenameNoReplace(from, name + companion))
                unlink(from.c_str());
        }
        aside = name;
        return true;
    }
    return false;
}

void CThumbnailDatabase::CreateSchema()
{
    execDML("begin transaction;");
    execDML("pragma default_cache_size = 10000;");
    execDML(SqlFormat("create table %s(%s int);", "version", "v"));
    execDML(SqlFormat("insert into %s values(%d);", "version", kSchemaVersion));
    execDML(SqlFormat(kCreateImages, kImages, kName, "size", "data", "format", "valid_info",
                      "creation", "modification", "capture", "width", "height", "thumbnail",
                      "comment", "focal", "expotime", "expobias", "fnumber", "aperture", "wb",
                      "iso", "flash"));
    CreateIndexes();
    CreateSearchTable(*this);
    execDML("commit transaction;");
}

void CThumbnailDatabase::Close()
{
    CDatabaseLocker lock(this, "Close");
    if (handle() && !sqlite3_get_autocommit(handle())) (void)Commit();  // reported when it fails
    close();
    SetPath(std::string());
    m_searchTableReady = false;
}

bool CThumbnailDatabase::Flush()
{
    CDatabaseLocker lock(this, "Flush");
    if (!handle() || sqlite3_get_autocommit(handle())) return true;
    const bool heldLong = std::chrono::steady_clock::now() - m_writeSince >= m_maxWriteHold;
    return !(m_autoCommit || heldLong) || Commit();
}

bool CThumbnailDatabase::Commit()
{
    try {
        execDML("commit transaction;");
        m_writesInTransaction = 0;
        return true;
    } catch (const CppSQLiteException& e) {
        // A transaction left open after a failed commit would take every later write and
        // never reach the file, and would keep the file locked for every other program.
        if (handle() && !sqlite3_get_autocommit(handle())) {
            try {
                execDML("rollback transaction;");
            } catch (const std::exception&) {
            }
        }
        TransactionLost();
        NoteWriteFailure(e);
        return false;
    }
}

void CThumbnailDatabase::TransactionLost()
{
    if (m_writesInTransaction > 0) m_batchLost = true;
    m_lostWrites += m_writesInTransaction;
    m_writesInTransaction = 0;
}

void CThumbnailDatabase::BeginWrite()
{
    if (handle() && !sqlite3_get_autocommit(handle())) return;
    // After a lock that outlasted a whole wait, the writes of the next while try once and do
    // not wait again: every thumbnail of a folder would otherwise wait the full time-out.
    const auto now = std::chrono::steady_clock::now();
    const bool wait = now >= m_stillLockedUntil;
    setWaitForLocks(wait);
    try {
        // Immediate: the write lock is taken (or waited for) now, never in the middle of the
        // operation, where SQLite could not wait for it.
        execDML("begin immediate transaction;");
    } catch (const CppSQLiteException& e) {
        setWaitForLocks(true);
        if (wait && IsLockCode(e.errorCode()))
            m_stillLockedUntil =
                std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockedBackOffMs);
        throw;
    }
    setWaitForLocks(true);
    m_stillLockedUntil = {};
    m_writeSince = std::chrono::steady_clock::now();
    m_writesInTransaction = 0;
}

void CThumbnailDatabase::RunWrite(const std::function<void()>& statements)
{
    BeginWrite();
    execDML("savepoint op;");
    try {
        statements();
        execDML("release op;");
        ++m_writesInTransaction;
    } catch (...) {
        if (!handle() || sqlite3_get_autocommit(handle())) {
            // SQLite undid the whole transaction itself (a full disk, an I/O error).
            TransactionLost();
        } else {
            try {
                execDML("rollback to op; release op;");
            } catch (const std::exception&) {
                try {
                    execDML("rollback transaction;");
                } catch (const std::exception&) {
                }
                TransactionLost();
            }
        }
        throw;
    }
}

bool CThumbnailDatabase::Write(const std::function<void()>& statements)
{
    try {
        RunWrite(statements);
    } catch (const CppSQLiteException& e) {
        NoteWriteFailure(e);
        return false;
    } catch (const std::exception&) {
        return false;
    }
    return Flush();
}

void CThumbnailDatabase::NoteWriteFailure(const CppSQLiteException& e)
{
    // A closed catalogue writes nothing by design: that is no failure to tell.
    if (!handle() || m_writeFailureReported) return;
    m_writeFailureReported = true;
    if (m_writeFailureHandler)
        m_writeFailureHandler(GetPath(), e.errorCode(), ReasonOf(e, GetPath()));
}

void CThumbnailDatabase::SetWriteFailureHandler(WriteFailureHandler handler)
{
    CDatabaseLocker lock(this, "SetWriteFailureHandler");
    m_writeFailureHandler = std::move(handler);
}

bool CThumbnailDatabase::SetAutoCommit(bool on)
{
    CDatabaseLocker lock(this, "SetAutoCommit");
    m_autoCommit = on;
    if (!on) {
        m_batchLost = false;
        return true;
    }
    Flush();
    const bool intact = !m_batchLost;
    m_batchLost = false;
    return intact;
}

std::string CThumbnailDatabase::GetPath() const
{
    std::lock_guard<std::mutex> guard(m_pathLock);
    return m_path;
}

void CThumbnailDatabase::SetPath(const std::string& path)
{
    std::lock_guard<std::mutex> guard(m_pathLock);
    m_path = path;
}

int64_t CThumbnailDatabase::GetDatabaseFileSize() const
{
    const std::string path = GetPath();
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return 0;
    return int64_t(st.st_size);
}

int CThumbnailDatabase::GetNumEntries()
{
    CDatabaseLocker lock(this, "GetNumEntries");
    try {
        return int(execScalar(SqlFormat("select count(*) from %s;", kImages)));
    } catch (const std::exception&) {
        return 0;
    }
}

void CThumbnailDatabase::CreateIndexes()
{
    CDatabaseLocker lock(this, "CreateIndexes");
    execDML(SqlFormat("create index %s on %s(%s);", "im_idx1", kImages, kName));
    CreateSearchIndexes(*this);
}

bool CThumbnailDatabase::IsUpToDate(const std::string& path, CppSQLiteQuery& query, int sizeColumn,
                                    int modificationColumn)
{
    try {
        if (query.eof()) return false;
        // Entries of offline volumes are never checked against a file.
        if (IsVolumeKey(path)) return true;
        if (sizeColumn == -1) sizeColumn = query.fieldIndex("size");
        if (modificationColumn == -1) modificationColumn = query.fieldIndex("modification");
        if (sizeColumn < 0 || modificationColumn < 0) return false;
        const std::string modification = query.fieldValue(modificationColumn);
        return catalogue_sql::IsStoredRowUpToDate(
            path, query.getInt64Field(sizeColumn, -1),
            query.fieldIsNull(modificationColumn) ? nullptr : &modification);
    } catch (const std::exception&) {
        return false;
    }
}

namespace {

bool StoredRowMatches(const struct stat& st, int64_t storedSize,
                      const std::string* storedModification)
{
    if (storedSize == -1 || storedSize != int64_t(st.st_size)) return false;
    if (!storedModification) return false;
    const std::string fileTime = FormatCatalogueFileTime(st.st_mtime);
    return !fileTime.empty() && *storedModification == fileTime;
}

}  // namespace

bool catalogue_sql::IsStoredRowUpToDate(const std::string& path, int64_t storedSize,
                                        const std::string* storedModification)
{
    if (IsVolumeKey(path)) return true;
    struct stat st;
    return stat(path.c_str(), &st) == 0 && StoredRowMatches(st, storedSize, storedModification);
}

bool catalogue_sql::IsStoredRowUpToDate(CFolderStat& folders, const std::string& path,
                                        int64_t storedSize, const std::string* storedModification)
{
    if (IsVolumeKey(path)) return true;
    struct stat st;
    return folders.Stat(path, st) == 0 && StoredRowMatches(st, storedSize, storedModification);
}

catalogue_sql::CFolderStat::~CFolderStat()
{
    if (m_fd >= 0) ::close(m_fd);
}

int catalogue_sql::CFolderStat::Stat(const std::string& path, struct stat& st)
{
    const size_t slash = path.rfind('/');
    // A name without a folder, or a folder's own path, is looked up whole.
    if (slash == std::string::npos || slash + 1 == path.size()) return ::stat(path.c_str(), &st);
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    if (folder != m_folder || m_fd < 0) {
        if (m_fd >= 0) ::close(m_fd);
        m_folder = folder;
        m_fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    // A folder that cannot be opened gives stat's own answer for the path.
    if (m_fd < 0) return ::stat(path.c_str(), &st);
    return ::fstatat(m_fd, path.c_str() + slash + 1, &st, 0);
}

std::vector<uint8_t> CThumbnailDatabase::DecodeThumbnail(CppSQLiteQuery& query, int column)
{
    std::vector<uint8_t> bytes;
    if (query.fieldIsNull(column)) return bytes;
    if (!sqlite_decode_binary(query.fieldBytes(column), bytes)) bytes.clear();
    return bytes;
}

void CThumbnailDatabase::ReadInfo(CppSQLiteQuery& query, int c, CThumbnailInfo& info)
{
    // The record's own file times, read from the file, win over the stored ones.
    if (info.format.empty()) info.format = query.fieldValue(c);
    if (!info.creation.IsValid()) info.creation = ParseCatalogueDate(query.fieldBytes(c + 1));
    if (!info.modification.IsValid())
        info.modification = ParseCatalogueDate(query.fieldBytes(c + 2));
    info.capture = ParseCatalogueDate(query.fieldBytes(c + 3));
    info.width = query.getIntField(c + 4);
    info.height = query.getIntField(c + 5);
    info.thumbnail = query.getInt64Field(c + 6) != 0;
    std::string* texts[] = {&info.comment,  &info.focal,   &info.expotime,
                            &info.expobias, &info.fnumber, &info.aperture,
                            &info.wb,       &info.iso,     &info.flash};
    for (int i = 0; i < 9; ++i) *texts[i] = query.fieldValue(c + 7 + i);
    info.valid = query.getInt64Field(c + 16) == 1;
}

std::vector<uint8_t> CThumbnailDatabase::GetThumbnail(const std::string& path)
{
    CDatabaseLocker lock(this, "GetThumbnail");
    try {
        CppSQLiteQuery query =
            execQuery(SqlFormat("select %s,%s,%s from %s where %s = %Q;", "size", "modification",
                                "data", kImages, kName, Key(path).c_str()));
        if (IsUpToDate(path, query, 0, 1)) return DecodeThumbnail(query, 2);
    } catch (const std::exception&) {
    }
    return {};
}

std::vector<uint8_t> CThumbnailDatabase::GetImageData(const std::string& path, CThumbnailInfo& info)
{
    CDatabaseLocker lock(this, "GetImageData");
    try {
        CppSQLiteQuery query = execQuery(SqlFormat(
            "select %s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s from %s where %s = "
            "%Q;",
            "size", "data", "format", "creation", "modification", "capture", "width", "height",
            "thumbnail", "comment", "focal", "expotime", "expobias", "fnumber", "aperture", "wb",
            "iso", "flash", "valid_info", kImages, kName, Key(path).c_str()));
        if (!IsUpToDate(path, query, 0, 4)) return {};
        CThumbnailInfo read = info;
        ReadInfo(query, 2, read);
        info = read;
        return DecodeThumbnail(query, 1);
    } catch (const std::exception&) {
    }
    return {};
}

bool CThumbnailDatabase::GetFileInfo(const std::string& path, CThumbnailInfo& info)
{
    CDatabaseLocker lock(this, "GetFileInfo");
    try {
        CppSQLiteQuery query = execQuery(SqlFormat(
            "select %s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%s from %s where %s = %Q;",
            "size", "format", "creation", "modification", "capture", "width", "height", "thumbnail",
            "comment", "focal", "expotime", "expobias", "fnumber", "aperture", "wb", "iso", "flash",
            "valid_info", kImages, kName, path.c_str()));
        if (!IsUpToDate(path, query, 0, 3)) return false;
        CThumbnailInfo read = info;
        ReadInfo(query, 1, read);
        info = read;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

int64_t CThumbnailDatabase::GetFileSize(const std::string& path)
{
    // Under the lock like every other reader: another thread storing the row again deletes it
    // and inserts the new one on this same connection, and a read between the two would find
    // no row.
    CDatabaseLocker lock(this, "GetFileSize");
    return execScalar(
        SqlFormat("select %s from %s where %s = %Q;", "size", kImages, kName, Key(path).c_str()));
}

bool CThumbnailDatabase::GetCreationDate(const std::string& path, OleDate& date)
{
    CDatabaseLocker lock(this, "GetCreationDate");
    try {
        CppSQLiteQuery query = execQuery(SqlFormat("select %s from %s where %s = %Q;", "creation",
                                                   kImages, kName, path.c_str()));
        if (query.eof()) return false;
        const OleDate stored = ParseCatalogueDate(query.fieldBytes(0));
        if (!stored.IsValid()) return false;
        date = stored;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void CThumbnailDatabase::AddFile(const std::string& thumbnailFile, const std::string& path,
                                 int64_t size, const CThumbnailInfo* info)
{
    CDatabaseLocker lock(this, "AddFile");
    const std::optional<std::string> bytes = platform::ReadFileContents(thumbnailFile);
    if (!bytes) return;
    AddFileData(path, size, reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size(), info);
}

bool CThumbnailDatabase::AddFileData(const std::string& path, int64_t size, const uint8_t* bytes,
                                     size_t length, const CThumbnailInfo* info)
{
    CDatabaseLocker lock(this, "AddFile");
    const std::string key = Key(path);
    // A removable volume without a serial number has no key: its pictures get no rows,
    // which would otherwise all share one name.
    if (key.empty()) return false;
    std::string encoded;
    try {
        encoded = sqlite_encode_binary(bytes, length);
    } catch (const std::exception&) {
        return false;
    }
    // The old row goes in the same operation as the new one comes, so that a failed insert
    // leaves the old row in place.
    return Write([&] {
        execDML(SqlFormat("delete from %s where %s = %Q;", kImages, kName, key.c_str()));
        execDML(SqlFormat("insert or replace into %s (%s, %s, %s) values (%Q, %lld, %Q);", kImages,
                          kName, "size", "data", key.c_str(), (long long)size, encoded.c_str()));
        if (info) WriteInfo(key, *info);
    });
}

void CThumbnailDatabase::UpdateInfo(const std::string& path, const CThumbnailInfo* info)
{
    CDatabaseLocker lock(this, "UpdateInfo");
    if (info == nullptr) return;
    (void)Write([&] { WriteInfo(Key(path), *info); });  // a failure is reported by Write
}

void CThumbnailDatabase::WriteInfo(const std::string& key, const CThumbnailInfo& info)
{
    const std::string creation = FormatCatalogueDate(info.creation);
    const std::string modification = FormatCatalogueDate(info.modification);
    const std::string capture = FormatCatalogueDate(info.capture);
    execDML(SqlFormat(
        "update %s set %s=1, %s=%Q, %s=%Q, %s=%Q, %s=%Q, %s=%d, %s=%d, %s=%d, "
        "%s=%Q, %s=%Q, %s=%Q, %s=%Q, %s=%Q, %s=%Q, %s=%Q, %s=%Q, %s=%Q where %s "
        "= %Q;",
        kImages, "valid_info", "format", info.format.c_str(), "creation", creation.c_str(),
        "modification", modification.c_str(), "capture", capture.c_str(), "width", info.width,
        "height", info.height, "thumbnail", info.thumbnail ? 1 : 0, "comment", info.comment.c_str(),
        "focal", info.focal.c_str(), "expotime", info.expotime.c_str(), "expobias",
        info.expobias.c_str(), "fnumber", info.fnumber.c_str(), "aperture", info.aperture.c_str(),
        "wb", info.wb.c_str(), "iso", info.iso.c_str(), "flash", info.flash.c_str(), kName,
        key.c_str()));
}

void CThumbnailDatabase::RenameItem(const std::string& oldPath, const std::string& newPath)
{
    CDatabaseLocker lock(this, "RenameItem");
    const std::string oldKey = Key(oldPath);
    const std::string newKey = Key(newPath);
    // Deleting the new key's row first would lose the row of a name kept as it was.
    if (oldKey == newKey) return;
    RunWrite([&] {
        execDML(SqlFormat("delete from %s where %s = %Q;", kImages, kName, newKey.c_str()));
        execDML(SqlFormat("update %s set %s=%Q where %s = %Q;", kImages, kName, newKey.c_str(),
                          kName, oldKey.c_str()));
    });
}

void CThumbnailDatabase::RenameFile(const std::string& oldPath, const std::string& newPath)
{
    CDatabaseLocker lock(this, "RenameFile");
    (void)Write([&] { RenameItem(oldPath, newPath); });  // a failure is reported by Write
}

void CThumbnailDatabase::CopyFile(const std::string& sourcePath, const std::string& targetPath)
{
    CDatabaseLocker lock(this, "CopyFile");
    std::string statement;
    const std::string targetKey = Key(targetPath);
    try {
        CppSQLiteQuery query = execQuery(
            SqlFormat("select * from %s where %s = %Q;", kImages, kName, Key(sourcePath).c_str()));
        if (query.eof()) return;
        statement = SqlFormat("insert into %s values(%Q", kImages, targetKey.c_str());
        for (int i = 1; i < query.numFields(); ++i) {
            statement += ", ";
            statement += ColumnLiteral(query, i, IsTextColumnType(query.fieldDeclType(i)), "''");
        }
        statement += ");";
    } catch (const std::exception&) {
        return;
    }
    (void)Write([&] {  // a failure is reported by Write
        execDML(SqlFormat("delete from %s where %s = %Q;", kImages, kName, targetKey.c_str()));
        execDML(statement);
    });
}

void CThumbnailDatabase::DeleteFile(const std::string& path)
{
    CDatabaseLocker lock(this, "DeleteFile");
    (void)Write([&] {  // a failure is reported by Write
        execDML(SqlFormat("delete from %s where %s = %Q;", kImages, kName, Key(path).c_str()));
    });
}

void CThumbnailDatabase::DeleteDir(const std::string& folder)
{
    CDatabaseLocker lock(this, "DeleteDir");
    const std::string key = Key(WithSeparator(folder));
    if (key.empty()) return;  // no key: never everything
    (void)Write([&] {         // a failure is reported by Write
        execDML(SqlFormat("delete from %s where %s;", kImages, PrefixCondition(key).c_str()));
    });
}

void CThumbnailDatabase::RenameDir(const std::string& oldFolder, const std::string& newFolder)
{
    CDatabaseLocker lock(this, "RenameDir");
    const std::string oldKey = Key(WithSeparator(oldFolder));
    const std::string newBase = WithSeparator(newFolder);
    if (oldKey.empty()) return;
    std::vector<std::string> names;
    try {
        CppSQLiteQuery query = execQuery(SqlFormat("select %s from %s where %s;", kName, kImages,
                                                   PrefixCondition(oldKey).c_str()));
        for (; !query.eof(); query.nextRow()) names.push_back(query.fieldValue(0));
    } catch (const std::exception&) {
        return;
    }
    for (const std::string& name : names) {
        // A name that cannot be renamed is skipped; the others still move.
        try {
            RenameItem(name, newBase + name.substr(oldKey.size()));
        } catch (const CppSQLiteException& e) {
            NoteWriteFailure(e);
        } catch (const std::exception&) {
        }
    }
    Flush();
}

void CThumbnailDatabase::GetOfflineContents(const std::string& prefix, std::set<std::string>& names)
{
    CDatabaseLocker lock(this, "GetOfflineContents");
    try {
        if (!prefix.empty()) {
            CppSQLiteQuery query =
                execQuery(SqlFormat("select %s from %s where %s;", kName, kImages,
                                    PrefixCondition(WithSeparator(prefix)).c_str()));
            for (; !query.eof(); query.nextRow()) {
                std::string name = query.fieldValue(0);
                if (IsVolumeKey(name)) names.insert(std::move(name));
            }
            return;
        }
        CppSQLiteQuery query = execQuery(
            SqlFormat("select %s from %s where %s LIKE '%%:%%:%%';", kName, kImages, kName));
        for (; !query.eof(); query.nextRow()) {
            const std::string name = query.fieldValue(0);
            if (!IsVolumeKey(name)) continue;
            const size_t first = name.find(':');
            const size_t second = name.find(':', first + 1);
            if (second == std::string::npos) continue;
            // The volume's root key: serial, label and the separator of the root.
            names.insert(name.substr(0, std::min(name.size(), second + 2)));
        }
    } catch (const std::exception&) {
        names.clear();
    }
}

void CThumbnailDatabase::BeginExecSql()
{
    Lock("ExecSql");
    m_execSqlOwner = std::this_thread::get_id();
}

void CThumbnailDatabase::EndExecSql()
{
    m_execSqlOwner = std::thread::id();
    Unlock();
}

CppSQLiteQuery CThumbnailDatabase::Query(const std::string& statement)
{
    // Only the thread that holds the lock through BeginExecSql may use the handle here.
    if (m_execSqlOwner.load() != std::this_thread::get_id()) return CppSQLiteQuery();
    return execQuery(statement);
}
