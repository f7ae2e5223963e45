// Statement pieces shared by the catalogue's operations and its rebuilds.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "main/catalogue/CppSQLite.h"

namespace catalogue_sql {

inline constexpr const char* kImages = "images";
inline constexpr const char* kName = "name";
// The rows whose information columns were never written (a thumbnail stored alone). The search
// asks for them with this very text, so that the partial index over them serves the query.
inline constexpr const char* kNoInfoCondition = "valid_info is not 1";

// The search table: every row of images without its thumbnail, under the row's own rowid, so
// that a search reads a few megabytes instead of every thumbnail behind the searched columns.
// Triggers on images keep it in step with every write, whichever version of the program makes
// it; the images table itself stays as it always was.
inline constexpr const char* kSearchTable = "images_search";
// The columns it copies, in the order of images.
inline constexpr const char* kSearchColumns =
    "name, size, format, valid_info, creation, modification, capture, width, height, thumbnail, "
    "comment, focal, expotime, expobias, fnumber, aperture, wb, iso, flash";

// Creates the search table, its indexes and the triggers that keep it in step, where missing.
void CreateSearchTable(CppSQLiteDB& db);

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

// The status of files, looked up folder by folder: the folder of the last file stays open, so
// that the next file of the same folder costs one step of path lookup instead of one per folder
// on its path. Answers as stat does. For one thread.
class CFolderStat
{
public:
    CFolderStat() = default;
    ~CFolderStat();
    CFolderStat(const CFolderStat&) = delete;
    CFolderStat& operator=(const CFolderStat&) = delete;
    // As stat(path, st): 0, or -1 with errno set.
    int Stat(const std::string& path, struct stat& st);

private:
    std::string m_folder;
    int m_fd = -1;
};

// IsStoredRowUpToDate with the file's status looked up through folders.
bool IsStoredRowUpToDate(CFolderStat& folders, const std::string& path, int64_t storedSize,
                         const std::string* storedModification);

}  // namespace catalogue_sql
