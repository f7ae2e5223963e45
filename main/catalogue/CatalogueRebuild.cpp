// The two rebuilds of the catalogue: the upgrade of a version-1 file and the compaction. Both
// copy rows into a new file beside the catalogue, which then takes the catalogue's place.
#include <sqlite3.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "framework/FileUtils.h"
#include "framework/VolumeKeys.h"
#include "main/catalogue/CatalogueSql.h"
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

void RemoveFileAndJournals(const std::string& path)
{
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) unlink((path + suffix).c_str());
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
    if (choice != MigrateChoice::AllRows && choice != MigrateChoice::OfflineRows) return false;
    const bool copyAll = choice == MigrateChoice::AllRows;

    CStatusScope status(m_hooks);
    // A catalogue of the old version is not reopened as it was after a failure.
    return RebuildInto("Migrate", false, [&](CThumbnailDatabase& target) {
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
                        target.execQuery(SqlFormat("select %s from %s;", name.c_str(), kImages));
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

        CppSQLiteQuery rows = execQuery(SqlFormat("select * from %s order by %s;", kImages, kName));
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
            if (m_hooks.pumpMessages) m_hooks.pumpMessages();
        }
        rows.finalize();
    });
}

bool CThumbnailDatabase::Optimize(bool dropStaleRows, bool dropOfflineRows)
{
    return RebuildInto("Optimize", true, [&](CThumbnailDatabase& target) {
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

bool CThumbnailDatabase::RebuildInto(const char* lockName, bool reopen,
                                     const std::function<void(CThumbnailDatabase&)>& copyRows)
{
    CThumbnailDatabase target;
    const std::string oldPath = GetPath();
    const std::string tempPath = MakeUniquePath(oldPath);
    if (oldPath.empty() || tempPath.empty()) return false;
    CDatabaseLocker lock(this, lockName);
    const auto restore = [&] {
        RemoveFileAndJournals(tempPath);
        if (reopen)
            Open(oldPath);
        else
            SetPath(oldPath);
    };

    try {
        target.Open(tempPath);
        PrepareRebuildTarget(target);
        copyRows(target);
        FinishRebuildTarget(target);
        Close();
        target.Close();
    } catch (const std::exception&) {
        target.Close();
        restore();
        return false;
    }

    // The rename replaces the old file in one step, so that the rows are never only in a file
    // under another name.
    if (std::rename(tempPath.c_str(), oldPath.c_str()) != 0) {
        restore();
        return false;
    }
    Open(oldPath);
    return true;
}
