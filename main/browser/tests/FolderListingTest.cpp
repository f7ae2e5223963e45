/*
 * Checks which items a folder shows: whether it has a parent item, how catalogue names of an
 * offline volume turn into files and folders, and which files on the disk each "Show What" value
 * lets through. Reading reports success separately from the list, so an unreadable folder can be
 * told from an empty one, and a failed reading leaves the caller's list as it was. The disk tests
 * use a temporary folder; the last one replaces the reader to fail half-way.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <fstream>

#include "main/browser/FolderListing.h"

namespace {

// The temporary stream closes at the end of the statement, so the file is complete when this
// returns.
void Touch(const std::string& path) { std::ofstream(path) << "x"; }

}  // namespace

TEST(FolderListingTest, ParentItemOnlyBelowDesktopRootAndMountPoints)
{
    // The desktop ends in a slash and the mount point does not, while the cases use both forms: a
    // final slash must not affect the comparison. "/media/me/" lies above a mount point without
    // being one, so it keeps its parent item.
    const std::string desktop = "/home/me/Desktop/";
    const std::vector<std::string> mounts = {"/", "/media/me/EOS_DIGITAL"};
    struct Case
    {
        const char* folder;
        bool parent;
    } cases[] = {
        {"/", false},
        {"/home/me/Desktop/", false},
        {"/home/me/Desktop", false},
        {"/media/me/EOS_DIGITAL/", false},
        {"/media/me/EOS_DIGITAL/DCIM/", true},
        {"/media/me/", true},
        {"/home/me/Pictures/", true},
        {"/home/me/Desktop/trip/", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderHasParentItem(c.folder, desktop, mounts), c.parent) << c.folder;
}

TEST(FolderListingTest, OfflineRowsBecomeFilesAndOneFolderPerFirstLevel)
{
    // "987:EOSX:" begins like "987:EOS" but is another volume, so none of its names may turn up.
    // The file under "101CANON/deep/" counts only for the first level below the folder asked for,
    // which gives "101CANON/" and no item for "deep".
    const std::set<std::string> names = {"987:EOS:/DCIM/100CANON/IMG_0001.JPG",
                                         "987:EOS:/DCIM/100CANON/IMG_0002.JPG",
                                         "987:EOS:/DCIM/101CANON/deep/IMG_0003.JPG",
                                         "987:EOS:/DCIM/A.JPG",
                                         "987:EOS:/MISC/X.JPG",
                                         "987:EOSX:/DCIM/other.JPG"};
    // The volume's root: no parent item; the names two levels deep give one folder each.
    EXPECT_EQ(OfflineItems("987:EOS:/", names),
              (std::vector<ListedItem>{{"987:EOS:/DCIM/", true}, {"987:EOS:/MISC/", true}}));
    // Below the root: a parent item, files directly inside, each subfolder once.
    EXPECT_EQ(OfflineItems("987:EOS:/DCIM", names),
              (std::vector<ListedItem>{{"..", true},
                                       {"987:EOS:/DCIM/100CANON/", true},
                                       {"987:EOS:/DCIM/101CANON/", true},
                                       {"987:EOS:/DCIM/A.JPG", false}}));
    // A text that is no volume key gives no items at all, not even the parent item.
    EXPECT_TRUE(OfflineItems("not a key", names).empty());
}

TEST(FolderListingTest, ShowWhatPicksFilesAndAnUnreadableFolderIsNoEmptyFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString() + "/";
    for (const char* name : {"a.jpg", "b.MOV", "c.txt", "d.CR2"}) Touch(folder + name);
    // The subfolder must not appear among the files, even when every file is shown.
    mkdir((folder + "sub").c_str(), 0755);

    // 0 shows pictures, 1 adds movies and 2 adds everything else. The mixed-case extensions show
    // that letter case plays no part in the choice.
    struct Case
    {
        int showWhat;
        std::vector<std::string> names;
    } cases[] = {
        {0, {"a.jpg", "d.CR2"}},
        {1, {"a.jpg", "b.MOV", "d.CR2"}},
        {2, {"a.jpg", "b.MOV", "c.txt", "d.CR2"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> files;
        ASSERT_TRUE(GetFolderFilesShowing(folder, c.showWhat, files));
        std::vector<std::string> expected;
        for (const auto& name : c.names) expected.push_back(folder + name);
        EXPECT_EQ(files, expected) << c.showWhat;
    }
    std::vector<std::string> folders;
    ASSERT_TRUE(GetFolderSubfolders(folder, folders));
    EXPECT_EQ(folders.size(), 1u);

    // Gone: false, and the list keeps what it had.
    std::vector<std::string> files = {"kept"};
    // The list starts with an entry so that a failed call which cleared it would be noticed.
    EXPECT_FALSE(GetFolderFilesShowing(folder + "missing/", 2, files));
    EXPECT_FALSE(GetFolderSubfolders(folder + "missing/", folders));
    EXPECT_EQ(files, std::vector<std::string>{"kept"});
    // An empty folder that can be read is listed, empty.
    files.clear();
    EXPECT_TRUE(GetFolderFilesShowing(folder + "sub/", 2, files));
    EXPECT_TRUE(files.empty());
}

TEST(FolderListingTest, AListingCutShortCountsAsUnreadAndAddsNothing)
{
    // A card pulled half-way: the first names were read, then the reading failed.
    FolderReader reader = FileSystemFolderReader();
    // The name is added before the failure is reported, as when a reading breaks off.
    reader.files = [](const std::string& folder, std::vector<std::string>& files) {
        files.push_back(folder + "a.jpg");
        return false;
    };
    reader.subfolders = [](const std::string& folder, std::vector<std::string>& folders) {
        folders.push_back(folder + "sub");
        return false;
    };
    // The calls below take no reader argument and get this one through the scoped object, so it
    // has to live until the last of them.
    const CScopedFolderReader scoped(reader);
    std::vector<std::string> files = {"kept"};
    EXPECT_FALSE(GetFolderFilesShowing("/card/", 2, files));
    // Had the reader been given the caller's list directly, "/card/a.jpg" would now follow "kept".
    EXPECT_EQ(files, std::vector<std::string>{"kept"});
    std::vector<std::string> folders;
    EXPECT_FALSE(GetFolderSubfolders("/card/", folders));
    EXPECT_TRUE(folders.empty());
}
