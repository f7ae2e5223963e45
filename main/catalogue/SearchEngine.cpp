// The picture search: the catalogue query, the breadth-first folder walk and the test of one
// file against the fast text or the criteria.
#include "main/catalogue/SearchEngine.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "framework/FileTypes.h"
#include "framework/FileUtils.h"
#include "framework/StringUtils.h"
#include "framework/VolumeKeys.h"
#include "imaging/formats/QvImageLoader.h"
#include "main/catalogue/CatalogueDates.h"
#include "main/catalogue/CatalogueSql.h"
#include "main/catalogue/CppSQLite.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/catalogue/ThumbnailInfo.h"
#include "main/core/FileHelpers.h"
#include "playback/VideoInfo.h"
#include "main/metadata/ExifInfo.h"
#include "main/metadata/exif/ExifHelpers.h"
#include "main/metadata/iptc/IptcData.h"
#include "platform/Volumes.h"

namespace {

std::function<std::vector<std::string>()>& FixedRootsOverride()
{
    static std::function<std::vector<std::string>()> roots;
    return roots;
}

// One decoder registry per thread: it holds a decoder per format, too much to build per file.
CqvImageLoader& HeaderLoader()
{
    thread_local CqvImageLoader loader;
    return loader;
}

// Criterion fields (the criteria table) that the catalogue row can answer.
bool IsCatalogueField(int field)
{
    return field == 0 || field == 1 || field == 2 || (field >= 4 && field <= 8) ||
           (field >= 13 && field <= 22);
}

bool AnsweredByRow(const SearchCriterion& criterion)
{
    return criterion.catalogued && IsCatalogueField(criterion.field);
}

// The information columns of a row, in the order ReadRowInfo reads them.
constexpr const char* kRowInfoColumns =
    "valid_info, format, creation, capture, width, height, comment, focal, expotime, expobias, "
    "fnumber, aperture, wb, iso, flash";

// The information of the current row from column first on (kRowInfoColumns); false when the row
// holds no valid information. The file times are the stored ones: creation at first + 2, the
// modification at first - 1.
bool ReadRowInfo(const CppSQLiteQuery& query, int first, CThumbnailInfo& info)
{
    info.valid = query.getInt64Field(first) == 1;
    if (!info.valid) return false;
    info.format = query.fieldValue(first + 1);
    info.creation = ParseCatalogueDate(query.fieldBytes(first + 2));
    info.modification = ParseCatalogueDate(query.fieldBytes(first - 1));
    info.capture = ParseCatalogueDate(query.fieldBytes(first + 3));
    info.width = query.getIntField(first + 4);
    info.height = query.getIntField(first + 5);
    std::string* texts[] = {&info.comment,  &info.focal,   &info.expotime,
                            &info.expobias, &info.fnumber, &info.aperture,
                            &info.wb,       &info.iso,     &info.flash};
    for (int i = 0; i < 9; ++i) *texts[i] = query.fieldValue(first + 6 + i);
    return true;
}

// The catalogue column of a catalogued date field (4 file created, 5 file modified, 18 taken),
// or null.
const char* DateColumnOfField(int field)
{
    switch (field) {
        case 4:
            return "creation";
        case 5:
            return "modification";
        case 18:
            return "capture";
        default:
            return nullptr;
    }
}

// The calendar day of a valid date as the catalogue's text begins it ("%Y-%m-%d"); empty for
// any other date.
std::string CatalogueDayText(const OleDate& date)
{
    std::tm parts{};
    if (!date.IsValid() || !date.ToParts(parts)) return std::string();
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday);
    return text;
}

// A condition on the date columns that every row with information holds when it can pass the
// catalogued date criteria; empty when no criterion narrows the rows. A valid stored date is
// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS", so the texts of one day lie between the day and the
// day at 23:59:59 and the text order is the calendar order. The criteria test every row that
// comes back as before (a text that only looks like a date is still rejected there); a criterion
// whose dates are not valid can match rows whose dates are invalid too and narrows nothing.
std::string CatalogueDateCondition(const std::vector<SearchCriterion>& criteria)
{
    std::string condition;
    const auto add = [&condition](const std::string& part) {
        if (!condition.empty()) condition += " and ";
        condition += part;
    };
    for (const SearchCriterion& c : criteria) {
        const char* column = DateColumnOfField(c.field);
        if (!column || !AnsweredByRow(c) || c.valueType != SearchCriterion::TypeDate) continue;
        const std::string day1 = CatalogueDayText(c.date1);
        std::string lower, upper;
        switch (c.op) {
            case 0:  // on the day
                lower = upper = day1;
                break;
            case 2:  // between the two days
                lower = day1;
                upper = CatalogueDayText(c.date2);
                if (lower.empty() || upper.empty()) continue;
                break;
            case 3:  // on or before
                upper = day1;
                break;
            case 4:  // on or after
                lower = day1;
                break;
            default:  // "not on" holds for nearly every row
                continue;
        }
        if (lower.empty() && upper.empty()) continue;
        if (!lower.empty()) add(SqlFormat("%s >= %Q", column, lower.c_str()));
        if (!upper.empty()) add(SqlFormat("%s <= %Q", column, (upper + " 23:59:59").c_str()));
    }
    return condition;
}

// The IPTC record-2 dataset that fields 23 to 47 test, in field order.
int IptcDatasetOfField(int field)
{
    static constexpr int kDatasets[] = {5,  7,  10, 15,  22,  25,  30,  40,  55,  65,  75,  80, 85,
                                        90, 92, 95, 100, 101, 103, 105, 110, 115, 116, 120, 122};
    const int index = field - 23;
    if (index < 0 || index >= int(std::size(kDatasets))) return -1;
    return kDatasets[index];
}

std::string Join(const std::vector<std::string>& texts)
{
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) joined += ';';
        joined += texts[i];
    }
    return joined;
}

// The catalogue stores the ISO speed as the number inside the last parentheses of its text
// and the flash without what follows its last ';' (maker-note texts such as "Auto (ISO 200)");
// the file pass takes the same part so that a file answers alike with or without its row.
std::string CatalogueIsoText(const std::string& text)
{
    std::string value = text;
    const size_t open = value.rfind('(');
    if (open != std::string::npos) {
        value = value.substr(open + 1);
        const size_t close = value.rfind(')');
        if (close != std::string::npos) value = value.substr(0, close);
    }
    return value;
}

std::string CatalogueFlashText(const std::string& text)
{
    const size_t cut = text.rfind(';');
    return cut == std::string::npos ? text : text.substr(0, cut);
}

OleDate ExifTextDate(const std::string& text)
{
    ExifDateTime parsed;
    if (!ParseExifDate(text, parsed) || !parsed.valid) return OleDate();
    return OleDate::FromParts(parsed.year, parsed.month, parsed.day, parsed.hour, parsed.minute,
                              parsed.second);
}

// What the file pass has read of one file; each source is read at most once per file.
class FileValues
{
public:
    FileValues(const std::string& path, int& filesOpened)
        : m_path(path),
          m_filesOpened(filesOpened),
          // A catalogue key of an offline volume names no file here; a relative name that
          // happens to exist in the working folder must not be read for it.
          m_offline(IsVolumeKey(path))
    {
    }

    // Size and times; false when the status cannot be read.
    bool Status(int64_t& size, std::time_t& creation, std::time_t& modification)
    {
        if (!m_statusRead) {
            m_statusRead = true;
            struct statx st
            {
            };
            if (!m_offline && statx(AT_FDCWD, m_path.c_str(), 0,
                                    STATX_SIZE | STATX_MTIME | STATX_BTIME, &st) == 0) {
                m_statusOk = true;
                m_size = int64_t(st.stx_size);
                m_modification = std::time_t(st.stx_mtime.tv_sec);
                // Linux file systems that keep no birth time give the last-write time instead.
                m_creation =
                    (st.stx_mask & STATX_BTIME) ? std::time_t(st.stx_btime.tv_sec) : m_modification;
            }
        }
        size = m_size;
        creation = m_creation;
        modification = m_modification;
        return m_statusOk;
    }

    // Width, height and format name of the picture, or the frame size of a movie (empty
    // format); false when the movie cannot be measured or the header gives no size.
    bool Picture(int& width, int& height, std::string& format)
    {
        if (!m_pictureRead) {
            m_pictureRead = true;
            if (!m_offline) {
                Opened();
                if (!IsImageFile(m_path)) {
                    m_pictureOk = GetVideoSize(m_path, m_width, m_height);
                    m_format = GetImageFormatName(0);
                } else {
                    const CqvImageHeader header = HeaderLoader().ReadHeader(m_path);
                    m_width = header.width;
                    m_height = header.height;
                    m_format = GetImageFormatName(header.fileFormat);
                    m_pictureOk = true;
                }
                if (m_width == 0 || m_height == 0) m_pictureOk = false;
            }
        }
        width = m_width;
        height = m_height;
        format = m_format;
        return m_pictureOk;
    }

    // The EXIF summary, empty when the file has none.
    const CExifInfo& Exif()
    {
        if (!m_exifRead) {
            m_exifRead = true;
            if (!m_offline) {
                Opened();
                // No block: the summary stays empty, which every EXIF criterion handles.
                (void)m_exif.Load(m_path, false, true);
            }
        }
        return m_exif;
    }

    const CIptcData& Iptc()
    {
        if (!m_iptcRead) {
            m_iptcRead = true;
            if (!m_offline) {
                Opened();
                // No block: no datasets, every IPTC text empty.
                if (!m_iptc.Load(m_path)) m_iptc.Clear();
            }
        }
        return m_iptc;
    }

private:
    void Opened()
    {
        if (!m_counted) ++m_filesOpened;
        m_counted = true;
    }

    const std::string& m_path;
    int& m_filesOpened;
    bool m_offline = false;
    bool m_counted = false;
    bool m_statusRead = false, m_statusOk = false;
    int64_t m_size = 0;
    std::time_t m_creation = 0, m_modification = 0;
    bool m_pictureRead = false, m_pictureOk = false;
    int m_width = 0, m_height = 0;
    std::string m_format;
    bool m_exifRead = false;
    CExifInfo m_exif;
    bool m_iptcRead = false;
    CIptcData m_iptc;
};

// One criterion against the catalogue row of path.
bool MatchCatalogue(const SearchCriterion& c, const std::string& path, const CThumbnailInfo& row)
{
    switch (c.field) {
        case 0:
            return c.MatchText(path);
        case 1:
            return c.MatchText(GetFileBaseName(path));
        case 2:
            return c.MatchText(GetFileExtLower(path));
        case 4:
            return c.MatchDate(row.creation);
        case 5:
            return c.MatchDate(row.modification);
        case 6:
            return c.MatchInteger(row.width);
        case 7:
            return c.MatchInteger(row.height);
        case 8:
            return c.MatchText(row.format);
        case 13:
            return c.MatchReal(ParseRational(row.expotime));
        case 14:
            return c.MatchReal(StringToFloat(row.fnumber));
        case 15:
            return c.MatchReal(StringToFloat(row.aperture));
        case 16:
            return c.MatchInteger(StringToInt(row.iso));
        case 17:
            return c.MatchReal(StringToFloat(row.expobias));
        case 18:
            return c.MatchDate(row.capture);
        case 19:
            return c.MatchText(row.flash);
        case 20:
            return c.MatchReal(StringToFloat(row.focal));
        case 21:
            return c.MatchText(row.comment);
        case 22:
            return c.MatchText(row.wb);
        default:
            return false;
    }
}

// One criterion against the values read from the file.
bool MatchFile(const SearchCriterion& c, const std::string& path, FileValues& file)
{
    if (c.field <= 2) {
        if (c.field == 0) return c.MatchText(path);
        if (c.field == 1) return c.MatchText(GetFileBaseName(path));
        return c.MatchText(GetFileExtLower(path));
    }
    if (c.field <= 5) {
        int64_t size = 0;
        std::time_t creation = 0, modification = 0;
        if (!file.Status(size, creation, modification)) return false;
        if (c.field == 3) return c.MatchInteger(int32_t(size / 1024));
        return c.MatchDate(c.field == 4 ? creation : modification);
    }
    if (c.field <= 8) {
        int width = 0, height = 0;
        std::string format;
        if (!file.Picture(width, height, format)) return false;
        if (c.field == 6) return c.MatchInteger(width);
        if (c.field == 7) return c.MatchInteger(height);
        return c.MatchText(format);
    }
    if (c.field <= 22) {
        const CExifInfo& exif = file.Exif();
        // The comment and the date taken are tested even when absent (as an empty text and an
        // invalid date, as the catalogue row gives them); every other tag must be there.
        if (c.field == 21) return c.MatchText(exif.ExifFile().GetUserComment());
        if (c.field == 18) {
            const ExifTagInfo* line = exif.DateTimeOriginal();
            return c.MatchDate(line ? ExifTextDate(line->value) : OleDate());
        }
        const ExifTagInfo* line = nullptr;
        switch (c.field) {
            case 9:
                line = exif.Make();
                break;
            case 10:
                line = exif.Model();
                break;
            case 11:
                line = exif.Artist();
                break;
            case 12:
                line = exif.Copyright();
                break;
            case 13:
                line = exif.ExposureTime();
                break;
            case 14:
                line = exif.FNumber();
                break;
            case 15:
                line = exif.ApertureValue();
                break;
            case 16:
                line = exif.IsoSpeed();
                break;
            case 17:
                line = exif.ExposureBias();
                break;
            case 19:
                line = exif.Flash();
                break;
            case 20:
                line = exif.FocalLength();
                break;
            case 22:
                line = exif.LightSource();
                break;
            default:
                break;
        }
        if (!line) return false;
        switch (c.field) {
            case 13:
                return c.MatchReal(ParseRational(line->value));
            case 14:
            case 15:
            case 17:
            case 20:
                return c.MatchReal(StringToFloat(line->value));
            case 16:
                return c.MatchInteger(StringToInt(CatalogueIsoText(line->value)));
            case 19:
                return c.MatchText(CatalogueFlashText(line->value));
            default:
                return c.MatchText(line->value);
        }
    }
    const int dataset = IptcDatasetOfField(c.field);
    if (dataset < 0) return false;
    const CIptcData& iptc = file.Iptc();
    switch (c.field) {
        case 25:
            return c.MatchInteger(StringToInt(iptc.GetText(dataset)));
        // Every category and keyword dataset, joined: one category "travel" is "travel".
        case 26:
        case 28:
            return c.MatchText(Join(iptc.GetAll(dataset)));
        case 29:
        case 31:
            return c.MatchDate(ParseIptcDate(iptc.GetText(dataset)));
        default:
            return c.MatchText(iptc.GetText(dataset));
    }
}

// Ends the catalogue's own query on every way out.
class ExecSqlScope
{
public:
    explicit ExecSqlScope(CThumbnailDatabase& database) : m_database(database)
    {
        m_database.BeginExecSql();
    }
    ~ExecSqlScope() { m_database.EndExecSql(); }
    ExecSqlScope(const ExecSqlScope&) = delete;
    ExecSqlScope& operator=(const ExecSqlScope&) = delete;

private:
    CThumbnailDatabase& m_database;
};

}  // namespace

void CImageSearch::Run(SearchPlace place, const std::string& root, ISearchResults& results)
{
    m_results = &results;
    m_filesOpened = 0;
    results.BeginSearch();
    int steps = 5;
    int examined = 0;
    switch (place) {
        case SearchPlace::Catalogue:
            SearchCatalogue(examined);
            break;
        case SearchPlace::Folder:
            SearchFolder(root, steps, examined);
            break;
        case SearchPlace::FixedDrives:
            m_bSameVolumeOnly = true;
            for (const std::string& drive : FixedDriveRoots())
                if (!SearchFolder(drive, steps, examined)) break;
            m_bSameVolumeOnly = false;
            break;
    }
    results.AddExamined(examined % 5);
    results.EndSearch();
    m_results = nullptr;
}

void CImageSearch::SearchCatalogue(int& examined)
{
    if (!m_pDatabase || !m_results) return;
    CThumbnailDatabase& database = *m_pDatabase;
    // Which rows one query hands to the criteria.
    enum class Rows
    {
        All,
        WithInfo,
        WithoutInfo
    };
    // One row as read, so that it is tested with the catalogue's lock let go.
    struct Row
    {
        std::string name;
        int64_t size = -1;
        bool hasModification = false;
        std::string modification;
        bool hasInfo = false;
        CThumbnailInfo info;
    };
    int read = 0;
    // Whether a row with information answers every criterion, so that its file is never read.
    const bool rowAnswersAll = std::all_of(m_criteria.begin(), m_criteria.end(), AnsweredByRow);
    // Runs one query over the rows that meet condition (none: every row); false when the user
    // stopped the search. The rows come a page at a time under the catalogue's lock, and are
    // tested without it: the windows, which use the catalogue too, then wait at most for a
    // page to be read, never for the files the criteria open.
    //
    // With the search table filled, a condition first gives the rowids of the rows that meet it
    // (ids, queries of one column that indexes answer without reading the rows), and the
    // pages then read those rows by rowid, testing the condition again, since rows may change
    // between two pages. Paging by the condition itself would sort every remaining match again
    // for each page. Either way the rows come in rowid order.
    const auto scan = [&](const std::string& columns, const std::string& condition,
                          const std::vector<std::string>& ids, Rows rows) {
        constexpr int kPageRows = 256;
        int64_t last = INT64_MIN;
        std::vector<int64_t> matching;
        bool byIds = false;
        if (!condition.empty()) {
            ExecSqlScope scope(database);
            if (database.IsSearchTableReady()) {
                byIds = true;
                for (const std::string& statement : ids) {
                    CppSQLiteQuery query = database.Query(statement);
                    for (; !query.eof(); query.nextRow())
                        matching.push_back(query.getInt64Field(0));
                    query.finalize();
                }
            }
        }
        std::sort(matching.begin(), matching.end());
        matching.erase(std::unique(matching.begin(), matching.end()), matching.end());
        size_t next = 0;
        for (;;) {
            std::vector<Row> page;
            if (byIds && next >= matching.size()) return true;
            {
                ExecSqlScope scope(database);
                // The search table holds the same rows under the same rowids without their
                // thumbnails; until it is filled the rows come from images itself.
                const std::string table = byIds || database.IsSearchTableReady()
                                              ? catalogue_sql::kSearchTable
                                              : catalogue_sql::kImages;
                std::string statement =
                    "select rowid, " + columns + " from " + table + " where " +
                    (condition.empty() ? std::string() : "(" + condition + ") and ");
                if (byIds) {
                    statement += "rowid in (";
                    const size_t end = std::min(matching.size(), next + kPageRows);
                    for (size_t i = next; i < end; ++i)
                        statement += (i > next ? "," : "") + std::to_string(matching[i]);
                    statement += ") order by rowid;";
                    next = end;
                } else {
                    statement += "rowid > " + std::to_string(last) + " order by rowid limit " +
                                 std::to_string(kPageRows) + ";";
                }
                CppSQLiteQuery query = database.Query(statement);
                for (; !query.eof(); query.nextRow()) {
                    Row row;
                    last = query.getInt64Field(0);
                    row.name = query.fieldValue(1);
                    row.size = query.getInt64Field(2, -1);
                    row.hasModification = !query.fieldIsNull(3);
                    row.modification = query.fieldValue(3);
                    if (!m_bFastMode) row.hasInfo = ReadRowInfo(query, 4, row.info);
                    page.push_back(std::move(row));
                }
                query.finalize();
            }
            // The rows of a page lie mostly in a few folders.
            catalogue_sql::CFolderStat folders;
            for (const Row& row : page) {
                const auto upToDate = [&] {
                    return catalogue_sql::IsStoredRowUpToDate(
                        folders, row.name, row.size,
                        row.hasModification ? &row.modification : nullptr);
                };
                if (m_bFastMode) {
                    if (upToDate()) AddResult(row.name);
                } else {
                    // The other query reads this row.
                    if ((rows == Rows::WithInfo && !row.hasInfo) ||
                        (rows == Rows::WithoutInfo && row.hasInfo))
                        continue;
                    // A row that fails a catalogued criterion is not listed, up to date or not:
                    // its file is then not even looked at.
                    if ((!row.hasInfo || m_criteria.empty() || PassCatalogue(row.name, row.info)) &&
                        upToDate() && IsCandidate(row.name) &&
                        (m_criteria.empty() || (row.hasInfo && rowAnswersAll) ||
                         PassFile(row.name, row.hasInfo ? &row.info : nullptr)))
                        AddResult(row.name);
                }
                ++read;
                if (++examined % 5 == 0) m_results->AddExamined(5);
                if (m_results->IsStopRequested()) return false;
            }
            if (!byIds && int(page.size()) < kPageRows) return true;
        }
    };
    try {
        if (m_bFastMode) {
            // The text is taken literally: its pattern characters are escaped and the whole
            // pattern goes in as a quoted literal.
            const std::string pattern = FastTextLikePattern(m_strFastText);
            const std::string name = SqlFormat("name like '%%%q%%' escape '\\'", pattern.c_str());
            const std::string comment =
                SqlFormat("comment like '%%%q%%' escape '\\'", pattern.c_str());
            // The names come from the name index of images and the comments from the comment
            // index of the search table, each a few megabytes, and neither reads a row.
            (void)scan(
                "name, size, modification", name + " or " + comment,
                {SqlFormat("select rowid from %s where %s;", catalogue_sql::kImages, name.c_str()),
                 SqlFormat("select rowid from %s where %s;", catalogue_sql::kSearchTable,
                           comment.c_str())},
                Rows::All);
            return;
        }
        // The row's information comes with it: the criteria test it as they would test what
        // the catalogue gives for the file, without a second look-up per row.
        const std::string columns = std::string("name, size, modification, ") + kRowInfoColumns;
        const std::string dates = CatalogueDateCondition(m_criteria);
        if (dates.empty()) {
            (void)scan(columns, std::string(), {}, Rows::All);
            return;
        }
        const auto idsOf = [](const std::string& condition) {
            return std::vector<std::string>{SqlFormat(
                "select rowid from %s where %s;", catalogue_sql::kSearchTable, condition.c_str())};
        };
        // The date indexes give only the rows in range; the rows without information are
        // tested from their files, whatever their date columns hold, so they come on their own.
        if (!scan(columns, dates, idsOf(dates), Rows::WithInfo)) return;
        if (!scan(columns, catalogue_sql::kNoInfoCondition, idsOf(catalogue_sql::kNoInfoCondition),
                  Rows::WithoutInfo))
            return;
        // Every row counts as examined, as when each was read: the rows left out come last.
        int64_t total = 0;
        {
            ExecSqlScope scope(database);
            total = database.execScalar("select count(*) from images;");
        }
        if (total > read) m_results->AddExamined(int(total - read));
    } catch (const CppSQLiteException&) {
        // A failed query ends the search with what was found so far.
    }
}

bool CImageSearch::SearchFolder(const std::string& root, int& steps, int& examined)
{
    std::deque<std::string> files;
    std::deque<std::string> folders;
    m_visitedFolders.clear();
    m_hasRootDevice = false;
    struct stat st
    {
    };
    if (::stat(root.c_str(), &st) == 0) {
        m_rootDevice = uint64_t(st.st_dev);
        m_hasRootDevice = true;
        m_visitedFolders.insert({uint64_t(st.st_dev), uint64_t(st.st_ino)});
    }
    folders.push_back(root);
    for (;;) {
        if (!files.empty()) {
            TestFile(files.front());
            ++examined;
            if (m_results && steps > 0 && examined % steps == 0) m_results->AddExamined(steps);
            files.pop_front();
        } else if (!folders.empty()) {
            ExpandFolder(files, folders);
        } else {
            return true;
        }
        if (m_results && m_results->IsStopRequested()) return false;
    }
}

bool CImageSearch::MayEnterFolder(const std::string& folder)
{
    struct stat st
    {
    };
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (m_bSameVolumeOnly && m_hasRootDevice && uint64_t(st.st_dev) != m_rootDevice) return false;
    return m_visitedFolders.insert({uint64_t(st.st_dev), uint64_t(st.st_ino)}).second;
}

void CImageSearch::ExpandFolder(std::deque<std::string>& files, std::deque<std::string>& folders)
{
    if (folders.empty()) return;
    const std::string folder = folders.front();
    // A folder that cannot be listed (or only in part) gives what could be read: the search
    // goes on with the rest of the tree.
    if (m_bRecursive) {
        std::vector<std::string> subfolders;
        (void)ListSubfolders(folder, subfolders, false);
        for (std::string& subfolder : subfolders)
            if (MayEnterFolder(subfolder)) folders.push_back(std::move(subfolder));
    }
    std::vector<std::string> listed;
    (void)ListFiles(folder, listed, false, "*.*");
    for (std::string& file : listed)
        if (IsImageFile(file) || (!m_bImagesOnly && IsVideoFile(file)))
            files.push_back(std::move(file));
    folders.pop_front();
}

bool CImageSearch::IsCandidate(const std::string& path) const
{
    return IsImageFile(path) || (!m_bImagesOnly && IsVideoFile(path));
}

void CImageSearch::TestFile(const std::string& path)
{
    if (!IsCandidate(path)) return;
    if (m_bFastMode) {
        if (m_strFastText.empty() || ContainsNoCase(path, m_strFastText)) {
            AddResult(path);
            return;
        }
        std::string comment;
        CThumbnailInfo row;
        if (m_pDatabase && m_pDatabase->GetFileInfo(path, row) && row.valid) {
            comment = row.comment;
        } else if (!IsVolumeKey(path)) {
            ++m_filesOpened;
            CExifInfo exif;
            if (exif.Load(path, false, true)) comment = exif.ExifFile().GetUserComment();
        }
        if (ContainsNoCase(comment, m_strFastText)) AddResult(path);
        return;
    }
    if (TestCriteria(path)) AddResult(path);
}

bool CImageSearch::TestCriteria(const std::string& path)
{
    if (m_criteria.empty()) return true;
    CThumbnailInfo row;
    // A row without information (a thumbnail stored alone) answers nothing.
    if (m_pDatabase && m_pDatabase->GetFileInfo(path, row) && row.valid)
        return PassCatalogue(path, row) && PassFile(path, &row);
    return PassFile(path, nullptr);
}

bool CImageSearch::PassCatalogue(const std::string& path, const CThumbnailInfo& row) const
{
    for (const SearchCriterion& criterion : m_criteria)
        if (AnsweredByRow(criterion) && !MatchCatalogue(criterion, path, row)) return false;
    return true;
}

bool CImageSearch::PassFile(const std::string& path, const CThumbnailInfo* row)
{
    FileValues file(path, m_filesOpened);
    for (const SearchCriterion& criterion : m_criteria)
        if (!(row && AnsweredByRow(criterion)) && !MatchFile(criterion, path, file)) return false;
    return true;
}

void CImageSearch::AddResult(const std::string& path)
{
    if (m_results) m_results->AddResult(path);
}

std::vector<std::string> CImageSearch::FixedDriveRoots()
{
    if (FixedRootsOverride()) return FixedRootsOverride()();
    std::vector<platform::Volume> volumes = platform::MountedVolumes();
    std::sort(volumes.begin(), volumes.end(),
              [](const platform::Volume& a, const platform::Volume& b) {
                  return a.mountPoint < b.mountPoint;
              });
    std::vector<std::string> roots;
    std::set<std::pair<unsigned, unsigned>> devices;
    for (const platform::Volume& volume : volumes) {
        if (volume.removable || volume.mountPoint.empty()) continue;
        // A device mounted at two places is walked once.
        if ((volume.major || volume.minor) && !devices.insert({volume.major, volume.minor}).second)
            continue;
        roots.push_back(volume.mountPoint);
    }
    return roots;
}

void CImageSearch::SetFixedDriveRootsForTest(std::function<std::vector<std::string>()> roots)
{
    FixedRootsOverride() = std::move(roots);
}

namespace {

// What a search running in a job reports, gathered into batches that are posted to the
// receiver's thread: one post per batch rather than one per match keeps the window's thread
// free for painting and input, however fast the matches come.
class CBatchedResults : public ISearchResults
{
public:
    CBatchedResults(CWorker::CJobContext& context, ISearchResults& target)
        : m_context(context), m_target(target), m_lastPost(std::chrono::steady_clock::now())
    {
    }

    void BeginSearch() override {}
    void AddResult(const std::string& path) override
    {
        m_paths.push_back(path);
        PostIfDue();
    }
    void AddExamined(int n) override
    {
        m_examined += n;
        PostIfDue();
    }
    void EndSearch() override
    {
        m_ended = true;
        Post();
        m_context.Post([target = &m_target] { target->EndSearch(); });
    }
    bool Ended() const { return m_ended; }
    bool IsStopRequested() const override
    {
        return m_context.IsCancelled() || m_target.IsStopRequested();
    }

private:
    void PostIfDue()
    {
        if (std::chrono::steady_clock::now() - m_lastPost >=
            std::chrono::milliseconds(kSearchBatchMs))
            Post();
    }
    void Post()
    {
        m_lastPost = std::chrono::steady_clock::now();
        if (m_paths.empty() && m_examined == 0) return;
        // The target is the job's receiver: the post runs only while it exists.
        m_context.Post([target = &m_target, paths = std::move(m_paths), examined = m_examined] {
            for (const std::string& path : paths) target->AddResult(path);
            if (examined != 0) target->AddExamined(examined);
        });
        m_paths.clear();
        m_examined = 0;
    }

    CWorker::CJobContext& m_context;
    ISearchResults& m_target;
    bool m_ended = false;
    std::vector<std::string> m_paths;
    int m_examined = 0;
    std::chrono::steady_clock::time_point m_lastPost;
};

}  // namespace

void RunSearchJob(CImageSearch& search, SearchPlace place, const std::string& root,
                  CWorker::CJobContext& context, ISearchResults& results)
{
    CBatchedResults batched(context, results);
    // The window waits for the end of the search: a search that fails (a catalogue that
    // throws, memory) still ends it, with what was found until then.
    try {
        search.Run(place, root, batched);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "lumbra: the search failed: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "lumbra: the search failed\n");
    }
    if (!batched.Ended()) batched.EndSearch();
}

std::string FastTextLikePattern(const std::string& text)
{
    std::string pattern;
    pattern.reserve(text.size());
    for (char c : text) {
        if (c == '\\' || c == '%' || c == '_') pattern += '\\';
        pattern += c;
    }
    return pattern;
}

OleDate ParseIptcDate(const std::string& text)
{
    if (text.size() < 8) return OleDate();
    const int year = std::atoi(text.substr(0, 4).c_str());
    const int month = std::atoi(text.substr(4, 2).c_str());
    const int day = std::atoi(text.substr(6, 2).c_str());
    return OleDate::FromParts(year, month, day);
}
