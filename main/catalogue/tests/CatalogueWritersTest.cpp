// The catalogue beside other writers and on disks that refuse: another process writing the same
// file, a catalogue it cannot read or that a newer version wrote, a full disk, and dates of
// early years. Every file is checked with the sqlite3 shell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <string>
#include <thread>
#include <vector>

#include "framework/QvLocalization.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/catalogue/tests/CatalogueTestSupport.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ToolOutput.h"

using namespace catalogue_test;

namespace {

void AddWriterRow(CThumbnailDatabase& db, const std::string& name)
{
    const std::vector<uint8_t> thumb = SampleThumbnail();
    db.AddFileData(name, 100, thumb.data(), thumb.size(), nullptr);
}

// The sqlite3 shell as a second process that holds the catalogue's write lock until told to
// commit.
class LockingShell
{
public:
    explicit LockingShell(const std::string& file)
    {
        // Line-buffered, so that its answer comes while it runs.
        m_shell.start("stdbuf", {"-oL", "sqlite3", QString::fromStdString(file)});
        EXPECT_TRUE(m_shell.waitForStarted(30000));
        // The shell answers once it holds the lock.
        m_shell.write(
            "begin immediate;\ninsert into images (name, size) values "
            "('/other/held.jpg', 7);\nselect 'holding';\n");
        while (!m_output.contains("holding") && m_shell.waitForReadyRead(30000))
            m_output += m_shell.readAllStandardOutput();
        EXPECT_TRUE(m_output.contains("holding")) << m_shell.readAllStandardError().toStdString();
    }
    ~LockingShell() { Commit(); }

    void Commit()
    {
        if (m_shell.state() == QProcess::NotRunning) return;
        m_shell.write("commit;\n.quit\n");
        m_shell.closeWriteChannel();
        EXPECT_TRUE(m_shell.waitForFinished(30000));
        EXPECT_EQ(m_shell.exitCode(), 0) << m_shell.readAllStandardError().toStdString();
    }

private:
    QProcess m_shell;
    QByteArray m_output;
};

std::vector<std::string> MessagesShown(const RecordedMessages& messages)
{
    // A write failure is told on the UI thread, by a queued call.
    QCoreApplication::processEvents();
    return messages.told;
}

}  // namespace

// Another process writes the catalogue between our reads and writes, and holds its write lock
// while we write: every row of both arrives, and our writes go on working afterwards.
TEST(CatalogueWriters, EveryRowOfTwoProcessesArrives)
{
    REQUIRE_TOOL("sqlite3");
    TempFolder dir;
    const std::string path = dir / "lumbra.db";
    CThumbnailDatabase db;
    db.Open(path);
    AddWriterRow(db, "/ours/1.jpg");
    // A read, then the other process commits a row of its own, then we write again.
    EXPECT_EQ(db.GetNumEntries(), 1);
    Sqlite3(path, {"insert into images (name, size) values ('/other/1.jpg', 1);"});
    AddWriterRow(db, "/ours/2.jpg");
    EXPECT_EQ(db.GetNumEntries(), 3);
    AddWriterRow(db, "/ours/3.jpg");

    // A run of writes with automatic commit off, as the catalogue dialog makes them.
    db.SetAutoCommit(false);
    AddWriterRow(db, "/ours/4.jpg");
    (void)db.GetNumEntries();
    db.SetAutoCommit(true);
    Sqlite3(path, {"insert into images (name, size) values ('/other/2.jpg', 2);"});
    db.SetAutoCommit(false);
    (void)db.GetNumEntries();
    AddWriterRow(db, "/ours/5.jpg");
    db.SetAutoCommit(true);

    // The other process holds the write lock while we write: we wait for it.
    {
        LockingShell other(path);
        std::thread writer([&] { AddWriterRow(db, "/ours/6.jpg"); });
        other.Commit();
        writer.join();
    }
    AddWriterRow(db, "/ours/7.jpg");
    db.Close();

    EXPECT_EQ(Sqlite3(path, {"select name from images order by name;"}),
              "/other/1.jpg\n/other/2.jpg\n/other/held.jpg\n/ours/1.jpg\n/ours/2.jpg\n"
              "/ours/3.jpg\n/ours/4.jpg\n/ours/5.jpg\n/ours/6.jpg\n/ours/7.jpg\n");
    EXPECT_EQ(Sqlite3(path, {"pragma integrity_check;"}), "ok\n");
}

namespace {

// The program's catalogue at a private path, with the English texts and every message answered.
class CatalogueMessagesTest : public ::testing::Test
{
protected:
    void SetUp() override { SetCachingThumbnails(true, false); }
    void TearDown() override { CloseCatalogue(); }

    testsupport::EnglishTexts english;
    TempFolder dir;
    std::string path = dir / "lumbra.db";
    RecordedMessages requests;
};

}  // namespace

// A catalogue that a newer version wrote is left where it is, as it is, and the user is told;
// the program goes on without a catalogue.
TEST_F(CatalogueMessagesTest, NewerCatalogueIsLeftAloneAndTold)
{
    REQUIRE_TOOL("sqlite3");
    Sqlite3(path, {"create table version(v int);", "insert into version values(3);",
                   "create table images(name text, future blob);",
                   "insert into images values('/a.jpg', 'keep me');"});
    const std::string before = ReadAll(path);
    (void)OpenCatalogue(nullptr, nullptr, path);
    EXPECT_EQ(GetThumbnailDatabase(), nullptr);
    GetCatalogue().AddFileData("/b.jpg", 1, nullptr, 0, nullptr);
    CloseCatalogue();
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_FALSE(Exists(path + ".unreadable-1"));
    EXPECT_EQ(MessagesShown(requests),
              std::vector<std::string>{FormatResString(IDS_CATALOGUE_NEWER, path)});
}

// A damaged catalogue is kept aside under a name the user is told, and a new one takes its
// place.
TEST_F(CatalogueMessagesTest, DamagedCatalogueIsKeptAsideAndTold)
{
    REQUIRE_TOOL("sqlite3");
    Sqlite3(path, {"create table version(v int);", "insert into version values(2);",
                   "create table images(name varchar[512] not null, size int not null);"});
    // Damage the file's header past the magic text.
    std::string bytes = ReadAll(path);
    ASSERT_GT(bytes.size(), 100u);
    for (size_t i = 16; i < 100; ++i) bytes[i] = '\x5A';
    WriteFile(path, bytes);

    (void)OpenCatalogue(nullptr, nullptr, path);
    ASSERT_NE(GetThumbnailDatabase(), nullptr);
    CloseCatalogue();
    EXPECT_EQ(ReadAll(path + ".unreadable-1"), bytes);
    EXPECT_EQ(Sqlite3(path, {"select v from version;"}), "2\n");
    EXPECT_EQ(MessagesShown(requests),
              std::vector<std::string>{
                  FormatResString(IDS_CATALOGUE_KEPT_ASIDE, path, path + ".unreadable-1")});
}

// Writes to a full disk fail; the user is told once, not once per row, with the system's
// reason, and the catalogue writes again once there is room.
TEST_F(CatalogueMessagesTest, FullDiskIsToldOnceAndWritesResumeAfterwards)
{
    REQUIRE_TOOL("sqlite3");
    ASSERT_EQ(OpenCatalogue(nullptr, nullptr, path), CatalogueImport::None);
    CThumbnailDatabase& db = GetCatalogue();
    AddWriterRow(db, "/before.jpg");
    std::vector<uint8_t> big = SampleThumbnail();
    big.resize(64 * 1024, 0x33);
    int stored = 0;
    {
        testsupport::FileSizeLimit full(256 * 1024);
        for (int i = 0; i < 20; ++i)
            if (db.AddFileData("/full/" + std::to_string(i) + ".jpg", 1, big.data(), big.size(),
                               nullptr))
                ++stored;
    }
    EXPECT_LT(stored, 20);
    const std::vector<std::string> told = MessagesShown(requests);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find(path), std::string::npos) << told[0];
    EXPECT_NE(told[0].find(strerror(EFBIG)), std::string::npos) << told[0];

    AddWriterRow(db, "/after.jpg");
    CloseCatalogue();
    EXPECT_EQ(Sqlite3(path, {"select count(*) from images where name in ('/before.jpg', "
                             "'/after.jpg');"}),
              "2\n");
    EXPECT_EQ(Sqlite3(path, {"select count(*) from images where name like '/full/%';"}),
              std::to_string(stored) + "\n");
    EXPECT_EQ(Sqlite3(path, {"pragma integrity_check;"}), "ok\n");
}

namespace {

// The folder mounted read-only over itself for the lifetime of the object (a bind mount: the
// tests run as root, who could write a file without write rights).
class ReadOnlyMount
{
public:
    explicit ReadOnlyMount(const std::string& folder) : m_folder(folder)
    {
        const QString at = QString::fromStdString(folder);
        m_mounted = Run({"--bind", at, at});
        if (m_mounted && !Run({"-o", "remount,bind,ro", at})) Release();
    }
    ~ReadOnlyMount() { Release(); }
    bool Active() const { return m_mounted; }

private:
    bool Run(const QStringList& options) const
    {
        int exitCode = -1;
        testsupport::RunTool("mount", options, &exitCode);
        return exitCode == 0;
    }
    void Release()
    {
        if (!m_mounted) return;
        int exitCode = -1;
        testsupport::RunTool("umount", {QString::fromStdString(m_folder)}, &exitCode);
        EXPECT_EQ(exitCode, 0);
        m_mounted = false;
    }

    std::string m_folder;
    bool m_mounted = false;
};

}  // namespace

// A catalogue on a disk that has become read-only: the user is told once, however many rows
// fail, and the file stays as it was.
TEST_F(CatalogueMessagesTest, ReadOnlyDiskIsToldOnceAndTheFileKept)
{
    REQUIRE_TOOL("sqlite3");
    REQUIRE_TOOL("mount");
    ASSERT_EQ(OpenCatalogue(nullptr, nullptr, path), CatalogueImport::None);
    AddWriterRow(GetCatalogue(), "/before.jpg");
    CloseCatalogue();
    ASSERT_TRUE(MessagesShown(requests).empty());
    const std::string before = ReadAll(path);
    {
        ReadOnlyMount readOnly(dir.path());
        if (!readOnly.Active()) GTEST_SKIP() << "this machine does not allow a bind mount";
        (void)OpenCatalogue(nullptr, nullptr, path);
        int stored = 0;
        for (int i = 0; i < 5; ++i)
            if (GetCatalogue().AddFileData("/ro/" + std::to_string(i) + ".jpg", 1, nullptr, 0,
                                           nullptr))
                ++stored;
        EXPECT_EQ(stored, 0);
        CloseCatalogue();
        const std::vector<std::string> told = MessagesShown(requests);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(path), std::string::npos) << told[0];
        EXPECT_NE(told[0].find(strerror(EROFS)), std::string::npos) << told[0];
    }
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(Sqlite3(path, {"select name from images;"}), "/before.jpg\n");
}

// Another program holds an earlier version's catalogue locked while its search table is to be
// filled: the filling stops without a word to the user, the search answers from the rows, and
// the filling ends once the lock is gone.
TEST_F(CatalogueMessagesTest, FillingStopsQuietlyWhileLockedAndEndsLater)
{
    REQUIRE_TOOL("sqlite3");
    CThumbnailInfo info;
    info.valid = true;
    info.comment = "Holiday in Provence";
    const std::vector<uint8_t> thumb = SampleThumbnail();
    {
        CThumbnailDatabase older;
        older.Open(path);
        ASSERT_TRUE(older.AddFileData("77:CARD:/DCIM/a.jpg", 1, thumb.data(), thumb.size(), &info));
        ASSERT_TRUE(
            older.AddFileData("77:CARD:/DCIM/b.jpg", 1, thumb.data(), thumb.size(), nullptr));
    }
    Sqlite3(path, {"drop trigger images_search_insert;", "drop trigger images_search_update;",
                   "drop trigger images_search_delete;", "drop table images_search;"});
    const int busy = CppSQLiteDB::BusyTimeoutMs();
    CppSQLiteDB::SetBusyTimeoutMs(300);
    CThumbnailDatabase db;
    std::vector<std::string> failures;
    db.SetWriteFailureHandler(
        [&](const std::string&, int, const std::string& reason) { failures.push_back(reason); });
    ASSERT_EQ(db.Open(path).outcome, CCatalogueOpenResult::Opened);
    ASSERT_FALSE(db.IsSearchTableReady());
    const auto search = [&] {
        CImageSearch engine;
        engine.m_pDatabase = &db;
        engine.m_strFastText = "PROVENCE";
        CollectedResults found;
        engine.Run(SearchPlace::Catalogue, "", found);
        return found.results;
    };
    const std::vector<std::string> expected = {"77:CARD:/DCIM/a.jpg"};
    int copied = 0;
    {
        CppSQLiteDB other;
        other.open(path);
        other.execDML("begin immediate transaction;");
        EXPECT_EQ(db.FillSearchTable(10, copied), CThumbnailDatabase::SearchFillStep::Failed);
        EXPECT_FALSE(db.IsSearchTableReady());
        EXPECT_EQ(search(), expected);
        other.execDML("rollback transaction;");
    }
    CppSQLiteDB::SetBusyTimeoutMs(busy);
    EXPECT_TRUE(failures.empty());
    // Writes after a lock that outlasted a whole wait try once for a while; this one finds none.
    EXPECT_EQ(db.FillSearchTable(10, copied), CThumbnailDatabase::SearchFillStep::Copied);
    EXPECT_EQ(db.FillSearchTable(10, copied), CThumbnailDatabase::SearchFillStep::Finished);
    EXPECT_EQ(search(), expected);
    EXPECT_TRUE(failures.empty());
    db.Close();
    EXPECT_EQ(Sqlite3(path, {"select count(*) from images_search;"}), "2\n");
}

// Dates of every year from 100 on are written so that they read back, and sort as dates.
TEST(CatalogueDates, EarlyYearsReadBack)
{
    REQUIRE_TOOL("sqlite3");
    TempFolder dir;
    CThumbnailDatabase db;
    db.Open(dir / "lumbra.db");
    struct Case
    {
        int year;
        const char* text;
    };
    const Case cases[] = {{100, "0100-01-02 03:04:05"},
                          {999, "0999-01-02 03:04:05"},
                          {1000, "1000-01-02 03:04:05"},
                          {2024, "2024-01-02 03:04:05"},
                          {9999, "9999-01-02 03:04:05"}};
    for (const Case& c : cases) {
        const OleDate date = OleDate::FromParts(c.year, 1, 2, 3, 4, 5);
        ASSERT_TRUE(date.IsValid()) << c.year;
        EXPECT_EQ(FormatCatalogueDate(date), c.text);
        CThumbnailInfo info;
        info.capture = date;
        const std::string key = "1:CARD:/" + std::to_string(c.year) + ".jpg";
        db.AddFileData(key, 1, nullptr, 0, &info);
        CThumbnailInfo read;
        (void)db.GetImageData(key, read);
        EXPECT_TRUE(read.capture.IsValid()) << c.year;
        EXPECT_EQ(FormatCatalogueDate(read.capture), c.text);
    }
    // Rows that earlier versions wrote without the leading zeros read too.
    EXPECT_EQ(FormatCatalogueDate(ParseCatalogueDate("999-01-02 03:04:05")), "0999-01-02 03:04:05");
    db.Close();
    EXPECT_EQ(Sqlite3(dir / "lumbra.db", {"select capture from images order by capture;"}),
              "0100-01-02 03:04:05\n0999-01-02 03:04:05\n1000-01-02 03:04:05\n"
              "2024-01-02 03:04:05\n9999-01-02 03:04:05\n");
}
