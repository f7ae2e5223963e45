#include "main/browser/ui/FolderTreeCtrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QMimeData>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "main/browser/BrowserHistory.h"
#include "main/browser/FolderTreeModel.h"
#include "main/browser/ThumbnailList.h"
#include "main/browser/tests/FakeImageBrowser.h"
#include "main/browser/ui/BrowserCommandIds.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "platform/Volumes.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;

namespace {

// The browser as the tree sees it: it records what the tree asks of it.
class TreeFakeBrowser : public CFakeImageBrowser
{
public:
    QWidget* Window() override { return &window; }
    void BrowseFolder(const std::string& location, bool, const std::string&) override
    {
        browsed.push_back(location);
        folder = location;
        // The browser marks the folder it shows in its tree, as the real one does.
        if (tree) tree->SelectPath(location, true);
    }
    void RunCommand(int command) override { commands.push_back(command); }
    void SetFolderContext(const std::string& path) override { context.push_back(path); }
    bool ShowFolderMenu(const QPoint& point) override
    {
        menuPoints.push_back(point);
        return menuAnswer;
    }
    std::string GetThumbnailKey(const std::string& path) const override { return keyPrefix + path; }

    QWidget window;
    std::vector<std::string> browsed;
    std::vector<int> commands;
    std::vector<std::string> context;
    std::vector<QPoint> menuPoints;
    bool menuAnswer = true;
    // Catalogue keys of this browser: the prefix and the path.
    std::string keyPrefix;
    // The tree told of each folder browsed; none: the tree is left alone.
    CFolderTreeCtrl* tree = nullptr;
};

// The tree with the drop of a drag replaced: it records what the drag offers.
class DragRecordingTree : public CFolderTreeCtrl
{
public:
    using CFolderTreeCtrl::CFolderTreeCtrl;

    struct Drag
    {
        QList<QUrl> urls;
        Qt::DropActions actions;
        QSize picture;
        QPoint hotSpot;
        std::string selectedDuring;
    };
    std::vector<Drag> drags;

protected:
    Qt::DropAction RunDrag(QDrag* drag, Qt::DropActions actions) override
    {
        drags.push_back({drag->mimeData()->urls(), actions,
                         drag->pixmap().deviceIndependentSize().toSize(), drag->hotSpot(),
                         GetSelectedPath()});
        return Qt::MoveAction;
    }
};

class FolderTreeCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        ASSERT_TRUE(m_dir.isValid());
        m_base = m_dir.path().toStdString() + "/";
        browser.catalogue.Open(m_base + "lumbra.db");
        ASSERT_FALSE(browser.catalogue.GetPath().empty());
        tree = std::make_unique<DragRecordingTree>(&browser.window);
        tree->SetBrowser(&browser);
        browser.window.resize(400, 600);
        tree->resize(400, 600);
        browser.window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser.window));
    }
    void TearDown() override
    {
        platform::SetMountedVolumesSource({});
        tree.reset();
        browser.catalogue.Close();
    }

    QModelIndex IndexOf(const std::string& path) { return tree->Model()->FindFolder(path); }
    void Click(const QModelIndex& index, Qt::MouseButton button = Qt::LeftButton)
    {
        tree->scrollTo(index);
        QTest::mouseClick(tree->viewport(), button, {}, tree->visualRect(index).center());
    }
    void AddRow(const std::string& path)
    {
        const uint8_t bytes[4] = {1, 2, 3, 4};
        ASSERT_TRUE(browser.catalogue.AddFileData(path, 4, bytes, sizeof bytes, nullptr));
        browser.catalogue.Flush();
    }
    bool HasRow(const std::string& path)
    {
        std::string quoted;
        for (char c : path) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        return browser.catalogue.execScalar("select count(*) from images where name = '" + quoted +
                                            "';") == 1;
    }

    testsupport::EnglishTexts m_english;
    CqvApp m_app;
    QTemporaryDir m_dir;
    std::string m_base;
    TreeFakeBrowser browser;
    std::unique_ptr<DragRecordingTree> tree;
};

}  // namespace

// Selecting by the program opens the way to a folder without navigating; a click or a key of
// the user shows the folder in the browser, once; the offline branch cannot stay selected.
TEST_F(FolderTreeCtrlTest, UserSelectionBrowsesProgramSelectionDoesNot)
{
    fs::create_directories(m_base + "x/y/z");
    fs::create_directories(m_base + "x/w");
    ASSERT_TRUE(tree->SelectPath(m_base + "x/y/z", false));
    EXPECT_EQ(tree->GetSelectedPath(), m_base + "x/y/z/");
    EXPECT_TRUE(tree->isExpanded(IndexOf(m_base + "x")));
    EXPECT_TRUE(tree->isExpanded(IndexOf(m_base + "x/y")));
    EXPECT_FALSE(tree->isExpanded(IndexOf(m_base + "x/y/z")));
    EXPECT_TRUE(browser.browsed.empty());

    EXPECT_FALSE(tree->SelectPath(m_base + "x/missing", true));
    EXPECT_EQ(tree->GetSelectedPath(), m_base + "x/y/z/");

    Click(IndexOf(m_base + "x/w"));
    EXPECT_EQ(browser.browsed, (std::vector<std::string>{m_base + "x/w/"}));
    // The folder shown already is not browsed again.
    tree->selectionModel()->clearCurrentIndex();
    Click(IndexOf(m_base + "x/w"));
    EXPECT_EQ(browser.browsed.size(), 1u);

    // Keys move the selection like the mouse: "w" comes before "y".
    QTest::keyClick(tree.get(), Qt::Key_Down);
    EXPECT_EQ(browser.browsed.back(), m_base + "x/y/");

    const QModelIndex offline = tree->Model()->OfflineRoot();
    Click(offline);
    QTest::qWait(1);
    QApplication::processEvents();
    EXPECT_EQ(tree->GetSelectedPath(), m_base + "x/y/");
    EXPECT_EQ(browser.browsed.back(), m_base + "x/y/");

    // A rebuild of the roots keeps the selection.
    tree->RebuildRoots();
    EXPECT_EQ(tree->GetSelectedPath(), m_base + "x/y/");
}

// A click on the last folder of the tree, shown only in part at the bottom edge, leaves that
// folder selected and marked: the browser's answer to the click (selecting the folder it now
// shows) does not scroll it away from under the pointer before the view has selected it.
TEST_F(FolderTreeCtrlTest, ClickedFolderHalfOutOfViewStaysSelected)
{
    for (int i = 0; i < 40; ++i) fs::create_directories(m_base + "f" + std::to_string(100 + i));
    AddRow("111:CARD01:/DCIM/100CANON/IMG_1.JPG");
    const std::string key = "111:CARD01:/DCIM/100CANON/";
    ASSERT_TRUE(tree->SelectPath(key, false));
    ASSERT_TRUE(tree->SelectPath(m_base + "f100", true));
    browser.tree = tree.get();
    const QModelIndex last = tree->Model()->FindOfflinePath(key);
    ASSERT_TRUE(last.isValid());
    ASSERT_FALSE(tree->indexBelow(last).isValid());

    // A viewport ten rows and three quarters high, scrolled until the last row is cut off.
    const int row = tree->visualRect(last).height();
    ASSERT_GT(row, 0);
    const int height = 10 * row + row * 3 / 4;
    // The scroll bars come and go with the size: a few steps settle it.
    for (int step = 0; step < 4 && tree->viewport()->height() != height; ++step) {
        tree->resize(tree->width(), tree->height() + height - tree->viewport()->height());
        QApplication::processEvents();
    }
    ASSERT_EQ(tree->viewport()->height(), height);
    QScrollBar* bar = tree->verticalScrollBar();
    const auto cutOff = [&] {
        const QRect rect = tree->visualRect(last);
        return rect.bottom() >= height && tree->viewport()->rect().contains(rect.center());
    };
    for (int value = bar->maximum(); value >= 0 && !cutOff(); --value) bar->setValue(value);
    ASSERT_TRUE(cutOff());

    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(last).center());
    EXPECT_EQ(browser.browsed, (std::vector<std::string>{key}));
    EXPECT_EQ(tree->GetSelectedPath(), key);
    EXPECT_EQ(tree->selectionModel()->selectedIndexes(), QModelIndexList{last});
}

// Offline keys are selected through the catalogue's volumes, and FindOfflinePath tells which
// keys the branch holds.
TEST_F(FolderTreeCtrlTest, SelectsOfflineKeys)
{
    AddRow("111:CARD01:/DCIM/100CANON/IMG_1.JPG");
    AddRow("111:CARD01:/top.jpg");
    EXPECT_TRUE(tree->FindOfflinePath("111:CARD01:/DCIM/100CANON/"));
    EXPECT_TRUE(tree->FindOfflinePath("111:CARD01:/DCIM"));
    EXPECT_FALSE(tree->FindOfflinePath("111:CARD01:/MISC/"));
    EXPECT_FALSE(tree->FindOfflinePath("222:OTHER:/"));

    ASSERT_TRUE(tree->SelectPath("111:CARD01:/DCIM/100CANON/", true));
    EXPECT_EQ(tree->GetSelectedPath(), "111:CARD01:/DCIM/100CANON/");
    EXPECT_TRUE(tree->isExpanded(tree->Model()->OfflineRoot()));
    EXPECT_TRUE(browser.browsed.empty());

    // Choosing an offline folder by the mouse shows its key.
    Click(tree->Model()->FindOfflinePath("111:CARD01:/DCIM/"));
    EXPECT_EQ(browser.browsed, (std::vector<std::string>{"111:CARD01:/DCIM/"}));
}

// Renaming through the label editor (F2, then Enter): the folder moves on disk, then its item,
// its catalogue rows and the browser's shown folder follow.
TEST_F(FolderTreeCtrlTest, RenameThroughTheEditorMovesFolderThenCatalogue)
{
    fs::create_directories(m_base + "old/sub");
    fs::create_directories(m_base + "zzz");
    AddRow(m_base + "old/sub/p.jpg");
    browser.folder = m_base + "old/sub/";
    ASSERT_TRUE(tree->SelectPath(m_base + "old", true));

    QTest::keyClick(tree.get(), Qt::Key_F2);
    auto* editor = tree->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(tree->IsEditingLabel());
    EXPECT_EQ(editor->text(), "old");
    editor->setText("renamed");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !browser.browsed.empty(); }, 2000));

    EXPECT_FALSE(fs::exists(m_base + "old"));
    EXPECT_TRUE(fs::is_directory(m_base + "renamed/sub"));
    EXPECT_TRUE(HasRow(m_base + "renamed/sub/p.jpg"));
    EXPECT_FALSE(HasRow(m_base + "old/sub/p.jpg"));
    EXPECT_EQ(tree->GetSelectedPath(), m_base + "renamed/");
    EXPECT_EQ(browser.browsed, (std::vector<std::string>{m_base + "renamed/sub/"}));
    // The item keeps name order among its siblings and its children's paths follow.
    const QModelIndex renamed = IndexOf(m_base + "renamed");
    EXPECT_LT(renamed.row(), IndexOf(m_base + "zzz").row());
    EXPECT_EQ(tree->Model()->PathOf(tree->Model()->index(0, 0, renamed)), m_base + "renamed/sub/");
}

// A folder whose name is not UTF-8 keeps its bytes where the label edit left them: "2" typed
// after the name adds just that.
TEST_F(FolderTreeCtrlTest, RenameKeepsTheBytesOfANameThatIsNoUtf8)
{
    const std::string latin = m_base + "caf\xe9";
    fs::create_directories(latin);
    ASSERT_TRUE(tree->SelectPath(latin, true));
    QTest::keyClick(tree.get(), Qt::Key_F2);
    auto* editor = tree->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, "2");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::is_directory(latin + "2"); }, 2000));
    EXPECT_FALSE(fs::exists(latin));
}

// A typed name that would leave the folder's parent, or a move that cannot happen, renames
// nothing: the folder, its item and its catalogue rows stay, and the user is told why.
TEST_F(FolderTreeCtrlTest, RefusedRenamesChangeNothing)
{
    fs::create_directories(m_base + "old/sub");
    fs::create_directories(m_base + "taken/inside");
    AddRow(m_base + "old/p.jpg");
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{};
    });
    ASSERT_TRUE(tree->SelectPath(m_base + "old", false));

    const struct
    {
        std::string name;
        std::string message;
    } cases[] = {
        {"taken/old2", "cannot be empty, contain \"/\""},
        {"..", "cannot be empty, contain \"/\""},
        {"", "cannot be empty, contain \"/\""},
        {"taken", "A folder named taken already exists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        const QModelIndex item = IndexOf(m_base + "old");
        ASSERT_TRUE(item.isValid());
        EXPECT_FALSE(tree->OnEndLabelEdit(item, c.name));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(c.message), std::string::npos) << messages[0];
        EXPECT_TRUE(fs::is_directory(m_base + "old/sub"));
        EXPECT_TRUE(fs::is_directory(m_base + "taken/inside"));
        EXPECT_FALSE(fs::exists(m_base + "taken/old2"));
        EXPECT_TRUE(HasRow(m_base + "old/p.jpg"));
        EXPECT_FALSE(HasRow(m_base + "taken/p.jpg"));
        EXPECT_EQ(tree->GetSelectedPath(), m_base + "old/");
    }
    EXPECT_TRUE(browser.browsed.empty());
}

// A right click makes the clicked folder the browser's folder context and shows its menu;
// afterwards the previous folder is selected again, unless rename was chosen, which opens the
// clicked folder's label. Delete on an offline item hands it to the browser's removal.
TEST_F(FolderTreeCtrlTest, ContextMenuAndKeys)
{
    fs::create_directories(m_base + "a");
    fs::create_directories(m_base + "b");
    ASSERT_TRUE(tree->SelectPath(m_base + "a", false));
    const QModelIndex b = IndexOf(m_base + "b");
    tree->scrollTo(b);
    const QPoint at = tree->visualRect(b).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &click);
    EXPECT_EQ(browser.context, (std::vector<std::string>{m_base + "b/"}));
    ASSERT_EQ(browser.menuPoints.size(), 1u);
    EXPECT_EQ(browser.menuPoints[0], tree->viewport()->mapToGlobal(at));
    EXPECT_EQ(tree->GetSelectedPath(), m_base + "a/");
    EXPECT_TRUE(browser.browsed.empty());

    browser.menuAnswer = false;
    QContextMenuEvent rename(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &rename);
    EXPECT_EQ(tree->GetSelectedPath(), m_base + "b/");
    EXPECT_TRUE(tree->IsEditingLabel());
    auto* editor = tree->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_FALSE(tree->IsEditingLabel());
    EXPECT_TRUE(browser.browsed.empty());

    AddRow("111:CARD01:/DCIM/IMG_1.JPG");
    ASSERT_TRUE(tree->SelectPath("111:CARD01:/DCIM/", false));
    QTest::keyClick(tree.get(), Qt::Key_Delete);
    EXPECT_EQ(browser.commands, (std::vector<int>{ID_REMOVE_OFFLINE_ITEM}));
    EXPECT_EQ(browser.context.back(), "111:CARD01:/DCIM/");
    EXPECT_TRUE(HasRow("111:CARD01:/DCIM/IMG_1.JPG"));
}

// F2 on an offline volume hands it to the browser's rename command; an offline folder cannot
// be renamed.
TEST_F(FolderTreeCtrlTest, RenameOfOfflineVolumeGoesToTheBrowser)
{
    AddRow("111:CARD01:/DCIM/IMG_1.JPG");
    ASSERT_TRUE(tree->SelectPath("111:CARD01:/DCIM/", false));
    QTest::keyClick(tree.get(), Qt::Key_F2);
    EXPECT_FALSE(tree->IsEditingLabel());
    EXPECT_TRUE(browser.commands.empty());

    ASSERT_TRUE(tree->SelectPath("111:CARD01:/", false));
    QTest::keyClick(tree.get(), Qt::Key_F2);
    EXPECT_EQ(browser.commands, (std::vector<int>{ID_BROWSER_RENAME_OFFLINE_VOLUME}));
    EXPECT_EQ(browser.context.back(), "111:CARD01:/");
    EXPECT_EQ(tree->GetVolumeText("111:CARD01:/"), "CARD01");
    tree->SetVolumeDisplayName("111:CARD01:/", "Holiday");
    EXPECT_EQ(tree->currentIndex().data().toString(), "Holiday");
    EXPECT_TRUE(tree->FindOfflinePath("111:CARD01:/DCIM/"));
}

// Cards that share a label are items of their own: a key selects and shows its own card, also
// after the roots were built again, and a renamed card is still found by its key.
TEST_F(FolderTreeCtrlTest, CardsWithTheSameLabelStayApart)
{
    AddRow("111:EOS_DIGITAL:/DCIM/100CANON/A.JPG");
    AddRow("222:EOS_DIGITAL:/DCIM/101CANON/B.JPG");
    ASSERT_TRUE(tree->SelectPath("222:EOS_DIGITAL:/DCIM/101CANON/", false));
    EXPECT_EQ(tree->GetSelectedPath(), "222:EOS_DIGITAL:/DCIM/101CANON/");
    EXPECT_TRUE(tree->FindOfflinePath("111:EOS_DIGITAL:/DCIM/100CANON/"));
    EXPECT_FALSE(tree->FindOfflinePath("222:EOS_DIGITAL:/DCIM/100CANON/"));
    EXPECT_EQ(tree->GetVolumeText("222:EOS_DIGITAL:/"), "EOS_DIGITAL (0000-00DE)");

    tree->RebuildRoots();
    EXPECT_EQ(tree->GetSelectedPath(), "222:EOS_DIGITAL:/DCIM/101CANON/");
    Click(tree->Model()->FindOfflinePath("111:EOS_DIGITAL:/DCIM/"));
    EXPECT_EQ(browser.browsed, (std::vector<std::string>{"111:EOS_DIGITAL:/DCIM/"}));

    tree->SetVolumeDisplayName("111:EOS_DIGITAL:/", "Spring");
    EXPECT_EQ(tree->GetVolumeText("222:EOS_DIGITAL:/"), "EOS_DIGITAL");
    ASSERT_TRUE(tree->SelectPath("111:EOS_DIGITAL:/DCIM/100CANON/", false));
    EXPECT_EQ(tree->GetSelectedPath(), "111:EOS_DIGITAL:/DCIM/100CANON/");
}

// Delete on a folder asks first (No is the default); Yes moves it into the trash, Shift+Delete
// removes it for good. The browser leaves a folder that goes and refreshes its view; places,
// volumes and the offline branch's root are never deleted, and no question is asked for them.
TEST_F(FolderTreeCtrlTest, DeletingFolders)
{
    const std::string trash = qEnvironmentVariable("XDG_DATA_HOME").toStdString() + "/Trash/files/";
    std::vector<MessageBoxRequest> asked;
    int answer = IDNO;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        asked.push_back(request);
        return MessageBoxResponse{answer, false};
    });
    const struct
    {
        const char* name;
        int answer;
        Qt::KeyboardModifiers keys;
        bool gone;
        bool inTrash;
    } cases[] = {
        {"keptA", IDNO, Qt::NoModifier, false, false},
        {"trashedB", IDYES, Qt::NoModifier, true, true},
        {"goneC", IDYES, Qt::ShiftModifier, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = m_base + "del/" + c.name;
        fs::create_directories(folder + "/sub");
        std::ofstream(folder + "/sub/p.jpg") << "picture";
        fs::remove_all(trash + c.name);
        browser.folder = folder + "/sub/";
        browser.browsed.clear();
        browser.commands.clear();
        asked.clear();
        answer = c.answer;
        ASSERT_TRUE(tree->SelectPath(folder, true));
        QTest::keyClick(tree.get(), Qt::Key_Delete, c.keys);

        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].text, LoadResString(IDS_TREE_CONFIRM_DELETE));
        EXPECT_EQ(asked[0].style & MB_TYPEMASK, uint32_t(MB_YESNO));
        EXPECT_EQ(asked[0].style & MB_DEFMASK, uint32_t(MB_DEFBUTTON2));
        EXPECT_EQ(asked[0].icon, uint32_t(MB_ICONQUESTION));
        EXPECT_EQ(!fs::exists(folder), c.gone);
        EXPECT_EQ(fs::exists(trash + c.name + "/sub/p.jpg"), c.inTrash);
        EXPECT_EQ(IndexOf(folder).isValid(), !c.gone);
        if (c.gone) {
            EXPECT_EQ(browser.browsed, (std::vector<std::string>{m_base + "del/"}));
            EXPECT_EQ(browser.commands, (std::vector<int>{ID_BROWSER_REFRESH}));
        } else {
            EXPECT_TRUE(browser.browsed.empty());
            EXPECT_TRUE(browser.commands.empty());
        }
    }

    // Places and volumes: nothing is asked, nothing goes.
    asked.clear();
    answer = IDYES;
    const QModelIndex places[] = {tree->Model()->index(0, 0), tree->Model()->FindFolder("/"),
                                  tree->Model()->OfflineRoot()};
    for (const QModelIndex& place : places) {
        ASSERT_TRUE(place.isValid());
        EXPECT_FALSE(tree->DeleteFolder(place));
    }
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(fs::is_directory(m_base + "del/keptA"));
}

// Dragging a folder offers its path as a file list to copy or move, with a picture of its row
// under the pointer; afterwards the roots are built again and the selection stays. A place
// cannot be dragged.
TEST_F(FolderTreeCtrlTest, DraggingAFolder)
{
    fs::create_directories(m_base + "drag/me");
    ASSERT_TRUE(tree->SelectPath(m_base + "drag/me", false));
    const auto dragFrom = [&](const QModelIndex& index) {
        tree->scrollTo(index);
        const QPoint start = tree->visualRect(index).center();
        const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButton button,
                              Qt::MouseButtons held) {
            QMouseEvent event(type, at, tree->viewport()->mapToGlobal(at), button, held,
                              Qt::NoModifier);
            QApplication::sendEvent(tree->viewport(), &event);
        };
        const size_t drags = tree->drags.size();
        send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
        // A drag takes the pointer's moves and the button's release itself.
        for (const int step : {4, 12, 40})
            if (tree->drags.size() == drags)
                send(QEvent::MouseMove, start + QPoint(step, step), Qt::NoButton, Qt::LeftButton);
        if (tree->drags.size() == drags)
            send(QEvent::MouseButtonRelease, start + QPoint(40, 40), Qt::LeftButton, Qt::NoButton);
    };
    const QPersistentModelIndex before = IndexOf(m_base + "drag/me");
    dragFrom(before);
    ASSERT_EQ(tree->drags.size(), 1u);
    const auto& drag = tree->drags[0];
    EXPECT_EQ(drag.urls,
              (QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(m_base + "drag/me"))}));
    EXPECT_EQ(drag.actions, Qt::CopyAction | Qt::MoveAction);
    const int rowHeight = tree->visualRect(IndexOf(m_base + "drag/me")).height();
    EXPECT_EQ(drag.picture.height(), 3 * rowHeight);
    EXPECT_GE(drag.hotSpot.y(), rowHeight);
    EXPECT_LT(drag.hotSpot.y(), 2 * rowHeight);
    // Rebuilt: the items are new ones, the same folder is selected.
    EXPECT_FALSE(before.isValid());
    EXPECT_EQ(tree->GetSelectedPath(), m_base + "drag/me/");

    dragFrom(tree->Model()->FindFolder("/"));
    EXPECT_EQ(tree->drags.size(), 1u);
}

// Paging keys scroll the tree without moving the selection.
TEST_F(FolderTreeCtrlTest, PagingKeysScrollWithoutSelecting)
{
    for (int i = 0; i < 80; ++i)
        fs::create_directories(m_base + "many/f" + std::to_string(100 + i));
    ASSERT_TRUE(tree->SelectPath(m_base + "many", true));
    QScrollBar* bar = tree->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    QTest::keyClick(tree.get(), Qt::Key_End);
    EXPECT_EQ(bar->value(), bar->maximum());
    QTest::keyClick(tree.get(), Qt::Key_PageUp);
    EXPECT_LT(bar->value(), bar->maximum());
    QTest::keyClick(tree.get(), Qt::Key_Home);
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(tree->GetSelectedPath(), m_base + "many/");
    EXPECT_TRUE(browser.browsed.empty());
}

// Folders that appear above the folder shown (another program at work beside it) push its row
// down: the tree keeps it in view until the user scrolls, and then leaves the scrolling alone.
TEST_F(FolderTreeCtrlTest, FoldersAppearingAboveKeepTheShownFolderInView)
{
    fs::create_directories(m_base + "crowd/zz/shown");
    ASSERT_TRUE(tree->SelectPath(m_base + "crowd/zz/shown", false));
    const auto shownInView = [&] {
        return tree->viewport()->rect().contains(tree->visualRect(tree->currentIndex()));
    };
    ASSERT_TRUE(shownInView());
    for (int i = 0; i < 80; ++i)
        fs::create_directories(m_base + "crowd/a" + std::to_string(100 + i));
    ASSERT_TRUE(tree->Model()->Refresh(IndexOf(m_base + "crowd")));
    QApplication::processEvents();
    EXPECT_TRUE(shownInView());

    QScrollBar* bar = tree->verticalScrollBar();
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    for (int i = 0; i < 20; ++i)
        fs::create_directories(m_base + "crowd/b" + std::to_string(100 + i));
    ASSERT_TRUE(tree->Model()->Refresh(IndexOf(m_base + "crowd")));
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(tree->GetSelectedPath(), m_base + "crowd/zz/shown/");
}

// A volume mounted while the tree is shown gets a root of its own, and goes again when it is
// removed; the selected folder stays selected through both rebuilds.
TEST_F(FolderTreeCtrlTest, MountedVolumesRebuildTheRoots)
{
    fs::create_directories(m_base + "kept");
    fs::create_directories(m_base + "card/DCIM");
    ASSERT_TRUE(tree->SelectPath(m_base + "kept", false));
    const auto roots = [&] {
        std::vector<std::string> paths;
        for (int row = 0; row < tree->Model()->rowCount(); ++row)
            paths.push_back(tree->Model()->PathOf(tree->Model()->index(row, 0)));
        return paths;
    };
    const auto hasCard = [&] {
        const std::vector<std::string> paths = roots();
        return std::find(paths.begin(), paths.end(), m_base + "card/") != paths.end();
    };
    platform::Volume card;
    card.mountPoint = m_base + "card";
    card.label = "CARD01";
    card.serial = 111;
    card.removable = true;
    platform::SetMountedVolumesSource([card] { return std::vector<platform::Volume>{card}; });
    tree->Model()->CheckVolumes();
    EXPECT_TRUE(hasCard());
    EXPECT_EQ(tree->GetSelectedPath(), m_base + "kept/");

    platform::SetMountedVolumesSource([] { return std::vector<platform::Volume>{}; });
    tree->Model()->CheckVolumes();
    platform::SetMountedVolumesSource({});
    EXPECT_FALSE(hasCard());
    EXPECT_EQ(tree->GetSelectedPath(), m_base + "kept/");
    EXPECT_TRUE(browser.browsed.empty());
}

// The catalogue rows of a renamed folder are found under the browser's keys for its paths.
TEST_F(FolderTreeCtrlTest, RenameMovesTheCatalogueRowsUnderTheBrowsersKeys)
{
    browser.keyPrefix = "7:CARD:";
    fs::create_directories(m_base + "old");
    AddRow("7:CARD:" + m_base + "old/p.jpg");
    ASSERT_TRUE(tree->SelectPath(m_base + "old", false));
    QTest::keyClick(tree.get(), Qt::Key_F2);
    auto* editor = tree->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText("new");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::is_directory(m_base + "new"); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return HasRow("7:CARD:" + m_base + "new/p.jpg"); }, 2000));
    EXPECT_FALSE(HasRow("7:CARD:" + m_base + "old/p.jpg"));
}

// A folder selected with its way opened comes into view with its subfolders below it, not at
// the bottom edge with them out of sight.
TEST_F(FolderTreeCtrlTest, SelectedFolderShowsItsSubfoldersBelowIt)
{
    for (int i = 0; i < 80; ++i) fs::create_directories(m_base + "f" + std::to_string(100 + i));
    for (int i = 0; i < 5; ++i) fs::create_directories(m_base + "zz/s" + std::to_string(i));
    ASSERT_TRUE(tree->SelectPath(m_base + "zz", true));
    const QModelIndex folder = IndexOf(m_base + "zz");
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(tree->isExpanded(folder));
    ASSERT_EQ(tree->Model()->rowCount(folder), 5);
    const QRect view = tree->viewport()->rect();
    EXPECT_TRUE(view.contains(tree->visualRect(folder)));
    for (int row = 0; row < 5; ++row)
        EXPECT_TRUE(view.contains(tree->visualRect(tree->Model()->index(row, 0, folder)))) << row;
}

namespace {

// The browser with its tree, catalogue and folder menu, as the user meets them.
class OfflineCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        ASSERT_TRUE(dir.isValid());
        app.WriteProfileStdString("Image Browser", "Thumbnail Database",
                                  dir.path().toStdString() + "/lumbra.db");
        SetCachingThumbnails(true, false);
        CreateImageBrowser(true);
        browser = GetImageBrowser();
        ASSERT_NE(browser, nullptr);
        browser->setEnabled(true);
        browser->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(browser));
        ASSERT_NE(GetThumbnailDatabase(), nullptr);
    }
    void TearDown() override { CloseImageBrowser(); }

    void AddRow(const std::string& key)
    {
        const uint8_t bytes[4] = {1, 2, 3, 4};
        ASSERT_TRUE(GetCatalogue().AddFileData(key, 4, bytes, sizeof bytes, nullptr));
    }
    std::set<std::string> Rows(const std::string& key)
    {
        std::set<std::string> names;
        GetCatalogue().GetOfflineContents(key, names);
        return names;
    }

    // Right-clicks the item of the key, notes which of the offline commands its menu enables
    // and chooses command (0: none).
    std::map<int, bool> RightClick(const std::string& key, int command)
    {
        CFolderTreeCtrl* tree = browser->FolderTree();
        const QModelIndex item = tree->Model()->FindOfflinePath(key);
        EXPECT_TRUE(item.isValid()) << key;
        tree->expand(item.parent());
        tree->scrollTo(item);
        QApplication::processEvents();
        std::map<int, bool> enabled;
        QTimer::singleShot(20, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            QAction* chosen = nullptr;
            for (QAction* action : menu->actions()) {
                const int id = MenuItemCommand(action);
                if (id == ID_REMOVE_OFFLINE_ITEM || id == ID_BROWSER_RENAME_OFFLINE_VOLUME)
                    enabled[id] = action->isEnabled();
                if (id == command) chosen = action;
            }
            if (chosen)
                testsupport::Click(menu, menu->actionGeometry(chosen).center());
            else
                menu->close();
        });
        const QPoint at = tree->visualRect(item).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &click);
        return enabled;
    }

    CqvApp app;
    testsupport::EnglishTexts english;
    QTemporaryDir dir;
    CImageBrowser* browser = nullptr;
};

}  // namespace

// The folder menu of an offline volume renames it through a prompt that starts with its text and
// removes it from the catalogue; an offline folder can only be removed. Removing touches only
// the rows below the item's key, with no question.
TEST_F(OfflineCommandsTest, RenameAndRemoveFromTheFolderMenu)
{
    AddRow("111:EOS_DIGITAL:/DCIM/100CANON/A.JPG");
    AddRow("111:EOS_DIGITAL:/MISC/M.JPG");
    AddRow("222:EOS_DIGITAL:/DCIM/100CANON/B.JPG");
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{};
    });
    browser->FolderTree()->RebuildRoots();

    QString offered;
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* dialog = qobject_cast<QInputDialog*>(window);
        if (!dialog) return false;
        offered = dialog->textValue();
        dialog->setTextValue("Spring");
        dialog->accept();
        return true;
    }});
    const auto volumeMenu = RightClick("222:EOS_DIGITAL:/", ID_BROWSER_RENAME_OFFLINE_VOLUME);
    EXPECT_EQ(volumeMenu, (std::map<int, bool>{{ID_REMOVE_OFFLINE_ITEM, true},
                                               {ID_BROWSER_RENAME_OFFLINE_VOLUME, true}}));
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_EQ(offered, "EOS_DIGITAL (0000-00DE)");
    CFolderTreeCtrl* tree = browser->FolderTree();
    EXPECT_EQ(tree->GetVolumeText("222:EOS_DIGITAL:/"), "Spring");
    EXPECT_EQ(tree->GetVolumeText("111:EOS_DIGITAL:/"), "EOS_DIGITAL");
    const platform::RegKey names =
        platform::RegKey::Open(platform::RegRoot::CurrentUser, app.SettingsRoot() + "\\Offline");
    ASSERT_TRUE(names.IsValid());
    EXPECT_EQ(names.QueryValue("222:EOS_DIGITAL:/")->ToString(), "Spring");

    const auto folderMenu = RightClick("111:EOS_DIGITAL:/DCIM/", ID_REMOVE_OFFLINE_ITEM);
    EXPECT_EQ(folderMenu, (std::map<int, bool>{{ID_REMOVE_OFFLINE_ITEM, true},
                                               {ID_BROWSER_RENAME_OFFLINE_VOLUME, false}}));
    EXPECT_EQ(Rows("111:EOS_DIGITAL:/"), (std::set<std::string>{"111:EOS_DIGITAL:/MISC/M.JPG"}));
    EXPECT_EQ(Rows("222:EOS_DIGITAL:/").size(), 1u);
    EXPECT_FALSE(tree->FindOfflinePath("111:EOS_DIGITAL:/DCIM/"));
    EXPECT_TRUE(tree->FindOfflinePath("111:EOS_DIGITAL:/MISC/"));
    EXPECT_TRUE(messages.empty());
}
