/*
 * Tests a thumbnail catalogue kept in an SQLite file, mostly by driving CThumbnailDatabase and
 * then reading the same file with the sqlite3 shell as an independent witness. Each test opens its
 * own lumbra.db in a TempFolder, writes rows through the class or the shell, and compares what the
 * other side sees. The class is usually closed before the shell looks, since Close is one of the
 * points where writes reach the file. Rows are keyed by a file path or by a volume key such as
 * "987:EOS_DIGITAL:/DCIM/a.jpg", and several tests turn on that difference. The last tests share
 * one open catalogue between threads.
 */
#include "main/catalogue/ThumbnailDatabase.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "main/catalogue/BinaryCodec.h"
#include "main/catalogue/tests/CatalogueTestSupport.h"

using namespace catalogue_test;

namespace {

// Gives every field a value that differs from its default, so a column that is skipped on writing
// or reading shows up. The three dates differ from one another for the same reason. The quote and
// the percent sign in the comment matter to CopyFileKeepsQuotes, which looks for that exact text.
CThumbnailInfo FullInfo()
{
    CThumbnailInfo info;
    info.valid = true;
    info.format = "JPEG";
    info.creation = OleDate::FromParts(2004, 5, 6, 7, 8, 9);
    info.modification = OleDate::FromParts(2004, 5, 7, 10, 11, 12);
    info.capture = OleDate::FromParts(2003, 12, 31, 23, 59, 58);
    info.width = 2272;
    info.height = 1704;
    info.thumbnail = true;
    info.comment = "Tom's birthday, 100%";
    info.focal = "7.8 mm";
    info.expotime = "1/60 s";
    info.expobias = "-0.3";
    info.fnumber = "F2.8";
    info.aperture = "F2.8";
    info.wb = "Auto";
    info.iso = "100";
    info.flash = "Yes";
    return info;
}

// Uses EXPECT rather than ASSERT checks, so one run reports every field that differs. A field
// added to CThumbnailInfo needs a line here and a value in FullInfo, or the round trip says
// nothing about it.
void ExpectSameInfo(const CThumbnailInfo& a, const CThumbnailInfo& b)
{
    EXPECT_EQ(a.valid, b.valid);
    EXPECT_EQ(a.format, b.format);
    // Dates are compared by status and by their catalogue text, so two dates match when they agree
    // to the second, which is all the text holds.
    for (auto [x, y] :
         {std::pair{a.creation, b.creation}, std::pair{a.modification, b.modification},
          std::pair{a.capture, b.capture}}) {
        EXPECT_EQ(x.status, y.status);
        EXPECT_EQ(FormatCatalogueDate(x), FormatCatalogueDate(y));
    }
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.thumbnail, b.thumbnail);
    EXPECT_EQ(a.comment, b.comment);
    EXPECT_EQ(a.focal, b.focal);
    EXPECT_EQ(a.expotime, b.expotime);
    EXPECT_EQ(a.expobias, b.expobias);
    EXPECT_EQ(a.fnumber, b.fnumber);
    EXPECT_EQ(a.aperture, b.aperture);
    EXPECT_EQ(a.wb, b.wb);
    EXPECT_EQ(a.iso, b.iso);
    EXPECT_EQ(a.flash, b.flash);
}

// Rows named by key, with a small thumbnail each.
void AddRows(CThumbnailDatabase& db, const std::vector<std::string>& names)
{
    // Size 100 and no information suit rows whose names are not real files. Such rows serve tests
    // that look at names and counts, not at whether a row is up to date.
    const std::vector<uint8_t> thumb = SampleThumbnail();
    for (const std::string& name : names)
        db.AddFileData(name, 100, thumb.data(), thumb.size(), nullptr);
}

// Asks the shell, which prints one name per line. The set drops row order and repeats, so callers
// compare only which names exist.
std::set<std::string> Names(const std::string& dbPath)
{
    std::set<std::string> names;
    const std::string out = Sqlite3(dbPath, {"select name from images;"});
    size_t start = 0;
    while (start < out.size()) {
        // With a newline at the end of the output, end + 1 equals the size and the loop stops
        // without adding an empty name. If the last line has no newline, end is npos, substr takes
        // the rest and start jumps to the end.
        const size_t end = out.find('\n', start);
        names.insert(out.substr(start, end - start));
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return names;
}

}  // namespace

// A new catalogue as the sqlite3 shell sees it: the two tables, the index, the version row.
TEST(ThumbnailDatabase, NewCatalogueHasTheSchema)
{
    REQUIRE_TOOL("sqlite3");
    TempFolder dir;
    CThumbnailDatabase db;
    db.Open(dir / "lumbra.db");
    ASSERT_EQ(db.GetPath(), dir / "lumbra.db");
    db.Close();

    // SQLite keeps the column list of a CREATE TABLE as it was typed, runs of blanks included, and
    // .schema prints it back. The expected text must therefore repeat the 40 blanks between the
    // parts exactly.
    const std::string blanks(40, ' ');
    const std::string schema = Sqlite3(dir / "lumbra.db", {".schema"});
    EXPECT_NE(schema.find("CREATE TABLE version(v int);"), std::string::npos) << schema;
    const std::string images =
        "CREATE TABLE images(name varchar[512] not null, size int not null, data blob, format "
        "varchar[32] default ''," +
        blanks +
        "valid_info boolean default 0, creation datetime, modification datetime, capture "
        "datetime," +
        blanks +
        "width int, height int, thumbnail boolean, comment varchar[128] default '', focal "
        "varchar[16] default ''," +
        blanks +
        "expotime varchar[16] default '', expobias varchar[16] default '', fnumber varchar[16] "
        "default ''," +
        blanks +
        "aperture varchar[16] default '', wb varchar[32] default '', iso varchar[16] default ''," +
        blanks + "flash varchar[16] default '');";
    EXPECT_NE(schema.find(images), std::string::npos) << schema;
    EXPECT_NE(schema.find("CREATE INDEX im_idx1 on images(name);"), std::string::npos) << schema;
    EXPECT_EQ(Sqlite3(dir / "lumbra.db", {"select v from version;"}), "2\n");
    EXPECT_EQ(Sqlite3(dir / "lumbra.db", {"select count(*) from images;"}), "0\n");
    // Unlike cache_size, this setting is stored in the database file, which is why a separate
    // process can read it.
    EXPECT_EQ(Sqlite3(dir / "lumbra.db", {"pragma default_cache_size;"}), "10000\n");
}

// Every column written by AddFileData and UpdateInfo reads back through GetImageData and
// GetFileInfo, and the shell sees the same row.
TEST(ThumbnailDatabase, RowRoundTripsEveryColumn)
{
    REQUIRE_TOOL("sqlite3");
    TempFolder dir;
    // This has to be a real file, because a row keyed by a path is checked against the size and
    // time of the file on disk.
    const std::string picture = dir / "IMG_0001.JPG";
    WriteFile(picture, std::string(1234, 'p'));
    CThumbnailDatabase db;
    db.Open(dir / "lumbra.db");
    const std::vector<uint8_t> thumb = SampleThumbnail();
    const CThumbnailInfo info = FullInfo();
    db.AddFileData(picture, SizeOf(picture), thumb.data(), thumb.size(), &info);
    // The stored modification must be the file's for the row to be up to date.
    CThumbnailInfo withFileTime = info;
    withFileTime.modification = ParseCatalogueDate(StoredTimeOf(picture));
    // UpdateInfo changes the information and leaves the thumbnail and the size alone: the checks
    // below still find the same thumbnail and 1234 bytes.
    db.UpdateInfo(picture, &withFileTime);

    CThumbnailInfo read;
    EXPECT_EQ(db.GetImageData(picture, read), thumb);
    ExpectSameInfo(read, withFileTime);
    CThumbnailInfo byPath;
    ASSERT_TRUE(db.GetFileInfo(picture, byPath));
    ExpectSameInfo(byPath, withFileTime);
    EXPECT_EQ(db.GetThumbnail(picture), thumb);
    EXPECT_EQ(db.GetFileSize(picture), 1234);
    OleDate creation;
    ASSERT_TRUE(db.GetCreationDate(picture, creation));
    EXPECT_EQ(FormatCatalogueDate(creation), "2004-05-06 07:08:09");
    EXPECT_EQ(db.GetNumEntries(), 1);
    // AddFile reads the thumbnail file; one that cannot be read leaves the row as it was.
    const std::string thumbFile = dir / "thumb.jpg";
    WriteFile(thumbFile, std::string(thumb.begin(), thumb.end()));
    db.AddFile(thumbFile, picture, SizeOf(picture), &withFileTime);
    // Size 1 would make the row out of date if it were stored, so GetThumbnail below would come
    // back empty.
    db.AddFile(dir / "missing.jpg", picture, 1, nullptr);
    EXPECT_EQ(db.GetThumbnail(picture), thumb);
    EXPECT_EQ(db.GetNumEntries(), 1);

    // A second AddFile leaves one row with the new thumbnail and size and default information.
    const std::vector<uint8_t> thumb2 = SampleThumbnail(3);
    db.AddFileData(picture, 99, thumb2.data(), thumb2.size(), nullptr);
    db.Close();
    const std::string row =
        Sqlite3(dir / "lumbra.db",
                {"select name, size, format, valid_info, quote(creation), comment from images;"});
    // The shell puts a bar between columns. The empty place after 99 is the format, 0 is
    // valid_info, quote() makes the NULL creation visible, and the empty end is the comment.
    EXPECT_EQ(row, picture + "|99||0|NULL|\n");

    db.Open(dir / "lumbra.db");
    db.AddFileData(picture, SizeOf(picture), thumb.data(), thumb.size(), &withFileTime);
    db.Close();
    EXPECT_EQ(Sqlite3(dir / "lumbra.db",
                      {"select size, format, valid_info, creation, capture, width, height, "
                       "thumbnail, comment, focal, expotime, expobias, fnumber, aperture, wb, iso, "
                       "flash from images;"}),
              "1234|JPEG|1|2004-05-06 07:08:09|2003-12-31 23:59:58|2272|1704|1|Tom's birthday, "
              "100%|7.8 mm|1/60 s|-0.3|F2.8|F2.8|Auto|100|Yes\n");
    // The thumbnail column holds the encoded bytes exactly.
    const std::string encoded = sqlite_encode_binary(thumb.data(), thumb.size());
    std::string hex;
    for (const char c : encoded) {
        char two[3];
        // The cast keeps a byte above 127 from being widened as a negative number where char is
        // signed: E9 would become FFFFFFE9 and be cut to "FF". Capital digits match what SQLite's
        // hex() prints.
        std::snprintf(two, sizeof two, "%02X", uint8_t(c));
        hex += two;
    }
    EXPECT_EQ(Sqlite3(dir / "lumbra.db", {"select hex(data) from images;"}), hex + "\n");
}

// Dates: invalid and null dates take their texts and read back the same.
TEST(ThumbnailDatabase, DatesInvalidAndNull)
{
    REQUIRE_TOOL("sqlite3");
    TempFolder dir;
    CThumbnailDatabase db;
    db.Open(dir / "lumbra.db");
    CThumbnailInfo info;
    // A default OleDate is stored as the text "Invalid DateTime", while a null date is stored as
    // an empty text, not as SQL NULL.
    info.creation = OleDate{};
    info.modification = OleDate::NullDate();
    db.AddFileData("1:CARD:/a.jpg", 5, nullptr, 0, &info);
    db.Close();
    // quote() tells an empty text, shown as '', from a NULL. The data column is not empty even
    // though no thumbnail was given: zero bytes are encoded as the single character x.
    EXPECT_EQ(Sqlite3(dir / "lumbra.db",
                      {"select creation, quote(modification), quote(data) from images;"}),
              "Invalid DateTime|''|'x'\n");
    EXPECT_EQ(ParseCatalogueDate("Invalid DateTime").status, OleDate::Invalid);
    EXPECT_EQ(ParseCatalogueDate("").status, OleDate::Null);
    // 30 February is refused rather than carried over into March, while 29 February of the leap
    // year 2024 below is accepted and formats back unchanged.
    EXPECT_EQ(ParseCatalogueDate("2004-02-30 00:00:00").status, OleDate::Invalid);
    EXPECT_EQ(FormatCatalogueDate(ParseCatalogueDate("2024-02-29 13:14:15")),
              "2024-02-29 13:14:15");
}

// The up-to-date rules, on rows written with the shell.
TEST(ThumbnailDatabase, UpToDateRules)
{
    REQUIRE_TOOL("sqlite3");
    TempFolder dir;
    const std::string file = dir / "a.jpg";
    WriteFile(file, "12345");
    // A fixed time lets the test build both the exact text and the one a single second later.
    SetModificationTime(file, 1100000000);
    const std::string now = StoredTimeOf(file);
    const std::string oneLater = FormatCatalogueFileTime(1100000001);
    const std::string db = dir / "lumbra.db";
    {
        // Opening the file creates the tables. The inner scope ends the object's life before the
        // shell starts writing rows.
        CThumbnailDatabase catalogue;
        catalogue.Open(db);
    }
    struct Case
    {
        const char* what;
        std::string name;
        std::string size;
        std::string modification;
        bool upToDate;
    };
    // Each case departs from the matching row in one respect, so a failure points at one rule.
    // Times must agree exactly: one second is already too much. The volume key has no file here to
    // compare with, so it counts as up to date even with size -1 and a NULL time.
    const std::vector<Case> cases = {
        {"matching", file, "5", "'" + now + "'", true},
        {"size -1", file, "-1", "'" + now + "'", false},
        {"other size", file, "6", "'" + now + "'", false},
        {"NULL modification", file, "5", "NULL", false},
        {"one second later", file, "5", "'" + oneLater + "'", false},
        {"missing file", dir / "gone.jpg", "5", "'" + now + "'", false},
        {"volume key without medium", "987:EOS_DIGITAL:/DCIM/100CANON/IMG_0001.JPG", "-1", "NULL",
         true},
    };
    for (const Case& c : cases) {
        // The table is emptied first so that the row under test is the only one and the query
        // below stands on it. The data is a short valid encoding that decodes to at least one
        // byte, so an empty thumbnail can only mean that the row was judged out of date.
        Sqlite3(db, {"delete from images;",
                     "insert into images (name, size, data, modification) "
                     "values ('" +
                         c.name + "', " + c.size + ", char(1, 65), " + c.modification + ");"});
        CThumbnailDatabase catalogue;
        catalogue.Open(db);
        CThumbnailInfo info;
        // An out-of-date row gives an empty thumbnail and a false result, not an exception. All
        // three ways of asking must agree.
        EXPECT_EQ(catalogue.GetThumbnail(c.name).empty(), !c.upToDate) << c.what;
        EXPECT_EQ(catalogue.GetFileInfo(c.name, info), c.upToDate) << c.what;
        catalogue.BeginExecSql();
        CppSQLiteQuery query = catalogue.Query("select * from images;");
        EXPECT_EQ(catalogue.IsUpToDate(c.name, query, -1, -1), c.upToDate) << c.what;
        // The query object lives until the end of the loop body, so it must be finalized by hand
        // to be finished before EndExecSql.
        query.finalize();
        catalogue.EndExecSql();
    }
}

// A picture of 2 GiB or more keeps its size and can be up to date.
TEST(ThumbnailDatabase, LargeFileSizeIs64Bit)
{
    REQUIRE_TOOL("sqlite3");
    TempFolder dir;
    const std::string movie = dir / "MVI_0001.MOV";
    // This is 2147487744 bytes, which a signed 32-bit integer would turn into -2147479552.
    const int64_t size = (int64_t(1) << 31) + 4096;
    {
        const int fd = open(movie.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, off_t(size)), 0);  // sparse: takes no space
        close(fd);
    }
    CThumbnailDatabase db;
    db.Open(dir / "lumbra.db");
    const std::vector<uint8_t> thumb = SampleThumbnail();
    CThumbnailInfo info;
    info.modification = ParseCatalogueDate(StoredTimeOf(movie));
    db.AddFileData(movie, SizeOf(movie), thumb.data(), thumb.size(), &info);
    EXPECT_EQ(db.GetFileSize(movie), size);
    EXPECT_EQ(db.GetThumbnail(movie), thumb);
    // 4 GiB + 5 wraps to 5 in 32 bits: a 5-byte file must not match it.
    const std::string small = dir / "small.jpg";
    WriteFile(small, "12345");
    info.modification = ParseCatalogueDate(StoredTimeOf(small));
    // The stored time matches the small file, so only the size, 4294967301 against 5, can make
    // this row out of date.
    db.AddFileData(small, (int64_t(1) << 32) + 5, thumb.data(), thumb.size(), &info);
    EXPECT_TRUE(db.GetThumbnail(small).empty());
    db.Close();
    EXPECT_EQ(Sqlite3(dir / "lumbra.db", {"select size from images order by size;"}),
              std::to_string(size) + "\n" + std::to_string((int64_t(1) << 32) + 5) + "\n");
}

// A damaged thumbnail text is a failed thumbnail; the information is still read.
TEST(ThumbnailDatabase, DamagedThumbnailIsNoThumbnail)
{
    REQUIRE_TOOL("sqlite3");
    TempFolder dir;
    // A volume key counts as up to date without a file, so the damaged data is the only reason
    // left for an empty thumbnail.
    const std::string key = "5:CARD:/DCIM/bad.jpg";
    {
        CThumbnailDatabase db;
        db.Open(dir / "lumbra.db");
    }
    // The shell writes the text straight into the column, past the encoder, so that it can be
    // malformed.
    Sqlite3(dir / "lumbra.db",
            {"insert into images (name, size, data, format, valid_info) values ('" + key +
             "', 3, char(5, 7, 1), 'JPEG', 1);"});
    CThumbnailDatabase db;
    db.Open(dir / "lumbra.db");
    CThumbnailInfo info;
    EXPECT_TRUE(db.GetImageData(key, info).empty());
    EXPECT_EQ(info.format, "JPEG");
    EXPECT_TRUE(info.valid);
    EXPECT_TRUE(db.GetThumbnail(key).empty());
}

// CopyFile copies every column, a quote in a text included, and replaces the target's row.
TEST(ThumbnailDatabase, CopyFileKeepsQuotes)
{
    REQUIRE_TOOL("sqlite3");
    TempFolder dir;
    CThumbnailDatabase db;
    db.Open(dir / "lumbra.db");
    const std::vector<uint8_t> thumb = SampleThumbnail();
    const CThumbnailInfo info = FullInfo();
    db.AddFileData("/p/a.jpg", 77, thumb.data(), thumb.size(), &info);
    // The target gets a row of its own first, so the copy has to replace it. The count of 2 at the
    // end shows that no third row was left behind.
    AddRows(db, {"/q/b.jpg"});
    db.CopyFile("/p/a.jpg", "/q/b.jpg");
    // Copying a row onto itself must not lose it, as would happen if the target were deleted
    // before the source was read.
    db.CopyFile("/p/a.jpg", "/p/a.jpg");
    db.Close();
    // The name is left out because it is the one column that should differ between the two rows.
    // The data goes through hex() since the encoded text can hold unprintable characters.
    const std::string columns =
        "size, hex(data), format, valid_info, creation, modification, capture, "
        "width, height, thumbnail, comment, focal, expotime, expobias, "
        "fnumber, aperture, wb, iso, flash";
    const std::string a =
        Sqlite3(dir / "lumbra.db", {"select " + columns + " from images where name = '/p/a.jpg';"});
    const std::string b =
        Sqlite3(dir / "lumbra.db", {"select " + columns + " from images where name = '/q/b.jpg';"});
    EXPECT_EQ(a, b);
    EXPECT_NE(b.find("Tom's birthday, 100%"), std::string::npos);
    EXPECT_EQ(Sqlite3(dir / "lumbra.db", {"select count(*) from images;"}), "2\n");
}

// Folder operations touch exactly the folder and what lies below it: names with "_" and "%",
// a longer name, another case, and card keys are not matched by accident.
TEST(ThumbnailDatabase, FolderOperationsMatchExactPrefixes)
{
    REQUIRE_TOOL("sqlite3");
    // Only the first two rows lie in /DCIM/100_CANON. A plain LIKE would also catch others, since
    // "_" stands for any character, "%" for any run, and ASCII case is ignored: 100XCANON,
    // 100_canon and 50x are there for that. 100CANON2-style names need the match to end at a
    // slash, and the card keys show that the match starts at the beginning of the name. The cases
    // below refer to rows by index, so add new ones at the end.
    const std::vector<std::string> rows = {
        "/DCIM/100_CANON/IMG_0001.JPG",
        "/DCIM/100_CANON/sub/IMG_0002.JPG",
        "/DCIM/100XCANON/IMG_0003.JPG",
        "/DCIM/100_CANON2/IMG_0004.JPG",
        "/DCIM/100_canon/IMG_0005.JPG",
        "/DCIM/50%/IMG_0006.JPG",
        "/DCIM/50x/IMG_0007.JPG",
        "987:EOS_DIGITAL:/DCIM/100_CANON/IMG_0008.JPG",
        "987:EOSXDIGITAL:/DCIM/100_CANON/IMG_0009.JPG",
    };
    // Returns a fresh set each time, so every case can edit its own expected names.
    const auto all = [&] { return std::set<std::string>(rows.begin(), rows.end()); };

    struct Case
    {
        const char* what;
        std::function<void(CThumbnailDatabase&)> run;
        std::set<std::string> expected;
    };
    std::vector<Case> cases;
    {
        std::set<std::string> e = all();
        e.erase(rows[0]);
        e.erase(rows[1]);
        cases.push_back({"DeleteDir 100_CANON",
                         [](CThumbnailDatabase& db) { db.DeleteDir("/DCIM/100_CANON"); }, e});
    }
    {
        // The folder is given with a slash at the end here and without one above, and both forms
        // must work.
        std::set<std::string> e = all();
        e.erase(rows[5]);
        cases.push_back(
            {"DeleteDir 50%", [](CThumbnailDatabase& db) { db.DeleteDir("/DCIM/50%/"); }, e});
    }
    {
        std::set<std::string> e = all();
        e.erase(rows[7]);
        cases.push_back({"DeleteDir of a card folder",
                         [](CThumbnailDatabase& db) { db.DeleteDir("987:EOS_DIGITAL:/DCIM"); }, e});
    }
    {
        // Only the leading folder is replaced, so "sub/IMG_0002.JPG" keeps its place below the new
        // one. The old name ends in a slash and the new one does not, yet the results have exactly
        // one slash at the join.
        std::set<std::string> e = all();
        e.erase(rows[0]);
        e.erase(rows[1]);
        e.insert("/Pictures/2004/IMG_0001.JPG");
        e.insert("/Pictures/2004/sub/IMG_0002.JPG");
        cases.push_back(
            {"RenameDir 100_CANON",
             [](CThumbnailDatabase& db) { db.RenameDir("/DCIM/100_CANON/", "/Pictures/2004"); },
             e});
    }
    {
        std::set<std::string> e = all();
        e.erase(rows[7]);
        e.insert("987:EOS_DIGITAL:/DCIM/OLD/IMG_0008.JPG");
        cases.push_back({"RenameDir on a card",
                         [](CThumbnailDatabase& db) {
                             db.RenameDir("987:EOS_DIGITAL:/DCIM/100_CANON",
                                          "987:EOS_DIGITAL:/DCIM/OLD");
                         },
                         e});
    }
    // Clearing the target names before moving the rows would delete everything here, so the full
    // set must survive.
    cases.push_back(
        {"RenameDir to itself",
         [](CThumbnailDatabase& db) { db.RenameDir("/DCIM/100_CANON", "/DCIM/100_CANON"); },
         all()});
    cases.push_back({"RenameFile to itself",
                     [&](CThumbnailDatabase& db) { db.RenameFile(rows[0], rows[0]); }, all()});
    {
        // The moved row takes the name of rows[0], whose old row gives way. Nine names become
        // eight, and rows[3] is the one that disappears.
        std::set<std::string> e = all();
        e.erase(rows[3]);
        cases.push_back({"RenameFile over another",
                         [&](CThumbnailDatabase& db) { db.RenameFile(rows[3], rows[0]); }, e});
    }

    // Every case starts from a new folder and catalogue, so none depends on what an earlier one
    // changed.
    for (const Case& c : cases) {
        TempFolder dir;
        CThumbnailDatabase db;
        db.Open(dir / "lumbra.db");
        AddRows(db, rows);
        c.run(db);
        db.Close();
        EXPECT_EQ(Names(dir / "lumbra.db"), c.expected) << c.what;
    }
}

TEST(ThumbnailDatabase, OfflineContents)
{
    TempFolder dir;
    CThumbnailDatabase db;
    db.Open(dir / "lumbra.db");
    // The last name contains two colons but is an ordinary path, so it must not be taken for a
    // volume key.
    AddRows(db, {"987:EOS_DIGITAL:/DCIM/100_CANON/IMG_0001.JPG",
                 "987:EOS_DIGITAL:/DCIM/100_CANON/IMG_0002.JPG",
                 "987:EOS_DIGITAL:/DCIM/100XCANON/IMG_0003.JPG", "987:EOS_DIGITAL:/MISC/x.jpg",
                 "12:NO NAME:/a.jpg", "/home/me/c:d:e.jpg"});
    // With an empty folder the result is the root of each volume, the key up to its first slash.
    // The four EOS_DIGITAL rows give the single root "987:EOS_DIGITAL:/".
    std::set<std::string> roots;
    db.GetOfflineContents("", roots);
    EXPECT_EQ(roots, (std::set<std::string>{"987:EOS_DIGITAL:/", "12:NO NAME:/"}));
    std::set<std::string> below;
    db.GetOfflineContents("987:EOS_DIGITAL:/DCIM/100_CANON", below);
    EXPECT_EQ(below, (std::set<std::string>{"987:EOS_DIGITAL:/DCIM/100_CANON/IMG_0001.JPG",
                                            "987:EOS_DIGITAL:/DCIM/100_CANON/IMG_0002.JPG"}));
    db.Close();
    // The set starts with an entry to show that it is emptied even when the catalogue is closed.
    std::set<std::string> closed = {"stale"};
    db.GetOfflineContents("", closed);
    EXPECT_TRUE(closed.empty());
}

// The search's own statements run only between BeginExecSql and EndExecSql, on that thread.
TEST(ThumbnailDatabase, QueryOnlyInsideExecSql)
{
    TempFolder dir;
    CThumbnailDatabase db;
    db.Open(dir / "lumbra.db");
    AddRows(db, {"/a.jpg", "/b.jpg"});
    // Outside the pair a query is not an error: it comes back already at its end, although the
    // table has two rows.
    EXPECT_TRUE(db.Query("select name from images;").eof());
    db.BeginExecSql();
    // Starts as true so the check passes only if the thread really ran and saw nothing. The join
    // comes before the read, so a plain bool is enough. This thread is still inside BeginExecSql
    // while it joins, so a Query that waited for EndExecSql on the other thread would hang the
    // test.
    bool otherThreadSawRows = true;
    std::thread other([&] { otherThreadSawRows = !db.Query("select name from images;").eof(); });
    other.join();
    EXPECT_FALSE(otherThreadSawRows);
    int count = 0;
    for (CppSQLiteQuery q = db.Query("select name from images order by name;"); !q.eof();
         q.nextRow())
        ++count;
    EXPECT_EQ(count, 2);
    // Inside the pair, faulty SQL does throw, and EndExecSql is still needed afterwards.
    EXPECT_THROW(db.Query("select nothing from nowhere;"), CppSQLiteException);
    db.EndExecSql();
    EXPECT_TRUE(db.Query("select name from images;").eof());
}

// After Open no transaction holds the file (one would hide what other programs write and
// make our first write fail); writes reach the file at Flush and at Close, and not before
// while automatic commit is off.
TEST(ThumbnailDatabase, TransactionsAndAutoCommit)
{
    REQUIRE_TOOL("sqlite3");
    TempFolder dir;
    CThumbnailDatabase db;
    db.Open(dir / "lumbra.db");
    // SQLite refuses a commit when no transaction is open, so the exception is the proof that Open
    // left none behind.
    EXPECT_THROW(db.execDML("commit transaction;"), CppSQLiteException);
    EXPECT_TRUE(db.Flush());
    db.SetAutoCommit(false);
    AddRows(db, {"/a.jpg"});
    EXPECT_EQ(Sqlite3(dir / "lumbra.db", {"select count(*) from images;"}), "0\n");
    // Turning automatic commit back on also writes out the waiting row, with no Flush: the shell's
    // count goes from 0 to 1.
    db.SetAutoCommit(true);
    EXPECT_EQ(Sqlite3(dir / "lumbra.db", {"select count(*) from images;"}), "1\n");
    AddRows(db, {"/b.jpg"});
    EXPECT_EQ(Sqlite3(dir / "lumbra.db", {"select count(*) from images;"}), "2\n");
    EXPECT_THROW(db.CreateIndexes(), CppSQLiteException);  // it exists already
    db.Close();
    EXPECT_TRUE(db.GetPath().empty());
    // On a closed catalogue the count is simply 0, while asking for the size of one file throws.
    EXPECT_EQ(db.GetNumEntries(), 0);
    EXPECT_THROW((void)db.GetFileSize("/a.jpg"), CppSQLiteException);
}

namespace {

// A catalogue with one up-to-date row, for the tests of threads sharing it.
struct OnePictureCatalogue
{
    // The size 3 and the stored time both match the file "abc", which keeps the row up to date and
    // its thumbnail readable.
    OnePictureCatalogue()
    {
        WriteFile(picture, "abc");
        db.Open(dir / "lumbra.db");
        info.modification = ParseCatalogueDate(StoredTimeOf(picture));
        db.AddFileData(picture, 3, thumb.data(), thumb.size(), &info);
    }
    // The order of these members matters. The picture path is built from dir, so dir must come
    // first, and since members are destroyed in reverse, db goes before the folder that holds its
    // file.
    TempFolder dir;
    const std::string picture = dir / "p.jpg";
    CThumbnailDatabase db;
    const std::vector<uint8_t> thumb = SampleThumbnail();
    CThumbnailInfo info;
};

}  // namespace

// Two threads writing and reading at once, each operation under the lock.
TEST(ThumbnailDatabase, ThreadsShareTheCatalogue)
{
    OnePictureCatalogue catalogue;
    const std::string& picture = catalogue.picture;
    CThumbnailDatabase& db = catalogue.db;
    const std::vector<uint8_t>& thumb = catalogue.thumb;
    const CThumbnailInfo& info = catalogue.info;
    std::atomic<int> misses{0};
    // The writer uses names of its own, so the picture's row is never touched and the reader can
    // expect its thumbnail every time.
    std::thread writer([&] {
        for (int i = 0; i < 300; ++i) {
            const std::string name = "/w/" + std::to_string(i) + ".jpg";
            db.AddFileData(name, i, thumb.data(), thumb.size(), &info);
            // Every third row is renamed, 100 in all, which changes names but not the number of
            // rows.
            if (i % 3 == 0) db.RenameFile(name, name + ".moved");
        }
    });
    std::thread reader([&] {
        for (int i = 0; i < 300; ++i) {
            if (db.GetThumbnail(picture) != thumb) ++misses;
            db.BeginExecSql();
            // The empty loop steps through the whole result while the other thread keeps trying to
            // write. The query is destroyed when the loop ends, before EndExecSql.
            for (CppSQLiteQuery q = db.Query("select name from images;"); !q.eof(); q.nextRow()) {
            }
            db.EndExecSql();
        }
    });
    writer.join();
    reader.join();
    EXPECT_EQ(misses, 0);
    // 300 rows from the writer and the picture's own row.
    EXPECT_EQ(db.GetNumEntries(), 301);
}

// A row being stored again (its old self deleted, then the new one inserted, in one
// transaction) is never seen missing by a size lookup on another thread.
TEST(ThumbnailDatabase, ARowStoredAgainNeverLooksMissingToAnotherThread)
{
    OnePictureCatalogue catalogue;
    const std::string& picture = catalogue.picture;
    CThumbnailDatabase& db = catalogue.db;
    const std::vector<uint8_t>& thumb = catalogue.thumb;
    std::atomic<bool> done{false};
    // Stored without information, the row has no modification time and so is out of date. The test
    // therefore asks for the size, which must come back as 3 regardless, and not for the
    // thumbnail.
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i)
            db.AddFileData(picture, 3, thumb.data(), thumb.size(), nullptr);
        done = true;
    });
    int lookups = 0, missing = 0;
    // The second condition guarantees at least one lookup even if the writer finishes before this
    // loop starts, so zero misses cannot come from zero lookups.
    while (!done || lookups == 0) {
        ++lookups;
        // A wrong size and an exception both count as a miss. The exception must be caught here:
        // leaving the test body with the writer still joinable would end the whole program.
        try {
            if (db.GetFileSize(picture) != 3) ++missing;
        } catch (const CppSQLiteException&) {
            ++missing;
        }
    }
    writer.join();
    EXPECT_EQ(missing, 0) << "of " << lookups << " lookups";
}
