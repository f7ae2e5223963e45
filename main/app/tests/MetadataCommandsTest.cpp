// The browser's Edit menu opens the metadata windows on the selected picture through the
// application's links: the shooting data (EXIF view), the comments, the shooting-date changer
// and the IPTC sheet.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "main/app/AppCommands.h"
#include "framework/ResourceUi.h"
#include "main/app/tests/MenuClicks.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageView.h"
#include "main/core/ui/MessageBox.h"
#include "main/metadata/ui/AddCommentDlg.h"
#include "main/metadata/ui/DateChangerDlg.h"
#include "main/metadata/ui/ExifView.h"
#include "main/metadata/ui/IptcPages.h"
#include "main/metadata/ui/IptcSheet.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/ToolOutput.h"
#include "testsupport/WindowCloser.h"

namespace fs = std::filesystem;

namespace {

// The browser shown on pictures with the first two files selected, the second added by a
// Ctrl+click on its thumbnail as the user does.
void ShowBrowserWithTwoSelected(const std::string& pictures, const std::vector<std::string>& files,
                                CImageBrowser*& shown)
{
    // The links have to be registered before a menu command is clicked, since the commands reach
    // the metadata windows through them.
    RegisterAppLinks();

    CreateImageBrowser(true);
    CImageBrowser* browser = GetImageBrowser();
    // The browser is handed back through a parameter because ASSERT macros need a function that
    // returns void. A failed ASSERT leaves only this function, so callers must check
    // HasFatalFailure() before they use the pointer.
    shown = browser;
    ASSERT_NE(browser, nullptr);
    browser->setEnabled(true);
    browser->show();
    browser->activateWindow();
    browser->BrowseFolder(pictures, false, files[0]);
    // Events are processed until the first file is selected; the Ctrl+click below needs that
    // selection to add to.
    ASSERT_TRUE(menuclicks::SpinUntil([&] { return browser->GetFirstSelectedFile() == files[0]; }));
    // Ctrl+click on the second picture's thumbnail adds it to the selection.
    CImageView* view = browser->CurrentView();
    ASSERT_NE(view, nullptr);
    // A negative x means not found yet; it also ends both scan loops as soon as a point is set.
    QPoint second(-1, -1);
    // The view is probed on a grid of 8 pixels that starts 4 pixels in, so an item at least 8
    // pixels wide and high within the scanned area is hit. The scan is repeated until the second
    // thumbnail has been laid out.
    ASSERT_TRUE(menuclicks::SpinUntil([&] {
        // Read again on each attempt, as the view may change size while the window settles.
        const QRect area = view->Window()->rect();
        for (int y = area.top() + 4; y < area.bottom() && second.x() < 0; y += 8)
            for (int x = area.left() + 4; x < area.right() && second.x() < 0; x += 8)
                if (view->GetItemPathAt(QPoint(x, y)) == files[1]) second = QPoint(x, y);
        return second.x() >= 0;
    }));
    // The point is in the coordinates of view->Window(), the same widget whose rectangle was
    // scanned, so the click goes there too.
    QTest::mouseClick(view->Window(), Qt::LeftButton, Qt::ControlModifier, second);
    // A count of two shows that the click extended the selection and did not replace it.
    ASSERT_TRUE(menuclicks::SpinUntil([&] { return browser->GetSelectedCount() == 2; }));
}

}  // namespace

// Clicks three commands on one selected picture and compares the windows that opened, in order,
// while the picture file must stay as it was.
TEST(MetadataCommandsTest, EditMenuOpensTheMetadataWindowsOnTheSelection)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    const std::string fixture = testsupport::FixturePath("Canon.jpg");
    REQUIRE_FIXTURE(fixture);
    const std::string folder = CreateTempFolder();
    // The thumbnail database lives in the temporary folder, so it starts out new and is deleted
    // together with the pictures.
    app.WriteProfileString("Image Browser", "Thumbnail Database", folder + "/lumbra.db");
    const std::string pictures = folder + "/pictures";
    fs::create_directories(pictures);
    const std::string picture = pictures + "/Canon.jpg";
    fs::copy_file(fixture, picture);
    // Taken after the copy and before the browser opens, so a write by the browser or by one of
    // the windows would show as a changed time.
    const auto before = fs::last_write_time(picture);
    RegisterAppLinks();

    // Has to exist before the first click, as it closes the windows that the commands open. A
    // window of another kind is recorded by its class name and so fails the comparison below.
    WindowCloser closer([](QWidget* window) -> std::string {
        if (qobject_cast<CExifView*>(window)) return "EXIF view";
        if (qobject_cast<CChangeDateDlg*>(window)) return "date changer";
        if (qobject_cast<CAddCommentDlg*>(window)) return "comments";
        return window->metaObject()->className();
    });

    CreateImageBrowser(true);
    CImageBrowser* browser = GetImageBrowser();
    ASSERT_NE(browser, nullptr);
    browser->setEnabled(true);
    browser->show();
    browser->activateWindow();
    browser->BrowseFolder(pictures, false, picture);
    ASSERT_TRUE(menuclicks::SpinUntil([&] { return browser->GetFirstSelectedFile() == picture; }));

    // The clicks are in the order of the expected list: 32796 opens the EXIF view, 33016 the
    // comments and 33036 the date changer.
    menuclicks::ClickMenuBarItem(browser->menuBar(), 32796);
    menuclicks::ClickMenuBarItem(browser->menuBar(), 33016);
    menuclicks::ClickMenuBarItem(browser->menuBar(), 33036);
    EXPECT_EQ(closer.Seen(), (std::vector<std::string>{"EXIF view", "comments", "date changer"}));
    // Closing the windows wrote nothing.
    EXPECT_EQ(fs::last_write_time(picture), before);

    // The browser is closed before the folder goes, because its pictures and its thumbnail
    // database are in there.
    CloseImageBrowser();
    (void)DeleteFolderTree(folder);
}

// Edit > IPTC Information on two selected pictures opens the sheet on both at once; a caption
// and a keyword typed there reach both files on OK, their picture data untouched.
TEST(MetadataCommandsTest, IptcSheetFromTheEditMenuWritesEverySelectedPicture)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("jpegtran");
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    REQUIRE_FIXTURE(testsupport::FixturePath("Nikon.jpg"));
    const std::string folder = CreateTempFolder();
    app.WriteProfileString("Image Browser", "Thumbnail Database", folder + "/lumbra.db");
    const std::string pictures = folder + "/pictures";
    fs::create_directories(pictures);
    const std::vector<std::string> files = {pictures + "/a.jpg", pictures + "/b.jpg"};
    fs::copy_file(testsupport::FixturePath("Canon.jpg"), files[0]);
    fs::copy_file(testsupport::FixturePath("Nikon.jpg"), files[1]);
    std::vector<std::string> dataBefore;
    for (const std::string& file : files) {
        // copy_file carries over the permissions of the source, so a read-only fixture would give
        // a copy that the sheet could not write to.
        fs::permissions(file, fs::perms(0644));
        // Stored in the order of files, so dataBefore[i] belongs to files[i] in the comparison at
        // the end.
        dataBefore.push_back(testsupport::JpegPictureData(file));
    }
    CImageBrowser* browser = nullptr;
    ShowBrowserWithTwoSelected(pictures, files, browser);
    // A failed ASSERT in the helper does not stop this test by itself; without this line the code
    // below could use a null browser.
    if (HasFatalFailure()) return;

    std::vector<std::string> messages;
    // Boxes are answered so that the test cannot hang on one, and recorded because none is
    // expected.
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    // The sheet's state is copied into these locals while it is open, since the expectations run
    // after it has closed.
    std::vector<std::string> sheetFiles;
    // Starts with a value other than the expected empty string, so the later comparison also
    // proves that the sheet was really asked.
    std::string current = "unset";
    // The driver is set up before the menu click because it has to act while the sheet is open.
    // The step returns false for any other window or when a control is missing, and true only
    // after OK has been clicked.
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* sheet = qobject_cast<CIptcSheet*>(window);
        if (!sheet) return false;
        sheetFiles = sheet->Files();
        current = sheet->GetCurrentFile();
        auto* caption = FindControl<QLineEdit>(sheet, IDC_IPTC_CAPTION);
        if (!caption) return false;
        caption->setFocus();
        QTest::keyClicks(caption, "Harbour at dusk");
        // Index 2 is the third tab; the keyword controls are looked up after that page has been
        // brought to the front.
        QTabBar* tabs = sheet->TabControl()->tabBar();
        menuclicks::Click(tabs, tabs->tabRect(2).center());
        auto* keyword = FindControl<QLineEdit>(sheet, IDC_IPTC_KEYWORD_ENTRY);
        auto* add = FindControl<QPushButton>(sheet, IDC_IPTC_ADD_KEYWORD);
        if (!keyword || !add) return false;
        keyword->setFocus();
        QTest::keyClicks(keyword, "Harbour");
        // The keyword is entered with the Add button first, and only then is the sheet confirmed.
        QTest::mouseClick(add, Qt::LeftButton);
        QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
        return true;
    }});
    menuclicks::ClickMenuBarItem(browser->menuBar(), 33059);
    // One finished step means that the sheet was found, filled in and confirmed; otherwise the
    // checks below would have nothing to compare.
    ASSERT_EQ(driver.Done(), 1u);
    // messages.front() is evaluated only when the expectation fails, that is when there is a
    // message, so an empty vector is never asked for its first element.
    EXPECT_TRUE(messages.empty()) << messages.front();
    // Compares order as well as content: a.jpg was selected first and b.jpg was added to it.
    EXPECT_EQ(sheetFiles, files);
    EXPECT_EQ(current, "");
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i]);
        // With -s3 exiftool prints bare values, and -sep joins the entries of a list. A second
        // keyword would read as "Harbour, other", so the exact match below also shows that Harbour
        // is the only one.
        const QStringList iptc = {"-s3", "-sep", ", "};
        EXPECT_EQ(testsupport::ExifToolTag(files[i], "IPTC:Caption-Abstract", iptc),
                  "Harbour at dusk");
        EXPECT_EQ(testsupport::ExifToolTag(files[i], "IPTC:Keywords", iptc), "Harbour");
        // The picture data must equal what was read before the edit, so only metadata may have
        // changed.
        EXPECT_EQ(testsupport::JpegPictureData(files[i]), dataBefore[i]);
    }

    CloseImageBrowser();
    (void)DeleteFolderTree(folder);
}

// Shooting Data and Edit Comments on two selected pictures open their windows without a
// current picture: one comment for both, written into each on OK and into no other picture.
TEST(MetadataCommandsTest, SeveralSelectedPicturesShareOneCommentInEveryCommentWindow)
{
    REQUIRE_TOOL("exiftool");
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    REQUIRE_FIXTURE(testsupport::FixturePath("Nikon.jpg"));
    const std::string folder = CreateTempFolder();
    app.WriteProfileString("Image Browser", "Thumbnail Database", folder + "/lumbra.db");
    const std::string pictures = folder + "/pictures";
    fs::create_directories(pictures);
    // The third picture is never selected; it is there to show that the comment does not spread
    // beyond the selection.
    const std::vector<std::string> files = {pictures + "/a.jpg", pictures + "/b.jpg",
                                            pictures + "/c.jpg"};
    fs::copy_file(testsupport::FixturePath("Canon.jpg"), files[0]);
    fs::copy_file(testsupport::FixturePath("Nikon.jpg"), files[1]);
    fs::copy_file(testsupport::FixturePath("Canon.jpg"), files[2]);
    for (const std::string& file : files) fs::permissions(file, fs::perms(0644));
    CImageBrowser* browser = nullptr;
    // The helper selects files[0] and files[1] only, although the folder holds three pictures.
    ShowBrowserWithTwoSelected(pictures, files, browser);
    if (HasFatalFailure()) return;
    const std::vector<std::string> both = {files[0], files[1]};

    // The question before writing is answered Yes; nothing else may be asked.
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDYES, false};
    });
    // Selecting the old text first makes the typed text replace it. The confirming button is found
    // by being the default one, and the lambda returns false when there is no text box or no such
    // button.
    auto typeAndConfirm = [](CAddCommentDlg* dialog, const QString& text) {
        auto* box = FindControl<QPlainTextEdit>(dialog, IDC_ADD_COMMENT_TEXT);
        if (!box) return false;
        box->setFocus();
        box->selectAll();
        QTest::keyClicks(box, text);
        QPushButton* ok = nullptr;
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->isDefault()) ok = button;
        if (!ok) return false;
        QTest::mouseClick(ok, Qt::LeftButton);
        return true;
    };
    struct Seen
    {
        std::string window;
        std::vector<std::string> files;
        // Starts as true, the opposite of what the test expects, so only a value read from a
        // window can pass.
        bool hasCurrent = true;
    };
    std::vector<Seen> seen;
    // One step for each window, in the order of the two clicks below. Each turns away a window of
    // another class by returning false.
    ModalDialogDriver driver({[&](QWidget* window) {
                                  auto* exif = qobject_cast<CExifView*>(window);
                                  if (!exif) return false;
                                  seen.push_back({"EXIF view", {}, !exif->CurrentFile().empty()});
                                  // The EXIF view is left without confirming, so the comment
                                  // checked later can come only from the second window.
                                  exif->reject();
                                  return true;
                              },
                              [&](QWidget* window) {
                                  auto* dialog = qobject_cast<CAddCommentDlg*>(window);
                                  if (!dialog) return false;
                                  // Recorded before the dialog is confirmed, while it can still be
                                  // asked.
                                  seen.push_back({"comments", {}, dialog->HasCurrent()});
                                  return typeAndConfirm(dialog, "Quay");
                              }});
    menuclicks::ClickMenuBarItem(browser->menuBar(), 32796);
    menuclicks::ClickMenuBarItem(browser->menuBar(), 33016);
    // An ASSERT, because the lines below index both entries.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].window, "EXIF view");
    EXPECT_FALSE(seen[0].hasCurrent);
    EXPECT_EQ(seen[1].window, "comments");
    EXPECT_FALSE(seen[1].hasCurrent);
    EXPECT_EQ(messages.size(), 2u);  // the write question, once per picture
    const QStringList plain = {"-s3"};
    for (const std::string& file : both)
        EXPECT_EQ(testsupport::ExifToolTag(file, "EXIF:UserComment", plain), "Quay") << file;
    // c.jpg starts as a copy of the same fixture as a.jpg, so the comment in one and not in the
    // other comes from the selection alone.
    EXPECT_NE(testsupport::ExifToolTag(files[2], "EXIF:UserComment", plain), "Quay");

    CloseImageBrowser();
    (void)DeleteFolderTree(folder);
}
