#include "main/browser/ui/ImageView.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "framework/QvLocalization.h"
#include "main/browser/FolderListing.h"
#include "main/browser/tests/FakeImageBrowser.h"
#include "main/browser/ui/ImageStrip.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/core/ui/DropFileList.h"
#include "main/core/ui/InPlaceEdit.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/RecordingProgram.h"
#include "testsupport/TestEnvironment.h"

// Waits for an event with the event loop running; fails the test when it does not come.
#define WAIT_FOR(condition, timeoutMs) \
    ASSERT_TRUE(QTest::qWaitFor([&] { return bool(condition); }, timeoutMs)) << #condition

namespace {

// The browser as the view sees it: records what the view asks of it.
class FakeViewBrowser : public CFakeImageBrowser
{
public:
    QWidget* Window() override { return &window; }
    int GetShowWhat() const override { return showWhat; }
    bool IsOfflineFolder() const override { return offline; }
    void BeginCatalogueBatch() override { batchOpen = true; }
    void EndCatalogueBatch() override { batchOpen = false; }
    void UpdateStatus(bool) override { ++statusUpdates; }
    void ShowProgress(int percent) override { lastProgress = percent; }
    void EndProgress() override { ++progressEnds; }
    int GetSelectedCount() const override { return int(selected.size()); }
    std::string GetFirstSelectedFile() const override
    {
        return selected.empty() ? std::string() : selected.front();
    }
    std::vector<std::string> GetSelectedFiles() const override { return selected; }
    void BrowseFolder(const std::string& location, bool, const std::string&) override
    {
        browsed = location;
    }
    void ViewFiles(const std::vector<std::string>& files, const std::string& first) override
    {
        viewed = files;
        viewedFirst = first;
    }
    void RunCommand(int command) override { commands.push_back(command); }
    void SetOpenWithKind(int kind) override { openWithKind = kind; }
    void OnRenameTyped(const std::string& name) override { renamed = name; }
    void OnSelectionChanged() override { ++selectionChanges; }
    std::vector<std::string> GetAlbumTitles() const override { return albums; }

    QWidget window;
    int showWhat = 0;
    bool offline = false;
    // Like the catalogue's automatic commit: one switch, not a count.
    std::atomic<bool> batchOpen{false};
    int statusUpdates = 0;
    int lastProgress = -1;
    int progressEnds = 0;
    int selectionChanges = 0;
    std::vector<std::string> selected;
    std::string browsed;
    std::vector<std::string> viewed;
    std::string viewedFirst;
    std::vector<int> commands;
    int openWithKind = -1;
    std::string renamed;
    std::vector<std::string> albums;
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
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) ++uiLoads;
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
    // Builds the UI thread did itself (a refresh there leaves them to the pass).
    std::atomic<int> uiLoads{0};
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
            // The fixtures are read-only; their copies are the test's own, to be changed.
            std::filesystem::permissions(folder + name, std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add);
        }
    }

    // Writes an executable shell script.
    static void WriteScript(const std::string& path, const std::string& body)
    {
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
    }

    // A stand-in for the desktop's opener in <folder>/bin that records its arguments in
    // <folder>/opened.txt; returns the record's path. The caller puts bin on PATH.
    std::string InstallRecordingOpener()
    {
        const std::string bin = m_folder + "bin/";
        EXPECT_TRUE(QDir().mkpath(QString::fromStdString(bin)));
        const std::string record = m_folder + "opened.txt";
        testsupport::WriteRecordingProgram(bin + "xdg-open", record);
        return record;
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
    FakeViewBrowser m_browser;
    CThumbnailList& m_list = m_browser.list;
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
    // The deleted picture was selected: the selection changes with it.
    m_list.Find(m_folder + "Nikon.jpg")->m_selected = true;
    const int changesBefore = m_browser.selectionChanges;
    std::filesystem::remove(m_folder + "Nikon.jpg");
    WAIT_FOR(!m_list.Find(m_folder + "Nikon.jpg"), 10000);
    EXPECT_TRUE(m_list.Find(m_folder + "Canon.jpg"));
    EXPECT_EQ(m_browser.selectionChanges, changesBefore + 1);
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
    // Fill returns while the old worker is still held in its build: it did not wait for it.
    m_view.Fill();
    EXPECT_FALSE(m_view.blockedCallDone);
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
    const std::string record = InstallRecordingOpener();
    const testsupport::ScopedEnv path("PATH",
                                      (m_folder + "bin:" + qgetenv("PATH").toStdString()).c_str());

    const std::string folder = m_folder + "shown/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    const std::string marker = m_folder + "ran";
    WriteScript(folder + "run me.sh", "touch '" + marker + "'");
    CopyFixtures(folder, {"Canon.jpg"});
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder + "sub")));
    m_browser.folder = folder;
    m_browser.showWhat = 2;
    m_view.Fill();
    WAIT_FOR(!m_view.m_bThumbnailsRunning, 10000);

    m_view.OpenItem(m_list.Find(folder + "run me.sh"));
    // The opener's shell makes the file before it writes the line.
    WAIT_FOR(std::filesystem::exists(record) && std::filesystem::file_size(record) > 0, 5000);
    std::ifstream opened(record);
    std::string line;
    std::getline(opened, line);
    EXPECT_EQ(line, folder + "run me.sh");
    EXPECT_FALSE(std::filesystem::exists(marker));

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

TEST_F(ImageViewTest, AFolderOfManyFilesIsListedAtOnceAndThePassBringsItsCatalogueRows)
{
    // The listing asks the catalogue nothing and shows no dialog; the pass reads the stored
    // information and has the view arranged again, since it may change the order.
    struct Watcher : QObject
    {
        int shown = 0;
        bool eventFilter(QObject* object, QEvent* event) override
        {
            if (event->type() == QEvent::Show && object->isWidgetType() &&
                static_cast<QWidget*>(object)->isWindow())
                ++shown;
            return false;
        }
    } watcher;
    ASSERT_NE(OpenCatalogue(nullptr, nullptr, m_folder + "lumbra.db"), CatalogueImport::KeptAside);
    struct Closer
    {
        ~Closer() { CloseCatalogue(); }
    } closer;
    const std::string folder = m_folder + "many/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    std::vector<std::string> paths;
    for (int i = 0; i < 600; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%04d.txt", i);
        paths.push_back(folder + name);
        std::ofstream(paths.back()) << i;
    }
    const OleDate captured = OleDate::FromParts(2024, 5, 1, 10);
    for (const std::string& path : {paths[7], paths[599]}) {
        // A row is taken only while the file's size and time agree with it.
        CThumbnail file(path, false);
        file.LoadFileInfo();
        CThumbnailInfo info = file.m_info;
        info.capture = captured;
        ASSERT_TRUE(StoreThumbnail(path, nullptr, &info));
    }
    m_browser.folder = folder;
    m_browser.showWhat = 2;
    const auto capture = [&](const std::string& path) {
        auto lock = m_list.Hold();
        const CThumbnailList::Item item = m_list.Find(path);
        return item ? item->m_info.capture : OleDate();
    };

    // A pass stopped before it read the rows leaves them to the next one.
    for (const bool stopAtOnce : {true, false}) {
        qApp->installEventFilter(&watcher);
        m_view.Fill();
        qApp->removeEventFilter(&watcher);
        EXPECT_EQ(watcher.shown, 0);
        std::vector<std::string> listed;
        for (const auto& item : m_list.Snapshot())
            if (!item->IsFolder()) listed.push_back(item->m_path);
        EXPECT_EQ(listed, paths);
        if (stopAtOnce) {
            m_view.StopMonitoring();
            m_view.StartThumbnailThread();
        }
        const int arranged = m_view.arranged;
        WAIT_FOR(!m_view.m_bThumbnailsRunning, 20000);
        EXPECT_GT(m_view.arranged, arranged);
        for (const std::string& path : {paths[7], paths[599]}) {
            EXPECT_TRUE(capture(path).IsValid()) << path;
            EXPECT_EQ(capture(path).value, captured.value) << path;
        }
        EXPECT_FALSE(capture(paths[8]).IsValid());
        m_view.StopMonitoring();
    }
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
        // Our own drop targets get the file-drop block beside it.
        EXPECT_TRUE(data->hasFormat(kDropFilesMimeType));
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

TEST_F(ImageViewTest, AFileThatArrivesWhileThePassRunsIsFoundByTheWatch)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    CopyFixtures(m_folder, {"Canon.jpg"});
    m_browser.folder = m_folder;
    m_view.blockFirst = true;
    m_view.Fill();
    WAIT_FOR(m_view.blocked, 5000);
    // A download writes into the folder while the pass is still busy with the listing's files.
    CopyFixtures(m_folder, {"Nikon.jpg"});
    m_view.Release();
    WAIT_FOR(m_list.Find(m_folder + "Nikon.jpg") && AllReady(), 10000);
    m_view.StopMonitoring();
}

TEST_F(ImageViewTest, RefreshKeepsEveryItemWhenTheListingIsCutShort)
{
    const std::string folder = m_folder + "card/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) std::ofstream(folder + name) << name;
    m_browser.folder = folder;
    m_browser.showWhat = 2;
    m_view.Fill();
    WAIT_FOR(!m_view.m_bThumbnailsRunning, 5000);
    m_view.StopMonitoring();
    ASSERT_EQ(m_list.size(), 4u);

    // The card is pulled after the first name was read.
    FolderReader reader = FileSystemFolderReader();
    reader.files = [](const std::string& path, std::vector<std::string>& files) {
        files.push_back(path + "a.txt");
        return false;
    };
    const CScopedFolderReader pulled(reader);
    EXPECT_EQ(m_view.Refresh(), 0);
    EXPECT_EQ(m_list.size(), 4u);
}

TEST_F(ImageViewTest, ARefreshOnTheUiThreadLeavesTheBuildingToThePass)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    CopyFixtures(m_folder, {"Canon.jpg"});
    m_browser.folder = m_folder;
    m_view.Fill();
    WAIT_FOR(!m_view.m_bThumbnailsRunning && AllReady(), 10000);
    m_view.StopMonitoring();

    // A new picture and a changed one (bytes after the picture's end).
    CopyFixtures(m_folder, {"Nikon.jpg"});
    std::ofstream(m_folder + "Canon.jpg", std::ios::app) << "trailing bytes";
    const int loadsBefore = m_view.loads;
    m_view.uiLoads = 0;
    EXPECT_EQ(m_view.Refresh(), 1);
    EXPECT_EQ(m_view.uiLoads.load(), 0);
    ASSERT_TRUE(m_list.Find(m_folder + "Nikon.jpg"));
    // The pass builds both, off the UI thread, and the batch it began is ended.
    WAIT_FOR(!m_view.m_bThumbnailsRunning && AllReady(), 10000);
    EXPECT_EQ(m_view.loads - loadsBefore, 2);
    EXPECT_EQ(m_view.uiLoads.load(), 0);
    EXPECT_EQ(m_list.Find(m_folder + "Canon.jpg")->m_fileSize,
              int64_t(std::filesystem::file_size(m_folder + "Canon.jpg")));
    EXPECT_FALSE(m_browser.batchOpen);
    m_view.StopMonitoring();
}

TEST_F(ImageViewTest, StoppingTheViewLeavesABatchItDidNotBegin)
{
    m_browser.folder = m_folder;
    std::ofstream(m_folder + "a.txt") << "a";
    m_browser.showWhat = 2;
    m_view.Fill();
    WAIT_FOR(!m_view.m_bThumbnailsRunning, 5000);
    EXPECT_FALSE(m_browser.batchOpen);
    // Someone else's batch (the catalogue dialog's) while the watch waits: the stop leaves it.
    m_browser.BeginCatalogueBatch();
    m_view.StopMonitoring();
    EXPECT_TRUE(m_browser.batchOpen);
    // A refresh on the UI thread leaves it too.
    std::ofstream(m_folder + "b.txt") << "b";
    EXPECT_EQ(m_view.Refresh(), 1);
    EXPECT_TRUE(m_browser.batchOpen);
    m_view.StopMonitoring();
}

TEST_F(ImageViewTest, TheWatchAsksTheCatalogueWithoutHoldingTheItemList)
{
    // The UI thread holds the catalogue's lock while it pumps messages (a catalogue rebuild),
    // and painting takes the item list's lock: a worker must not wait for the catalogue while
    // it holds the list.
    ASSERT_NE(OpenCatalogue(nullptr, nullptr, m_folder + "lumbra.db"), CatalogueImport::KeptAside);
    struct Closer
    {
        ~Closer() { CloseCatalogue(); }
    } closer;
    CThumbnailDatabase* catalogue = GetThumbnailDatabase();
    ASSERT_NE(catalogue, nullptr);
    const std::string folder = m_folder + "shown/";
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(folder)));
    std::ofstream(folder + "a.txt") << "a";
    m_browser.folder = folder;
    m_browser.showWhat = 2;
    m_view.Fill();
    WAIT_FOR(!m_view.m_bThumbnailsRunning, 5000);

    catalogue->Lock("test");
    std::ofstream(folder + "a.txt", std::ios::app) << "changed";
    // The watch refreshes about 2 s after the change and reaches the changed file's
    // information, which waits for the catalogue.
    QTest::qWait(3500);
    std::atomic<bool> listTaken{false};
    std::thread painter([&] {
        auto lock = m_list.Hold();
        listTaken = true;
    });
    const bool taken = QTest::qWaitFor([&] { return listTaken.load(); }, 2000);
    catalogue->Unlock();
    painter.join();
    EXPECT_TRUE(taken);
    // Let go, the refresh takes the new size.
    WAIT_FOR(m_list.Find(folder + "a.txt")->m_fileSize == 8, 10000);
    m_view.StopMonitoring();
}

TEST_F(ImageViewTest, OpeningFailsWithAMessageAndAnOfflineFileIsNotHandedOver)
{
    const std::string record = InstallRecordingOpener();
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{};
    });
    const std::string notes = m_folder + "notes.txt";
    std::ofstream(notes) << "notes";
    auto file = std::make_shared<CThumbnail>(notes, false);
    {
        // The desktop's opener cannot be started: the user is told so.
        const testsupport::ScopedEnv path("PATH", (m_folder + "empty").c_str());
        m_view.OpenItem(file);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages.front(), FormatResString(IDS_OPEN_NO_HANDLER, notes));
    }
    // A file of an offline volume is not on this computer: nothing is started, nothing said.
    const testsupport::ScopedEnv path("PATH", (m_folder + "bin").c_str());
    m_view.OpenItem(std::make_shared<CThumbnail>("987:EOS:/DCIM/notes.txt", false));
    QTest::qWait(300);
    EXPECT_FALSE(std::filesystem::exists(record));
    EXPECT_EQ(messages.size(), 1u);
}

TEST(ImageViewGridTest, APassStoppedLatePublishesNothingIntoTheGridOrItsCache)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString() + "/";
    std::filesystem::copy_file(testsupport::FixturePath("Canon.jpg"), folder + "Canon.jpg");

    // The real grid; its first store into the catalogue blocks until released, as a slow disk
    // would, so that its pass overruns the stop.
    struct BlockingBrowser : CFakeImageBrowser
    {
        bool StoreThumbnail(const std::string&, const QImage*, const CThumbnailInfo*) override
        {
            if (blockFirst.exchange(false)) {
                std::unique_lock<std::mutex> lock(mutex);
                blocked = true;
                gate.wait(lock, [this] { return released; });
            }
            return true;
        }
        void Release()
        {
            std::lock_guard<std::mutex> lock(mutex);
            released = true;
            gate.notify_all();
        }
        std::atomic<bool> blockFirst{true};
        std::atomic<bool> blocked{false};
        std::mutex mutex;
        std::condition_variable gate;
        bool released = false;
    } browser;
    browser.folder = folder;
    CImageStrip strip(&browser.list);
    struct Releaser
    {
        BlockingBrowser& browser;
        ~Releaser() { browser.Release(); }
    } releaser{browser};
    strip.SetBrowser(&browser);
    strip.resize(600, 400);
    strip.Fill();
    WAIT_FOR(browser.blocked, 10000);
    const CThumbnailList::Item old = browser.list.Find(folder + "Canon.jpg");
    ASSERT_TRUE(old);

    // The same folder again: the stop gives up on the blocked pass, the new one builds the
    // new item.
    strip.Fill();
    WAIT_FOR(!strip.m_bThumbnailsRunning && browser.list.Find(folder + "Canon.jpg") != old &&
                 browser.list.Find(folder + "Canon.jpg")->m_ready,
             10000);
    const size_t kept = strip.GetKeptThumbnailCount();
    browser.Release();
    QTest::qWait(500);  // the late pass's publishing takes far less
    EXPECT_TRUE(old->m_picture.isNull());
    EXPECT_FALSE(old->m_ready);
    EXPECT_EQ(strip.GetKeptThumbnailCount(), kept);
    strip.StopMonitoring();
}
