// The search table of the catalogue: the rows of images without their thumbnails.
//
// A thumbnail of camera size takes about 10 KB, stored before the information columns, so
// reading a row's comment or dates means reading its thumbnail's overflow pages too: a search
// over 100,000 rows read a gigabyte. The search table holds the same values under the same
// rowids in a few hundred bytes a row, and its date indexes give a date range's rows at once.
//
// The images table keeps its layout, so that earlier versions of the program read and write
// the file as before. The triggers live in the file, so their writes keep the search table in
// step as well. An earlier version's compaction writes a new file without the table; this
// version then finds it missing at the next opening and makes it again.
#include <sqlite3.h>

#include <set>
#include <string>

#include "main/catalogue/CatalogueSql.h"
#include "main/catalogue/ThumbnailDatabase.h"

using namespace catalogue_sql;

namespace {

// Present while the search table is being filled; its one row holds the highest rowid of
// images copied so far (NULL before the first step). Rows above it that a trigger copied are
// copied again by a later step, with the same values.
constexpr const char* kFillTable = "images_search_fill";

constexpr const char* kTriggers[] = {"images_search_insert", "images_search_update",
                                     "images_search_delete"};
// The search table's indexes: the three dates, so that a date range reads only its rows; the
// comment, which the fast text searches in the index alone (the names it searches in the name
// index of images); and the rows without information (a partial index in rowid order).
constexpr const char* kIndexes[][2] = {{"images_search_capture", "capture"},
                                       {"images_search_creation", "creation"},
                                       {"images_search_modification", "modification"},
                                       {"images_search_comment", "comment"}};
constexpr const char* kNoInfoIndex = "images_search_noinfo";

// "new.name, new.size, ..." for a trigger's copy of a row.
std::string NewValues()
{
    std::string values;
    const std::string columns = kSearchColumns;
    size_t start = 0;
    while (start < columns.size()) {
        size_t end = columns.find(',', start);
        if (end == std::string::npos) end = columns.size();
        if (!values.empty()) values += ", ";
        values += "new." + columns.substr(start, end - start);
        start = columns.find_first_not_of(' ', end + 1);
        if (start == std::string::npos) break;
    }
    return values;
}

// The names of the search table's objects that the file holds.
std::set<std::string> SearchObjects(CppSQLiteDB& db)
{
    std::set<std::string> names;
    CppSQLiteQuery query = db.execQuery(
        SqlFormat("select name from sqlite_master where name like '%q%%';", kSearchTable));
    for (; !query.eof(); query.nextRow()) names.insert(query.fieldValue(0));
    return names;
}

bool HasEverySearchObject(const std::set<std::string>& names)
{
    if (!names.count(kSearchTable) || !names.count(kNoInfoIndex)) return false;
    for (const char* trigger : kTriggers)
        if (!names.count(trigger)) return false;
    for (const auto& [index, column] : kIndexes)
        if (!names.count(index)) return false;
    return true;
}

// Whether a complete search table still holds the rows of images. A vacuum may renumber the
// rows of a table without a key of its own, and the triggers then no longer find their rows:
// the numbers go 1 to n, which changes the lowest or the highest one unless they were 1 to n
// already. Only those two are compared: each is one look-up, where counting the rows would read
// megabytes at every opening.
bool InStep(CppSQLiteDB& db)
{
    return db.execScalar(
               SqlFormat("select (select min(rowid) from %s) is (select min(rowid) from %s) and "
                         "(select max(rowid) from %s) is (select max(rowid) from %s);",
                         kImages, kSearchTable, kImages, kSearchTable)) == 1;
}

}  // namespace

void catalogue_sql::CreateSearchTable(CppSQLiteDB& db)
{
    // The same declared types as in images, so that every value is stored exactly as there.
    db.execDML(SqlFormat(
        "create table if not exists %s(id integer primary key, name varchar[512], size int, "
        "format varchar[32], valid_info boolean, creation datetime, modification datetime, "
        "capture datetime, width int, height int, thumbnail boolean, comment varchar[128], "
        "focal varchar[16], expotime varchar[16], expobias varchar[16], fnumber varchar[16], "
        "aperture varchar[16], wb varchar[32], iso varchar[16], flash varchar[16]);",
        kSearchTable));
    for (const auto& [index, column] : kIndexes)
        db.execDML(
            SqlFormat("create index if not exists %s on %s(%s);", index, kSearchTable, column));
    db.execDML(SqlFormat("create index if not exists %s on %s(id) where %s;", kNoInfoIndex,
                         kSearchTable, kNoInfoCondition));
    const std::string values = NewValues();
    db.execDML(
        SqlFormat("create trigger if not exists %s after insert on %s begin insert or "
                  "replace into %s(id, %s) values(new.rowid, %s); end;",
                  kTriggers[0], kImages, kSearchTable, kSearchColumns, values.c_str()));
    db.execDML(SqlFormat(
        "create trigger if not exists %s after update on %s begin delete from "
        "%s where id = old.rowid; insert or replace into %s(id, %s) "
        "values(new.rowid, %s); end;",
        kTriggers[1], kImages, kSearchTable, kSearchTable, kSearchColumns, values.c_str()));
    db.execDML(
        SqlFormat("create trigger if not exists %s after delete on %s begin delete from "
                  "%s where id = old.rowid; end;",
                  kTriggers[2], kImages, kSearchTable));
}

void CThumbnailDatabase::PrepareSearchTable()
{
    m_searchTableReady = false;
    const std::set<std::string> names = SearchObjects(*this);
    const bool complete = HasEverySearchObject(names);
    const bool filling = names.count(kFillTable) != 0;
    if (complete && filling) return;  // the fill goes on where it stopped
    // Asked before any write, so that opening a catalogue in step never waits for a write lock.
    if (complete && InStep(*this)) {
        m_searchTableReady = true;
        return;
    }
    // Missing, incomplete or out of step: made anew, and filled from the first row on. The
    // triggers come first, in the same transaction, so that every write from now on reaches the
    // table, filled or not.
    bool empty = false;
    execDML("begin immediate transaction;");
    try {
        for (const char* trigger : kTriggers)
            execDML(SqlFormat("drop trigger if exists %s;", trigger));
        CreateSearchTable(*this);
        execDML(SqlFormat("delete from %s;", kSearchTable));
        empty = execScalar(SqlFormat("select not exists (select 1 from %s);", kImages)) == 1;
        execDML(SqlFormat("drop table if exists %s;", kFillTable));
        if (!empty) {
            execDML(SqlFormat("create table %s(last integer);", kFillTable));
            execDML(SqlFormat("insert into %s values(null);", kFillTable));
        }
        execDML("commit transaction;");
    } catch (...) {
        if (handle() && !sqlite3_get_autocommit(handle())) {
            try {
                execDML("rollback transaction;");
            } catch (const std::exception&) {
            }
        }
        throw;
    }
    m_searchTableReady = empty;
}

CThumbnailDatabase::SearchFillStep CThumbnailDatabase::FillSearchTable(int rows, int& copied)
{
    CDatabaseLocker lock(this, "FillSearchTable");
    copied = 0;
    if (!handle()) return SearchFillStep::Failed;
    if (m_searchTableReady) return SearchFillStep::Finished;
    // A bulk job's rows collect in one transaction that it commits at its end; the fill's rows
    // stay out of it, so that a lost transaction never counts them among the job's.
    if (!m_autoCommit) return SearchFillStep::Waiting;
    // No table to fill (it could not be made: a read-only file) is no write failure to tell.
    try {
        if (execScalar(
                SqlFormat("select count(*) from sqlite_master where name = %Q;", kFillTable)) == 0)
            return SearchFillStep::Failed;
    } catch (const std::exception&) {
        return SearchFillStep::Failed;
    }
    bool finished = false;
    int done = 0;
    // A step that cannot write (the file became read-only, another program holds it locked) is
    // told to nobody either: the filling goes on at the next opening. A commit that fails is
    // told as every failed write is.
    try {
        RunWrite([&] {
            CppSQLiteQuery state = execQuery(SqlFormat("select last from %s;", kFillTable));
            if (state.eof()) throw CppSQLiteException(kCppSQLiteError, "no search table to fill");
            const std::string after =
                state.fieldIsNull(0)
                    ? std::string()
                    : SqlFormat(" where rowid > %lld", (long long)state.getInt64Field(0));
            state.finalize();
            CppSQLiteQuery next = execQuery(
                SqlFormat("select max(rowid), count(*) from (select rowid from %s%s order by rowid "
                          "limit %d);",
                          kImages, after.c_str(), rows));
            const bool none = next.eof() || next.fieldIsNull(0);
            const long long upTo = none ? 0 : (long long)next.getInt64Field(0);
            done = none ? 0 : next.getIntField(1);
            next.finalize();
            if (none) {
                execDML(SqlFormat("drop table %s;", kFillTable));
                finished = true;
                return;
            }
            execDML(
                SqlFormat("insert or replace into %s(id, %s) select rowid, %s from %s%s%srowid "
                          "<= %lld;",
                          kSearchTable, kSearchColumns, kSearchColumns, kImages, after.c_str(),
                          after.empty() ? " where " : " and ", upTo));
            execDML(SqlFormat("update %s set last = %lld;", kFillTable, upTo));
        });
    } catch (const std::exception&) {
        return SearchFillStep::Failed;
    }
    if (!Flush()) return SearchFillStep::Failed;
    copied = done;
    if (!finished) return SearchFillStep::Copied;
    m_searchTableReady = true;
    return SearchFillStep::Finished;
}
