// The cataloguing pass on its own, run on the test's thread with a progress receiver that
// records what the pass tells it: the order of the folders, the previews, the commits another
// program sees while the pass runs, and a stop.
#include <gtest/gtest.h>

#include <chrono>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/CataloguePass.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/catalogue/tests/CatalogueTestSupport.h"
#include "testsupport/FreshSettings.h"

using namespace catalogue_test;

namespace {

int RowCount(const std::string& database)
{
    return std::stoi(Sqlite3(database, {"select count(*) from images;"}));
}

// Records the pass; at the probed file numbers it reads the rows committed to the file.
class RecordingProgress : public ICataloguePassProgress
{
public:
    explicit RecordingProgress(std::string database) : m_database(std::move(database)) {}

    bool IsCancelled() override { return stopAfter >= 0 && int(previews.size()) >= stopAfter; }
    void ShowFolder(const std::string& folder) override { folders.push_back(folder); }
    void ShowFile(const std::string&, const QImage& thumbnail, int catalogued) override
    {
        previews.push_back(!thumbnail.isNull());
        counts.push_back(catalogued);
        const int file = int(previews.size());
        if (probes.count(file)) committedAt[file] = RowCount(m_database);
    }

    int stopAfter = -1;
    std::set<int> probes;
    std::vector<std::string> folders;
    std::vector<bool> previews;
    std::vector<int> counts;
    std::map<int, int> committedAt;

private:
    std::string m_database;
};

class CataloguePassTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        database = dir / "lumbra.db";
        SetCachingThumbnails(true, false);
        ASSERT_EQ(OpenCatalogue(nullptr, nullptr, database), CatalogueImport::None);
        // The commits counted are the pass's own, not the ones a slow run adds after two
        // seconds.
        ASSERT_NE(GetThumbnailDatabase(), nullptr);
        GetThumbnailDatabase()->SetMaxWriteHold(std::chrono::hours(1));
    }
    void TearDown() override { CloseCatalogue(); }

    CqvApp app;
    TempFolder dir;
    std::string database;
};

}  // namespace

// 250 pictures in four folders: folders are read breadth first, every fifth file is previewed,
// the count runs, the rows are committed after the 1st, 101st and 201st picture and at the
// end, and every picture gets its row.
TEST_F(CataloguePassTest, CataloguesTheTreeBreadthFirstInCommittedRuns)
{
    REQUIRE_TOOL("sqlite3");
    const std::string root = dir / "Photos";
    std::vector<std::string> pictures = WriteSmallCameraTree(root);

    RecordingProgress progress(database);
    progress.probes = {1, 50, 100, 101, 150, 200, 201, 250};
    EXPECT_EQ(RunCataloguePass(root + "/", progress), 250);

    EXPECT_EQ(progress.folders,
              (std::vector<std::string>{root, root + "/A", root + "/B", root + "/A/Deep"}));
    ASSERT_EQ(progress.previews.size(), 250u);
    for (size_t i = 0; i < 250; ++i) {
        EXPECT_EQ(progress.previews[i], i % 5 == 0) << i;
        EXPECT_EQ(progress.counts[i], int(i + 1)) << i;
    }
    EXPECT_EQ(progress.committedAt, (std::map<int, int>{{1, 1},
                                                        {50, 1},
                                                        {100, 1},
                                                        {101, 101},
                                                        {150, 101},
                                                        {200, 101},
                                                        {201, 201},
                                                        {250, 201}}));
    EXPECT_EQ(RowCount(database), 250);
}

// A stopped pass asks nothing more of its receiver, commits what it did and counts it; a
// second pass over the same tree finds those pictures catalogued and does the rest.
TEST_F(CataloguePassTest, StoppedPassCommitsWhatItDid)
{
    REQUIRE_TOOL("sqlite3");
    const std::string root = dir / "Card";
    std::vector<std::string> pictures;
    WriteSmallCameraPictures(root + "/DCIM", "img", 40, pictures);

    RecordingProgress stopped(database);
    stopped.stopAfter = 17;
    EXPECT_EQ(RunCataloguePass(root, stopped), 17);
    EXPECT_EQ(stopped.previews.size(), 17u);
    EXPECT_EQ(RowCount(database), 17);
    EXPECT_EQ(Sqlite3(database, {"select count(*) from images where length(data) > 0 and "
                                 "width = 64 and height = 48;"}),
              "17\n");

    RecordingProgress again(database);
    EXPECT_EQ(RunCataloguePass(root, again), 40);
    EXPECT_EQ(RowCount(database), 40);
}

// A root that does not exist is one empty folder: nothing is catalogued.
TEST_F(CataloguePassTest, MissingRootCataloguesNothing)
{
    RecordingProgress progress(database);
    EXPECT_EQ(RunCataloguePass(dir / "missing", progress), 0);
    EXPECT_TRUE(progress.previews.empty());
}
