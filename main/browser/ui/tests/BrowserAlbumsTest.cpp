// The browser's current album as the user meets it: the album file read at start and written
// when albums changed, the album commands chosen from the browser's menu with their questions
// answered, the guard of the batch commands, and the keys of the album window.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/PathRules.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/browser/ui/AlbumCtrl.h"
#include "main/browser/ui/AlbumWnd.h"
#include "main/browser/ui/BrowserAlbums.h"
#include "main/browser/ui/BrowserCommandTable.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageBrowserBars.h"
#include "main/browser/ui/ImageView.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/catalogue/AlbumStore.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/SelectAlbumDlg.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/SampleClips.h"
#include "testsupport/SaverTestUtil.h"
#include "testsupport/UserInput.h"
#include "testsupport/WindowCloser.h"

namespace fs = std::filesystem;

namespace {

using testsupport::SpinUntil;

using Albums = std::map<std::string, std::vector<std::string>>;

// The state of the command's item as its menu shows it when it opens.
QAction* MenuItem(CImageBrowser* browser, int command)
{
    QMenu* holder = nullptr;
    QAction* item = browser->BrowserMenu()
                        ? FindMenuCommand(browser->BrowserMenu(), command, &holder)
                        : nullptr;
    if (item) emit holder->aboutToShow();
    return item;
}

// Chooses the command in the browser's menu as the user does; false when it is missing or
// disabled.
bool Choose(CImageBrowser* browser, int command)
{
    QAction* item = MenuItem(browser, command);
    if (!item || !item->isEnabled()) return false;
    item->trigger();
    return true;
}

std::vector<std::string> Paths(const AlbumImageList* list)
{
    std::vector<std::string> paths;
    if (list)
        for (const AlbumImage& entry : *list) paths.push_back(entry.path);
    return paths;
}

void WriteAlbumFile(const Albums& albums)
{
    CAlbumStore store;
    for (const auto& [title, paths] : albums) {
        AlbumImageList list;
        for (const std::string& path : paths) list.push_back({path, true});
        // Exactly as given: a file may hold titles that differ only in case.
        ASSERT_TRUE(store.AddExact(list, title));
    }
    ASSERT_TRUE(store.Save(GetAlbumsFilePath()));
}

Albums ReadAlbumFile()
{
    CAlbumStore store;
    Albums albums;
    if (!store.Load(GetAlbumsFilePath())) return albums;
    for (const auto& [title, list] : store.Albums()) albums[title] = Paths(&list);
    return albums;
}

// An independent reader: xmllint's answer for an XPath over the album file.
std::string Xpath(const std::string& expression)
{
    QProcess lint;
    lint.start("xmllint", {"--xpath", QString::fromStdString(expression),
                           QString::fromStdString(GetAlbumsFilePath())});
    lint.waitForFinished();
    return lint.readAllStandardOutput().trimmed().toStdString();
}

ino_t Inode(const std::string& path)
{
    struct stat status
    {
    };
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

class BrowserAlbumsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        root = fs::temp_directory_path().string() + "/lumbra-browser-albums-" +
               std::to_string(::getpid()) + "/";
        fs::remove_all(root);
        fs::create_directories(root + "pictures");
        app.WriteProfileStdString("Image Browser", "Thumbnail Database", root + "lumbra.db");
        SetCachingThumbnails(true, false);
        GetAppLinks() = AppLinks();
        ClumMessageBox::ForgetAllAnswers();
        fs::remove(GetAlbumsFilePath());
    }
    void TearDown() override
    {
        CloseImageBrowser();
        SetAlbumFolderPicker({});
        GetAppLinks() = AppLinks();
        ClumMessageBox::ForgetAllAnswers();
        fs::remove(GetAlbumsFilePath());
        fs::remove_all(root);
    }

    std::string Picture(const std::string& name)
    {
        return savertest::SaveSmallJpeg(root + "pictures/" + name);
    }

    // The browser as OpenImageBrowser shows it, at the pictures folder.
    CImageBrowser* Browser()
    {
        CImageBrowser* browser = browsertest::ShownBrowser();
        browser->BrowseFolder(root + "pictures", false, "");
        return browser;
    }

    // Selects exactly the items of these paths in the grid.
    static void Select(CImageBrowser* browser, const std::set<std::string>& paths)
    {
        {
            auto lock = browser->Thumbnails().Hold();
            for (auto& item : browser->Thumbnails().ItemsLocked())
                item->m_selected = paths.count(item->m_path) > 0;
        }
        browser->OnSelectionChanged();
    }

    // Selects exactly these entries in the album window.
    static void SelectInAlbumWindow(CImageBrowser* browser, const std::set<std::string>& paths)
    {
        CAlbumCtrl* list = browser->Albums().AlbumWnd()->List();
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setSelected(paths.count(list->ItemPath(i)) > 0);
    }

    // Fills the current album through the menu from these selected pictures.
    static void AddToAlbum(CImageBrowser* browser, const std::vector<std::string>& paths)
    {
        Select(browser, std::set<std::string>(paths.begin(), paths.end()));
        ASSERT_TRUE(Choose(browser, ID_ALBUM_ADD_SELECTION));
    }

    // Answers every message box with button (and the check box as given) and notes the texts.
    MessageBoxResponder Answer(int button, bool checked = false)
    {
        return [this, button, checked](const MessageBoxRequest& request) {
            asked.push_back(request.text);
            return MessageBoxResponse{button, checked};
        };
    }

    CqvApp app;
    testsupport::EnglishTexts english;
    std::string root;
    std::vector<std::string> asked;
};

}  // namespace

TEST_F(BrowserAlbumsTest, StartPicksTheCurrentAlbumFromSettingAndFile)
{
    const std::string a = Picture("a.jpg");
    const std::string b = Picture("b.jpg");
    struct Case
    {
        const char* name;
        Albums file;
        std::string setting;
        std::string current;
        std::vector<std::string> entries;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"saved title present",
         {{"Holidays", {a}}, {"Garden", {}}},
         "holidays",
         "holidays",
         {a},
         {"Garden", "Holidays"}},
        {"saved title gone", {{"Holidays", {a}}}, "Gone", WorkspaceAlbumName, {}, {"Holidays"}},
        // The working album left in the file wins over the setting and leaves the store.
        {"file holds the working album",
         {{"Holidays", {a}}, {WorkspaceAlbumName, {b, a}}},
         "Holidays",
         WorkspaceAlbumName,
         {b, a},
         {"Holidays"}},
        {"no file", {}, "Holidays", WorkspaceAlbumName, {}, {}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        fs::remove(GetAlbumsFilePath());
        if (!each.file.empty()) WriteAlbumFile(each.file);
        app.WriteProfileStdString("Image Browser", "Current Album", each.setting);
        CImageBrowser* browser = Browser();
        EXPECT_EQ(browser->Albums().CurrentAlbumTitle(), each.current);
        EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()), each.entries);
        EXPECT_EQ(browser->GetAlbumTitles(), each.titles);
        // The album window shows the entries, the album list the stored titles.
        EXPECT_EQ(browser->Albums().AlbumWnd()->List()->count(), int(each.entries.size()));
        ASSERT_EQ(browser->Albums().AlbumList()->count(), int(each.titles.size()));
        const QList<QListWidgetItem*> chosen = browser->Albums().AlbumList()->selectedItems();
        if (each.current == WorkspaceAlbumName)
            EXPECT_TRUE(chosen.isEmpty());
        else
            EXPECT_TRUE(chosen.size() == 1 && chosen[0]->text() == "Holidays");
        // Every album picker of the process offers the browser's albums, and makes new ones
        // in its store.
        ASSERT_NE(GetAlbumSource(), nullptr);
        EXPECT_EQ(GetAlbumSource()->AlbumNames(), each.titles);
        EXPECT_FALSE(GetAlbumSource()->CreateAlbum(WorkspaceAlbumName));
        EXPECT_TRUE(GetAlbumSource()->CreateAlbum("New"));
        EXPECT_TRUE(browser->HasAlbum("new"));
        EXPECT_EQ(browser->Albums().AlbumList()->findItems("New", Qt::MatchExactly).size(), 1);
        CloseImageBrowser();
        EXPECT_EQ(GetAlbumSource(), nullptr);
    }

    // A click on a title in the album list makes that album current.
    WriteAlbumFile({{"Holidays", {a}}, {"Garden", {b}}});
    CImageBrowser* browser = Browser();
    browser->Bar(IDC_BROWSER_ALBUM_LIST_BAR)->show();
    QListWidget* list = browser->Albums().AlbumList();
    const QList<QListWidgetItem*> garden = list->findItems("Garden", Qt::MatchExactly);
    ASSERT_EQ(garden.size(), 1);
    ASSERT_TRUE(SpinUntil([&] { return list->isVisible(); }));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(garden[0]).center());
    EXPECT_EQ(browser->Albums().CurrentAlbumTitle(), "Garden");
    EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()), std::vector<std::string>{b});
    EXPECT_EQ(browser->Albums().AlbumWnd()->List()->count(), 1);
}

TEST_F(BrowserAlbumsTest, AlbumsAreWrittenOnlyWhenChangedWithTheWorkingAlbumOnlyWhileCurrent)
{
    REQUIRE_TOOL("xmllint");
    const std::string a = Picture("a.jpg");
    const std::string b = Picture("b.jpg");
    const std::string file = GetAlbumsFilePath();
    CImageBrowser* browser = Browser();

    // The periodic save runs every five seconds.
    auto* timer = browser->findChild<QTimer*>(QString::number(kAlbumSaveTimerId));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), kAlbumSaveMilliseconds);
    EXPECT_TRUE(timer->isActive());

    // Nothing changed, an empty working album: nothing is written.
    browser->Albums().SaveAlbumsIfChanged();
    EXPECT_FALSE(fs::exists(file));

    // A working album with entries is written under its title.
    AddToAlbum(browser, {a, b});
    browser->Albums().SaveAlbumsIfChanged();
    EXPECT_EQ(Xpath("//Album[@Title='__workspace__']/Image/text()"), a + "\n" + b);
    EXPECT_EQ(browser->GetAlbumTitles(), std::vector<std::string>());
    // Unchanged: the file is not written again (a write replaces it by a new file).
    const ino_t first = Inode(file);
    browser->Albums().SaveAlbumsIfChanged();
    EXPECT_EQ(Inode(file), first);

    // Saved under a name, the working album is no longer current and leaves the file.
    {
        ModalDialogDriver driver({[](QWidget* window) {
            auto* prompt = qobject_cast<QInputDialog*>(window);
            if (!prompt) return false;
            EXPECT_EQ(prompt->windowTitle(), ResText(IDS_ALBUM_NAME_PROMPT));
            prompt->setTextValue("Trip");
            QMetaObject::invokeMethod(prompt, "accept", Qt::QueuedConnection);
            return true;
        }});
        ASSERT_TRUE(Choose(browser, ID_ALBUM_SAVE_AS));
        EXPECT_EQ(driver.Done(), 1u);
    }
    EXPECT_EQ(browser->Albums().CurrentAlbumTitle(), "Trip");
    EXPECT_EQ(browser->Bar(IDC_BROWSER_ALBUM_BAR)->windowTitle(),
              ResText(IDS_BROWSER_ALBUM_BAR) + " - Trip");
    browser->Albums().SaveAlbumsIfChanged();
    EXPECT_EQ(ReadAlbumFile(), (Albums{{"Trip", {a, b}}}));
    EXPECT_EQ(Xpath("count(//Album[@Title='__workspace__'])"), "0");

    // Closing stops the periodic save and writes what changed; the next opening restarts it.
    AddToAlbum(browser, {a});  // already there: no change
    ASSERT_TRUE(Choose(browser, ID_ALBUM_NEW));
    AddToAlbum(browser, {b});
    browser->OnClose();
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(ReadAlbumFile(), (Albums{{"Trip", {a, b}}, {WorkspaceAlbumName, {b}}}));
    bool activeWhenShown = false;
    QTimer::singleShot(0, [&] {
        activeWhenShown = timer->isActive();
        browser->close();
    });
    OpenImageBrowser(root + "pictures", "");
    EXPECT_TRUE(activeWhenShown);

    // The destructor writes too.
    {
        ScopedMessageBoxResponder yes(Answer(IDNO));
        ASSERT_TRUE(Choose(browser, ID_ALBUM_NEW));
    }
    CloseImageBrowser();
    EXPECT_EQ(ReadAlbumFile(), (Albums{{"Trip", {a, b}}}));
}

TEST_F(BrowserAlbumsTest, AnAlbumFileThatCannotBeReadIsKeptAside)
{
    const std::string file = GetAlbumsFilePath();
    const std::string broken = "<?xml version=\"1.0\"?><Albums><Album Title=\"x\"><Image>/a.j";
    std::ofstream(file, std::ios::binary) << broken;
    const std::string a = Picture("a.jpg");
    ScopedMessageBoxResponder ok(Answer(IDOK));
    CImageBrowser* browser = Browser();
    ASSERT_TRUE(SpinUntil([&] { return !asked.empty(); }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], FormatResString(IDS_ALBUM_FILE_SET_ASIDE, file, file + ".unreadable-1"));
    std::ifstream aside(file + ".unreadable-1", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), broken);
    EXPECT_EQ(browser->Albums().CurrentAlbumTitle(), WorkspaceAlbumName);

    // The next save writes a new file beside the kept one.
    AddToAlbum(browser, {a});
    browser->Albums().SaveAlbumsIfChanged();
    EXPECT_EQ(ReadAlbumFile(), (Albums{{WorkspaceAlbumName, {a}}}));
    EXPECT_TRUE(fs::exists(file + ".unreadable-1"));
    fs::remove(file + ".unreadable-1");
}

// An album file kept as a link (a dotfile) that cannot be read is kept aside where it lies, and
// the link stays to name the file the next save makes there.
TEST_F(BrowserAlbumsTest, AnAlbumFileKeptAsALinkThatCannotBeReadIsKeptAsideWhereItLies)
{
    const std::string file = GetAlbumsFilePath();
    const std::string dotfiles = fs::path(file).parent_path().parent_path() / "dotfiles-albums";
    fs::create_directories(dotfiles);
    const std::string dotfile = dotfiles + "/albums.xml";
    const std::string broken = "<?xml version=\"1.0\"?><Albums><Album Title=\"x\"><Image>/a.j";
    std::ofstream(dotfile, std::ios::binary) << broken;
    fs::remove(file);
    fs::create_symlink(dotfile, file);
    const std::string a = Picture("a.jpg");
    ScopedMessageBoxResponder ok(Answer(IDOK));
    CImageBrowser* browser = Browser();
    ASSERT_TRUE(SpinUntil([&] { return !asked.empty(); }));
    EXPECT_EQ(asked, std::vector<std::string>{FormatResString(IDS_ALBUM_FILE_SET_ASIDE, file,
                                                              dotfile + ".unreadable-1")});
    std::ifstream aside(dotfile + ".unreadable-1", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(aside), {}), broken);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));

    AddToAlbum(browser, {a});
    browser->Albums().SaveAlbumsIfChanged();
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(file)));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dotfile)));
    EXPECT_EQ(ReadAlbumFile(), (Albums{{WorkspaceAlbumName, {a}}}));
    CloseImageBrowser();
    fs::remove(file);
    fs::remove_all(dotfiles);
}

// Something at the album file's place that cannot be read (here a folder) may hold the user's
// albums: it is left as it is, nothing is written over it while lumbra runs, and the user is
// told once.
TEST_F(BrowserAlbumsTest, AnAlbumFileThatIsThereButCannotBeReadIsLeftAloneAndNotSavedOver)
{
    const std::string file = GetAlbumsFilePath();
    fs::create_directories(file);
    std::ofstream(file + "/inside") << "kept";
    const std::string a = Picture("a.jpg");
    ScopedMessageBoxResponder ok(Answer(IDOK));
    CImageBrowser* browser = Browser();
    ASSERT_TRUE(SpinUntil([&] { return !asked.empty(); }));
    EXPECT_EQ(asked, std::vector<std::string>{FormatResString(IDS_ALBUM_FILE_READ_ERROR, file)});
    EXPECT_EQ(browser->Albums().CurrentAlbumTitle(), WorkspaceAlbumName);

    // Changes are kept in memory only, and told no second time.
    AddToAlbum(browser, {a});
    browser->Albums().SaveAlbumsIfChanged();
    QTest::qWait(50);
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()), std::vector<std::string>{a});
    CloseImageBrowser();
    EXPECT_TRUE(fs::is_directory(file));
    std::ifstream inside(file + "/inside");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(inside), {}), "kept");
    EXPECT_FALSE(fs::exists(file + ".unreadable-1"));
    fs::remove_all(file);
}

// Only the album of exactly the working album's title is the working album: one titled in
// another case (from an older file) is a normal album of the user, shown, opened and kept.
TEST_F(BrowserAlbumsTest, AnAlbumTitledLikeTheWorkingAlbumInAnotherCaseIsANormalAlbum)
{
    REQUIRE_TOOL("xmllint");
    const std::string a = Picture("a.jpg");
    const std::string b = Picture("b.jpg");
    const std::string c = Picture("c.jpg");
    WriteAlbumFile({{"__Workspace__", {a}}, {WorkspaceAlbumName, {b}}});
    CImageBrowser* browser = Browser();
    EXPECT_EQ(browser->Albums().CurrentAlbumTitle(), WorkspaceAlbumName);
    EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()), std::vector<std::string>{b});
    EXPECT_EQ(browser->GetAlbumTitles(), std::vector<std::string>{"__Workspace__"});
    ASSERT_EQ(browser->Albums().AlbumList()->count(), 1);
    EXPECT_EQ(browser->Albums().AlbumList()->item(0)->text(), "__Workspace__");

    // Saving the working album leaves the other one as it is.
    AddToAlbum(browser, {c});
    browser->Albums().SaveAlbumsIfChanged();
    EXPECT_EQ(ReadAlbumFile(), (Albums{{"__Workspace__", {a}}, {WorkspaceAlbumName, {b, c}}}));
    EXPECT_EQ(Xpath("count(//Album)"), "2");

    // Chosen in the album list, it opens as itself.
    browser->SelectAlbum("__Workspace__", true);
    EXPECT_EQ(browser->Albums().CurrentAlbumTitle(), "__Workspace__");
    EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()), std::vector<std::string>{a});
    EXPECT_EQ(browser->Albums().AlbumWnd()->List()->count(), 1);
    browser->Albums().SaveAlbumsIfChanged();
    EXPECT_EQ(ReadAlbumFile(), (Albums{{"__Workspace__", {a}}}));
    CloseImageBrowser();
    EXPECT_EQ(ReadAlbumFile(), (Albums{{"__Workspace__", {a}}}));
}

TEST_F(BrowserAlbumsTest, AFailedSaveKeepsTheOldFileAndTellsOnce)
{
    const std::string a = Picture("a.jpg");
    const std::string b = Picture("b.jpg");
    WriteAlbumFile({{"Trip", {a}}});
    const std::string file = GetAlbumsFilePath();
    std::ifstream before(file, std::ios::binary);
    const std::string old(std::istreambuf_iterator<char>(before), {});
    app.WriteProfileStdString("Image Browser", "Current Album", "Trip");
    CImageBrowser* browser = Browser();
    AddToAlbum(browser, {b});
    ScopedMessageBoxResponder ok(Answer(IDOK));
    // The album's thumbnails are in the catalogue before the disk fills: its failed writes
    // would be told as well.
    QElapsedTimer clock;
    clock.start();
    while (browser->Albums().IsAlbumRefreshRunning() && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_FALSE(browser->Albums().IsAlbumRefreshRunning());
    {
        // A full disk: the album file cannot grow.
        testsupport::FileSizeLimit full(old.size());
        browser->Albums().SaveAlbumsIfChanged();
        browser->Albums().SaveAlbumsIfChanged();
    }
    QTest::qWait(50);
    // Told once, with the file and the system's cause.
    EXPECT_EQ(asked, std::vector<std::string>{
                         FormatResString(IDS_ALBUM_SAVE_FAILED, file, std::strerror(EFBIG))});
    std::ifstream after(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(after), {}), old);
    // The albums were kept and go out with the next save.
    browser->Albums().SaveAlbumsIfChanged();
    EXPECT_EQ(ReadAlbumFile(), (Albums{{"Trip", {a, b}}}));
}

TEST_F(BrowserAlbumsTest, AddToAlbumTakesEachPictureOnceAtItsPlace)
{
    const std::string a = Picture("a.jpg");
    const std::string b = Picture("b.jpg");
    const std::string c = Picture("c.jpg");
    const std::string d = Picture("d.jpg");
    const std::string e = Picture("e.jpg");
    const std::string text = root + "pictures/notes.txt";
    std::ofstream(text) << "no picture";
    CImageBrowser* browser = Browser();
    AddToAlbum(browser, {a, b, c});
    ASSERT_EQ(Paths(browser->Albums().CurrentAlbum()), (std::vector<std::string>{a, b, c}));

    struct Case
    {
        const char* name;
        std::string path;
        int position;
        bool after;
        bool taken;
        std::vector<std::string> album;
    };
    // File names are case-sensitive: a name that differs only in case is another picture.
    const std::string upper = Picture("A.JPG");
    const Case cases[] = {
        {"the same path again", a, -1, false, false, {a, b, c}},
        {"same name in other case", upper, -1, false, true, {a, b, c, upper}},
        {"a text file", text, -1, false, false, {a, b, c, upper}},
        {"after an entry", d, 2, true, true, {a, b, c, d, upper}},
        {"before an entry", e, 1, false, true, {a, e, b, c, d, upper}},
        {"a position beyond the album", Picture("f.jpg"), 6, false, false, {a, e, b, c, d, upper}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(browser->Albums().AddToAlbum(nullptr, each.path, each.position, each.after),
                  each.taken);
        EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()), each.album);
        // The album window follows the album's order.
        std::vector<std::string> shown;
        for (int i = 0; i < browser->Albums().AlbumWnd()->List()->count(); ++i)
            shown.push_back(browser->Albums().AlbumWnd()->List()->ItemPath(i));
        EXPECT_EQ(shown, each.album);
    }
    EXPECT_TRUE(browser->IsInCurrentAlbum(upper));
    EXPECT_FALSE(browser->IsInCurrentAlbum(root + "pictures/B.JPG"));

    // Removing one of the two removes exactly that one, from the album and its window.
    browser->RemoveFromAlbum({upper});
    EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()), (std::vector<std::string>{a, e, b, c, d}));
    EXPECT_EQ(browser->Albums().AlbumWnd()->List()->FindItem(upper), -1);
    EXPECT_GE(browser->Albums().AlbumWnd()->List()->FindItem(a), 0);
    // The list's order written back keeps both names of one letter apart.
    browser->Albums().AddToAlbum(nullptr, upper, -1);
    browser->SetAlbumFiles({upper, a, upper, e, b, c, d});
    EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()),
              (std::vector<std::string>{upper, a, e, b, c, d}));
}

TEST_F(BrowserAlbumsTest, SaveAsOverAnExistingNameAsksAndNoKeepsBoth)
{
    const std::string a = Picture("a.jpg");
    const std::string b = Picture("b.jpg");
    WriteAlbumFile({{"Trip", {a}}});
    CImageBrowser* browser = Browser();
    AddToAlbum(browser, {b});
    auto typeName = [](QWidget* window) {
        auto* prompt = qobject_cast<QInputDialog*>(window);
        if (!prompt) return false;
        prompt->setTextValue("trip");
        QMetaObject::invokeMethod(prompt, "accept", Qt::QueuedConnection);
        return true;
    };
    {
        ScopedMessageBoxResponder no(Answer(IDNO));
        ModalDialogDriver driver({typeName});
        ASSERT_TRUE(Choose(browser, ID_ALBUM_SAVE_AS));
        EXPECT_EQ(asked, (std::vector<std::string>{LoadResString(IDS_ALBUM_REPLACE_EXISTING)}));
    }
    EXPECT_EQ(browser->Albums().CurrentAlbumTitle(), WorkspaceAlbumName);
    EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()), std::vector<std::string>{b});
    const AlbumImageList* trip = nullptr;
    ASSERT_TRUE(browser->Albums().Store().Lookup("Trip", trip));
    EXPECT_EQ(Paths(trip), std::vector<std::string>{a});

    // Yes replaces it; the same question is never remembered.
    asked.clear();
    {
        ScopedMessageBoxResponder yes(Answer(IDYES, true));
        ModalDialogDriver driver({typeName});
        ASSERT_TRUE(Choose(browser, ID_ALBUM_SAVE_AS));
    }
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(ClumMessageBox::GetRememberedAnswer(5270), 0);
    EXPECT_EQ(browser->GetAlbumTitles(), std::vector<std::string>{"trip"});
    EXPECT_EQ(browser->Albums().CurrentAlbumTitle(), "trip");
    EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()), std::vector<std::string>{b});
}

TEST_F(BrowserAlbumsTest, DeletingTheCurrentNamedAlbumMakesTheWorkingAlbumCurrentWithoutAsking)
{
    const std::string a = Picture("a.jpg");
    WriteAlbumFile({{"Trip", {a}}, {"Other", {}}});
    app.WriteProfileStdString("Image Browser", "Current Album", "Trip");
    CImageBrowser* browser = Browser();
    ASSERT_EQ(browser->Albums().CurrentAlbumTitle(), "Trip");
    ScopedMessageBoxResponder yes(Answer(IDYES));
    ASSERT_TRUE(Choose(browser, ID_ALBUM_DELETE_ALBUM));
    // Only the deletion was asked, not whether to save the working album.
    EXPECT_EQ(asked, (std::vector<std::string>{
                         FormatResString(IDS_ALBUM_DELETE_QUESTION, std::string("Trip"))}));
    EXPECT_EQ(browser->Albums().CurrentAlbumTitle(), WorkspaceAlbumName);
    EXPECT_TRUE(browser->Albums().IsAlbumEmpty());
    EXPECT_FALSE(browser->IsInCurrentAlbum(a));
    EXPECT_EQ(browser->GetAlbumTitles(), std::vector<std::string>{"Other"});
    EXPECT_EQ(browser->Albums().AlbumList()->count(), 1);
    EXPECT_EQ(browser->Albums().AlbumWnd()->List()->count(), 0);
    // The working album cannot be deleted.
    EXPECT_FALSE(Choose(browser, ID_ALBUM_DELETE_ALBUM));
}

TEST_F(BrowserAlbumsTest, OpeningAnAlbumAsksToSaveTheWorkingAlbumAndCancelKeepsAll)
{
    const std::string a = Picture("a.jpg");
    const std::string b = Picture("b.jpg");
    WriteAlbumFile({{"Trip", {a}}});
    CImageBrowser* browser = Browser();
    AddToAlbum(browser, {b});
    int pickers = 0;
    auto pickTrip = [&pickers](QWidget* window) {
        auto* dialog = qobject_cast<CSelectAlbumDlg*>(window);
        if (!dialog) return false;
        ++pickers;
        QListWidget* list = dialog->ListInUse();
        for (int i = 0; i < list->count(); ++i) list->item(i)->setSelected(true);
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        return true;
    };
    {
        // Cancel, even remembered, keeps everything and asks again next time.
        ScopedMessageBoxResponder cancel(Answer(IDCANCEL, true));
        ModalDialogDriver driver({pickTrip});
        ASSERT_TRUE(Choose(browser, ID_ALBUM_OPEN));
        ASSERT_TRUE(Choose(browser, ID_ALBUM_OPEN));
        QTest::qWait(50);
    }
    EXPECT_EQ(asked, std::vector<std::string>(2, LoadResString(IDS_ALBUM_SAVE_WORKSPACE)));
    EXPECT_EQ(pickers, 0);
    EXPECT_EQ(browser->Albums().CurrentAlbumTitle(), WorkspaceAlbumName);
    EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()), std::vector<std::string>{b});

    // No: the album is chosen and shown.
    {
        ScopedMessageBoxResponder no(Answer(IDNO));
        ModalDialogDriver driver({pickTrip});
        ASSERT_TRUE(Choose(browser, ID_ALBUM_OPEN));
    }
    EXPECT_EQ(pickers, 1);
    EXPECT_EQ(browser->Albums().CurrentAlbumTitle(), "Trip");
    EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()), std::vector<std::string>{a});
    EXPECT_EQ(browser->Albums().AlbumWnd()->List()->ItemPath(0), a);
    EXPECT_TRUE(browser->IsInCurrentAlbum(a));
    EXPECT_FALSE(browser->IsInCurrentAlbum(b));
}

TEST_F(BrowserAlbumsTest, MovedFilesLeaveTheAlbumAndOneThatFailedStays)
{
    const std::string a = Picture("a.jpg");
    const std::string b = Picture("b.jpg");
    const std::string c = Picture("c.jpg");
    const std::string target = root + "target/";
    // A folder of the second picture's name makes its move fail.
    fs::create_directories(target + "b.jpg");
    // Entries the album file may hold that no move may touch: a relative path and a folder.
    fs::create_directories(root + "pictures/folder.jpg");
    WriteAlbumFile({{"Trip", {a, b, c, "pictures/x.jpg", root + "pictures/folder.jpg"}}});
    app.WriteProfileStdString("Image Browser", "Current Album", "Trip");
    CImageBrowser* browser = Browser();
    ASSERT_EQ(browser->Albums().CurrentAlbum()->size(), 5u);
    SetAlbumFolderPicker([&](std::string& folder, QWidget*) {
        folder = target;
        return true;
    });

    ScopedMessageBoxResponder yes(Answer(IDYES));
    WindowCloser closer([](QWidget* window) { return window->windowTitle().toStdString(); });
    ASSERT_TRUE(Choose(browser, ID_ALBUM_MOVE_FILES));
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[0], LoadResString(IDS_ALBUM_MOVE_FILES));
    EXPECT_NE(asked[1].find("pictures/x.jpg"), std::string::npos) << asked[1];
    // The failure was shown.
    EXPECT_EQ(closer.Seen(), std::vector<std::string>{"Moving"});
    EXPECT_TRUE(fs::exists(target + "a.jpg"));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    EXPECT_TRUE(fs::is_directory(root + "pictures/folder.jpg"));
    EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()),
              (std::vector<std::string>{b, c, "pictures/x.jpg", root + "pictures/folder.jpg"}));
    EXPECT_EQ(browser->Albums().CurrentAlbumTitle(), "Trip");
}

TEST_F(BrowserAlbumsTest, DeletingTheFilesEmptiesANamedAlbumIntoTheTrash)
{
    const std::string a = Picture("a.jpg");
    const std::string b = Picture("b.jpg");
    WriteAlbumFile({{"Trip", {a, b}}});
    app.WriteProfileStdString("Image Browser", "Current Album", "Trip");
    CImageBrowser* browser = Browser();
    {
        ScopedMessageBoxResponder no(Answer(IDNO));
        ASSERT_TRUE(Choose(browser, ID_ALBUM_DELETE_FILES));
    }
    EXPECT_TRUE(fs::exists(a) && fs::exists(b));
    EXPECT_EQ(browser->Albums().CurrentAlbum()->size(), 2u);

    ScopedMessageBoxResponder yes(Answer(IDYES));
    ASSERT_TRUE(Choose(browser, ID_ALBUM_DELETE_FILES));
    EXPECT_FALSE(fs::exists(a) || fs::exists(b));
    const std::string trash = std::string(getenv("XDG_DATA_HOME")) + "/Trash/files/";
    EXPECT_TRUE(fs::exists(trash + "a.jpg") && fs::exists(trash + "b.jpg"));
    // The emptied named album is gone; the working album is current.
    EXPECT_EQ(browser->Albums().CurrentAlbumTitle(), WorkspaceAlbumName);
    EXPECT_TRUE(browser->Albums().IsAlbumEmpty());
    EXPECT_TRUE(browser->GetAlbumTitles().empty());
}

TEST_F(BrowserAlbumsTest, TheBatchGuardFillsTheAlbumFromPicturesForOneCommand)
{
    const std::string a = Picture("a.jpg");
    const std::string b = Picture("b.jpg");
    const std::string c = Picture("c.jpg");
    REQUIRE_TOOL("ffmpeg");
    const std::string movie = root + "pictures/clip.avi";
    ASSERT_TRUE(testsupport::MakeTestPatternClip(movie, 64, 48, 1));
    fs::create_directories(root + "pictures/sub");
    CImageBrowser* browser = Browser();
    browser->RefreshView();

    struct Case
    {
        const char* name;
        std::set<std::string> selection;
        std::string message;
        bool ok;
    };
    const Case cases[] = {
        {"three pictures", {a, b, c}, LoadResString(IDS_ALBUM_USE_SELECTION), true},
        {"a folder among them",
         {a, root + "pictures/sub"},
         LoadResString(IDS_ALBUM_EMPTY_NO_SELECTION),
         false},
        {"a movie among them", {a, movie}, LoadResString(IDS_ALBUM_EMPTY_NO_SELECTION), false},
        {"nothing", {}, LoadResString(IDS_ALBUM_EMPTY_NO_SELECTION), false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        asked.clear();
        Select(browser, each.selection);
        ScopedMessageBoxResponder yes(Answer(IDYES));
        {
            CCheckAlbum guard(browser->Albums());
            EXPECT_EQ(asked, std::vector<std::string>{each.message});
            EXPECT_EQ(guard.IsOk(), each.ok);
            if (each.ok)
                EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()),
                          (std::vector<std::string>{a, b, c}));
            else
                EXPECT_TRUE(browser->Albums().IsAlbumEmpty());
        }
        EXPECT_TRUE(browser->Albums().IsAlbumEmpty());
        EXPECT_EQ(browser->Albums().AlbumWnd()->List()->count(), 0);
    }

    // No leaves the album empty and the command off; an album with entries asks nothing.
    Select(browser, {a});
    {
        ScopedMessageBoxResponder no(Answer(IDNO));
        CCheckAlbum guard(browser->Albums());
        EXPECT_FALSE(guard.IsOk());
        EXPECT_TRUE(browser->Albums().IsAlbumEmpty());
    }
    AddToAlbum(browser, {b});
    asked.clear();
    {
        ScopedMessageBoxResponder no(Answer(IDNO));
        CCheckAlbum guard(browser->Albums());
        EXPECT_TRUE(guard.IsOk());
        EXPECT_TRUE(asked.empty());
    }
    EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()), std::vector<std::string>{b});
}

TEST_F(BrowserAlbumsTest, AlbumCommandsAreEnabledByTheirRules)
{
    const std::string a = Picture("a.jpg");
    const std::string b = Picture("b.jpg");
    fs::create_directories(root + "pictures/sub");
    WriteAlbumFile({{"Trip", {}}});
    CImageBrowser* browser = Browser();
    browser->RefreshView();

    struct State
    {
        const char* name;
        std::function<void()> prepare;
        std::set<int> enabled;
    };
    const std::vector<int> commands = {
        ID_ALBUM_ADD_SELECTION,
        ID_ALBUM_ADD_TO_CHOSEN,
        ID_ALBUM_REMOVE_SELECTION,
        ID_ALBUM_REMOVE_WINDOW_SELECTION,
        ID_ALBUM_EMPTY,
        ID_ALBUM_OPEN,
        ID_ALBUM_SAVE_AS,
        ID_ALBUM_NEW,
        ID_ALBUM_DELETE_ALBUM,
        ID_ALBUM_DELETE_ALBUMS,
        ID_ALBUM_COPY_FILES,
        ID_ALBUM_MOVE_FILES,
        ID_ALBUM_DELETE_FILES,
        ID_ALBUM_COMMENT,
        ID_ALBUM_SORT_NAME,
        ID_ALBUM_SORT_DATE_DESCENDING,
        ID_ALBUM_SELECT_ALL,
        ID_ALBUM_TOGGLE_VIEW,
        ID_FIND_PICTURES,
    };
    const std::set<int> always = {ID_ALBUM_SAVE_AS, ID_ALBUM_NEW,  ID_ALBUM_TOGGLE_VIEW,
                                  ID_FIND_PICTURES, ID_ALBUM_OPEN, ID_ALBUM_DELETE_ALBUMS};
    const std::set<int> withEntries = {
        ID_ALBUM_EMPTY,   ID_ALBUM_COPY_FILES, ID_ALBUM_MOVE_FILES,           ID_ALBUM_DELETE_FILES,
        ID_ALBUM_COMMENT, ID_ALBUM_SORT_NAME,  ID_ALBUM_SORT_DATE_DESCENDING, ID_ALBUM_SELECT_ALL};
    auto with = [](std::set<int> set, const std::set<int>& more) {
        set.insert(more.begin(), more.end());
        return set;
    };
    const State states[] = {
        {"nothing selected, empty working album", [&] { Select(browser, {}); }, always},
        {"a picture selected", [&] { Select(browser, {a}); },
         with(always, {ID_ALBUM_ADD_SELECTION, ID_ALBUM_ADD_TO_CHOSEN})},
        {"a folder selected", [&] { Select(browser, {root + "pictures/sub"}); },
         with(always, {ID_ALBUM_ADD_SELECTION, ID_ALBUM_ADD_TO_CHOSEN, ID_ALBUM_REMOVE_SELECTION})},
        {"the parent item with a picture",
         [&] {
             Select(browser, {a});
             auto lock = browser->Thumbnails().Hold();
             for (auto& item : browser->Thumbnails().ItemsLocked())
                 if (item->IsParentItem()) item->m_selected = true;
         },
         always},
        {"an album member selected",
         [&] {
             AddToAlbum(browser, {a});
             Select(browser, {a});
         },
         with(with(always, withEntries),
              {ID_ALBUM_ADD_SELECTION, ID_ALBUM_ADD_TO_CHOSEN, ID_ALBUM_REMOVE_SELECTION})},
        {"an entry selected in the album window",
         [&] {
             Select(browser, {b});
             SelectInAlbumWindow(browser, {a});
         },
         with(with(always, withEntries),
              {ID_ALBUM_ADD_SELECTION, ID_ALBUM_ADD_TO_CHOSEN, ID_ALBUM_REMOVE_WINDOW_SELECTION})},
        {"a named album current",
         [&] {
             browser->SelectAlbum("Trip", true);
             Select(browser, {});
         },
         with(always, {ID_ALBUM_DELETE_ALBUM})},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.name);
        state.prepare();
        for (const int command : commands) {
            QAction* item = MenuItem(browser, command);
            ASSERT_NE(item, nullptr) << command;
            EXPECT_EQ(item->isEnabled(), state.enabled.count(command) > 0) << command;
        }
    }
    // The thumbnails item shows the album window's view; twice returns to it.
    EXPECT_TRUE(MenuItem(browser, ID_ALBUM_TOGGLE_VIEW)->isChecked());
    ASSERT_TRUE(Choose(browser, ID_ALBUM_TOGGLE_VIEW));
    EXPECT_FALSE(browser->Albums().AlbumWnd()->IsIconView());
    EXPECT_FALSE(MenuItem(browser, ID_ALBUM_TOGGLE_VIEW)->isChecked());
    ASSERT_TRUE(Choose(browser, ID_ALBUM_TOGGLE_VIEW));
    EXPECT_TRUE(browser->Albums().AlbumWnd()->IsIconView());
}

TEST_F(BrowserAlbumsTest, TheCommentNoteHasAMemoryOfItsOwnApartFromTheBatchChoice)
{
    const std::string a = Picture("a.jpg");
    const std::string b = Picture("b.jpg");
    const std::string c = Picture("c.jpg");
    CImageBrowser* browser = Browser();
    AddToAlbum(browser, {a, b, c});
    std::vector<std::string> commented;
    std::string start;
    GetAppLinks().editComments = [&](QWidget*, const std::vector<std::string>& files,
                                     const std::string& first) {
        commented = files;
        start = first;
    };

    // Two of three selected: the note, answered for good, then the editor on those two.
    SelectInAlbumWindow(browser, {b, c});
    {
        ScopedMessageBoxResponder ok(Answer(IDOK, true));
        ASSERT_TRUE(Choose(browser, ID_ALBUM_COMMENT));
    }
    EXPECT_EQ(asked, std::vector<std::string>{LoadResString(IDS_ALBUM_COMMENT_SELECTED)});
    EXPECT_EQ(commented, (std::vector<std::string>{b, c}));
    EXPECT_EQ(start, "");
    EXPECT_EQ(ClumMessageBox::GetRememberedAnswer(IDS_ALBUM_COMMENT_SELECTED), IDOK);

    // The batch choice still asks: the remembered note did not answer it.
    const std::string target = root + "copies/";
    fs::create_directories(target);
    SetAlbumFolderPicker([&](std::string& folder, QWidget*) {
        folder = target;
        return true;
    });
    int choices = 0;
    {
        ModalDialogDriver driver({[&](QWidget* window) {
            auto* dialog = qobject_cast<CAlbumSelectionDlg*>(window);
            if (!dialog) return false;
            ++choices;
            FindControl<QPushButton>(dialog, IDC_ALBUM_SELECTION_WHOLE)->click();
            return true;
        }});
        ASSERT_TRUE(Choose(browser, ID_ALBUM_COPY_FILES));
    }
    EXPECT_EQ(choices, 1);
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) EXPECT_TRUE(fs::exists(target + name));

    // One entry selected: the editor gets the whole album from it, without the note.
    asked.clear();
    SelectInAlbumWindow(browser, {c});
    {
        ScopedMessageBoxResponder ok(Answer(IDOK));
        ASSERT_TRUE(Choose(browser, ID_ALBUM_COMMENT));
    }
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(commented, (std::vector<std::string>{a, b, c}));
    EXPECT_EQ(start, c);
}

TEST_F(BrowserAlbumsTest, TheBatchChoiceIsRememberedWhenTheUserSaysSo)
{
    const std::string a = Picture("a.jpg");
    const std::string b = Picture("b.jpg");
    CImageBrowser* browser = Browser();
    AddToAlbum(browser, {a, b});
    std::vector<std::string> files;
    // None selected, or all: the whole album without a question.
    EXPECT_TRUE(browser->GetAlbumFilesForCommand(files));
    EXPECT_EQ(files, (std::vector<std::string>{a, b}));

    SelectInAlbumWindow(browser, {b});
    auto answer = [](int button, bool remember) {
        return [button, remember](QWidget* window) {
            auto* dialog = qobject_cast<CAlbumSelectionDlg*>(window);
            if (!dialog) return false;
            EXPECT_EQ(FindControl<QLabel>(dialog, IDC_ALBUM_SELECTION_TEXT)->text(),
                      ResText(IDS_ALBUM_SELECTION_QUESTION));
            if (remember) FindControl<QCheckBox>(dialog, IDC_ALBUM_SELECTION_REMEMBER)->click();
            FindControl<QPushButton>(dialog, button)->click();
            return true;
        };
    };
    {
        // Cancel, with the box ticked, is not remembered.
        ModalDialogDriver driver({answer(IDCANCEL, true)});
        EXPECT_FALSE(browser->GetAlbumFilesForCommand(files));
        EXPECT_TRUE(files.empty());
    }
    EXPECT_EQ(ClumMessageBox::GetRememberedAnswer(IDS_ALBUM_SELECTION_QUESTION), 0);
    {
        ModalDialogDriver driver({answer(IDOK, true)});
        EXPECT_TRUE(browser->GetAlbumFilesForCommand(files));
        EXPECT_EQ(driver.Done(), 1u);
    }
    EXPECT_EQ(files, std::vector<std::string>{b});
    EXPECT_EQ(ClumMessageBox::GetRememberedAnswer(IDS_ALBUM_SELECTION_QUESTION),
              int(AlbumChoiceSelection));
    // Remembered: no question any more.
    files.clear();
    EXPECT_TRUE(browser->GetAlbumFilesForCommand(files));
    EXPECT_EQ(files, std::vector<std::string>{b});
}

TEST_F(BrowserAlbumsTest, TheAlbumWindowsKeysAndTheFolderCommands)
{
    const std::string a = Picture("a.jpg");
    const std::string b = Picture("b.jpg");
    fs::create_directories(root + "pictures/sub");
    const std::string inner = savertest::SaveSmallJpeg(root + "pictures/sub/inner.jpg");
    CImageBrowser* browser = Browser();

    // The folder context menu's commands (its items run the browser's commands): add flat, add
    // with subfolders, remove.
    browser->SetFolderContext(root + "pictures");
    browser->RunCommand(ID_ALBUM_ADD_FOLDER);
    EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()), (std::vector<std::string>{a, b}));
    browser->RunCommand(ID_ALBUM_ADD_FOLDER_RECURSIVE);
    EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()), (std::vector<std::string>{a, b, inner}));
    // A picture whose thumbnail was not at hand went in with a placeholder at once; the
    // refresh worker loads it afterwards.
    auto refreshed = [&](const std::string& path) {
        std::lock_guard lock(browser->Albums().AlbumLock());
        for (const AlbumImage& entry : *browser->Albums().CurrentAlbum())
            if (entry.path == path) return entry.refreshed;
        return false;
    };
    EXPECT_FALSE(refreshed(inner));
    EXPECT_TRUE(
        SpinUntil([&] { return refreshed(inner) && !browser->Albums().IsAlbumRefreshRunning(); }));
    // The album bar comes up by itself once the album has entries.
    EXPECT_FALSE(browser->Bar(IDC_BROWSER_ALBUM_BAR)->isHidden());
    browser->SetFolderContext(root + "pictures/sub");
    browser->RunCommand(ID_ALBUM_REMOVE_FOLDER);
    EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()), (std::vector<std::string>{a, b}));
    // A folder that cannot be listed (a card pulled for a moment) takes nothing out of the
    // album.
    fs::create_directories(root + "card");
    const std::string onCard = savertest::SaveSmallJpeg(root + "card/x.jpg");
    ASSERT_TRUE(browser->Albums().AddToAlbum(nullptr, onCard));
    fs::rename(root + "card", root + "card-away");
    browser->SetFolderContext(root + "card");
    browser->RunCommand(ID_ALBUM_REMOVE_FOLDER);
    EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()), (std::vector<std::string>{a, b, onCard}));
    browser->RemoveFromAlbum({onCard});

    // Delete inside the album window (the main one, or the keypad's with NumLock off), and the
    // keypad's divide key, take its selected entries out of the album; the files stay, even
    // with the same pictures selected in the grid (the browser's Delete would remove them).
    CAlbumCtrl* list = browser->Albums().AlbumWnd()->List();
    Select(browser, {a, b});
    // Any question of a file command is answered yes, so a wrongly routed key shows.
    ScopedMessageBoxResponder yes(Answer(IDYES));
    const struct
    {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } keys[] = {
        {"Delete", Qt::Key_Delete, Qt::NoModifier},
        {"keypad Delete", Qt::Key_Delete, Qt::KeypadModifier},
        {"keypad divide", Qt::Key_Slash, Qt::KeypadModifier},
    };
    for (const auto& each : keys) {
        SCOPED_TRACE(each.name);
        browser->RemoveFromAlbum({a, b});
        ASSERT_TRUE(browser->Albums().AddToAlbum(nullptr, a));
        ASSERT_TRUE(browser->Albums().AddToAlbum(nullptr, b));
        SelectInAlbumWindow(browser, {a});
        list->setFocus();
        ASSERT_TRUE(SpinUntil([&] { return list->hasFocus(); }));
        QTest::keyClick(list, each.key, each.modifiers);
        EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()), std::vector<std::string>{b});
        EXPECT_TRUE(fs::exists(a));
        EXPECT_TRUE(fs::exists(b));
        EXPECT_TRUE(asked.empty());
    }
}

TEST_F(BrowserAlbumsTest, FindPicturesOpensTheSearchFormFromMenuAndKeys)
{
    CImageBrowser* browser = Browser();
    ASSERT_TRUE(browser->Bar(IDC_BROWSER_ALBUM_BAR)->isHidden());
    WindowCloser closer(
        [](QWidget* window) { return std::string(window->metaObject()->className()); });
    ASSERT_TRUE(Choose(browser, ID_FIND_PICTURES));
    EXPECT_EQ(closer.Seen(), std::vector<std::string>{"CFindImagesDlg"});
    EXPECT_FALSE(browser->Bar(IDC_BROWSER_ALBUM_BAR)->isHidden());

    // Ctrl+F, the key the menu names.
    QApplication::setActiveWindow(browser);
    browser->CurrentView()->Window()->setFocus();
    QTest::keyClick(browser->CurrentView()->Window(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(closer.Seen().size(), 2u);
}

TEST_F(BrowserAlbumsTest, AddingToAChosenAlbumAndDeletingSeveralAlbums)
{
    const std::string a = Picture("a.jpg");
    const std::string b = Picture("b.jpg");
    WriteAlbumFile({{"Trip", {a}}, {"Garden", {}}, {"Family", {}}});
    app.WriteProfileStdString("Image Browser", "Current Album", "Trip");
    CImageBrowser* browser = Browser();
    auto choose = [](std::set<std::string> titles) {
        return [titles](QWidget* window) {
            auto* dialog = qobject_cast<CSelectAlbumDlg*>(window);
            if (!dialog) return false;
            QListWidget* list = dialog->ListInUse();
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setSelected(titles.count(list->item(i)->text().toStdString()) > 0);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            return true;
        };
    };

    // The selection goes to the chosen album, and the current one stays as it is.
    Select(browser, {b});
    {
        ModalDialogDriver driver({choose({"Garden"})});
        ASSERT_TRUE(Choose(browser, ID_ALBUM_ADD_TO_CHOSEN));
    }
    const AlbumImageList* garden = nullptr;
    ASSERT_TRUE(browser->Albums().Store().Lookup("Garden", garden));
    EXPECT_EQ(Paths(garden), std::vector<std::string>{b});
    EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()), std::vector<std::string>{a});
    EXPECT_EQ(browser->Albums().AlbumWnd()->List()->count(), 1);

    // Deleting the current album among others brings the working album.
    {
        ModalDialogDriver driver({choose({"Trip", "Family"})});
        ASSERT_TRUE(Choose(browser, ID_ALBUM_DELETE_ALBUMS));
    }
    EXPECT_EQ(browser->GetAlbumTitles(), std::vector<std::string>{"Garden"});
    EXPECT_EQ(browser->Albums().CurrentAlbumTitle(), WorkspaceAlbumName);
    EXPECT_FALSE(browser->IsInCurrentAlbum(a));
    EXPECT_EQ(browser->Albums().AlbumWnd()->List()->count(), 0);
    EXPECT_EQ(browser->Albums().AlbumList()->count(), 1);
}

TEST_F(BrowserAlbumsTest, SortAndSelectAllFromTheMenuWithShiftTurningTheOrder)
{
    const std::string a = Picture("a.jpg");
    const std::string b = Picture("b.jpg");
    const std::string c = Picture("c.jpg");
    CImageBrowser* browser = Browser();
    AddToAlbum(browser, {b, c, a});
    ASSERT_TRUE(Choose(browser, ID_ALBUM_SORT_NAME));
    EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()), (std::vector<std::string>{a, b, c}));
    ASSERT_TRUE(Choose(browser, ID_ALBUM_SORT_NAME_DESCENDING));
    EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()), (std::vector<std::string>{c, b, a}));
    ASSERT_TRUE(Choose(browser, ID_ALBUM_SORT_NAME));
    // With Shift held the first order sorts the other way round.
    QTest::keyPress(browser->windowHandle(), Qt::Key_Shift, Qt::ShiftModifier);
    ASSERT_TRUE(QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
    ASSERT_TRUE(Choose(browser, ID_ALBUM_SORT_NAME));
    QTest::keyRelease(browser->windowHandle(), Qt::Key_Shift);
    EXPECT_EQ(Paths(browser->Albums().CurrentAlbum()), (std::vector<std::string>{c, b, a}));

    ASSERT_TRUE(Choose(browser, ID_ALBUM_SELECT_ALL));
    EXPECT_EQ(browser->Albums().AlbumWnd()->GetSelectedImages().size(), 3u);
}

namespace {

// What the albums see of a window: the shown items with their selection, the folders, and what
// the albums asked the window to redraw and show.
class CFakeAlbumsHost final : public IBrowserAlbumsHost
{
public:
    QWidget* Window() override { return &window; }
    CThumbnailList& Thumbnails() override { return items; }
    std::vector<std::string> GetSelectedFiles() const override
    {
        std::vector<std::string> selected;
        const CThumbnailList::Lock hold = items.Hold();
        for (const CThumbnailList::Item& item : items.ItemsLocked())
            if (item->m_selected) selected.push_back(item->m_path);
        return selected;
    }
    bool IsImageSelection(bool, bool) const override { return !GetSelectedFiles().empty(); }
    bool IsAlbumSelection(bool, bool) const override { return !GetSelectedFiles().empty(); }
    bool IsParentItemSelected() const override { return false; }
    std::string GetCurrentFolder() const override { return current; }
    std::string ContextFolder() const override { return context; }
    void RedrawItemsOfPath(const std::string& path) override { redrawn.insert(path); }
    void ShowAlbumBar(bool show) override { barShown = show; }
    void SetAlbumBarCaption(const QString& text) override { caption = text.toStdString(); }
    void RunCommand(int) override {}

    void Select(const std::set<std::string>& paths)
    {
        const CThumbnailList::Lock hold = items.Hold();
        for (const CThumbnailList::Item& item : items.ItemsLocked())
            item->m_selected = paths.count(item->m_path) > 0;
    }

    QWidget window;
    CThumbnailList items;
    std::string current;
    std::string context;
    std::set<std::string> redrawn;
    bool barShown = false;
    std::string caption;
};

}  // namespace

// The albums alone, through the table they register in: the rules follow the host's selection,
// the current album and the context folder, and the window is asked to mark and show.
TEST_F(BrowserAlbumsTest, TheAlbumsAloneFollowTheHostsSelectionThroughTheirTable)
{
    const std::string a = Picture("a.jpg");
    const std::string b = Picture("b.jpg");
    fs::create_directories(root + "pictures/sub");
    const std::string c = Picture("sub/c.jpg");
    CFakeAlbumsHost host;
    host.items.Add(a, false);
    host.items.Add(b, false);
    host.items.Add(root + "pictures/sub/", true);
    CBrowserAlbums albums(host);
    albums.Load();
    CBrowserCommandTable table;
    albums.Register(table);

    // Nothing selected, an empty working album, no context folder.
    for (int command :
         {ID_ALBUM_ADD_SELECTION, ID_ALBUM_EMPTY, ID_ALBUM_COPY_FILES, ID_ALBUM_DELETE_ALBUM,
          ID_ALBUM_OPEN, ID_ALBUM_ADD_FOLDER, ID_ALBUM_REMOVE_SELECTION})
        EXPECT_FALSE(table.IsEnabled(command)) << command;
    EXPECT_TRUE(table.IsEnabled(ID_ALBUM_SAVE_AS));
    EXPECT_FALSE(table.Run(ID_ALBUM_ADD_SELECTION));

    // A picture and a folder: the folder stands for its pictures.
    host.Select({a, root + "pictures/sub/"});
    ASSERT_TRUE(table.Run(ID_ALBUM_ADD_SELECTION));
    EXPECT_EQ(albums.CurrentAlbumPaths(), (std::vector<std::string>{a, c}));
    EXPECT_TRUE(host.barShown);
    EXPECT_TRUE(table.IsEnabled(ID_ALBUM_EMPTY));

    // Removing the selection needs a selected entry of the album.
    host.Select({b});
    EXPECT_FALSE(table.IsEnabled(ID_ALBUM_REMOVE_SELECTION));
    host.Select({a});
    ASSERT_TRUE(table.Run(ID_ALBUM_REMOVE_SELECTION));
    EXPECT_EQ(albums.CurrentAlbumPaths(), std::vector<std::string>{c});
    // The view takes the album mark off the removed picture.
    EXPECT_EQ(host.redrawn, std::set<std::string>{a});
    // No album window: no icon view to check.
    EXPECT_EQ(table.Check(ID_ALBUM_TOGGLE_VIEW), 0);

    host.context = root + "pictures/";
    ASSERT_TRUE(table.Run(ID_ALBUM_ADD_FOLDER));
    const std::vector<std::string> paths = albums.CurrentAlbumPaths();
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), (std::set<std::string>{a, b, c}));
    EXPECT_EQ(paths.size(), 3u);
}

// Entries of the album file that are not safe files (a relative path, a folder named like a
// picture) are left alone by the copy, and the user is told which.
TEST_F(BrowserAlbumsTest, TheAlbumsAloneCopyOnlySafeEntriesAndNameTheOthers)
{
    const std::string a = Picture("a.jpg");
    const std::string folder = root + "pictures/folder.jpg";
    fs::create_directories(folder);
    const std::string target = root + "target/";
    fs::create_directories(target);
    CFakeAlbumsHost host;
    CBrowserAlbums albums(host);
    albums.Load();
    CBrowserCommandTable table;
    albums.Register(table);
    const std::vector<std::string> entries = {a, "pictures/x.jpg", folder};
    albums.SetAlbumFiles(entries);
    std::string offered;
    SetAlbumFolderPicker([&](std::string& chosen, QWidget*) {
        offered = chosen;
        chosen = target;
        return true;
    });
    host.current = root + "pictures/";

    ScopedMessageBoxResponder ok(Answer(IDOK));
    ASSERT_TRUE(table.Run(ID_ALBUM_COPY_FILES));
    EXPECT_EQ(offered, root + "pictures/");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find("pictures/x.jpg"), std::string::npos) << asked[0];
    EXPECT_NE(asked[0].find(folder), std::string::npos) << asked[0];
    EXPECT_TRUE(fs::exists(target + "a.jpg"));
    EXPECT_FALSE(fs::exists(target + "folder.jpg"));
    EXPECT_TRUE(fs::exists(a));
    EXPECT_EQ(albums.CurrentAlbumPaths(), entries);
}

TEST_F(BrowserAlbumsTest, ShowInFolderBrowsesToTheEntrysFolderAndSelectsIt)
{
    const std::string a = Picture("a.jpg");
    const std::string b = Picture("b.jpg");
    fs::create_directories(root + "pictures/sub");
    const std::string inner = savertest::SaveSmallJpeg(root + "pictures/sub/inner.jpg");
    CImageBrowser* browser = Browser();
    for (const std::string& path : {a, b, inner})
        ASSERT_TRUE(browser->Albums().AddToAlbum(nullptr, path));
    // The album window's toolbar button, as the user clicks it.
    auto click = [&] {
        for (QAction* button : browser->Albums().AlbumWnd()->ToolBar()->actions())
            if (button->data().toInt() == ID_GO_ALBUM_ITEM_FOLDER) {
                EXPECT_TRUE(button->isEnabled());
                button->trigger();
                return true;
            }
        return false;
    };
    auto selected = [&] { return browser->GetSelectedFiles(); };
    ScopedMessageBoxResponder noMessages(Answer(IDCANCEL));

    // An entry of another folder: the browser goes there with it selected.
    SelectInAlbumWindow(browser, {inner});
    ASSERT_TRUE(click());
    EXPECT_TRUE(SamePath(browser->GetCurrentFolder(), root + "pictures/sub"));
    EXPECT_EQ(selected(), std::vector<std::string>{inner});
    // Back, for an entry of the folder that holds a.
    SelectInAlbumWindow(browser, {a});
    ASSERT_TRUE(click());
    EXPECT_TRUE(SamePath(browser->GetCurrentFolder(), root + "pictures"));
    EXPECT_EQ(selected(), std::vector<std::string>{a});
    // An entry of the folder shown: only the selection moves, to that entry alone.
    Select(browser, {a});
    SelectInAlbumWindow(browser, {b});
    ASSERT_TRUE(click());
    EXPECT_TRUE(SamePath(browser->GetCurrentFolder(), root + "pictures"));
    EXPECT_EQ(selected(), std::vector<std::string>{b});
    EXPECT_TRUE(asked.empty()) << asked.front();
}
