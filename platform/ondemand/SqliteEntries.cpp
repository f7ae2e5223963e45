// The database library's functions that the catalogue calls.
#include <sqlite3.h>

#include "platform/ondemand/OnDemandEntry.h"

// Defines the database functions under their own names, passing each call to the address found
// through DatabaseLibrary. The last argument is what a call answers without it, chosen so that
// callers end cleanly: opening, preparing and stepping fail, while closing and finalizing answer
// SQLITE_OK since nothing was opened. Columns read as SQLITE_NULL, zero or null, and autocommit as
// 1, meaning no open transaction. Where an out parameter must not stay unset, a parenthesised
// comma expression clears it first and then yields the code: here *db becomes null and the result
// is SQLITE_CANTOPEN. sqlite3_exec does so only if error is given.
LUMBRA_ON_DEMAND(DatabaseLibrary, int, sqlite3_open_v2,
                 (const char* name, sqlite3** db, int flags, const char* vfs),
                 (name, db, flags, vfs), (*db = nullptr, SQLITE_CANTOPEN))
LUMBRA_ON_DEMAND(DatabaseLibrary, int, sqlite3_close, (sqlite3 * db), (db), SQLITE_OK)
LUMBRA_ON_DEMAND(DatabaseLibrary, int, sqlite3_close_v2, (sqlite3 * db), (db), SQLITE_OK)
LUMBRA_ON_DEMAND(DatabaseLibrary, int, sqlite3_busy_handler,
                 (sqlite3 * db, int (*handler)(void*, int), void* data), (db, handler, data),
                 SQLITE_ERROR)
LUMBRA_ON_DEMAND(DatabaseLibrary, int, sqlite3_changes, (sqlite3 * db), (db), 0)
LUMBRA_ON_DEMAND(DatabaseLibrary, int, sqlite3_get_autocommit, (sqlite3 * db), (db), 1)
LUMBRA_ON_DEMAND(DatabaseLibrary, const char*, sqlite3_errmsg, (sqlite3 * db), (db),
                 "the database library cannot be loaded")
LUMBRA_ON_DEMAND(DatabaseLibrary, const char*, sqlite3_errstr, (int code), (code),
                 "the database library cannot be loaded")
LUMBRA_ON_DEMAND(DatabaseLibrary, int, sqlite3_system_errno, (sqlite3 * db), (db), 0)
LUMBRA_ON_DEMAND(DatabaseLibrary, int, sqlite3_exec,
                 (sqlite3 * db, const char* sql, int (*callback)(void*, int, char**, char**),
                  void* data, char** error),
                 (db, sql, callback, data, error),
                 (error ? * error = nullptr : nullptr, SQLITE_ERROR))
LUMBRA_ON_DEMAND(DatabaseLibrary, int, sqlite3_prepare_v2,
                 (sqlite3 * db, const char* sql, int bytes, sqlite3_stmt** statement,
                  const char** tail),
                 (db, sql, bytes, statement, tail), (*statement = nullptr, SQLITE_ERROR))
LUMBRA_ON_DEMAND(DatabaseLibrary, int, sqlite3_step, (sqlite3_stmt * statement), (statement),
                 SQLITE_ERROR)
LUMBRA_ON_DEMAND(DatabaseLibrary, int, sqlite3_reset, (sqlite3_stmt * statement), (statement),
                 SQLITE_ERROR)
LUMBRA_ON_DEMAND(DatabaseLibrary, int, sqlite3_finalize, (sqlite3_stmt * statement), (statement),
                 SQLITE_OK)
LUMBRA_ON_DEMAND(DatabaseLibrary, int, sqlite3_column_count, (sqlite3_stmt * statement),
                 (statement), 0)
LUMBRA_ON_DEMAND(DatabaseLibrary, int, sqlite3_column_type, (sqlite3_stmt * statement, int column),
                 (statement, column), SQLITE_NULL)
LUMBRA_ON_DEMAND(DatabaseLibrary, int, sqlite3_column_bytes, (sqlite3_stmt * statement, int column),
                 (statement, column), 0)
LUMBRA_ON_DEMAND(DatabaseLibrary, int, sqlite3_column_int, (sqlite3_stmt * statement, int column),
                 (statement, column), 0)
LUMBRA_ON_DEMAND(DatabaseLibrary, sqlite3_int64, sqlite3_column_int64,
                 (sqlite3_stmt * statement, int column), (statement, column), 0)
LUMBRA_ON_DEMAND(DatabaseLibrary, double, sqlite3_column_double,
                 (sqlite3_stmt * statement, int column), (statement, column), 0)
LUMBRA_ON_DEMAND(DatabaseLibrary, const unsigned char*, sqlite3_column_text,
                 (sqlite3_stmt * statement, int column), (statement, column), nullptr)
LUMBRA_ON_DEMAND(DatabaseLibrary, const char*, sqlite3_column_name,
                 (sqlite3_stmt * statement, int column), (statement, column), nullptr)
LUMBRA_ON_DEMAND(DatabaseLibrary, const char*, sqlite3_column_decltype,
                 (sqlite3_stmt * statement, int column), (statement, column), nullptr)
LUMBRA_ON_DEMAND(DatabaseLibrary, char*, sqlite3_vmprintf, (const char* format, va_list values),
                 (format, values), nullptr)
LUMBRA_ON_DEMAND(DatabaseLibrary, void, sqlite3_free, (void* memory), (memory), )
