#include "main/catalogue/SearchEngine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <future>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "main/catalogue/CatalogueDates.h"
#include "main/catalogue/SearchCriteria.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/catalogue/tests/CatalogueTestSupport.h"
#include "testsupport/Fixtures.h"
#include "testsupport/SampleClips.h"

using namespace catalogue_test;

namespace {

// Records what a search reports; asks to stop at a given stop check.
class RecordingResults : public ISearchResults
{
public:
    void BeginSearch() override { ++begun; }
    void AddResult(const std::string& path) override { results.push_back(path); }
    void AddExamined(int n) override { pushes.push_back(n); }
    void EndSearch() override { ++ended; }
    bool IsStopRequested() const override
    {
        ++checks;
        if (onCheck) onCheck();
        return stopAfterChecks >= 0 && checks >= stopAfterChecks;
    }

    int Examined() const
    {
        int total = 0;
        for (int n : pushes) total += n;
        return total;
    }

    int begun = 0;
    int ended = 0;
    mutable int checks = 0;
    int stopAfterChecks = -1;
    // Runs at every stop check, on the search's thread.
    std::function<void()> onCheck;
    std::vector<std::string> results;
    std::vector<int> pushes;
};

bool RunProgram(const char* program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// A small real JPEG without any metadata, made once by ImageMagick and copied from then on.
void MakePicture(const std::string& path)
{
    static const std::string base = [] {
        const std::string file = CreateTempFolder() + "/base.jpg";
        EXPECT_TRUE(RunProgram(
            "convert", {"-size", "40x30", "xc:#336699", "-strip", QString::fromStdString(file)}));
        return file;
    }();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::filesystem::copy_file(base, path, std::filesystem::copy_options::overwrite_existing);
}

// Writes tags with exiftool (-m keeps IPTC texts longer than the standard's limits whole).
void Tag(const std::string& path, const QStringList& assignments)
{
    QStringList arguments = {"-m", "-q", "-overwrite_original"};
    arguments << assignments << QString::fromStdString(path);
    ASSERT_TRUE(RunProgram("exiftool", arguments)) << path;
}

// The criterion of the table with that field.
SearchCriterion Row(int field)
{
    for (const SearchCriterion& c : GetSearchCriteriaTable())
        if (c.field == field) return c;
    ADD_FAILURE() << "no criterion with field " << field;
    SearchCriterion missing;
    missing.field = field;
    return missing;
}

SearchCriterion Text(int field, int op, const std::string& text)
{
    SearchCriterion c = Row(field);
    c.op = op;
    c.text = text;
    return c;
}

SearchCriterion Number(int field, int op, int32_t v1, int32_t v2 = 0)
{
    SearchCriterion c = Row(field);
    c.op = op;
    c.int1 = v1;
    c.int2 = v2;
    return c;
}

SearchCriterion Real(int field, int op, float v1, float v2 = 0.0f)
{
    SearchCriterion c = Row(field);
    c.op = op;
    c.real1 = v1;
    c.real2 = v2;
    return c;
}

SearchCriterion DateCriterion(int field, int op, int y, int m, int d)
{
    SearchCriterion c = Row(field);
    c.op = op;
    c.date1 = c.date2 = OleDate::FromParts(y, m, d);
    return c;
}

// Operators by value type, as the criteria table names them.
enum
{
    kContains = 0,
    kStartsWith = 1,
    kEquals = 2,
    kNotContains = 3,
    kNotEqualText = 4,
    kEmpty = 5,
    kNotEmpty = 6,
    kEq = 0,
    kNe = 1,
    kBetween = 2,
    kAtMost = 3,
    kAtLeast = 4,
};

// A catalogue row for a real file that stays up to date: the file's own size and time.
void Catalogue(CThumbnailDatabase& db, const std::string& path, CThumbnailInfo info)
{
    info.valid = true;
    info.modification = ParseCatalogueDate(StoredTimeOf(path));
    const std::vector<uint8_t> thumb = SampleThumbnail();
    ASSERT_TRUE(db.AddFileData(path, SizeOf(path), thumb.data(), thumb.size(), &info));
}

std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

// The folder walk: breadth first, pictures and (unless images only) movies as candidates,
// hidden folders and other files left out, subfolders only when recursive.
TEST(SearchEngineFolder, WalkListsCandidatesLevelByLevel)
{
    REQUIRE_TOOL("convert");
    TempFolder dir;
    MakePicture(dir / "b.jpg");
    MakePicture(dir / "a.JPG");
    WriteFile(dir / "clip.mov", "not measured in fast mode");
    WriteFile(dir / "notes.txt", "text");
    MakePicture(dir / "sub/deep/c.png.jpg");
    MakePicture(dir / "sub/d.jpg");
    MakePicture(dir / ".hidden/e.jpg");
    // A link back up the tree is not walked.
    ASSERT_EQ(symlink(dir.path().c_str(), (dir / "sub/up").c_str()), 0);

    struct Case
    {
        bool recursive;
        bool imagesOnly;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true, false, {"a.JPG", "b.jpg", "clip.mov", "sub/d.jpg", "sub/deep/c.png.jpg"}},
        {true, true, {"a.JPG", "b.jpg", "sub/d.jpg", "sub/deep/c.png.jpg"}},
        {false, false, {"a.JPG", "b.jpg", "clip.mov"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "recursive " << c.recursive << " images only " << c.imagesOnly);
        CImageSearch search;
        search.m_bFastMode = true;
        search.m_bRecursive = c.recursive;
        search.m_bImagesOnly = c.imagesOnly;
        RecordingResults results;
        search.Run(SearchPlace::Folder, dir.path(), results);
        std::vector<std::string> expected;
        for (const std::string& name : c.expected) expected.push_back(dir / name);
        // Order as walked: every file of a level before the next level.
        EXPECT_EQ(results.results, expected);
        EXPECT_EQ(results.Examined(), int(expected.size()));
        EXPECT_EQ(results.begun, 1);
        EXPECT_EQ(results.ended, 1);
    }
}

// Twelve pictures and a text file: twelve examined, pushed as 5, 5 and the remaining 2; a
// root that does not exist is an empty walk.
TEST(SearchEngineFolder, ExaminedCountIsPushedInSteps)
{
    REQUIRE_TOOL("convert");
    TempFolder dir;
    for (int i = 0; i < 12; ++i) MakePicture(dir / ("IMG_" + std::to_string(100 + i) + ".jpg"));
    WriteFile(dir / "readme.txt", "x");
    CImageSearch search;
    search.m_bFastMode = false;
    RecordingResults results;
    search.Run(SearchPlace::Folder, dir.path(), results);
    EXPECT_EQ(results.pushes, (std::vector<int>{5, 5, 2}));
    EXPECT_EQ(results.results.size(), 12u);

    RecordingResults none;
    search.Run(SearchPlace::Folder, dir / "missing", none);
    EXPECT_TRUE(none.results.empty());
    EXPECT_EQ(none.pushes, std::vector<int>{0});
}

// The fast text matches anywhere in the path (a folder name too) or in the EXIF user comment,
// without regard to case.
TEST(SearchEngineFolder, FastTextMatchesPathOrComment)
{
    REQUIRE_TOOL("convert");
    REQUIRE_TOOL("exiftool");
    TempFolder dir;
    MakePicture(dir / "Holiday Norway/IMG_1.jpg");
    MakePicture(dir / "misc/IMG_2.jpg");
    MakePicture(dir / "misc/IMG_3.jpg");
    Tag(dir / "misc/IMG_2.jpg", {"-UserComment=Fjords of NORWAY"});
    CImageSearch search;
    search.m_strFastText = "norway";
    RecordingResults results;
    search.Run(SearchPlace::Folder, dir.path(), results);
    EXPECT_EQ(Sorted(results.results),
              Sorted({dir / "Holiday Norway/IMG_1.jpg", dir / "misc/IMG_2.jpg"}));
}

// Stopping during the fixed-volumes search skips the later volumes; the results so far stay.
TEST(SearchEngineFolder, StopSkipsLaterDrives)
{
    REQUIRE_TOOL("convert");
    TempFolder first;
    TempFolder second;
    MakePicture(first / "one.jpg");
    MakePicture(second / "two.jpg");
    CImageSearch::SetFixedDriveRootsForTest([&] {
        return std::vector<std::string>{first.path(), second.path()};
    });
    CImageSearch search;
    RecordingResults all;
    search.Run(SearchPlace::FixedDrives, "", all);
    EXPECT_EQ(all.results, (std::vector<std::string>{first / "one.jpg", second / "two.jpg"}));

    RecordingResults stopped;
    // The root's expansion, then its one file: the stop comes after that file.
    stopped.stopAfterChecks = 2;
    search.Run(SearchPlace::FixedDrives, "", stopped);
    CImageSearch::SetFixedDriveRootsForTest({});
    EXPECT_EQ(stopped.results, std::vector<std::string>{first / "one.jpg"});
    EXPECT_EQ(stopped.checks, 2);
    EXPECT_EQ(stopped.ended, 1);
    EXPECT_EQ(stopped.Examined(), 1);
}

// The real fixed volumes are mount points of volumes that are not removable, each once; a
// walk of one stays on its file system, while a folder walk goes into mounts below it.
TEST(SearchEngineFolder, FixedDriveWalkStaysOnItsVolume)
{
    for (const std::string& root : CImageSearch::FixedDriveRoots()) {
        struct stat st;
        EXPECT_EQ(::stat(root.c_str(), &st), 0) << root;
    }
    REQUIRE_TOOL("convert");
    // /dev/shm is a file system of its own below /dev on every Linux system.
    struct stat dev, shm;
    ASSERT_EQ(::stat("/dev", &dev), 0);
    ASSERT_EQ(::stat("/dev/shm", &shm), 0);
    ASSERT_NE(dev.st_dev, shm.st_dev);
    char pattern[] = "/dev/shm/lumbra-search-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string picture = folder + "/on-another-volume.jpg";
    MakePicture(picture);

    CImageSearch search;
    CImageSearch::SetFixedDriveRootsForTest([] { return std::vector<std::string>{"/dev"}; });
    RecordingResults drives;
    search.Run(SearchPlace::FixedDrives, "", drives);
    CImageSearch::SetFixedDriveRootsForTest({});
    RecordingResults walk;
    search.Run(SearchPlace::Folder, "/dev", walk);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(std::count(drives.results.begin(), drives.results.end(), picture), 0);
    EXPECT_EQ(std::count(walk.results.begin(), walk.results.end(), picture), 1);
}

// The catalogue in fast mode: the text is taken literally ('%', '_', quotes), matched in name or
// comment; stale rows are counted but not listed; every up-to-date row is listed unfiltered.
TEST(SearchEngineCatalogue, FastTextIsLiteral)
{
    REQUIRE_TOOL("convert");
    TempFolder dir;
    CThumbnailDatabase db;
    db.Open(dir / "lumbra.db");
    const std::vector<std::string> names = {"plain.jpg", "100%.jpg", "snake_case.jpg", "notes.txt",
                                            "stale.jpg"};
    for (const std::string& name : names) {
        MakePicture(dir / name);
        CThumbnailInfo info;
        if (name == "plain.jpg") info.comment = "it's half_price";
        Catalogue(db, dir / name, info);
    }
    // The stale row: the file changed after it was stored.
    WriteFile(dir / "stale.jpg", "changed since");
    // A picture on an offline card is always up to date.
    const std::string offline = "123:CARD:/DCIM/IMG_0001.JPG";
    const std::vector<uint8_t> thumb = SampleThumbnail();
    ASSERT_TRUE(db.AddFileData(offline, 5, thumb.data(), thumb.size(), nullptr));

    struct Case
    {
        std::string text;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"",
         {dir / "100%.jpg", dir / "notes.txt", dir / "plain.jpg", dir / "snake_case.jpg", offline}},
        {"%", {dir / "100%.jpg"}},
        {"_", {dir / "plain.jpg", dir / "snake_case.jpg", offline}},
        {"it's", {dir / "plain.jpg"}},
        {"HALF_P", {dir / "plain.jpg"}},
        {"\\", {}},
        {"stale", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CImageSearch search;
        search.m_pDatabase = &db;
        search.m_strFastText = c.text;
        RecordingResults results;
        search.Run(SearchPlace::Catalogue, "", results);
        EXPECT_EQ(Sorted(results.results), Sorted(c.expected));
    }
    // The empty text: all six rows examined, the stale one included.
    CImageSearch search;
    search.m_pDatabase = &db;
    RecordingResults results;
    search.Run(SearchPlace::Catalogue, "", results);
    EXPECT_EQ(results.pushes, (std::vector<int>{5, 1}));
    EXPECT_EQ(results.checks, 6);
}

// The catalogue in full mode tests each up-to-date row as a file: no criteria lists the
// pictures and movies; a stop ends the query after the current row and frees the catalogue.
TEST(SearchEngineCatalogue, FullModeAndStop)
{
    REQUIRE_TOOL("convert");
    TempFolder dir;
    CThumbnailDatabase db;
    db.Open(dir / "lumbra.db");
    for (const std::string name : {"a.jpg", "b.jpg", "c.txt", "d.mov", "e.jpg"}) {
        MakePicture(dir / name);
        Catalogue(db, dir / name, {});
    }
    CImageSearch search;
    search.m_pDatabase = &db;
    search.m_bFastMode = false;
    RecordingResults results;
    search.Run(SearchPlace::Catalogue, "", results);
    EXPECT_EQ(Sorted(results.results),
              Sorted({dir / "a.jpg", dir / "b.jpg", dir / "d.mov", dir / "e.jpg"}));
    search.m_bImagesOnly = true;
    RecordingResults images;
    search.Run(SearchPlace::Catalogue, "", images);
    EXPECT_EQ(images.results.size(), 3u);

    RecordingResults stopped;
    stopped.stopAfterChecks = 2;
    search.Run(SearchPlace::Catalogue, "", stopped);
    EXPECT_EQ(stopped.checks, 2);
    EXPECT_EQ(stopped.pushes, std::vector<int>{2});
    // The catalogue's lock is free again: another thread gets through.
    auto other = std::async(std::launch::async, [&] { return db.GetNumEntries(); });
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(other.get(), 5);

    // Between rows the search holds no lock: another thread reads the catalogue meanwhile, as
    // the windows do while a search runs beside them.
    RecordingResults watched;
    std::promise<void> readDone;
    std::future<void> read = readDone.get_future();
    std::thread reader;
    bool readBetweenRows = false;
    watched.onCheck = [&] {
        if (reader.joinable()) return;
        reader = std::thread([&] {
            (void)db.GetNumEntries();
            readDone.set_value();
        });
        readBetweenRows = read.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
    };
    search.Run(SearchPlace::Catalogue, "", watched);
    reader.join();
    EXPECT_TRUE(readBetweenRows);
    EXPECT_EQ(watched.results.size(), 3u);

    // No catalogue, or one that is not open: nothing found, nothing crashes.
    CImageSearch noCatalogue;
    RecordingResults empty;
    noCatalogue.Run(SearchPlace::Catalogue, "", empty);
    EXPECT_TRUE(empty.results.empty());
    CThumbnailDatabase closed;
    noCatalogue.m_pDatabase = &closed;
    noCatalogue.Run(SearchPlace::Catalogue, "", empty);
    EXPECT_TRUE(empty.results.empty());
    EXPECT_EQ(empty.ended, 2);
}

// Full mode over the catalogue with a catalogued and a file criterion: rows outside the date
// range are rejected by their values alone, the model is read only from files in range, and a
// stale row or an offline card's picture is never listed.
TEST(SearchEngineCatalogue, FullModeCriteriaOpenOnlyFilesInRange)
{
    REQUIRE_TOOL("convert");
    REQUIRE_TOOL("exiftool");
    TempFolder dir;
    CThumbnailDatabase db;
    db.Open(dir / "lumbra.db");
    struct Picture
    {
        const char* name;
        const char* model;
        int year;
    };
    for (const Picture& p : {Picture{"a.jpg", "EOS", 2012}, Picture{"b.jpg", "E775", 2012},
                             Picture{"c.jpg", "EOS", 2005}, Picture{"d.jpg", "EOS", 2012}}) {
        MakePicture(dir / p.name);
        Tag(dir / p.name, {QString("-Model=") + p.model});
        CThumbnailInfo info;
        info.capture = OleDate::FromParts(p.year, 6, 1, 10, 0, 0);
        Catalogue(db, dir / p.name, info);
    }
    WriteFile(dir / "d.jpg", "changed since");
    CThumbnailInfo offline;
    offline.valid = true;
    offline.capture = OleDate::FromParts(2012, 6, 1, 10, 0, 0);
    const std::vector<uint8_t> thumb = SampleThumbnail();
    ASSERT_TRUE(db.AddFileData("123:CARD:/DCIM/e.jpg", 5, thumb.data(), thumb.size(), &offline));

    CImageSearch search;
    search.m_pDatabase = &db;
    search.m_bFastMode = false;
    SearchCriterion taken = DateCriterion(18, kBetween, 2012, 1, 1);
    taken.date2 = OleDate::FromParts(2012, 12, 31);
    search.m_criteria = {taken, Text(10, kEquals, "EOS")};
    RecordingResults results;
    search.Run(SearchPlace::Catalogue, "", results);
    EXPECT_EQ(results.results, std::vector<std::string>{dir / "a.jpg"});
    EXPECT_EQ(search.FilesOpenedForTest(), 2);
    EXPECT_EQ(results.Examined(), 5);
}

// DateCriterion criteria over the catalogue: the date columns narrow the query to the rows that can
// match, and the answer is the one every row tested alone gives. The stored texts include the
// day's first and last second, a date without a time, invalid, empty, missing and numeric
// values, an impossible day inside the range, a stale row and an offline picture in range, and
// rows without information, which are answered from their files whatever their columns hold.
// Every row counts as examined, read or left out.
TEST(SearchEngineCatalogue, DateCriteriaReadOnlyRowsInRangeWithTheSameAnswer)
{
    REQUIRE_TOOL("convert");
    REQUIRE_TOOL("exiftool");
    TempFolder dir;
    CThumbnailDatabase db;
    db.Open(dir / "lumbra.db");
    const auto set = [&](const std::string& key, const std::string& assignments) {
        db.execDML(
            SqlFormat("update images set %s where name = %Q;", assignments.c_str(), key.c_str()));
    };
    struct Stored
    {
        const char* name;
        const char* capture;  // an SQL literal
    };
    const Stored stored[] = {
        {"before.jpg", "'2012-05-31 23:59:59'"},
        {"first.jpg", "'2012-06-01 00:00:00'"},
        {"dayonly.jpg", "'2012-06-15'"},
        {"last.jpg", "'2012-06-30 23:59:59'"},
        {"after.jpg", "'2012-07-01 00:00:00'"},
        {"invalid.jpg", "'Invalid DateTime'"},
        {"null.jpg", "null"},
        {"empty.jpg", "''"},
        {"badday.jpg", "'2012-06-31 10:00:00'"},
        {"number.jpg", "20120615"},
        {"stale.jpg", "'2012-06-10 10:00:00'"},
        {"noinfo.jpg", "'2001-01-01 00:00:00'"},
        {"noinfo-none.jpg", "'2012-06-05 00:00:00'"},
    };
    for (const Stored& row : stored) {
        MakePicture(dir / row.name);
        if (std::string(row.name) == "noinfo.jpg")
            Tag(dir / row.name, {"-DateTimeOriginal=2012:06:05 09:00:00"});
        Catalogue(db, dir / row.name, {});
        set(dir / row.name, std::string("capture = ") + row.capture);
    }
    set(dir / "first.jpg", "creation = '2012-06-02 08:00:00'");
    // A thumbnail stored alone: the file answers, the columns say nothing.
    set(dir / "noinfo.jpg", "valid_info = 0");
    set(dir / "noinfo-none.jpg", "valid_info = null");
    WriteFile(dir / "stale.jpg", "changed since");
    const std::string offline = "123:CARD:/DCIM/IMG_0001.JPG";
    CThumbnailInfo card;
    card.valid = true;
    card.capture = OleDate::FromParts(2012, 6, 20, 8, 0, 0);
    const std::vector<uint8_t> thumb = SampleThumbnail();
    ASSERT_TRUE(db.AddFileData(offline, 5, thumb.data(), thumb.size(), &card));
    const int rows = int(std::size(stored)) + 1;
    ASSERT_EQ(db.GetNumEntries(), rows);

    std::tm today{};
    ASSERT_TRUE(ParseCatalogueDate(StoredTimeOf(dir / "first.jpg")).ToParts(today));
    const SearchCriterion modifiedToday =
        DateCriterion(5, kEq, today.tm_year + 1900, today.tm_mon + 1, today.tm_mday);
    const auto between = [](int field, int d1, int d2) {
        SearchCriterion c = DateCriterion(field, kBetween, 2012, 6, d1);
        c.date2 = OleDate::FromParts(2012, 6, d2);
        return c;
    };
    SearchCriterion noDate = Row(18);
    noDate.op = kEq;
    noDate.date1 = noDate.date2 = OleDate();
    const std::vector<std::string> invalidDates = {"invalid.jpg", "null.jpg",   "empty.jpg",
                                                   "badday.jpg",  "number.jpg", "noinfo-none.jpg"};

    struct Case
    {
        const char* what;
        std::vector<SearchCriterion> criteria;
        std::vector<std::string> expected;  // names in the folder, or the offline key
        bool narrowed;                      // some rows are left out of the query
    };
    const Case cases[] = {
        {"taken in June",
         {between(18, 1, 30)},
         {"first.jpg", "dayonly.jpg", "last.jpg", offline, "noinfo.jpg"},
         true},
        {"taken on one day", {DateCriterion(18, kEq, 2012, 6, 15)}, {"dayonly.jpg"}, true},
        {"taken on or before",
         {DateCriterion(18, kAtMost, 2012, 6, 1)},
         {"before.jpg", "first.jpg"},
         true},
        {"taken on or after",
         {DateCriterion(18, kAtLeast, 2012, 6, 30)},
         {"last.jpg", "after.jpg"},
         true},
        {"an empty range", {between(18, 30, 1)}, {}, true},
        {"created in June", {between(4, 1, 30)}, {"first.jpg"}, true},
        {"taken in June and modified today",
         {between(18, 1, 30), modifiedToday},
         {"first.jpg", "dayonly.jpg", "last.jpg", "noinfo.jpg"},
         true},
        // "Not on" and an invalid date narrow nothing: invalid stored dates match them.
        {"not taken on one day",
         {DateCriterion(18, kNe, 2012, 6, 15)},
         {"before.jpg", "first.jpg", "last.jpg", "after.jpg", "invalid.jpg", "null.jpg",
          "empty.jpg", "badday.jpg", "number.jpg", "noinfo.jpg", "noinfo-none.jpg", offline},
         false},
        {"taken on an invalid date", {noDate}, invalidDates, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CImageSearch search;
        search.m_pDatabase = &db;
        search.m_bFastMode = false;
        search.m_criteria = c.criteria;
        RecordingResults results;
        search.Run(SearchPlace::Catalogue, "", results);
        std::vector<std::string> expected;
        for (const std::string& name : c.expected)
            expected.push_back(name == offline ? name : dir / name);
        EXPECT_EQ(Sorted(results.results), Sorted(expected));
        EXPECT_EQ(results.Examined(), rows);
        // One pump per row read.
        if (c.narrowed)
            EXPECT_LT(results.checks, rows);
        else
            EXPECT_EQ(results.checks, rows);
    }

    // A stop keeps the count of the rows read.
    CImageSearch search;
    search.m_pDatabase = &db;
    search.m_bFastMode = false;
    search.m_criteria = {DateCriterion(18, kAtLeast, 2012, 6, 1)};
    RecordingResults stopped;
    stopped.stopAfterChecks = 2;
    search.Run(SearchPlace::Catalogue, "", stopped);
    EXPECT_EQ(stopped.Examined(), 2);
}

// A catalogue made before the search indexes gets them when it is opened, its rows unchanged,
// and a date range is then read through its index.
TEST(SearchEngineCatalogue, OpeningAnOlderCatalogueAddsTheDateIndexes)
{
    TempFolder dir;
    const std::string file = dir / "lumbra.db";
    {
        CThumbnailDatabase db;
        db.Open(file);
        CThumbnailInfo info;
        info.valid = true;
        info.capture = OleDate::FromParts(2012, 6, 1, 10, 0, 0);
        const std::vector<uint8_t> thumb = SampleThumbnail();
        ASSERT_TRUE(db.AddFileData("/p/a.jpg", 10, thumb.data(), thumb.size(), &info));
        ASSERT_TRUE(db.AddFileData("/p/b.jpg", 11, thumb.data(), thumb.size(), nullptr));
        db.Close();
    }
    const std::string indexes =
        "select name from sqlite_master where type = 'index' and name glob 'im_idx*' order by "
        "name;";
    Sqlite3(file, {"drop index im_idx2;", "drop index im_idx3;", "drop index im_idx4;",
                   "drop index im_idx5;"});
    ASSERT_EQ(Sqlite3(file, {indexes}), "im_idx1\n");
    const std::string rowsBefore = Sqlite3(file, {"select * from images;"});
    const std::string versionBefore = Sqlite3(file, {"select * from version;"});

    CThumbnailDatabase db;
    db.Open(file);
    db.Close();
    EXPECT_EQ(Sqlite3(file, {indexes}), "im_idx1\nim_idx2\nim_idx3\nim_idx4\nim_idx5\n");
    EXPECT_EQ(Sqlite3(file, {"select * from images;"}), rowsBefore);
    EXPECT_EQ(Sqlite3(file, {"select * from version;"}), versionBefore);
    const std::string plan = Sqlite3(
        file, {"explain query plan select name from images where capture >= '2012-06-01' and "
               "capture <= '2012-06-30 23:59:59';",
               "explain query plan select name from images where valid_info is not 1;"});
    EXPECT_NE(plan.find("USING INDEX im_idx2"), std::string::npos) << plan;
    EXPECT_NE(plan.find("USING INDEX im_idx5"), std::string::npos) << plan;
}

// A catalogued file with only catalogued criteria is answered from its row and never opened;
// the row's values win over the file's. Without the row the file is read.
TEST(SearchEngineCatalogue, CataloguedFileIsNotOpened)
{
    REQUIRE_TOOL("convert");
    TempFolder dir;
    MakePicture(dir / "pic.jpg");
    CThumbnailDatabase db;
    db.Open(dir / "lumbra.db");
    CThumbnailInfo info;
    info.width = 999;
    info.format = "JPEG";
    info.comment = "from the row";
    info.capture = OleDate::FromParts(2020, 2, 29, 12, 0, 0);
    Catalogue(db, dir / "pic.jpg", info);

    CImageSearch search;
    search.m_bFastMode = false;
    search.m_criteria = {Number(6, kEq, 999), Text(8, kEquals, "jpeg"), Text(21, kContains, "ROW"),
                         DateCriterion(18, kEq, 2020, 2, 29)};
    search.m_pDatabase = &db;
    RecordingResults results;
    search.Run(SearchPlace::Folder, dir.path(), results);
    EXPECT_EQ(results.results, std::vector<std::string>{dir / "pic.jpg"});
    EXPECT_EQ(search.FilesOpenedForTest(), 0);

    search.m_pDatabase = nullptr;
    RecordingResults uncatalogued;
    search.Run(SearchPlace::Folder, dir.path(), uncatalogued);
    EXPECT_TRUE(uncatalogued.results.empty());
    EXPECT_EQ(search.FilesOpenedForTest(), 1);

    // A criterion the catalogue lacks (the file size) is read from the file beside the row.
    search.m_pDatabase = &db;
    const int kilobytes = int(SizeOf(dir / "pic.jpg") / 1024);
    search.m_criteria = {Number(6, kEq, 999), Number(3, kEq, kilobytes)};
    RecordingResults mixed;
    search.Run(SearchPlace::Folder, dir.path(), mixed);
    EXPECT_EQ(mixed.results.size(), 1u);
}

// Every EXIF and IPTC criterion against values exiftool wrote, and against a file without
// them: a missing tag fails the criterion, a missing comment is empty, a missing date is
// invalid (only "not equal" holds), a missing IPTC text is empty.
TEST(SearchEngineFile, CriteriaReadExifAndIptc)
{
    REQUIRE_TOOL("convert");
    REQUIRE_TOOL("exiftool");
    TempFolder dir;
    const std::string tagged = dir / "tagged/t.jpg";
    const std::string bare = dir / "bare/b.jpg";
    MakePicture(tagged);
    MakePicture(bare);
    Tag(tagged, {"-Make=Lumix",
                 "-Model=DMC-FZ8",
                 "-Artist=Ann Lee",
                 "-Copyright=(c) Ann",
                 "-ExposureTime=1/250",
                 "-FNumber=5.6",
                 "-ISO=400",
                 "-ExposureCompensation=-0.7",
                 "-DateTimeOriginal=2023:07:14 23:59:59",
                 "-EXIF:Flash#=25",
                 "-FocalLength=35",
                 "-UserComment=Beach at dusk",
                 "-EXIF:LightSource#=1",
                 "-IPTC:ObjectName=Harbour",
                 "-IPTC:Urgency=3",
                 "-IPTC:Category=travel",
                 "-IPTC:Keywords=sea",
                 "-IPTC:Keywords=boat",
                 "-IPTC:ReleaseDate=2023:08:01",
                 "-IPTC:DateCreated=2023:07:14",
                 "-IPTC:City=Bergen",
                 "-IPTC:Country-PrimaryLocationCode=NOR",
                 "-IPTC:Country-PrimaryLocationName=Norway"});

    struct Case
    {
        SearchCriterion criterion;
        bool tagged;
        bool bare;
    };
    const Case cases[] = {
        {Text(9, kEquals, "lumix"), true, false},
        {Text(9, kNotEqualText, "Canon"), true, false},  // a missing tag fails every operator
        {Text(10, kStartsWith, "DMC"), true, false},
        {Text(11, kContains, "Lee"), true, false},
        {Text(12, kContains, "Ann"), true, false},
        {Real(13, kBetween, 0.0039f, 0.0041f), true, false},
        {Real(14, kEq, 5.6f), true, false},
        {Number(16, kAtLeast, 400), true, false},
        {Number(16, kAtMost, 399), false, false},
        {Real(17, kBetween, -0.71f, -0.69f), true, false},
        {DateCriterion(18, kEq, 2023, 7, 14), true, false},
        {DateCriterion(18, kNe, 2023, 7, 14), false, true},
        {DateCriterion(18, kAtMost, 2099, 1, 1), true, false},
        {Text(19, kContains, "fired"), true, false},
        {Real(20, kEq, 35.0f), true, false},
        {Text(21, kEquals, "beach at dusk"), true, false},
        {Text(21, kEmpty, ""), false, true},
        {Text(22, kNotEmpty, ""), true, false},
        {Text(23, kEquals, "Harbour"), true, false},
        {Text(23, kEmpty, ""), false, true},
        {Number(25, kEq, 3), true, false},
        {Number(25, kEq, 0), false, true},
        {Text(26, kEquals, "travel"), true, false},
        {Text(28, kEquals, "sea;boat"), true, false},
        {DateCriterion(29, kEq, 2023, 8, 1), true, false},
        {DateCriterion(29, kNe, 2023, 8, 1), false, true},
        {DateCriterion(31, kBetween, 2023, 7, 14), true, false},
        {Text(36, kEquals, "Bergen"), true, false},
        {Text(39, kEquals, "NOR"), true, false},
        {Text(40, kEquals, "Norway"), true, false},
        {Text(47, kEmpty, ""), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "field " << c.criterion.field << " op " << c.criterion.op);
        CImageSearch search;
        search.m_bFastMode = false;
        search.m_criteria = {c.criterion};
        RecordingResults results;
        search.Run(SearchPlace::Folder, dir.path(), results);
        std::vector<std::string> expected;
        if (c.bare) expected.push_back(bare);
        if (c.tagged) expected.push_back(tagged);
        EXPECT_EQ(results.results, expected);
    }
}

// A camera file whose EXIF block has no Flash tag fails every flash criterion, as a file
// without any other tag does; the FlashPix version ("0100") is not read as its flash.
TEST(SearchEngineFile, MissingFlashTagFailsTheFlashCriterion)
{
    REQUIRE_TOOL("exiftool");
    const std::string fixture = testsupport::FixturePath("Olympus.jpg");
    REQUIRE_FIXTURE(fixture);
    TempFolder dir;
    std::filesystem::copy_file(fixture, dir / "with.jpg");
    std::filesystem::copy_file(fixture, dir / "without.jpg");
    Tag(dir / "without.jpg", {"-Flash="});
    for (const auto& [criterion, matches] :
         {std::pair{Text(19, kNotEmpty, ""), true}, std::pair{Text(19, kNotContains, "zzz"), true},
          std::pair{Text(19, kEmpty, ""), false}, std::pair{Text(19, kContains, "0100"), false}}) {
        SCOPED_TRACE(testing::Message() << "op " << criterion.op << " " << criterion.text);
        CImageSearch search;
        search.m_bFastMode = false;
        search.m_criteria = {criterion};
        RecordingResults results;
        search.Run(SearchPlace::Folder, dir.path(), results);
        EXPECT_EQ(results.results, matches ? std::vector<std::string>{dir / "with.jpg"}
                                           : std::vector<std::string>{});
    }
}

// One IPTC category is the value itself, so that "equals" finds it; several are joined.
TEST(SearchEngineFile, IptcCategoryIsNotDoubled)
{
    REQUIRE_TOOL("convert");
    REQUIRE_TOOL("exiftool");
    TempFolder dir;
    MakePicture(dir / "one.jpg");
    Tag(dir / "one.jpg", {"-IPTC:Category=travel"});
    for (const auto& [text, op, matches] :
         {std::tuple{"travel", kEquals, true}, std::tuple{"travel;travel", kEquals, false},
          std::tuple{";", kContains, false}}) {
        SCOPED_TRACE(text);
        CImageSearch search;
        search.m_bFastMode = false;
        search.m_criteria = {Text(26, op, text)};
        RecordingResults results;
        search.Run(SearchPlace::Folder, dir.path(), results);
        EXPECT_EQ(results.results.size(), matches ? 1u : 0u);
    }
}

// The file group and the picture group read from the file: size in KB, file times, header
// size and format; a movie gives its frame size and no format; a movie that cannot be
// measured fails every picture criterion.
TEST(SearchEngineFile, FileAndPictureValues)
{
    REQUIRE_TOOL("convert");
    REQUIRE_TOOL("ffmpeg");
    TempFolder dir;
    MakePicture(dir / "pic.jpg");
    // No picture: its header gives no size. 48 KB.
    WriteFile(dir / "big.jpg", std::string(48 * 1024 + 100, 'x'));
    ASSERT_TRUE(testsupport::MakeTestPatternClip(dir / "clip.mov", 64, 48, 0.5));
    WriteFile(dir / "broken.avi", "no movie at all");
    const time_t when = 1700000000;  // 2023-11-14 22:13:20 UTC
    for (const char* name : {"pic.jpg", "big.jpg", "clip.mov", "broken.avi"})
        SetModificationTime(dir / name, when);
    std::tm local{};
    localtime_r(&when, &local);
    const int y = local.tm_year + 1900, m = local.tm_mon + 1, d = local.tm_mday;

    struct Case
    {
        SearchCriterion criterion;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {Number(3, kEq, 48), {"big.jpg"}},
        {Number(3, kAtMost, 0), {"broken.avi", "pic.jpg"}},
        {DateCriterion(5, kEq, y, m, d), {"big.jpg", "broken.avi", "clip.mov", "pic.jpg"}},
        {DateCriterion(5, kAtLeast, y + 1, 1, 1), {}},
        {DateCriterion(4, kNe, 1990, 1, 1), {"big.jpg", "broken.avi", "clip.mov", "pic.jpg"}},
        {Number(6, kEq, 40), {"pic.jpg"}},
        {Number(7, kBetween, 24, 48), {"clip.mov", "pic.jpg"}},
        {Text(8, kEquals, "JPEG"), {"pic.jpg"}},
        {Text(8, kEmpty, ""), {"clip.mov"}},
        {Text(2, kEquals, ".mov"), {"clip.mov"}},
        {Text(1, kStartsWith, "BI"), {"big.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "field " << c.criterion.field << " op " << c.criterion.op);
        CImageSearch search;
        search.m_bFastMode = false;
        search.m_criteria = {c.criterion};
        RecordingResults results;
        search.Run(SearchPlace::Folder, dir.path(), results);
        std::vector<std::string> expected;
        for (const std::string& name : c.expected) expected.push_back(dir / name);
        EXPECT_EQ(Sorted(results.results), expected);
    }
}

TEST(SearchEngineText, LikePatternAndIptcDate)
{
    EXPECT_EQ(FastTextLikePattern("100%_a\\b'c"), "100\\%\\_a\\\\b'c");
    struct Case
    {
        const char* text;
        bool valid;
        int y, m, d;
    };
    const Case cases[] = {
        {"20230714", true, 2023, 7, 14}, {"20230714T1200", true, 2023, 7, 14},
        {"2023071", false, 0, 0, 0},     {"", false, 0, 0, 0},
        {"20230230", false, 0, 0, 0},    {"abcdefgh", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const OleDate date = ParseIptcDate(c.text);
        EXPECT_EQ(date.IsValid(), c.valid);
        if (c.valid) {
            const OleDate expected = OleDate::FromParts(c.y, c.m, c.d);
            EXPECT_EQ(date.value, expected.value);
        }
    }
}
