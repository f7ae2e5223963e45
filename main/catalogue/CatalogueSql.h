// Statement pieces shared by the catalogue's operations and its rebuilds.
#pragma once

#include <cstdint>
#include <string>

#include "main/catalogue/CppSQLite.h"

namespace catalogue_sql {

inline constexpr const char* kImages = "images";
inline constexpr const char* kName = "name";
// The rows whose information columns were never written (a thumbnail stored alone). The search
// asks for them with this very text, so that the partial index over them serves the query.
inline constexpr const char* kNoInfoCondition = "valid_info is not 1";

// A condition on the name column that holds for exactly the names beginning with prefix,
// byte for byte: no pattern characters, no case folding, and the name index still serves it.
std::string PrefixCondition(const std::string& prefix);

// True for a column whose declared type is varchar[N], blob or datetime: its values are
// written as quoted literals when a row is copied.
bool IsTextColumnType(const std::string& declaredType);

// The value of one column of the current row as an SQL literal: a text column quoted (NULL as
// nullText), any other value as its number, NULL as 0. A text or blob found in a number column
// is quoted too, so that no stored value can change what a statement does.
std::string ColumnLiteral(const CppSQLiteQuery& query, int field, bool textColumn,
                          const char* nullText);

// Whether stored values read from a row still describe the file at path: the size and the
// last-write time match the file (size -1 or no modification, null, never do); a volume key is
// always up to date.
bool IsStoredRowUpToDate(const std::string& path, int64_t storedSize,
                         const std::string* storedModification);

}  // namespace catalogue_sql
