// The album window as the browser fills it, and the worker that loads the real thumbnails of the
// current album afterwards: placeholders and refreshed flags, the worker's run and its stop, the
// catalogue's commits around it, the album bar's caption, and changes to the album while the
// worker runs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPalette>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/QvApp.h"
#include "imaging/formats/QvImageSaver.h"
#include "main/browser/ui/AlbumCtrl.h"
#include "main/browser/ui/AlbumWnd.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageBrowserBars.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/core/ui/MessageBox.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ImageTestUtil.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/UserInput.h"
#include "testsupport/ToolOutput.h"

namespace fs = std::filesystem;

namespace {

using testsupport::SpinUntil;

class AlbumRefreshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        root = testsupport::PrivateHome() + "/album-refresh/";
        fs::remove_all(root);
        fs::create_directories(root);
        catalogue = root + "lumbra.db";
        app.WriteProfileStdString("Image Browser", "Thumbnail Database", catalogue);
        SetCachingThumbnails(true, false);
        // Albums the browsers of earlier tests saved are not this test's.
        fs::remove(GetAlbumsFilePath());
        browser = std::make_unique<CImageBrowser>();
        ASSERT_EQ(browser->OnSetup(), 0);
        ASSERT_NE(GetThumbnailDatabase(), nullptr);
        ASSERT_NE(browser->Albums().AlbumWnd(), nullptr);
        list = browser->Albums().AlbumWnd()->List();
        ASSERT_NE(list, nullptr);
    }
    void TearDown() override
    {
        browser.reset();
        CBrowserAlbums::SetAlbumRefreshHooks({}, {});
        fs::remove_all(root);
    }

    // Pictures of one colour each, as camera-sized JPEGs are too slow for long albums; the
    // colour tells which picture a thumbnail shows.
    std::vector<std::string> MakePictures(const std::string& name, int count)
    {
        const std::string folder = root + name + "/";
        fs::create_directories(folder);
        std::vector<std::string> paths;
        auto saver = CreateImageSaver(QV_FILE_JPEG);
        for (int i = 0; i < count; ++i) {
            const QColor colour = QColor::fromHsv((i * 37) % 360, 200, 60 + (i * 53) % 180);
            const std::string path = folder + "picture" + std::to_string(i) + ".jpg";
            auto picture = Flat(64, 48, Rgb(colour.red(), colour.green(), colour.blue()));
            EXPECT_TRUE(saver && saver->Save(picture.get(), path)) << path;
            colours[path] = colour;
            paths.push_back(path);
        }
        return paths;
    }

    // Makes the album and makes it current, as opening it from the album list does.
    void OpenAlbum(const std::string& title, const std::vector<std::string>& paths)
    {
        AlbumImageList entries;
        for (const std::string& path : paths) entries.push_back(AlbumImage{path, true});
        // The current album's list is never taken out of the store under the browser's feet.
        if (browser->Albums().CurrentAlbumTitle() == title)
            browser->SelectAlbum(WorkspaceAlbumName, false);
        (void)browser->Albums().Store().Remove(title);
        ASSERT_TRUE(browser->Albums().Store().Add(entries, title));
        browser->SelectAlbum(title, false);
        ASSERT_EQ(browser->Albums().CurrentAlbumTitle(), title);
    }

    std::vector<std::string> AlbumPaths() const
    {
        std::vector<std::string> paths;
        if (const AlbumImageList* album = browser->Albums().CurrentAlbum())
            for (const AlbumImage& entry : *album) paths.push_back(entry.path);
        return paths;
    }

    int RefreshedCount() const
    {
        const AlbumImageList* album = browser->Albums().CurrentAlbum();
        return album ? int(std::count_if(album->begin(), album->end(),
                                         [](const AlbumImage& entry) { return entry.refreshed; }))
                     : 0;
    }

    bool IsRefreshed(const std::string& path) const
    {
        for (const AlbumImage& entry : *browser->Albums().CurrentAlbum())
            if (entry.path == path) return entry.refreshed;
        ADD_FAILURE() << path << " is not in the album";
        return false;
    }

    std::vector<std::string> WindowPaths() const
    {
        std::vector<std::string> paths;
        for (int i = 0; i < list->count(); ++i) paths.push_back(list->ItemPath(i));
        return paths;
    }

    // A placeholder fills the whole square with the list's background.
    bool ShowsPlaceholder(const std::string& path) const
    {
        const QImage square = list->Thumbnail(path);
        if (square.isNull()) return false;
        const QRgb background = list->palette().color(QPalette::Base).rgb();
        for (int y = 0; y < square.height(); ++y)
            for (int x = 0; x < square.width(); ++x)
                if (square.pixel(x, y) != background) return false;
        return true;
    }

    // The thumbnail in the window shows the picture of that path (its colour in the middle).
    bool ShowsItsPicture(const std::string& path) const
    {
        const QImage square = list->Thumbnail(path);
        if (square.isNull() || !colours.count(path)) return false;
        const QColor shown = square.pixelColor(square.width() / 2, square.height() / 2);
        const QColor wanted = colours.at(path);
        return std::abs(shown.red() - wanted.red()) <= 12 &&
               std::abs(shown.green() - wanted.green()) <= 12 &&
               std::abs(shown.blue() - wanted.blue()) <= 12;
    }

    // Rows of the catalogue that another reader sees: only what was committed.
    int CommittedRows() const
    {
        const std::string command =
            "sqlite3 '" + catalogue + "' 'select count(*) from images;' 2>/dev/null";
        FILE* pipe = ::popen(command.c_str(), "r");
        if (!pipe) return -1;
        int rows = -1;
        if (std::fscanf(pipe, "%d", &rows) != 1) rows = -1;
        ::pclose(pipe);
        return rows;
    }

    // Handles the waiting events one round at a time until done() holds (at most 20 s), so the
    // worker's deliveries can be counted as they come.
    static bool HandleEventsUntil(const std::function<bool()>& done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 20000) QCoreApplication::processEvents();
        return done();
    }

    bool WaitForTheWorker(int milliseconds = 60000)
    {
        return SpinUntil([this] { return !browser->Albums().IsAlbumRefreshRunning(); },
                         milliseconds);
    }

    QAction* AlbumToolButton(int command) const
    {
        for (QAction* button : browser->Albums().AlbumWnd()->ToolBar()->actions())
            if (button->data().toInt() == command) return button;
        return nullptr;
    }

    CqvApp app;
    testsupport::EnglishTexts english;
    std::string root;
    std::string catalogue;
    std::unique_ptr<CImageBrowser> browser;
    CAlbumCtrl* list = nullptr;
    std::map<std::string, QColor> colours;
};

}  // namespace

TEST_F(AlbumRefreshTest, TheWorkerPutsEveryRealThumbnailInAndCommitsTheCatalogueOnceAtTheEnd)
{
    REQUIRE_TOOL("sqlite3");
    const std::vector<std::string> paths = MakePictures("pictures", 24);
    ASSERT_EQ(CommittedRows(), 0);

    OpenAlbum("Holidays", paths);
    // Filled at once with placeholders, each entry waiting for the worker.
    EXPECT_TRUE(browser->Albums().IsAlbumRefreshRunning());
    EXPECT_EQ(WindowPaths(), paths);
    for (const std::string& path : paths) {
        EXPECT_FALSE(IsRefreshed(path)) << path;
        EXPECT_TRUE(ShowsPlaceholder(path)) << path;
    }

    // Midway the rows the worker stored wait in one transaction: no other reader sees them. The
    // worker cannot finish meanwhile, since every entry needs this thread.
    ASSERT_TRUE(HandleEventsUntil([this] { return RefreshedCount() >= 3; }));
    ASSERT_LT(RefreshedCount(), int(paths.size()));
    EXPECT_EQ(CommittedRows(), 0);
    EXPECT_TRUE(browser->Albums().IsAlbumRefreshRunning());

    ASSERT_TRUE(WaitForTheWorker());
    EXPECT_EQ(browser->Albums().AlbumRefreshExitCode(), 0);
    EXPECT_EQ(AlbumPaths(), paths);
    EXPECT_EQ(WindowPaths(), paths);
    for (const std::string& path : paths) {
        EXPECT_TRUE(IsRefreshed(path)) << path;
        EXPECT_TRUE(ShowsItsPicture(path)) << path;
    }
    // Committed when the automatic commit came on again.
    EXPECT_EQ(CommittedRows(), int(paths.size()));
}

TEST_F(AlbumRefreshTest, AStopInTheMiddleEndsWithOneKeepsEveryEntryAndCommitsWhatWasDone)
{
    REQUIRE_TOOL("sqlite3");
    const std::vector<std::string> paths = MakePictures("long", 300);
    OpenAlbum("Long", paths);
    ASSERT_TRUE(HandleEventsUntil([this] { return RefreshedCount() >= 3; }));
    browser->Albums().StopAlbumRefresh();

    EXPECT_FALSE(browser->Albums().IsAlbumRefreshRunning());
    EXPECT_EQ(browser->Albums().AlbumRefreshExitCode(), 1);
    const int done = RefreshedCount();
    EXPECT_GE(done, 3);
    EXPECT_LT(done, int(paths.size()));
    // Nothing left the album or the window; the entries not done keep their placeholders.
    EXPECT_EQ(AlbumPaths(), paths);
    EXPECT_EQ(WindowPaths(), paths);
    for (const std::string& path : paths)
        EXPECT_TRUE(IsRefreshed(path) ? ShowsItsPicture(path) : ShowsPlaceholder(path)) << path;
    // The automatic commit is on again: the rows of the loaded thumbnails are committed.
    EXPECT_GE(CommittedRows(), done);

    // Nothing of the stopped run comes late; a new run does the rest.
    QCoreApplication::processEvents();
    EXPECT_EQ(RefreshedCount(), done);
    browser->Albums().StartAlbumRefresh();
    ASSERT_TRUE(WaitForTheWorker());
    EXPECT_EQ(browser->Albums().AlbumRefreshExitCode(), 0);
    EXPECT_EQ(RefreshedCount(), int(paths.size()));
    for (const std::string& path : paths) EXPECT_TRUE(ShowsItsPicture(path)) << path;
    EXPECT_EQ(CommittedRows(), int(paths.size()));
}

TEST_F(AlbumRefreshTest, AnEmptyAlbumEndsAtOnceWithZeroAndAStopWithoutAWorkerReturnsAtOnce)
{
    REQUIRE_TOOL("sqlite3");
    // The set-up filled the window from the empty working album without starting the worker.
    EXPECT_EQ(browser->Albums().CurrentAlbumTitle(), WorkspaceAlbumName);
    EXPECT_FALSE(browser->Albums().IsAlbumRefreshRunning());
    EXPECT_EQ(browser->Albums().AlbumRefreshExitCode(), -1);

    // A stop with nothing running neither waits (no event is handled) nor marks a run stopped.
    const auto stopReturnsAtOnce = [this] {
        bool eventsRan = false;
        QTimer::singleShot(0, [&eventsRan] { eventsRan = true; });
        browser->Albums().StopAlbumRefresh();
        const bool atOnce = !eventsRan;
        QCoreApplication::processEvents();
        return atOnce;
    };
    EXPECT_TRUE(stopReturnsAtOnce());

    browser->Albums().StartAlbumRefresh();
    ASSERT_TRUE(WaitForTheWorker());
    EXPECT_EQ(browser->Albums().AlbumRefreshExitCode(), 0);
    EXPECT_TRUE(stopReturnsAtOnce());
    EXPECT_EQ(browser->Albums().AlbumRefreshExitCode(), 0);

    // The run switched the automatic commit off and on again: a row stored now is committed.
    const std::string picture = MakePictures("one", 1).front();
    ASSERT_NE(CatalogueFile(picture, nullptr, nullptr), CatalogueFileResult::Failed);
    EXPECT_EQ(CommittedRows(), 1);
}

TEST_F(AlbumRefreshTest, TheAlbumBarNamesTheAlbumUnlessItIsTheWorkingOne)
{
    struct Case
    {
        std::string title;
        QString caption;
    };
    const Case cases[] = {
        {"Holidays", QStringLiteral("Album - Holidays")},
        {WorkspaceAlbumName, QStringLiteral("Album")},
        {"Zoo & Park", QStringLiteral("Album - Zoo & Park")},
    };
    ASSERT_TRUE(browser->Albums().Store().Add({}, "Holidays"));
    ASSERT_TRUE(browser->Albums().Store().Add({}, "Zoo & Park"));
    for (const Case& each : cases) {
        browser->SelectAlbum(each.title, false);
        EXPECT_EQ(browser->Bar(IDC_BROWSER_ALBUM_BAR)->windowTitle(), each.caption) << each.title;
    }
}

TEST_F(AlbumRefreshTest, InTheListViewEveryEntryGetsAPlaceholderAndBackInIconViewTheWorkerLoadsThem)
{
    const std::vector<std::string> paths = MakePictures("listed", 6);
    // The album window's own button switches it to the plain list.
    QAction* toggle = AlbumToolButton(ID_ALBUM_TOGGLE_VIEW);
    ASSERT_NE(toggle, nullptr);
    toggle->trigger();
    ASSERT_FALSE(browser->Albums().AlbumWnd()->IsIconView());

    OpenAlbum("Listed", paths);
    // Filling without the worker too (as a new working album is filled).
    for (const bool threaded : {true, false}) {
        browser->RefreshAlbum(threaded);
        EXPECT_FALSE(browser->Albums().IsAlbumRefreshRunning()) << threaded;
        EXPECT_EQ(WindowPaths(), paths) << threaded;
        for (const std::string& path : paths) {
            EXPECT_FALSE(IsRefreshed(path)) << path << " " << threaded;
            EXPECT_TRUE(ShowsPlaceholder(path)) << path << " " << threaded;
        }
    }

    toggle->trigger();
    ASSERT_TRUE(browser->Albums().AlbumWnd()->IsIconView());
    ASSERT_TRUE(WaitForTheWorker());
    EXPECT_EQ(browser->Albums().AlbumRefreshExitCode(), 0);
    for (const std::string& path : paths) {
        EXPECT_TRUE(IsRefreshed(path)) << path;
        EXPECT_TRUE(ShowsItsPicture(path)) << path;
    }
}

TEST_F(AlbumRefreshTest, AThumbnailTheGridHasGoesInAtOnceInIconViewAndKeepsItsFlag)
{
    const std::vector<std::string> shown = MakePictures("shown", 2);
    const std::vector<std::string> elsewhere = MakePictures("elsewhere", 1);
    browser->BrowseFolder(root + "shown", false, "");
    ASSERT_TRUE(SpinUntil(
        [&] {
            const auto lock = browser->Thumbnails().Hold();
            const CThumbnailList::Item item = browser->Thumbnails().Find(shown[0]);
            return item && !item->m_picture.isNull();
        },
        20000));

    OpenAlbum("Mixed", {shown[0], elsewhere[0]});
    // Before the worker has delivered anything.
    EXPECT_TRUE(IsRefreshed(shown[0]));
    EXPECT_TRUE(ShowsItsPicture(shown[0]));
    EXPECT_FALSE(IsRefreshed(elsewhere[0]));
    EXPECT_TRUE(ShowsPlaceholder(elsewhere[0]));

    ASSERT_TRUE(WaitForTheWorker());
    EXPECT_EQ(browser->Albums().AlbumRefreshExitCode(), 0);
    EXPECT_TRUE(IsRefreshed(elsewhere[0]));
    EXPECT_TRUE(ShowsItsPicture(elsewhere[0]));
    EXPECT_TRUE(ShowsItsPicture(shown[0]));
}

TEST_F(AlbumRefreshTest, ChangesToTheAlbumWhileTheWorkerRunsNeverMarkOrShowTheWrongEntry)
{
    const std::vector<std::string> first = MakePictures("first", 40);
    const std::vector<std::string> second = MakePictures("second", 20);
    ScopedMessageBoxResponder yes([](const MessageBoxRequest&) {
        return MessageBoxResponse{IDYES, false};
    });
    std::mt19937 random(1812);
    const auto pick = [&random](int count) {
        return int(std::uniform_int_distribution<int>(0, count - 1)(random));
    };

    for (int round = 0; round < 8; ++round) {
        OpenAlbum("First", first);
        const std::vector<std::string>* source = &first;
        for (int step = 0; step < 30; ++step) {
            // Let some of the worker's deliveries through.
            for (int turns = pick(4); turns > 0; --turns) QCoreApplication::processEvents();
            const std::vector<std::string> album = AlbumPaths();
            switch (pick(7)) {
                case 0:
                    // The entry the worker has in hand removed: the first one not refreshed.
                    for (const AlbumImage& entry : *browser->Albums().CurrentAlbum())
                        if (!entry.refreshed) {
                            browser->RemoveFromAlbum({entry.path});
                            break;
                        }
                    break;
                case 1:
                    // Any entry removed.
                    if (!album.empty())
                        browser->RemoveFromAlbum({album[size_t(pick(int(album.size())))]});
                    break;
                case 2: {
                    // A removed entry comes back, loaded at once.
                    std::vector<std::string> missing;
                    for (const std::string& path : *source)
                        if (std::find(album.begin(), album.end(), path) == album.end())
                            missing.push_back(path);
                    if (!missing.empty())
                        (void)browser->Albums().AddToAlbum(
                            nullptr, missing[size_t(pick(int(missing.size())))]);
                    break;
                }
                case 3: {
                    // The entries replaced by a new order (a sort).
                    std::vector<std::string> order = album;
                    std::shuffle(order.begin(), order.end(), random);
                    browser->SetAlbumFiles(order);
                    break;
                }
                case 4:
                    // Another album selected.
                    if (source == &first) {
                        OpenAlbum("Second", second);
                        source = &second;
                    } else {
                        OpenAlbum("First", first);
                        source = &first;
                    }
                    break;
                case 5:
                    // The album dropped: the working album becomes current.
                    browser->Albums().DeleteAlbum();
                    ASSERT_EQ(browser->Albums().CurrentAlbumTitle(), WorkspaceAlbumName);
                    OpenAlbum("First", first);
                    source = &first;
                    break;
                default:
                    // The whole album filled again.
                    browser->RefreshAlbum(true);
                    break;
            }
        }
        ASSERT_TRUE(WaitForTheWorker()) << round;
        // The window lists exactly the album's entries, each marked and showing its own
        // picture.
        const std::vector<std::string> album = AlbumPaths();
        std::vector<std::string> window = WindowPaths();
        EXPECT_EQ(std::set<std::string>(album.begin(), album.end()),
                  std::set<std::string>(window.begin(), window.end()))
            << round;
        EXPECT_EQ(album.size(), window.size()) << round;
        for (const std::string& path : album) {
            EXPECT_TRUE(IsRefreshed(path)) << path << " round " << round;
            EXPECT_TRUE(ShowsItsPicture(path)) << path << " round " << round;
        }
    }
}

TEST_F(AlbumRefreshTest, EntriesAddedWhileARunIsEndingGetTheirThumbnailsFromANewRun)
{
    const std::vector<std::string> first = MakePictures("first", 3);
    const std::vector<std::string> later = MakePictures("later", 5);
    // The first run, having found no entry left, takes a while to end.
    auto ending = std::make_shared<std::atomic<int>>(0);
    CBrowserAlbums::SetAlbumRefreshHooks({}, [ending] {
        if (ending->fetch_add(1) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(400));
    });
    OpenAlbum("Trip", first);
    ASSERT_TRUE(SpinUntil([&] { return ending->load() > 0; }));
    ASSERT_TRUE(browser->Albums().IsAlbumRefreshRunning());

    EXPECT_EQ(browser->AddFilesToCurrentAlbum(later), int(later.size()));
    ASSERT_TRUE(WaitForTheWorker());
    std::vector<std::string> all = first;
    all.insert(all.end(), later.begin(), later.end());
    EXPECT_EQ(AlbumPaths(), all);
    for (const std::string& path : all) {
        EXPECT_TRUE(IsRefreshed(path)) << path;
        EXPECT_TRUE(ShowsItsPicture(path)) << path;
    }
}

// The result window's batch: every new entry goes in at once with a placeholder, in the given
// order, and one worker run loads the thumbnails; entries already there and files that are no
// pictures are skipped.
TEST_F(AlbumRefreshTest, ABatchOfFilesGoesInWithPlaceholdersAndOneRunLoadsThem)
{
    const std::vector<std::string> paths = MakePictures("found", 4);
    OpenAlbum("Found", {paths[0]});
    ASSERT_TRUE(WaitForTheWorker());
    const std::string text = root + "found/notes.txt";
    std::ofstream(text) << "no picture";
    auto loads = std::make_shared<std::atomic<int>>(0);
    CBrowserAlbums::SetAlbumRefreshHooks([loads] { ++*loads; }, {});

    EXPECT_EQ(
        browser->AddFilesToCurrentAlbum({paths[3], paths[1], paths[0], text, paths[2], paths[3]}),
        3);
    const std::vector<std::string> expected = {paths[0], paths[3], paths[1], paths[2]};
    EXPECT_EQ(AlbumPaths(), expected);
    EXPECT_EQ(WindowPaths(), expected);
    // Nothing was decoded on this thread: the new entries wait for the worker.
    for (size_t i = 1; i < expected.size(); ++i) {
        EXPECT_FALSE(IsRefreshed(expected[i])) << expected[i];
        EXPECT_TRUE(ShowsPlaceholder(expected[i])) << expected[i];
    }
    EXPECT_TRUE(browser->Albums().IsAlbumRefreshRunning());
    ASSERT_TRUE(WaitForTheWorker());
    EXPECT_EQ(loads->load(), 3);
    for (const std::string& path : expected) EXPECT_TRUE(ShowsItsPicture(path)) << path;
}

TEST_F(AlbumRefreshTest, DestroyingTheBrowserWhileTheWorkerRunsEndsItWithoutAnEventLoop)
{
    const std::vector<std::string> paths = MakePictures("long", 60);
    auto loads = std::make_shared<std::atomic<int>>(0);
    CBrowserAlbums::SetAlbumRefreshHooks(
        [loads] {
            ++*loads;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        {});
    OpenAlbum("Long", paths);
    ASSERT_TRUE(HandleEventsUntil([&] { return loads->load() >= 3; }));
    ASSERT_TRUE(browser->Albums().IsAlbumRefreshRunning());

    // An event waiting when the destruction begins must not be handled inside it.
    bool destroying = false;
    bool handledInside = false;
    QTimer::singleShot(0, [&] { handledInside = destroying; });
    destroying = true;
    browser.reset();
    destroying = false;
    EXPECT_FALSE(handledInside);
    // The worker ended with the browser: it loads nothing more.
    const int loaded = loads->load();
    EXPECT_LT(loaded, int(paths.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QCoreApplication::processEvents();
    EXPECT_EQ(loads->load(), loaded);
}

// Sorting the album by date puts a catalogued picture by its shooting date among pictures the
// catalogue does not know, which sort by the date their files give, never by the date the
// catalogued file was copied.
TEST_F(AlbumRefreshTest, SortByDateTakesTheCataloguedShootingDate)
{
    REQUIRE_TOOL("exiftool");
    const std::vector<std::string> paths = MakePictures("dates", 2);
    const std::string& catalogued = paths[0];
    const std::string& other = paths[1];
    int exitCode = -1;
    testsupport::RunTool("exiftool",
                         {"-q", "-overwrite_original", "-DateTimeOriginal=2001:02:03 04:05:06",
                          QString::fromStdString(catalogued)},
                         &exitCode);
    ASSERT_EQ(exitCode, 0);
    ASSERT_NE(CatalogueFile(catalogued, nullptr, nullptr), CatalogueFileResult::Failed);
    // The other file dates from 2010 by its file time (no shooting-date reader in this test).
    QFile file(QString::fromStdString(other));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime(QDate(2010, 1, 1), QTime(12, 0)),
                                 QFileDevice::FileModificationTime));
    file.close();

    OpenAlbum("Dates", {other, catalogued});
    browser->Albums().AlbumWnd()->SortAlbum(2);
    EXPECT_EQ(*browser->Albums().CurrentAlbum(),
              (AlbumImageList{AlbumImage{catalogued, true}, AlbumImage{other, true}}));
}
