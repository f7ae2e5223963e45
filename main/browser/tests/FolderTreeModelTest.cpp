#include "main/browser/FolderTreeModel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "main/core/FileHelpers.h"
#include "platform/Registry.h"
#include "platform/Volumes.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> ChildNames(const CFolderTreeModel& model, const QModelIndex& parent)
{
    std::vector<std::string> names;
    for (int row = 0; row < model.rowCount(parent); ++row)
        names.push_back(model.index(row, 0, parent).data().toString().toStdString());
    return names;
}

void MakeFolders(const std::string& base, const std::vector<std::string>& names)
{
    for (const std::string& name : names) fs::create_directories(fs::path(base) / name);
}

class FolderTreeModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_base = m_dir.path().toStdString() + "/";
    }
    void TearDown() override { platform::SetMountedVolumesSource({}); }

    testsupport::EnglishTexts m_english;
    QTemporaryDir m_dir;
    std::string m_base;
};

}  // namespace

// The roots are the places of the desktop, the file system, each mounted volume and the
// offline branch last; a change of the mounted volumes asks for a rebuild.
TEST_F(FolderTreeModelTest, RootsArePlacesVolumesAndOffline)
{
    for (const std::string& folder : {GetDesktopFolder(), GetMyPicturesFolder()})
        if (!folder.empty()) fs::create_directories(folder);
    platform::Volume card;
    card.mountPoint = m_base + "card";
    card.label = "EOS_DIGITAL";
    card.serial = 987;
    card.removable = true;
    fs::create_directories(card.mountPoint);
    platform::SetMountedVolumesSource([card] { return std::vector<platform::Volume>{card}; });

    CFolderTreeModel model;
    model.BuildRoots();
    std::vector<std::pair<std::string, CFolderTreeModel::Kind>> roots;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QModelIndex root = model.index(row, 0);
        roots.emplace_back(model.PathOf(root), model.KindOf(root));
    }
    using Kind = CFolderTreeModel::Kind;
    const std::string home = QDir::homePath().toStdString() + "/";
    auto has = [&](const std::string& path, Kind kind) {
        return std::find(roots.begin(), roots.end(), std::make_pair(path, kind)) != roots.end();
    };
    EXPECT_TRUE(has(GetDesktopFolder(), Kind::Place));
    EXPECT_TRUE(has(home, Kind::Place));
    EXPECT_TRUE(has(GetMyPicturesFolder(), Kind::Place));
    EXPECT_TRUE(has("/", Kind::Volume));
    EXPECT_TRUE(has(card.mountPoint + "/", Kind::Volume));
    ASSERT_FALSE(roots.empty());
    EXPECT_EQ(roots.back().second, Kind::OfflineRoot);
    EXPECT_TRUE(model.IsSpecialRoot(model.OfflineRoot()));
    EXPECT_EQ(model.OfflineRoot().data().toString(), "Offline Volumes");

    const QModelIndex cardRoot = model.FindFolder(card.mountPoint);
    EXPECT_EQ(cardRoot.data().toString(), "EOS_DIGITAL");
    EXPECT_FALSE(cardRoot.parent().isValid());

    QSignalSpy rebuilds(&model, &CFolderTreeModel::rootsChanged);
    model.CheckVolumes();
    EXPECT_EQ(rebuilds.count(), 0);
    platform::SetMountedVolumesSource([] { return std::vector<platform::Volume>{}; });
    model.CheckVolumes();
    EXPECT_EQ(rebuilds.count(), 1);
}

// Looked into in the background, a folder shows its expand button until the answer comes: a
// folder without subfolders then loses it (the views hear of it by a layout change), one that
// cannot be looked into keeps it.
TEST_F(FolderTreeModelTest, BackgroundLookKeepsTheButtonUntilItsAnswer)
{
    MakeFolders(m_base, {"top/empty", "top/full/deep", "top/locked"});
    std::atomic<int> looks{0};
    CFolderTreeModel model;
    model.SetProbeInBackground(true);
    model.BuildRoots();
    const QModelIndex top = model.FindFolder(m_base + "top");
    ASSERT_TRUE(top.isValid());
    model.fetchMore(top);
    ASSERT_EQ(ChildNames(model, top), (std::vector<std::string>{"empty", "full", "locked"}));

    model.SetFolderLister([&](const std::string& folder, std::vector<std::string>& names) {
        ++looks;
        if (folder == m_base + "top/locked/") return false;
        return CFolderTreeModel::ListSubfolders(folder, false, names);
    });
    QSignalSpy layouts(&model, &QAbstractItemModel::layoutChanged);
    for (int row = 0; row < 3; ++row) EXPECT_TRUE(model.hasChildren(model.index(row, 0, top)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.hasChildren(model.index(0, 0, top)); }, 5000));
    EXPECT_GE(layouts.count(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return looks == 3; }, 5000));
    QTest::qWait(50);
    EXPECT_TRUE(model.hasChildren(model.index(1, 0, top)));
    EXPECT_TRUE(model.hasChildren(model.index(2, 0, top)));
    // Each folder was looked into once.
    EXPECT_EQ(looks.load(), 3);
}

// A folder's children are listed only when asked for, in name order without regard to case,
// without dot folders and files; the folders on the way to a path are listed to find it.
TEST_F(FolderTreeModelTest, ListsSubfoldersLazilyInNameOrder)
{
    MakeFolders(m_base, {"top/beta", "top/Alpha", "top/gamma/deep", "top/.hidden", "top/alpha"});
    std::ofstream(m_base + "top/file.txt") << "x";
    fs::create_directory_symlink(m_base + "top/gamma", m_base + "top/link");

    CFolderTreeModel model;
    model.BuildRoots();
    const QModelIndex top = model.FindFolder(m_base + "top");
    ASSERT_TRUE(top.isValid());
    EXPECT_EQ(model.PathOf(top), m_base + "top/");
    EXPECT_FALSE(model.IsListed(top));
    EXPECT_EQ(model.rowCount(top), 0);
    EXPECT_TRUE(model.hasChildren(top));
    ASSERT_TRUE(model.canFetchMore(top));

    model.fetchMore(top);
    EXPECT_TRUE(model.IsListed(top));
    EXPECT_EQ(ChildNames(model, top),
              (std::vector<std::string>{"Alpha", "alpha", "beta", "gamma", "link"}));
    const QModelIndex beta = model.index(2, 0, top);
    EXPECT_EQ(model.PathOf(beta), m_base + "top/beta/");
    EXPECT_FALSE(model.hasChildren(beta));
    EXPECT_TRUE(model.hasChildren(model.index(3, 0, top)));
    EXPECT_FALSE(model.IsListed(model.index(3, 0, top)));

    EXPECT_FALSE(model.FindFolder(m_base + "top/missing").isValid());
    EXPECT_FALSE(model.FindFolder(m_base + "top/.hidden").isValid());
    EXPECT_EQ(model.PathOf(model.FindFolder(m_base + "top/gamma/deep/")),
              m_base + "top/gamma/deep/");
}

// A folder name that looks like markup is shown as the text it is in the item's tip.
TEST_F(FolderTreeModelTest, TipShowsMarkupInNamesAsText)
{
    MakeFolders(m_base, {"tips/<img src=x>"});
    CFolderTreeModel model;
    model.BuildRoots();
    const QString tip =
        model.FindFolder(m_base + "tips/<img src=x>").data(Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains("&lt;img src=x&gt;")) << tip.toStdString();
    EXPECT_FALSE(tip.contains("<img")) << tip.toStdString();
}

// A watched folder follows the disk: a folder made appears in its place, one removed goes,
// and the items below the others stay.
TEST_F(FolderTreeModelTest, WatchedFolderFollowsTheDisk)
{
    MakeFolders(m_base, {"w/b/inner", "w/d"});
    CFolderTreeModel model;
    model.BuildRoots();
    const QPersistentModelIndex folder = model.FindFolder(m_base + "w");
    ASSERT_TRUE(folder.isValid());
    model.EnsureListed(folder);
    const QPersistentModelIndex b = model.index(0, 0, folder);
    model.EnsureListed(b);
    model.SetWatched(folder, true);
    EXPECT_TRUE(model.WatchedFolders().contains(QString::fromStdString(m_base + "w")));

    fs::create_directory(m_base + "w/c");
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.rowCount(folder) == 3; }, 5000));
    EXPECT_EQ(ChildNames(model, folder), (std::vector<std::string>{"b", "c", "d"}));

    fs::remove(m_base + "w/d");
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.rowCount(folder) == 2; }, 5000));
    EXPECT_EQ(ChildNames(model, folder), (std::vector<std::string>{"b", "c"}));
    ASSERT_TRUE(b.isValid());
    EXPECT_EQ(ChildNames(model, b), (std::vector<std::string>{"inner"}));

    model.SetWatched(folder, false);
    EXPECT_FALSE(model.WatchedFolders().contains(QString::fromStdString(m_base + "w")));
}

// A folder that cannot be listed for a moment (a card pulled, a permission error) is no empty
// folder: its items stay, and they follow the disk again once it can be listed.
TEST_F(FolderTreeModelTest, FolderThatCannotBeListedKeepsItsChildren)
{
    MakeFolders(m_base, {"card/DCIM", "card/MISC"});
    CFolderTreeModel model;
    model.BuildRoots();
    const QPersistentModelIndex card = model.FindFolder(m_base + "card");
    model.EnsureListed(card);
    ASSERT_EQ(model.rowCount(card), 2);

    // Gone from its place (the card pulled) ...
    fs::rename(m_base + "card", m_base + "away");
    EXPECT_FALSE(model.Refresh(card));
    EXPECT_EQ(ChildNames(model, card), (std::vector<std::string>{"DCIM", "MISC"}));

    // ... or refused by the listing (no permission; tests run as root, so simulated).
    fs::rename(m_base + "away", m_base + "card");
    const std::string cardPath = m_base + "card/";
    model.SetFolderLister([cardPath](const std::string& folder, std::vector<std::string>& names) {
        if (folder == cardPath) return false;
        return CFolderTreeModel::ListSubfolders(folder, false, names);
    });
    EXPECT_FALSE(model.Refresh(card));
    EXPECT_EQ(ChildNames(model, card), (std::vector<std::string>{"DCIM", "MISC"}));

    model.SetFolderLister({});
    fs::remove(m_base + "card/MISC");
    EXPECT_TRUE(model.Refresh(card));
    EXPECT_EQ(ChildNames(model, card), (std::vector<std::string>{"DCIM"}));
}

// The offline branch: one item per volume root key, a shared name told apart by the serial
// number, a whole volume's folder tree built by one expansion without asking the catalogue
// again, keys found by path, and display names kept under "Offline" in the settings.
TEST_F(FolderTreeModelTest, OfflineVolumesFromTheCatalogue)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    const std::set<std::string> rows = {
        "111:CARD01:/DCIM/100CANON/IMG_1.JPG",
        "111:CARD01:/DCIM/100CANON/IMG_2.JPG",
        "111:CARD01:/DCIM/101CANON/IMG_3.JPG",
        "111:CARD01:/MISC/a.jpg",
        "111:CARD01:/top.jpg",
        "222:CARD01:/DCIM/IMG_9.JPG",
        "333:ZED:/x.jpg",
    };
    int asked = 0;
    const auto source = [&](const std::string& prefix) {
        ++asked;
        std::set<std::string> names;
        for (const std::string& row : rows) {
            if (prefix.empty())
                names.insert(row.substr(0, row.find(":/") + 2));
            else if (row.rfind(prefix, 0) == 0)
                names.insert(row);
        }
        return names;
    };

    CFolderTreeModel model;
    model.SetOfflineSource(source);
    model.BuildRoots();
    const QModelIndex offline = model.OfflineRoot();
    ASSERT_TRUE(model.hasChildren(offline));
    model.EnsureListed(offline);
    // Two cards labelled alike are two items, each named with its serial (111 and 222).
    EXPECT_EQ(ChildNames(model, offline),
              (std::vector<std::string>{"CARD01 (0000-006F)", "CARD01 (0000-00DE)", "ZED"}));
    const QModelIndex volume = model.index(0, 0, offline);
    EXPECT_EQ(model.PathOf(volume), "111:CARD01:/");
    EXPECT_TRUE(model.IsOfflineVolume(volume));
    // The names kept are the labels; the serial is only shown.
    EXPECT_EQ(model.VolumeNames().at("111:CARD01:/"), "CARD01");
    EXPECT_EQ(model.VolumeNames().at("222:CARD01:/"), "CARD01");

    asked = 0;
    const QModelIndex dcim = model.FindOfflinePath("111:CARD01:/DCIM/");
    ASSERT_TRUE(dcim.isValid());
    EXPECT_EQ(ChildNames(model, volume), (std::vector<std::string>{"DCIM", "MISC"}));
    EXPECT_EQ(ChildNames(model, dcim), (std::vector<std::string>{"100CANON", "101CANON"}));
    const QModelIndex canon = model.FindOfflinePath("111:CARD01:/DCIM/101CANON/");
    EXPECT_EQ(model.PathOf(canon), "111:CARD01:/DCIM/101CANON/");
    EXPECT_TRUE(model.IsOfflineItem(canon));
    EXPECT_FALSE(model.IsOfflineVolume(canon));
    EXPECT_FALSE(model.hasChildren(canon));
    EXPECT_EQ(asked, 1);
    // The other card's folders are its own.
    const QModelIndex other = model.FindOfflinePath("222:CARD01:/DCIM/");
    ASSERT_TRUE(other.isValid());
    EXPECT_EQ(model.parent(other), model.index(1, 0, offline));
    EXPECT_FALSE(model.hasChildren(other));
    EXPECT_FALSE(model.FindOfflinePath("222:CARD01:/DCIM/100CANON/").isValid());

    EXPECT_FALSE(model.FindOfflinePath("111:CARD01:/NOPE/").isValid());
    EXPECT_FALSE(model.FindOfflinePath("999:GONE:/").isValid());
    EXPECT_EQ(model.FindOfflinePath("111"), offline);

    model.SaveVolumeNames();
    QSignalSpy changed(&model, &CFolderTreeModel::dataChanged);
    model.SetVolumeDisplayName(volume, "Holiday card");
    // The renamed card and the other one, whose name is now its own, both change their text.
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(volume.data().toString(), "Holiday card");
    EXPECT_EQ(model.index(1, 0, offline).data().toString(), "CARD01");
    const platform::RegKey key =
        platform::RegKey::Open(platform::RegRoot::CurrentUser, app.SettingsRoot() + "\\Offline");
    ASSERT_TRUE(key.IsValid());
    EXPECT_EQ(key.QueryValue("111:CARD01:/")->ToString(), "Holiday card");
    EXPECT_EQ(key.QueryValue("222:CARD01:/")->ToString(), "CARD01");
    EXPECT_EQ(key.QueryValue("333:ZED:/")->ToString(), "ZED");

    // A new tree takes the names from the settings.
    CFolderTreeModel again;
    again.SetOfflineSource(source);
    again.LoadVolumeNames();
    again.BuildRoots();
    again.EnsureListed(again.OfflineRoot());
    EXPECT_EQ(ChildNames(again, again.OfflineRoot()),
              (std::vector<std::string>{"CARD01", "Holiday card", "ZED"}));
}

// The serial number is shown as a FAT volume ID; a text that is no 32-bit number stays as it is.
TEST_F(FolderTreeModelTest, VolumeSerialText)
{
    const std::pair<std::string, std::string> cases[] = {
        {"305441741:EOS_DIGITAL:/", "1234-ABCD"},
        {"4294967295:X:/", "FFFF-FFFF"},
        {"7:X:/", "0000-0007"},
        {"4294967296:X:/", "4294967296"},
        {"12a:X:/", "12a"},
    };
    for (const auto& [key, text] : cases) EXPECT_EQ(CFolderTreeModel::VolumeSerialText(key), text);
}

// Names are loaded in the order the settings hold them, up to the first name or text longer
// than 1023 bytes: that one and every later one are left out.
TEST_F(FolderTreeModelTest, LoadingVolumeNamesStopsAtAnOverlongValue)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    const std::string longText(1024, 'n');
    const struct
    {
        std::string name;
        std::string data;
        std::vector<std::string> loaded;
    } cases[] = {
        {"2:B:/", longText, {"1:A:/"}},
        {longText, "B", {"1:A:/"}},
        {"2:B:/", std::string(1023, 'n'), {"1:A:/", "2:B:/", "3:C:/"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        platform::RegKey::Create(platform::RegRoot::CurrentUser, app.SettingsRoot())
            .DeleteSubKeyTree("Offline");
        platform::RegKey key = platform::RegKey::Create(platform::RegRoot::CurrentUser,
                                                        app.SettingsRoot() + "\\Offline");
        ASSERT_TRUE(key.SetValue("1:A:/", platform::RegValue::String("A")));
        ASSERT_TRUE(key.SetValue(c.name, platform::RegValue::String(c.data)));
        ASSERT_TRUE(key.SetValue("3:C:/", platform::RegValue::String("C")));
        CFolderTreeModel model;
        model.LoadVolumeNames();
        std::vector<std::string> loaded;
        for (const auto& entry : model.VolumeNames()) loaded.push_back(entry.first);
        EXPECT_EQ(loaded, c.loaded);
    }
}

// An empty catalogue gives an offline branch without children and says so once.
TEST_F(FolderTreeModelTest, EmptyCatalogueLeavesOfflineBranchEmpty)
{
    CFolderTreeModel model;
    model.SetOfflineSource([](const std::string&) { return std::set<std::string>(); });
    model.BuildRoots();
    QSignalSpy empty(&model, &CFolderTreeModel::offlineEmpty);
    model.EnsureListed(model.OfflineRoot());
    EXPECT_EQ(empty.count(), 1);
    EXPECT_FALSE(model.hasChildren(model.OfflineRoot()));
    EXPECT_FALSE(model.FindOfflinePath("111:CARD01:/").isValid());
}
