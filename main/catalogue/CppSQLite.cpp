#include "main/catalogue/CppSQLite.h"

#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <iterator>
#include <string>
#include <thread>

namespace {

// Long enough for another instance to finish a run of writes (it commits at least every few
// seconds), short enough that a lock that stays is reported rather than waited out.
std::atomic<int> g_busyTimeoutMs{20000};
std::atomic<std::thread::id> g_windowThread{};

std::string ErrorText(int code, const std::string& message)
{
    const char* name = code == kCppSQLiteError ? "CPPSQLITE_ERROR" : sqlite3_errstr(code);
    return std::string(name ? name : "UNKNOWN_ERROR") + "[" + std::to_string(code) +
           "]: " + message;
}

// The system's error number behind a failed file operation. SQLite keeps it only for some
// (its unix layer reads errno again later), so errno as the call left it stands in for an I/O
// failure SQLite did not record.
int SystemErrno(sqlite3* db, int code, int errnoAfterCall)
{
    const int recorded = db ? sqlite3_system_errno(db) : 0;
    if (recorded != 0) return recorded;
    const int primary = code & 0xFF;
    const bool io = primary == SQLITE_IOERR || primary == SQLITE_FULL ||
                    primary == SQLITE_CANTOPEN || primary == SQLITE_READONLY ||
                    primary == SQLITE_PERM;
    return io ? errnoAfterCall : 0;
}

[[noreturn]] void ThrowFrom(sqlite3* db, int code)
{
    const int errnoAfterCall = errno;
    throw CppSQLiteException(code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code),
                             SystemErrno(db, code, errnoAfterCall));
}

}  // namespace

CppSQLiteException::CppSQLiteException(int code, const std::string& message, int systemErrno)
    : m_code(code), m_systemErrno(systemErrno), m_text(ErrorText(code, message))
{
}

std::string SqlFormat(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char* text = sqlite3_vmprintf(format, args);
    va_end(args);
    if (text == nullptr) throw CppSQLiteException(SQLITE_NOMEM, "out of memory");
    std::string result(text);
    sqlite3_free(text);
    return result;
}

CppSQLiteQuery::CppSQLiteQuery(sqlite3* db, sqlite3_stmt* statement, bool eof)
    : m_db(db), m_statement(statement), m_eof(eof)
{
}

CppSQLiteQuery::CppSQLiteQuery(CppSQLiteQuery&& other) noexcept
    : m_db(other.m_db), m_statement(other.m_statement), m_eof(other.m_eof)
{
    other.m_statement = nullptr;
    other.m_eof = true;
}

CppSQLiteQuery& CppSQLiteQuery::operator=(CppSQLiteQuery&& other) noexcept
{
    if (this != &other) {
        finalize();
        m_db = other.m_db;
        m_statement = other.m_statement;
        m_eof = other.m_eof;
        other.m_statement = nullptr;
        other.m_eof = true;
    }
    return *this;
}

CppSQLiteQuery::~CppSQLiteQuery() { finalize(); }

void CppSQLiteQuery::finalize()
{
    if (m_statement != nullptr) sqlite3_finalize(m_statement);
    m_statement = nullptr;
    m_eof = true;
}

void CppSQLiteQuery::checkStatement() const
{
    if (m_statement == nullptr)
        throw CppSQLiteException(kCppSQLiteError, "Null Virtual Machine pointer");
}

void CppSQLiteQuery::checkField(int field) const
{
    checkStatement();
    if (field < 0 || field >= sqlite3_column_count(m_statement))
        throw CppSQLiteException(kCppSQLiteError, "Invalid field index requested");
}

void CppSQLiteQuery::nextRow()
{
    checkStatement();
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_DONE) {
        m_eof = true;
    } else if (rc != SQLITE_ROW) {
        sqlite3_reset(m_statement);
        m_eof = true;
        ThrowFrom(m_db, rc);
    }
}

int CppSQLiteQuery::numFields() const
{
    return m_statement ? sqlite3_column_count(m_statement) : 0;
}

int CppSQLiteQuery::fieldIndex(const char* name) const
{
    if (m_statement == nullptr || name == nullptr) return -1;
    for (int i = 0; i < sqlite3_column_count(m_statement); ++i) {
        const char* column = sqlite3_column_name(m_statement, i);
        if (column != nullptr && strcasecmp(column, name) == 0) return i;
    }
    return -1;
}

std::string CppSQLiteQuery::fieldName(int field) const
{
    checkField(field);
    const char* name = sqlite3_column_name(m_statement, field);
    return name ? name : "";
}

std::string CppSQLiteQuery::fieldDeclType(int field) const
{
    checkField(field);
    const char* type = sqlite3_column_decltype(m_statement, field);
    return type ? type : "";
}

int CppSQLiteQuery::fieldDataType(int field) const
{
    checkField(field);
    if (m_eof) throw CppSQLiteException(kCppSQLiteError, "No current row");
    return sqlite3_column_type(m_statement, field);
}

bool CppSQLiteQuery::fieldIsNull(int field) const { return fieldDataType(field) == SQLITE_NULL; }

std::string_view CppSQLiteQuery::fieldBytes(int field) const
{
    if (fieldIsNull(field)) return {};
    // Text is taken byte for byte: the thumbnail column holds bytes that are not UTF-8.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, field));
    const int length = sqlite3_column_bytes(m_statement, field);
    if (bytes == nullptr || length <= 0) return {};
    return std::string_view(bytes, size_t(length));
}

int64_t CppSQLiteQuery::getInt64Field(int field, int64_t nullValue) const
{
    if (fieldIsNull(field)) return nullValue;
    return sqlite3_column_int64(m_statement, field);
}

int CppSQLiteQuery::getIntField(int field, int nullValue) const
{
    if (fieldIsNull(field)) return nullValue;
    return sqlite3_column_int(m_statement, field);
}

double CppSQLiteQuery::getDoubleField(int field, double nullValue) const
{
    if (fieldIsNull(field)) return nullValue;
    return sqlite3_column_double(m_statement, field);
}

CppSQLiteDB::~CppSQLiteDB() { close(); }

int CppSQLiteDB::BusyTimeoutMs() { return g_busyTimeoutMs.load(); }

void CppSQLiteDB::SetBusyTimeoutMs(int ms) { g_busyTimeoutMs.store(std::max(0, ms)); }

void CppSQLiteDB::SetWindowThread(std::thread::id thread) { g_windowThread.store(thread); }

int CppSQLiteDB::OnBusy(void* self, int count)
{
    auto* db = static_cast<CppSQLiteDB*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) db->m_busySince = now;
    if (!db->m_waitForLocks || (db->m_cancel && db->m_cancel->load())) return 0;
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - db->m_busySince).count();
    int limit = g_busyTimeoutMs.load();
    if (std::this_thread::get_id() == g_windowThread.load())
        limit = std::min(limit, kWindowBusyTimeoutMs);
    if (waited >= limit) return 0;
    if (db->m_busyObserver) db->m_busyObserver(count);
    // Short waits first, as a lock held for one commit is gone within milliseconds; then
    // every 50 ms.
    static constexpr int kSteps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50};
    const int step = count < int(std::size(kSteps)) ? kSteps[count] : 50;
    std::this_thread::sleep_for(std::chrono::milliseconds(step));
    return 1;
}

namespace {

// The catalogue holds thumbnails of the user's pictures: the file and what SQLite keeps beside
// it are the user's alone, whatever the umask, like the settings. SQLite gives its log and
// journal files the rights of the database file; one made readable by others by an earlier
// version is closed here. Only files of this user's, never through a link.
void MakeDatabaseFilesPrivate(const std::string& file)
{
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        const std::string path = file + suffix;
        struct stat st = {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            (st.st_mode & 077) != 0)
            (void)::chmod(path.c_str(), st.st_mode & 07700);
    }
}

}  // namespace

void CppSQLiteDB::open(const std::string& file)
{
    close();
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        throw CppSQLiteException(rc, message);
    }
    MakeDatabaseFilesPrivate(file);
    sqlite3_busy_handler(db, &CppSQLiteDB::OnBusy, this);
    m_db = db;
}

void CppSQLiteDB::adopt(CppSQLiteDB& other)
{
    if (&other == this) return;
    close();
    m_db = other.m_db;
    other.m_db = nullptr;
    // The busy handler answers for the object that holds the handle.
    if (m_db) sqlite3_busy_handler(m_db, &CppSQLiteDB::OnBusy, this);
}

void CppSQLiteDB::close()
{
    if (m_db == nullptr) return;
    // Every cursor is finalized by its owner; close_v2 lets a forgotten one end the handle later.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
}

void CppSQLiteDB::checkDB() const
{
    if (m_db == nullptr) throw CppSQLiteException(kCppSQLiteError, "Database not open");
}

sqlite3_stmt* CppSQLiteDB::compile(const std::string& sql)
{
    checkDB();
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()) + 1, &statement, nullptr);
    if (rc != SQLITE_OK) ThrowFrom(m_db, rc);
    if (statement == nullptr) throw CppSQLiteException(kCppSQLiteError, "Empty statement");
    return statement;
}

int CppSQLiteDB::execDML(const std::string& sql)
{
    checkDB();
    char* error = nullptr;
    errno = 0;
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
    const int errnoAfterCall = errno;
    if (rc != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(m_db);
        sqlite3_free(error);
        throw CppSQLiteException(rc, message, SystemErrno(m_db, rc, errnoAfterCall));
    }
    return sqlite3_changes(m_db);
}

CppSQLiteQuery CppSQLiteDB::execQuery(const std::string& sql)
{
    sqlite3_stmt* statement = compile(sql);
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) return CppSQLiteQuery(m_db, statement, true);
    if (rc == SQLITE_ROW) return CppSQLiteQuery(m_db, statement, false);
    sqlite3_finalize(statement);
    ThrowFrom(m_db, rc);
}

int64_t CppSQLiteDB::execScalar(const std::string& sql)
{
    CppSQLiteQuery query = execQuery(sql);
    if (query.eof() || query.numFields() < 1)
        throw CppSQLiteException(kCppSQLiteError, "Invalid scalar query");
    return query.getInt64Field(0);
}
