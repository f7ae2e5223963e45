#include "main/browser/ui/ImageView.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "framework/QvLocalization.h"
#include "main/browser/BrowserHost.h"
#include "main/catalogue/ThumbnailDatabase.h"
#include "main/core/ui/InPlaceEdit.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"

// Waits for an event with the event loop running; fails the test when it does not come.
#define WAIT_FOR(condition, timeoutMs) \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, timeoutMs)) << #condition

namespace {

// The browser as the view sees it: records what the view asks of it.
class FakeBrowser : public IImageBrowser
{
public:
    explicit FakeBrowser(CThumbnailList& list) : m_list(list) {}

    QWidget* Window() override { return &window; }
    CThumbnailList& Thumbnails() override { return m_list; }
    std::string GetCurrentFolder() const override { return folder; }
    int GetShowWhat() const override { return showWhat; }
    bool GetShowFolders() const override { return true; }
    bool IsOfflineFolder() const override { return offline; }
    CThumbnailDatabase& GetCatalogue() override { return catalogue; }
    void BeginCatalogueBatch() override { batchOpen = true; }
    void EndCatalogueBatch() override { batchOpen = false; }
    int LoadCachedThumbnail(const std::string&, QImage*, CThumbnailInfo*) override { return 0; }
    bool StoreThumbnail(const std::string&, const QImage*, const CThumbnailInfo*) override
    {
        return true;
    }
    void UpdateStatus(bool) override { ++statusUpdates; }
    void ShowProgress(int percent) override { lastProgress = percent; }
    void EndProgress() override { ++progressEnds; }
    int GetSelectedCount() const override { return int(selected.size()); }
    std::string GetFirstSelectedFile() const override
    {
        return selected.empty() ? std::string() : selected.front();
    }
    std::vector<std::string> GetSelectedFiles() const override { return selected; }
    void ClearSelection(bool) override {}
    void OnSelectionChanged() override {}
    void BrowseFolder(const std::string& location, bool, const std::string&) override
    {
        browsed = location;
    }
    void ViewFiles(const std::vector<std::string>& files, const std::string& first) override
    {
        viewed = files;
        viewedFirst = first;
    }
    std::string GetViewerFileName() const override { return {}; }
    void ClearPreview() override {}
    void RunCommand(int command) override { commands.push_back(command); }
    void SetOpenWithKind(int kind) override { openWithKind = kind; }
    void OnRenameTyped(const std::string& name) override { renamed = name; }
    void SetFolderContext(const std::string&) override {}
    bool ShowFolderMenu(const QPoint&) override { return false; }
    bool IsInCurrentAlbum(const std::string&) const override { return false; }
    void RemoveFromAlbum(const std::vector<std::string>&) override {}
    void RefreshAlbumItem(const std::string&) override {}
    std::vector<std::string> GetAlbumTitles() const override { return albums; }
    bool IsFolderOnClipboard(const std::string&) const override { return false; }
    bool IsClipboardCut() const override { return false; }
    std::vector<std::string> GetClipboardFiles() const override { return {}; }

    QWidget window;
    CThumbnailDatabase catalogue;
    std::string folder;
    int showWhat = 0;
    bool offline = false;
    // Like the catalogue's automatic commit: one switch, not a count.
    std::atomic<bool> batchOpen{false};
    int statusUpdates = 0;
    int lastProgress = -1;
    int progressEnds = 0;
    std::vector<std::string> selected;
    std::string browsed;
    std::vector<std::string> viewed;
    std::string viewedFirst;
    std::vector<int> commands;
    int openWithKind = -1;
    std::string renamed;
    std::vector<std::string> albums;

private:
    CThumbnailList& m_list;
};

// A small view: one column of 100-pixel rows; it decodes real pictures for its thumbnails.
class FakeView : public QWidget, public CImageView
{
public:
    explicit FakeView(CThumbnailList* list) : CImageView(list) { resize(400, 300); }
    ~FakeView() override { JoinWorkers(); }

    QWidget* Window() override { return this; }
    const QWidget* Window() const override { return this; }
    QScrollBar* GetScrollBar() override { return nullptr; }
    bool IsItemVisible(const Item&) override { return true; }
    Item GetFirstVisibleItem(int& offset) override
    {
        offset = 0;
        auto items = Thumbnails()->Snapshot();
        return items.empty() ? nullptr : items.front();
    }
    void ScrollToItem(const Item&, int) override {}
    void OnItemRemoved(const Item&) override {}
    void Arrange(bool) override
    {
        ++arranged;
        auto lock = Thumbnails()->Hold();
        int row = 0;
        for (auto& item : Thumbnails()->ItemsLocked())
            item->m_pictureRect = QRect(0, 100 * row++, 100, 100);
    }
    void LoadThumbnail(const std::string& path, const QImage*, bool) override
    {
        ++loads;
        const bool blocking = blockFirst.exchange(false);
        if (blocking) {
            std::unique_lock<std::mutex> lock(gateMutex);
            blocked = true;
            gate.wait(lock, [this] { return released; });
        }
        QImage picture(QString::fromStdString(path));
        if (!picture.isNull()) picture = picture.scaled(120, 120, Qt::KeepAspectRatio);
        {
            auto lock = Thumbnails()->Hold();
            if (IsStopRequested()) {
                ++lateCallsDropped;
            } else if (Item item = Thumbnails()->Find(path)) {
                item->m_picture = picture;
                item->m_info.comment = "built";
                item->m_ready = true;
                if (picture.isNull()) {
                    item->m_problem = true;
                    AddFailedItem(item);
                }
            }
        }
        PostToView([this] { ++posts; });
        if (blocking) blockedCallDone = true;
    }
    void RedrawItem(const Item&) override {}
    std::string GetItemPathAt(const QPoint&) override { return {}; }
    void GetEditRect(const Item&, QRect& rect, int& style) override
    {
        rect = editRect;
        style = Qt::AlignLeft;
    }

    void Release()
    {
        std::lock_guard<std::mutex> lock(gateMutex);
        released = true;
        gate.notify_all();
    }

    std::atomic<int> loads{0};
    std::atomic<int> lateCallsDropped{0};
    int posts = 0;
    int arranged = 0;
    QRect editRect{10, 10, 100, 20};
    std::atomic<bool> blockFirst{false};
    std::atomic<bool> blockedCallDone{false};
    std::mutex gateMutex;
    std::condition_variable gate;
    bool blocked = false;
    bool released = false;
};

class ImageViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.path().toStdString() + "/";
        m_browser.window.resize(600, 400);
        m_view.SetBrowser(&m_browser);
    }

    void CopyFixtures(const std::string& folder, std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            const std::string source = testsupport::FixturePath(name);
            ASSERT_TRUE(std::filesystem::exists(source)) << source;
            std::filesystem::copy_file(source, folder + name);
        }
    }

    bool AllReady()
    {
        auto lock = m_list.Hold();
        for (const auto& item : m_list.ItemsLocked()) {
            if (!item->m_ready) return false;
        }
        return true;
    }

    testsupport::EnglishTexts m_english;
    QTemporaryDir m_dir;
    std::string m_folder;
    CThumbnailList m_list;
    FakeBrowser m_browser{m_list};
    FakeView m_view{&m_list};
};

}  // namespace

TEST_F(ImageViewTest, PassBuildsEveryPictureAndTheWatchFollowsTheFolder)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    CopyFixtures(m_folder, {"Canon.jpg", "Nikon.jpg", "Casio.jpg", "Apple.jpg"});
    std::ofstream(m_folder + "notes.txt") << "not shown with pictures only";
    m_browser.folder = m_folder;

    m_view.Fill();
    // The parent item and four pictures; the pass ends with every picture built from its file.
    EXPECT_EQ(m_list.size(), 5u);
    WAIT_FOR(!m_view.m_bThumbnailsRunning && AllReady(), 20000);
    for (const auto& item : m_list.Snapshot()) {
        if (item->IsParentItem()) continue;
        EXPECT_FALSE(item->m_picture.isNull()) << item->m_path;
        EXPECT_FALSE(item->m_problem) << item->m_path;
    }
    EXPECT_EQ(m_browser.lastProgress, 100);
    EXPECT_GE(m_browser.progressEnds, 1);
    EXPECT_FALSE(m_browser.batchOpen);  // the catalogue batch was ended

    // A picture copied in appears and is built; a deleted one goes.
    std::filesystem::copy_file(testsupport::FixturePath("FujiFilm.jpg"), m_folder + "FujiFilm.jpg");
    WAIT_FOR(
        m_list.Find(m_folder + "FujiFilm.jpg") && m_list.Find(m_folder + "FujiFilm.jpg")->m_ready,
        10000);
    std::filesystem::remove(m_folder + "Nikon.jpg");
    WAIT_FOR(!m_list.Find(m_folder + "Nikon.jpg"), 10000);
    EXPECT_TRUE(m_list.Find(m_folder + "Canon.jpg"));
    m_view.StopMonitoring();
    EXPECT_FALSE(m_browser.batchOpen);
}

TEST_F(ImageViewTest, AFolderThatCannotBeListedLosesNoItemsOnRefresh)
{
    const std::string folder = m_folder + "card/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    for (const char* name : {"a.txt", "b.txt"}) std::ofstream(folder + name) << name;
    m_browser.folder = folder;
    m_browser.showWhat = 2;
    m_view.Fill();
    WAIT_FOR(!m_view.m_bThumbnailsRunning, 5000);
    m_view.StopMonitoring();
    ASSERT_EQ(m_list.size(), 3u);

    // The card is pulled: the folder cannot be listed for a moment.
    ASSERT_EQ(std::rename(folder.substr(0, folder.size() - 1).c_str(), (m_folder + "away").c_str()),
              0);
    EXPECT_EQ(m_view.Refresh(), 0);
    EXPECT_EQ(m_list.size(), 3u);
    // Back, and one file really gone: only that item goes.
    ASSERT_EQ(std::rename((m_folder + "away").c_str(), folder.substr(0, folder.size() - 1).c_str()),
              0);
    std::filesystem::remove(folder + "b.txt");
    EXPECT_EQ(m_view.Refresh(), 1);
    EXPECT_TRUE(m_list.Find(folder + "a.txt"));
    EXPECT_FALSE(m_list.Find(folder + "b.txt"));
}

TEST_F(ImageViewTest, StopReturnsWhileAThumbnailBlocksAndTheLateWorkerChangesNothing)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    CopyFixtures(m_folder, {"Canon.jpg", "Nikon.jpg"});
    m_browser.folder = m_folder;
    m_view.blockFirst = true;
    m_view.Fill();
    WAIT_FOR(m_view.blocked, 5000);

    // The same folder again: the late worker's path names an item of the new list too.
    const auto start = std::chrono::steady_clock::now();
    m_view.Fill();
    const auto stopMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
    EXPECT_LT(stopMs, 3000);
    // The new pass does not wait for the blocked worker.
    WAIT_FOR(!m_view.m_bThumbnailsRunning && AllReady(), 10000);
    const int postsBefore = m_view.posts;
    std::vector<CThumbnail*> items;
    for (const auto& item : m_list.Snapshot()) {
        item->m_info.comment = "kept";
        items.push_back(item.get());
    }

    m_view.Release();
    WAIT_FOR(m_view.blockedCallDone, 5000);
    QTest::qWait(100);  // let anything the late worker might still post arrive
    for (const auto& item : m_list.Snapshot())
        EXPECT_EQ(item->m_info.comment, "kept") << item->m_path;
    EXPECT_EQ(m_view.lateCallsDropped.load(), 1);
    EXPECT_EQ(m_view.posts, postsBefore);
    m_view.StopMonitoring();
}

TEST_F(ImageViewTest, OpeningAFileThatIsNoPictureHandsItToTheDesktopNeverRunsIt)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    // A stand-in for the desktop's opener that records its arguments.
    const std::string bin = m_folder + "bin/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(bin)));
    const std::string record = m_folder + "opened.txt";
    {
        std::ofstream script(bin + "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << record << "'\n";
    }
    chmod((bin + "xdg-open").c_str(), 0755);
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(bin) + ":" + oldPath);

    const std::string folder = m_folder + "shown/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const std::string marker = m_folder + "ran";
    {
        std::ofstream program(folder + "run me.sh");
        program << "#!/bin/sh\ntouch '" << marker << "'\n";
    }
    chmod((folder + "run me.sh").c_str(), 0755);
    CopyFixtures(folder, {"Canon.jpg"});
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "sub")));
    m_browser.folder = folder;
    m_browser.showWhat = 2;
    m_view.Fill();
    WAIT_FOR(!m_view.m_bThumbnailsRunning, 10000);

    m_view.OpenItem(m_list.Find(folder + "run me.sh"));
    WAIT_FOR(std::filesystem::exists(record), 5000);
    std::ifstream opened(record);
    std::string line;
    std::getline(opened, line);
    EXPECT_EQ(line, folder + "run me.sh");
    EXPECT_FALSE(std::filesystem::exists(marker));
    qputenv("PATH", oldPath);

    // A picture goes to the viewer with the files of the folder; a folder is browsed.
    m_view.OpenItem(m_list.Find(folder + "Canon.jpg"));
    EXPECT_EQ(m_browser.viewedFirst, folder + "Canon.jpg");
    EXPECT_EQ(m_browser.viewed.size(), 2u);
    for (const auto& item : m_list.Snapshot()) {
        if (item->IsFolder() && !item->IsParentItem()) m_view.OpenItem(item);
    }
    EXPECT_EQ(m_browser.browsed.rfind(folder + "sub", 0), 0u) << m_browser.browsed;
    m_view.OpenItem(m_list.Find(".."));
    EXPECT_EQ(m_browser.browsed, m_folder);
    m_view.StopMonitoring();
}

TEST_F(ImageViewTest, MoreThan500FilesAreListedBehindTheStatusDialog)
{
    struct Watcher : QObject
    {
        QString text;
        bool eventFilter(QObject* object, QEvent* event) override
        {
            if (event->type() == QEvent::Show && object->isWidgetType()) {
                for (QLabel* label : object->findChildren<QLabel*>()) text += label->text();
            }
            return false;
        }
    } watcher;
    qApp->installEventFilter(&watcher);
    m_browser.showWhat = 2;
    const QString expected = QString::fromStdString(LoadResString(IDS_LISTING_FOLDER));
    ASSERT_FALSE(expected.isEmpty());
    for (int count : {500, 501}) {
        const std::string folder = m_folder + std::to_string(count) + "/";
        ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
        for (int i = 0; i < count; ++i) std::ofstream(folder + "f" + std::to_string(i) + ".txt");
        watcher.text.clear();
        m_browser.folder = folder;
        m_view.Fill();
        EXPECT_EQ(m_list.size(), size_t(count) + 1);
        EXPECT_EQ(watcher.text.contains(expected), count == 501) << count;
        m_view.StopMonitoring();
    }
    qApp->removeEventFilter(&watcher);
}

TEST_F(ImageViewTest, ContextMenuOffersOpenWithAndAlbumsAndSendsCommandsToTheBrowser)
{
    m_browser.folder = m_folder;
    auto findAction = [](QMenu* menu, int command) -> QAction* {
        for (QAction* action : menu->actions()) {
            if (action->data().toInt() == command) return action;
            if (action->menu())
                for (QAction* sub : action->menu()->actions())
                    if (sub->data().toInt() == command) return sub;
        }
        return nullptr;
    };
    const QString openWith = QString::fromStdString(LoadResString(IDS_OPEN_WITH));

    // Pictures selected, eleven albums: "Open With..." and ten albums with "More Albums".
    m_browser.selected = {m_folder + "a.jpg", m_folder + "b.jpg"};
    for (int i = 0; i < 11; ++i) m_browser.albums.push_back("Album " + std::to_string(i));
    QMenu* popup = m_view.PrepareContextMenu();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(m_browser.openWithKind, 1);
    QAction* open = findAction(popup, 32873);
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), openWith + "...");
    for (int command = 32989; command <= 32998; ++command)
        EXPECT_NE(findAction(popup, command), nullptr) << command;
    QAction* more = findAction(popup, 32999);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text().toStdString(), LoadResString(IDS_MORE_ALBUMS));

    // Shown and chosen from: the command goes to the browser.
    QTimer::singleShot(0, [&] {
        QMenu* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(shown, nullptr);
        shown->setActiveAction(findAction(shown, 32873));
        QTest::keyClick(shown, Qt::Key_Return);
    });
    m_view.ShowContextMenu(QPoint(10, 10));
    EXPECT_EQ(m_browser.commands, std::vector<int>{32873});

    // One movie: the movie tools under their own submenu, called again without growing.
    m_browser.selected = {m_folder + "clip.mov"};
    m_browser.albums.clear();
    for (int round = 0; round < 2; ++round) {
        popup = m_view.PrepareContextMenu();
        EXPECT_EQ(m_browser.openWithKind, 2);
        EXPECT_EQ(findAction(popup, 32873), nullptr);
        for (int command = 32979; command <= 32983; ++command)
            EXPECT_NE(findAction(popup, command), nullptr) << command;
        EXPECT_EQ(findAction(popup, 32989), nullptr);
    }
    // A file that is neither: plain "Open With".
    m_browser.selected = {m_folder + "notes.txt"};
    popup = m_view.PrepareContextMenu();
    EXPECT_EQ(m_browser.openWithKind, 0);
    ASSERT_NE(findAction(popup, 32873), nullptr);
    EXPECT_EQ(findAction(popup, 32873)->text(), openWith);
    int openWithEntries = 0;
    for (QAction* action : popup->actions())
        openWithEntries += action->data().toInt() == 32873 ? 1 : 0;
    EXPECT_EQ(openWithEntries, 1);
}

TEST_F(ImageViewTest, DraggingCarriesTheSelectedFilesOnly)
{
    m_browser.folder = m_folder;
    struct Case
    {
        std::vector<std::string> selected;
        QStringList urls;  // empty: no drag
    } cases[] = {
        {{}, {}},
        {{"..", m_folder + "a.jpg"}, {}},
        {{"987:EOS:/DCIM/A.JPG"}, {}},
        {{"987:EOS:/DCIM/A.JPG", m_folder + "a b.jpg", m_folder + "sub/"},
         {QUrl::fromLocalFile(QString::fromStdString(m_folder + "a b.jpg")).toString(),
          QUrl::fromLocalFile(QString::fromStdString(m_folder + "sub")).toString()}},
    };
    for (const auto& c : cases) {
        m_browser.selected = c.selected;
        auto data = m_view.CreateDragData();
        if (c.urls.isEmpty()) {
            EXPECT_EQ(data, nullptr);
            continue;
        }
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->hasFormat("text/uri-list"));
        QStringList urls;
        for (const QUrl& url : data->urls()) urls << url.toString();
        EXPECT_EQ(urls, c.urls);
    }
}

TEST_F(ImageViewTest, RenameInPlaceHandsTheTypedNameToTheBrowser)
{
    m_browser.folder = m_folder;
    auto item = std::make_shared<CThumbnail>(m_folder + "old.jpg", false);
    m_view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
    ASSERT_TRUE(m_view.RenameItem(item));
    auto* edit = qobject_cast<CInPlaceEdit*>(QApplication::focusWidget());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), "old.jpg");
    EXPECT_TRUE(m_view.IsEditing());
    edit->selectAll();
    QTest::keyClicks(edit, "new.jpg");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(m_browser.renamed, "new.jpg");

    // Refused offline, and when the caption is not wholly visible.
    m_browser.offline = true;
    EXPECT_FALSE(m_view.RenameItem(item));
    m_browser.offline = false;
    m_view.editRect = QRect(350, 10, 100, 20);
    EXPECT_FALSE(m_view.RenameItem(item));
}

TEST_F(ImageViewTest, FileInformationAgreesWithExiftool)
{
    const std::string path = testsupport::FixturePath("Canon.jpg");
    REQUIRE_FIXTURE(path);
    REQUIRE_TOOL("exiftool");
    QProcess exiftool;
    exiftool.start(QString::fromStdString(testsupport::ToolPath("exiftool")),
                   {"-s3", "-d", "%Y-%m-%d %H:%M:%S", "-ImageWidth", "-ImageHeight",
                    "-DateTimeOriginal", QString::fromStdString(path)});
    ASSERT_TRUE(exiftool.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(exiftool.readAllStandardOutput()).split('\n');
    ASSERT_GE(lines.size(), 3);

    CThumbnail item(path, false);
    m_view.ReadFileInfo(item);
    EXPECT_EQ(QString::number(item.m_info.width), lines[0]);
    EXPECT_EQ(QString::number(item.m_info.height), lines[1]);
    EXPECT_EQ(item.m_info.format, "JPEG");
    std::tm parts{};
    ASSERT_TRUE(item.m_info.capture.ToParts(parts));
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    EXPECT_EQ(QString(text), lines[2]);

    // A broken picture leaves the information empty and does not fail.
    const std::string broken = m_folder + "broken.jpg";
    const char bytes[] = {'\xFF', '\xD8', '\xFF', '\xE1', '\x00', '\x10', 'E', 'x',
                          'i',    'f',    '\0',   '\0',   'I',    'I',    '*'};
    std::ofstream(broken, std::ios::binary).write(bytes, sizeof bytes);
    CThumbnail bad(broken, false);
    m_view.ReadFileInfo(bad);
    EXPECT_EQ(bad.m_info.width, 0);
}
