// The catalogue search at 100,000 pictures: a fast text (in a comment, in a folder name) and a
// date range (a month, a year) over a catalogue whose thumbnails are of camera size (real JPEG
// bytes of about 10 KB) and whose shooting data are the texts of the shared camera fixtures.
// Every row names a real file that is up to date (400 day folders of 250 hard links each), so
// each match is checked against its file as in use.
//
// The reference is the same search over the same file before its search table is filled, as
// the catalogue of an earlier version is searched (every row's thumbnail is read on the way);
// the filling itself is timed between the two. Goal: the texts and the month under 50 ms with
// the search table (the better of two medians of nine runs, the machine being shared), and
// every search with the same matches, in the same order, as before it. The set is made once into
// bench-cache/search-table.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchGoal.h"
#include "bench/BenchPhoto.h"
#include "bench/BenchThumbnails.h"
#include "main/catalogue/CatalogueDates.h"
#include "main/catalogue/CatalogueSql.h"
#include "main/catalogue/SearchCriteria.h"
#include "main/catalogue/SearchEngine.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/metadata/ExifInfo.h"
#include "testsupport/FixturePaths.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDays = 400;
constexpr int kPerDay = 250;  // 100,000 rows
constexpr double kGoalMs = 50;
const char* const kFixtures[] = {"Canon.jpg",    "Nikon.jpg", "Olympus.jpg", "FujiFilm.jpg",
                                 "Casio.jpg",    "Sigma.jpg", "Ricoh2.jpg",  "Apple.jpg",
                                 "Motorola.jpg", "GE.jpg",    "JVC.jpg",     "ExifTool.jpg"};

[[noreturn]] void Fail(const std::string& what)
{
    std::fprintf(stderr, "%s\n", what.c_str());
    std::exit(1);
}

// Day i of the set: every 9 days from 2004-03-01, so that the set spans ten years.
std::tm DayOf(int i)
{
    std::tm day{};
    day.tm_year = 104;
    day.tm_mon = 2;
    day.tm_mday = 1 + i * 9;
    day.tm_hour = 12;
    day.tm_isdst = -1;
    std::mktime(&day);
    return day;
}

std::string Format(const std::tm& day, const char* format)
{
    char text[64];
    std::strftime(text, sizeof text, format, &day);
    return text;
}

// The shooting data of one camera fixture as the catalogue stores it.
CThumbnailInfo FixtureInfo(const std::string& name)
{
    CThumbnailInfo info;
    info.valid = true;
    info.format = "JPEG";
    info.width = 4000;
    info.height = 3000;
    CExifInfo exif;
    if (!exif.Load(testsupport::FixturePath(name), false, true)) return info;
    const auto text = [](const ExifTagInfo* line) { return line ? line->value : std::string(); };
    info.focal = text(exif.FocalLength());
    info.expotime = text(exif.ExposureTime());
    info.expobias = text(exif.ExposureBias());
    info.fnumber = text(exif.FNumber());
    info.aperture = text(exif.ApertureValue());
    info.wb = text(exif.LightSource());
    info.iso = text(exif.IsoSpeed());
    info.flash = text(exif.Flash());
    info.comment = exif.ExifFile().GetUserComment();
    info.thumbnail = exif.ExifFile().HasThumbnail();
    return info;
}

struct SearchSet
{
    std::string folder;
    std::string catalogue;
    double thumbnailBytes = 0;  // the average stored thumbnail
};

SearchSet MakeSet()
{
    SearchSet set;
    set.folder = bench::CacheFolder() + "/search-table";
    set.catalogue = set.folder + "/lumbra.db";
    const std::string done = set.folder + "/complete";
    std::vector<std::string> thumbnails;
    for (int q = 0; q < 8; ++q) thumbnails.push_back(bench::EncodeScene(256, 192, 70 + q * 3));
    for (const std::string& t : thumbnails) set.thumbnailBytes += double(t.size());
    set.thumbnailBytes /= double(thumbnails.size());
    if (fs::exists(done)) return set;

    std::printf("making %d rows with their files in %s ...\n", kDays * kPerDay, set.folder.c_str());
    fs::remove_all(set.folder);
    fs::create_directories(set.folder + "/distinct");
    const std::string picture = bench::EncodeScene(320, 240, 90);
    std::vector<CThumbnailInfo> infos;
    for (const char* fixture : kFixtures) infos.push_back(FixtureInfo(fixture));

    CThumbnailDatabase db;
    db.Open(set.catalogue);
    if (db.GetPath().empty()) Fail("cannot make " + set.catalogue);
    db.SetAutoCommit(false);
    int row = 0;
    for (int d = 0; d < kDays; ++d) {
        const std::tm day = DayOf(d);
        const std::string target = set.folder + "/distinct/" + std::to_string(d) + ".jpg";
        std::ofstream(target, std::ios::binary) << picture;
        struct stat st;
        if (::stat(target.c_str(), &st) != 0) Fail("missing " + target);
        const std::string dayFolder = set.folder + Format(day, "/%Y/%Y-%m-%d");
        fs::create_directories(dayFolder);
        for (int k = 0; k < kPerDay; ++k, ++row) {
            char name[32];
            std::snprintf(name, sizeof name, "/IMG_%04d.JPG", row % 10000);
            const std::string link = dayFolder + name;
            if (::link(target.c_str(), link.c_str()) != 0) Fail("cannot link " + link);
            CThumbnailInfo info = infos[size_t(row) % infos.size()];
            info.creation = info.modification =
                ParseCatalogueDate(FormatCatalogueFileTime(st.st_mtime));
            info.capture = OleDate::FromParts(day.tm_year + 1900, day.tm_mon + 1, day.tm_mday,
                                              8 + k / 30, k % 60, 0);
            // One picture in sixty has a comment of its owner's.
            if (row % 60 == 7) info.comment = "Holiday in Provence with Anna";
            const std::string& thumbnail = thumbnails[size_t(row) % thumbnails.size()];
            if (!db.AddFileData(link, st.st_size,
                                reinterpret_cast<const uint8_t*>(thumbnail.data()),
                                thumbnail.size(), &info))
                Fail("cannot store " + link);
        }
    }
    if (!db.SetAutoCommit(true)) Fail("the catalogue was not written whole");
    db.Close();
    std::ofstream(done) << "";
    return set;
}

class CountingResults : public ISearchResults
{
public:
    void BeginSearch() override {}
    void AddResult(const std::string& path) override { results.push_back(path); }
    void AddExamined(int n) override { examined += n; }
    void EndSearch() override {}
    bool IsStopRequested() const override { return false; }

    std::vector<std::string> results;
    int examined = 0;
};

struct Search
{
    const char* what;
    bool dateRange;
    std::string text;
    OleDate from, to;
    // Whether the 50 ms goal applies. A range of a whole year has ten thousand matches, each
    // checked against its file and listed: those checks take most of its time, not the
    // catalogue, so it is shown against the reference without a goal.
    bool goal = true;
};

SearchCriterion Taken(const Search& s)
{
    for (SearchCriterion c : GetSearchCriteriaTable()) {
        if (c.field != 18) continue;
        c.op = 2;  // between
        c.date1 = s.from;
        c.date2 = s.to;
        return c;
    }
    Fail("no date-taken criterion");
}

// One run of the search as the result window runs it; its time in milliseconds.
double RunOnce(CThumbnailDatabase& db, const Search& s, std::vector<std::string>* results)
{
    CImageSearch search;
    search.m_pDatabase = &db;
    search.m_bFastMode = !s.dateRange;
    search.m_strFastText = s.text;
    if (s.dateRange) search.m_criteria = {Taken(s)};
    CountingResults receiver;
    const auto start = std::chrono::steady_clock::now();
    search.Run(SearchPlace::Catalogue, "", receiver);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // A criteria search counts every row as examined, read or left out by its indexes.
    if (s.dateRange && receiver.examined != kDays * kPerDay)
        Fail(std::string(s.what) + ": rows missed");
    if (results) *results = std::move(receiver.results);
    return ms;
}

// The median of runs runs.
double Median(CThumbnailDatabase& db, const Search& s, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) times.push_back(RunOnce(db, s, nullptr));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main()
{
    const SearchSet set = MakeSet();
    std::printf("%d rows, thumbnails of %.1f KB on average, catalogue of %.0f MB\n",
                kDays * kPerDay, set.thumbnailBytes / 1024,
                double(fs::file_size(set.catalogue)) / 1e6);

    // The catalogue as an earlier version left it: no search table.
    {
        CThumbnailDatabase older;
        older.Open(set.catalogue);
        older.execDML(
            "drop trigger if exists images_search_insert; drop trigger if exists "
            "images_search_update; drop trigger if exists images_search_delete; drop table if "
            "exists images_search; drop table if exists images_search_fill;");
        older.Close();
    }
    CThumbnailDatabase db;
    db.Open(set.catalogue);
    if (db.GetNumEntries() != kDays * kPerDay) Fail("incomplete catalogue");
    if (db.IsSearchTableReady()) Fail("the search table is there already");

    const Search searches[] = {
        {"text in comments (\"provence\")", false, "provence", {}, {}},
        {"text in folder names (\"2009-07-\")", false, "2009-07-", {}, {}},
        {"date range of a month", true, "", OleDate::FromParts(2008, 5, 1),
         OleDate::FromParts(2008, 5, 31)},
        {"date range of a year", true, "", OleDate::FromParts(2010, 1, 1),
         OleDate::FromParts(2010, 12, 31), false},
    };
    const size_t count = std::size(searches);
    std::vector<std::vector<std::string>> before(count);
    std::vector<double> beforeMs(count), beforeMs2(count);
    for (size_t i = 0; i < count; ++i) {
        (void)RunOnce(db, searches[i], nullptr);  // the file's pages in the cache
        beforeMs[i] = RunOnce(db, searches[i], &before[i]);
        beforeMs2[i] = RunOnce(db, searches[i], nullptr);
    }

    const auto fillStart = std::chrono::steady_clock::now();
    for (;;) {
        int copied = 0;
        const CThumbnailDatabase::SearchFillStep step = db.FillSearchTable(256, copied);
        if (step == CThumbnailDatabase::SearchFillStep::Finished) break;
        if (step != CThumbnailDatabase::SearchFillStep::Copied) Fail("the filling failed");
    }
    const double fillMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - fillStart)
            .count();
    std::printf("filling the search table of the older catalogue: %.2f s\n", fillMs / 1e3);

    bench::Goals goals;
    for (size_t i = 0; i < count; ++i) {
        std::vector<std::string> after;
        (void)RunOnce(db, searches[i], &after);
        const double first = Median(db, searches[i], 9);
        const double second = Median(db, searches[i], 9);
        std::printf(
            "%-38s %5zu matches: %7.2f / %7.2f ms (median of 9, twice); before the search "
            "table %8.1f / %8.1f ms; ratio %.0f\n",
            searches[i].what, after.size(), first, second, beforeMs[i], beforeMs2[i],
            std::min(beforeMs[i], beforeMs2[i]) / std::max(first, second));
        goals.Check(after == before[i], std::string(searches[i].what) + ": other matches");
        goals.Check(after.size() > 0, std::string(searches[i].what) + ": no matches");
        if (searches[i].goal)
            goals.Check(std::min(first, second) < kGoalMs,
                        std::string(searches[i].what) + " takes 50 ms or more");
    }
    db.Close();
    return goals.ExitStatus();
}
