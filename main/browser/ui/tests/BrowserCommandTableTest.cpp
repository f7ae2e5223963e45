// The browser's command table as its menus show it: which commands are enabled for a prepared
// folder, selection, album and clipboard, and which items carry a check mark.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "main/browser/ui/BrowserCommandTable.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageBrowserBars.h"
#include "main/browser/ui/ImageStrip.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/catalogue/AlbumStore.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/MessageBox.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;

namespace {

using browsertest::MenuItemState;
using testsupport::SpinUntil;

// The table alone: ranges and single commands, the latest registration winning, rules asked
// with the command, and nothing run while disabled or unknown.
TEST(BrowserCommandTable, RunsEnabledRegisteredCommandsWithTheirRules)
{
    CBrowserCommandTable table;
    std::vector<int> ran;
    bool on = true;
    // The three callbacks are the action, the enable rule and the check state, shared by the ids
    // 100 to 109. The enable rule refuses 105 even while `on` is true. The check state is the
    // remainder by two, so 103 answers 1 and 104 answers 0.
    table.Add(100, 109,
              {[&](int command) { ran.push_back(command); },
               [&](int command) { return on && command != 105; },
               [](int command) { return command % 2; }});
    // Added after the range, so it takes 107 over from it. It records -107 so that the list of
    // runs shows which registration acted. Both rules are left empty: without an enable rule the
    // command counts as enabled, and without a check rule it answers -1, where the range would
    // have given 1 for 107.
    table.Add(107, {[&](int) { ran.push_back(-107); }, {}, {}});

    EXPECT_TRUE(table.Run(100));
    EXPECT_FALSE(table.Run(105));
    EXPECT_TRUE(table.Run(107));
    EXPECT_FALSE(table.Run(110));
    // The rule captures `on` by reference, so the switch takes effect at the next question without
    // registering again.
    on = false;
    EXPECT_FALSE(table.Run(101));
    // The refused calls for 105, 110 and 101 left no entry: Run returned false without calling the
    // action.
    EXPECT_EQ(ran, (std::vector<int>{100, -107}));

    EXPECT_TRUE(table.Has(109));
    EXPECT_FALSE(table.Has(99));
    // `on` is still false here, so this holds only if the range's enable rule is no longer asked
    // for 107.
    EXPECT_TRUE(table.IsEnabled(107));
    EXPECT_FALSE(table.IsEnabled(110));
    // Check states are answered even while the range is disabled. The value -1 covers both a
    // command without a check rule, such as 107, and an id nobody registered, such as 110.
    EXPECT_EQ(table.Check(103), 1);
    EXPECT_EQ(table.Check(104), 0);
    EXPECT_EQ(table.Check(107), -1);
    EXPECT_EQ(table.Check(110), -1);
}

// Each test gets a shown browser on a small folder with a subfolder, two pictures, a movie and a
// note. The tests change selection, folder, album or clipboard and then ask which commands are
// enabled or checked.
class BrowserCommandTableTest : public ::testing::Test
{
protected:
    // The settings, the catalogue path and the files have to be in place before the browser is
    // created. A fatal failure here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        GetAppLinks() = AppLinks();
        root = testsupport::PrivateHome() + "/command-table/";
        fs::remove_all(root);
        pics = root + "pics/";
        fs::create_directories(pics + "sub");
        for (const char* name : {"a.jpg", "b.jpg"}) {
            QImage picture(32, 16, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            ASSERT_TRUE(picture.save(QString::fromStdString(pics + name), "JPG"));
        }
        // A few bytes of text stand in for the movie, so the movie rules tested below cannot
        // depend on real movie content.
        std::ofstream(pics + "m.avi") << "movie";
        std::ofstream(pics + "n.txt") << "note";
        app.WriteProfileStdString("Image Browser", "Thumbnail Database", root + "lumbra.db");
        app.WriteProfileInt("Image Browser", "Show What", 2);
        SetCachingThumbnails(true, false);
        // Albums kept from an earlier test would enable the command that needs a stored album, so
        // the file goes before the browser opens.
        fs::remove(GetAlbumsFilePath());
        browser = browsertest::ShownBrowser();
        ASSERT_NE(browser, nullptr);
        Browse(pics);
    }
    // The browser is closed before the folder and the database it works on are deleted. The
    // clipboard outlives the browser, so it is cleared for the next test.
    void TearDown() override
    {
        CloseImageBrowser();
        GetAppLinks() = AppLinks();
        QGuiApplication::clipboard()->clear();
        fs::remove_all(root);
    }

    // The comparison is exact, so the folder must be spelled as the browser reports it, with its
    // trailing slash. A timeout marks the test as failed but only returns from this helper; the
    // caller carries on.
    void Browse(const std::string& folder)
    {
        browser->BrowseFolder(folder, false, "");
        ASSERT_TRUE(SpinUntil([&] { return browser->GetCurrentFolder() == folder; }));
    }

    // Selects exactly the items of these names (".." is the parent item, "sub" the folder).
    void Select(const std::set<std::string>& names)
    {
        // Browse waits for the folder to become current, not for its items, so the list may still
        // be filling when a test selects.
        ASSERT_TRUE(SpinUntil([&] { return browser->Thumbnails().Snapshot().size() >= 5; }));
        // The lock is held until the function returns, covering the whole walk over the items.
        const auto lock = browser->Thumbnails().Hold();
        for (const auto& item : browser->Thumbnails().ItemsLocked()) {
            // Reduces a path to its last part: "/x/pics/sub/" loses the slash at its end and
            // becomes "sub", and "/x/pics/.." becomes "..". A name that matches no item selects
            // nothing and raises no failure.
            std::string name = item->m_path;
            if (name.size() > 1 && name.back() == '/') name.pop_back();
            name = name.substr(name.find_last_of('/') + 1);
            item->m_selected = names.count(name) > 0;
        }
    }

    // Enabled as the menu shows it; commands without a menu item as the table answers.
    bool Enabled(int command)
    {
        const browsertest::ItemState state = MenuItemState(*browser, command);
        return state.found ? state.enabled : browser->IsCommandEnabled(command);
    }

    testsupport::EnglishTexts english;
    CqvApp app;
    std::string root;
    std::string pics;
    // Set by SetUp and not deleted here; CloseImageBrowser in TearDown ends its life.
    CImageBrowser* browser = nullptr;
};

struct Rule
{
    int command;
    bool enabled;
};

// One selection with the answers expected for it; `what` only labels a failure.
struct SelectionCase
{
    const char* what;
    std::set<std::string> selected;
    std::vector<Rule> rules;
};

TEST_F(BrowserCommandTableTest, EnableRulesFollowTheSelection)
{
    // The rows work by contrast. 32840 is on for one picture and off for two, while 33059 stays on
    // for both. 32902 is on for a folder or for a picture with a note, but goes off as soon as the
    // parent item is among the selected.
    const SelectionCase cases[] = {
        {"only the parent item",
         {".."},
         {{32805, false}, {57634, false}, {32830, false}, {32902, false}, {33036, false}}},
        {"a picture and a movie",
         {"a.jpg", "m.avi"},
         {{32799, false}, {32803, false}, {32979, false}, {32909, false}, {32805, true}}},
        {"one movie",
         {"m.avi"},
         {{32799, true}, {32840, false}, {32979, true}, {32812, false}, {32829, true}}},
        {"one picture",
         {"a.jpg"},
         {{32840, true},
          {32799, true},
          {32805, true},
          {57634, true},
          {32873, true},
          {33059, true},
          {32888, true},
          {32968, true},
          {32796, true},
          {33048, false}}},
        {"two pictures",
         {"a.jpg", "b.jpg"},
         {{32840, false},
          {33059, true},
          {33060, false},
          {32888, false},
          {32873, true},
          {32900, true}}},
        {"a picture and a note",
         {"a.jpg", "n.txt"},
         {{32799, false}, {32900, false}, {32902, true}, {32795, false}}},
        {"a folder", {"sub"}, {{32902, true}, {32829, false}, {32799, false}, {32795, true}}},
        {"the parent item with a picture", {"..", "a.jpg"}, {{32902, false}, {57634, false}}},
        {"nothing", {}, {{32795, true}, {32805, false}, {32881, true}, {32889, true}}},
    };
    for (const SelectionCase& test : cases) {
        // Select only sets the flags and sends no change notice, so the rules must read the
        // selection at the moment they are asked.
        Select(test.selected);
        for (const Rule& rule : test.rules)
            EXPECT_EQ(Enabled(rule.command), rule.enabled) << test.what << ": " << rule.command;
    }
}

TEST_F(BrowserCommandTableTest, OfflineVolumeKeepsViewingButNotTheCommandsOnFiles)
{
    // A picture of a card that is not in the reader: only its catalogue row is left.
    const std::string key = "987:EOS_DIGITAL:/DCIM/IMG_0001.JPG";
    CThumbnailInfo info;
    info.valid = true;
    // The row is filed under the key, with a.jpg from the disk as the file handed in. The folder
    // browsed next is the key up to its last slash.
    GetCatalogue().AddFile(pics + "a.jpg", key, 1000, &info);
    Browse("987:EOS_DIGITAL:/DCIM/");
    // The item must be in the list before the loop below runs, or nothing would be selected and
    // the commands would be off for the wrong reason.
    ASSERT_TRUE(SpinUntil([&] { return browser->Thumbnails().Find(key) != nullptr; }));
    {
        const auto lock = browser->Thumbnails().Hold();
        for (const auto& item : browser->Thumbnails().ItemsLocked())
            item->m_selected = item->m_path == key;
    }
    ASSERT_TRUE(browser->IsOfflineFolder());
    // 32840, 32799, 32805 and 32873 are all enabled for a single picture on disk, so it is the
    // offline folder that turns them off here.
    for (const Rule& rule : std::vector<Rule>{{32840, false},
                                              {32795, true},
                                              {32805, false},
                                              {32799, false},
                                              {32975, false},
                                              {32902, false},
                                              {32873, false}})
        EXPECT_EQ(Enabled(rule.command), rule.enabled) << rule.command;
}

TEST_F(BrowserCommandTableTest, UpAndOpenWithFollowTheFolderAndTheChosenTool)
{
    EXPECT_TRUE(Enabled(32952)) << "at " << pics;
    Browse("/");
    EXPECT_FALSE(Enabled(32952)) << "at the root";
    Browse(pics);

    // The movie tool chosen from a movie's menu stays while the movie is selected, and lapses
    // once the selection is no longer that one movie.
    Select({"m.avi"});
    browser->SetOpenWithKind(2);
    EXPECT_TRUE(browser->IsCommandEnabled(32873));
    EXPECT_EQ(browser->ToolCommands().OpenWithKind(), 2);
    Select({"m.avi", "n.txt"});
    EXPECT_FALSE(browser->IsCommandEnabled(32873));
    EXPECT_EQ(browser->ToolCommands().OpenWithKind(), 0);
    // Pictures take the external editor.
    Select({"a.jpg"});
    // No tool is chosen this time: selecting the picture alone takes the kind from 0 to 1.
    EXPECT_TRUE(Enabled(32873));
    EXPECT_EQ(browser->ToolCommands().OpenWithKind(), 1);
}

TEST_F(BrowserCommandTableTest, PasteAndClipboardPictureFollowTheClipboard)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("just text");
    // A clipboard change may pass through the window system, so each step waits until the new
    // content can be read back before asking the rules.
    ASSERT_TRUE(SpinUntil([&] { return clipboard->text() == "just text"; }));
    EXPECT_FALSE(Enabled(57637));
    EXPECT_FALSE(browser->IsCommandEnabled(32966));

    auto* files = new QMimeData;
    files->setUrls({QUrl::fromLocalFile(QString::fromStdString(pics + "a.jpg"))});
    // The clipboard takes ownership of the data object, so the test must not delete it.
    clipboard->setMimeData(files);
    ASSERT_TRUE(SpinUntil([&] { return clipboard->mimeData()->hasUrls(); }));
    EXPECT_TRUE(Enabled(57637));
    EXPECT_TRUE(browser->IsCommandEnabled(33028));

    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    clipboard->setImage(picture);
    ASSERT_TRUE(SpinUntil([&] { return clipboard->mimeData()->hasImage(); }));
    EXPECT_TRUE(browser->IsCommandEnabled(32966));
}

TEST_F(BrowserCommandTableTest, AlbumCommandsNeedEntriesAndANamedAlbum)
{
    // The same ids are asked before and after one file is added, so the entry alone accounts for
    // the change.
    const int needEntries[] = {32904, 33001, 33073, 33074, 33008, 33032, 33041, 33044};
    for (const int command : needEntries) EXPECT_FALSE(Enabled(command)) << command;
    EXPECT_FALSE(Enabled(32879)) << "the working album cannot be deleted";
    EXPECT_FALSE(Enabled(32972)) << "no album stored";
    // Commands of the album tools stay enabled: their guard fills an empty album.
    EXPECT_TRUE(Enabled(32905));
    EXPECT_TRUE(Enabled(33052));

    ASSERT_TRUE(browser->AddFileToCurrentAlbum(pics + "a.jpg"));
    for (const int command : needEntries) EXPECT_TRUE(Enabled(command)) << command;
    // Storing an album is enough for 32972, though the working album is still the current one;
    // 32879 changes only once "Trip" is selected.
    ASSERT_TRUE(browser->Albums().Store().Add({AlbumImage{pics + "b.jpg", true}}, "Trip"));
    EXPECT_TRUE(Enabled(32972));
    browser->SelectAlbum("Trip", false);
    EXPECT_TRUE(Enabled(32879));
}

TEST_F(BrowserCommandTableTest, CheckMarksFollowTheState)
{
    // Folders among the items, toggled from its own menu item.
    EXPECT_TRUE(MenuItemState(*browser, 32842).checked);
    ASSERT_TRUE(browsertest::ClickMenuItem(*browser, 32842));
    EXPECT_FALSE(MenuItemState(*browser, 32842).checked);

    // The grid is the current view; its sort order shows on the two sort items.
    EXPECT_TRUE(MenuItemState(*browser, 32923).checked);
    EXPECT_FALSE(MenuItemState(*browser, 59411).checked);
    // Both sort items are clicked in turn, so the test does not rely on the order the browser
    // starts with, and each click must also uncheck the other item.
    ASSERT_TRUE(browsertest::ClickMenuItem(*browser, 33046));
    EXPECT_TRUE(MenuItemState(*browser, 33046).checked);
    EXPECT_FALSE(MenuItemState(*browser, 33045).checked);
    ASSERT_TRUE(browsertest::ClickMenuItem(*browser, 33045));
    EXPECT_TRUE(MenuItemState(*browser, 33045).checked);
    EXPECT_FALSE(MenuItemState(*browser, 33046).checked);

    // A bar's item is checked while the bar is shown.
    const bool shown = !browser->Bar(IDC_BROWSER_EXIF_BAR)->isHidden();
    EXPECT_EQ(MenuItemState(*browser, 33053).checked, shown);
    ASSERT_TRUE(browsertest::ClickMenuItem(*browser, 33053));
    EXPECT_EQ(MenuItemState(*browser, 33053).checked, !shown);

    // The clipboard watch, as the settings switch it.
    EXPECT_EQ(browser->GetCommandCheck(32967), 0);
    // Writing the setting is followed by OnOptionsChanged, which tells the browser to take it up.
    app.WriteProfileBool("Image Browser", "Watch clipboard", true);
    browser->OnOptionsChanged();
    EXPECT_EQ(browser->GetCommandCheck(32967), 1);
    // -1 means the command has no check mark at all, unlike the 0 of a switch that is off.
    EXPECT_EQ(browser->GetCommandCheck(32805), -1);
}

}  // namespace
