// Switching the browser's views from its View menu, the preview switch, the shooting-data bar
// that follows the selection, and the keys the browser routes before its controls see them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTreeWidget>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/browser/ui/AlbumCtrl.h"
#include "main/browser/ui/AlbumWnd.h"
#include "main/browser/ui/BrowserAlbums.h"
#include "main/browser/ui/BrowserCommandIds.h"
#include "main/browser/ui/ExifPropertyGrid.h"
#include "main/browser/ui/FolderTreeCtrl.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageBrowserBars.h"
#include "main/browser/ui/ImageListing.h"
#include "main/browser/ui/ImageStrip.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ToolOutput.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;
using browsertest::ClickMenuItem;
using browsertest::MenuItemState;
using testsupport::SpinUntil;

namespace {

class BrowserViewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        root = fs::temp_directory_path().string() + "/lumbra-browser-views-" +
               std::to_string(::getpid());
        fs::remove_all(root);
        folder = root + "/pictures/";
        fs::create_directories(folder + "sub");
        browsertest::SavePicture(folder + "p1.jpg");
        browsertest::SavePicture(folder + "p2.jpg");
        app.WriteProfileStdString("Image Browser", "Thumbnail Database", root + "/lumbra.db");
        SetCachingThumbnails(false, false);
        GetAppLinks() = AppLinks();
    }
    void TearDown() override
    {
        CloseImageBrowser();
        GetAppLinks() = AppLinks();
        fs::remove_all(root);
    }

    // The browser made, shown and active at the test folder, its thumbnail pass done.
    CImageBrowser& Browser()
    {
        CImageBrowser* browser = browsertest::ShownBrowser();
        QApplication::setActiveWindow(browser);
        EXPECT_TRUE(SpinUntil([&] { return browser->isActiveWindow(); }));
        browsertest::BrowseAndWait(*browser, folder);
        return *browser;
    }
    static void WaitForPass(CImageBrowser& browser)
    {
        EXPECT_TRUE(SpinUntil([&] { return !browser.CurrentView()->m_bThumbnailsRunning; }));
    }
    // Selects exactly the items of these paths, as the views do, and tells the browser.
    static void Select(CImageBrowser& browser, const std::vector<std::string>& paths)
    {
        browser.ClearSelection(false);
        for (const std::string& path : paths) {
            const auto item = browser.Thumbnails().Find(path);
            ASSERT_TRUE(item) << path;
            {
                const auto lock = browser.Thumbnails().Hold();
                item->m_selected = true;
            }
            browser.CurrentView()->RedrawItem(item);
        }
        browser.OnSelectionChanged();
    }
    static bool PreviewShown(CImageBrowser& browser)
    {
        return !browser.Bar(IDC_BROWSER_PREVIEW_BAR)->isHidden();
    }

    CqvApp app;
    testsupport::EnglishTexts english;
    std::string root;
    std::string folder;
};

}  // namespace

// The View menu's items switch the views; the check marks and the grid-only commands follow,
// and with the automatic preview the details list opens the preview and the grid closes it.
TEST_F(BrowserViewsTest, ViewMenuSwitchesViewsWithAutomaticPreview)
{
    app.WriteProfileBool("Image Browser", "Automatic Preview", true);
    CImageBrowser& browser = Browser();
    browser.HidePreviewBar();
    ASSERT_EQ(browser.CurrentView(), browser.Strip());
    EXPECT_TRUE(MenuItemState(browser, ID_BROWSER_GRID_VIEW).checked);
    EXPECT_FALSE(MenuItemState(browser, ID_BROWSER_DETAILS_VIEW).checked);

    ASSERT_TRUE(ClickMenuItem(browser, ID_BROWSER_DETAILS_VIEW));
    WaitForPass(browser);
    CImageListing* list = browser.DetailsView();
    EXPECT_EQ(browser.CurrentView(), list);
    EXPECT_EQ(browser.centralWidget(), list);
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(browser.Strip()->isVisible());
    // The focus the window gives back when the menu has closed.
    EXPECT_EQ(browser.focusWidget(), list);
    EXPECT_TRUE(PreviewShown(browser));
    EXPECT_TRUE(MenuItemState(browser, ID_BROWSER_DETAILS_VIEW).checked);
    EXPECT_FALSE(MenuItemState(browser, ID_BROWSER_GRID_VIEW).checked);
    EXPECT_FALSE(MenuItemState(browser, ID_BROWSER_SORT_NAME).enabled);
    // The list shows the folder's items, the first picture selected in it too.
    std::vector<std::string> names;
    for (int row = 0; row < list->RowCount(); ++row)
        names.push_back(list->CellText(row, 0).toStdString());
    EXPECT_NE(std::find(names.begin(), names.end(), "sub"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "p2.jpg"), names.end());
    ASSERT_EQ(browser.GetSelectedCount(), 1);
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list->ItemAtRow(list->selectionModel()->selectedRows()[0].row())->m_path,
              browser.GetFirstSelectedFile());

    ASSERT_TRUE(ClickMenuItem(browser, ID_BROWSER_GRID_VIEW));
    EXPECT_EQ(browser.CurrentView(), browser.Strip());
    EXPECT_EQ(browser.centralWidget(), browser.Strip());
    EXPECT_TRUE(browser.Strip()->isVisible());
    EXPECT_FALSE(list->isVisible());
    EXPECT_FALSE(PreviewShown(browser));
    EXPECT_TRUE(MenuItemState(browser, ID_BROWSER_GRID_VIEW).checked);
    EXPECT_TRUE(MenuItemState(browser, ID_BROWSER_SORT_NAME).enabled);

    // The switch command goes to the other view each time.
    browser.RunCommand(ID_BROWSER_SWITCH_VIEWS);
    EXPECT_EQ(browser.CurrentView(), list);
    browser.RunCommand(ID_BROWSER_SWITCH_VIEWS);
    EXPECT_EQ(browser.CurrentView(), browser.Strip());
}

// The browser opens with the view it was closed with.
TEST_F(BrowserViewsTest, ViewModeOneStartsWithTheDetailsList)
{
    app.WriteProfileInt("Image Browser", "View Mode", 1);
    CImageBrowser& browser = Browser();
    EXPECT_EQ(browser.CurrentView(), browser.DetailsView());
    EXPECT_EQ(browser.centralWidget(), browser.DetailsView());
    EXPECT_GE(browser.DetailsView()->RowCount(), 3);
}

// With the automatic preview on, the preview switch asks once whether to end it; Yes ends it
// for good, and the pane is switched either way.
TEST_F(BrowserViewsTest, PreviewSwitchOffersToEndTheAutomaticPreview)
{
    app.WriteProfileBool("Image Browser", "Automatic Preview", true);
    CImageBrowser& browser = Browser();
    browser.HidePreviewBar();
    std::vector<std::string> asked;
    ScopedMessageBoxResponder yes([&](const MessageBoxRequest& request) {
        asked.push_back(request.text);
        return MessageBoxResponse{IDYES, false};
    });

    ASSERT_TRUE(ClickMenuItem(browser, ID_BROWSER_PREVIEW_BAR));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], LoadResString(IDS_BROWSER_AUTO_PREVIEW_OFF));
    EXPECT_TRUE(PreviewShown(browser));
    EXPECT_FALSE(app.GetProfileBool("Image Browser", "Automatic Preview", true));

    ASSERT_TRUE(ClickMenuItem(browser, ID_BROWSER_PREVIEW_BAR));
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(PreviewShown(browser));
    // No longer automatic: the details list leaves the preview closed.
    browser.RunCommand(ID_BROWSER_DETAILS_VIEW);
    EXPECT_FALSE(PreviewShown(browser));
}

// One selected picture fills the shooting-data bar (the camera's make as exiftool reads it);
// two selected, or a picture without EXIF, leave it empty; a section the user closed stays
// closed through the refills.
TEST_F(BrowserViewsTest, ExifBarFollowsTheSelection)
{
    const std::string fixture = testsupport::FixturePath("Canon.jpg");
    REQUIRE_FIXTURE(fixture);
    REQUIRE_TOOL("exiftool");
    const std::string camera = folder + "Canon.jpg";
    fs::copy_file(fixture, camera);
    CImageBrowser& browser = Browser();
    CExifPropertyGrid* grid = browser.ExifGrid();
    ASSERT_NE(grid, nullptr);

    // The bar is filled once the EXIF has been read, off the window's thread.
    Select(browser, {camera});
    const std::string make = testsupport::ExifToolTag(camera, "Make");
    ASSERT_FALSE(make.empty());
    ASSERT_TRUE(SpinUntil([&] { return grid->topLevelItemCount() > 0; }));
    EXPECT_EQ(grid->FindValue("Make").toStdString(), make);
    ASSERT_GE(grid->topLevelItemCount(), 2);
    EXPECT_LE(grid->topLevelItemCount(), 4);
    EXPECT_EQ(grid->topLevelItem(0)->text(0), ResText(IDS_EXIF_BAR_CAMERA));
    for (int i = 0; i < grid->topLevelItemCount(); ++i)
        EXPECT_GT(grid->topLevelItem(i)->childCount(), 0);

    // The user closes the camera section.
    grid->topLevelItem(0)->setExpanded(false);

    Select(browser, {camera, folder + "p1.jpg"});
    EXPECT_EQ(grid->topLevelItemCount(), 0);
    // A reading overtaken by another selection never lands in the bar.
    Select(browser, {camera});
    Select(browser, {camera, folder + "p1.jpg"});
    QTest::qWait(300);
    EXPECT_EQ(grid->topLevelItemCount(), 0);
    Select(browser, {folder + "p1.jpg"});
    EXPECT_EQ(grid->topLevelItemCount(), 0);

    Select(browser, {camera});
    ASSERT_TRUE(SpinUntil([&] { return grid->topLevelItemCount() > 0; }));
    EXPECT_FALSE(grid->topLevelItem(0)->isExpanded());
    EXPECT_TRUE(grid->topLevelItem(1)->isExpanded());
}

// Tab moves the focus between the view and the folder tree; Return on a selected folder opens
// it while Return on a picture is the view's; Delete in the album window takes the entry out of
// the album and leaves the file.
TEST_F(BrowserViewsTest, KeysAreRoutedBeforeTheFocusedControl)
{
    CImageBrowser& browser = Browser();
    browser.RunCommand(ID_BROWSER_DETAILS_VIEW);
    WaitForPass(browser);
    QWidget* view = browser.CurrentView()->Window();
    CFolderTreeCtrl* tree = browser.FolderTree();
    view->setFocus();
    ASSERT_TRUE(SpinUntil([&] { return view->hasFocus(); }));

    QTest::keyClick(view, Qt::Key_Tab);
    EXPECT_TRUE(tree->hasFocus());
    QTest::keyClick(tree, Qt::Key_Tab);
    EXPECT_TRUE(view->hasFocus());
    // Shift+Tab the same; with the frame itself focused, Tab goes to the view.
    QTest::keyClick(view, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(tree->hasFocus());
    browser.setFocus();
    ASSERT_TRUE(SpinUntil([&] { return QApplication::focusWidget() == &browser; }));
    QTest::keyClick(&browser, Qt::Key_Tab);
    EXPECT_TRUE(view->hasFocus());

    Select(browser, {folder + "p1.jpg"});
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(browser.GetCurrentFolder(), folder);

    Select(browser, {folder + "sub"});
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(browser.GetCurrentFolder(), folder + "sub/");

    browser.BrowseFolder(folder, false, "");
    WaitForPass(browser);
    ASSERT_TRUE(browser.AddFileToCurrentAlbum(folder + "p2.jpg"));
    browser.RunCommand(ID_BROWSER_ALBUM_BAR);
    CAlbumWnd* album = browser.Albums().AlbumWnd();
    ASSERT_TRUE(SpinUntil([&] { return album->isVisible(); }));
    std::vector<std::string> asked;
    ScopedMessageBoxResponder yes([&](const MessageBoxRequest& request) {
        asked.push_back(request.text);
        return MessageBoxResponse{IDYES, false};
    });
    album->SelectAll();
    album->List()->setFocus();
    ASSERT_TRUE(SpinUntil([&] { return album->List()->hasFocus(); }));
    QTest::keyClick(album->List(), Qt::Key_Delete);
    EXPECT_TRUE(browser.Albums().IsAlbumEmpty());
    EXPECT_TRUE(fs::exists(folder + "p2.jpg"));
}
