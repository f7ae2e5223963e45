// The two rebuilds of the catalogue: the upgrade of a version-1 file and the compaction. Both
// copy rows into a new file beside the catalogue, which then takes the catalogue's place.
#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "framework/FileUtils.h"
#include "framework/VolumeKeys.h"
#include "main/catalogue/CatalogueSql.h"
#include "main/core/FileHelpers.h"
#include "platform/FileOps.h"
#include "main/catalogue/ThumbnailDatabase.h"

using namespace catalogue_sql;

namespace {

// Calls the status hooks around a rebuild, whatever way it ends.
class CStatusScope
{
public:
    explicit CStatusScope(const CCatalogueRebuildHooks& hooks) : m_hooks(hooks)
    {
        if (m_hooks.beginStatus) m_hooks.beginStatus();
    }
    ~CStatusScope()
    {
        if (m_hooks.endStatus) m_hooks.endStatus();
    }
    CStatusScope(const CStatusScope&) = delete;
    CStatusScope& operator=(const CStatusScope&) = delete;

private:
    const CCatalogueRebuildHooks& m_hooks;
};

bool IsPlainName(const std::string& name)
{
    if (name.empty()) return false;
    for (const char c : name)
        if (!std::isalnum(uint8_t(c)) && c != '_') return false;
    return true;
}

// The files SQLite keeps beside a database, named after it: the rollback journal, the
// write-ahead log and its index.
constexpr const char* kCompanions[] = {"-journal", "-wal", "-shm"};

void RemoveFileAndJournals(const std::string& path)
{
    unlink(path.c_str());
    for (const char* suffix : kCompanions) unlink((path + suffix).c_str());
}

// Removes what SQLite left beside path; false (errno set) when one stays.
bool RemoveCompanions(const std::string& path)
{
    for (const char* suffix : kCompanions)
        if (unlink((path + suffix).c_str()) != 0 && errno != ENOENT) return false;
    return true;
}

bool AnyCompanion(const std::string& path)
{
    struct stat st;
    for (const char* suffix : kCompanions)
        if (lstat((path + suffix).c_str(), &st) == 0) return true;
    return false;
}

// Commits the rebuild's new file and begins the next transaction. Unlike Flush a failure (a
// full disk) throws, so that a file missing rows never takes the catalogue's place.
void CommitRebuildTarget(CThumbnailDatabase& target)
{
    target.execDML("commit transaction;");
    target.execDML("begin immediate transaction;");
}

}  // namespace

void CThumbnailDatabase::PrepareRebuildTarget(CThumbnailDatabase& target)
{
    if (target.GetPath().empty()) throw CppSQLiteException(SQLITE_CANTOPEN, "cannot create");
    target.execDML(SqlFormat("drop index %s;", "im_idx1"));
    // The rows go in by the hundred, in transactions of the rebuild's own.
    target.execDML("begin immediate transaction;");
}

void CThumbnailDatabase::FinishRebuildTarget(CThumbnailDatabase& target)
{
    target.CreateIndexes();
    target.execDML("commit transaction;");
    // Every row must be in the file itself before it is renamed: leaving the write-ahead log
    // moves them there, and a log that cannot be emptied fails the rebuild.
    CppSQLiteQuery mode = target.execQuery("pragma journal_mode = delete;");
    if (mode.eof() || strcasecmp(mode.fieldValue(0).c_str(), "delete") != 0)
        throw CppSQLiteException(SQLITE_IOERR, "the new catalogue could not be completed");
    mode.finalize();
}

bool CThumbnailDatabase::Migrate(bool resetInformation)
{
    const MigrateChoice choice =
        m_hooks.askMigrateChoice ? m_hooks.askMigrateChoice() : MigrateChoice::OfflineRows;
    if (choice == MigrateChoice::Cancelled) {
        m_upgradeCancelled = true;
        return false;
    }
    if (choice != MigrateChoice::AllRows && choice != MigrateChoice::OfflineRows) {
        m_upgradeNotMade = true;
        return false;
    }
    const bool copyAll = choice == MigrateChoice::AllRows;
    // A conversion that drops entries keeps the old catalogue whole beside the new one.
    std::string keptCopy;

    CStatusScope status(m_hooks);
    // A catalogue of the old version is not reopened as it was after a failure.
    bool inUse = false;
    const bool migrated = RebuildInto(
        "Migrate", false, &inUse,
        [&](CThumbnailDatabase& target) {
            // The old columns that version 2 still has, and whether the old table knew valid_info.
            std::vector<int> copied;
            std::vector<std::string> names;
            std::vector<bool> textColumn;
            int validInfo = -1;
            {
                CppSQLiteQuery survey = execQuery(SqlFormat("select * from %s;", kImages));
                if (!survey.eof()) {
                    for (int i = 0; i < survey.numFields(); ++i) {
                        const std::string name = survey.fieldName(i);
                        // Every column of version 2 has a plain name; any other is not copied, and
                        // never reaches a statement.
                        if (!IsPlainName(name)) continue;
                        try {
                            target.execQuery(
                                SqlFormat("select %s from %s;", name.c_str(), kImages));
                        } catch (const CppSQLiteException&) {
                            continue;
                        }
                        if (strcasecmp(name.c_str(), "valid_info") == 0) validInfo = i;
                        copied.push_back(i);
                        names.push_back(name);
                        textColumn.push_back(IsTextColumnType(survey.fieldDeclType(i)));
                    }
                }
            }

            std::string head = SqlFormat("insert or replace into %s (", kImages);
            for (size_t i = 0; i < names.size(); ++i) {
                if (i > 0) head += ", ";
                head += names[i];
            }
            if (validInfo < 0) head += ", valid_info";
            head += ") values (";

            CppSQLiteQuery rows =
                execQuery(SqlFormat("select * from %s order by %s;", kImages, kName));
            const int nameField = rows.fieldIndex(kName);
            for (; !rows.eof() && !copied.empty(); rows.nextRow()) {
                const bool offline = nameField >= 0 && IsVolumeKey(rows.fieldValue(nameField));
                if (!copyAll && !offline) continue;
                std::string statement = head;
                for (size_t i = 0; i < copied.size(); ++i) {
                    if (i > 0) statement += ", ";
                    if (copied[i] == validInfo && resetInformation && !offline)
                        statement += "0";
                    else
                        statement += ColumnLiteral(rows, copied[i], textColumn[i], "NULL");
                }
                if (validInfo < 0) statement += (offline || !resetInformation) ? ", 1" : ", 0";
                statement += ");";
                target.execDML(statement);
                try {
                    if (m_hooks.pumpMessages) m_hooks.pumpMessages();
                } catch (const CppSQLiteException& e) {
                    // A stop the user asked for leaves the old file whole, not damaged.
                    if (e.errorCode() == SQLITE_INTERRUPT) m_upgradeNotMade = true;
                    throw;
                }
            }
            rows.finalize();
        },
        copyAll ? nullptr : &keptCopy);
    // A catalogue that another program has open is not damaged: it is found locked.
    if (inUse) throw CppSQLiteException(SQLITE_BUSY, "the catalogue is open in another program");
    m_upgradeKeptCopy = keptCopy;
    return migrated;
}

bool CThumbnailDatabase::Optimize(bool dropStaleRows, bool dropOfflineRows, bool* inUse)
{
    return RebuildInto("Optimize", true, inUse, [&](CThumbnailDatabase& target) {
        CppSQLiteQuery rows = execQuery(SqlFormat("select * from %s order by %s;", kImages, kName));
        const int nameField = rows.fieldIndex(kName);
        const int sizeField = rows.fieldIndex("size");
        const int modificationField = rows.fieldIndex("modification");
        std::vector<bool> textColumn;
        for (int i = 0; i < rows.numFields(); ++i)
            textColumn.push_back(IsTextColumnType(rows.fieldDeclType(i)));
        int written = 0;
        for (; !rows.eof(); rows.nextRow()) {
            const std::string name = rows.fieldValue(nameField);
            const bool keep =
                IsVolumeKey(name)
                    ? !dropOfflineRows
                    : (!dropStaleRows || IsUpToDate(name, rows, sizeField, modificationField));
            if (!keep) continue;
            std::string statement = SqlFormat("insert or replace into %s values(", kImages);
            for (int i = 0; i < rows.numFields(); ++i) {
                if (i > 0) statement += ", ";
                statement += ColumnLiteral(rows, i, textColumn[size_t(i)], "NULL");
            }
            statement += ");";
            target.execDML(statement);
            if (++written % 500 == 0) CommitRebuildTarget(target);
        }
        rows.finalize();
    });
}

bool CThumbnailDatabase::TakeExclusive()
{
    CDatabaseLocker lock(this, "TakeExclusive");
    if (!handle()) return false;
    if (!sqlite3_get_autocommit(handle()) && !Commit()) return false;
    // Asked on the window's thread: a lock that another connection holds is an answer, not
    // something to wait for.
    setWaitForLocks(false);
    struct CWaitAgain
    {
        CThumbnailDatabase& db;
        ~CWaitAgain() { db.setWaitForLocks(true); }
    } waitAgain{*this};
    try {
        // Leaving the write-ahead log moves its rows into the file and deletes the log and its
        // index; SQLite refuses (busy) while another connection uses them.
        CppSQLiteQuery mode = execQuery("pragma journal_mode = delete;");
        const bool left = !mode.eof() && strcasecmp(mode.fieldValue(0).c_str(), "delete") == 0;
        mode.finalize();
        if (!left) throw CppSQLiteException(SQLITE_BUSY, "the write-ahead log is in use");
        // The lock, once had, is kept until the connection closes.
        CppSQLiteQuery locking = execQuery("pragma locking_mode = exclusive;");
        locking.finalize();
        execDML("begin exclusive transaction;");
    } catch (const CppSQLiteException&) {
        // Back to sharing the file as before.
        try {
            if (!sqlite3_get_autocommit(handle())) execDML("rollback transaction;");
            CppSQLiteQuery locking = execQuery("pragma locking_mode = normal;");
            locking.finalize();
            CppSQLiteQuery mode = execQuery("pragma journal_mode = wal;");
            mode.finalize();
        } catch (const std::exception&) {
        }
        return false;
    }
    return true;
}

CThumbnailDatabase::MoveOutcome CThumbnailDatabase::MoveFileTo(const std::string& newPath,
                                                               bool replace, std::string& error)
{
    CDatabaseLocker lock(this, "MoveFileTo");
    const std::string oldPath = GetPath();
    if (oldPath.empty()) {
        error = std::strerror(EBADF);
        return MoveOutcome::Failed;
    }
    if (!TakeExclusive()) return MoveOutcome::InUse;
    const auto fail = [&](int code) {
        error = std::strerror(code != 0 ? code : EIO);
        Close();
        return MoveOutcome::Failed;
    };
    // The file is ours alone and holds every row: anything beside it is left over. Beside the
    // new name it would be taken for the moved catalogue's own journal or log.
    if (!RemoveCompanions(oldPath)) return fail(errno);
    if (!replace && (AnyCompanion(newPath) || access(newPath.c_str(), F_OK) == 0))
        return fail(EEXIST);
    if (replace && !RemoveCompanions(newPath)) return fail(errno);
    int result = platform::RenameInto(oldPath, newPath, replace);
    if (result == EXDEV) {
        // Another file system: a complete copy first, then the original goes.
        result = CopyFileTo(oldPath, newPath, !replace) ? 0 : errno;
        // A leftover original keeps the rows, never loses them.
        if (result == 0) (void)unlink(oldPath.c_str());
    }
    if (result != 0) return fail(result);
    Close();
    return MoveOutcome::Moved;
}

std::string FreeCatalogueTemporaryPath(const std::string& path)
{
    std::string drive, folder, base, ext;
    SplitPath(path, drive, folder, base, ext);
    constexpr int kTries = 100;
    for (int tries = 0; tries < kTries; ++tries) {
        base += "_tmp";
        const std::string candidate = drive + folder + base + ext;
        // lstat: a dangling link holds its name too.
        struct stat st;
        if (lstat(candidate.c_str(), &st) == 0) continue;
        if (errno != ENOENT) return std::string();
        if (!AnyCompanion(candidate)) return candidate;
    }
    return std::string();
}

bool CThumbnailDatabase::RebuildInto(const char* lockName, bool reopen, bool* inUse,
                                     const std::function<void(CThumbnailDatabase&)>& copyRows,
                                     std::string* keptCopy)
{
    if (inUse) *inUse = false;
    CThumbnailDatabase target;
    const std::string oldPath = GetPath();
    const std::string tempPath = FreeCatalogueTemporaryPath(oldPath);
    if (oldPath.empty() || tempPath.empty()) return false;
    CDatabaseLocker lock(this, lockName);
    // The file is replaced under its name: a connection that had it open would go on writing
    // into the old one, and lose it.
    if (!TakeExclusive()) {
        if (inUse) *inUse = true;
        return false;
    }
    const auto restore = [&] {
        RemoveFileAndJournals(tempPath);
        if (reopen)
            Open(oldPath);
        else
            SetPath(oldPath);
    };

    try {
        // Ours alone and holding every row: whatever lies beside the file is left over, and
        // would be taken for the new file's journal or log.
        if (!RemoveCompanions(oldPath))
            throw CppSQLiteException(SQLITE_IOERR, "cannot remove what lies beside the file");
        target.Open(tempPath);
        PrepareRebuildTarget(target);
        copyRows(target);
        FinishRebuildTarget(target);
        target.Close();
    } catch (const std::exception&) {
        target.Close();
        Close();
        restore();
        return false;
    }

    // The old file keeps a name of its own first when it is to be kept: without one it is not
    // replaced.
    if (keptCopy && !KeepOlderCatalogue(*keptCopy)) {
        // Then it is kept whole aside, as when nothing is converted.
        m_upgradeNotMade = true;
        Close();
        restore();
        return false;
    }
    // The rename replaces the old file in one step, so that the rows are never only in a file
    // under another name. The old file stays locked until then, so nobody opens it meanwhile.
    const bool renamed = std::rename(tempPath.c_str(), oldPath.c_str()) == 0;
    Close();
    if (!renamed) {
        if (keptCopy && !keptCopy->empty()) {
            ::unlink(keptCopy->c_str());
            keptCopy->clear();
        }
        restore();
        return false;
    }
    Open(oldPath);
    return true;
}
