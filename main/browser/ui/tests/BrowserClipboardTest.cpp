// The browser and the clipboard as the user meets them: copy, cut and paste through the Edit
// menu and the keys with the files and their catalogue rows following, the file list in the
// formats file managers read and write, paths that vanished, and the watch that offers a
// picture copied elsewhere.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "main/browser/ui/BrowserCommandIds.h"
#include "main/browser/ui/BrowserCommandTable.h"
#include "main/browser/ui/BrowserFileCommands.h"
#include "main/browser/FileDrops.h"
#include "main/browser/ui/tests/FakeFileCommandsHost.h"
#include "main/browser/ui/FolderTreeCtrl.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageView.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ToolOutput.h"
#include "testsupport/UserInput.h"
#include "testsupport/WindowCloser.h"

namespace fs = std::filesystem;

namespace {

using browsertest::ChooseCommand;
using testsupport::SpinUntil;

// A key of the browser's accelerators, pressed in its view.
void PressKey(CImageBrowser* browser, Qt::Key key)
{
    QApplication::setActiveWindow(browser);
    QWidget* view = browser->CurrentView()->Window();
    view->setFocus();
    QTest::keyClick(view, key, Qt::ControlModifier);
}

// cmp, an independent reader, says the two files hold the same bytes.
bool SameBytes(const std::string& a, const std::string& b)
{
    int exitCode = -1;
    testsupport::RunTool("cmp", {QString::fromStdString(a), QString::fromStdString(b)}, &exitCode);
    return exitCode == 0;
}

QByteArray ClipboardData(const char* format)
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data ? data->data(QString::fromLatin1(format)) : QByteArray();
}

QByteArray Url(const std::string& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded();
}

class BrowserClipboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        root = fs::temp_directory_path().string() + "/lumbra-browser-clipboard-" +
               std::to_string(::getpid()) + "/";
        fs::remove_all(root);
        fs::create_directories(root + "a");
        fs::create_directories(root + "b");
        app.WriteProfileStdString("Image Browser", "Thumbnail Database", root + "lumbra.db");
        SetCachingThumbnails(true, false);
        GetAppLinks() = AppLinks();
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override
    {
        CloseImageBrowser();
        GetAppLinks() = AppLinks();
        QGuiApplication::clipboard()->clear();
        fs::remove_all(root);
    }

    // A real camera picture copied into the test's folders.
    std::string Picture(const std::string& path, const std::string& fixture = "Canon.jpg")
    {
        const std::string source = testsupport::FixturePath(fixture);
        if (!fs::exists(source)) {
            ADD_FAILURE() << "fixture missing: " << source;
            return path;
        }
        fs::copy_file(source, path, fs::copy_options::overwrite_existing);
        return path;
    }

    // The browser as OpenImageBrowser shows it, at the folder, its thumbnail pass done.
    CImageBrowser* Browser(const std::string& folder)
    {
        CImageBrowser* browser = browsertest::ShownBrowser();
        browsertest::BrowseAndWait(*browser, folder);
        return browser;
    }

    static void WaitForPass(CImageBrowser* browser)
    {
        EXPECT_TRUE(SpinUntil([&] { return !browser->CurrentView()->m_bThumbnailsRunning; }));
    }

    // The user selects the files in the grid, which then has the focus.
    static void SelectAllFiles(CImageBrowser* browser)
    {
        QApplication::setActiveWindow(browser);
        browser->CurrentView()->Window()->setFocus();
        CThumbnailList& list = browser->Thumbnails();
        {
            const auto lock = list.Hold();
            for (const auto& item : list.ItemsLocked()) item->m_selected = !item->IsFolder();
        }
        browser->OnSelectionChanged();
    }

    // The catalogue row of a picture gets a comment that only a copy of the row carries on.
    static void MarkRow(const std::string& path)
    {
        CThumbnailInfo info;
        ASSERT_TRUE(GetCatalogue().GetFileInfo(path, info)) << path;
        info.comment = "row of " + fs::path(path).filename().string();
        GetCatalogue().UpdateInfo(path, &info);
    }

    static std::string RowComment(const std::string& path)
    {
        CThumbnailInfo info;
        return GetCatalogue().GetFileInfo(path, info) ? info.comment : std::string("<no row>");
    }

    CqvApp app;
    testsupport::EnglishTexts english;
    std::string root;
};

}  // namespace

TEST_F(BrowserClipboardTest, CopyAndPasteThroughTheEditMenuCopiesFilesAndRows)
{
    const std::string one = Picture(root + "a/one.jpg", "Canon.jpg");
    const std::string two = Picture(root + "a/two.jpg", "Nikon.jpg");
    CImageBrowser* browser = Browser(root + "a");
    MarkRow(one);
    MarkRow(two);
    SelectAllFiles(browser);
    // In the order the grid shows them.
    const std::vector<std::string> selected = browser->GetSelectedFiles();
    ASSERT_EQ(selected.size(), 2u);
    const std::string first = selected[0];
    const std::string second = selected[1];

    ASSERT_TRUE(ChooseCommand(*browser, ID_BROWSER_COPY));
    // The file list as file managers read it, and the drop effect "copied".
    EXPECT_EQ(ClipboardData("text/uri-list"), Url(first) + "\r\n" + Url(second) + "\r\n");
    EXPECT_EQ(ClipboardData(kCopiedFilesMimeType), "copy\n" + Url(first) + "\n" + Url(second));
    EXPECT_EQ(ClipboardData(kDropEffectMimeType), QByteArray("\x01\x00\x00\x00", 4));
    EXPECT_FALSE(browser->IsClipboardCut());
    EXPECT_TRUE(browser->IsFolderOnClipboard(one));
    EXPECT_FALSE(browser->IsFolderOnClipboard(root + "a/"));

    browsertest::BrowseAndWait(*browser, root + "b");
    ASSERT_TRUE(ChooseCommand(*browser, ID_BROWSER_PASTE));
    for (const std::string name : {"one.jpg", "two.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(SameBytes(root + "a/" + name, root + "b/" + name));
        EXPECT_EQ(RowComment(root + "b/" + name), std::string("row of ") + name);
        EXPECT_EQ(RowComment(root + "a/" + name), std::string("row of ") + name);
    }
    // A copy leaves the files on the clipboard for the next paste.
    EXPECT_EQ(browser->GetClipboardFiles(), selected);
    WaitForPass(browser);
    EXPECT_NE(browser->Thumbnails().Find(root + "b/one.jpg"), nullptr);

    // With the folder tree focused, copy takes the tree's folder instead of the files.
    browser->FolderTree()->setFocus();
    ASSERT_TRUE(browser->IsFolderTreeFocused());
    ASSERT_TRUE(ChooseCommand(*browser, ID_BROWSER_COPY));
    EXPECT_EQ(browser->GetClipboardFiles(), std::vector<std::string>{root + "b"});
    EXPECT_TRUE(browser->IsFolderOnClipboard(root + "b/"));
}

TEST_F(BrowserClipboardTest, CutAndPasteByKeysMovesFilesAndRowsAndEmptiesTheClipboard)
{
    const std::string one = Picture(root + "a/one.jpg");
    const std::string bytes = testsupport::ReadWholeFile(one);
    CImageBrowser* browser = Browser(root + "a");
    MarkRow(one);
    SelectAllFiles(browser);

    PressKey(browser, Qt::Key_X);
    EXPECT_EQ(ClipboardData(kDropEffectMimeType), QByteArray("\x02\x00\x00\x00", 4));
    EXPECT_EQ(ClipboardData(kCopiedFilesMimeType), "cut\n" + Url(one));
    EXPECT_TRUE(browser->IsClipboardCut());

    browsertest::BrowseAndWait(*browser, root + "b");
    PressKey(browser, Qt::Key_V);
    EXPECT_FALSE(fs::exists(one));
    EXPECT_EQ(testsupport::ReadWholeFile(root + "b/one.jpg"), bytes);
    EXPECT_EQ(RowComment(root + "b/one.jpg"), "row of one.jpg");
    EXPECT_EQ(RowComment(one), "<no row>");
    // The moved files are no longer where the clipboard said: it is emptied.
    EXPECT_TRUE(browser->GetClipboardFiles().empty());
    EXPECT_FALSE(browser->FileCommands().ClipboardHasFiles());
    EXPECT_FALSE(browser->IsClipboardCut());
}

// The Edit menu shows its commands greyed while nothing is selected; once it closes, its keys
// work again as soon as there is something to act on.
TEST_F(BrowserClipboardTest, KeysWorkAfterTheEditMenuWasOpenedWithNothingSelected)
{
    const std::string one = Picture(root + "a/one.jpg");
    CImageBrowser* browser = Browser(root + "a");
    QMenu* edit = nullptr;
    QAction* cut = FindMenuCommand(browser->BrowserMenu(), ID_BROWSER_CUT, &edit);
    ASSERT_TRUE(cut && edit);
    QApplication::setActiveWindow(browser);
    browser->CurrentView()->Window()->setFocus();
    ASSERT_TRUE(ChooseCommand(*browser, ID_BROWSER_CLEAR_SELECTION));
    emit edit->aboutToShow();
    EXPECT_FALSE(cut->isEnabled());
    emit edit->aboutToHide();

    SelectAllFiles(browser);
    PressKey(browser, Qt::Key_X);
    EXPECT_EQ(ClipboardData(kCopiedFilesMimeType), "cut\n" + Url(one));
    EXPECT_TRUE(browser->IsClipboardCut());
}

// A move cancelled half-way: the file that already moved takes its row along and the
// clipboard no longer lists it; the file left behind keeps its place and its row.
TEST_F(BrowserClipboardTest, ACancelledMoveKeepsTheRowsWithTheFilesThatMoved)
{
    const std::string one = Picture(root + "a/one.jpg");
    const std::string two = Picture(root + "a/two.jpg");
    const std::string inTheWay = Picture(root + "b/two.jpg");
    CImageBrowser* browser = Browser(root + "a");
    MarkRow(one);
    MarkRow(two);
    SelectAllFiles(browser);
    PressKey(browser, Qt::Key_X);

    browsertest::BrowseAndWait(*browser, root + "b");
    // The question whether b/two.jpg is to be replaced is answered Cancel.
    WindowCloser closer([](QWidget* window) { return window->windowTitle().toStdString(); });
    PressKey(browser, Qt::Key_V);
    ASSERT_EQ(closer.Seen().size(), 1u);
    EXPECT_FALSE(fs::exists(one));
    EXPECT_EQ(RowComment(root + "b/one.jpg"), "row of one.jpg");
    EXPECT_EQ(RowComment(one), "<no row>");
    EXPECT_TRUE(fs::exists(two));
    EXPECT_EQ(RowComment(two), "row of two.jpg");
    EXPECT_TRUE(fs::exists(inTheWay));
    EXPECT_FALSE(browser->FileCommands().ClipboardHasFiles());
}

TEST_F(BrowserClipboardTest, PastingIntoTheSameFolderMakesNumberedCopiesWithRows)
{
    const std::string one = Picture(root + "a/one.jpg");
    CImageBrowser* browser = Browser(root + "a");
    MarkRow(one);
    SelectAllFiles(browser);
    PressKey(browser, Qt::Key_C);
    PressKey(browser, Qt::Key_V);
    const std::string copy = root + "a/one (2).jpg";
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_TRUE(SameBytes(one, copy));
    EXPECT_EQ(RowComment(copy), "row of one.jpg");
    EXPECT_EQ(RowComment(one), "row of one.jpg");

    // The folder menu's paste goes into the folder selected in the tree.
    ASSERT_TRUE(browser->FolderTree()->SelectPath(root + "b", false));
    browser->RunCommand(ID_BROWSER_PASTE_TO_TREE_FOLDER);
    EXPECT_TRUE(SameBytes(one, root + "b/one.jpg"));
    EXPECT_EQ(RowComment(root + "b/one.jpg"), "row of one.jpg");
}

TEST_F(BrowserClipboardTest, FileListsOfOtherProgramsAndTheirCutMark)
{
    const std::string folder = root + "a/sub";
    fs::create_directories(folder);
    const std::string file = Picture(root + "a/one.jpg");
    CreateImageBrowser(true);
    CImageBrowser* browser = GetImageBrowser();

    const QByteArray list = Url(file) + "\r\n" + Url(folder) + "\r\n";
    const QByteArray gnomeCut = "cut\n" + Url(file) + "\n" + Url(folder) + "\n";
    struct Case
    {
        const char* what;
        QByteArray uris;
        QByteArray copied;
        QByteArray effect;  // "-" leaves the format out
        bool cut;
    };
    const Case cases[] = {
        {"effect 2", list, {}, QByteArray("\x02\0\0\0", 4), true},
        {"effect 1", list, {}, QByteArray("\x01\0\0\0", 4), false},
        {"effect 2 cut short", list, {}, QByteArray("\x02\0\0", 3), false},
        {"effect 2 too long", list, {}, QByteArray("\x02\0\0\0\0", 5), false},
        {"gnome cut only", {}, gnomeCut, "-", true},
        {"gnome copy only", {}, "copy\n" + Url(file) + "\n" + Url(folder), "-", false},
        {"effect 1 beats gnome cut", list, gnomeCut, QByteArray("\x01\0\0\0", 4), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        auto* data = new QMimeData;
        if (!test.uris.isEmpty()) data->setData("text/uri-list", test.uris);
        if (!test.copied.isEmpty()) data->setData(kCopiedFilesMimeType, test.copied);
        if (test.effect != "-") data->setData(kDropEffectMimeType, test.effect);
        QGuiApplication::clipboard()->setMimeData(data);
        EXPECT_EQ(browser->IsClipboardCut(), test.cut);
        EXPECT_TRUE(browser->FileCommands().ClipboardHasFiles());
        EXPECT_EQ(browser->GetClipboardFiles(), (std::vector<std::string>{file, folder}))
            << test.copied.constData();
        // A folder is found with or without its trailing separator.
        EXPECT_TRUE(browser->IsFolderOnClipboard(folder + "/"));
        EXPECT_FALSE(browser->IsFolderOnClipboard(root + "a/"));
    }

    // Text, web addresses and pictures are no file list.
    QGuiApplication::clipboard()->setText(QString::fromStdString(file));
    EXPECT_FALSE(browser->FileCommands().ClipboardHasFiles());
    auto* web = new QMimeData;
    web->setUrls({QUrl("https://example.com/one.jpg")});
    QGuiApplication::clipboard()->setMimeData(web);
    EXPECT_FALSE(browser->FileCommands().ClipboardHasFiles());
    EXPECT_FALSE(browser->FileCommands().ClipboardHasBitmap());
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(picture);
    EXPECT_TRUE(browser->FileCommands().ClipboardHasBitmap());
    EXPECT_FALSE(browser->FileCommands().ClipboardHasFiles());
}

TEST_F(BrowserClipboardTest, APathThatCannotBePastedStopsThePasteBeforeAnyFileMoves)
{
    const std::string one = Picture(root + "a/one.jpg");
    const std::string two = Picture(root + "a/two.jpg");
    CImageBrowser* browser = Browser(root + "b");
    std::vector<std::string> told;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        told.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    struct Case
    {
        const char* what;
        std::string bad;
        bool removeIt;
    };
    const Case cases[] = {
        {"gone since the cut", two, true},
        {"a path that climbs", root + "b/../a/two.jpg", false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        told.clear();
        if (!fs::exists(two)) Picture(two);
        auto* data = new QMimeData;
        data->setData("text/uri-list",
                      Url(one) + "\r\nfile://" + QByteArray::fromStdString(test.bad) + "\r\n");
        data->setData(kDropEffectMimeType, QByteArray("\x02\0\0\0", 4));
        QGuiApplication::clipboard()->setMimeData(data);
        if (test.removeIt) fs::remove(test.bad);

        ASSERT_TRUE(ChooseCommand(*browser, ID_BROWSER_PASTE));
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find(test.bad), std::string::npos) << told[0];
        // Nothing moved, not even the file that was there.
        EXPECT_TRUE(fs::exists(one));
        for (const auto& entry : fs::directory_iterator(root + "b"))
            ADD_FAILURE() << "left behind: " << entry.path().filename().string();
        EXPECT_TRUE(browser->FileCommands().ClipboardHasFiles());
    }
}

// File names are bytes: a name that is not valid UTF-8 and one with a backslash are copied and
// then moved through the Edit menu and the keys, arriving under the same bytes with the same
// content, and the clipboard names them by their bytes as file managers read them.
TEST_F(BrowserClipboardTest, NamesThatAreNoUtf8AreCopiedAndMovedByTheirBytes)
{
    const std::string latin = "caf\xe9.jpg";
    const std::string backslash = "x\\y.jpg";
    const std::string bytes = testsupport::ReadWholeFile(Picture(root + "a/" + latin));
    Picture(root + "a/" + backslash, "Nikon.jpg");
    const std::string otherBytes = testsupport::ReadWholeFile(root + "a/" + backslash);
    fs::create_directories(root + "c");
    std::vector<std::string> told;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        told.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    // The file operation's own error box, should one come, is recorded and closed.
    ModalDialogDriver errorBoxes({[&](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (!box) return false;
        told.push_back(box->text().toStdString());
        box->reject();
        return true;
    }});
    CImageBrowser* browser = Browser(root + "a");
    SelectAllFiles(browser);
    ASSERT_EQ(browser->GetSelectedFiles().size(), 2u);

    ASSERT_TRUE(ChooseCommand(*browser, ID_BROWSER_COPY));
    const QByteArray list = ClipboardData(kCopiedFilesMimeType);
    EXPECT_TRUE(list.contains("/a/caf%E9.jpg")) << list.toStdString();
    EXPECT_TRUE(list.contains("/a/x%5Cy.jpg")) << list.toStdString();
    browsertest::BrowseAndWait(*browser, root + "b");
    ASSERT_TRUE(ChooseCommand(*browser, ID_BROWSER_PASTE));
    EXPECT_TRUE(told.empty()) << told.front();
    EXPECT_EQ(testsupport::ReadWholeFile(root + "b/" + latin), bytes);
    EXPECT_EQ(testsupport::ReadWholeFile(root + "b/" + backslash), otherBytes);
    EXPECT_EQ(testsupport::ReadWholeFile(root + "a/" + latin), bytes);

    // Cut in the second folder, pasted by key into a third.
    WaitForPass(browser);
    SelectAllFiles(browser);
    ASSERT_EQ(browser->GetSelectedFiles().size(), 2u);
    ASSERT_TRUE(ChooseCommand(*browser, ID_BROWSER_CUT));
    EXPECT_TRUE(ClipboardData(kCopiedFilesMimeType).startsWith("cut\n"));
    EXPECT_TRUE(ClipboardData(kCopiedFilesMimeType).contains("/b/caf%E9.jpg"));
    browsertest::BrowseAndWait(*browser, root + "c");
    PressKey(browser, Qt::Key_V);
    EXPECT_TRUE(told.empty()) << told.front();
    for (const auto& entry : fs::directory_iterator(root + "b"))
        ADD_FAILURE() << "left behind: " << entry.path().filename().string();
    EXPECT_EQ(testsupport::ReadWholeFile(root + "c/" + latin), bytes);
    EXPECT_EQ(testsupport::ReadWholeFile(root + "c/" + backslash), otherBytes);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root + "c"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{latin, backslash}));
}

TEST_F(BrowserClipboardTest, TheWatchOffersOnlyAPictureCopiedElsewhere)
{
    const std::string one = Picture(root + "a/one.jpg");
    CImageBrowser* browser = Browser(root + "a");
    WindowCloser closer(
        [](QWidget* window) { return std::string(window->metaObject()->className()); });
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const auto settle = [] { QTest::qWait(100); };

    // Off: a copied picture only redraws the items.
    ASSERT_FALSE(browser->FileCommands().IsWatchingClipboard());
    QGuiApplication::clipboard()->setImage(picture);
    settle();
    EXPECT_TRUE(closer.Seen().empty());

    ASSERT_TRUE(ChooseCommand(*browser, ID_BROWSER_WATCH_CLIPBOARD));
    ASSERT_TRUE(browser->FileCommands().IsWatchingClipboard());
    QGuiApplication::clipboard()->setImage(picture);
    ASSERT_TRUE(SpinUntil([&] { return closer.Seen().size() == 1; }));
    EXPECT_EQ(closer.Seen()[0], "CSaveClipBoardDlg");

    // A spreadsheet's cells come as text with a picture of themselves: not offered.
    auto* cells = new QMimeData;
    cells->setText("1\t2");
    cells->setImageData(picture);
    QGuiApplication::clipboard()->setMimeData(cells);
    settle();
    EXPECT_EQ(closer.Seen().size(), 1u);

    // The browser's own picture copy is not offered either.
    SelectAllFiles(browser);
    ASSERT_TRUE(ChooseCommand(*browser, ID_BROWSER_COPY_PICTURE));
    settle();
    EXPECT_EQ(closer.Seen().size(), 1u);
    const QImage copied = QGuiApplication::clipboard()->image();
    const QImage original(QString::fromStdString(one));
    // Our loader may turn the picture upright by its EXIF orientation; Qt's reader does not.
    ASSERT_FALSE(copied.isNull());
    EXPECT_TRUE(copied.size() == original.size() || copied.size() == original.size().transposed())
        << copied.width() << "x" << copied.height();

    // Switched off again, nothing is offered.
    ASSERT_TRUE(ChooseCommand(*browser, ID_BROWSER_WATCH_CLIPBOARD));
    QGuiApplication::clipboard()->setImage(picture);
    settle();
    EXPECT_EQ(closer.Seen().size(), 1u);
}

// The file commands alone, through the table they register in: copy and paste follow the
// host's selection and folder, a paste whose file went away is refused before anything moves,
// and the watch switch carries its check mark.
TEST_F(BrowserClipboardTest, TheFileCommandsAloneCopyAndPasteThroughTheirTable)
{
    const std::string x = Picture(root + "a/x.jpg");
    const std::string y = Picture(root + "a/y.jpg");
    CFakeFileCommandsHost host;
    CBrowserFileCommands commands(host);
    CBrowserCommandTable table;
    commands.Register(table);

    EXPECT_FALSE(table.IsEnabled(ID_BROWSER_COPY));
    EXPECT_FALSE(table.IsEnabled(ID_BROWSER_PASTE));
    host.selected = {x, y};
    host.current = root + "b/";
    ASSERT_TRUE(table.Run(ID_BROWSER_COPY));
    EXPECT_FALSE(commands.IsClipboardCut());
    EXPECT_EQ(commands.GetClipboardFiles(), (std::vector<std::string>{x, y}));
    ASSERT_TRUE(table.Run(ID_BROWSER_PASTE));
    EXPECT_TRUE(SameBytes(x, root + "b/x.jpg"));
    EXPECT_TRUE(SameBytes(y, root + "b/y.jpg"));
    EXPECT_EQ(host.holds, 1);

    // Cut, then one of the files goes: the paste says which and moves nothing.
    ASSERT_TRUE(table.Run(ID_BROWSER_CUT));
    EXPECT_TRUE(commands.IsClipboardCut());
    fs::remove(y);
    fs::create_directories(root + "c");
    host.current = root + "c/";
    std::vector<std::string> asked;
    ScopedMessageBoxResponder answer([&](const MessageBoxRequest& request) {
        asked.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    ASSERT_TRUE(table.Run(ID_BROWSER_PASTE));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(y), std::string::npos) << asked[0];
    EXPECT_TRUE(fs::exists(x));
    EXPECT_TRUE(fs::is_empty(root + "c"));

    // Importing without the download's sorting says the feature is not there.
    CqvApp::Current()->WriteProfileBool("Mask and Renaming", "Use Mask", true);
    host.selected = {x};
    ASSERT_TRUE(table.Run(ID_BROWSER_IMPORT_COPY));
    EXPECT_EQ(host.unavailable, std::vector<int>{ID_BROWSER_IMPORT_COPY});

    EXPECT_EQ(table.Check(ID_BROWSER_WATCH_CLIPBOARD), 0);
    ASSERT_TRUE(table.Run(ID_BROWSER_WATCH_CLIPBOARD));
    EXPECT_EQ(table.Check(ID_BROWSER_WATCH_CLIPBOARD), 1);
    EXPECT_TRUE(commands.IsWatchingClipboard());
}
