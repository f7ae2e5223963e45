#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/FileTypes.h"
#include "main/browser/SelectionTests.h"

namespace {

// A list of ".." (a folder item), a sub-folder, two pictures, a movie and a text file, with
// the items whose names are in selected marked selected.
void Fill(CThumbnailList& list, const std::vector<std::string>& selected)
{
    list.RemoveAll();
    list.Add(kParentItemPath, true);
    list.Add("/p/sub", true);
    list.Add("/p/a.jpg", false);
    list.Add("/p/b.JPG", false);
    list.Add("/p/m.avi", false);
    list.Add("/p/t.txt", false);
    const auto lock = list.Hold();
    for (const auto& item : list.ItemsLocked())
        for (const auto& name : selected)
            if (item->m_path == name || item->m_path == "/p/" + name) item->m_selected = true;
}

}  // namespace

TEST(SelectionTestsTest, TestsOverTheSelection)
{
    const struct
    {
        std::vector<std::string> selected;
        bool single;
        bool image, video, file, openable, album, parent;
        int count;
        const char* first;
    } cases[] = {
        {{}, false, false, false, false, false, false, false, 0, ""},
        {{"a.jpg"}, true, true, false, true, true, true, false, 1, "/p/a.jpg"},
        {{"a.jpg", "b.JPG"}, false, true, false, true, true, true, false, 2, "/p/a.jpg"},
        // single fails as soon as a second item is selected.
        {{"a.jpg", "b.JPG"}, true, false, false, false, false, false, false, 2, "/p/a.jpg"},
        {{"m.avi"}, true, false, true, true, true, true, false, 1, "/p/m.avi"},
        {{"a.jpg", "m.avi"}, false, false, false, true, true, true, false, 2, "/p/a.jpg"},
        {{"t.txt"}, false, false, false, true, false, false, false, 1, "/p/t.txt"},
        {{"sub"}, true, false, false, false, true, true, false, 1, "/p/sub"},
        // The parent item is no openable folder, and it keeps the selection out of albums.
        {{"..", "a.jpg"}, false, false, false, false, false, false, true, 2, ".."},
    };
    CThumbnailList list;
    for (const auto& c : cases) {
        Fill(list, c.selected);
        const std::string label =
            ::testing::PrintToString(c.selected) + (c.single ? " single" : "");
        EXPECT_EQ(IsImageSelection(list, c.single), c.image) << label;
        EXPECT_EQ(IsSelectionOf(list, IsVideoFile, c.single), c.video) << label;
        EXPECT_EQ(IsFileSelection(list, c.single), c.file) << label;
        EXPECT_EQ(IsOpenableSelection(list, c.single, true), c.openable) << label;
        EXPECT_EQ(IsAlbumSelection(list, c.single), c.album) << label;
        EXPECT_EQ(IsParentItemSelected(list), c.parent) << label;
        EXPECT_EQ(CountSelected(list), c.count) << label;
        EXPECT_EQ(GetFirstSelectedPath(list), c.first) << label;
        EXPECT_EQ(GetSelectedPaths(list).size(), static_cast<size_t>(c.count)) << label;
    }
}

TEST(SelectionTestsTest, MoviesAreOpenableOnlyWhilePlayMoviesIsOn)
{
    CThumbnailList list;
    Fill(list, {"m.avi"});
    const auto movie = list.Find("/p/m.avi");
    ASSERT_TRUE(movie);
    EXPECT_TRUE(IsOpenableItem(*movie, false, true));
    EXPECT_FALSE(IsOpenableItem(*movie, false, false));
    EXPECT_FALSE(IsOpenableSelection(list, true, false));
    EXPECT_TRUE(IsViewableFile("/p/m.avi", true));
    EXPECT_FALSE(IsViewableFile("/p/m.avi", false));
    EXPECT_TRUE(IsViewableFile("/p/a.JPG", false));
    EXPECT_FALSE(IsViewableFile("/p/t.txt", true));

    // Folders count only where they are allowed, and ".." never.
    EXPECT_TRUE(IsOpenableItem(*list.Find("/p/sub"), true, true));
    EXPECT_FALSE(IsOpenableItem(*list.Find("/p/sub"), false, true));
    EXPECT_FALSE(IsOpenableItem(*list.Find(kParentItemPath), true, true));

    // A list of a folder, a movie and a text file has something to open only with movies on.
    list.Remove(list.Find("/p/a.jpg"));
    list.Remove(list.Find("/p/b.JPG"));
    EXPECT_TRUE(HasOpenableItem(list, true));
    EXPECT_FALSE(HasOpenableItem(list, false));
}

TEST(SelectionTestsTest, SameDaySelectsTheOtherItemsOfThatDay)
{
    const std::map<std::string, ShootingDay> days = {
        {"/p/a.jpg", {2024, 5, 1}},
        {"/p/b.JPG", {2024, 5, 1}},
        {"/p/m.avi", {}},
        {"/p/t.txt", {}},
        {"/p/sub", {}},
    };
    auto dayOf = [&](const std::string& path) {
        const auto found = days.find(path);
        return found == days.end() ? ShootingDay{} : found->second;
    };
    CThumbnailList list;
    Fill(list, {"a.jpg"});
    auto selected = SelectSameDay(list, dayOf);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->m_path, "/p/b.JPG");
    EXPECT_EQ(GetSelectedPaths(list), std::vector<std::string>({"/p/a.jpg", "/p/b.JPG"}));

    // An item without a valid date goes with every other file without one; folders and ".."
    // are never taken.
    Fill(list, {"t.txt"});
    selected = SelectSameDay(list, dayOf);
    EXPECT_EQ(GetSelectedPaths(list), std::vector<std::string>({"/p/m.avi", "/p/t.txt"}));

    Fill(list, {});
    EXPECT_TRUE(SelectSameDay(list, dayOf).empty());
    EXPECT_EQ(CountSelected(list), 0);

    EXPECT_EQ(ShootingDayOf(OleDate::FromParts(2024, 5, 1, 23, 59, 59)), (ShootingDay{2024, 5, 1}));
    EXPECT_EQ(ShootingDayOf(OleDate{}), ShootingDay{});
}
