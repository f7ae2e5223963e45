#include "main/browser/ui/AlbumCtrl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "framework/ResourceUi.h"
#include "main/browser/tests/FakeImageBrowser.h"
#include "main/browser/ui/tests/FakeFileCommandsHost.h"
#include "main/core/AppLinks.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/metadata/exif/ExifHelpers.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/UserInput.h"
#include "testsupport/ToolOutput.h"

namespace {

// The browser as the album list sees it, recording every album change it is asked for.
class AlbumBrowser : public CFakeImageBrowser
{
public:
    AlbumBrowser()
    {
        host.addToAlbum = [this](const std::string& path, int position, bool after) {
            return AddToCurrentAlbumAt(path, position, after);
        };
    }
    // Files dropped onto the list go the browser's way: through its file commands.
    IFileDrops* FileDrops() override { return &drops; }
    void SetAlbumFiles(const std::vector<std::string>& paths) override { written.push_back(paths); }
    void RemoveFromAlbum(const std::vector<std::string>& paths) override { removed = paths; }
    void ViewFiles(const std::vector<std::string>& files, const std::string& first) override
    {
        viewed = files;
        viewedFirst = first;
    }
    void RunCommand(int command) override { commands.push_back(command); }
    bool AddToCurrentAlbumAt(const std::string& path, int position, bool after) override
    {
        added.emplace_back(path, position, after);
        return true;
    }
    int LoadCachedThumbnail(const std::string& path, QImage* picture, CThumbnailInfo*) override
    {
        if (path != cachedPath || !picture) return 0;
        *picture = cached;
        return kCachedThumbnail;
    }

    std::vector<std::vector<std::string>> written;
    std::vector<std::string> removed;
    std::vector<std::string> viewed;
    std::string viewedFirst;
    std::vector<int> commands;
    std::vector<std::tuple<std::string, int, bool>> added;
    std::string cachedPath;
    QImage cached;
    CFakeFileCommandsHost host;
    CBrowserFileCommands drops{host};
};

QImage Square(QColor colour)
{
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

void SendMouse(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, buttons,
                      modifiers);
    QApplication::sendEvent(target, &event);
}

// A press, a move and a release of the left button, as a user drags.
void DragWithin(QWidget* target, const QPoint& from, const QPoint& to)
{
    SendMouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    SendMouse(target, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton);
    SendMouse(target, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    SendMouse(target, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

void ControlClick(QWidget* target, const QPoint& at)
{
    SendMouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton,
              Qt::ControlModifier);
    SendMouse(target, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton,
              Qt::ControlModifier);
}

// Dark pixels (text or marks) inside the rectangle of the picture.
int DarkPixels(const QImage& picture, const QRect& area)
{
    int dark = 0;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (qGray(picture.pixel(x, y)) < 100) ++dark;
    return dark;
}

class AlbumCtrlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        list = std::make_unique<CAlbumCtrl>(&browser, true);
        list->resize(500, 400);
        list->show();
    }

    void Fill(int count)
    {
        for (int i = 0; i < count; ++i) {
            const QImage picture = Square(QColor(40 * i % 255, 100, 200));
            ASSERT_TRUE(list->SetThumbnail(Path(i), &picture, -1));
        }
    }
    static std::string Path(int i) { return "/album/pic" + std::to_string(i) + ".jpg"; }
    std::vector<std::string> Order() const
    {
        std::vector<std::string> order;
        for (int i = 0; i < list->count(); ++i) order.push_back(list->ItemPath(i));
        return order;
    }
    static std::vector<std::string> Paths(const std::vector<int>& indexes)
    {
        std::vector<std::string> paths;
        for (int i : indexes) paths.push_back(Path(i));
        return paths;
    }
    QRect ItemRect(int i) const { return list->visualItemRect(list->item(i)); }
    QWidget* Viewport() const { return list->viewport(); }

    testsupport::EnglishTexts english;
    AlbumBrowser browser;
    std::unique_ptr<CAlbumCtrl> list;
};

}  // namespace

// Items 2 and 4 of six, selected with Ctrl+clicks, are dragged by the mouse: onto the right or
// left half of item 0, or beside the items. The list takes the new order and writes it back.
TEST_F(AlbumCtrlTest, MovingSelectedItemsWithTheMouse)
{
    struct Case
    {
        const char* name;
        // Where the release lands, from the rectangles of item 0 and the last item.
        std::function<QPoint(const QRect& first, const QRect& last)> at;
        std::vector<int> order;
    };
    const std::vector<Case> cases = {
        {"right half of item 0",
         [](const QRect& first, const QRect&) {
             return QPoint(first.right() - 3, first.center().y());
         },
         {0, 2, 4, 1, 3, 5}},
        {"left half of item 0",
         [](const QRect& first, const QRect&) {
             return QPoint(first.left() + 6, first.center().y());
         },
         {2, 4, 0, 1, 3, 5}},
        {"beside the items",
         [](const QRect&, const QRect& last) { return QPoint(last.left(), last.bottom() + 40); },
         {0, 1, 3, 5, 2, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list->clear();
        browser.written.clear();
        Fill(6);
        ControlClick(Viewport(), ItemRect(2).center());
        ControlClick(Viewport(), ItemRect(4).center());
        ASSERT_EQ(list->GetSelectedFiles(), Paths({2, 4}));
        const QPoint to = c.at(ItemRect(0), ItemRect(5));
        DragWithin(Viewport(), ItemRect(2).center(), to);
        EXPECT_EQ(Order(), Paths(c.order));
        ASSERT_EQ(browser.written.size(), 1u);
        EXPECT_EQ(browser.written.back(), Paths(c.order));
        // The moved items stay selected and are laid out in their new places.
        EXPECT_EQ(list->GetSelectedFiles(), Paths({2, 4}));
        EXPECT_LT(ItemRect(0).left() + ItemRect(0).top() * 1000,
                  ItemRect(1).left() + ItemRect(1).top() * 1000);
        EXPECT_TRUE(browser.removed.empty());
    }
}

// Released outside the list, the selected entries leave the album in item order; a click on a
// selected item without moving selects that item alone.
TEST_F(AlbumCtrlTest, ReleasingOutsideRemovesTheSelection)
{
    Fill(5);
    ControlClick(Viewport(), ItemRect(3).center());
    ControlClick(Viewport(), ItemRect(1).center());
    // Outside the list the cursor says no drop, over an item that it can drop.
    ASSERT_FALSE(ResIconPixmap(IDC_ALBUM_CURSOR_DROP, 32).isNull());
    ASSERT_FALSE(ResIconPixmap(IDC_ALBUM_CURSOR_NO_DROP, 32).isNull());
    const QPoint outside(-30, Viewport()->height() + 50);
    SendMouse(Viewport(), QEvent::MouseButtonPress, ItemRect(3).center(), Qt::LeftButton,
              Qt::LeftButton);
    SendMouse(Viewport(), QEvent::MouseMove, ItemRect(0).center(), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Viewport()->cursor().pixmap().toImage(),
              ResIconPixmap(IDC_ALBUM_CURSOR_DROP, 32).toImage());
    SendMouse(Viewport(), QEvent::MouseMove, outside, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(Viewport()->cursor().pixmap().toImage(),
              ResIconPixmap(IDC_ALBUM_CURSOR_NO_DROP, 32).toImage());
    SendMouse(Viewport(), QEvent::MouseButtonRelease, outside, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Viewport()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(browser.removed, Paths({1, 3}));
    EXPECT_TRUE(browser.written.empty());
    EXPECT_EQ(Order(), Paths({0, 1, 2, 3, 4}));

    testsupport::Click(Viewport(), ItemRect(1).center());
    EXPECT_EQ(list->GetSelectedFiles(), Paths({1}));
}

TEST_F(AlbumCtrlTest, HitTestAndInsertionMark)
{
    Fill(3);
    bool after = false;
    const QRect first = ItemRect(0);
    EXPECT_EQ(list->HitTestInsert(QPoint(first.right() - 2, first.center().y()), after), 0);
    EXPECT_TRUE(after);
    EXPECT_EQ(list->HitTestInsert(QPoint(first.left() + 5, first.center().y()), after), 0);
    EXPECT_FALSE(after);
    // Points at the very edge count as 4 pixels in.
    EXPECT_EQ(list->HitTestInsert(QPoint(0, 0), after), 0);
    EXPECT_EQ(list->HitTestInsert(QPoint(-1, 5), after), -1);
    EXPECT_EQ(list->HitTestInsert(QPoint(5, Viewport()->height() + 1), after), -1);
    EXPECT_EQ(list->HitTestInsert(QPoint(Viewport()->width() - 2, Viewport()->height() - 2), after),
              2);
    EXPECT_TRUE(after);

    // The mark before an item whose left edge lies at x 0 to 3 sits at x 2, 4 pixels either side.
    ASSERT_LE(first.left(), 3);
    const QRect mark = list->GetInsertMarkRect(QPoint(first.left() + 5, first.center().y()));
    EXPECT_EQ(mark, QRect(QPoint(-2, first.top()), QPoint(6, first.bottom())));
    const QRect afterMark = list->GetInsertMarkRect(QPoint(first.right() - 2, first.center().y()));
    const int x = first.left() + first.width() - 1;
    EXPECT_EQ(afterMark, QRect(QPoint(x - 4, first.top()), QPoint(x + 4, first.bottom())));
    EXPECT_EQ(list->GetInsertMarkRect(QPoint(-5, -5)), Viewport()->rect());
    for (const auto& [edge, expected] :
         std::vector<std::pair<int, int>>{{0, 2}, {3, 2}, {4, 3}, {50, 49}})
        EXPECT_EQ(CAlbumCtrl::InsertMarkX(QRect(edge, 0, 20, 20), false), expected) << edge;
}

// Double-clicking opens the viewer on every entry, starting at the item hit (the last one
// beside the items); the tip is the full path; the context menu runs its command through the
// browser.
TEST_F(AlbumCtrlTest, DoubleClickTipAndContextMenu)
{
    Fill(4);
    SendMouse(Viewport(), QEvent::MouseButtonDblClick, ItemRect(1).center(), Qt::LeftButton,
              Qt::LeftButton);
    EXPECT_EQ(browser.viewed, Paths({0, 1, 2, 3}));
    EXPECT_EQ(browser.viewedFirst, Path(1));
    SendMouse(Viewport(), QEvent::MouseButtonDblClick, QPoint(ItemRect(3).left(), 380),
              Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(browser.viewedFirst, Path(3));

    QHelpEvent tip(QEvent::ToolTip, ItemRect(2).center(),
                   Viewport()->mapToGlobal(ItemRect(2).center()));
    QApplication::sendEvent(Viewport(), &tip);
    EXPECT_EQ(QToolTip::text().toStdString(), Path(2));
    QToolTip::hideText();

    std::vector<int> offered;
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        QAction* remove = nullptr;
        for (QAction* item : menu->actions()) {
            offered.push_back(item->data().toInt());
            if (item->data().toInt() == 32907) remove = item;
        }
        if (remove) remove->trigger();
        menu->close();
    });
    QContextMenuEvent context(QContextMenuEvent::Mouse, ItemRect(0).center(),
                              Viewport()->mapToGlobal(ItemRect(0).center()));
    QApplication::sendEvent(Viewport(), &context);
    EXPECT_NE(std::find(offered.begin(), offered.end(), 33008), offered.end());
    EXPECT_EQ(browser.commands, std::vector<int>{32907});
}

// Dropped files: only pictures and movies named by file:// addresses go in, in the order given,
// each behind the one before, at the place under the cursor.
TEST_F(AlbumCtrlTest, DroppingFiles)
{
    Fill(3);
    QTemporaryDir dir;
    const auto make = [&](const char* name) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        return path;
    };
    const QString first = make("a.jpg");
    const QString second = make("b.mov");
    const QString text = make("notes.txt");
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(text),
                  QUrl("http://example.com/c.jpg"), QUrl::fromLocalFile(second)});
    const QPoint at(ItemRect(1).left() + 6, ItemRect(1).center().y());

    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &move);
    EXPECT_TRUE(list->DropHighlight());
    // The insertion mark shows before item 1.
    const QImage shown = Viewport()->grab().toImage();
    const int x = CAlbumCtrl::InsertMarkX(ItemRect(1), false);
    EXPECT_GT(DarkPixels(shown, QRect(x, ItemRect(1).top() + 10, 1, 20)), 15);

    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &drop);
    EXPECT_FALSE(list->DropHighlight());
    using Added = std::tuple<std::string, int, bool>;
    EXPECT_EQ(browser.added, (std::vector<Added>{{first.toStdString(), 1, false},
                                                 {second.toStdString(), 2, false}}));

    // A drag that names a file that is not there is refused as a whole.
    QMimeData withGone;
    withGone.setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(dir.filePath("gone.jpg"))});
    QDragEnterEvent gone(at, Qt::CopyAction, &withGone, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &gone);
    EXPECT_FALSE(gone.isAccepted());

    // A drag of no local file is refused.
    QMimeData web;
    web.setUrls({QUrl("https://example.com/x.jpg")});
    QDragEnterEvent refused(at, Qt::CopyAction, &web, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &refused);
    EXPECT_FALSE(refused.isAccepted());
}

// The empty list shows the hint and no insertion mark, even with a drag over it; a filled list
// shows no hint.
TEST_F(AlbumCtrlTest, EmptyListShowsTheHint)
{
    ASSERT_FALSE(ResText(IDS_ALBUM_EMPTY_HINT).isEmpty());
    list->SetDropHighlight(true);
    const QImage empty = Viewport()->grab().toImage();
    const QRect hintArea = Viewport()->rect().adjusted(20, 20, -20, -10);
    EXPECT_GT(DarkPixels(empty, QRect(hintArea.left(), hintArea.top(), hintArea.width(), 20)), 20);
    EXPECT_EQ(DarkPixels(empty, QRect(0, 0, 20, Viewport()->height())), 0);
    list->SetDropHighlight(false);

    Fill(1);
    const QImage filled = Viewport()->grab().toImage();
    EXPECT_EQ(
        DarkPixels(filled, QRect(hintArea.left(), hintArea.bottom() - 100, hintArea.width(), 100)),
        0);
}

// Names sort without regard to case, character by character; equal names keep a fixed order
// whatever the order was; the order goes back to the album.
TEST_F(AlbumCtrlTest, SortByName)
{
    const std::vector<std::string> paths = {"/b/img10.jpg", "/a/IMG2.jpg", "/c/Zebra.jpg",
                                            "/d/apple.jpg", "/e/img10.jpg"};
    const QImage picture = Square(Qt::red);
    for (const std::string& path : paths) list->SetThumbnail(path, &picture, -1);
    const std::vector<std::string> ascending = {"/d/apple.jpg", "/b/img10.jpg", "/e/img10.jpg",
                                                "/a/IMG2.jpg", "/c/Zebra.jpg"};
    list->Sort(0);
    EXPECT_EQ(Order(), ascending);
    ASSERT_FALSE(browser.written.empty());
    EXPECT_EQ(browser.written.back(), ascending);
    list->Sort(1);
    EXPECT_EQ(Order(), std::vector<std::string>(ascending.rbegin(), ascending.rend()));
    // Any other mode keeps the order and still writes it back.
    browser.written.clear();
    list->Sort(7);
    EXPECT_EQ(Order(), std::vector<std::string>(ascending.rbegin(), ascending.rend()));
    EXPECT_EQ(browser.written.size(), 1u);
}

// Real pictures with shooting dates set by exiftool, one with its EXIF removed and one whose
// file is gone: dated entries sort in calendar order, undated ones after them in both
// directions in a stable order, and each sort reads every date again.
TEST_F(AlbumCtrlTest, SortByDateOfRealPictures)
{
    REQUIRE_TOOL("exiftool");
    const std::string fixture = testsupport::FixturePath("Canon.jpg");
    REQUIRE_FIXTURE(fixture);
    QTemporaryDir dir;
    const std::vector<std::pair<std::string, const char*>> files = {
        {"late.jpg", "2021:06:01 10:00:00"},
        {"none.jpg", nullptr},
        {"early.jpg", "2019:01:02 03:04:05"},
        {"gone.jpg", "2000:01:01 00:00:00"},
        {"middle.jpg", "2020:02:29 12:00:00"}};
    std::vector<std::string> paths;
    for (const auto& [name, date] : files) {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        ASSERT_TRUE(QFile::copy(QString::fromStdString(fixture), QString::fromStdString(path)));
        // The fixtures are read-only; their copies are the test's own, to be dated below.
        QFile::setPermissions(
            QString::fromStdString(path),
            QFile::permissions(QString::fromStdString(path)) | QFileDevice::WriteOwner);
        const QStringList arguments =
            date ? QStringList{"-q", "-overwrite_original", QString("-DateTimeOriginal=") + date,
                               QString::fromStdString(path)}
                 : QStringList{"-q", "-overwrite_original", "-all=", QString::fromStdString(path)};
        int exitCode = -1;
        testsupport::RunTool("exiftool", arguments, &exitCode);
        ASSERT_EQ(exitCode, 0);
        paths.push_back(path);
        const QImage picture = Square(Qt::blue);
        list->SetThumbnail(path, &picture, -1);
    }
    ASSERT_TRUE(QFile::remove(QString::fromStdString(paths[3])));

    // The program reads shooting dates through its download code; here the capture date alone.
    AppLinks& links = GetAppLinks();
    const auto saved = links.readShootingDate;
    int reads = 0;
    links.readShootingDate = [&reads](const std::string& path, OleDate& date) {
        ++reads;
        std::string text;
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        if (!QuickCaptureDate(path, text) ||
            std::sscanf(text.c_str(), "%d:%d:%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6)
            return false;
        date = OleDate::FromParts(y, mo, d, h, mi, s);
        return true;
    };
    const std::string& late = paths[0];
    const std::string& none = paths[1];
    const std::string& early = paths[2];
    const std::string& gone = paths[3];
    const std::string& middle = paths[4];

    list->Sort(2);
    EXPECT_EQ(Order(), (std::vector<std::string>{early, middle, late, none, gone}));
    EXPECT_EQ(reads, 5);
    list->Sort(2);
    EXPECT_EQ(Order(), (std::vector<std::string>{early, middle, late, none, gone}));
    EXPECT_EQ(reads, 10);
    list->Sort(3);
    EXPECT_EQ(Order(), (std::vector<std::string>{late, middle, early, none, gone}));
    EXPECT_EQ(browser.written.back(), Order());
    EXPECT_TRUE(list->SortDate(middle).IsValid());
    EXPECT_FALSE(list->SortDate(gone).IsValid());

    // Without a shooting-date reader the file times stand in.
    links.readShootingDate = nullptr;
    const QDateTime base(QDate(2015, 5, 5), QTime(12, 0));
    for (const auto& [path, days] :
         std::vector<std::pair<std::string, int>>{{late, 3}, {none, 1}, {early, 2}, {middle, 0}}) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(base.addDays(days), QFileDevice::FileModificationTime));
    }
    list->Sort(2);
    EXPECT_EQ(Order(), (std::vector<std::string>{middle, none, early, late, gone}));
    links.readShootingDate = saved;
}

// Thumbnails: the browser's cached one first; otherwise the file decoded at the list's size,
// on any thread; a broken file gives none and its entry a placeholder.
TEST_F(AlbumCtrlTest, LoadsThumbnails)
{
    const std::string fixture = testsupport::FixturePath("GPS.jpg");
    REQUIRE_FIXTURE(fixture);
    browser.cachedPath = "/cached/pic.jpg";
    browser.cached = Square(Qt::green);
    EXPECT_EQ(list->LoadThumbnail("/cached/pic.jpg").pixelColor(5, 5), QColor(Qt::green));

    QTemporaryDir dir;
    const QString broken = dir.filePath("broken.jpg");
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xFF\xD8\xFF\xE1\x00\x10trunc", 11);
    }
    QImage decoded;
    QImage none;
    QImage sized;
    std::thread worker([&] {
        decoded = list->LoadThumbnail(fixture);
        none = list->LoadThumbnail(broken.toStdString());
        // A worker passes the size it was given rather than reading the widget's.
        sized = list->LoadThumbnail(fixture, 48);
    });
    worker.join();
    ASSERT_FALSE(decoded.isNull());
    // 120 by 80 fitted into the list's 80 square.
    EXPECT_EQ(std::max(decoded.width(), decoded.height()), list->ThumbnailSize());
    ASSERT_FALSE(sized.isNull());
    EXPECT_EQ(std::max(sized.width(), sized.height()), 48);
    EXPECT_TRUE(none.isNull());
    EXPECT_TRUE(list->SetThumbnail(broken.toStdString(), nullptr, -1));
    EXPECT_EQ(list->count(), 1);

    // A movie stands as the movie icon while its file is there; a vanished one as missing.
    const QString movie = dir.filePath("clip.avi");
    {
        QFile file(movie);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
    }
    EXPECT_FALSE(list->LoadThumbnail(movie.toStdString()).isNull());
    EXPECT_TRUE(list->LoadThumbnail(dir.filePath("gone.avi").toStdString()).isNull());
}
