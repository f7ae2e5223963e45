// The browser frame as the user meets it: the entry functions with their private loop, the
// set-up (catalogue, menu, bars, layouts), settings, the frame's commands clicked in its menu,
// and its ways to the catalogue.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QAbstractButton>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/OleDate.h"
#include "framework/PathRules.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/browser/BrowserOptions.h"
#include "main/browser/ui/BrowserLayouts.h"
#include "main/browser/ui/FolderTreeCtrl.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageBrowserBars.h"
#include "main/browser/ui/ImageStrip.h"
#include "main/browser/ui/ToolbarCustomizeDlg.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;

namespace {

using browsertest::ClickMenuItem;
using browsertest::MenuItemState;
using browsertest::OpenMenuAt;
using browsertest::ShownBrowser;
using testsupport::Click;
using testsupport::SpinUntil;

std::string MakeFolder(const std::string& path)
{
    fs::create_directories(path);
    return path;
}

class ImageBrowserTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        root = testsupport_root();
        fs::remove_all(root);
        MakeFolder(root);
        catalogue = root + "/lumbra.db";
        app.WriteProfileStdString("Image Browser", "Thumbnail Database", catalogue);
        SetCachingThumbnails(true, false);
        GetAppLinks() = AppLinks();
    }
    void TearDown() override
    {
        CloseImageBrowser();
        GetAppLinks() = AppLinks();
        fs::remove_all(root);
    }
    static std::string testsupport_root()
    {
        return fs::temp_directory_path().string() + "/lumbra-browser-frame-" +
               std::to_string(::getpid());
    }

    // Opens the browser at the folder and runs check inside its loop, then closes it as the
    // user does; false when the loop did not return.
    bool OpenAndClose(const std::string& folder, const std::function<void(CImageBrowser*)>& check)
    {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            CImageBrowser* browser = GetImageBrowser();
            if (browser && browser->isVisible()) {
                check(browser);
                ran = true;
                browser->close();
            }
        });
        OpenImageBrowser(folder, "");
        return ran;
    }

    CqvApp app;
    testsupport::EnglishTexts english;
    std::string root;
    std::string catalogue;
};

}  // namespace

TEST_F(ImageBrowserTest, SetUpOpensCatalogueBuildsBarsAndDefaultLayoutAndDestructionClosesIt)
{
    CreateImageBrowser(true);
    CImageBrowser* browser = GetImageBrowser();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->IsSetUp());
    EXPECT_FALSE(browser->isVisible());
    EXPECT_EQ(browser->windowTitle(), ResText(IDS_BROWSER_TITLE));

    // The catalogue is open at the configured path.
    ASSERT_NE(GetThumbnailDatabase(), nullptr);
    EXPECT_TRUE(fs::exists(catalogue));

    // The menu's seven titles, the toolbar and the two status panes.
    EXPECT_EQ(browser->menuBar()->actions().size(), 7);
    ASSERT_NE(browser->ToolBar(), nullptr);
    EXPECT_NE(browser->ToolBar()->ButtonOf(32948), nullptr);
    EXPECT_NE(FindControl(browser, ID_BROWSER_FAVORITES_COMBO), nullptr);
    ASSERT_NE(browser->StatusPane(1), nullptr);
    EXPECT_EQ(ControlId(browser->StatusPane(1)), IDC_BROWSER_STATUS_PANE);
    EXPECT_NE(browser->StatusPane(1)->findChild<QProgressBar*>(), nullptr);

    // The five bars with their titles and contents; the album bars and the shooting data
    // start hidden.
    struct BarCase
    {
        int id;
        uint32_t title;
        bool hidden;
        int child;
    };
    const BarCase bars[] = {
        {IDC_BROWSER_FOLDERS_BAR, IDS_BROWSER_FOLDERS_BAR, false, IDC_BROWSER_FOLDER_TREE},
        {IDC_BROWSER_PREVIEW_BAR, IDS_BROWSER_PREVIEW_BAR, false, IDC_BROWSER_PREVIEW},
        {IDC_BROWSER_ALBUM_LIST_BAR, IDS_BROWSER_ALBUM_LIST_BAR, true, IDC_BROWSER_ALBUM_LIST},
        {IDC_BROWSER_ALBUM_BAR, IDS_BROWSER_ALBUM_BAR, true, IDC_BROWSER_ALBUM_WND},
        {IDC_BROWSER_EXIF_BAR, IDS_BROWSER_EXIF_BAR, true, IDC_BROWSER_EXIF_GRID},
    };
    for (const BarCase& expected : bars) {
        CImageBrowserBar* bar = browser->Bar(expected.id);
        ASSERT_NE(bar, nullptr) << expected.id;
        EXPECT_EQ(bar->windowTitle(), ResText(expected.title)) << expected.id;
        EXPECT_EQ(bar->isHidden(), expected.hidden) << expected.id;
        ASSERT_NE(bar->widget(), nullptr);
        EXPECT_EQ(ControlId(bar->widget()), expected.child) << expected.id;
    }
    EXPECT_EQ(browser->Bar(IDC_BROWSER_FOLDERS_BAR)->widget(), browser->FolderTree());
    EXPECT_EQ(browser->Bar(IDC_BROWSER_PREVIEW_BAR)->widget(), browser->Preview());
    EXPECT_EQ(browser->centralWidget(), browser->Strip());
    EXPECT_TRUE(browser->Preview()->SettingsEnabled());

    // The layout as first built is kept once.
    EXPECT_TRUE(HasBarLayout(BrowserLayoutOptions::kDefault));
    EXPECT_TRUE(browser->IsBarStateUsable(BrowserLayoutOptions::kDefault));

    CloseImageBrowser();
    EXPECT_EQ(GetImageBrowser(), nullptr);
    EXPECT_EQ(GetThumbnailDatabase(), nullptr);
}

TEST_F(ImageBrowserTest, DefaultLayoutIsWrittenOnlyOnce)
{
    CreateImageBrowser(true);
    std::string first;
    // A key of its own in the settings root, not a value of the browser's section.
    ASSERT_TRUE(ReadOption(BrowserLayoutOptions::kDefault, first));
    EXPECT_FALSE(
        app.GetProfileBinary("Image Browser", BrowserLayoutOptions::kDefault.section, first));
    // The user moved things about; a later set-up does not overwrite the first layout.
    GetImageBrowser()->Bar(IDC_BROWSER_EXIF_BAR)->show();
    CloseImageBrowser();
    CreateImageBrowser(true);
    std::string second;
    ASSERT_TRUE(ReadOption(BrowserLayoutOptions::kDefault, second));
    EXPECT_EQ(first, second);
}

TEST_F(ImageBrowserTest, LayoutOfLastCloseIsAppliedAndUnusableOneIgnored)
{
    // A browser whose shooting-data bar the user showed and then closed.
    CreateImageBrowser(true);
    CImageBrowser* browser = GetImageBrowser();
    browser->show();
    browser->Bar(IDC_BROWSER_EXIF_BAR)->show();
    browser->Bar(IDC_BROWSER_FOLDERS_BAR)->hide();
    browser->OnClose();
    CloseImageBrowser();
    std::string saved;
    ASSERT_TRUE(ReadOption(BrowserLayoutOptions::kCurrent, saved));

    CreateImageBrowser(true);
    browser = GetImageBrowser();
    EXPECT_FALSE(browser->Bar(IDC_BROWSER_EXIF_BAR)->isHidden());
    EXPECT_TRUE(browser->Bar(IDC_BROWSER_FOLDERS_BAR)->isHidden());
    CloseImageBrowser();

    // The same layout saved by a browser with one more bar: it does not fit, so the set-up
    // keeps the bars as it built them.
    QStringList bars;
    QByteArray state;
    ASSERT_TRUE(DecodeBarLayout(QByteArray::fromStdString(saved), bars, state));
    bars << QStringLiteral("9999");
    ASSERT_TRUE(
        WriteOption(BrowserLayoutOptions::kCurrent, EncodeBarLayout(bars, state).toStdString()));
    CreateImageBrowser(true);
    browser = GetImageBrowser();
    EXPECT_FALSE(browser->IsBarStateUsable(BrowserLayoutOptions::kCurrent));
    EXPECT_TRUE(browser->Bar(IDC_BROWSER_EXIF_BAR)->isHidden());
    EXPECT_FALSE(browser->Bar(IDC_BROWSER_FOLDERS_BAR)->isHidden());
    CloseImageBrowser();

    // Bytes that are no layout at all, or are cut short, are ignored the same way.
    for (const std::string& damaged : {std::string("garbage"), saved.substr(0, saved.size() / 2)}) {
        ASSERT_TRUE(WriteOption(BrowserLayoutOptions::kCurrent, damaged));
        CreateImageBrowser(true);
        EXPECT_FALSE(GetImageBrowser()->IsBarStateUsable(BrowserLayoutOptions::kCurrent));
        EXPECT_TRUE(GetImageBrowser()->Bar(IDC_BROWSER_EXIF_BAR)->isHidden());
        CloseImageBrowser();
    }
}

TEST_F(ImageBrowserTest, SettingsAreLoadedAndSavedAtClose)
{
    app.WriteProfileInt("Image Browser", "Show What", 2);
    app.WriteProfileBool("Image Browser", "Show Folders", false);
    app.WriteProfileStdString("Image Browser", "Recent Dir0", "/newest/");
    app.WriteProfileStdString("Image Browser", "Recent Dir1", "/older/");
    CreateImageBrowser(true);
    CImageBrowser* browser = GetImageBrowser();
    EXPECT_EQ(browser->GetShowWhat(), 2);
    EXPECT_FALSE(browser->GetShowFolders());
    // The history starts with the recent folders, the most recent last and current.
    EXPECT_EQ(browser->GetHistory(), (std::vector<std::string>{"/older/", "/newest/"}));
    EXPECT_EQ(browser->GetHistoryPos(), 1);

    browser->show();
    browser->RunCommand(32842);  // show folders
    EXPECT_TRUE(browser->GetShowFolders());
    EXPECT_FALSE(app.GetProfileBool("Image Browser", "Show Folders", true));
    browser->OnClose();
    EXPECT_TRUE(app.GetProfileBool("Image Browser", "Show Folders", false));
    EXPECT_EQ(app.GetProfileStdString("Image Browser", "Recent Dir1", ""), "/older/");
}

TEST_F(ImageBrowserTest, SecondOpenAfterUserCloseReusesTheBrowserWithoutSecondSetUp)
{
    const std::string folder = MakeFolder(root + "/pictures");
    CImageBrowser* first = nullptr;
    QWidget* firstTree = nullptr;
    ASSERT_TRUE(OpenAndClose(folder, [&](CImageBrowser* browser) {
        first = browser;
        firstTree = browser->FolderTree();
        EXPECT_TRUE(IsImageBrowserVisible());
        EXPECT_TRUE(browser->isEnabled());
    }));
    // Closing by the user only hid it.
    ASSERT_EQ(GetImageBrowser(), first);
    EXPECT_FALSE(IsImageBrowserVisible());
    EXPECT_TRUE(first->GetCurrentFolder().empty());

    ASSERT_TRUE(OpenAndClose(folder, [&](CImageBrowser* browser) {
        EXPECT_EQ(browser, first);
        EXPECT_EQ(browser->FolderTree(), firstTree);
        EXPECT_EQ(browser->menuBar()->actions().size(), 7);
        EXPECT_EQ(browser->findChildren<CImageBrowserBar*>().size(), 5);
    }));
    EXPECT_EQ(GetImageBrowser(), first);
}

TEST_F(ImageBrowserTest, StartFolderRules)
{
    const std::string start = MakeFolder(root + "/start");
    const std::string last = MakeFolder(root + "/last");
    struct Case
    {
        int startFolder;
        std::string startName;
        std::string directory;
        std::string expected;
    };
    const Case cases[] = {
        {1, start, last, start + "/"},
        {0, start, last, last + "/"},
    };
    for (const Case& test : cases) {
        app.WriteProfileInt("Image Browser", "Start Folder", test.startFolder);
        app.WriteProfileStdString("Image Browser", "Start Folder Name", test.startName);
        app.WriteProfileStdString("Image Browser", "Directory", test.directory);
        std::string shown;
        ASSERT_TRUE(
            OpenAndClose("", [&](CImageBrowser* browser) { shown = browser->GetCurrentFolder(); }));
        EXPECT_EQ(shown, test.expected) << test.startFolder;
        CloseImageBrowser();
    }
}

TEST_F(ImageBrowserTest, OpeningAtTheShownFolderDoesNotBrowseAgain)
{
    const std::string shown = MakeFolder(root + "/shown");
    const std::string other = MakeFolder(root + "/other");
    std::ofstream(shown + "/a.txt") << "a";
    std::ofstream(other + "/b.txt") << "b";
    app.WriteProfileInt("Image Browser", "Show What", 2);
    struct Case
    {
        std::string asked;
        bool browses;
    };
    const Case cases[] = {{shown, false}, {shown + "/", false}, {other, true}};
    for (const Case& test : cases) {
        CThumbnailList::Items before;
        CThumbnailList::Items after;
        std::string current;
        ASSERT_TRUE(OpenAndClose(shown, [&](CImageBrowser* browser) {
            ASSERT_TRUE(SpinUntil([&] { return browser->Thumbnails().size() >= 2; }));
            before = browser->Thumbnails().Snapshot();
            // A second request while the browser is up (the tray's Browse, a second start);
            // the user looks until the other folder shows or for half a second.
            auto* watch = new QTimer(browser);
            auto clock = std::make_shared<QElapsedTimer>();
            clock->start();
            QObject::connect(watch, &QTimer::timeout, [&, watch, clock] {
                CImageBrowser* shownBrowser = GetImageBrowser();
                current = shownBrowser->GetCurrentFolder();
                if (current != other + "/" && clock->elapsed() < 500) return;
                watch->stop();
                watch->deleteLater();
                after = shownBrowser->Thumbnails().Snapshot();
                shownBrowser->close();
            });
            watch->start(10);
            OpenImageBrowser(test.asked, "");
        }));
        // Browsing again would have listed the folder anew into new items.
        EXPECT_EQ(after != before, test.browses) << test.asked;
        EXPECT_EQ(current, (test.browses ? other : shown) + "/") << test.asked;
    }
}

TEST_F(ImageBrowserTest, CloseWhileOpenEndsTheLoopAndDestroysTheBrowser)
{
    const std::string folder = MakeFolder(root + "/pictures");
    bool visibleBefore = false;
    QTimer::singleShot(0, [&] {
        visibleBefore = IsImageBrowserVisible();
        CloseImageBrowser();
    });
    OpenImageBrowser(folder, "");
    EXPECT_TRUE(visibleBefore);
    EXPECT_EQ(GetImageBrowser(), nullptr);
    EXPECT_EQ(GetThumbnailDatabase(), nullptr);
}

TEST_F(ImageBrowserTest, CloseOfAShownBrowserOutsideItsLoopDestroysIt)
{
    CImageBrowser* browser = ShownBrowser();
    ASSERT_TRUE(browser->isVisible());
    CloseImageBrowser();
    EXPECT_EQ(GetImageBrowser(), nullptr);
    EXPECT_FALSE(IsImageBrowserVisible());
    // A new browser reads the settings afresh.
    app.WriteProfileInt("Image Browser", "Show What", 0);
    CreateImageBrowser(true);
    EXPECT_EQ(GetImageBrowser()->GetShowWhat(), 0);
}

TEST_F(ImageBrowserTest, BarCommandsFromTheMenuToggleBarsAndLayouts)
{
    CImageBrowser* browser = ShownBrowser();

    // Bars: each toggles and its item shows the check.
    struct Toggle
    {
        int command;
        int bar;
    };
    const Toggle toggles[] = {{32854, IDC_BROWSER_FOLDERS_BAR},
                              {33053, IDC_BROWSER_EXIF_BAR},
                              {33012, IDC_BROWSER_ALBUM_LIST_BAR},
                              {32901, IDC_BROWSER_ALBUM_BAR},
                              {32924, IDC_BROWSER_PREVIEW_BAR}};
    for (const Toggle& toggle : toggles) {
        const bool wasVisible = !browser->Bar(toggle.bar)->isHidden();
        EXPECT_EQ(MenuItemState(*browser, toggle.command).checked, wasVisible) << toggle.command;
        ASSERT_TRUE(ClickMenuItem(*browser, toggle.command)) << toggle.command;
        EXPECT_EQ(browser->Bar(toggle.bar)->isHidden(), wasVisible) << toggle.command;
        EXPECT_EQ(MenuItemState(*browser, toggle.command).checked, !wasVisible) << toggle.command;
    }

    // No layout of the user's yet: restoring it is disabled.
    EXPECT_FALSE(MenuItemState(*browser, 33011).enabled);
    ASSERT_TRUE(ClickMenuItem(*browser, 33010));
    EXPECT_TRUE(HasBarLayout(BrowserLayoutOptions::kCustom));
    EXPECT_TRUE(MenuItemState(*browser, 33011).enabled);
    // Changed again, then the saved layout and the first one come back.
    const bool exifShown = !browser->Bar(IDC_BROWSER_EXIF_BAR)->isHidden();
    ASSERT_TRUE(ClickMenuItem(*browser, 33053));
    ASSERT_TRUE(ClickMenuItem(*browser, 33011));
    EXPECT_EQ(!browser->Bar(IDC_BROWSER_EXIF_BAR)->isHidden(), exifShown);
    ASSERT_TRUE(ClickMenuItem(*browser, 33009));
    EXPECT_TRUE(browser->Bar(IDC_BROWSER_EXIF_BAR)->isHidden());
    EXPECT_FALSE(browser->Bar(IDC_BROWSER_FOLDERS_BAR)->isHidden());

    // Close from the menu hides the window; the object stays.
    ASSERT_TRUE(ClickMenuItem(*browser, 32810));
    EXPECT_FALSE(browser->isVisible());
    EXPECT_EQ(GetImageBrowser(), browser);
}

TEST_F(ImageBrowserTest, CatalogueCommandsRunTheirDialogsThroughTheLinks)
{
    std::vector<std::string> ran;
    GetAppLinks().runCatalogDialog = [&](QWidget* parent) {
        ran.push_back(parent == GetImageBrowser() ? "catalogue" : "wrong parent");
    };
    GetAppLinks().runCatalogueOptionsDialog = [&](QWidget* parent) {
        ran.push_back(parent == GetImageBrowser() ? "options" : "wrong parent");
    };
    CImageBrowser* browser = ShownBrowser();
    ASSERT_TRUE(ClickMenuItem(*browser, 33034));
    ASSERT_TRUE(ClickMenuItem(*browser, 32838));
    EXPECT_EQ(ran, (std::vector<std::string>{"catalogue", "options"}));

    // Without a catalogue file, or with caching off, both are disabled.
    browser->hide();
    CloseImageBrowser();
    fs::remove(catalogue);
    app.WriteProfileBool("Image Browser", "Cache Thumbnails", false);
    browser = ShownBrowser();
    EXPECT_FALSE(fs::exists(catalogue));
    EXPECT_FALSE(MenuItemState(*browser, 33034).enabled);
    EXPECT_FALSE(MenuItemState(*browser, 32838).enabled);
    EXPECT_FALSE(browser->IsCommandEnabled(33034));
}

TEST_F(ImageBrowserTest, CatalogueAccessFollowsTheCachingSwitch)
{
    const std::string folder = MakeFolder(root + "/pictures");
    const std::string picture = folder + "/red.jpg";
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 20));
    ASSERT_TRUE(red.save(QString::fromStdString(picture), "JPG", 95));
    CThumbnailInfo info;
    info.valid = true;
    // The stored last-write time is what makes a row up to date.
    struct stat status
    {
    };
    ASSERT_EQ(::stat(picture.c_str(), &status), 0);
    info.modification = OleDate::FromLocalTime(status.st_mtime);

    CreateImageBrowser(true);
    CImageBrowser* browser = GetImageBrowser();
    ASSERT_TRUE(browser->StoreThumbnail(picture, &red, &info));
    QImage back;
    CThumbnailInfo backInfo;
    EXPECT_EQ(browser->LoadCachedThumbnail(picture, &back, &backInfo), 3);
    ASSERT_FALSE(back.isNull());
    EXPECT_NEAR(QColor(back.pixel(20, 15)).red(), 220, 12);

    // Caching switched off in the preferences: nothing is read or written, the catalogue
    // object is still there for listings.
    app.WriteProfileBool("Image Browser", "Cache Thumbnails", false);
    browser->OnOptionsChanged();
    EXPECT_EQ(GetThumbnailDatabase(), nullptr);
    EXPECT_EQ(browser->LoadCachedThumbnail(picture, &back, &backInfo), 0);
    EXPECT_TRUE(back.isNull());
    EXPECT_FALSE(browser->StoreThumbnail(picture, &red, &info));
    EXPECT_EQ(&browser->GetCatalogue(), &GetCatalogue());

    // And on again: the catalogue opens and the row is still there.
    app.WriteProfileBool("Image Browser", "Cache Thumbnails", true);
    browser->OnOptionsChanged();
    EXPECT_NE(GetThumbnailDatabase(), nullptr);
    EXPECT_EQ(browser->LoadCachedThumbnail(picture, nullptr, &backInfo), 2);
}

TEST_F(ImageBrowserTest, ToolbarSeparatorsAndGradient)
{
    struct Case
    {
        std::vector<int> in;
        std::vector<int> out;
    };
    const Case cases[] = {
        {{0, 1, 2}, {1, 2}},
        {{1, 0, 0, 2}, {1, 0, 2}},
        {{0, 0, 1, 0, 0, 0, 2, 0}, {1, 0, 2, 0}},
        {{0, 0}, {}},
        {{}, {}},
    };
    for (const Case& test : cases) EXPECT_EQ(CleanSeparatorList(test.in), test.out);

    CreateImageBrowser(true);
    CImageBrowserToolBar* bar = GetImageBrowser()->ToolBar();
    ASSERT_NE(bar, nullptr);
    // The buttons as first built carry no doubled or leading separator.
    EXPECT_EQ(CleanSeparatorList(bar->ButtonCommands()), bar->ButtonCommands());
    bar->insertSeparator(bar->actions().first());
    bar->CleanSeparators();
    EXPECT_EQ(CleanSeparatorList(bar->ButtonCommands()), bar->ButtonCommands());

    // The gradient is switched through the bar's context menu and kept in the settings.
    EXPECT_TRUE(bar->IsGradient());
    QMenu* menu = bar->CreateContextMenu();
    ASSERT_NE(menu, nullptr);
    QAction* gradient = nullptr;
    for (QAction* item : menu->actions())
        if (MenuItemCommand(item) == ID_TOOLBAR_GRADIENT) gradient = item;
    ASSERT_NE(gradient, nullptr);
    EXPECT_TRUE(gradient->isChecked());
    gradient->trigger();
    EXPECT_FALSE(bar->IsGradient());
    EXPECT_FALSE(app.GetProfileBool("Image Browser", "Gradient Toolbar", true));
    delete menu;
}

// Customise on the toolbar's context menu opens a dialog that chooses and orders the buttons:
// OK puts them on the bar (Back keeps its history), saves them under "Browser Toolbar", and the
// next browser starts with them; Cancel changes nothing; Reset offers the default layout.
TEST_F(ImageBrowserTest, CustomiseChoosesAndOrdersTheToolbarButtons)
{
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    CImageBrowser* browser = ShownBrowser();
    CImageBrowserToolBar* bar = browser->ToolBar();
    ASSERT_NE(bar, nullptr);
    const std::vector<int> before = bar->ButtonCommands();
    auto customise = [&] {
        QMenu* menu = bar->CreateContextMenu();
        ASSERT_NE(menu, nullptr);
        QAction* item = nullptr;
        for (QAction* each : menu->actions())
            if (MenuItemCommand(each) == ID_TOOLBAR_CUSTOMIZE) item = each;
        ASSERT_NE(item, nullptr);
        item->trigger();
        delete menu;
    };
    // Picks the command in one of the dialog's lists.
    auto pick = [](QWidget* dialog, int list, int command) {
        auto* view = FindControl<QListWidget>(dialog, list);
        for (int i = 0; i < view->count(); ++i)
            if (view->item(i)->data(Qt::UserRole).toInt() == command) {
                view->setCurrentRow(i);
                return true;
            }
        return false;
    };
    auto click = [](QWidget* dialog, int id) { FindControl<QAbstractButton>(dialog, id)->click(); };

    // Cancel after changes: the bar stays as it was and nothing is saved.
    {
        ModalDialogDriver driver({[&](QWidget* dialog) {
            if (!FindControl(dialog, IDC_TOOLBAR_CURRENT)) return false;
            EXPECT_TRUE(pick(dialog, IDC_TOOLBAR_CURRENT, ID_TRANSFER));
            click(dialog, IDC_TOOLBAR_REMOVE);
            click(dialog, IDCANCEL);
            return true;
        }});
        customise();
        EXPECT_EQ(driver.Done(), 1u);
    }
    EXPECT_EQ(bar->ButtonCommands(), before);
    EXPECT_EQ(app.GetProfileStdString("Browser Toolbar", "Buttons", ""), "");

    // Download off the bar, Up added and moved to the front, then OK.
    {
        ModalDialogDriver driver({[&](QWidget* dialog) {
            if (!FindControl(dialog, IDC_TOOLBAR_CURRENT)) return false;
            EXPECT_TRUE(pick(dialog, IDC_TOOLBAR_CURRENT, ID_TRANSFER));
            click(dialog, IDC_TOOLBAR_REMOVE);
            // Offered again once off the bar.
            EXPECT_TRUE(pick(dialog, IDC_TOOLBAR_AVAILABLE, ID_TRANSFER));
            EXPECT_TRUE(pick(dialog, IDC_TOOLBAR_CURRENT, ID_GO_BACK));
            EXPECT_TRUE(pick(dialog, IDC_TOOLBAR_AVAILABLE, ID_GO_UP));
            click(dialog, IDC_TOOLBAR_ADD);
            // Added before Back, then once down and up again: first on the bar.
            click(dialog, IDC_TOOLBAR_DOWN);
            click(dialog, IDC_TOOLBAR_UP);
            EXPECT_FALSE(FindControl<QAbstractButton>(dialog, IDC_TOOLBAR_UP)->isEnabled());
            click(dialog, IDOK);
            return true;
        }});
        customise();
        EXPECT_EQ(driver.Done(), 1u);
    }
    std::vector<int> expected = before;
    expected.erase(std::find(expected.begin(), expected.end(), ID_TRANSFER));
    expected = CleanSeparatorList(expected);
    expected.insert(expected.begin(), ID_GO_UP);
    EXPECT_EQ(bar->ButtonCommands(), expected);
    EXPECT_EQ(bar->ButtonOf(ID_TRANSFER), nullptr);
    EXPECT_EQ(app.GetProfileStdString("Browser Toolbar", "Buttons", ""),
              FormatToolbarLayout(expected));
    // The new button works, and Back still drops down its history.
    browser->BrowseFolder(root, false, "");
    MakeFolder(root + "/inner");
    browser->BrowseFolder(root + "/inner", false, "");
    ASSERT_NE(bar->ButtonOf(ID_GO_UP), nullptr);
    bar->ButtonOf(ID_GO_UP)->trigger();
    EXPECT_TRUE(SamePath(browser->GetCurrentFolder(), root));
    auto* back = qobject_cast<QToolButton*>(bar->widgetForAction(bar->ButtonOf(ID_GO_BACK)));
    ASSERT_NE(back, nullptr);
    EXPECT_NE(back->menu(), nullptr);
    EXPECT_TRUE(messages.empty());

    // The next browser starts with the saved buttons.
    CloseImageBrowser();
    {
        CImageBrowser fresh;
        ASSERT_EQ(fresh.OnSetup(), 0);
        EXPECT_EQ(fresh.ToolBar()->ButtonCommands(), expected);
    }

    // Reset offers the default layout again.
    browser = ShownBrowser();
    bar = browser->ToolBar();
    EXPECT_EQ(bar->ButtonCommands(), expected);
    {
        ModalDialogDriver driver({[&](QWidget* dialog) {
            if (!FindControl(dialog, IDC_TOOLBAR_CURRENT)) return false;
            click(dialog, IDC_TOOLBAR_RESET);
            click(dialog, IDOK);
            return true;
        }});
        customise();
        EXPECT_EQ(driver.Done(), 1u);
    }
    EXPECT_EQ(bar->ButtonCommands(), before);
}

TEST_F(ImageBrowserTest, CommandOfALaterFeatureSaysItIsNotAvailable)
{
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    CImageBrowser* browser = ShownBrowser();
    ASSERT_TRUE(ClickMenuItem(*browser, 32783));  // update check
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("update check"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("not available"), std::string::npos) << messages[0];
}

TEST_F(ImageBrowserTest, NewFolderRefusesSeparatorsAndDotDot)
{
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    const std::string folder = MakeFolder(root + "/pictures");
    CreateImageBrowser(true);
    CImageBrowser* browser = GetImageBrowser();
    browser->SetFolderContext(folder + "/");
    struct Case
    {
        QString typed;
        std::string made;  // empty: refused
    };
    const Case cases[] = {
        {"../escaped", ""},
        {"..", ""},
        {"a/b", ""},
        {"Holiday...", folder + "/Holiday"},
        // A backslash is an ordinary character of a name.
        {"back\\slash", folder + "/back\\slash"},
    };
    for (const Case& test : cases) {
        messages.clear();
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            auto* edit = dialog->findChild<QLineEdit*>();
            ASSERT_NE(edit, nullptr);
            edit->setText(test.typed);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        browser->RunCommand(32827);
        if (test.made.empty()) {
            EXPECT_EQ(messages.size(), 1u) << test.typed.toStdString();
        } else {
            EXPECT_TRUE(messages.empty()) << test.typed.toStdString();
            EXPECT_TRUE(fs::is_directory(test.made));
        }
    }
    EXPECT_FALSE(fs::exists(root + "/escaped"));
    EXPECT_FALSE(fs::exists(folder + "/a"));
}

TEST_F(ImageBrowserTest, CommandsWhileANameIsTypedInPlaceChangeNothing)
{
    const std::string folder = MakeFolder(root + "/pictures");
    std::ofstream(folder + "/a.txt") << "a";
    app.WriteProfileInt("Image Browser", "Show What", 2);
    bool editing = false;
    bool barStayed = false;
    ASSERT_TRUE(OpenAndClose(folder, [&](CImageBrowser* browser) {
        ASSERT_TRUE(
            SpinUntil([&] { return browser->Thumbnails().Find(folder + "/a.txt") != nullptr; }));
        QApplication::setActiveWindow(browser);
        CImageView* view = browser->CurrentView();
        ASSERT_TRUE(view->RenameItem(browser->Thumbnails().Find(folder + "/a.txt")));
        editing = SpinUntil([&] { return view->IsEditing(); }, 2000);
        const bool shown = !browser->Bar(IDC_BROWSER_FOLDERS_BAR)->isHidden();
        browser->RunCommand(32854);
        barStayed = !browser->Bar(IDC_BROWSER_FOLDERS_BAR)->isHidden() == shown;
        view->EndEditing();
        browser->RunCommand(32854);
        EXPECT_NE(!browser->Bar(IDC_BROWSER_FOLDERS_BAR)->isHidden(), shown);
    }));
    EXPECT_TRUE(editing);
    EXPECT_TRUE(barStayed);
}

TEST_F(ImageBrowserTest, OfflineItemShownWithoutSizeTakesTheCataloguesSize)
{
    CreateImageBrowser(true);
    CImageBrowser* browser = GetImageBrowser();
    ASSERT_NE(GetThumbnailDatabase(), nullptr);
    // A picture of a card that is not in the reader: only its catalogue row is left.
    const std::string key = "987:EOS_DIGITAL:/DCIM/IMG_0001.JPG";
    CThumbnailInfo info;
    info.valid = true;
    const std::string empty = root + "/empty-thumbnail";
    std::ofstream(empty).flush();
    GetCatalogue().AddFile(empty, key, 3000000000LL, &info);
    CThumbnailList::Item item = CThumbnailList::MakeItem(key, false);
    item->m_fileSize = 0;
    browser->Thumbnails().Append(item);

    CThumbnailInfo read;
    EXPECT_EQ(browser->LoadCachedThumbnail(key, nullptr, &read) & kCachedInfo, kCachedInfo);
    EXPECT_EQ(item->m_fileSize, GetCatalogue().GetFileSize(key));
    EXPECT_NE(item->m_fileSize, 0);
}

namespace {

std::string SaveBrowsedPicture(const std::string& path)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 200));
    EXPECT_TRUE(picture.save(QString::fromStdString(path), "JPG", 90));
    return path;
}

}  // namespace

// F2 and Delete act on the control that has the focus: the folder tree renames or deletes its
// folder, the grid renames its selected item in place and deletes its selection.
TEST_F(ImageBrowserTest, RenameAndDeleteKeysGoToTheFocusedControl)
{
    const std::string folder = MakeFolder(root + "/pictures");
    MakeFolder(folder + "/sub");
    SaveBrowsedPicture(folder + "/p.jpg");
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    ASSERT_TRUE(OpenAndClose(folder, [&](CImageBrowser* browser) {
        QApplication::setActiveWindow(browser);
        ASSERT_TRUE(SpinUntil([&] { return browser->GetSelectedCount() == 1; }));
        CImageView* view = browser->CurrentView();

        // The grid: F2 opens the selected picture's name for editing.
        view->Window()->setFocus();
        ASSERT_TRUE(SpinUntil([&] { return view->Window()->hasFocus(); }));
        QTest::keyClick(view->Window(), Qt::Key_F2);
        EXPECT_TRUE(SpinUntil([&] { return view->IsEditing(); }, 2000));
        view->EndEditing();
        EXPECT_TRUE(messages.empty()) << messages.front();

        // Delete in the grid asks before it deletes the selection; not answered Yes, it keeps it.
        messages.clear();
        QTest::keyClick(view->Window(), Qt::Key_Delete);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], LoadResString(IDS_BROWSER_DELETE_CONFIRM));
        EXPECT_TRUE(fs::exists(folder + "/p.jpg"));

        // The tree: F2 edits the folder's label, Delete is the tree's folder deletion.
        CFolderTreeCtrl* tree = browser->FolderTree();
        tree->setFocus();
        ASSERT_TRUE(SpinUntil([&] { return tree->hasFocus(); }));
        ASSERT_TRUE(tree->SelectPath(folder + "/sub/", false));
        messages.clear();
        QTest::keyClick(tree, Qt::Key_F2);
        EXPECT_TRUE(tree->IsEditingLabel());
        EXPECT_TRUE(messages.empty());
        if (auto* editor = tree->viewport()->findChild<QLineEdit*>())
            QTest::keyClick(editor, Qt::Key_Escape);
        ASSERT_TRUE(SpinUntil([&] { return !tree->IsEditingLabel(); }));
        tree->setFocus();
        messages.clear();
        QTest::keyClick(tree, Qt::Key_Delete);
        ASSERT_EQ(messages.size(), 1u);
        // The tree asks before it deletes; an answer other than Yes keeps the folder.
        EXPECT_EQ(messages[0], ResText(IDS_TREE_CONFIRM_DELETE).toStdString());
        EXPECT_TRUE(fs::is_directory(folder + "/sub"));
    }));
}

// The folder the browser opens at is the first entry of the history: Back returns to it, from
// the Go menu and from the Back button's drop-down; the Go menu lists the recent folders.
TEST_F(ImageBrowserTest, HistoryAndRecentFoldersFromTheGoMenuAndTheBackButton)
{
    const std::string a = MakeFolder(root + "/a&b") + "/";
    const std::string b = MakeFolder(root + "/b") + "/";
    const std::string c = MakeFolder(root + "/c") + "/";
    ASSERT_TRUE(OpenAndClose(a, [&](CImageBrowser* browser) {
        QApplication::setActiveWindow(browser);
        browser->BrowseFolder(b, false, "");
        ASSERT_TRUE(ClickMenuItem(*browser, 32948));  // Go / Back
        EXPECT_EQ(browser->GetCurrentFolder(), a);
        ASSERT_TRUE(ClickMenuItem(*browser, 32949));  // Go / Forward
        EXPECT_EQ(browser->GetCurrentFolder(), b);
        browser->BrowseFolder(c, false, "");

        // The Back button drops down the earlier folders, the latest first.
        QAction* back = browser->ToolBar()->ButtonOf(32948);
        ASSERT_NE(back, nullptr);
        auto* button = qobject_cast<QToolButton*>(browser->ToolBar()->widgetForAction(back));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
        ASSERT_NE(button->menu(), nullptr);
        // The buttons follow the history while the window idles: the user opens the drop-down
        // once Back shows enabled (a disabled button's menu takes no click).
        ASSERT_TRUE(SpinUntil([&] { return button->isEnabled(); }));
        std::vector<QString> entries;
        QTimer::singleShot(0, [&] {
            QMenu* shown = button->menu();
            if (!SpinUntil([&] { return shown->isVisible(); })) return;
            for (QAction* entry : shown->actions()) entries.push_back(entry->text());
            if (shown->actions().size() == 2)
                Click(shown, shown->actionGeometry(shown->actions()[1]).center());
            shown->close();
        });
        button->showMenu();
        EXPECT_EQ(entries, (std::vector<QString>{QString::fromStdString(b),
                                                 QString::fromStdString(root + "/a&&b/")}));
        EXPECT_EQ(browser->GetCurrentFolder(), a);
        auto* forward = qobject_cast<QToolButton*>(
            browser->ToolBar()->widgetForAction(browser->ToolBar()->ButtonOf(32949)));
        ASSERT_NE(forward, nullptr);
        EXPECT_EQ(forward->popupMode(), QToolButton::MenuButtonPopup);

        // The recent folders, the most recent first, numbered; empty entries are left out.
        QMenu* go = nullptr;
        QAction* first = OpenMenuAt(browser->menuBar(), 32856, &go);
        ASSERT_NE(first, nullptr);
        std::vector<QString> recent;
        for (QAction* item : go->actions()) {
            const int command = MenuItemCommand(item);
            if (command >= 32856 && command <= 32865 && item->isVisible())
                recent.push_back(item->text());
        }
        for (QWidget* popup = QApplication::activePopupWidget(); popup;
             popup = QApplication::activePopupWidget())
            popup->close();
        EXPECT_EQ(recent,
                  (std::vector<QString>{QString::fromStdString("1. " + a).replace("&", "&&"),
                                        QString::fromStdString("2. " + c),
                                        QString::fromStdString("3. " + b)}));
        ASSERT_TRUE(ClickMenuItem(*browser, 32858));  // "3. b"
        EXPECT_EQ(browser->GetCurrentFolder(), b);
    }));
}

// A folder that cannot be made is reported with the system's reason.
TEST_F(ImageBrowserTest, NewFolderThatExistsIsReportedWithTheReason)
{
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    const std::string folder = MakeFolder(root + "/pictures");
    MakeFolder(folder + "/Taken");
    CreateImageBrowser(true);
    CImageBrowser* browser = GetImageBrowser();
    browser->SetFolderContext(folder + "/");
    QTimer::singleShot(0, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>()->setText("Taken");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    browser->RunCommand(32827);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "The folder could not be made: " + std::string(std::strerror(EEXIST)));
}

// After the viewer, the grid selects the picture the viewer showed last.
TEST_F(ImageBrowserTest, ViewerLastPictureIsSelectedAfterViewing)
{
    const std::string folder = MakeFolder(root + "/pictures");
    const std::string first = SaveBrowsedPicture(folder + "/1.jpg");
    const std::string second = SaveBrowsedPicture(folder + "/2.jpg");
    std::vector<std::string> viewed;
    GetAppLinks().showImageViewer = [&](QWidget*, const std::vector<std::string>& files, bool, bool,
                                        const std::string& start) {
        viewed = files;
        viewed.insert(viewed.begin(), start);
        return false;
    };
    GetAppLinks().viewerFileName = [&] { return second; };
    std::string selected;
    ASSERT_TRUE(OpenAndClose(folder, [&](CImageBrowser* browser) {
        QApplication::setActiveWindow(browser);
        ASSERT_TRUE(SpinUntil([&] { return browser->GetFirstSelectedFile() == first; }));
        QWidget* grid = browser->CurrentView()->Window();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
        selected = browser->GetFirstSelectedFile();
    }));
    ASSERT_FALSE(viewed.empty());
    EXPECT_EQ(viewed.front(), first);
    EXPECT_EQ(selected, second);
}

// A close asked for while the browser is being made (from an event loop of its set-up) ends
// it once the set-up is complete, instead of waiting for that set-up forever.
TEST_F(ImageBrowserTest, CloseDuringCreationEndsTheBrowserAfterIt)
{
    CreateImageBrowser(false);
    CImageBrowser* made = GetImageBrowser();
    ASSERT_NE(made, nullptr);
    struct CloseOnce : QObject
    {
        bool done = false;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (!done && event->type() == QEvent::ChildAdded) {
                done = true;
                CloseImageBrowser();
            }
            return false;
        }
    } closer;
    made->installEventFilter(&closer);
    OpenImageBrowser(MakeFolder(root + "/pictures"), "");
    EXPECT_TRUE(closer.done);
    EXPECT_EQ(GetImageBrowser(), nullptr);
    EXPECT_EQ(GetThumbnailDatabase(), nullptr);
}

// A request to show a folder that comes while the browser is being made (a second start's
// hand-over, handled in an event loop of the set-up) is served once the browser is made.
TEST_F(ImageBrowserTest, OpenDuringCreationIsServedAfterIt)
{
    const std::string first = MakeFolder(root + "/pictures");
    const std::string second = MakeFolder(root + "/other");
    CreateImageBrowser(false);
    CImageBrowser* made = GetImageBrowser();
    ASSERT_NE(made, nullptr);
    struct OpenOnce : QObject
    {
        std::string folder;
        bool done = false;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (!done && event->type() == QEvent::ChildAdded) {
                done = true;
                OpenImageBrowser(folder, "");
            }
            return false;
        }
    } request;
    request.folder = second;
    made->installEventFilter(&request);
    std::string shown;
    QTimer user;
    QElapsedTimer waited;
    waited.start();
    // The user closes the browser once it shows the second folder (or gives up waiting for it).
    QObject::connect(&user, &QTimer::timeout, [&] {
        CImageBrowser* browser = GetImageBrowser();
        if (!browser || !browser->isVisible()) return;
        shown = browser->GetCurrentFolder();
        if (WithTrailingSeparator(shown) == WithTrailingSeparator(second) ||
            waited.elapsed() > 30000)
            browser->close();
    });
    user.start(5);
    OpenImageBrowser(first, "");
    EXPECT_TRUE(request.done);
    EXPECT_EQ(WithTrailingSeparator(shown), WithTrailingSeparator(second));
    made->removeEventFilter(&request);
}

// A request to show the browser while the old one is being torn down (its workers' stop runs
// the event loop) waits until the old one is gone, and the new one keeps its catalogue.
TEST_F(ImageBrowserTest, OpenDuringTeardownWaitsAndKeepsTheCatalogue)
{
    const std::string folder = MakeFolder(root + "/pictures");
    for (int i = 0; i < 20; ++i) SaveBrowsedPicture(folder + "/p" + std::to_string(i) + ".jpg");
    const std::string other = MakeFolder(root + "/other");
    CreateImageBrowser(true);
    QPointer<CImageBrowser> old(GetImageBrowser());
    // Shown in the grid of a browser that is not on screen: its pass and its watch run.
    old->BrowseFolder(folder, false, "");

    bool shown = false;
    bool oldGoneWhenShown = false;
    bool catalogueWhenShown = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        CImageBrowser* now = GetImageBrowser();
        if (shown || !now || !now->isVisible()) return;
        shown = true;
        oldGoneWhenShown = old.isNull();
        catalogueWhenShown = GetThumbnailDatabase() != nullptr;
        now->close();
    });
    watch.start(5);
    QTimer::singleShot(0, [&] { OpenImageBrowser(other, ""); });
    CloseImageBrowser();
    ASSERT_TRUE(SpinUntil([&] { return shown; }));
    watch.stop();
    EXPECT_TRUE(oldGoneWhenShown);
    EXPECT_TRUE(catalogueWhenShown);
    ASSERT_NE(GetImageBrowser(), nullptr);
    EXPECT_NE(GetThumbnailDatabase(), nullptr);
}

// A refresh while folders are hidden takes their items out; showing folders again from the
// menu lists the folder again, so they come back.
TEST_F(ImageBrowserTest, ShowingFoldersAgainBringsBackTheFolderItemsARefreshTookOut)
{
    app.WriteProfileBool("Image Browser", "Show Folders", true);
    const std::string folder = MakeFolder(root + "/shown");
    MakeFolder(folder + "/sub");
    SaveBrowsedPicture(folder + "/p.jpg");
    ASSERT_TRUE(OpenAndClose(folder, [&](CImageBrowser* browser) {
        auto folderItems = [browser] {
            int count = 0;
            for (const auto& item : browser->Thumbnails().Snapshot())
                count += item->IsFolder() && !item->IsParentItem() ? 1 : 0;
            return count;
        };
        ASSERT_TRUE(SpinUntil([&] { return folderItems() == 1; }));
        ASSERT_TRUE(ClickMenuItem(*browser, 32842));
        EXPECT_FALSE(browser->GetShowFolders());
        // Refresh lists the folder anew, with or without its folder items.
        ASSERT_TRUE(ClickMenuItem(*browser, 32852));
        ASSERT_TRUE(ClickMenuItem(*browser, 32842));
        EXPECT_TRUE(browser->GetShowFolders());
        EXPECT_TRUE(SpinUntil([&] { return folderItems() == 1; }));
    }));
}
