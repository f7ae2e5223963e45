// Files dropped onto the browser's windows: the grid's folder items and empty space, the
// folder tree's labels and the album list, with the move-or-copy rule, drags that are refused,
// and drops that fail; each sent through the window a user drops onto, with the files on disk
// and what the browser shows checked afterwards.
#include "main/browser/FileDrops.h"
#include "main/browser/ui/BrowserCommandIds.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QAbstractItemView>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QUrl>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "framework/PathRules.h"
#include "framework/QvApp.h"
#include "main/browser/FolderTreeModel.h"
#include "main/browser/ui/AlbumCtrl.h"
#include "main/browser/ui/AlbumWnd.h"
#include "main/browser/ui/BrowserAlbums.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/browser/ui/FolderTreeCtrl.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageStrip.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/core/AppLinks.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ToolOutput.h"
#include "testsupport/UserInput.h"
#include "testsupport/WindowCloser.h"

namespace fs = std::filesystem;

namespace {

using testsupport::SpinUntil;

std::string MakeFile(const std::string& path, const std::string& text = "x")
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::unique_ptr<QMimeData> Files(const std::vector<std::string>& paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
    data->setUrls(urls);
    return data;
}

// What one drag does to a window: whether it was taken on entering, on the last move, and the
// drop's answer to the source.
struct DragResult
{
    bool entered = false;
    bool overAccepted = false;
    Qt::DropAction overAction = Qt::IgnoreAction;
    bool dropped = false;
    Qt::DropAction dropAction = Qt::IgnoreAction;
};

DragResult Drag(QWidget* target, const QMimeData& data, const QPoint& at,
                Qt::KeyboardModifiers keys = Qt::NoModifier,
                const std::function<void()>& beforeDrop = {})
{
    const Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction;
    DragResult result;
    QDragEnterEvent enter(at, allowed, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &enter);
    result.entered = enter.isAccepted();
    QDragMoveEvent move(at, allowed, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &move);
    result.overAccepted = move.isAccepted();
    result.overAction = move.dropAction();
    if (beforeDrop) beforeDrop();
    QDropEvent drop(QPointF(at), allowed, &data, Qt::LeftButton, keys);
    QApplication::sendEvent(target, &drop);
    result.dropped = drop.isAccepted();
    result.dropAction = drop.dropAction();
    return result;
}

class BrowserDropsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        root = fs::temp_directory_path().string() + "/lumbra-browser-drops-" +
               std::to_string(::getpid()) + "/";
        fs::remove_all(root);
        fs::create_directories(root + "shown/sub");
        fs::create_directories(root + "source");
        app.WriteProfileStdString("Image Browser", "Thumbnail Database", root + "lumbra.db");
        app.WriteProfileInt("Image Browser", "Show What", 2);
        SetCachingThumbnails(false, false);
        GetAppLinks() = AppLinks();
    }
    void TearDown() override
    {
        CloseImageBrowser();
        GetAppLinks() = AppLinks();
        fs::remove_all(root);
    }

    CImageBrowser* Browser(const std::string& folder)
    {
        CImageBrowser* browser = browsertest::ShownBrowser();
        browsertest::BrowseAndWait(*browser, folder);
        return browser;
    }

    // The centre of the grid's item of the path (the grid is not scrolled).
    static QPoint ItemCentre(CImageBrowser* browser, const std::string& path)
    {
        // Folder items are listed under their path without the trailing separator.
        CThumbnailList::Item item = browser->Thumbnails().Find(path);
        if (!item) item = browser->Thumbnails().Find(WithoutTrailingSeparator(path));
        if (!item) {
            ADD_FAILURE() << "no item " << path;
            return {};
        }
        const auto lock = browser->Thumbnails().Hold();
        return item->m_cellRect.center();
    }

    CqvApp app;
    testsupport::EnglishTexts english;
    std::string root;
};

}  // namespace

TEST_F(BrowserDropsTest, ReadsLocalFileListsAndRefusesUnsafePaths)
{
    auto uris = std::make_unique<QMimeData>();
    uris->setUrls({QUrl::fromLocalFile("/tmp/a.jpg"), QUrl("https://example.com/b.jpg"),
                   QUrl::fromLocalFile("/tmp/c d/")});
    EXPECT_EQ(GetDroppedFiles(uris.get()), (std::vector<std::string>{"/tmp/a.jpg", "/tmp/c d/"}));
    QMimeData gnome;
    gnome.setData(kCopiedFilesMimeType, "cut\nfile:///tmp/a.jpg\nfile:///tmp/e%20f.jpg\n");
    EXPECT_EQ(GetDroppedFiles(&gnome), (std::vector<std::string>{"/tmp/a.jpg", "/tmp/e f.jpg"}));
    QMimeData text;
    text.setText("/tmp/a.jpg");
    EXPECT_TRUE(GetDroppedFiles(&text).empty());

    const std::tuple<const char*, bool> paths[] = {
        {"/tmp/a.jpg", true},
        {"/tmp/folder/", true},
        {"/", true},
        {"tmp/a.jpg", false},
        {"/tmp/../etc/x", false},
        {"/tmp/./a.jpg", false},
        {"//host/share/a", false},
        {"/tmp//a.jpg", false},
        {"123:CARD:/DCIM/a.jpg", false},
        {"", false},
    };
    for (const auto& [path, usable] : paths) EXPECT_EQ(IsUsableDroppedPath(path), usable) << path;
}

TEST_F(BrowserDropsTest, MovesOnTheSameFileSystemCopiesOntoAnotherAndTheKeysDecide)
{
    const std::string file = MakeFile(root + "source/a.jpg");
    const std::string here = root + "shown/";
    // /proc is a file system of its own on every Linux system.
    const std::string elsewhere = "/proc/";
    const Qt::DropActions both = Qt::CopyAction | Qt::MoveAction;
    struct Case
    {
        std::string folder;
        Qt::KeyboardModifiers keys;
        Qt::DropActions allowed;
        Qt::DropAction expected;
    };
    const Case cases[] = {
        {here, Qt::NoModifier, both, Qt::MoveAction},
        {elsewhere, Qt::NoModifier, both, Qt::CopyAction},
        {here, Qt::ControlModifier, both, Qt::CopyAction},
        {elsewhere, Qt::ShiftModifier, both, Qt::MoveAction},
        {here, Qt::ControlModifier | Qt::ShiftModifier, both, Qt::MoveAction},
        // Only what the source allows.
        {here, Qt::NoModifier, Qt::CopyAction, Qt::CopyAction},
        {here, Qt::NoModifier, Qt::LinkAction, Qt::IgnoreAction},
    };
    for (const Case& test : cases)
        EXPECT_EQ(DropEffectFor(test.folder, {file}, test.keys, test.allowed), test.expected)
            << test.folder << " " << int(test.keys);
}

TEST_F(BrowserDropsTest, DropsOntoTheGridGoIntoTheFolderItemOrTheShownFolder)
{
    const std::string shown = root + "shown/";
    const std::string picture = MakeFile(shown + "p.jpg");
    CImageBrowser* browser = Browser(shown);
    QWidget* grid = browser->CurrentView()->Window();
    const QPoint empty(grid->width() - 30, grid->height() - 30);
    ASSERT_TRUE(browser->CurrentView()->GetItemPathAt(empty).empty());

    struct Case
    {
        const char* what;
        QPoint at;
        Qt::KeyboardModifiers keys;
        std::string arrives;
        bool sourceStays;
    };
    const Case cases[] = {
        {"folder item, same file system: moved", ItemCentre(browser, shown + "sub/"),
         Qt::NoModifier, shown + "sub/", false},
        {"empty space with Ctrl: copied", empty, Qt::ControlModifier, shown, true},
        {"picture item: into the shown folder", ItemCentre(browser, picture), Qt::NoModifier, shown,
         false},
    };
    int n = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const std::string name = "dropped" + std::to_string(++n) + ".jpg";
        const std::string source = MakeFile(root + "source/" + name, test.what);
        const auto data = Files({source});
        const DragResult result = Drag(grid, *data, test.at, test.keys);
        EXPECT_TRUE(result.entered);
        EXPECT_TRUE(result.overAccepted);
        EXPECT_TRUE(result.dropped);
        const Qt::DropAction expected = test.sourceStays ? Qt::CopyAction : Qt::MoveAction;
        EXPECT_EQ(result.overAction, expected);
        EXPECT_EQ(result.dropAction, expected);
        EXPECT_EQ(testsupport::ReadWholeFile(test.arrives + name), test.what);
        EXPECT_EQ(fs::exists(source), test.sourceStays);
        EXPECT_TRUE(browser->CurrentView()->m_strDropTarget.empty());
    }
    // The grid lists what arrived in its folder.
    EXPECT_NE(browser->Thumbnails().Find(shown + "dropped2.jpg"), nullptr);

    // Moving files onto the folder they lie in does nothing; copying them there makes copies.
    const auto own = Files({picture});
    EXPECT_FALSE(Drag(grid, *own, empty).dropped);
    EXPECT_FALSE(fs::exists(shown + "p (2).jpg"));
    // With nothing selected the status line counts the items: sub, p, dropped2 and dropped3,
    // and after the copy lands, that one too.
    {
        const auto lock = browser->Thumbnails().Hold();
        for (const auto& item : browser->Thumbnails().ItemsLocked()) item->m_selected = false;
    }
    browser->OnSelectionChanged();
    EXPECT_EQ(browser->StatusPane(0)->text().toStdString(), "4 item(s)");
    EXPECT_TRUE(Drag(grid, *own, empty, Qt::ControlModifier).dropped);
    EXPECT_TRUE(fs::exists(shown + "p (2).jpg"));
    ASSERT_TRUE(SpinUntil([&] { return !browser->CurrentView()->m_bThumbnailsRunning; }));
    EXPECT_EQ(browser->StatusPane(0)->text().toStdString(), "5 item(s)");

    // A folder cannot go into itself.
    const auto folder = Files({shown + "sub"});
    EXPECT_FALSE(Drag(grid, *folder, ItemCentre(browser, shown + "sub/")).dropped);
    EXPECT_TRUE(fs::is_directory(shown + "sub"));
}

// The details list takes its drags on its viewport, below the header: a drop on a folder's row
// goes into that folder, not into the row above it.
TEST_F(BrowserDropsTest, DropsOntoTheDetailsListGoIntoTheFolderOfTheRow)
{
    const std::string shown = root + "shown/";
    MakeFile(shown + "p.jpg");
    CImageBrowser* browser = Browser(shown);
    browser->RunCommand(ID_BROWSER_DETAILS_VIEW);
    auto* list = qobject_cast<QAbstractItemView*>(browser->CurrentView()->Window());
    ASSERT_NE(list, nullptr);
    QModelIndex sub;
    for (int row = 0; row < list->model()->rowCount(); ++row) {
        const QModelIndex cell = list->model()->index(row, 0);
        if (cell.data().toString() == QLatin1String("sub")) sub = cell;
    }
    ASSERT_TRUE(sub.isValid());
    const std::string source = MakeFile(root + "source/row.jpg", "row");
    const auto data = Files({source});
    const DragResult result = Drag(list->viewport(), *data, list->visualRect(sub).center());
    EXPECT_TRUE(result.dropped);
    EXPECT_EQ(testsupport::ReadWholeFile(shown + "sub/row.jpg"), "row");
    EXPECT_FALSE(fs::exists(root + "row.jpg"));
    EXPECT_FALSE(fs::exists(shown + "row.jpg"));
}

TEST_F(BrowserDropsTest, RefusedDragsAndFailedDropsChangeNothingAndSaySo)
{
    const std::string shown = root + "shown/";
    CImageBrowser* browser = Browser(shown);
    QWidget* grid = browser->CurrentView()->Window();
    const QPoint empty(grid->width() - 30, grid->height() - 30);

    // One path that does not exist refuses the whole drag.
    const std::string kept = MakeFile(root + "source/kept.jpg");
    const auto withGone = Files({kept, root + "source/gone.jpg"});
    const DragResult gone = Drag(grid, *withGone, empty);
    EXPECT_FALSE(gone.entered);
    EXPECT_FALSE(gone.dropped);
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(shown + "kept.jpg"));

    // A file that vanishes between the drag and the drop is refused at the drop.
    const std::string vanishing = MakeFile(root + "source/vanishing.jpg");
    const auto late = Files({kept, vanishing});
    const DragResult vanished =
        Drag(grid, *late, empty, Qt::NoModifier, [&] { fs::remove(vanishing); });
    EXPECT_TRUE(vanished.entered);
    EXPECT_FALSE(vanished.dropped);
    EXPECT_EQ(vanished.dropAction, Qt::IgnoreAction);
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(shown + "kept.jpg"));

    // Text is no file list.
    QMimeData text;
    text.setText(QString::fromStdString(kept));
    EXPECT_FALSE(Drag(grid, text, empty).entered);

    // The user cancels the question whether to replace a file of the same name: the drop
    // failed, and the source is told so.
    MakeFile(shown + "kept.jpg", "already here");
    WindowCloser closer([](QWidget* window) { return WindowCloser::MessageText(window); });
    const auto same = Files({kept});
    const DragResult cancelled = Drag(grid, *same, empty, Qt::ControlModifier);
    EXPECT_EQ(closer.Seen().size(), 1u);
    EXPECT_FALSE(cancelled.dropped);
    EXPECT_EQ(cancelled.dropAction, Qt::IgnoreAction);
    EXPECT_EQ(testsupport::ReadWholeFile(shown + "kept.jpg"), "already here");
}

TEST_F(BrowserDropsTest, DropsOntoTheTreeTakeOnlyAnItemsLabelAndTheCatalogueFollows)
{
    const std::string target = root + "shown/t";
    fs::create_directories(target);
    SetCachingThumbnails(true, false);
    const std::string file = MakeFile(root + "source/b.jpg");
    const std::string inner = MakeFile(root + "source/album/c.jpg");
    CImageBrowser* browser = Browser(root + "source/album/");
    CFolderTreeCtrl* tree = browser->FolderTree();
    ASSERT_NE(tree, nullptr);
    // The folders bar wide enough for free width beside the deep folder's label.
    browser->resize(1400, 800);
    tree->setMinimumWidth(480);
    ASSERT_TRUE(SpinUntil([&] { return tree->viewport()->width() >= 400; }));
    ASSERT_TRUE(tree->SelectPath(target, true));
    // The tree shows the temporary folder, whose entries other programs add and remove: the
    // target's row can move at any turn of the event loop, so its place is taken again just
    // before each drag.
    const QPersistentModelIndex item = tree->currentIndex();
    const auto at = [&](int x) {
        tree->scrollTo(item);
        const QRect row = tree->visualRect(item);
        return QPoint(row.left() + x, row.center().y());
    };
    ASSERT_LT(at(120).x(), tree->viewport()->width());

    const std::string source = MakeFile(root + "source/a.jpg");
    const auto data = Files({source});
    const DragResult outside = Drag(tree->viewport(), *data, at(120));
    EXPECT_FALSE(outside.overAccepted);
    EXPECT_FALSE(outside.dropped);
    EXPECT_TRUE(fs::exists(source));

    // Over the label the item is highlighted; the drop moves the file into it.
    QDragEnterEvent enter(at(8), Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(tree->viewport(), &enter);
    EXPECT_EQ(tree->DropHighlight(), item);
    QDragLeaveEvent leave;
    QApplication::sendEvent(tree->viewport(), &leave);
    EXPECT_FALSE(tree->DropHighlight().isValid());

    const DragResult over = Drag(tree->viewport(), *data, at(8));
    EXPECT_TRUE(over.dropped);
    EXPECT_EQ(over.dropAction, Qt::MoveAction);
    EXPECT_FALSE(fs::exists(source));
    EXPECT_TRUE(fs::exists(target + "/a.jpg"));
    EXPECT_FALSE(tree->DropHighlight().isValid());

    // Moved files and folders take their catalogue rows along, and the moved folder that the
    // browser shows is shown at its new place, with its picture.
    CThumbnailDatabase& catalogue = browser->GetCatalogue();
    ASSERT_FALSE(catalogue.GetPath().empty());
    // The shown folder's thumbnail pass has ended first: it would take a row that does not
    // match its file for a stale one and remove it. The rows carry their files' sizes.
    ASSERT_TRUE(SpinUntil([&] { return !browser->CurrentView()->m_bThumbnailsRunning; }));
    const uint8_t bytes[4] = {1, 2, 3, 4};
    for (const std::string& path : {file, inner})
        ASSERT_TRUE(catalogue.AddFileData(path, static_cast<int64_t>(fs::file_size(path)), bytes,
                                          sizeof bytes, nullptr));
    const auto moved = Files({file, root + "source/album"});
    EXPECT_TRUE(Drag(tree->viewport(), *moved, at(8)).dropped);
    const auto hasRow = [&](const std::string& path) {
        return catalogue.execScalar("select count(*) from images where name = '" + path + "';") ==
               1;
    };
    EXPECT_TRUE(hasRow(target + "/b.jpg"));
    EXPECT_TRUE(hasRow(target + "/album/c.jpg"));
    EXPECT_FALSE(hasRow(file));
    EXPECT_FALSE(hasRow(inner));
    EXPECT_EQ(browser->GetCurrentFolder(), target + "/album/");
    ASSERT_TRUE(SpinUntil([&] { return !browser->CurrentView()->m_bThumbnailsRunning; }));
    EXPECT_NE(browser->Thumbnails().Find(target + "/album/c.jpg"), nullptr);
}

TEST_F(BrowserDropsTest, AFolderDroppedOnTheAlbumAddsEveryPictureBelowItInListingOrder)
{
    const std::string folder = root + "album/";
    MakeFile(folder + "b.jpg");
    MakeFile(folder + "a.jpg");
    MakeFile(folder + "sub/c.mov");
    MakeFile(folder + "sub/notes.txt");
    MakeFile(folder + "z.png");
    CImageBrowser* browser = Browser(root + "shown/");
    CAlbumCtrl* album = browser->Albums().AlbumWnd()->List();
    ASSERT_NE(album, nullptr);
    const QPoint at(20, 20);

    const auto data = Files({root + "album"});
    const DragResult result = Drag(album->viewport(), *data, at);
    EXPECT_TRUE(result.entered);
    EXPECT_TRUE(result.dropped);
    EXPECT_EQ(result.dropAction, Qt::CopyAction);
    EXPECT_FALSE(album->DropHighlight());
    const std::vector<std::string> expected = {folder + "a.jpg", folder + "b.jpg",
                                               folder + "sub/c.mov", folder + "z.png"};
    std::vector<std::string> inAlbum;
    for (const AlbumImage& entry : *browser->Albums().CurrentAlbum()) inAlbum.push_back(entry.path);
    EXPECT_EQ(inAlbum, expected);
    std::vector<std::string> listed;
    for (int i = 0; i < album->count(); ++i) listed.push_back(album->ItemPath(i));
    EXPECT_EQ(listed, expected);

    // Documents alone are refused.
    const auto documents = Files({folder + "sub/notes.txt"});
    const DragResult refused = Drag(album->viewport(), *documents, at);
    EXPECT_FALSE(refused.entered);
    EXPECT_FALSE(refused.dropped);
    EXPECT_EQ(album->count(), 4);
}

namespace {

// Root writes into any folder. While this lives, the calling thread (the one that runs the
// file operations) is without that right, as an ordinary user always is.
class ScopedWithoutOverride
{
public:
    ScopedWithoutOverride()
    {
        m_ok = ::syscall(SYS_capget, &m_header, m_saved) == 0;
        if (!m_ok) return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        for (const int right : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[0].effective &= ~(1u << right);
        m_ok = ::syscall(SYS_capset, &m_header, reduced) == 0;
    }
    ~ScopedWithoutOverride()
    {
        if (m_ok) (void)::syscall(SYS_capset, &m_header, m_saved);
    }
    bool Ok() const { return m_ok; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_ok = false;
};

}  // namespace

// A name that is not valid UTF-8 arrives with its bytes; a folder that may not be written
// refuses the drop with a message and keeps the files where they were.
TEST_F(BrowserDropsTest, ANameThatIsNotUtf8ArrivesAndAReadOnlyFolderSaysSo)
{
    const std::string shown = root + "shown/";
    CImageBrowser* browser = Browser(shown);
    QWidget* grid = browser->CurrentView()->Window();
    const QPoint empty(grid->width() - 30, grid->height() - 30);

    const std::string latin1 = "caf\xe9.jpg";
    const std::string source = MakeFile(root + "source/" + latin1, "latin-1");
    QMimeData raw;
    raw.setData("text/uri-list",
                QByteArray::fromStdString("file://" + root + "source/caf%E9.jpg\r\n"));
    const DragResult result = Drag(grid, raw, empty);
    EXPECT_TRUE(result.dropped);
    EXPECT_EQ(testsupport::ReadWholeFile(shown + latin1), "latin-1");
    EXPECT_FALSE(fs::exists(source));
    ASSERT_TRUE(SpinUntil([&] { return !browser->CurrentView()->m_bThumbnailsRunning; }));
    EXPECT_NE(browser->Thumbnails().Find(shown + latin1), nullptr);

    const std::string locked = shown + "locked";
    fs::create_directories(locked);
    ::chmod(locked.c_str(), 0555);
    browsertest::BrowseAndWait(*browser, shown);
    const std::string kept = MakeFile(root + "source/kept.jpg", "kept");
    const auto data = Files({kept});
    std::vector<std::string> messages;
    WindowCloser closer([&](QWidget* window) {
        const auto* box = qobject_cast<QMessageBox*>(window);
        if (box) messages.push_back(box->text().toStdString());
        return std::string(window->metaObject()->className());
    });
    DragResult refused;
    {
        ScopedWithoutOverride ordinaryUser;
        ASSERT_TRUE(ordinaryUser.Ok());
        refused = Drag(grid, *data, ItemCentre(browser, locked + "/"));
    }
    ::chmod(locked.c_str(), 0755);
    EXPECT_FALSE(refused.dropped);
    EXPECT_EQ(refused.dropAction, Qt::IgnoreAction);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("kept.jpg"), std::string::npos) << messages[0];
    EXPECT_EQ(testsupport::ReadWholeFile(kept), "kept");
    EXPECT_TRUE(fs::is_empty(locked));
}
