// A small C++ wrapper over SQLite 3 for the catalogue: a connection, a result cursor, an
// exception carrying SQLite's code and message, and statement texts built with SQLite's own
// formatter, so that every value reaches SQL quoted (%Q, %q) and never pasted.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

struct sqlite3;
struct sqlite3_stmt;

// The code of the wrapper's own checks ("Database not open" ...), beside SQLite's codes.
inline constexpr int kCppSQLiteError = 1000;

// An SQLite error or a check of the wrapper: "<code name>[<code>]: <message>".
class CppSQLiteException : public std::exception
{
public:
    CppSQLiteException(int code, const std::string& message, int systemErrno = 0);
    int errorCode() const { return m_code; }
    // The system's error number behind an I/O failure (ENOSPC, EROFS ...); 0 when none.
    int systemErrno() const { return m_systemErrno; }
    const char* errorMessage() const { return m_text.c_str(); }
    const char* what() const noexcept override { return m_text.c_str(); }

private:
    int m_code;
    int m_systemErrno;
    std::string m_text;
};

// A statement text from an SQLite format (%s, %q, %Q, %d, %lld, %%); throws on lack of memory.
std::string SqlFormat(const char* format, ...);

// The rows of one query, read forward. Move-only; a default cursor is at its end at once.
class CppSQLiteQuery
{
public:
    CppSQLiteQuery() = default;
    CppSQLiteQuery(sqlite3* db, sqlite3_stmt* statement, bool eof);
    CppSQLiteQuery(CppSQLiteQuery&& other) noexcept;
    CppSQLiteQuery& operator=(CppSQLiteQuery&& other) noexcept;
    CppSQLiteQuery(const CppSQLiteQuery&) = delete;
    CppSQLiteQuery& operator=(const CppSQLiteQuery&) = delete;
    ~CppSQLiteQuery();

    bool eof() const { return m_eof; }
    void nextRow();
    void finalize();

    int numFields() const;
    // The column's index by name (case-insensitive); -1 when there is none.
    int fieldIndex(const char* name) const;
    std::string fieldName(int field) const;
    // The type the column was declared with ("varchar[512]", "int" ...); empty for an
    // expression.
    std::string fieldDeclType(int field) const;
    // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB or SQLITE_NULL.
    int fieldDataType(int field) const;
    bool fieldIsNull(int field) const;
    // The value's bytes as stored (no conversion of any kind); empty for NULL.
    std::string_view fieldBytes(int field) const;
    std::string fieldValue(int field) const { return std::string(fieldBytes(field)); }
    int64_t getInt64Field(int field, int64_t nullValue = 0) const;
    int getIntField(int field, int nullValue = 0) const;
    double getDoubleField(int field, double nullValue = 0.0) const;

private:
    void checkField(int field) const;
    void checkStatement() const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_statement = nullptr;
    bool m_eof = true;
};

// One SQLite connection. A statement that finds the file locked by another connection or
// process waits for it, retrying, for at most the busy time-out (BusyTimeoutMs) and then fails
// with SQLITE_BUSY.
class CppSQLiteDB
{
public:
    CppSQLiteDB() = default;
    CppSQLiteDB(const CppSQLiteDB&) = delete;
    CppSQLiteDB& operator=(const CppSQLiteDB&) = delete;
    virtual ~CppSQLiteDB();

    // The busy time-out of the connections opened from now on, in milliseconds (20000 unless
    // changed). Tests shorten it, so that a lock that stays is found out quickly.
    static int BusyTimeoutMs();
    static void SetBusyTimeoutMs(int ms);
    // The thread of the windows, which waits for a lock at most kWindowBusyTimeoutMs (or the
    // busy time-out when that is shorter): a window must not freeze for long.
    static void SetWindowThread(std::thread::id thread);
    static constexpr int kWindowBusyTimeoutMs = 5000;

    // Opens (creating an empty file when none exists); throws on failure.
    void open(const std::string& file);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // Takes over the other connection's handle (closing this one's first); other is closed.
    void adopt(CppSQLiteDB& other);
    // Off: a statement that finds the file locked fails at once with SQLITE_BUSY.
    void setWaitForLocks(bool wait) { m_waitForLocks = wait; }
    // While *flag is true, a wait for a lock gives up at once. Null: never.
    void setCancelFlag(const std::atomic<bool>* flag) { m_cancel = flag; }
    // Called on the waiting thread each time a statement of this connection finds the file
    // locked and waits; count counts the waits of one statement from 0. For tests, which let go
    // of their lock once the catalogue waits for it.
    void setBusyObserver(std::function<void(int count)> observer)
    {
        m_busyObserver = std::move(observer);
    }

    // Runs one or more statements; the number of rows the last one changed.
    int execDML(const std::string& sql);
    CppSQLiteQuery execQuery(const std::string& sql);
    // The first column of the first row as an integer; throws when there is no row.
    int64_t execScalar(const std::string& sql);

protected:
    sqlite3* handle() const { return m_db; }

private:
    static int OnBusy(void* self, int count);
    void checkDB() const;
    sqlite3_stmt* compile(const std::string& sql);

    sqlite3* m_db = nullptr;
    std::atomic<bool> m_waitForLocks{true};
    const std::atomic<bool>* m_cancel = nullptr;
    std::function<void(int)> m_busyObserver;
    // When the current wait for a lock began.
    std::chrono::steady_clock::time_point m_busySince;
};
