// The program's catalogue access: its path, the caching switch, storing and reading back
// thumbnails, the old archive's records, and the cataloguing of one file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <QProcess>
#include <cstring>
#include <string>
#include <vector>

#include "framework/PathRules.h"
#include "framework/QvApp.h"
#include "framework/QvArchiveFile.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/tests/CatalogueTestSupport.h"
#include "main/core/FileHelpers.h"
#include "testsupport/CompoundFileWriter.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/TestEnvironment.h"

using namespace catalogue_test;

namespace {

// Each test starts with caching on and the program's catalogue open in a private folder.
class CatalogueAccessTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests can use
    // GetThumbnailDatabase() without checking it. The path is passed explicitly to keep this
    // catalogue inside m_folder. With two arguments, OpenCatalogue uses the program's own path, as
    // the permissions test does.
    void SetUp() override
    {
        SetCachingThumbnails(true, false);
        EXPECT_EQ(OpenCatalogue(nullptr, nullptr, Catalogue()), CatalogueImport::None);
        ASSERT_NE(GetThumbnailDatabase(), nullptr);
    }
    // The caching switch and the open catalogue are shared by the whole process, so both are put
    // back for the next test; one test leaves caching off. GoogleTest destroys the fixture after
    // TearDown, so the database is closed before m_folder goes. The permissions test has already
    // closed its catalogue by this point, so closing twice has to work.
    void TearDown() override
    {
        CloseCatalogue();
        SetCachingThumbnails(true, false);
    }
    std::string Catalogue() const { return m_folder / "lumbra.db"; }
    // Returns the chosen columns of one image's row as text: values joined by "|" and a line end
    // after the row, for example "64\n" for the width alone. The row is read from the database
    // file and not through the catalogue object, which is why the catalogue is flushed first.
    std::string Row(const std::string& name, const std::string& columns)
    {
        GetCatalogue().Flush();
        return Sqlite3(Catalogue(),
                       {"select " + columns + " from images where name = '" + name + "';"});
    }

    TempFolder m_folder;
};

QImage Filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(colour);
    return image;
}

// A JPEG picture of one colour, optionally with an EXIF thumbnail of another colour and
// shooting data, written by Qt and exiftool.
void WritePicture(const std::string& path, int width, int height, QSize thumbnail = {})
{
    // An ASSERT in a helper returns only from the helper: the failure is recorded, but the calling
    // test carries on. The picture is blue and its embedded thumbnail red, so that IsRed can later
    // tell which of the two a result was made from.
    ASSERT_TRUE(Filled(width, height, Qt::blue).save(QString::fromStdString(path), "JPEG", 90));
    // Without -overwrite_original exiftool would leave a backup copy beside the picture. The date,
    // ISO and aperture are read back from the catalogue row in
    // CatalogueFileBuildsOnceThenReadsTheRow, so the values there have to change along with these.
    QStringList arguments = {"-q", "-overwrite_original", "-DateTimeOriginal=2021:05:06 07:08:09",
                             "-ISO=200", "-FNumber=5.6"};
    std::string thumbPath;
    // A default QSize is invalid, so leaving the argument out means no embedded thumbnail.
    if (thumbnail.isValid()) {
        thumbPath = path + ".thumb.jpg";
        ASSERT_TRUE(Filled(thumbnail.width(), thumbnail.height(), Qt::red)
                        .save(QString::fromStdString(thumbPath), "JPEG", 90));
        // With "<=" exiftool takes the tag's value from the named file. That file must therefore
        // exist until the process has finished, and is deleted only after the exit code is
        // checked.
        arguments << QString::fromStdString("-ThumbnailImage<=" + thumbPath);
    }
    arguments << QString::fromStdString(path);
    QProcess exiftool;
    exiftool.start("exiftool", arguments);
    ASSERT_TRUE(exiftool.waitForFinished(30000));
    ASSERT_EQ(exiftool.exitCode(), 0) << exiftool.readAllStandardError().toStdString();
    if (!thumbPath.empty()) unlink(thumbPath.c_str());
}

// Gives the last-write time in whole seconds, or 0 if the file cannot be examined.
time_t ModificationOf(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// Looks at the middle pixel only and uses thresholds, because JPEG compression shifts colours
// slightly and a comparison with pure red could fail. A blue picture misses both limits.
bool IsRed(const QImage& image)
{
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    return c.red() > 200 && c.blue() < 60;
}

TEST_F(CatalogueAccessTest, PathComesFromTheSettingOrTheDataFolder)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    // The file name is appended directly, so the folder has to come back with its closing slash.
    const std::string fallback = GetAppDataFolder(true) + "lumbra.db";
    EXPECT_EQ(GetThumbnailDatabasePath(), fallback);
    // An empty setting counts the same as one that was never written: the fallback path still
    // applies.
    app.WriteProfileStdString("Image Browser", "Thumbnail Database", "");
    EXPECT_EQ(GetThumbnailDatabasePath(), fallback);
    app.WriteProfileStdString("Image Browser", "Thumbnail Database", "/elsewhere/thumbs.db");
    EXPECT_EQ(GetThumbnailDatabasePath(), "/elsewhere/thumbs.db");
}

// The data folder and the catalogue in it hold thumbnails of the user's pictures: they are the
// user's alone whatever the umask, and a folder and files an earlier version left readable by
// others are closed when the catalogue opens.
TEST_F(CatalogueAccessTest, TheDataFolderAndTheCatalogueAreTheUsersAlone)
{
    // The fixture's catalogue lies at a path of the test's own choosing; this test needs the one
    // the program picks by itself.
    CloseCatalogue();
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    // Under this mask a plainly created folder would get 0755 and a file 0644, so the 0700 and
    // 0600 expected below can only come from modes set on purpose. The mask belongs to the process
    // and is restored at the end.
    const mode_t oldMask = ::umask(022);
    const testsupport::ScopedEnv data("XDG_DATA_HOME", (m_folder / "share").c_str());
    // The folder helpers remember their answers, so they must forget them before the changed
    // XDG_DATA_HOME can take effect, and again at the end so that later tests do not get this
    // folder.
    ForgetFileHelperCaches();
    const std::string folder = GetAppDataFolder(true);
    const std::string database = GetThumbnailDatabasePath();
    EXPECT_EQ(database, folder + "lumbra.db");
    // A path that cannot be examined yields ~0u, which no masked mode can equal, so a missing file
    // fails the comparison. Using lstat reports a symbolic link itself and not its target.
    const auto modeOf = [](const std::string& path) {
        struct stat st = {};
        return ::lstat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 07777) : ~0u;
    };
    const std::string picture = m_folder / "a.jpg";
    ASSERT_TRUE(Filled(64, 48, Qt::blue).save(QString::fromStdString(picture), "JPEG"));
    // The first pass creates everything. Its end loosens the folder to 0755 and the database to
    // 0644, and the second pass must find them closed again after merely opening the catalogue.
    for (const char* when : {"made new", "left open by an earlier version"}) {
        SCOPED_TRACE(when);
        EXPECT_EQ(OpenCatalogue(nullptr, nullptr), CatalogueImport::None);
        QImage thumbnail;
        CThumbnailInfo info;
        EXPECT_NE(CatalogueFile(picture, &thumbnail, &info), CatalogueFileResult::Failed);
        // The modes are checked while the catalogue is still open, since SQLite normally removes
        // the -wal and -shm files when the last connection closes.
        GetCatalogue().Flush();
        EXPECT_EQ(modeOf(ParentOf(folder)), 0700u);
        EXPECT_EQ(modeOf(folder), 0700u);
        for (const char* suffix : {"", "-wal", "-shm"})
            EXPECT_EQ(modeOf(database + suffix), 0600u) << suffix;
        CloseCatalogue();
        ForgetFileHelperCaches();
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        ASSERT_EQ(::chmod(database.c_str(), 0644), 0);
    }
    ::umask(oldMask);
    ForgetFileHelperCaches();
}

TEST_F(CatalogueAccessTest, CachingOffReadsAndWritesNothing)
{
    const std::string picture = m_folder / "a.jpg";
    WritePicture(picture, 64, 48);
    SetCachingThumbnails(false, false);
    EXPECT_EQ(GetThumbnailDatabase(), nullptr);
    EXPECT_FALSE(GetCatalogue().GetPath().empty());  // the object itself stays open
    const QImage thumb = Filled(32, 24, Qt::red);
    CThumbnailInfo info;
    info.valid = true;
    EXPECT_FALSE(StoreThumbnail(picture, &thumb, &info));
    EXPECT_EQ(LoadCachedThumbnail(picture, nullptr, &info), 0);
    QImage out;
    CThumbnailInfo built;
    // Switching caching off stops the storing, not the building: the caller still gets the
    // picture's thumbnail and information. The entry count below then shows that no row was
    // written.
    EXPECT_EQ(CatalogueFile(picture, &out, &built), CatalogueFileResult::BuiltNotStored);
    EXPECT_EQ(built.width, 64);
    EXPECT_EQ(GetCatalogue().GetNumEntries(), 0);
}

TEST_F(CatalogueAccessTest, StoredThumbnailsAndSizesReadBack)
{
    const std::string picture = m_folder / "a.jpg";
    WritePicture(picture, 64, 48);
    CThumbnailInfo info;
    info.valid = true;
    info.format = "JPEG";
    info.width = 64;
    info.height = 48;
    // The apostrophe would end a quoted SQL string, so this text shows that comments are stored
    // and read back unchanged.
    info.comment = "it's here";
    // The stored last-write time is what makes a row up to date.
    info.modification = OleDate::FromLocalTime(ModificationOf(picture));
    const QImage thumb = Filled(40, 30, Qt::red);
    ASSERT_TRUE(StoreThumbnail(picture, &thumb, &info));
    EXPECT_EQ(Row(picture, "size, format, width, comment"),
              std::to_string(SizeOf(picture)) + "|JPEG|64|it's here\n");

    QImage back;
    CThumbnailInfo read;
    // The result is a set of flags for what was found. Passing null for the image or the
    // information leaves that part out, as the two calls after the comparisons show.
    EXPECT_EQ(LoadCachedThumbnail(picture, &back, &read), kCachedThumbnail | kCachedInfo);
    EXPECT_EQ(back.size(), QSize(40, 30));
    EXPECT_TRUE(IsRed(back));
    EXPECT_EQ(read.comment, "it's here");
    EXPECT_EQ(LoadCachedThumbnail(picture, &back, nullptr), kCachedThumbnail);
    EXPECT_EQ(LoadCachedThumbnail(picture, nullptr, &read), kCachedInfo);

    // Without a picture: a row with an empty thumbnail and the information.
    ASSERT_TRUE(StoreThumbnail(picture, nullptr, &info));
    EXPECT_EQ(Row(picture, "width"), "64\n");
    EXPECT_TRUE(GetCatalogue().GetThumbnail(picture).empty());
    EXPECT_EQ(LoadCachedThumbnail(picture, &back, &read), kCachedInfo);
    // The earlier loads left a 40 x 30 image in this variable, so a null image proves that a load
    // without a stored thumbnail clears the output.
    EXPECT_TRUE(back.isNull());

    // Sizes from 2 GiB up are kept whole; a sparse file costs no disk.
    for (const int64_t size : {int64_t(2147483647), int64_t(2147483648), int64_t(4294967296) + 5}) {
        // The three sizes are the largest signed 32-bit value, the first one beyond it, and
        // 4294967301, which would shrink to 5 if cut to 32 bits.
        const std::string big = m_folder / ("big-" + std::to_string(size) + ".jpg");
        WriteFile(big, "");
        ASSERT_EQ(truncate(big.c_str(), size), 0);
        // The information is reused for each file, so its time must be set to that of the new
        // file; otherwise the stored row would not count as up to date and the load below would
        // find nothing.
        info.modification = OleDate::FromLocalTime(ModificationOf(big));
        ASSERT_TRUE(StoreThumbnail(big, &thumb, &info));
        EXPECT_EQ(Row(big, "size"), std::to_string(size) + "\n");
        EXPECT_EQ(GetCatalogue().GetFileSize(big), size);
        EXPECT_EQ(LoadCachedThumbnail(big, nullptr, &read), kCachedInfo) << size;
    }

    // A missing file stores nothing.
    EXPECT_FALSE(StoreThumbnail(m_folder / "missing.jpg", &thumb, &info));
}

TEST_F(CatalogueAccessTest, StoredBytesWithoutEndMarkerDecodeWhole)
{
    const std::string picture = m_folder / "a.jpg";
    WritePicture(picture, 64, 48);
    const std::string jpeg = m_folder / "t.jpg";
    ASSERT_TRUE(Filled(48, 32, Qt::red).save(QString::fromStdString(jpeg), "JPEG", 90));
    std::vector<uint8_t> bytes;
    {
        std::ifstream in(jpeg, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 2u);
    // A JPEG stream closes with the end marker FF D9. These checks make sure that the two bytes
    // cut off next are exactly that marker and not picture data.
    ASSERT_EQ(bytes[bytes.size() - 2], 0xFF);
    ASSERT_EQ(bytes.back(), 0xD9);
    bytes.resize(bytes.size() - 2);
    CThumbnailInfo info;
    info.valid = true;
    info.modification = OleDate::FromLocalTime(ModificationOf(picture));
    // Writes the bytes straight into the row, since StoreThumbnail takes an image and could not be
    // given a damaged stream.
    GetCatalogue().AddFileData(picture, SizeOf(picture), bytes.data(), bytes.size(), &info);
    QImage back;
    EXPECT_EQ(LoadCachedThumbnail(picture, &back, nullptr), kCachedThumbnail);
    EXPECT_EQ(back.size(), QSize(48, 32));
    // The strip covers rows 24 to 31 of 32, and IsRed samples its middle, which is column 24, row
    // 28 of the whole picture. A decoder that gave up early would miss the colour there.
    EXPECT_TRUE(IsRed(back.copy(0, 24, 48, 8)));  // the last rows too

    // Bytes that are no picture: the information is still found.
    const uint8_t junk[] = {1, 2, 3, 4, 5};
    GetCatalogue().AddFileData(picture, SizeOf(picture), junk, sizeof junk, &info);
    EXPECT_EQ(LoadCachedThumbnail(picture, &back, &info), kCachedInfo);
    EXPECT_TRUE(back.isNull());
}

TEST_F(CatalogueAccessTest, OldArchiveRecordsAreConvertedByVersion)
{
    // One record laid out at the given offsets (format, two dates, width, height, flag,
    // comment, five texts, iso, flash).
    struct Layout
    {
        int version;  // -1: unversioned
        size_t format, date1, date2, width, height, flag, comment, texts, iso, flash;
    };
    // Version 2 places its dates 12 bytes apart, an 8-byte value followed by a 4-byte status; the
    // other two place them 8 bytes apart. The unversioned layout also lacks the leading version
    // byte, so its format text starts at 0. In all three the comment takes 128 bytes, for example
    // 53 + 128 = 181 for version 2.
    const Layout layouts[] = {
        {2, 1, 20, 32, 44, 48, 52, 53, 181, 265, 281},
        {1, 1, 20, 28, 36, 40, 44, 45, 173, 257, 273},
        {-1, 0, 16, 24, 32, 36, 40, 41, 169, 253, 269},
    };
    // Fills a full-sized record and cuts it to the wanted size only at the end, so every text can
    // be written whatever size is asked for. This is how the too short records below are made.
    const auto build = [](const Layout& l, size_t size) {
        std::vector<uint8_t> r(kOldArchiveRecordSize, 0);
        if (l.version >= 0) r[0] = uint8_t(l.version);
        const auto text = [&r](size_t at, const std::string& s) {
            std::memcpy(r.data() + at, s.data(), s.size());
        };
        text(l.format, "JPEG");
        const double d1 = 38000.5, d2 = 38001.25;
        std::memcpy(r.data() + l.date1, &d1, 8);
        std::memcpy(r.data() + l.date2, &d2, 8);
        platform::Store32(r.data() + l.date1 + 8, 1, true);  // old status: read as valid anyway
        platform::Store32(r.data() + l.width, 1600, true);
        platform::Store32(r.data() + l.height, 1200, true);
        r[l.flag] = 1;
        text(l.comment, "a comment");
        const char* texts[] = {"50 mm", "1/125", "+0.3", "f/5.6", "Daylight"};
        for (int i = 0; i < 5; ++i) text(l.texts + 16 * size_t(i), texts[i]);
        text(l.iso, "200");
        text(l.flash, "Fired");
        if (l.version < 0) r[0] = 'J';  // unversioned: the format text starts at once
        r.resize(size);
        return r;
    };

    std::vector<testsupport::ArchiveEntrySpec> entries;
    for (const Layout& l : layouts)
        entries.push_back({"1:CARD:\\v" + std::to_string(l.version), {7, 7}, build(l, 304), 10});
    // None of the three refused entries carries a file, so the file name must stay empty for them.
    // The last has 300 bytes where 304 are accepted: its texts all fit, and the length alone gets
    // it refused.
    entries.push_back({"1:CARD:\\unknown", {}, {5, 0, 0}, 10});
    entries.push_back({"1:CARD:\\short", {}, build(layouts[1], 100), 10});
    entries.push_back({"1:CARD:\\short2", {}, build(layouts[0], 300), 10});
    const std::string path = m_folder / "archive";
    {
        const std::vector<uint8_t> bytes = testsupport::BuildArchive(kOldArchiveHeader, entries);
        WriteFile(path, std::string(bytes.begin(), bytes.end()));
    }
    CqvArchiveFile archive(kOldArchiveHeader);
    ASSERT_TRUE(archive.Open(path));
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.version);
        std::string file;
        uint8_t record[kOldArchiveRecordSize];
        InitOldArchiveRecord(record);
        ASSERT_EQ(
            ReadOldArchiveEntry(archive, "1:CARD:\\v" + std::to_string(l.version), file, record),
            kOldEntryFile | kOldEntryRecord);
        // The two bytes are the {7, 7} given to the entry. Reading writes them out to a file of
        // its own, which the caller has to delete.
        EXPECT_EQ(SizeOf(file), 2);
        unlink(file.c_str());
        CThumbnailInfo info;
        OldArchiveRecordToInfo(record, info);
        EXPECT_EQ(info.format, "JPEG");
        EXPECT_DOUBLE_EQ(info.creation.value, 38000.5);
        // The builder writes status 1 after the first date and leaves the second at 0. Version 2
        // carries that status over, so creation is invalid and modification valid; dates in the
        // older layouts have none and become valid.
        EXPECT_EQ(info.creation.IsValid(), l.version != 2);  // a current record is taken as is
        EXPECT_DOUBLE_EQ(info.modification.value, 38001.25);
        EXPECT_TRUE(info.modification.IsValid());
        EXPECT_EQ(info.width, 1600);
        EXPECT_EQ(info.height, 1200);
        EXPECT_TRUE(info.thumbnail);
        EXPECT_EQ(info.comment, "a comment");
        EXPECT_EQ(info.focal, "50 mm");
        EXPECT_EQ(info.expotime, "1/125");
        EXPECT_EQ(info.expobias, "+0.3");
        EXPECT_EQ(info.aperture, "f/5.6");
        EXPECT_EQ(info.wb, "Daylight");
        EXPECT_EQ(info.iso, "200");
        EXPECT_EQ(info.flash, "Fired");
        // The old layouts have no place for a shooting date or an f-number, so both stay unset
        // after the conversion.
        EXPECT_FALSE(info.capture.IsValid());
        EXPECT_TRUE(info.fnumber.empty());
    }
    // An unknown version, and records too short for their layout, leave the record as it was.
    for (const char* name : {"1:CARD:\\unknown", "1:CARD:\\short", "1:CARD:\\short2"}) {
        std::string file;
        uint8_t record[kOldArchiveRecordSize], fresh[kOldArchiveRecordSize];
        InitOldArchiveRecord(record);
        InitOldArchiveRecord(fresh);
        EXPECT_EQ(ReadOldArchiveEntry(archive, name, file, record), 0) << name;
        EXPECT_TRUE(file.empty());
        EXPECT_EQ(std::memcmp(record, fresh, sizeof record), 0) << name;
    }
}

TEST_F(CatalogueAccessTest, CatalogueFileBuildsOnceThenReadsTheRow)
{
    REQUIRE_TOOL("exiftool");
    const std::string withThumb = m_folder / "thumb.jpg";
    const std::string smallThumb = m_folder / "small.jpg";
    const std::string turnedThumb = m_folder / "turned.jpg";
    const std::string noExif = m_folder / "plain.jpg";
    // Only the first embedded thumbnail is used: it is large enough and has the picture's 4:3
    // shape. The second has the shape but is too small, and the third is upright while the picture
    // is wide.
    WritePicture(withThumb, 1200, 900, {160, 120});
    WritePicture(smallThumb, 1200, 900, {96, 72});
    WritePicture(turnedThumb, 1200, 900, {120, 160});
    ASSERT_TRUE(Filled(300, 900, Qt::blue).save(QString::fromStdString(noExif), "JPEG", 90));

    struct Case
    {
        std::string path;
        QSize thumbnail;
        bool red;  // the EXIF thumbnail was taken
        int width, height;
    };
    // Thumbnails built from the picture fit into 256 x 256: 1200 x 900 becomes 256 x 192, and for
    // 300 x 900 the width is 300 * 256 / 900 = 85.3, taken as 85.
    const Case cases[] = {
        {withThumb, {160, 120}, true, 1200, 900},
        {smallThumb, {256, 192}, false, 1200, 900},
        {turnedThumb, {256, 192}, false, 1200, 900},
        {noExif, {85, 256}, false, 300, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        QImage thumbnail;
        CThumbnailInfo info;
        ASSERT_EQ(CatalogueFile(c.path, &thumbnail, &info), CatalogueFileResult::Built);
        // Fitting rounds the shorter side down by up to a pixel.
        EXPECT_EQ(thumbnail.width(), c.thumbnail.width());
        EXPECT_NEAR(thumbnail.height(), c.thumbnail.height(), 1);
        EXPECT_EQ(IsRed(thumbnail), c.red);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        EXPECT_EQ(Row(c.path, "size, width, height, valid_info, modification"),
                  std::to_string(SizeOf(c.path)) + "|" + std::to_string(c.width) + "|" +
                      std::to_string(c.height) + "|1|" + StoredTimeOf(c.path) + "\n");

        QImage again;
        CThumbnailInfo cached;
        EXPECT_EQ(CatalogueFile(c.path, &again, &cached), CatalogueFileResult::FromCatalogue);
        EXPECT_EQ(again.size(), thumbnail.size());
        EXPECT_EQ(cached.width, c.width);
        // Only pictures that went through exiftool have a shooting date; the plain one was saved
        // by Qt alone.
        EXPECT_EQ(cached.capture.IsValid(), c.path != noExif);
    }
    EXPECT_EQ(Row(withThumb, "capture, iso, fnumber, thumbnail, format"),
              "2021-05-06 07:08:09|200|f5.6|1|JPEG\n");

    // A changed file is built again.
    SetModificationTime(withThumb, time(nullptr) - 3600);
    // The file's time went back an hour, so an older time counts as a change just as a newer one
    // would. Both outputs may be null, and the row is still renewed.
    EXPECT_EQ(CatalogueFile(withThumb, nullptr, nullptr), CatalogueFileResult::Built);
    EXPECT_EQ(Row(withThumb, "modification"), StoredTimeOf(withThumb) + "\n");
}

TEST_F(CatalogueAccessTest, CatalogueFileRefusesWhatIsNoPicture)
{
    const std::string noise = m_folder / "noise.jpg";
    const std::string cut = m_folder / "cut.jpg";
    WriteFile(noise, std::string(5000, '\x55'));
    ASSERT_TRUE(Filled(400, 300, Qt::blue).save(QString::fromStdString(cut), "JPEG", 90));
    ASSERT_EQ(truncate(cut.c_str(), 40), 0);
    // The noise has no JPEG signature, while the cut file starts as a real JPEG but ends after 40
    // bytes, before any complete picture. The last two are a path that does not exist and a
    // folder.
    for (const std::string& path : {noise, cut, m_folder / "missing.jpg", m_folder.path()}) {
        QImage thumbnail;
        EXPECT_EQ(CatalogueFile(path, &thumbnail, nullptr), CatalogueFileResult::Failed) << path;
        EXPECT_TRUE(thumbnail.isNull());
    }
    // A failed file must not leave even a partial row behind.
    EXPECT_EQ(GetCatalogue().GetNumEntries(), 0);
}

}  // namespace
