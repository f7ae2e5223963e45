/*
 * Checks the browser's navigation rules on plain values: recent folders, back and forward history,
 * its drop-down lists, location titles, the fallback for a missing location, the step up and the
 * favourites. Locations are either disk paths such as "/home/me/" or volume keys of the form
 * serial, label and path, such as "987:EOS:/DCIM/". Questions about the disk and the folder tree
 * go through lambdas, so the tests decide what exists. Within a test the lists carry over from one
 * step to the next, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include <set>

#include "main/browser/BrowserHistory.h"

TEST(BrowserHistoryTest, RecentFoldersMoveToFrontAndDropTheOldest)
{
    RecentFolders recent;
    for (int i = 0; i < 10; ++i) AddRecentFolder(recent, "/p/" + std::to_string(i) + "/");
    EXPECT_EQ(recent[0], "/p/9/");
    EXPECT_EQ(recent[9], "/p/0/");

    // A folder already there moves to the front; nothing is duplicated or dropped.
    AddRecentFolder(recent, "/p/4/");
    EXPECT_EQ(recent[0], "/p/4/");
    EXPECT_EQ(recent[1], "/p/9/");
    // "/p/4/" stood at index 5. Taking it out moves only indexes 0 to 4 down by one, so "/p/3/"
    // stays at 6 and "/p/0/" stays last.
    EXPECT_EQ(recent[6], "/p/3/");
    EXPECT_EQ(recent[9], "/p/0/");
    EXPECT_EQ(std::set<std::string>(recent.begin(), recent.end()).size(), 10u);

    // The eleventh distinct folder pushes the oldest out.
    AddRecentFolder(recent, "/p/new/");
    EXPECT_EQ(recent[0], "/p/new/");
    EXPECT_EQ(recent[9], "/p/1/");

    // Comparison is exact: another letter case is another folder.
    AddRecentFolder(recent, "/P/NEW/");
    EXPECT_EQ(recent[0], "/P/NEW/");
    EXPECT_EQ(recent[1], "/p/new/");

    // Removal closes the gap: "/p/4/" moves up from index 2 to 1, and the last slot becomes an
    // empty string.
    RemoveRecentFolder(recent, 1);
    EXPECT_EQ(recent[1], "/p/4/");
    EXPECT_EQ(recent[9], "");

    RecentFolders empty;
    // Menu numbers are the index plus one, and an empty slot still gets its number.
    EXPECT_EQ(RecentFolderMenuText(empty, 0), "1. ");
    EXPECT_EQ(RecentFolderMenuText(recent, 0), "1. /P/NEW/");
    // Written straight into the slot to test the text alone: the menu drops the serial "987:" and
    // keeps the label.
    recent[2] = "987:EOS_DIGITAL:/DCIM/";
    EXPECT_EQ(RecentFolderMenuText(recent, 2), "3. EOS_DIGITAL:/DCIM/");
}

TEST(BrowserHistoryTest, HistoryDropsTheForwardPartAndNeverRepeatsTheLastEntry)
{
    std::vector<std::string> history;
    // -1 is the position of an empty history; each push updates it together with the list.
    int pos = -1;
    PushHistory(history, pos, "/a/");
    PushHistory(history, pos, "/a/");
    EXPECT_EQ(history, std::vector<std::string>({"/a/"}));
    EXPECT_EQ(pos, 0);

    PushHistory(history, pos, "/b/");
    PushHistory(history, pos, "/c/");
    pos = 0;  // went back twice
    PushHistory(history, pos, "/d/");
    // From position 0 the push cuts off "/b/" and "/c/" before it appends, so the new entry lands
    // at index 1.
    EXPECT_EQ(history, std::vector<std::string>({"/a/", "/d/"}));
    EXPECT_EQ(pos, 1);

    // Browsing the shown entry again after going back keeps the list as far as the position.
    PushHistory(history, pos, "/e/");
    pos = 1;
    // The list is "/a/", "/d/", "/e/" at position 1. "/d/" is not added a second time, yet "/e/"
    // is still cut off.
    PushHistory(history, pos, "/d/");
    EXPECT_EQ(history, std::vector<std::string>({"/a/", "/d/"}));
    EXPECT_EQ(pos, 1);
}

TEST(BrowserHistoryTest, DropDownListsNearestFirstAtMostTwenty)
{
    std::vector<std::string> history;
    for (int i = 0; i < 30; ++i) history.push_back("/h/" + std::to_string(i) + "/");

    // Going back from position 25 lists 24 down to 5; the limit of twenty leaves out 0 to 4. A
    // command is 30000 plus the history index, not the row in the menu.
    auto back = GetHistoryMenuEntries(history, 25, true);
    ASSERT_EQ(back.size(), 20u);
    EXPECT_EQ(back.front().index, 24);
    EXPECT_EQ(back.front().command, 30024);
    EXPECT_EQ(back.front().text, "/h/24/");
    EXPECT_EQ(back.back().index, 5);

    // Forward runs upwards from 26 to 29, so the nearest entry comes first here too.
    auto forward = GetHistoryMenuEntries(history, 25, false);
    ASSERT_EQ(forward.size(), 4u);
    EXPECT_EQ(forward.front().index, 26);
    EXPECT_EQ(forward.back().command, 30029);

    EXPECT_TRUE(GetHistoryMenuEntries(history, 0, true).empty());
    EXPECT_TRUE(GetHistoryMenuEntries(history, 29, false).empty());
    EXPECT_TRUE(GetHistoryMenuEntries({}, -1, true).empty());
    EXPECT_EQ(GetHistoryMenuEntries({"987:EOS:/DCIM/", "/x/"}, 1, true).front().text, "EOS:/DCIM/");
}

TEST(BrowserHistoryTest, TitleOfALocation)
{
    // The final slash goes, except where it is the whole path or directly follows a volume's
    // label. Only the text up to the first colon is cut as the serial, so a label may hold colons
    // itself: "5:a:b:/x/" gives "a:b:/x".
    const struct
    {
        const char* location;
        const char* title;
    } cases[] = {
        {"/home/me/Pictures/", "/home/me/Pictures"},
        {"/", "/"},
        {"987:EOS_DIGITAL:/", "EOS_DIGITAL:/"},
        {"987:EOS_DIGITAL:/DCIM/100CANON/", "EOS_DIGITAL:/DCIM/100CANON"},
        {"5:a:b:/x/", "a:b:/x"},
    };
    for (const auto& c : cases) EXPECT_EQ(GetLocationTitle(c.location), c.title) << c.location;
}

TEST(BrowserHistoryTest, BrowseFallsBackToWhatExists)
{
    const std::set<std::string> folders = {"/", "/home/", "/home/me/", "/home/me/Pictures/",
                                           "/home/me/Desktop/"};
    const std::set<std::string> keys = {"987:EOS:/", "987:EOS:/DCIM/"};
    BrowseFallback world;
    world.folderExists = [&](const std::string& f) { return folders.count(f) > 0; };
    world.treeKnowsKey = [&](const std::string& k) { return keys.count(k) > 0; };
    world.currentFolder = "/home/";
    // Has no final slash on purpose: the last case below expects the result to end in one.
    world.desktopFolder = "/home/me/Desktop";
    world.picturesFolder = "/home/me/Pictures/";

    // A disk path climbs to its nearest existing folder, a volume key to the nearest key the tree
    // knows. A key with no known ancestor ends at the desktop folder instead.
    const struct
    {
        const char* location;
        const char* shown;
    } cases[] = {
        {"/home/me", "/home/me/"},
        {"/home/me/gone/deeper/", "/home/me/"},
        {"987:EOS:/DCIM/100CANON/", "987:EOS:/DCIM/"},
        {"987:EOS:/DCIM", "987:EOS:/DCIM/"},
        {"555:OTHER:/DCIM/", "/home/me/Desktop/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResolveBrowseLocation(c.location, world), c.shown) << c.location;

    // Nothing up to the top exists: the current folder, and when that is gone too, the
    // pictures folder.
    world.folderExists = [&](const std::string& f) { return f == "/home/" || f == "/p/"; };
    EXPECT_EQ(ResolveBrowseLocation("/mnt/card/DCIM/", world), "/home/");
    world.currentFolder = "/gone/";
    world.picturesFolder = "/p/";
    EXPECT_EQ(ResolveBrowseLocation("/mnt/card/DCIM/", world), "/p/");
    // An empty current folder is passed over just like one that no longer exists.
    world.currentFolder.clear();
    EXPECT_EQ(ResolveBrowseLocation("/mnt/card/DCIM/", world), "/p/");
}

TEST(BrowserHistoryTest, UpStopsAtRootsAndVolumeRoots)
{
    // Stands in for the check for a mounted volume's root. An empty result means there is no way
    // up, so the card's root does not lead to "/media/me/".
    auto isCard = [](const std::string& f) { return f == "/media/me/CARD/"; };
    const struct
    {
        const char* location;
        const char* up;
    } cases[] = {
        {"/", ""},
        {"/home/", "/"},
        {"/home/me/Pictures/", "/home/me/"},
        {"/media/me/CARD/", ""},
        {"/media/me/CARD/DCIM/", "/media/me/CARD/"},
        {"987:EOS:/", ""},
        {"987:EOS:/DCIM/", "987:EOS:/"},
        {"987:EOS:/DCIM/100CANON/", "987:EOS:/DCIM/"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetUpLocation(c.location, isCard), c.up) << c.location;
}

TEST(BrowserHistoryTest, FavouriteCommandsPickOnlyExistingEntries)
{
    // Commands count from 1, so 5 is the last valid one here; 0 and numbers past the end give an
    // empty string.
    const std::vector<std::string> five = {"/1", "/2", "/3", "/4", "/5"};
    EXPECT_EQ(GetFavoriteOfCommand(five, 1), "/1");
    EXPECT_EQ(GetFavoriteOfCommand(five, 5), "/5");
    EXPECT_EQ(GetFavoriteOfCommand(five, 7), "");
    EXPECT_EQ(GetFavoriteOfCommand(five, 0), "");
    EXPECT_EQ(GetFavoriteOfCommand({}, 1), "");
}
