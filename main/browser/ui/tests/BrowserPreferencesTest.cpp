// The open browser after the user changed its pages in the preferences and confirmed them:
// the grid shows names, frames, small pictures and files as the page now says, the tooltips
// stop, new thumbnails follow the EXIF switch, the catalogue closes, the automatic preview
// goes with the details list, and the editors menu lists the editor just added.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/browser/ui/BrowserCommandIds.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageBrowserBars.h"
#include "main/browser/ui/ImageStrip.h"
#include "main/browser/ui/ImageStripTip.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/core/AppLinks.h"
#include "main/browser/ui/BrowserPages.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/core/ui/tests/PageTestSupport.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/UserInput.h"
#include "testsupport/ToolOutput.h"

namespace fs = std::filesystem;
using browsertest::ClickMenuItem;
using testsupport::SpinUntil;

namespace {

using pagetest::Control;

QImage Filled(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

void SavePrefsPicture(const std::string& path, int width, int height, QColor colour)
{
    // A fatal assertion in a void helper ends only the helper. The test that called it records the
    // failure but runs on, so later checks may fail as well when the picture could not be written.
    ASSERT_TRUE(Filled(width, height, colour).save(QString::fromStdString(path), "JPEG", 95));
}

// A blue picture that carries a red EXIF thumbnail, put in by exiftool.
void SavePictureWithRedExifThumbnail(const std::string& path)
{
    // Both pictures are 4:3 and differ only in size and colour. The colour at the centre of a
    // finished thumbnail therefore tells whether it came from the embedded thumbnail (red) or from
    // the picture itself (blue).
    SavePrefsPicture(path, 320, 240, Qt::blue);
    const std::string thumbnail = path + ".thumb.jpg";
    SavePrefsPicture(thumbnail, 160, 120, Qt::red);
    int exitCode = -1;
    std::string errors;
    // With "<=" exiftool reads the tag's value from the named file. Without -overwrite_original it
    // would keep a backup copy beside the picture.
    testsupport::RunTool(
        "exiftool",
        {"-q", "-overwrite_original", QString::fromStdString("-ThumbnailImage<=" + thumbnail),
         QString::fromStdString(path)},
        &exitCode, &errors);
    ASSERT_EQ(exitCode, 0) << errors;
    // The helper file lies in the folder that is browsed later, where it would be one more
    // picture.
    fs::remove(thumbnail);
}

// Looks at the centre pixel only, (80, 60) in a 160 by 120 image. The limits leave room for the
// small colour shifts of JPEG and scaling. A null image is neither red nor blue, so a missing
// thumbnail fails either check.
bool IsRed(const QImage& image)
{
    if (image.isNull()) return false;
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    return c.red() > 200 && c.blue() < 60;
}
bool IsBlue(const QImage& image)
{
    if (image.isNull()) return false;
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    return c.blue() > 200 && c.red() < 60;
}

// Clicks the box instead of calling setChecked(), so the page also gets the clicked signal a user
// would cause. A box already in the wanted state is left alone, since a click would flip it.
void SetCheck(QWidget* page, int id, bool on)
{
    QCheckBox* box = Control<QCheckBox>(page, id);
    if (box && box->isChecked() != on) box->click();
}

class BrowserPreferencesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        // The process id keeps test programs running side by side apart. Tests in one process
        // share the same path, so whatever is left there is removed before the folders are made.
        root = fs::temp_directory_path().string() + "/lumbra-browser-prefs-" +
               std::to_string(::getpid());
        fs::remove_all(root);
        // The trailing slash matters: the tests build file paths by appending the bare name.
        folder = root + "/pictures/";
        fs::create_directories(folder);
        // One picture is far larger than the other, so enlarging small pictures can be seen on the
        // 20 by 15 one.
        SavePrefsPicture(folder + "big.jpg", 400, 300, Qt::darkGreen);
        SavePrefsPicture(folder + "small.jpg", 20, 15, Qt::darkGreen);
        std::ofstream(folder + "notes.txt") << "notes";
        // The database lives under root, so each test starts without stored thumbnails and
        // TearDown deletes it with the rest.
        app.WriteProfileStdString("Image Browser", "Thumbnail Database", root + "/lumbra.db");
        // No parent item and no folders: only the folder's files take cells.
        app.WriteProfileBool("Image Browser", "Show Folders", false);
        SetCachingThumbnails(true, false);
        // The links and the page registry are global and outlive a test, so both are reset here
        // and again in TearDown.
        GetAppLinks() = AppLinks();
        ClearPreferencePages();
        RegisterPreferencePage(
            PrefsPage::Browser, IDS_PREFS_BROWSER_PAGE,
            [] { return std::make_unique<CBrowserPage>(); }, 1);
        // Names the browser page as its parent, which is registered just before.
        RegisterPreferencePage(
            PrefsPage::Editors, IDS_PREFS_EDITORS_PAGE,
            [] { return std::make_unique<CEditorsPage>(); }, 2, PrefsPage::Browser);
    }
    void TearDown() override
    {
        ClearPreferencePages();
        // The browser goes before its folder and the database file under root are deleted.
        CloseImageBrowser();
        GetAppLinks() = AppLinks();
        fs::remove_all(root);
    }

    // The browser made, shown and active at the folder, its thumbnail pass done.
    CImageBrowser& Browser(const std::string& at)
    {
        CImageBrowser* browser = browsertest::ShownBrowser();
        Activate(*browser);
        browsertest::BrowseAndWait(*browser, at);
        return *browser;
    }
    static void Activate(CImageBrowser& browser)
    {
        QApplication::setActiveWindow(&browser);
        EXPECT_TRUE(SpinUntil([&] { return browser.isActiveWindow(); }));
    }
    static void WaitForPass(CImageBrowser& browser)
    {
        // Once the flag drops, one more round of events delivers what the pass had already queued
        // for the widgets.
        EXPECT_TRUE(SpinUntil([&] { return !browser.CurrentView()->m_bThumbnailsRunning; }));
        QCoreApplication::processEvents();
    }

    // Opens the preferences from the browser at the browser page, lets change() work on the
    // sheet's pages, then confirms with OK.
    static void ChangeAndConfirm(CImageBrowser& browser,
                                 const std::function<void(CSAPrefsDialog&)>& change)
    {
        // The driver must exist before ShowPreferences, which does not return until the sheet is
        // closed. The step returns false for any window that is not the sheet, so change() only
        // ever gets the preferences.
        ModalDialogDriver driver({[&](QWidget* window) {
            auto* sheet = qobject_cast<CSAPrefsDialog*>(window);
            if (!sheet) return false;
            change(*sheet);
            // A failed assertion inside change() leaves only that callback, so OK is still clicked
            // and the modal sheet does not stay open.
            FindControl<QPushButton>(sheet, IDOK)->click();
            return true;
        }});
        EXPECT_TRUE(ShowPreferences(1, &browser));
        EXPECT_EQ(driver.Done(), 1u);
    }

    CqvApp app;
    testsupport::EnglishTexts english;
    std::string root;
    std::string folder;
};

// What the grid paints of one item: whether the line below its cell holds any drawing (the
// name), and whether the cell's corner differs from the empty grid (the frame).
struct Painted
{
    bool caption = false;
    bool frame = false;
};

// Finds the item's cell, grabs the grid as an image and compares pixels with the empty background
// on the same row. An item that is not found counts as a failure and gives false for both fields.
Painted PaintedItem(CImageBrowser& browser, const std::string& path)
{
    CImageStrip* grid = browser.Strip();
    const auto item = browser.Thumbnails().Find(path);
    EXPECT_TRUE(item) << path;
    if (!item) return {};
    QRect cell;
    {
        const auto lock = browser.Thumbnails().Hold();
        // The cell is stored in the coordinates of the whole scrolled content. With a scroll
        // position of 120, a cell at y 500 is at y 380 in the grabbed image. The rectangle is
        // copied under the lock, which is released before the grid paints itself.
        cell = item->m_cellRect.translated(0, -grid->GetScrollPosition());
    }
    const QImage shot = grid->grab().toImage();
    // Nothing is drawn left of the first column's cells.
    const QRgb empty = shot.pixel(1, cell.center().y());
    Painted painted;
    painted.frame = shot.pixel(cell.topLeft()) != empty;
    // QRect::bottom() is the last row inside the cell. For a cell with top 10 and height 100 it is
    // 109, so the caption area starts at 112 and rows 110 and 111 are not read.
    const QRect caption(cell.left(), cell.bottom() + 3, cell.width(), grid->GetCaptionLineHeight());
    for (int y = caption.top(); y <= caption.bottom() && y < shot.height(); ++y)
        for (int x = caption.left(); x <= caption.right(); ++x)
            if (shot.pixel(x, y) != empty) painted.caption = true;
    return painted;
}

}  // namespace

TEST_F(BrowserPreferencesTest, TheGridShowsWhatThePageNowSays)
{
    CImageBrowser& browser = Browser(folder);
    ASSERT_EQ(browser.CurrentView(), browser.Strip());
    const std::string big = folder + "big.jpg";
    const std::string small = folder + "small.jpg";
    ASSERT_TRUE(browser.Thumbnails().Find(big));
    EXPECT_FALSE(browser.Thumbnails().Find(folder + "notes.txt"));
    // As a first start shows them: names under framed cells, a small picture at its size.
    const Painted before = PaintedItem(browser, big);
    EXPECT_TRUE(before.caption);
    EXPECT_TRUE(before.frame);
    auto smallItem = browser.Thumbnails().Find(small);
    ASSERT_TRUE(smallItem);
    EXPECT_LE(smallItem->m_pictureRect.width(), 20);

    // The pointer resting on a picture starts the tooltip's timer.
    CImageStripTip* tip = nullptr;
    // The tip is a top-level window, so it is searched for among the application's windows.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<CImageStripTip*>(window)) tip = found;
    ASSERT_NE(tip, nullptr);
    // Sends a mouse move to the cell's centre, shifted by dx. The cell is looked up on every call,
    // because its place can change when the preferences are confirmed.
    const auto hover = [&](int dx) {
        QRect cell;
        {
            const auto lock = browser.Thumbnails().Hold();
            cell = browser.Thumbnails().Find(big)->m_cellRect;
        }
        const QPoint at =
            cell.translated(0, -browser.Strip()->GetScrollPosition()).center() + QPoint(dx, 0);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(browser.Strip()->mapToGlobal(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(browser.Strip(), &move);
    };
    hover(0);
    EXPECT_TRUE(tip->IsHoverPending());
    // Ends the first hover, so that it cannot be mistaken for a pending one in the last check.
    tip->HideTip();

    ChangeAndConfirm(browser, [](CSAPrefsDialog& sheet) {
        QWidget* page = sheet.CurrentPage();
        ASSERT_EQ(page, sheet.BuiltPage(PrefsPage::Browser));
        SetCheck(page, CBrowserPage::IDC_SHOW_FILENAMES, false);
        SetCheck(page, CBrowserPage::IDC_FRAMED_THUMBNAILS, false);
        SetCheck(page, CBrowserPage::IDC_ENLARGE_SMALL, true);
        SetCheck(page, CBrowserPage::IDC_SHOW_TOOLTIPS, false);
        auto* showWhat = Control<QComboBox>(page, CBrowserPage::IDC_SHOW_WHAT);
        showWhat->setCurrentIndex(CBrowserPage::ShowAllFiles);
        // setCurrentIndex() does not emit activated, which Qt keeps for a choice by the user, so
        // the signal is sent by hand.
        emit showWhat->activated(CBrowserPage::ShowAllFiles);
    });
    Activate(browser);
    WaitForPass(browser);

    EXPECT_TRUE(browser.Thumbnails().Find(folder + "notes.txt"));
    const Painted after = PaintedItem(browser, big);
    EXPECT_FALSE(after.caption);
    EXPECT_FALSE(after.frame);
    // Looked up again, so the check reads the item the list holds after the change.
    smallItem = browser.Thumbnails().Find(small);
    ASSERT_TRUE(smallItem);
    // The picture is wider than high, so its width fills the display size: at 120 the 20 by 15
    // picture becomes 120 by 90.
    EXPECT_EQ(smallItem->m_pictureRect.width(), browser.Strip()->GetDisplaySize());
    // Five pixels from the first point, so the pointer really moves.
    hover(5);
    EXPECT_FALSE(tip->IsHoverPending());
}

TEST_F(BrowserPreferencesTest, NewThumbnailsFollowTheExifSwitchAndTheCatalogueCloses)
{
    REQUIRE_TOOL("exiftool");
    const std::string first = root + "/first/";
    const std::string second = root + "/second/";
    fs::create_directories(first);
    fs::create_directories(second);
    SavePictureWithRedExifThumbnail(first + "shot.jpg");
    // The same picture under a new path, so its thumbnail has to be made after the switch was
    // changed.
    fs::copy_file(first + "shot.jpg", second + "shot.jpg");

    CImageBrowser& browser = Browser(first);
    ASSERT_NE(GetThumbnailDatabase(), nullptr);
    auto item = browser.Thumbnails().Find(first + "shot.jpg");
    ASSERT_TRUE(item);
    EXPECT_TRUE(IsRed(browser.Strip()->GetThumbnailPicture(item)));

    ChangeAndConfirm(browser, [](CSAPrefsDialog& sheet) {
        SetCheck(sheet.CurrentPage(), CBrowserPage::IDC_USE_EXIF_THUMBNAIL, false);
        SetCheck(sheet.CurrentPage(), CBrowserPage::IDC_CACHE_THUMBNAILS, false);
    });
    EXPECT_EQ(GetThumbnailDatabase(), nullptr);
    EXPECT_FALSE(browser.IsCachingThumbnails());

    browsertest::BrowseAndWait(browser, second);
    item = browser.Thumbnails().Find(second + "shot.jpg");
    ASSERT_TRUE(item);
    EXPECT_TRUE(IsBlue(browser.Strip()->GetThumbnailPicture(item)));
}

TEST_F(BrowserPreferencesTest, TheAutomaticPreviewOpensWithTheDetailsListAtOnce)
{
    CImageBrowser& browser = Browser(folder);
    // isHidden() reports the bar's own state, while isVisible() would also depend on its parent
    // windows.
    const auto previewShown = [&] { return !browser.Bar(IDC_BROWSER_PREVIEW_BAR)->isHidden(); };
    browser.HidePreviewBar();
    ASSERT_TRUE(ClickMenuItem(browser, ID_BROWSER_DETAILS_VIEW));
    WaitForPass(browser);
    EXPECT_FALSE(previewShown());

    ChangeAndConfirm(browser, [](CSAPrefsDialog& sheet) {
        SetCheck(sheet.CurrentPage(), CBrowserPage::IDC_AUTOMATIC_PREVIEW, true);
    });
    EXPECT_TRUE(previewShown());

    // Back in the grid the preview closes, and a later confirmation leaves it closed there.
    ASSERT_TRUE(ClickMenuItem(browser, ID_BROWSER_GRID_VIEW));
    EXPECT_FALSE(previewShown());
    // Changes nothing but still clicks OK, so the settings are applied again with the automatic
    // preview on.
    ChangeAndConfirm(browser, [](CSAPrefsDialog&) {});
    EXPECT_FALSE(previewShown());
}

TEST_F(BrowserPreferencesTest, AnEditorAddedOnThePageIsInTheBrowsersMenu)
{
    const std::string program = root + "/retoucher";
    // The temporary stream closes at the end of this statement, so the script is complete before
    // it is made executable.
    std::ofstream(program) << "#!/bin/sh\nexit 0\n";
    ::chmod(program.c_str(), 0755);
    CImageBrowser& browser = Browser(folder);
    ASSERT_NE(browser.BrowserMenu(), nullptr);
    EXPECT_EQ(FindMenuCommand(browser.BrowserMenu(), ID_EDITOR_FIRST), nullptr);

    ChangeAndConfirm(browser, [&](CSAPrefsDialog& sheet) {
        ASSERT_TRUE(sheet.SelectPage(PrefsPage::Editors));
        // The click below opens a modal file dialog and returns only when that closes. The timer
        // is therefore set first and fires inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto* picker = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(picker, nullptr);
            picker->selectFile(QString::fromStdString(program));
            // accept() is protected in QFileDialog, but as a slot it can be called by name.
            QMetaObject::invokeMethod(picker, "accept");
        });
        Control<QPushButton>(sheet.CurrentPage(), CEditorsPage::IDC_ADD_EDITOR)->click();
    });
    QAction* item = FindMenuCommand(browser.BrowserMenu(), ID_EDITOR_FIRST);
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->text().contains("retoucher")) << item->text().toStdString();
    // This command is not in the menu once an editor is listed.
    EXPECT_EQ(FindMenuCommand(browser.BrowserMenu(), ID_BROWSER_OPEN_WITH), nullptr);
}
