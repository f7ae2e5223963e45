/*
 * Builds SQL text from runtime values: a prefix test on names, and row literals quoted by declared
 * and stored type.
 */
#include "main/catalogue/CatalogueSql.h"

#include <sqlite3.h>

#include <cctype>
#include <cstdio>

namespace catalogue_sql {

std::string PrefixCondition(const std::string& prefix)
{
    // Every name that starts with the prefix sorts at or after it and before the prefix whose
    // last byte is one higher; nothing else does.
    if (!prefix.empty() && uint8_t(prefix.back()) < 0xFF) {
        // Prefix "ab" gives name >= 'ab' and name < 'ac'.
        std::string upper = prefix;
        upper.back() = char(uint8_t(upper.back()) + 1);
        return SqlFormat("%s >= %Q and %s < %Q", kName, prefix.c_str(), kName, upper.c_str());
    }
    // An empty prefix or a last byte of 0xFF leaves nothing to raise; the blob cast makes substr
    // count bytes, as prefix.size() does.
    return SqlFormat("substr(cast(%s as blob), 1, %d) = cast(%Q as blob)", kName,
                     int(prefix.size()), prefix.c_str());
}

bool IsTextColumnType(const std::string& declaredType)
{
    std::string base;
    // Stops at the first non-letter, so varchar[512] leaves varchar.
    for (const char c : declaredType) {
        if (!std::isalpha(uint8_t(c))) break;
        base.push_back(char(std::tolower(uint8_t(c))));
    }
    return base == "varchar" || base == "blob" || base == "datetime";
}

std::string ColumnLiteral(const CppSQLiteQuery& query, int field, bool textColumn,
                          const char* nullText)
{
    const int type = query.fieldDataType(field);
    // nullText goes in unquoted, so it must already be valid SQL.
    if (type == SQLITE_NULL) return textColumn ? nullText : "0";
    if (!textColumn && type == SQLITE_INTEGER) return std::to_string(query.getInt64Field(field));
    // Seventeen digits restore the same double; the ! keeps 2.0 from becoming the integer 2.
    if (!textColumn && type == SQLITE_FLOAT)
        return SqlFormat("%!.17g", query.getDoubleField(field));
    return SqlFormat("%Q", query.fieldValue(field).c_str());
}

}  // namespace catalogue_sql
