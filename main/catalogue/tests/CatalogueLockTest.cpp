// The catalogue and the locks of other connections: a write waits for another writer and then
// goes on, a lock that stays is reported once and never leaves the catalogue unable to write,
// and the window's opening of a locked catalogue goes on in the background.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <sqlite3.h>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/catalogue/tests/CatalogueTestSupport.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"

using namespace catalogue_test;

namespace {

void AddRow(CThumbnailDatabase& db, const std::string& name, bool expected = true)
{
    const std::vector<uint8_t> thumb = SampleThumbnail();
    EXPECT_EQ(db.AddFileData(name, 100, thumb.data(), thumb.size(), nullptr), expected) << name;
}

// A shorter busy time-out for one test, so that a lock that stays is found out at once.
class ScopedBusyTimeout
{
public:
    explicit ScopedBusyTimeout(int ms) : m_saved(CppSQLiteDB::BusyTimeoutMs())
    {
        CppSQLiteDB::SetBusyTimeoutMs(ms);
    }
    ~ScopedBusyTimeout() { CppSQLiteDB::SetBusyTimeoutMs(m_saved); }

private:
    int m_saved;
};

}  // namespace

// Another connection holds the write lock: our write waits for it, and goes through as soon as
// the other commits.
TEST(CatalogueLock, WriteWaitsForAnotherWriter)
{
    REQUIRE_TOOL("sqlite3");
    TempFolder dir;
    const std::string path = dir / "lumbra.db";
    CThumbnailDatabase db;
    ASSERT_EQ(db.Open(path).outcome, CCatalogueOpenResult::Created);
    CppSQLiteDB other;
    other.open(path);
    other.execDML("begin immediate; insert into images (name, size) values ('/other.jpg', 1);");
    int waits = 0;
    db.setBusyObserver([&](int) {
        // Let go of the lock once we are seen waiting for it.
        if (waits++ == 0) other.execDML("commit;");
    });
    AddRow(db, "/ours.jpg");
    EXPECT_GE(waits, 1);
    db.Close();
    other.close();
    EXPECT_EQ(Sqlite3(path, {"select name from images order by name;"}), "/other.jpg\n/ours.jpg\n");
}

// A lock that stays beyond the busy time-out fails our writes, which the user is told once,
// and the writes right after do not wait for it again; once it is gone the catalogue writes
// again, in and out of a run of writes.
TEST(CatalogueLock, LockThatStaysIsReportedOnceAndWritingGoesOnAfterwards)
{
    REQUIRE_TOOL("sqlite3");
    TempFolder dir;
    const std::string path = dir / "lumbra.db";
    CThumbnailDatabase db;
    std::vector<std::pair<int, std::string>> reported;
    db.SetWriteFailureHandler([&](const std::string& file, int error, const std::string&) {
        reported.emplace_back(error, file);
    });
    ASSERT_TRUE(db.Open(path).IsOpen());
    AddRow(db, "/1.jpg");
    CppSQLiteDB other;
    other.open(path);
    int waits = 0;
    db.setBusyObserver([&](int) { ++waits; });
    {
        const ScopedBusyTimeout shortWait(100);
        other.execDML("begin immediate;");
        AddRow(db, "/2.jpg", false);
        EXPECT_GT(waits, 0);
        // The writes right after give up at once rather than wait the whole time again.
        waits = 0;
        EXPECT_TRUE(db.SetAutoCommit(false));
        AddRow(db, "/3.jpg", false);
        db.RenameFile("/1.jpg", "/1b.jpg");
        EXPECT_EQ(waits, 0);
        EXPECT_TRUE(db.SetAutoCommit(true));
        other.execDML("commit;");
    }
    EXPECT_EQ(reported, (std::vector<std::pair<int, std::string>>{{SQLITE_BUSY, path}}));
    AddRow(db, "/4.jpg");
    EXPECT_TRUE(db.SetAutoCommit(false));
    AddRow(db, "/5.jpg");
    EXPECT_TRUE(db.SetAutoCommit(true));
    db.Close();
    EXPECT_EQ(Sqlite3(path, {"select name from images order by name;"}),
              "/1.jpg\n/4.jpg\n/5.jpg\n");
    EXPECT_EQ(reported.size(), 1u);
}

namespace {

// The program's catalogue at a private path in rollback-journal mode, where another
// connection's exclusive lock keeps even readers out.
class CatalogueWindowOpeningTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        app.WriteProfileStdString("Image Browser", "Thumbnail Database", path);
        SetCachingThumbnails(true, false);
        {
            CThumbnailDatabase made;
            ASSERT_TRUE(made.Open(path).IsOpen());
            AddRow(made, "5:X:/a.jpg");
        }
        other.open(path);
        other.execDML("pragma journal_mode = delete;");
    }
    void TearDown() override
    {
        CloseCatalogue();
        EXPECT_TRUE(WaitCatalogueOpening(30000));
    }

    CqvApp app;
    testsupport::EnglishTexts english;
    TempFolder dir;
    std::string path = dir / "lumbra.db";
    CppSQLiteDB other;
    QObject window;
    RecordedMessages recorded;
    const std::vector<std::string>& messages = recorded.told;
};

}  // namespace

// The window does not wait for a locked catalogue: it goes on without one, and the catalogue
// opens as soon as the other program lets go.
TEST_F(CatalogueWindowOpeningTest, LockedCatalogueOpensInTheBackground)
{
    other.execDML("begin exclusive;");
    EXPECT_FALSE(OpenCatalogueForWindow(&window));
    EXPECT_EQ(GetThumbnailDatabase(), nullptr);
    other.execDML("commit;");
    ASSERT_TRUE(WaitCatalogueOpening(30000));
    ASSERT_NE(GetThumbnailDatabase(), nullptr);
    EXPECT_EQ(GetCatalogue().GetPath(), path);
    EXPECT_EQ(GetCatalogue().GetNumEntries(), 1);
    AddRow(GetCatalogue(), "5:X:/b.jpg");
    EXPECT_TRUE(messages.empty());
    CloseCatalogue();
    other.close();
    EXPECT_EQ(Sqlite3(path, {"select count(*) from images;"}), "2\n");
}

// A catalogue that stays locked is told to the user, and the program goes on without it.
TEST_F(CatalogueWindowOpeningTest, CatalogueThatStaysLockedIsTold)
{
    const ScopedBusyTimeout shortWait(100);
    other.execDML("begin exclusive;");
    EXPECT_FALSE(OpenCatalogueForWindow(&window));
    ASSERT_TRUE(WaitCatalogueOpening(30000));
    EXPECT_EQ(GetThumbnailDatabase(), nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{FormatResString(IDS_CATALOGUE_LOCKED, path)});
    other.execDML("commit;");
}

// Closing the catalogue (caching switched off, the window gone) drops a waiting opening: the
// catalogue stays closed when the lock goes.
TEST_F(CatalogueWindowOpeningTest, ClosingDropsTheWaitingOpening)
{
    other.execDML("begin exclusive;");
    EXPECT_FALSE(OpenCatalogueForWindow(&window));
    CloseCatalogue();
    other.execDML("commit;");
    ASSERT_TRUE(WaitCatalogueOpening(30000));
    EXPECT_EQ(GetThumbnailDatabase(), nullptr);
    EXPECT_TRUE(GetCatalogue().GetPath().empty());
    EXPECT_TRUE(messages.empty());
}

// An unlocked catalogue opens at once, before the window shows anything.
TEST_F(CatalogueWindowOpeningTest, FreeCatalogueOpensAtOnce)
{
    EXPECT_TRUE(OpenCatalogueForWindow(&window));
    ASSERT_NE(GetThumbnailDatabase(), nullptr);
    EXPECT_EQ(GetCatalogue().GetNumEntries(), 1);
}
