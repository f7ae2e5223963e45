#include "main/catalogue/CppSQLite.h"

#include <sqlite3.h>
#include <strings.h>

#include <cstdarg>

namespace {

constexpr int kBusyTimeoutMs = 60000;
// The wrapper's own checks, reported with a code of their own beside SQLite's.
constexpr int kWrapperError = 1000;

std::string ErrorText(int code, const std::string& message)
{
    const char* name = code == kWrapperError ? "CPPSQLITE_ERROR" : sqlite3_errstr(code);
    return std::string(name ? name : "UNKNOWN_ERROR") + "[" + std::to_string(code) +
           "]: " + message;
}

[[noreturn]] void ThrowFrom(sqlite3* db, int code)
{
    throw CppSQLiteException(code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code));
}

}  // namespace

CppSQLiteException::CppSQLiteException(int code, const std::string& message)
    : m_code(code), m_text(ErrorText(code, message))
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
        throw CppSQLiteException(kWrapperError, "Null Virtual Machine pointer");
}

void CppSQLiteQuery::checkField(int field) const
{
    checkStatement();
    if (field < 0 || field >= sqlite3_column_count(m_statement))
        throw CppSQLiteException(kWrapperError, "Invalid field index requested");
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
    if (m_eof) throw CppSQLiteException(kWrapperError, "No current row");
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
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    m_db = db;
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
    if (m_db == nullptr) throw CppSQLiteException(kWrapperError, "Database not open");
}

sqlite3_stmt* CppSQLiteDB::compile(const std::string& sql)
{
    checkDB();
    sqlite3_stmt* statement = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, sql.c_str(), int(sql.size()) + 1, &statement, nullptr);
    if (rc != SQLITE_OK) ThrowFrom(m_db, rc);
    if (statement == nullptr) throw CppSQLiteException(kWrapperError, "Empty statement");
    return statement;
}

int CppSQLiteDB::execDML(const std::string& sql)
{
    checkDB();
    char* error = nullptr;
    const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        const std::string message = error ? error : sqlite3_errmsg(m_db);
        sqlite3_free(error);
        throw CppSQLiteException(rc, message);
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
        throw CppSQLiteException(kWrapperError, "Invalid scalar query");
    return query.getInt64Field(0);
}
