// The catalogue's search table: a catalogue an earlier version made (no search table) opens,
// is filled and answers every search as before, in the same order; the images table stays as
// the earlier version reads it; every write path, an earlier version's writes and compaction
// included, keeps the table in step; a kill in the middle of the filling leaves a catalogue
// that opens, searches and goes on filling.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "main/catalogue/CatalogueSql.h"
#include "main/catalogue/SearchCriteria.h"
#include "main/catalogue/SearchEngine.h"
#include "main/catalogue/tests/CatalogueTestSupport.h"

using namespace catalogue_test;

namespace {

// What an earlier version's catalogue holds besides the rows: main's schema.
constexpr const char* kOlderSchema =
    "index|im_idx1\nindex|im_idx2\nindex|im_idx3\nindex|im_idx4\nindex|im_idx5\ntable|images\n"
    "table|version\n";

// Takes the search table out of a catalogue, which is then as an earlier version left it.
void MakeOlder(const std::string& file)
{
    Sqlite3(file, {"drop trigger images_search_insert;", "drop trigger images_search_update;",
                   "drop trigger images_search_delete;", "drop table images_search;",
                   "drop table if exists images_search_fill;"});
    ASSERT_EQ(Sqlite3(file, {"select type, name from sqlite_master order by name;"}), kOlderSchema);
}

// Every value of every row, with its type: of images by rowid, or of the search table by id.
std::string Rows(const std::string& file, const char* table)
{
    std::string columns;
    for (const char* c : {"name", "size", "format", "valid_info", "creation", "modification",
                          "capture", "width", "height", "thumbnail", "comment", "focal", "expotime",
                          "expobias", "fnumber", "aperture", "wb", "iso", "flash"})
        columns += std::string(", quote(") + c + ")";
    return Sqlite3(file, {"select rowid" + columns + " from " + table + " order by rowid;"});
}

void ExpectInStep(const std::string& file)
{
    const std::string images = Rows(file, "images");
    EXPECT_FALSE(images.empty());
    EXPECT_EQ(Rows(file, catalogue_sql::kSearchTable), images);
}

// Fills the search table to its end, a few rows a step; the number of steps.
int Fill(CThumbnailDatabase& db, int rowsPerStep = 3)
{
    int steps = 0;
    for (;;) {
        int copied = 0;
        const CThumbnailDatabase::SearchFillStep step = db.FillSearchTable(rowsPerStep, copied);
        if (step != CThumbnailDatabase::SearchFillStep::Copied) {
            EXPECT_EQ(step, CThumbnailDatabase::SearchFillStep::Finished);
            return steps;
        }
        EXPECT_GT(copied, 0);
        ++steps;
    }
}

struct Search
{
    const char* what;
    std::string text;  // fast mode when there are no criteria
    std::vector<SearchCriterion> criteria;
};

SearchCriterion Dates(int field, int op, OleDate from, OleDate to = OleDate())
{
    for (SearchCriterion c : GetSearchCriteriaTable()) {
        if (c.field != field) continue;
        c.op = op;
        c.date1 = from;
        c.date2 = to.IsValid() ? to : from;
        return c;
    }
    ADD_FAILURE() << "no criterion " << field;
    return {};
}

OleDate Day(int month, int day) { return OleDate::FromParts(2012, month, day); }

// Every search's matches (in the order they came) and examined count, one line each.
std::vector<std::string> Answers(CThumbnailDatabase& db, const std::vector<Search>& searches)
{
    std::vector<std::string> answers;
    for (const Search& s : searches) {
        CImageSearch search;
        search.m_pDatabase = &db;
        search.m_bFastMode = s.criteria.empty();
        search.m_strFastText = s.text;
        search.m_criteria = s.criteria;
        CollectedResults collected;
        search.Run(SearchPlace::Catalogue, "", collected);
        std::string line = std::string(s.what) + ": " + std::to_string(collected.examined);
        for (const std::string& r : collected.results) line += " | " + r;
        answers.push_back(line);
    }
    return answers;
}

// A catalogue of an earlier version at dir/lumbra.db whose rows name files in dir: texts in
// names and comments with case and accents, capture dates at the edges of June 2012 (and
// stored forms that are no dates), a stale row, a row without information and an offline
// card's picture.
std::string MakeOlderCatalogue(const TempFolder& dir)
{
    const std::string file = dir / "lumbra.db";
    CThumbnailDatabase db;
    db.Open(file);
    struct Row
    {
        const char* name;
        const char* comment;
        const char* capture;  // an SQL literal
    };
    const Row rows[] = {
        {"Nice/été.jpg", "Summer in Nice", "'2012-06-01 00:00:00'"},
        {"Nice/ÉTÉ.JPG", "Été à Nice", "'2012-06-30 23:59:59'"},
        {"Paris/IMG_0001.jpg", "", "'2012-05-31 23:59:59'"},
        {"Paris/img_0002.jpg", "half_price 100%", "'2012-07-01 00:00:00'"},
        {"Paris/snake_case.mov", "", "'2012-06-15'"},
        {"dates/invalid.jpg", "", "'Invalid DateTime'"},
        {"dates/null.jpg", "", "null"},
        {"dates/number.jpg", "", "20120615"},
        {"stale.jpg", "Nice again", "'2012-06-10 10:00:00'"},
        {"noinfo.jpg", "", "'2012-06-05 00:00:00'"},
    };
    const std::vector<uint8_t> thumb = SampleThumbnail();
    for (const Row& row : rows) {
        const std::string path = dir / row.name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        WriteFile(path, std::string("picture ") + row.name);
        CThumbnailInfo info;
        info.valid = true;
        info.comment = row.comment;
        info.modification = ParseCatalogueDate(StoredTimeOf(path));
        EXPECT_TRUE(db.AddFileData(path, SizeOf(path), thumb.data(), thumb.size(), &info));
        db.execDML(SqlFormat("update images set capture = %s where name = %Q;", row.capture,
                             path.c_str()));
    }
    db.execDML(SqlFormat("update images set creation = '2012-06-02 08:00:00' where name = %Q;",
                         (dir / "Nice/été.jpg").c_str()));
    db.execDML(SqlFormat("update images set valid_info = 0 where name = %Q;",
                         (dir / "noinfo.jpg").c_str()));
    CThumbnailInfo card;
    card.valid = true;
    card.comment = "nice card";
    card.capture = OleDate::FromParts(2012, 6, 20, 8, 0, 0);
    EXPECT_TRUE(
        db.AddFileData("123:CARD:/DCIM/IMG_0003.JPG", 5, thumb.data(), thumb.size(), &card));
    db.Close();
    WriteFile(dir / "stale.jpg", "changed since it was catalogued");
    MakeOlder(file);
    return file;
}

const std::vector<Search>& Searches()
{
    static const std::vector<Search> searches = {
        {"text in a folder name", "nice", {}},
        {"text in capitals", "NICE", {}},
        {"text in a comment", "summer", {}},
        {"accented text as written", "été", {}},
        {"accented text in other case", "ÉTÉ", {}},
        {"accents in a comment", "à nice", {}},
        {"underscore and percent taken literally", "_price 100%", {}},
        {"every row", "", {}},
        {"nothing", "nowhere at all", {}},
        {"taken in June", "", {Dates(18, 2, Day(6, 1), Day(6, 30))}},
        {"taken on the first of June", "", {Dates(18, 0, Day(6, 1))}},
        {"taken on or before the first of June", "", {Dates(18, 3, Day(6, 1))}},
        {"taken on or after the last of June", "", {Dates(18, 4, Day(6, 30))}},
        {"an empty range", "", {Dates(18, 2, Day(6, 30), Day(6, 1))}},
        {"a range without rows", "", {Dates(18, 2, Day(1, 1), Day(1, 31))}},
        {"created in June", "", {Dates(4, 2, Day(6, 1), Day(6, 30))}},
        {"not taken on the fifteenth", "", {Dates(18, 1, Day(6, 15))}},
    };
    return searches;
}

}  // namespace

// The searches answer alike, row for row and in the same order, while the older catalogue is
// searched in its rows and once its search table is filled; the images table is untouched by
// the filling, so the earlier version reads the same rows from it.
TEST(CatalogueSearchTable, OlderCatalogueAnswersTheSameBeforeAndAfterItsSearchTable)
{
    TempFolder dir;
    const std::string file = MakeOlderCatalogue(dir);
    const std::string rowsBefore = Rows(file, "images");

    CThumbnailDatabase db;
    EXPECT_EQ(db.Open(file).outcome, CCatalogueOpenResult::Opened);
    ASSERT_FALSE(db.IsSearchTableReady());
    const std::vector<std::string> before = Answers(db, Searches());
    EXPECT_GT(Fill(db), 1);
    ASSERT_TRUE(db.IsSearchTableReady());
    const std::vector<std::string> after = Answers(db, Searches());
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]);
    // A few answers spelt out, so that an answer that is wrong both ways is found too.
    const std::string offline = "123:CARD:/DCIM/IMG_0003.JPG";
    EXPECT_EQ(after[0], "text in a folder name: 4 | " + (dir / "Nice/été.jpg") + " | " +
                            (dir / "Nice/ÉTÉ.JPG") + " | " + offline);
    EXPECT_EQ(after[3], "accented text as written: 1 | " + (dir / "Nice/été.jpg"));
    EXPECT_EQ(after[9], "taken in June: 11 | " + (dir / "Nice/été.jpg") + " | " +
                            (dir / "Nice/ÉTÉ.JPG") + " | " + (dir / "Paris/snake_case.mov") +
                            " | " + offline);
    EXPECT_EQ(after[8], "nothing: 0");
    db.Close();

    EXPECT_EQ(Rows(file, "images"), rowsBefore);
    ExpectInStep(file);
    EXPECT_EQ(Sqlite3(file, {"pragma integrity_check;"}), "ok\n");
    // Opened again it is ready at once, and searched the same.
    EXPECT_EQ(db.Open(file).outcome, CCatalogueOpenResult::Opened);
    EXPECT_TRUE(db.IsSearchTableReady());
    EXPECT_EQ(Answers(db, Searches()), after);
    // The search's queries read the search table through its indexes.
    const std::string plan = Sqlite3(
        file,
        {"explain query plan select rowid, name from images_search where capture >= '2012-06-01' "
         "and capture <= '2012-06-30 23:59:59' and rowid > 0 order by rowid limit 256;",
         "explain query plan select rowid, name from images_search where valid_info is not 1 "
         "and rowid > 0 order by rowid limit 256;"});
    EXPECT_NE(plan.find("USING INDEX images_search_capture"), std::string::npos) << plan;
    EXPECT_NE(plan.find("images_search_noinfo"), std::string::npos) << plan;
}

// Every write of this version, the writes an earlier version makes in its own statements, its
// compaction (a new file without the table) and a table out of step with its rows all end with
// the table holding exactly the rows of images.
TEST(CatalogueSearchTable, EveryWritePathKeepsItInStep)
{
    TempFolder dir;
    const std::string file = dir / "lumbra.db";
    CThumbnailDatabase db;
    db.Open(file);
    ASSERT_TRUE(db.IsSearchTableReady());  // a new catalogue has it from the start
    const std::vector<uint8_t> thumb = SampleThumbnail();
    CThumbnailInfo info;
    info.valid = true;
    info.comment = "first";
    info.capture = OleDate::FromParts(2012, 6, 1, 10, 0, 0);
    for (const char* name : {"a/1.jpg", "a/2.jpg", "b/3.jpg", "b/sub/4.jpg", "c/5.jpg"})
        ASSERT_TRUE(db.AddFileData(dir / name, 100, thumb.data(), thumb.size(), &info));
    ExpectInStep(file);

    info.comment = "second";
    ASSERT_TRUE(db.AddFileData(dir / "a/1.jpg", 101, thumb.data(), thumb.size(), &info));
    info.comment = "edited";
    db.UpdateInfo(dir / "a/2.jpg", &info);
    db.RenameFile(dir / "a/2.jpg", dir / "a/two.jpg");
    db.CopyFile(dir / "a/1.jpg", dir / "c/copy.jpg");
    db.RenameDir(dir / "b", dir / "bee");
    db.DeleteFile(dir / "c/5.jpg");
    db.SetAutoCommit(false);
    db.DeleteDir(dir / "bee/sub");
    ASSERT_TRUE(db.SetAutoCommit(true));
    ExpectInStep(file);
    EXPECT_EQ(Sqlite3(file, {"select name, comment from images_search where name like "
                             "'%two.jpg';"}),
              dir / "a/two.jpg" + "|edited\n");

    // An earlier version writes the rows with statements of its own.
    Sqlite3(file, {"insert into images (name, size, data, comment) values ('/old/x.jpg', 1, "
                   "'x', 'written by an earlier version');",
                   "update images set comment = 'changed' where name = '/old/x.jpg';",
                   "delete from images where name like '%copy.jpg';"});
    ExpectInStep(file);

    // Compacted: the new file is made with the search table and keeps it.
    ASSERT_TRUE(db.Optimize(false, false));
    EXPECT_TRUE(db.IsSearchTableReady());
    ExpectInStep(file);
    db.Close();

    // An earlier version's compaction leaves a file without the table, and writes to it.
    MakeOlder(file);
    Sqlite3(file, {"update images set comment = 'without the table' where name like '%1.jpg';"});
    db.Open(file);
    EXPECT_FALSE(db.IsSearchTableReady());
    Fill(db);
    ExpectInStep(file);
    db.Close();

    // A table that lost a row behind the triggers' back is made anew at the next opening.
    Sqlite3(file, {"delete from images_search where id = (select max(id) from images_search);"});
    db.Open(file);
    EXPECT_FALSE(db.IsSearchTableReady());
    Fill(db);
    EXPECT_TRUE(db.IsSearchTableReady());
    db.Close();
    ExpectInStep(file);

    // A bulk job's open writes make the filling wait for their end.
    MakeOlder(file);
    db.Open(file);
    db.SetAutoCommit(false);
    int copied = -1;
    EXPECT_EQ(db.FillSearchTable(10, copied), CThumbnailDatabase::SearchFillStep::Waiting);
    EXPECT_EQ(copied, 0);
    ASSERT_TRUE(db.SetAutoCommit(true));
    Fill(db);
    db.Close();
    ExpectInStep(file);
    EXPECT_EQ(db.FillSearchTable(10, copied), CThumbnailDatabase::SearchFillStep::Failed);
}

// The program's opening starts the filling in the background; it ends with the table ready.
TEST(CatalogueSearchTable, OpeningFillsInTheBackground)
{
    TempFolder dir;
    const std::string file = MakeOlderCatalogue(dir);
    CCatalogueImportHooks quiet;
    CCatalogueOpenResult opened;
    (void)OpenCatalogue(nullptr, &quiet, file, nullptr, &opened);
    ASSERT_TRUE(opened.IsOpen());
    ASSERT_TRUE(WaitSearchTableFill(60000));
    EXPECT_TRUE(GetCatalogue().IsSearchTableReady());
    CloseCatalogue();
    ExpectInStep(file);
}

// A kill at any moment of the filling (the child kills itself after a chosen number of steps,
// or is killed from outside while it copies) leaves a catalogue that opens with its rows, is
// searched with the same answers, and whose filling goes on to the end.
TEST(CatalogueSearchTable, KillDuringFillingLeavesAUsableCatalogue)
{
    TempFolder dir;
    const std::string file = MakeOlderCatalogue(dir);
    {
        // More rows, so that the filling takes many steps.
        CThumbnailDatabase db;
        db.Open(file);
        db.SetAutoCommit(false);
        const std::vector<uint8_t> thumb = SampleThumbnail();
        for (int i = 0; i < 300; ++i)
            ASSERT_TRUE(db.AddFileData("123:CARD:/DCIM/more/" + std::to_string(i) + ".JPG", 5,
                                       thumb.data(), thumb.size(), nullptr));
        ASSERT_TRUE(db.SetAutoCommit(true));
        db.Close();
        MakeOlder(file);
    }
    const std::string rows = Rows(file, "images");
    std::vector<std::string> expected;
    {
        CThumbnailDatabase db;
        db.Open(file);
        expected = Answers(db, Searches());
    }

    for (const int killAfter : {0, 1, 7, 30, -1}) {
        SCOPED_TRACE(killAfter);
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(report[0]);
            CThumbnailDatabase db;
            db.Open(file);
            for (int step = 0;; ++step) {
                if (step == killAfter) raise(SIGKILL);
                int copied = 0;
                if (db.FillSearchTable(2, copied) != CThumbnailDatabase::SearchFillStep::Copied)
                    _exit(3);
                if (write(report[1], "s", 1) != 1) _exit(4);
            }
        }
        close(report[1]);
        if (killAfter < 0) {
            // Killed from outside while it copies, after a few steps.
            char c;
            for (int i = 0; i < 12; ++i) ASSERT_EQ(read(report[0], &c, 1), 1);
            kill(child, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(report[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

        CThumbnailDatabase db;
        EXPECT_EQ(db.Open(file).outcome, CCatalogueOpenResult::Opened);
        EXPECT_EQ(db.GetNumEntries(), 311);
        EXPECT_EQ(Answers(db, Searches()), expected);
        Fill(db);
        EXPECT_TRUE(db.IsSearchTableReady());
        EXPECT_EQ(Answers(db, Searches()), expected);
        db.Close();
        EXPECT_EQ(Rows(file, "images"), rows);
        ExpectInStep(file);
        MakeOlder(file);
    }
}
