/*
 * Each test builds a real CImageBrowser over a temporary folder tree and checks what its commands
 * leave behind: current folder, history, recent list, status line, selection and catalogue rows.
 * Commands go through Run, which triggers the menu item where there is one and otherwise calls the
 * browser's dispatcher. Message boxes are answered with OK by a responder that records their
 * texts, so a refusal shows up as a new entry in messages. The typed-folder test answers its
 * dialog through a ModalDialogDriver, which has to exist before the command runs, because the
 * dialog blocks until it is closed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <functional>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "main/browser/BrowserHistory.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/ScopedLocale.h"

namespace {

// The content is just the letter x, so the name and the size are what count, not a decodable
// picture. The stream is a temporary that closes at the end of the statement, so the file is
// complete on return. Size 0 makes an empty file, which the status line test then stretches.
void WriteFile(const std::string& path, size_t size)
{
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

// The catalogue has a row under the path's key, up to date or not.
bool HasRow(CThumbnailDatabase& catalogue, const std::string& path)
{
    // GetFileSize is used for its exception: a throw is read as "no row", and the size itself is
    // dropped.
    try {
        (void)catalogue.GetFileSize(path);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Finds the menu item of the command in the browser's menu bar.
QAction* FindMenuItem(QWidget* owner, int command)
{
    // A std::function, so that the lambda can call itself for submenus. The search goes depth
    // first and stops at the first action with the command.
    std::function<QAction*(const QList<QAction*>&)> find = [&](const QList<QAction*>& actions) {
        for (QAction* action : actions) {
            if (MenuItemCommand(action) == command) return action;
            if (action->menu())
                if (QAction* found = find(action->menu()->actions())) return found;
        }
        // The cast keeps the lambda's return type deducible: a bare nullptr has a type of its own
        // and would clash with the QAction* returned above.
        return static_cast<QAction*>(nullptr);
    };
    return find(owner->findChild<QMenuBar*>()->actions());
}

// Holds the application, the English texts, the folder tree and the browser. The application is
// declared first, so it is built before the rest and destroyed after it.
class BrowserNavigationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The root ends in a slash, so tests append names directly, as in root + "a".
        root = dir.path().toStdString() + "/";
        for (const char* name : {"a", "b", "c", "a/deep"})
            ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + name)));
        browser = std::make_unique<CImageBrowser>();
        ASSERT_EQ(browser->OnSetup(), 0);
    }
    // The browser goes before the other members. Left to the member order, it would outlive the
    // responder and the message list, and a message box shown while closing would go unanswered.
    void TearDown() override { browser.reset(); }

    // Runs the command as the user does: its menu item, when the menu has it, else the
    // dispatcher the toolbar and accelerators use.
    void Run(int command)
    {
        if (QAction* item = FindMenuItem(browser.get(), command)) {
            // The menu is not opened here, so its item may hold an old state. It is brought up to
            // date first because trigger() does nothing on a disabled action, just as a user could
            // not click it.
            item->setEnabled(browser->IsCommandEnabled(command));
            item->trigger();
        } else {
            browser->RunCommand(command);
        }
    }

    std::string StatusText(int pane) const
    {
        // A pane that does not exist reads as "?", which fails the text comparison instead of
        // indexing past the end of the list.
        const auto labels = browser->statusBar()->findChildren<QLabel*>();
        // The first pane stretches; the second is the permanent size pane.
        return labels.size() > pane ? labels[pane]->text().toStdString() : std::string("?");
    }

    CqvApp app;
    testsupport::EnglishTexts english;
    QTemporaryDir dir;
    std::string root;
    std::unique_ptr<CImageBrowser> browser;
    std::vector<std::string> messages;
    // Records the text and answers OK, so a message box does not block the test. It is declared
    // after messages because it writes into it.
    ScopedMessageBoxResponder responder{[this](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    }};
};

}  // namespace

TEST_F(BrowserNavigationTest, BrowseSetsTitleRecentFoldersAndHistoryAndFallsBack)
{
    // The folder is passed without its closing slash. The browser keeps it with one, while the
    // window title shows it without.
    browser->BrowseFolder(root + "a", false, "");
    EXPECT_EQ(browser->GetCurrentFolder(), root + "a/");
    EXPECT_EQ(browser->windowTitle().toStdString(),
              LoadResString(IDS_BROWSER_TITLE) + " - " + root + "a");

    // A folder that is gone shows its nearest existing parent; the same folder twice in a row
    // is one history entry.
    browser->BrowseFolder(root + "a/gone/deeper/", false, "");
    EXPECT_EQ(browser->GetCurrentFolder(), root + "a/");
    EXPECT_EQ(browser->GetHistory(), std::vector<std::string>({root + "a/"}));

    browser->BrowseFolder(root + "b", false, "");
    browser->BrowseFolder(root + "c", false, "");
    // Newest first: c, b, a stand at 0, 1 and 2.
    EXPECT_EQ(browser->GetRecentFolders()[0], root + "c/");
    EXPECT_EQ(browser->GetRecentFolders()[2], root + "a/");
    EXPECT_FALSE(browser->IsCommandEnabled(ID_GO_FORWARD));

    // The history is a, b, c with the position at 2, so two steps back reach position 0, where
    // Back has nowhere left to go.
    Run(ID_GO_BACK);
    Run(ID_GO_BACK);
    EXPECT_EQ(browser->GetCurrentFolder(), root + "a/");
    EXPECT_EQ(browser->GetHistoryPos(), 0);
    EXPECT_FALSE(browser->IsCommandEnabled(ID_GO_BACK));
    // Going through the history moves the folder to the front of the recent list.
    EXPECT_EQ(browser->GetRecentFolders()[0], root + "a/");
    Run(ID_GO_FORWARD);
    EXPECT_EQ(browser->GetCurrentFolder(), root + "b/");

    // A new folder after going back drops the forward part.
    browser->BrowseFolder(root + "a/deep", false, "");
    // The position was 1 (b), so the new folder takes the place of c: a, b, a/deep.
    EXPECT_EQ(browser->GetHistory(),
              std::vector<std::string>({root + "a/", root + "b/", root + "a/deep/"}));

    // Going up counts as a new visit. The folder a is appended although it is already the first
    // entry, since just a repeat in a row is merged.
    Run(ID_GO_UP);
    EXPECT_EQ(browser->GetCurrentFolder(), root + "a/");
    EXPECT_EQ(browser->GetHistory().back(), root + "a/");
    EXPECT_TRUE(messages.empty());
}

TEST_F(BrowserNavigationTest, VanishedFoldersAreReportedNotShown)
{
    browser->BrowseFolder(root + "a", false, "");
    browser->BrowseFolder(root + "b", false, "");
    browser->BrowseFolder(root + "c", false, "");
    ASSERT_TRUE(QDir(QString::fromStdString(root + "b")).removeRecursively());

    // Back from c would lead to b, which is gone. The browser reports it and stays at position 2
    // instead of skipping on to a.
    Run(ID_GO_BACK);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], LoadResString(IDS_BROWSER_FOLDER_GONE));
    EXPECT_EQ(browser->GetCurrentFolder(), root + "c/");
    EXPECT_EQ(browser->GetHistoryPos(), 2);

    // The recent-folder command drops the vanished entry; the history keeps it.
    ASSERT_EQ(browser->GetRecentFolders()[1], root + "b/");
    // Entry 1 is the vanished b. Once it is dropped, a moves up from 2 to 1 and slot 2 is empty.
    Run(ID_GO_RECENT_FOLDER_FIRST + 1);
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_EQ(browser->GetRecentFolders()[1], root + "a/");
    EXPECT_EQ(browser->GetRecentFolders()[2], "");
    EXPECT_EQ(browser->GetHistory().size(), 3u);

    // The same command now finds a in slot 1 and browses it.
    Run(ID_GO_RECENT_FOLDER_FIRST + 1);
    EXPECT_EQ(browser->GetCurrentFolder(), root + "a/");
    EXPECT_FALSE(browser->IsCommandEnabled(ID_GO_RECENT_FOLDER_FIRST + 5));
}

TEST_F(BrowserNavigationTest, HistoryDropDownBrowsesTheChosenEntry)
{
    for (const char* name : {"a", "b", "c"}) browser->BrowseFolder(root + name, false, "");
    // The flag true asks for the entries behind the current one, nearest first: b, then a. The
    // browser is the menu's parent, but the unique_ptr deletes the menu first, and a deleted child
    // leaves its parent's list.
    std::unique_ptr<QMenu> menu(browser->BuildHistoryMenu(true, browser.get()));
    const auto actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text().toStdString(), root + "b/");
    // The action carries ID_HISTORY_FIRST plus the index in the history, and b has index 1.
    EXPECT_EQ(actions[0]->data().toInt(), ID_HISTORY_FIRST + 1);
    EXPECT_EQ(actions[1]->text().toStdString(), root + "a/");
    // One choice jumps two steps, from position 2 to 0, and the entries passed over remain: the
    // forward menu then holds b and c.
    actions[1]->trigger();
    EXPECT_EQ(browser->GetCurrentFolder(), root + "a/");
    EXPECT_EQ(browser->GetHistoryPos(), 0);
    std::unique_ptr<QMenu> forward(browser->BuildHistoryMenu(false, browser.get()));
    EXPECT_EQ(forward->actions().size(), 2);
}

TEST_F(BrowserNavigationTest, TypedFolderIsBrowsedOrReported)
{
    browser->BrowseFolder(root + "a", false, "");
    // Makes a driver step that fills the dialog's edit and accepts it. The text is copied into the
    // step because the step runs after this call has returned. The accept is queued so that the
    // step can finish before the dialog closes.
    auto typeInto = [](const std::string& text) {
        return [text](QWidget* dialog) {
            auto* edit = dialog->findChild<QLineEdit*>();
            if (!edit) return false;
            edit->setText(QString::fromStdString(text));
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            return true;
        };
    };
    {
        ModalDialogDriver driver({typeInto(root + "c")});
        Run(ID_GO_TYPED_FOLDER);
        EXPECT_EQ(driver.Done(), 1u);
    }
    EXPECT_EQ(browser->GetCurrentFolder(), root + "c/");
    {
        // A folder that does not exist leaves the browser where it was and gives one message.
        ModalDialogDriver driver({typeInto(root + "nowhere")});
        Run(ID_GO_TYPED_FOLDER);
    }
    EXPECT_EQ(browser->GetCurrentFolder(), root + "c/");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], LoadResString(IDS_BROWSER_FOLDER_GONE));
}

TEST_F(BrowserNavigationTest, StatusLineCountsAndSumsBeyondTwoGigabytes)
{
    // The sizes are compared with a decimal point, so the numeric locale is fixed.
    testsupport::ScopedLocale numbers(LC_NUMERIC, "C");
    WriteFile(root + "a/one.jpg", 1000);
    WriteFile(root + "a/two.jpg", 3000);
    browser->BrowseFolder(root + "a", false, "");
    // The first picture is selected after browsing.
    EXPECT_EQ(browser->GetSelectedCount(), 1);
    EXPECT_EQ(StatusText(0), "1 item(s) selected");
    // Below 1024 the size stays in bytes.
    EXPECT_EQ(StatusText(1), "1000 bytes");
    // Cleared: the sub-folder and two files count, ".." does not; 4000 bytes read 3.90 KB.
    browser->ClearSelection(true);
    EXPECT_EQ(StatusText(0), "3 item(s)");
    // 4000 / 1024 is 3.906, which the status line cuts to 3.90 and does not round to 3.91.
    EXPECT_EQ(StatusText(1), "3.90 KB");

    // Three files of 1 GiB (sparse): their sum passes 2 GiB.
    for (const char* name : {"x.jpg", "y.jpg", "z.jpg"}) {
        const std::string path = root + "c/" + name;
        WriteFile(path, 0);
        ASSERT_EQ(::truncate(path.c_str(), 1073741824), 0);
    }
    browser->BrowseFolder(root + "c", false, "");
    {
        // The lock is held while the items are walked and changed, and is released at the end of
        // the block, before the browser is told.
        auto lock = browser->Thumbnails().Hold();
        for (auto& item : browser->Thumbnails().ItemsLocked())
            item->m_selected = !item->IsParentItem();
    }
    // Setting m_selected directly goes past the browser, so it has to be told before the status
    // line can follow.
    browser->OnSelectionChanged();
    EXPECT_EQ(StatusText(0), "3 item(s) selected");
    // 3 x 1073741824 is 3221225472 bytes, more than a signed 32-bit number holds (2147483647).
    EXPECT_EQ(StatusText(1), "3.00 GB");

    browser->ShowProgress(40);
    auto* progress = browser->statusBar()->findChild<QProgressBar*>();
    ASSERT_TRUE(progress);
    // The browser window is not shown in this test, so isVisible() would be false either way.
    // isVisibleTo asks whether the bar would show if the window did.
    EXPECT_TRUE(progress->isVisibleTo(browser.get()));
    EXPECT_EQ(progress->value(), 40);
    browser->EndProgress();
    EXPECT_FALSE(progress->isVisibleTo(browser.get()));
    EXPECT_EQ(StatusText(1), "3.00 GB");
}

// A folder whose ".hidden" is a pipe nobody writes, or a link to an endless device, opens as
// any folder: the window's thread never blocks reading it, and the pictures are listed.
TEST_F(BrowserNavigationTest, AFolderWhoseHiddenListIsAPipeOrADeviceOpens)
{
    testsupport::ScopedLocale numbers(LC_NUMERIC, "C");
    WriteFile(root + "a/one.jpg", 1000);
    WriteFile(root + "a/two.jpg", 3000);
    // Opening a pipe for reading normally waits for a writer, and none comes.
    ASSERT_EQ(::mkfifo((root + "a/.hidden").c_str(), 0600), 0);
    WriteFile(root + "b/three.jpg", 1000);
    // Reading /dev/zero to its end would not finish.
    ASSERT_EQ(::symlink("/dev/zero", (root + "b/.hidden").c_str()), 0);
    for (const char* folder : {"a", "b"}) {
        browser->BrowseFolder(root + folder, false, "");
        browser->ClearSelection(true);
        // Folder a counts deep and two pictures, folder b one picture. The ".hidden" entry itself
        // is not counted.
        EXPECT_EQ(StatusText(0), folder[0] == 'a' ? "3 item(s)" : "1 item(s)") << folder;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(BrowserNavigationTest, SameDaySelectionThroughItsMenuItem)
{
    for (const char* name : {"d1.jpg", "d1b.jpg", "d2.jpg", "none.jpg"})
        WriteFile(root + "a/" + name, 100);
    AppLinks& links = GetAppLinks();
    // The links are shared by the whole program, so the real reader is kept and put back at the
    // end.
    const auto saved = links.readShootingDate;
    // Stands in for reading the picture: d1 and d1b get 1 May, d2 gets 2 May, and "none" and the
    // folders have no date.
    links.readShootingDate = [](const std::string& path, OleDate& date) {
        if (path.find("none") != std::string::npos || path.find(".jpg") == std::string::npos)
            return false;
        date = OleDate::FromParts(2024, 5, path.find("d2") != std::string::npos ? 2 : 1, 10);
        return true;
    };
    // The third argument names the file to select after browsing, here d1b.
    browser->BrowseFolder(root + "a", false, root + "a/d1b.jpg");
    EXPECT_EQ(browser->GetSelectedFiles(), std::vector<std::string>({root + "a/d1b.jpg"}));
    EXPECT_TRUE(browser->IsCommandEnabled(ID_SELECT_SAME_DAY));
    Run(ID_SELECT_SAME_DAY);
    auto selected = browser->GetSelectedFiles();
    // Sorted because the order of the selected files is not what is being checked.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, std::vector<std::string>({root + "a/d1.jpg", root + "a/d1b.jpg"}));
    EXPECT_FALSE(browser->IsCommandEnabled(ID_SELECT_SAME_DAY));
    links.readShootingDate = saved;
}

TEST_F(BrowserNavigationTest, RenameMovesTheFileFirstThenTheCatalogueRowAndTheItem)
{
    if (!GetThumbnailDatabase()) GTEST_FAIL() << "the catalogue did not open";
    const std::string a = root + "a/a.jpg";
    const std::string b = root + "a/b.jpg";
    WriteFile(a, 100);
    WriteFile(b, 200);
    CThumbnailInfo info;
    CThumbnailDatabase& catalogue = browser->GetCatalogue();
    const QImage picture(8, 8, QImage::Format_RGB32);
    // The row is stored before browsing, so the rename has a catalogue entry to move.
    ASSERT_TRUE(StoreThumbnail(a, &picture, &info));
    browser->BrowseFolder(root + "a", false, a);
    ASSERT_EQ(browser->GetFirstSelectedFile(), a);
    auto rowOf = [&](const std::string& path) { return HasRow(catalogue, path); };
    ASSERT_TRUE(rowOf(a));

    // Its own name: nothing happens.
    browser->OnRenameTyped("a.jpg");
    // A taken name: message 5031, nothing changes.
    browser->OnRenameTyped("b.jpg");
    // One message for two calls: the picture's own name gave none, the taken name gave this one.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], LoadResString(IDS_BROWSER_NAME_TAKEN));
    // Names that would leave the folder are refused.
    browser->OnRenameTyped("../out.jpg");
    browser->OnRenameTyped("..");
    EXPECT_EQ(messages.size(), 3u);
    // A move the file system refuses (a name longer than a name may be) changes nothing: the
    // row stays under the old key.
    browser->OnRenameTyped(std::string(300, 'n') + ".jpg");
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_NE(messages[3].find("a.jpg"), std::string::npos) << messages[3];
    EXPECT_TRUE(QFile::exists(QString::fromStdString(a)));
    EXPECT_TRUE(rowOf(a));
    EXPECT_TRUE(browser->Thumbnails().Find(a));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(root + "out.jpg")));

    browser->OnRenameTyped("c.jpg");
    EXPECT_EQ(messages.size(), 4u);
    const std::string c = root + "a/c.jpg";
    EXPECT_FALSE(QFile::exists(QString::fromStdString(a)));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(c)));
    // The row has moved with the file: the old key is gone and the new one is there, and the item
    // is found and selected under its new path.
    EXPECT_FALSE(rowOf(a));
    EXPECT_TRUE(rowOf(c));
    EXPECT_FALSE(browser->Thumbnails().Find(a));
    ASSERT_TRUE(browser->Thumbnails().Find(c));
    EXPECT_EQ(browser->GetSelectedFiles(), std::vector<std::string>({c}));
}

TEST_F(BrowserNavigationTest, RefreshOfTheContextFolderForgetsItsRows)
{
    if (!GetThumbnailDatabase()) GTEST_FAIL() << "the catalogue did not open";
    // A file the folder does not list (not a picture), so no pass stores its row again.
    const std::string note = root + "b/note.txt";
    WriteFile(note, 10);
    CThumbnailInfo info;
    const QImage picture(8, 8, QImage::Format_RGB32);
    ASSERT_TRUE(StoreThumbnail(note, &picture, &info));
    ASSERT_TRUE(HasRow(browser->GetCatalogue(), note));
    browser->BrowseFolder(root + "a", false, "");
    // The context folder is b while a is shown, so the command has to act on the context and not
    // on the current folder.
    browser->SetFolderContext(root + "b/");
    Run(ID_GO_REFRESH_CONTEXT_FOLDER);
    EXPECT_EQ(browser->GetCurrentFolder(), root + "b/");
    EXPECT_FALSE(HasRow(browser->GetCatalogue(), note));
}

TEST_F(BrowserNavigationTest, MoviesAreOpenableWhilePlayMoviesIsOn)
{
    WriteFile(root + "b/clip.avi", 100);
    browser->BrowseFolder(root + "b", false, root + "b/clip.avi");
    ASSERT_EQ(browser->GetSelectedCount(), 1);
    // The setting is read when the question is asked: the same selection changes its answer
    // without being browsed again. It remains a video selection either way.
    app.WriteProfileBool("Full-screen Viewing", "Play Movies", false);
    EXPECT_FALSE(browser->HasOpenableItem());
    EXPECT_FALSE(browser->IsOpenableSelection(true, false));
    EXPECT_TRUE(browser->IsVideoSelection(true, false));
    app.WriteProfileBool("Full-screen Viewing", "Play Movies", true);
    EXPECT_TRUE(browser->HasOpenableItem());
    EXPECT_TRUE(browser->IsOpenableSelection(true, false));
}
