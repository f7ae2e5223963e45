// The browser's file commands as the user runs them from its menus: deleting into the trash or
// for good, the emptied folder, importing, renaming one item, forgetting catalogue rows,
// viewing and the properties window; with the catalogue, the album and the files on disk
// checked before and after.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QWindow>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/browser/ui/FilePropertiesDlg.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageView.h"
#include "main/catalogue/AlbumStore.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "platform/FileUrls.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/ToolOutput.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;

namespace {

using testsupport::SpinUntil;

std::string SavePicture(const std::string& path, QColor colour = QColor(30, 120, 200))
{
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(colour);
    EXPECT_TRUE(picture.save(QString::fromStdString(path), "JPG", 95));
    return path;
}

std::string WriteBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

struct Message
{
    std::string text;
    uint32_t style = 0;
};

// Gives the grid the focus and, once it is not renaming, presses F2 there: the line edit the
// renaming in place opens, or null when it does not open.
QLineEdit* StartRenamingInPlace(CImageView* view)
{
    view->Window()->setFocus();
    if (!SpinUntil([&] { return !view->IsEditing() && view->Window()->hasFocus(); }))
        return nullptr;
    QTest::keyClick(view->Window(), Qt::Key_F2);
    if (!SpinUntil([&] { return view->IsEditing(); })) return nullptr;
    return qobject_cast<QLineEdit*>(QApplication::focusWidget());
}

class BrowserFileCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        root = testsupport::PrivateHome() + "/browser-files/";
        fs::remove_all(root);
        // The trash names a file after what its records hold: it starts empty.
        fs::remove_all(TrashFolder());
        fs::create_directories(root);
        app.WriteProfileStdString("Image Browser", "Thumbnail Database", root + "lumbra.db");
        SetCachingThumbnails(true, false);
        fs::remove(GetAlbumsFilePath());
        savedLinks = GetAppLinks();
        folder = root + "pictures/";
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        browser.reset();
        GetAppLinks() = savedLinks;
        fs::remove_all(root);
    }

    static std::string TrashFolder() { return testsupport::PrivateHome() + "/.local/share/Trash"; }
    static std::string TrashFiles() { return TrashFolder() + "/files/"; }

    // The browser made and showing folder, with its thumbnail pass complete.
    void Open(bool shown = false)
    {
        browser = std::make_unique<CImageBrowser>();
        ASSERT_EQ(browser->OnSetup(), 0);
        if (shown) {
            browser->setEnabled(true);
            browser->show();
            ASSERT_TRUE(SpinUntil([&] { return browser->isVisible(); }));
        }
        browser->BrowseFolder(folder, false, "");
        WaitForPass();
    }
    void WaitForPass()
    {
        ASSERT_TRUE(SpinUntil([&] { return !browser->CurrentView()->m_bThumbnailsRunning; }));
        QCoreApplication::processEvents();
    }

    void Select(const std::vector<std::string>& paths)
    {
        browser->ClearSelection(false);
        for (const std::string& path : paths) {
            const CThumbnailList::Item item = browser->Thumbnails().Find(path);
            if (!item) {
                std::string shown;
                for (const auto& each : browser->Thumbnails().Snapshot())
                    shown += " [" + each->m_path + "]";
                FAIL() << path << " is not among" << shown;
            }
            const auto lock = browser->Thumbnails().Hold();
            item->m_selected = true;
        }
        browser->OnSelectionChanged();
    }

    // Triggers the command's item of the browser's menu once the menu's update rule enabled
    // it, as opening the menu does; false when the item is missing or disabled.
    bool Trigger(int command, QMenu* menu = nullptr)
    {
        QAction* item = FindMenuCommand(menu ? menu : browser->BrowserMenu(), command);
        if (!item) return false;
        item->setEnabled(browser->IsCommandEnabled(command));
        if (!item->isEnabled()) return false;
        item->trigger();
        return true;
    }

    // The catalogue holds a row for the path, whether or not the file is still there.
    bool HasRow(const std::string& path)
    {
        try {
            return GetCatalogue().GetFileSize(path) > 0;
        } catch (...) {
            return false;
        }
    }

    std::vector<std::string> AlbumPaths() const
    {
        std::vector<std::string> paths;
        if (const AlbumImageList* album = browser->Albums().CurrentAlbum())
            for (const AlbumImage& entry : *album) paths.push_back(entry.path);
        return paths;
    }

    // Answers every message box: with the answers in turn (the last one repeats), recording
    // each box.
    std::unique_ptr<ScopedMessageBoxResponder> Answer(std::vector<int> answers)
    {
        return std::make_unique<ScopedMessageBoxResponder>(
            [this, answers](const MessageBoxRequest& request) {
                messages.push_back({request.text, request.style});
                const size_t index = std::min(messages.size(), answers.size()) - 1;
                return MessageBoxResponse{answers[index], false};
            });
    }

    testsupport::EnglishTexts english;
    CqvApp app;
    std::string root;
    std::string folder;
    std::unique_ptr<CImageBrowser> browser;
    AppLinks savedLinks;
    std::vector<Message> messages;
};

// Delete without Shift sends the files to the trash after one question, keeps their catalogue
// rows and leaves the rest of the folder alone; the view lists the folder again.
TEST_F(BrowserFileCommandsTest, DeleteMovesTheSelectionToTheTrashAndKeepsTheRows)
{
    const std::string a = SavePicture(folder + "a.jpg");
    const std::string b = SavePicture(folder + "b.jpg");
    const std::string c = SavePicture(folder + "c.jpg");
    fs::create_directories(folder + "sub");
    WriteBytes(folder + "sub/inside.txt", "kept with its folder");
    const std::string aBytes = testsupport::ReadWholeFile(a);
    Open();
    ASSERT_TRUE(HasRow(a) && HasRow(b) && HasRow(c));
    Select({a, folder + "sub"});
    auto answers = Answer({IDYES});

    ASSERT_TRUE(Trigger(32805));

    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, LoadResString(IDS_BROWSER_DELETE_CONFIRM));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(folder + "sub"));
    EXPECT_EQ(testsupport::ReadWholeFile(TrashFiles() + "a.jpg"), aBytes);
    EXPECT_EQ(testsupport::ReadWholeFile(TrashFiles() + "sub/inside.txt"), "kept with its folder");
    EXPECT_TRUE(fs::exists(b) && fs::exists(c));
    EXPECT_TRUE(HasRow(a));
    EXPECT_FALSE(browser->Thumbnails().Find(a));
    EXPECT_TRUE(browser->Thumbnails().Find(b));

    // No does nothing, and is not remembered: the question comes back.
    messages.clear();
    answers.reset();
    answers = Answer({IDNO});
    Select({b});
    ASSERT_TRUE(Trigger(32805));
    ASSERT_TRUE(Trigger(32805));
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_TRUE(fs::exists(b));
}

// File names are bytes: a name that is not valid UTF-8 goes to the trash with the rest of the
// selection, and the trash records where it came from by the same bytes, percent-encoded.
TEST_F(BrowserFileCommandsTest, DeleteSendsNamesThatAreNoUtf8ToTheTrashByTheirBytes)
{
    const std::string plain = SavePicture(folder + "plain.jpg");
    const std::string bytes = testsupport::ReadWholeFile(plain);
    const std::map<std::string, std::string> files = {
        {"caf\xe9.jpg", bytes + "latin"}, {"plain.jpg", bytes}, {"z\xff\xfe.jpg", bytes + "z"}};
    std::vector<std::string> paths;
    for (const auto& [name, content] : files) paths.push_back(WriteBytes(folder + name, content));
    // The folder keeps a file, so that it is not offered for deletion afterwards.
    WriteBytes(folder + ".keep", "k");
    Open();
    Select(paths);
    auto answers = Answer({IDYES});
    // The file operation's own error box, should one come, is recorded and closed.
    std::vector<QString> errors;
    ModalDialogDriver errorBoxes({[&](QWidget* window) {
        auto* box = qobject_cast<QMessageBox*>(window);
        if (!box) return false;
        errors.push_back(box->text());
        box->reject();
        return true;
    }});

    ASSERT_TRUE(Trigger(32805));

    // Only the question: no file was left behind with an error.
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
    ASSERT_EQ(messages.size(), 1u) << messages.back().text;
    for (const auto& [name, content] : files) {
        EXPECT_FALSE(fs::exists(folder + name)) << name;
        EXPECT_EQ(testsupport::ReadWholeFile(TrashFiles() + name), content) << name;
        EXPECT_FALSE(browser->Thumbnails().Find(folder + name)) << name;
    }
    const std::string info =
        testsupport::ReadWholeFile(TrashFolder() + "/info/caf\xe9.jpg.trashinfo");
    EXPECT_NE(info.find("\nPath=" + platform::PercentEncodePath(folder) + "caf%E9.jpg\n"),
              std::string::npos)
        << info;
}

// Shift deletes for good; the last file gone, the emptied folder is offered for deletion (No
// the default button) and Yes shows its parent.
TEST_F(BrowserFileCommandsTest, ShiftDeleteIsPermanentAndTheEmptiedFolderGoesOnYes)
{
    const std::string a = SavePicture(folder + "a.jpg");
    Open(true);
    Select({a});
    auto answers = Answer({IDYES});

    QWindow* window = browser->windowHandle();
    ASSERT_NE(window, nullptr);
    QTest::keyPress(window, Qt::Key_Shift, Qt::ShiftModifier);
    ASSERT_TRUE(QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier));
    ASSERT_TRUE(Trigger(32805));
    QTest::keyRelease(window, Qt::Key_Shift, Qt::NoModifier);

    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(TrashFiles() + "a.jpg"));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, LoadResString(IDS_BROWSER_DELETE_EMPTY_FOLDER));
    EXPECT_EQ(messages[1].style & MB_DEFMASK, static_cast<uint32_t>(MB_DEFBUTTON2));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_EQ(browser->GetCurrentFolder(), root);
}

// The emptied folder is offered only when nothing at all is left in it: a hidden file keeps it
// (and is never deleted with it); answering No keeps the folder shown.
TEST_F(BrowserFileCommandsTest, EmptiedFolderIsOfferedOnlyWhenNothingIsLeft)
{
    struct Case
    {
        const char* name;
        bool hiddenFile;
        int answer;
        bool offered;
    };
    for (const Case& each :
         {Case{"hidden file left", true, IDYES, false}, Case{"answered No", false, IDNO, true}}) {
        SCOPED_TRACE(each.name);
        fs::create_directories(folder);
        const std::string a = SavePicture(folder + "a.jpg");
        if (each.hiddenFile) WriteBytes(folder + ".notes", "private");
        Open();
        Select({a});
        messages.clear();
        auto answers = Answer({IDYES, each.answer});
        ASSERT_TRUE(Trigger(32805));
        EXPECT_FALSE(fs::exists(a));
        EXPECT_EQ(messages.size(), each.offered ? 2u : 1u);
        EXPECT_TRUE(fs::is_directory(folder));
        if (each.hiddenFile) {
            EXPECT_EQ(testsupport::ReadWholeFile(folder + ".notes"), "private");
        }
        EXPECT_EQ(browser->GetCurrentFolder(), folder);
        browser.reset();
        fs::remove_all(folder);
        ClumMessageBox::ForgetAllAnswers();
    }
}

// Nothing selected, or the folder tree focused: message 5005 and nothing else.
TEST_F(BrowserFileCommandsTest, DeleteWithNothingSelectedOnlySaysSo)
{
    const std::string a = SavePicture(folder + "a.jpg");
    Open();
    browser->ClearSelection(true);
    auto answers = Answer({IDYES});
    browser->FileCommands().DeleteSelection();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, LoadResString(IDS_BROWSER_DELETE_NOTHING));
    EXPECT_TRUE(fs::exists(a));
}

// A selected file that vanished or was replaced by something else since the folder was listed
// is left alone and named; the rest of the selection is deleted.
TEST_F(BrowserFileCommandsTest, DeleteLeavesAPathThatIsNoLongerWhatTheViewShows)
{
    struct Case
    {
        const char* name;
        std::function<void(const std::string&)> change;
    };
    const std::vector<Case> cases = {
        {"vanished", [](const std::string& path) { fs::remove(path); }},
        {"replaced by a folder",
         [](const std::string& path) {
             fs::remove(path);
             fs::create_directories(path);
             WriteBytes(path + "/inside.jpg", "someone else's");
         }},
        {"replaced by a pipe",
         [](const std::string& path) {
             fs::remove(path);
             ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        fs::create_directories(folder);
        const std::string a = SavePicture(folder + "a.jpg");
        const std::string b = SavePicture(folder + "b.jpg");
        Open();
        Select({a, b});
        browser->CurrentView()->StopMonitoring();
        each.change(a);
        messages.clear();
        auto answers = Answer({IDYES, IDOK, IDNO});
        ASSERT_TRUE(Trigger(32805));
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages[1].text, FormatResString(IDS_BROWSER_PATH_CHANGED, a));
        EXPECT_FALSE(fs::exists(b));
        if (fs::is_directory(a)) {
            EXPECT_EQ(testsupport::ReadWholeFile(a + "/inside.jpg"), "someone else's");
        }
        browser.reset();
        fs::remove_all(folder);
        fs::remove_all(TrashFolder());
    }
}

// Import hands the selected files to the download's sorting with the move flag of its command;
// an import that fails or is cancelled changes no catalogue row and no file.
TEST_F(BrowserFileCommandsTest, ImportHandsTheFilesOnAndAFailureChangesNothing)
{
    app.WriteProfileBool("Mask and Renaming", "Use Mask", true);
    const std::string a = SavePicture(folder + "a.jpg");
    const std::string b = SavePicture(folder + "b.jpg");
    const std::string c = SavePicture(folder + "c.jpg");
    Open();
    std::vector<std::pair<std::vector<std::string>, bool>> calls;
    bool succeed = false;
    GetAppLinks().importFiles = [&](QWidget* owner, const std::vector<std::string>& files,
                                    bool move) {
        EXPECT_EQ(owner, browser.get());
        calls.emplace_back(files, move);
        return succeed;
    };
    auto answers = Answer({IDNO});
    Select({a, b});
    const std::string aBytes = testsupport::ReadWholeFile(a);
    browser->RunCommand(32797);
    browser->RunCommand(32887);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], std::make_pair(std::vector<std::string>{a, b}, true));
    EXPECT_EQ(calls[1], std::make_pair(std::vector<std::string>{a, b}, false));
    EXPECT_EQ(testsupport::ReadWholeFile(a), aBytes);
    EXPECT_TRUE(HasRow(a) && HasRow(b) && HasRow(c));
    EXPECT_TRUE(messages.empty());

    // A real move of every file empties the folder, which is then offered for deletion.
    succeed = true;
    GetAppLinks().importFiles = [&](QWidget*, const std::vector<std::string>& files, bool) {
        for (const std::string& file : files) fs::remove(file);
        return true;
    };
    Select({a, b, c});
    browser->RunCommand(32797);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, LoadResString(IDS_BROWSER_DELETE_EMPTY_FOLDER));
    EXPECT_TRUE(fs::is_directory(folder));
}

// F2 where the view cannot edit in place asks with a prompt, the name before the extension
// selected; the file, its catalogue row, its item and its album entry follow. A name that is
// taken is refused with 5031 and nothing is lost.
TEST_F(BrowserFileCommandsTest, RenameOneThroughThePromptAndRefusalOfATakenName)
{
    const std::string a = SavePicture(folder + "a.photo.jpg");
    const std::string b = SavePicture(folder + "b.jpg", QColor(200, 20, 20));
    const std::string aBytes = testsupport::ReadWholeFile(a);
    const std::string bBytes = testsupport::ReadWholeFile(b);
    Open();
    ASSERT_TRUE(browser->AddFileToCurrentAlbum(a));
    Select({a});

    QString selected;
    auto typeName = [&](const QString& name) {
        return [&, name](QWidget* window) {
            auto* edit = window->findChild<QLineEdit*>(QString::number(1033));
            if (!edit) return false;
            EXPECT_EQ(window->windowTitle(), ResText(IDS_BROWSER_RENAME_TITLE));
            selected = edit->selectedText();
            edit->setText(name);
            static_cast<QDialog*>(window)->accept();
            return true;
        };
    };
    auto answers = Answer({IDOK});
    {
        ModalDialogDriver driver({typeName("b.jpg")});
        ASSERT_TRUE(Trigger(32830));
        ASSERT_EQ(driver.Done(), 1u);
    }
    EXPECT_EQ(selected, "a.photo");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, LoadResString(IDS_BROWSER_NAME_TAKEN));
    EXPECT_EQ(testsupport::ReadWholeFile(a), aBytes);
    EXPECT_EQ(testsupport::ReadWholeFile(b), bBytes);
    EXPECT_TRUE(HasRow(a) && HasRow(b));

    const std::string renamed = folder + "c.jpg";
    {
        ModalDialogDriver driver({typeName("c.jpg")});
        ASSERT_TRUE(Trigger(32830));
        ASSERT_EQ(driver.Done(), 1u);
    }
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(testsupport::ReadWholeFile(renamed), aBytes);
    EXPECT_FALSE(HasRow(a));
    EXPECT_TRUE(HasRow(renamed));
    EXPECT_TRUE(browser->Thumbnails().Find(renamed));
    EXPECT_EQ(AlbumPaths(), std::vector<std::string>{renamed});
}

// A backslash is an ordinary character of a name: the grid shows such a name whole, and F2
// renames a picture to a name typed with one. A name that is not valid UTF-8 is offered in its
// readable form, and taking it as it is leaves the file alone; typing into it keeps the bytes
// the user did not change.
TEST_F(BrowserFileCommandsTest, RenameKeepsBackslashesAndNamesThatAreNoUtf8)
{
    const std::string bytes = testsupport::ReadWholeFile(SavePicture(folder + "plain.jpg"));
    const std::string odd = WriteBytes(folder + "a\\b.jpg", bytes);
    const std::string latin = WriteBytes(folder + "caf\xe9.jpg", bytes + "latin");
    Open(true);
    auto answers = Answer({IDOK});
    CImageView* view = browser->CurrentView();
    EXPECT_EQ(view->GetDisplayName(odd), "a\\b.jpg");

    QApplication::setActiveWindow(browser.get());
    Select({odd});
    QLineEdit* edit = StartRenamingInPlace(view);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "a\\b.jpg");
    edit->selectAll();
    QTest::keyClicks(edit, "c\\d.jpg");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(messages.empty()) << messages.front().text;
    EXPECT_FALSE(fs::exists(odd));
    EXPECT_EQ(testsupport::ReadWholeFile(folder + "c\\d.jpg"), bytes);
    EXPECT_TRUE(browser->Thumbnails().Find(folder + "c\\d.jpg"));

    // The Latin-1 name, taken as it is offered.
    Select({latin});
    edit = StartRenamingInPlace(view);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QString::fromStdString("caf\xe9.jpg"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(messages.empty()) << messages.front().text;
    EXPECT_EQ(testsupport::ReadWholeFile(latin), bytes + "latin");
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) count += entry.is_regular_file();
    EXPECT_EQ(count, 3u);

    // "2" typed after the name, before its extension: the Latin-1 byte stays a byte.
    edit = StartRenamingInPlace(view);
    ASSERT_NE(edit, nullptr);
    QTest::keyClick(edit, Qt::Key_End);
    for (int i = 0; i < 4; ++i) QTest::keyClick(edit, Qt::Key_Left);
    QTest::keyClicks(edit, "2");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(messages.empty()) << messages.front().text;
    const std::string renamed = folder +
                                "caf\xe9"
                                "2.jpg";
    EXPECT_EQ(testsupport::ReadWholeFile(renamed), bytes + "latin");
    EXPECT_FALSE(fs::exists(latin));
    EXPECT_TRUE(browser->Thumbnails().Find(renamed));
}

// Forgetting drops the selection's rows and builds them again from the files: a stale
// thumbnail in the catalogue gives way to the picture's own.
TEST_F(BrowserFileCommandsTest, ForgetFromTheItemMenuRebuildsTheRowsFromTheFiles)
{
    const std::string a = SavePicture(folder + "a.jpg", QColor(20, 40, 220));
    Open();
    QImage stale(32, 24, QImage::Format_RGB32);
    stale.fill(QColor(250, 0, 0));
    CThumbnailInfo info;
    ASSERT_TRUE(GetCatalogue().GetFileInfo(a, info));
    ASSERT_TRUE(StoreThumbnail(a, &stale, &info));
    auto blueness = [&] {
        QImage cached;
        EXPECT_NE(browser->LoadCachedThumbnail(a, &cached, nullptr) & kCachedThumbnail, 0);
        const QColor middle = cached.pixelColor(cached.width() / 2, cached.height() / 2);
        return middle.blue() - middle.red();
    };
    ASSERT_LT(blueness(), -100);
    Select({a});
    QMenu* itemMenu = browser->CurrentView()->PrepareContextMenu();
    ASSERT_NE(itemMenu, nullptr);
    ASSERT_TRUE(Trigger(32909, itemMenu));
    WaitForPass();
    EXPECT_GT(blueness(), 100);
}

// What the viewer gets: one picture selected stands for the whole view from that picture; two
// only themselves; nothing selected, the view's pictures and those one level into its
// subfolders.
TEST_F(BrowserFileCommandsTest, ViewingHandsTheViewerTheRightList)
{
    const std::string a = SavePicture(folder + "a.jpg");
    const std::string b = SavePicture(folder + "b.jpg");
    const std::string c = SavePicture(folder + "c.jpg");
    fs::create_directories(folder + "sub/deeper");
    const std::string inSub = SavePicture(folder + "sub/d.jpg");
    SavePicture(folder + "sub/deeper/e.jpg");
    WriteBytes(folder + "sub/notes.txt", "not a picture");

    struct Shown
    {
        std::vector<std::string> files;
        bool slideShow = false;
        std::string start;
    };
    std::vector<Shown> shown;
    GetAppLinks().showImageViewer = [&](QWidget*, const std::vector<std::string>& files,
                                        bool slideShow, bool standAlone, const std::string& start) {
        EXPECT_FALSE(standAlone);
        shown.push_back({files, slideShow, start});
        return false;
    };
    Open();
    const std::vector<std::string> everything = {a, b, c, inSub};
    struct Case
    {
        std::vector<std::string> selection;
        int command;
        std::vector<std::string> files;
        bool slideShow;
        std::string start;
    };
    const std::vector<Case> cases = {
        {{b}, 32795, everything, false, b},
        {{a, c}, 32804, {a, c}, true, a},
        {{}, 32795, everything, false, ""},
        {{folder + "sub"}, 32795, {inSub}, false, folder + "sub"},
    };
    for (const Case& each : cases) {
        Select(each.selection);
        shown.clear();
        ASSERT_TRUE(Trigger(each.command));
        ASSERT_EQ(shown.size(), 1u);
        std::vector<std::string> files = shown[0].files;
        // The view's order puts the folder first; the order within the files is the view's.
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, each.files);
        EXPECT_EQ(shown[0].slideShow, each.slideShow);
        EXPECT_EQ(shown[0].start, each.start);
    }

    // The context folder's slide show takes every level.
    browser->SetFolderContext(folder + "sub/");
    shown.clear();
    // The folder menu runs the command its exec returns.
    ASSERT_NE(FindMenuCommand(browser->FolderMenu(false), 32833), nullptr);
    browser->RunCommand(32833);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].files, (std::vector<std::string>{inSub, folder + "sub/deeper/e.jpg"}));
    EXPECT_TRUE(shown[0].slideShow);

    // The preview's double click: the view from that picture; a path not shown opens nothing.
    shown.clear();
    browser->ViewFile(c);
    browser->ViewFile(folder + "sub/deeper/e.jpg");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].start, c);
}

// With "Play Movies" off no movie reaches the viewer, and a list of movies alone is refused
// with 5252.
TEST_F(BrowserFileCommandsTest, MoviesStayOutWhileTheyDoNotPlay)
{
    const std::string a = SavePicture(folder + "a.jpg");
    const std::string movie = WriteBytes(folder + "clip.avi", "RIFF....AVI ");
    std::vector<std::vector<std::string>> shown;
    GetAppLinks().showImageViewer = [&](QWidget*, const std::vector<std::string>& files, bool, bool,
                                        const std::string&) {
        shown.push_back(files);
        return false;
    };
    Open();
    auto answers = Answer({IDOK});

    app.WriteProfileBool("Full-screen Viewing", "Play Movies", true);
    browser->ViewFiles({a, movie}, false, a);
    app.WriteProfileBool("Full-screen Viewing", "Play Movies", false);
    browser->ViewFiles({a, movie}, false, a);
    browser->ViewFiles({movie}, false, movie);

    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], (std::vector<std::string>{a, movie}));
    EXPECT_EQ(shown[1], std::vector<std::string>{a});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, LoadResString(IDS_BROWSER_NOTHING_TO_VIEW));
    EXPECT_EQ(messages[0].style & MB_ICONMASK, static_cast<uint32_t>(MB_ICONSTOP));
}

// The properties window shows what the file system knows of the selected file.
TEST_F(BrowserFileCommandsTest, PropertiesShowTheFilesDetails)
{
    // A name that looks like markup is shown as it is.
    const std::string a = SavePicture(folder + "<i>shot.jpg");
    ASSERT_EQ(::chmod(a.c_str(), 0640), 0);
    const std::string size = std::to_string(fs::file_size(a));
    Open();
    Select({a});
    std::map<int, QString> values;
    ModalDialogDriver driver({[&](QWidget* window) {
        for (const int id : {IDS_BROWSER_PROPERTIES_NAME, IDS_BROWSER_PROPERTIES_FOLDER,
                             IDS_BROWSER_PROPERTIES_SIZE, IDS_BROWSER_PROPERTIES_PERMISSIONS})
            if (auto* label = window->findChild<QLabel*>(QString::number(id))) {
                values[id] = label->text();
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << id;
            }
        static_cast<QDialog*>(window)->reject();
        return true;
    }});
    ASSERT_TRUE(Trigger(32829));
    ASSERT_EQ(driver.Done(), 1u);
    EXPECT_EQ(values[IDS_BROWSER_PROPERTIES_NAME], "<i>shot.jpg");
    EXPECT_EQ(values[IDS_BROWSER_PROPERTIES_FOLDER], QString::fromStdString(folder));
    QString digits = values[IDS_BROWSER_PROPERTIES_SIZE];
    digits.remove(QRegularExpression("[^0-9 ]"));
    EXPECT_TRUE(digits.contains(QString::fromStdString(size)))
        << values[IDS_BROWSER_PROPERTIES_SIZE].toStdString();
    EXPECT_EQ(values[IDS_BROWSER_PROPERTIES_PERMISSIONS], "rw-r-----");
}

// After the folder tree renamed a folder, its catalogue rows move to the new name (the row
// itself, not one built anew from the file) and the renamed folder is shown.
TEST_F(BrowserFileCommandsTest, FolderRenamedMovesItsRowsAndShowsIt)
{
    const std::string a = SavePicture(folder + "a.jpg", QColor(20, 40, 220));
    Open();
    CThumbnailInfo info;
    ASSERT_TRUE(GetCatalogue().GetFileInfo(a, info));
    QImage marked(32, 24, QImage::Format_RGB32);
    marked.fill(QColor(250, 0, 0));
    ASSERT_TRUE(StoreThumbnail(a, &marked, &info));
    const std::string renamed = root + "renamed/";
    browser->SetFolderContext(folder);
    fs::rename(root + "pictures", root + "renamed");
    browser->OnFolderRenamed(folder, renamed);
    WaitForPass();
    EXPECT_FALSE(HasRow(a));
    QImage moved;
    ASSERT_NE(browser->LoadCachedThumbnail(renamed + "a.jpg", &moved, nullptr) & kCachedThumbnail,
              0);
    EXPECT_GT(moved.pixelColor(moved.width() / 2, moved.height() / 2).red(), 200);
    EXPECT_EQ(browser->GetCurrentFolder(), renamed);
    EXPECT_EQ(browser->GetHistory().back(), renamed);
}

}  // namespace

namespace {

// A batch rename whose renames chain (p2 becomes p3 while p1 becomes p2): every catalogue row
// ends up under the name of the file it describes.
TEST_F(BrowserFileCommandsTest, ChainedBatchRenamesKeepEachRowWithItsFile)
{
    const std::string p1 = SavePicture(folder + "p1.jpg", QColor(200, 30, 30));
    // A camera's picture, so that the two rows differ in size.
    const std::string p2 = folder + "p2.jpg";
    fs::copy_file(testsupport::FixturePath("Canon.jpg"), p2);
    const std::string p3 = folder + "p3.jpg";
    Open();
    const int64_t size1 = GetCatalogue().GetFileSize(p1);
    const int64_t size2 = GetCatalogue().GetFileSize(p2);
    ASSERT_GT(size1, 0);
    ASSERT_GT(size2, 0);
    ASSERT_NE(size1, size2);
    GetAppLinks().renameFiles = [&](QWidget*, const std::vector<std::string>&,
                                    std::map<std::string, std::string>& renamed) {
        fs::rename(p2, p3);
        fs::rename(p1, p2);
        renamed = {{p1, p2}, {p2, p3}};
        return true;
    };
    Select({p1, p2});
    ASSERT_TRUE(Trigger(32823));
    WaitForPass();
    EXPECT_EQ(GetCatalogue().GetFileSize(p3), size2);
    EXPECT_EQ(GetCatalogue().GetFileSize(p2), size1);
    EXPECT_FALSE(HasRow(p1));
}

}  // namespace
