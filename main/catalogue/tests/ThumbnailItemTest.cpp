/*
 * Checks how a CThumbnail gets its kind, file facts, catalogue facts, date, rectangle and icons,
 * and how lists of such items are sorted. The loading tests write files with fixed sizes and
 * times, put rows into a catalogue and compare what LoadInfo leaves in the item. The sorting tests
 * build items from small setter functions and run them through the comparators for both
 * directions. The icon tests install a maker of plain pictures and watch the cache counters, also
 * with a second thread. The catalogue, the caches and the current folder are shared by the whole
 * process, so tests open and close them or compare counters before and after.
 */
#include "main/catalogue/ThumbnailItem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/tests/CatalogueTestSupport.h"

using namespace catalogue_test;

namespace {

// Widened to 64 bits before the shift, so that products such as 5 * kGiB = 5368709120 are computed
// in 64 bits and do not overflow an int.
constexpr int64_t kGiB = int64_t(1) << 30;

// A file of the given length that takes no room on disk.
void MakeSparseFile(const std::string& path, int64_t length)
{
    // truncate() does not create a missing file, so an empty one has to be there first.
    WriteFile(path, "");
    // ASSERT_EQ needs a function returning void and leaves only this helper when it fails; the
    // calling test runs on with an empty file.
    ASSERT_EQ(truncate(path.c_str(), off_t(length)), 0) << path;
}

// The catalogue opened in a private folder for one test, closed at its end.
class OpenedCatalogue
{
public:
    // The result of opening is dropped, so a test that depends on the catalogue has to check
    // GetThumbnailDatabase() itself. Declare this object after the TempFolder it uses: locals are
    // destroyed in reverse order, and the catalogue is then closed before the folder object goes.
    explicit OpenedCatalogue(const TempFolder& folder)
    {
        (void)OpenCatalogue(nullptr, nullptr, folder / "lumbra.db");
    }
    ~OpenedCatalogue() { CloseCatalogue(); }
    // Asks for the current database at each use instead of keeping a pointer, so nothing stale is
    // held here. A null result is passed on unchecked.
    CThumbnailDatabase* operator->() const { return GetThumbnailDatabase(); }
};

// Runs from the current folder given, back to the old one at the end.
class ScopedCurrentFolder
{
public:
    // The old folder is saved in the initialiser list, before the body changes it. The current
    // folder belongs to the process, so relative paths in other threads change too while this
    // object lives.
    explicit ScopedCurrentFolder(const std::string& folder) : m_old(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~ScopedCurrentFolder() { std::filesystem::current_path(m_old); }

private:
    std::filesystem::path m_old;
};

// A row with recognisable values: the three dates differ from each other and the format is no real
// type name, so a test can tell whether a field came from the catalogue or from the file.
CThumbnailInfo StoredInfo()
{
    CThumbnailInfo info;
    info.valid = true;
    info.format = "stored format";
    info.creation = OleDate::FromParts(2001, 2, 3, 4, 5, 6);
    info.modification = OleDate::FromParts(2002, 3, 4, 5, 6, 7);
    info.capture = OleDate::FromParts(2000, 1, 2, 3, 4, 5);
    info.width = 2272;
    info.height = 1704;
    info.thumbnail = true;
    info.comment = "stored comment";
    info.iso = "200";
    return info;
}

// Dates are compared as formatted text, which makes the format's precision the measure of equality
// and puts readable dates into failure messages.
std::string DateText(const OleDate& date) { return FormatCatalogueDate(date); }

// The paths need not exist, as the kind is expected straight after construction. "holiday.jpg"
// with the folder flag set must give a folder, which shows that the flag is looked at before the
// extension, and "MVI_0002.AVI" shows that upper case matches too.
TEST(ThumbnailItemTest, KindComesFromTheFolderFlagThenTheExtension)
{
    const struct
    {
        const char* path;
        bool folder;
        int kind;
    } cases[] = {
        {"/pictures/IMG_0001.JPG", false, CThumbnail::kImage},
        {"/pictures/crw_0001.crw", false, CThumbnail::kImage},
        {"/pictures/scan.psd", false, CThumbnail::kImage},
        {"/pictures/MVI_0002.AVI", false, CThumbnail::kVideo},
        {"/pictures/notes.txt", false, CThumbnail::kOtherFile},
        {"/pictures/no-extension", false, CThumbnail::kOtherFile},
        {"/pictures/holiday.jpg", true, CThumbnail::kFolder},
        {"..", true, CThumbnail::kFolder},
    };
    for (const auto& c : cases) {
        const CThumbnail item(c.path, c.folder);
        EXPECT_EQ(item.m_kind, c.kind) << c.path;
        EXPECT_EQ(item.m_path, c.path);
        // A new item starts with -1 for both column and row, a value that cannot be mistaken for
        // the index 0.
        EXPECT_EQ(item.m_column, -1);
        EXPECT_EQ(item.m_row, -1);
        EXPECT_EQ(item.m_fileSize, 0);
        EXPECT_FALSE(item.m_ready || item.m_selected || item.m_problem);
        EXPECT_TRUE(item.m_picture.isNull());
        // Until icons are loaded, GetIcon gives a null image rather than loading one itself.
        EXPECT_TRUE(item.GetIcon(true, false).isNull());
    }
}

TEST(ThumbnailItemTest, LoadInfoReadsAFileAFolderAndAMissingFile)
{
    // An earlier test could have left a catalogue open; closing it makes the false result below
    // depend on this test alone.
    CloseCatalogue();
    TempFolder folder;
    const std::string file = folder / "IMG_0001.JPG";
    WriteFile(file, std::string(12345, 'x'));
    // A fixed time lets the modification date be compared exactly.
    SetModificationTime(file, 1100000000);

    CThumbnail item(file, false);
    item.m_info.comment = "left over";
    // False here does not mean that the file could not be read: the size, dates and type name are
    // filled in all the same. The result tells whether the catalogue supplied a row.
    EXPECT_FALSE(item.LoadInfo()) << "no catalogue is open";
    EXPECT_EQ(item.m_fileSize, 12345);
    EXPECT_EQ(DateText(item.m_info.modification), DateText(OleDate::FromLocalTime(1100000000)));
    EXPECT_TRUE(item.m_info.creation.IsValid());
    EXPECT_EQ(item.m_info.format, "JPEG image");
    // The type name is stored under the extension in lower case with its dot, although the file is
    // named ".JPG".
    EXPECT_EQ(GetCachedTypeName(".jpg"), "JPEG image");
    EXPECT_TRUE(item.m_info.comment.empty()) << "the info is made afresh";

    // The folder's name ends in ".jpg", so the type name "folder" can only come from the flag.
    const std::string sub = folder / "Holiday.jpg";
    ASSERT_TRUE(std::filesystem::create_directory(sub));
    CThumbnail folderItem(sub, true);
    EXPECT_FALSE(folderItem.LoadInfo());
    EXPECT_EQ(folderItem.m_fileSize, 0) << "a folder shows no size of its own";
    EXPECT_TRUE(folderItem.m_info.modification.IsValid());
    EXPECT_EQ(folderItem.m_info.format, "folder");
    // Folders share one entry under the key "Folder", whatever their names are.
    EXPECT_EQ(GetCachedTypeName("Folder"), "folder");

    // What cannot be read stays as it was: the size the item had, dates not valid.
    CThumbnail missing(folder / "gone.tif", false);
    // A size other than 0 shows the difference between a value left alone and one reset to 0.
    missing.m_fileSize = 77;
    EXPECT_FALSE(missing.LoadInfo());
    EXPECT_EQ(missing.m_fileSize, 77);
    EXPECT_FALSE(missing.m_info.creation.IsValid());
    EXPECT_FALSE(missing.m_info.modification.IsValid());
    // The type name depends on the extension only, so even a missing file gets one.
    EXPECT_EQ(missing.m_info.format, "TIFF image");
}

// The sizes lie around the limits of 32-bit numbers. 2 * kGiB - 1 = 2147483647 is the largest
// signed 32-bit value and 2 * kGiB the first beyond it; cut to 32 bits, 4 * kGiB + 1 would become
// 1 and 5 * kGiB would become 1 GiB.
TEST(ThumbnailItemTest, LoadInfoKeepsTheRealSizeOfFilesOfTwoGigabytesAndMore)
{
    TempFolder folder;
    for (const int64_t size : {2 * kGiB - 1, 2 * kGiB, 3 * kGiB, 4 * kGiB + 1, 5 * kGiB}) {
        const std::string file = folder / ("movie-" + std::to_string(size) + ".avi");
        MakeSparseFile(file, size);
        CThumbnail item(file, false);
        (void)item.LoadInfo();
        EXPECT_EQ(item.m_fileSize, size);
        // The second comparison takes the length from the file on disk, so it also confirms that
        // the sparse file was really made that long.
        EXPECT_EQ(item.m_fileSize, SizeOf(file));
    }
}

TEST(ThumbnailItemTest, TheCataloguesRowFillsWhatTheFileDidNotGive)
{
    TempFolder folder;
    const std::string file = folder / "IMG_0002.JPG";
    WriteFile(file, std::string(4000, 'y'));
    // The time has to be set after writing, since writing moves the last-write time to now.
    SetModificationTime(file, 1200000000);
    OpenedCatalogue catalogue(folder);
    ASSERT_NE(GetThumbnailDatabase(), nullptr);

    CThumbnailInfo stored = StoredInfo();
    // An up-to-date row has the file's size and last-write time.
    stored.modification = OleDate::FromLocalTime(1200000000);
    const std::vector<uint8_t> thumbnail = SampleThumbnail();
    // Size 4000 and the time in the row both agree with the file; the last part of the test
    // changes the size alone.
    catalogue->AddFileData(file, 4000, thumbnail.data(), thumbnail.size(), &stored);

    CThumbnail item(file, false);
    ASSERT_TRUE(item.LoadInfo());
    EXPECT_TRUE(item.m_info.valid);
    EXPECT_EQ(item.m_fileSize, 4000);
    // The file's own type name and times win over the stored ones.
    EXPECT_EQ(item.m_info.format, "JPEG image");
    // The file was created during this test, so its creation date cannot be the stored one from
    // 2001.
    EXPECT_NE(DateText(item.m_info.creation), DateText(stored.creation));
    EXPECT_EQ(DateText(item.m_info.modification), DateText(OleDate::FromLocalTime(1200000000)));
    // Everything else comes from the row.
    EXPECT_EQ(DateText(item.m_info.capture), DateText(stored.capture));
    EXPECT_EQ(item.m_info.width, 2272);
    EXPECT_EQ(item.m_info.height, 1704);
    EXPECT_TRUE(item.m_info.thumbnail);
    EXPECT_EQ(item.m_info.comment, "stored comment");
    EXPECT_EQ(item.m_info.iso, "200");

    // A row that no longer matches the file is not used.
    WriteFile(file, std::string(4001, 'y'));
    // Setting the same time again leaves the size, 4001 against the row's 4000, as the only
    // difference. One mismatch is enough for the row to be refused.
    SetModificationTime(file, 1200000000);
    CThumbnail changed(file, false);
    EXPECT_FALSE(changed.LoadInfo());
    // The capture date and the comment have no source but the row in this test, so they stay unset
    // when it is refused.
    EXPECT_FALSE(changed.m_info.capture.IsValid());
    EXPECT_TRUE(changed.m_info.comment.empty());
}

TEST(ThumbnailItemTest, AnOfflineItemTakesEverythingFromTheCatalogueAndReadsNoFile)
{
    TempFolder folder;
    OpenedCatalogue catalogue(folder);
    // The key does not begin with a slash, so a plain file call would take it as a path relative
    // to the current folder.
    const std::string key = "987:EOS_DIGITAL:/DCIM/IMG_0001.JPG";
    const CThumbnailInfo stored = StoredInfo();
    const std::vector<uint8_t> thumbnail = SampleThumbnail();
    // The row says 5 GiB and has dates from 2000 to 2002, none of which agree with the file
    // written below. A check of the row against that file would refuse it.
    catalogue->AddFileData(key, 5 * kGiB, thumbnail.data(), thumbnail.size(), &stored);

    // A file that the key would name as a relative path: reading its status would show.
    ScopedCurrentFolder current(folder.path());
    // These relative paths land in the temporary folder because the current folder was changed
    // just before. On leaving, the old folder is restored first, then the catalogue is closed,
    // then the TempFolder is destroyed.
    std::filesystem::create_directories("987:EOS_DIGITAL:/DCIM");
    WriteFile(key, std::string(999, 'z'));
    SetModificationTime(key, 1300000000);

    CThumbnail item(key, false);
    ASSERT_TRUE(item.LoadInfo());
    // Neither the 999 bytes of the file on disk nor the row's 5 GiB may appear here; LoadInfo
    // leaves the size of an offline item at its initial 0.
    EXPECT_EQ(item.m_fileSize, 0) << "the browser sets an offline item's size from the catalogue";
    EXPECT_EQ(DateText(item.m_info.creation), DateText(stored.creation));
    EXPECT_EQ(DateText(item.m_info.modification), DateText(stored.modification));
    EXPECT_EQ(DateText(item.m_info.capture), DateText(stored.capture));
    EXPECT_EQ(item.m_info.comment, "stored comment");
    // The type name still comes from the extension and wins over the row's "stored format".
    EXPECT_EQ(item.m_info.format, "JPEG image");
}

// Each table row takes away one more source. The last one uses NullDate() for the capture date,
// which must be passed over just like a date that is not valid.
TEST(ThumbnailItemTest, GetDateTakesCaptureThenCreationThenModificationThenNow)
{
    const OleDate capture = OleDate::FromParts(2003, 1, 1);
    const OleDate creation = OleDate::FromParts(2004, 1, 1);
    const OleDate modification = OleDate::FromParts(2005, 1, 1);
    const OleDate invalid;
    const struct
    {
        OleDate capture, creation, modification;
        // Points at one of the constants above, which outlive the table.
        const OleDate* expected;
    } cases[] = {
        {capture, creation, modification, &capture},
        {invalid, creation, modification, &creation},
        {OleDate::NullDate(), invalid, modification, &modification},
    };
    for (const auto& c : cases) {
        CThumbnail item("/p/a.jpg", false);
        item.m_info.capture = c.capture;
        item.m_info.creation = c.creation;
        item.m_info.modification = c.modification;
        EXPECT_EQ(DateText(item.GetDate()), DateText(*c.expected));
    }
    CThumbnail undated("/p/b.jpg", false);
    // The clock is read before and after the call, so the result can be checked as a range without
    // knowing the exact moment.
    const double before = OleDate::CurrentLocalTime().value;
    const OleDate now = undated.GetDate();
    const double after = OleDate::CurrentLocalTime().value;
    EXPECT_TRUE(now.IsValid());
    EXPECT_GE(now.value, before);
    EXPECT_LE(now.value, after);
}

TEST(ThumbnailItemTest, ItemRectPathAndParentTests)
{
    CThumbnail item("/p/IMG_0001.JPG", false);
    // QRect built from two points includes both corners, so this cell is 100 wide and 120 high.
    item.m_cellRect = QRect(QPoint(10, 100), QPoint(109, 219));
    item.m_captionHeight = 12;
    // The offset 30 is taken from both edges: top 100 - 30 = 70, and bottom 219 - 30 + 15 = 204,
    // where 15 is 3 more than the caption height of 12.
    EXPECT_EQ(item.GetItemRect(30, false), QRect(QPoint(10, 70), QPoint(109, 204)));
    // With true, the same rectangle grows by 6 on each side: left 10 - 6 = 4, top 70 - 6 = 64,
    // right 109 + 6 = 115, bottom 204 + 6 = 210.
    EXPECT_EQ(item.GetItemRect(30, true), QRect(QPoint(4, 64), QPoint(115, 210)));
    EXPECT_EQ(item.GetItemRect(0, false), QRect(QPoint(10, 100), QPoint(109, 234)));

    EXPECT_TRUE(item.HasPath("/p/IMG_0001.JPG"));
    // Paths are compared exactly: a difference in case or a slash at the end makes another path,
    // though sorting by name ignores case.
    EXPECT_FALSE(item.HasPath("/p/img_0001.jpg"));
    EXPECT_FALSE(item.HasPath("/p/IMG_0001.JPG/"));
    EXPECT_FALSE(item.IsParentItem());
    EXPECT_TRUE(CThumbnail("..", true).IsParentItem());
    // Only the bare ".." is the parent item; a full path ending in it is an ordinary folder.
    EXPECT_FALSE(CThumbnail("/p/..", true).IsParentItem());
}

// ---- sort orders ----

using Setter = std::function<void(CThumbnail&)>;

// What is needed to build one item: the two constructor arguments and a function that fills in the
// fields under test. A null function leaves the item as constructed.
struct ItemSetup
{
    std::string path;
    bool folder;
    Setter set;
};

// The caller owns the items. They are held by pointer, so their addresses stay the same when the
// vector grows or is returned.
std::vector<std::unique_ptr<CThumbnail>> MakeItems(const std::vector<ItemSetup>& setups)
{
    std::vector<std::unique_ptr<CThumbnail>> items;
    for (const ItemSetup& setup : setups) {
        items.push_back(std::make_unique<CThumbnail>(setup.path, setup.folder));
        // Calling an empty std::function throws, so items without a setter skip this step.
        if (setup.set) setup.set(*items.back());
    }
    return items;
}

// Sorts a list of plain pointers and leaves the items where they are, so one set can be sorted
// again with another comparator. The result holds copies of the paths.
std::vector<std::string> Sorted(const std::vector<std::unique_ptr<CThumbnail>>& items,
                                ThumbnailLess less)
{
    std::vector<const CThumbnail*> list;
    for (const auto& item : items) list.push_back(item.get());
    // The stable sort keeps items that tie in their incoming order; several expected lists depend
    // on this.
    std::stable_sort(list.begin(), list.end(), less);
    std::vector<std::string> paths;
    for (const CThumbnail* item : list) paths.push_back(item->m_path);
    return paths;
}

// Noon on a day of May 2004, so day has to be from 1 to 31.
OleDate Day(int day) { return OleDate::FromParts(2004, 5, day, 12, 0, 0); }

// The value is captured by copy, because the setter runs after this function has returned. The
// setters below do the same.
Setter Size(int64_t size)
{
    return [=](CThumbnail& t) { t.m_fileSize = size; };
}
Setter Creation(OleDate d)
{
    return [=](CThumbnail& t) { t.m_info.creation = d; };
}
Setter Modification(OleDate d)
{
    return [=](CThumbnail& t) { t.m_info.modification = d; };
}
Setter Capture(OleDate d)
{
    return [=](CThumbnail& t) { t.m_info.capture = d; };
}
// The pointer to member picks the string field, so one function serves the text columns, for
// example Text(&CThumbnailInfo::iso, "200").
Setter Text(std::string CThumbnailInfo::*field, std::string value)
{
    return [=](CThumbnail& t) { t.m_info.*field = value; };
}
Setter Pixels(int width, int height)
{
    return [=](CThumbnail& t) {
        t.m_info.width = width;
        t.m_info.height = height;
    };
}
Setter Flag(bool thumbnail)
{
    return [=](CThumbnail& t) { t.m_info.thumbnail = thumbnail; };
}

// One column with its files and the expected results. The members with defaults come last, so that
// most cases can leave them out of the braces.
struct OrderCase
{
    int column;
    // Files in the order the list holds them before sorting, with their keys.
    std::vector<ItemSetup> files;
    // Files only; the parent item and the folders are put in front when the expected list is
    // built.
    std::vector<std::string> ascending;
    // Written out separately because it is not always the reverse of ascending: files with equal
    // keys may keep their incoming order in both directions.
    std::vector<std::string> descending;
    // The two folders' set-up; by default they differ in name only.
    Setter zetaFolder = nullptr;
    Setter alphaFolder = nullptr;
    // Folders ordered by the pair's key (size) rather than the name rule.
    bool foldersByKey = false;
};

TEST(ThumbnailItemTest, EveryOrderPutsTheParentFirstThenFoldersThenFilesByItsKey)
{
    const OleDate invalid;
    // Makes the case for a date column, with the setter of that date passed in. Ascending, the two
    // files without a usable date lead in name order, then day 2, then the two of day 9 with B
    // before c. Names break the ties in the sort's direction, so descending is the exact reverse.
    const auto dateCase = [&](int column, Setter (*date)(OleDate)) {
        // Equal dates go by name in the sort's direction; a date that is not valid sorts as
        // the earliest.
        return OrderCase{column,
                         {{"/p/c.jpg", false, date(Day(9))},
                          {"/p/no-date.jpg", false, date(invalid)},
                          {"/p/B.jpg", false, date(Day(9))},
                          {"/p/d.jpg", false, date(Day(2))},
                          {"/p/A-null.jpg", false, date(OleDate::NullDate())}},
                         {"/p/A-null.jpg", "/p/no-date.jpg", "/p/d.jpg", "/p/B.jpg", "/p/c.jpg"},
                         {"/p/c.jpg", "/p/B.jpg", "/p/d.jpg", "/p/no-date.jpg", "/p/A-null.jpg"}};
    };
    // Names each file after its index in values, so {1, 2, 0} means that values[1] comes first.
    // Exposure times, for instance, go by amount: "1/250" is 0.004, then 0.01, "1/60" is about
    // 0.017, then 2, which gives {2, 3, 0, 1}.
    const auto textCase = [](int column, std::string CThumbnailInfo::*field,
                             std::vector<std::string> values, std::vector<int> ascending) {
        OrderCase c{column, {}, {}, {}};
        for (size_t i = 0; i < values.size(); ++i)
            c.files.push_back({"/p/" + std::to_string(i) + ".jpg", false, Text(field, values[i])});
        for (int i : ascending) c.ascending.push_back("/p/" + std::to_string(i) + ".jpg");
        // A plain reversal is right only when no two values tie, so the values given to this
        // helper have to differ in their sort key.
        c.descending.assign(c.ascending.rbegin(), c.ascending.rend());
        return c;
    };

    // Format and comment compare with case, upper case first: "TIFF" precedes "jpeg", and "B"
    // precedes "a". In the pixel case 640 x 480 and 480 x 640 both have 307200 pixels, so width
    // 480 goes before 640. Ties in size, format and the thumbnail flag keep the incoming order in
    // both directions.
    std::vector<OrderCase> cases = {
        // Case is ignored; an album's files from different folders go by their full paths.
        {1,
         {{"/p/b.jpg", false, nullptr},
          {"/p/A.jpg", false, nullptr},
          {"/z/a.jpg", false, nullptr},
          {"/b/z.jpg", false, nullptr}},
         {"/b/z.jpg", "/p/A.jpg", "/p/b.jpg", "/z/a.jpg"},
         {"/z/a.jpg", "/p/b.jpg", "/p/A.jpg", "/b/z.jpg"}},
        // Equal sizes keep their order in both directions; folders go by size too.
        {2,
         {{"/p/three.avi", false, Size(3 * kGiB)},
          {"/p/x.jpg", false, Size(100)},
          {"/p/five.avi", false, Size(5 * kGiB)},
          {"/p/y.jpg", false, Size(100)}},
         {"/p/x.jpg", "/p/y.jpg", "/p/three.avi", "/p/five.avi"},
         {"/p/five.avi", "/p/three.avi", "/p/x.jpg", "/p/y.jpg"},
         Size(10),
         Size(20),
         true},
        dateCase(3, Creation),
        dateCase(4, Modification),
        {5,
         {{"/p/t.tif", false, Text(&CThumbnailInfo::format, "TIFF")},
          {"/p/j1.jpg", false, Text(&CThumbnailInfo::format, "JPEG")},
          {"/p/l.jpg", false, Text(&CThumbnailInfo::format, "jpeg")},
          {"/p/j2.jpg", false, Text(&CThumbnailInfo::format, "JPEG")}},
         {"/p/j1.jpg", "/p/j2.jpg", "/p/t.tif", "/p/l.jpg"},
         {"/p/l.jpg", "/p/t.tif", "/p/j1.jpg", "/p/j2.jpg"}},
        // Equal pixel counts go by width.
        {6,
         {{"/p/wide.jpg", false, Pixels(640, 480)},
          {"/p/big.jpg", false, Pixels(3000, 2000)},
          {"/p/tall.jpg", false, Pixels(480, 640)},
          {"/p/small.jpg", false, Pixels(100, 100)}},
         {"/p/small.jpg", "/p/tall.jpg", "/p/wide.jpg", "/p/big.jpg"},
         {"/p/big.jpg", "/p/wide.jpg", "/p/tall.jpg", "/p/small.jpg"}},
        dateCase(7, Capture),
        textCase(8, &CThumbnailInfo::comment, {"b", "B", "a"}, {1, 2, 0}),
        {9,
         {{"/p/t1.jpg", false, Flag(true)},
          {"/p/f.jpg", false, Flag(false)},
          {"/p/t2.jpg", false, Flag(true)}},
         {"/p/f.jpg", "/p/t1.jpg", "/p/t2.jpg"},
         {"/p/t1.jpg", "/p/t2.jpg", "/p/f.jpg"}},
        textCase(10, &CThumbnailInfo::focal, {"50 mm", "7.8 mm", "", "100"}, {2, 1, 0, 3}),
        textCase(11, &CThumbnailInfo::expotime, {"1/60", "2", "1/250", "0.01"}, {2, 3, 0, 1}),
        textCase(12, &CThumbnailInfo::expobias, {"+1.0", "-0.3", "0"}, {1, 2, 0}),
        textCase(13, &CThumbnailInfo::fnumber, {"F11", "F2.8", "F4"}, {1, 2, 0}),
        textCase(14, &CThumbnailInfo::aperture, {"F11", "F2.8", "F4"}, {1, 2, 0}),
        textCase(16, &CThumbnailInfo::iso, {"1600", "100", "400"}, {1, 2, 0}),
        textCase(17, &CThumbnailInfo::flash, {"Yes", "Auto", "No"}, {1, 2, 0}),
    };

    for (const OrderCase& c : cases) {
        // The files first, then the folders and the parent item, so that every group has to
        // move to its place.
        std::vector<ItemSetup> setups = c.files;
        // Zeta goes in before alpha, against the name order, so the folders too are only right if
        // the comparator moves them.
        setups.push_back({"/p/Zeta", true, c.zetaFolder});
        setups.push_back({"..", true, nullptr});
        setups.push_back({"/p/alpha", true, c.alphaFolder});
        const auto items = MakeItems(setups);

        std::vector<std::string> folders = {"/p/alpha", "/p/Zeta"};
        // In the size case Zeta has 10 and alpha 20, so the key order is the opposite of the name
        // order.
        if (c.foldersByKey) std::swap(folders[0], folders[1]);
        for (const bool descending : {false, true}) {
            const ThumbnailLess less = GetThumbnailComparator(c.column, descending);
            // Ends the test at once, because sorting with a null comparator would crash.
            ASSERT_NE(less, nullptr) << c.column;
            // The parent item leads in both directions; only the folders and files behind it
            // change their order.
            std::vector<std::string> expected = {".."};
            if (descending)
                expected.insert(expected.end(), folders.rbegin(), folders.rend());
            else
                expected.insert(expected.end(), folders.begin(), folders.end());
            const auto& files = descending ? c.descending : c.ascending;
            expected.insert(expected.end(), files.begin(), files.end());
            EXPECT_EQ(Sorted(items, less), expected)
                << "column " << c.column << (descending ? " descending" : " ascending");
        }
    }
    // A column without an order gives a null comparator, so callers have to check for that before
    // they sort.
    EXPECT_EQ(GetThumbnailComparator(15, false), nullptr) << "white balance has no order";
    EXPECT_EQ(GetThumbnailComparator(0, true), nullptr);
}

TEST(ThumbnailItemTest, TheGridsDateOrderTakesTheFirstValidDate)
{
    // Files come in an order that differs from the expected one. Of the two without any date, b
    // stands before A, so the name rule has to swap them.
    const auto items = MakeItems({
        {"/p/undated-b.jpg", false, nullptr},
        {"/p/modified.jpg", false, Modification(Day(5))},
        {"/p/captured.jpg", false,
         [](CThumbnail& t) {
             // The capture date, day 3, must win over the later creation date, day 20; otherwise
             // this file would go behind those of day 5.
             t.m_info.capture = Day(3);
             t.m_info.creation = Day(20);
         }},
        {"/p/undated-A.jpg", false, nullptr},
        {"/p/Created.jpg", false,
         [](CThumbnail& t) {
             // Creation on day 5 wins over modification on day 1, which makes a tie with
             // modified.jpg; the name then puts Created first, with case ignored.
             t.m_info.creation = Day(5);
             t.m_info.modification = Day(1);
         }},
        {"/p/sub", true, Capture(Day(1))},
        {"..", true, nullptr},
    });
    // Equal dates, and items without any date (GetDate's "now"), go by name, ascending.
    EXPECT_EQ(
        Sorted(items, LessByDate),
        (std::vector<std::string>{"..", "/p/sub", "/p/captured.jpg", "/p/Created.jpg",
                                  "/p/modified.jpg", "/p/undated-A.jpg", "/p/undated-b.jpg"}));
}

// Every order must be a strict weak order over any mix of items, or a sort may misplace
// items: irreflexive, asymmetric, transitive, and with transitive ties.
TEST(ThumbnailItemTest, EveryOrderIsAStrictWeakOrder)
{
    const OleDate invalid;
    std::vector<ItemSetup> setups = {
        {"..", true, nullptr}, {"/p/Folder", true, Size(5)}, {"/p/folder", true, Capture(Day(1))}};
    // Values that tend to break comparators. A NaN compares false with every number, so a bare <
    // would make it tie with everything while 1 and 2 do not tie. "-nan" reads as one, and 1e39 is
    // too large for a float, where 1e39/1e39 becomes infinity over infinity. There are also empty
    // and non-numeric text, both kinds of unusable date, names differing only in case, and sizes
    // with zero pixels but different widths.
    const struct
    {
        const char* path;
        OleDate date;
        const char* number;
        int width, height;
    } files[] = {
        {"/p/z.jpg", Day(1), "2", 640, 480}, {"/p/a.jpg", invalid, "-nan", 480, 640},
        {"/p/M.jpg", Day(3), "1/60", 0, 0},  {"/p/m.jpg", Day(3), "1e39/1e39", 100, 100},
        {"/p/b.jpg", invalid, "", 640, 480}, {"/p/y.jpg", Day(2), "abc", 3000, 2000},
        {"/p/c.jpg", Day(2), "-nan", 1, 1},  {"/p/N.jpg", OleDate::NullDate(), "7", 1, 0},
    };
    for (const auto& f : files) {
        const std::string number = f.number;
        const OleDate date = f.date;
        const int width = f.width;
        const int height = f.height;
        setups.push_back({f.path, false, [=](CThumbnail& t) {
                              // One value goes into all fields of a kind, so each column meets the
                              // same mix of odd values and ties.
                              t.m_info.creation = t.m_info.modification = t.m_info.capture = date;
                              t.m_info.focal = t.m_info.expotime = t.m_info.expobias = number;
                              t.m_info.fnumber = t.m_info.aperture = t.m_info.iso = number;
                              t.m_info.format = t.m_info.comment = t.m_info.flash = number;
                              t.m_info.width = width;
                              t.m_info.height = height;
                              t.m_fileSize = width;
                              // True for the widths 640, 640 and 3000 and false for the other
                              // five, so both groups hold several items that tie.
                              t.m_info.thumbnail = width > 500;
                          }});
    }
    const auto items = MakeItems(setups);

    // The grid's date order has no column number here, so it is added by hand.
    std::vector<std::pair<std::string, ThumbnailLess>> orders = {{"date", LessByDate}};
    // Column 15 gives null and is skipped, which leaves 16 columns in two directions and the date
    // order, 33 in all.
    for (int column = 1; column <= 17; ++column)
        for (const bool descending : {false, true})
            if (ThumbnailLess less = GetThumbnailComparator(column, descending))
                orders.push_back({std::to_string(column) + (descending ? " desc" : ""), less});

    for (const auto& order : orders) {
        const ThumbnailLess& less = order.second;
        // Faults are counted rather than reported one by one: 11 items make 1331 triples for each
        // order, and a bad comparator would flood the output.
        int faults = 0;
        for (const auto& a : items) {
            // No item may come before itself.
            if (less(a.get(), a.get())) ++faults;
            for (const auto& b : items) {
                if (less(a.get(), b.get()) && less(b.get(), a.get())) ++faults;
                for (const auto& c : items) {
                    // Two items tie when neither comes before the other.
                    const auto tie = [&](const CThumbnail* x, const CThumbnail* y) {
                        return !less(x, y) && !less(y, x);
                    };
                    if (less(a.get(), b.get()) && less(b.get(), c.get()) && !less(a.get(), c.get()))
                        ++faults;
                    // If a ties with b and b with c, a has to tie with c. This is the rule that a
                    // NaN under a bare < breaks.
                    if (tie(a.get(), b.get()) && tie(b.get(), c.get()) && !tie(a.get(), c.get()))
                        ++faults;
                }
            }
        }
        EXPECT_EQ(faults, 0) << "order " << order.first;
    }
}

// ---- icons and the caches ----

bool Contains(const std::vector<std::string>& keys, const std::string& key)
{
    // A binary search needs the keys in ascending order; in an unsorted list a key that is there
    // could be missed.
    return std::binary_search(keys.begin(), keys.end(), key);
}

// The desktop as the browser's windows ask it: a picture for each type and form, smaller for
// the small form and of another colour for the selected one.
class TypeIcons : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The maker ignores the type name, so tests tell icons of different types apart by their
        // cache keys, not by their looks.
        SetTypeIconMaker([](bool folder, const std::string&, bool small, bool selected) {
            QImage icon(small ? 16 : 32, small ? 16 : 32, QImage::Format_RGB32);
            // Selection is tested first, so a selected folder is blue like a selected file.
            icon.fill(selected ? Qt::blue : folder ? Qt::yellow : Qt::white);
            return icon;
        });
    }
    // Takes the maker away again, so it does not stay installed for tests outside this fixture.
    void TearDown() override { SetTypeIconMaker(nullptr); }
};

TEST_F(TypeIcons, ItemsOfOneTypeShareTheCachedIcons)
{
    CThumbnail first("/p/readme.txt", false);
    CThumbnail second("/q/NOTES.TXT", false);
    first.LoadIcons();
    // Read after the first item has loaded its icons, so any further query would be due to the
    // second item.
    const size_t queries = GetThumbnailCacheStats().iconQueries;
    second.LoadIcons();
    EXPECT_EQ(GetThumbnailCacheStats().iconQueries, queries) << "the desktop is asked once";
    for (const bool small : {false, true}) {
        for (const bool selected : {false, true}) {
            const QImage& icon = first.GetIcon(small, selected);
            ASSERT_FALSE(icon.isNull());
            // QImage copies that share their data have the same cacheKey, so equal keys prove one
            // shared picture and not just two that look alike.
            EXPECT_EQ(icon.cacheKey(), second.GetIcon(small, selected).cacheKey());
        }
    }
    EXPECT_LT(first.GetIcon(true, false).width(), first.GetIcon(false, false).width());
    // Here QImage compares the contents, not the cache keys.
    EXPECT_NE(first.GetIcon(false, false), first.GetIcon(false, true))
        << "the selected form is drawn differently";

    CThumbnail folder("/p/sub", true);
    folder.LoadIcons();
    // Taken after the folder has loaded as well. A key is the lower-case extension, or "*folder*",
    // followed by "_small" and then "_selected" where they apply.
    const ThumbnailCacheStats stats = GetThumbnailCacheStats();
    for (const char* key :
         {".txt", ".txt_small", ".txt_selected", ".txt_small_selected", "*folder*",
          "*folder*_small", "*folder*_selected", "*folder*_small_selected"})
        EXPECT_TRUE(Contains(stats.iconKeys, key)) << key;
    EXPECT_FALSE(folder.GetIcon(true, true).isNull());
}

// The browser's window thread and its folder watch fill items at the same time: each type is
// asked of the desktop once, every key is stored once, and the worker gets the same icons as
// the window thread (made on the window thread, which keeps serving its events).
TEST_F(TypeIcons, TheCachesServeTwoThreadsAtOnce)
{
    // Grows with each run in the same process, so a repeated run uses extensions such as ".r2t0"
    // that the caches have not met yet.
    static int run = 0;
    ++run;
    std::vector<std::string> extensions;
    for (int i = 0; i < 40; ++i)
        extensions.push_back(".r" + std::to_string(run) + "t" + std::to_string(i));
    // The caches may already hold entries from other tests, so the checks below use differences
    // from this reading.
    const ThumbnailCacheStats before = GetThumbnailCacheStats();

    // One item of each type, three times over, in the given direction; after each item the
    // window thread answers the worker's requests.
    const auto fill = [&](bool reversed, std::vector<std::unique_ptr<CThumbnail>>& items,
                          const std::function<void()>& between) {
        // The first round meets new types; the later two should be served from the caches.
        for (int round = 0; round < 3; ++round) {
            for (size_t i = 0; i < extensions.size(); ++i) {
                // One thread starts at index 0 and the other at 39, so both bring in new types
                // before they meet types the other has already loaded.
                const std::string& ext = extensions[reversed ? extensions.size() - 1 - i : i];
                // The file does not exist, but the type name and the icons need only its
                // extension.
                auto item = std::make_unique<CThumbnail>("/nowhere/file" + ext, false);
                (void)item->LoadInfo();
                item->LoadIcons();
                items.push_back(std::move(item));
                // Empty for the worker; the window thread passes a function that handles its
                // waiting events.
                if (between) between();
            }
        }
    };
    // Each thread fills a vector of its own, so these need no lock; the worker's is read only
    // after the join.
    std::vector<std::unique_ptr<CThumbnail>> uiItems;
    std::vector<std::unique_ptr<CThumbnail>> workerItems;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        fill(false, workerItems, nullptr);
        // Set last, so the window thread keeps serving events until the worker has loaded all its
        // icons.
        done = true;
    });
    fill(true, uiItems, [] { QCoreApplication::processEvents(); });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Joined only after the loop above has seen done. Joining earlier would stop the events while
    // the worker may still be waiting for an icon.
    worker.join();

    const ThumbnailCacheStats after = GetThumbnailCacheStats();
    // 40 queries for 240 loaded items: neither the second thread nor the later rounds may ask
    // again.
    EXPECT_EQ(after.typeNameQueries - before.typeNameQueries, extensions.size());
    EXPECT_EQ(after.typeNameKeys.size() - before.typeNameKeys.size(), extensions.size());
    // Four forms for each type, small or not and selected or not, make 160.
    EXPECT_EQ(after.iconQueries - before.iconQueries, 4 * extensions.size());
    EXPECT_EQ(after.iconKeys.size() - before.iconKeys.size(), 4 * extensions.size());
    for (const std::string& ext : extensions) {
        EXPECT_TRUE(Contains(after.typeNameKeys, ext));
        EXPECT_TRUE(Contains(after.iconKeys, ext + "_small_selected"));
    }

    // Grouped by path and form, so each of the 160 groups gets six cache keys, from three rounds
    // in two threads.
    std::map<std::string, std::vector<qint64>> iconsByType;
    for (const auto* list : {&uiItems, &workerItems}) {
        for (const auto& item : *list) {
            EXPECT_FALSE(item->m_info.format.empty());
            for (const bool small : {false, true}) {
                for (const bool selected : {false, true}) {
                    const QImage& icon = item->GetIcon(small, selected);
                    EXPECT_FALSE(icon.isNull()) << item->m_path;
                    iconsByType[item->m_path + (small ? "s" : "") + (selected ? "x" : "")]
                        .push_back(icon.cacheKey());
                }
            }
        }
    }
    for (const auto& [type, keys] : iconsByType)
        EXPECT_EQ(std::set<qint64>(keys.begin(), keys.end()).size(), 1u) << type;
}

// A worker whose window thread does not answer (it waits for the worker without serving its
// events) goes on without the icon after a bounded wait instead of hanging both; the request
// is still served later, so the next item of the type gets the icon from the cache.
TEST_F(TypeIcons, AWorkerGoesOnWithoutTheIconWhenTheWindowThreadDoesNotAnswer)
{
    static int run = 0;
    // A new extension in each run, so the icon cannot be in the cache yet and the worker has to
    // ask the window thread.
    const std::string path = "/nowhere/late.w" + std::to_string(++run) + "x";
    CThumbnail early(path, false);
    std::thread worker([&] { early.LoadIcon(true, false); });
    // No events are handled before this join, so it returns only because the worker gives up
    // waiting by itself.
    worker.join();
    EXPECT_TRUE(early.GetIcon(true, false).isNull());

    // Read while the request is still waiting; the event handling that follows must add exactly
    // one query.
    const size_t queries = GetThumbnailCacheStats().iconQueries;
    QCoreApplication::processEvents();
    EXPECT_EQ(GetThumbnailCacheStats().iconQueries, queries + 1) << "the request was served";
    CThumbnail late(path, false);
    // Again no events are handled while this worker runs, so it can get its icon only from the
    // cache.
    std::thread second([&] { late.LoadIcon(true, false); });
    second.join();
    EXPECT_FALSE(late.GetIcon(true, false).isNull());
    // The count has not moved, so the second worker caused no further query.
    EXPECT_EQ(GetThumbnailCacheStats().iconQueries, queries + 1);
}

}  // namespace
