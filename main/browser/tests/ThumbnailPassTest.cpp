#include <gtest/gtest.h>

#include <map>

#include "main/browser/ThumbnailPass.h"

namespace {

CThumbnailList::Item MakeItem(const std::string& path, int top, bool ready = false,
                              bool selected = false, bool problem = false)
{
    auto item = std::make_shared<CThumbnail>(path, false);
    item->m_pictureRect = QRect(0, top, 100, 100);
    item->m_ready = ready;
    item->m_selected = selected;
    item->m_problem = problem;
    return item;
}

std::string NextPath(const CThumbnailList::Items& items, int top, int height)
{
    auto item = NextThumbnailCandidate(items, top, height);
    return item ? item->m_path : std::string("(none)");
}

}  // namespace

TEST(ThumbnailPassTest, OrderIsSelectedThenVisibleBandThenListOrder)
{
    // Rows of 100 pixels from 0 to 900.
    CThumbnailList::Items items;
    for (int i = 0; i < 10; ++i)
        items.push_back(MakeItem("f" + std::to_string(i) + ".jpg", i * 100));

    // Nothing visible yet (band above everything): list order.
    EXPECT_EQ(NextPath(items, -500, 100), "f0.jpg");
    // Band over rows 4 and 5: the first item reaching into it, also when only crossing its top
    // or bottom edge.
    EXPECT_EQ(NextPath(items, 400, 200), "f4.jpg");
    EXPECT_EQ(NextPath(items, 450, 100), "f4.jpg");
    EXPECT_EQ(NextPath(items, 499, 1), "f4.jpg");
    EXPECT_EQ(NextPath(items, 500, 1), "f5.jpg");
    // A band inside one picture (the picture spans it).
    EXPECT_EQ(NextPath(items, 710, 10), "f7.jpg");
    // Following the scrolling: built items are skipped, the next visible one is taken.
    items[4]->m_ready = true;
    EXPECT_EQ(NextPath(items, 400, 200), "f5.jpg");
    items[5]->m_problem = true;
    EXPECT_EQ(NextPath(items, 400, 200), "f0.jpg");
    // A selected item far below comes first, wherever the band is.
    items[9]->m_selected = true;
    EXPECT_EQ(NextPath(items, 0, 300), "f9.jpg");
    // Everything settled: none.
    for (auto& item : items) item->m_ready = true;
    EXPECT_EQ(NextPath(items, 0, 300), "(none)");
    // Items the grid has not placed yet are not in the band.
    auto unplaced = std::make_shared<CThumbnail>("u.jpg", false);
    items.push_back(unplaced);
    EXPECT_EQ(NextPath(items, 0, 300), "u.jpg");
}

TEST(ThumbnailPassTest, RefreshDiffComparesExactlyAndKeepsItemsOfAnUnreadableFolder)
{
    const OleDate when = OleDate::FromParts(2024, 5, 1, 12, 0, 0);
    const OleDate later = OleDate::FromParts(2024, 5, 1, 12, 0, 1);
    std::vector<RefreshItemState> items = {
        {"..", true, true, 0, {}},
        {"/p/sub/", true, false, 0, {}},
        {"/p/same.jpg", false, false, 10, when},
        {"/p/Case.jpg", false, false, 10, when},
        {"/p/bigger.jpg", false, false, 10, when},
        {"/p/touched.jpg", false, false, 10, when},
        {"/p/unreadable.jpg", false, false, 10, when},
        {"/p/gone.jpg", false, false, 10, when},
    };
    std::map<std::string, FileStatus> status = {
        {"/p/same.jpg", {true, 10, when}},
        {"/p/case.jpg", {true, 10, when}},
        {"/p/bigger.jpg", {true, int64_t(3) << 30, when}},
        {"/p/touched.jpg", {true, 10, later}},
        {"/p/new.jpg", {true, 1, when}},
    };
    const std::vector<std::string> disk = {"/p/same.jpg",    "/p/case.jpg",       "/p/bigger.jpg",
                                           "/p/touched.jpg", "/p/unreadable.jpg", "/p/new.jpg",
                                           "/p/sub/",        "/p/newsub/"};
    auto isFolder = [](const std::string& path) { return path.back() == '/'; };
    auto stat = [&](const std::string& path) {
        auto found = status.find(path);
        return found == status.end() ? FileStatus{} : found->second;
    };

    const RefreshDiff diff = ComputeRefreshDiff(items, disk, true, isFolder, stat);
    // Letter case counts: "Case.jpg" vanished and "case.jpg" is new; the parent item stays.
    EXPECT_EQ(diff.vanished, (std::vector<std::string>{"/p/Case.jpg", "/p/gone.jpg"}));
    EXPECT_EQ(diff.added,
              (std::vector<std::pair<std::string, bool>>{
                  {"/p/case.jpg", false}, {"/p/new.jpg", false}, {"/p/newsub/", true}}));
    // A size of 3 GiB, a time one second later and an unreadable status are changes; folders
    // are never compared.
    EXPECT_EQ(diff.changed,
              (std::vector<std::string>{"/p/bigger.jpg", "/p/touched.jpg", "/p/unreadable.jpg"}));

    // The folder could not be listed: nothing vanishes, nothing is added or rebuilt.
    EXPECT_TRUE(ComputeRefreshDiff(items, {}, false, isFolder, stat).empty());
    // A readable empty folder: every item but the parent vanishes.
    EXPECT_EQ(ComputeRefreshDiff(items, {}, true, isFolder, stat).vanished.size(), 7u);
}

TEST(ThumbnailPassTest, WatchSettlesAfterTwoQuietRefreshes)
{
    CWatchSettle settle;
    EXPECT_EQ(settle.OnChange(), 2000);
    EXPECT_EQ(CWatchSettle::kBetweenMs, 500);
    // Changes keep the watch refreshing; two quiet passes in a row end it.
    EXPECT_TRUE(settle.AfterRefresh(1));
    EXPECT_TRUE(settle.AfterRefresh(0));
    EXPECT_TRUE(settle.AfterRefresh(1));  // a change in between starts the count again
    EXPECT_TRUE(settle.AfterRefresh(0));
    EXPECT_FALSE(settle.AfterRefresh(0));
    // A new notification starts afresh (after one quiet pass, two more are needed); a stop
    // ends at once.
    settle.OnChange();
    EXPECT_FALSE(settle.AfterRefresh(2));
    settle.OnChange();
    EXPECT_TRUE(settle.AfterRefresh(0));
    settle.OnChange();
    EXPECT_TRUE(settle.AfterRefresh(0));
    EXPECT_FALSE(settle.AfterRefresh(0));
}
