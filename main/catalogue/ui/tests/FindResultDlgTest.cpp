// The search result window as the user meets it: a search filling it (the real engine over a
// folder, and results handed in the way the engine hands them), its counters, progress bar,
// tick buttons, preview, close and stop, show in browser and the album menu, each through the
// window's own buttons, menu and dialogs, with a browser that records what it is asked.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>
#include <thread>
#include <chrono>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/catalogue/AlbumBrowser.h"
#include "main/catalogue/SearchEngine.h"
#include "main/catalogue/tests/CatalogueTestSupport.h"
#include "main/catalogue/ui/FindResultDlg.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/SelectAlbumDlg.h"
#include "resources/TextIds.h"
#include "testsupport/Ceilings.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/UserInput.h"
#include "testsupport/ModalDialogDriver.h"

namespace fs = std::filesystem;
using namespace catalogue_test;

namespace {

// The browser as the result window sees it: albums by title in store order, the current one,
// and a log of every call that changes something, in order.
class ResultsAlbumBrowser : public IAlbumBrowser
{
public:
    QWidget* Window() override { return nullptr; }
    std::string GetCurrentFolder() const override { return "/"; }
    void BrowseFolder(const std::string& location, bool fromHistory,
                      const std::string& fileToSelect) override
    {
        log.push_back("Browse " + location + " " + (fromHistory ? "1" : "0") + " " + fileToSelect);
    }
    std::vector<std::string> GetAlbumTitles() const override
    {
        std::vector<std::string> titles;
        for (const auto& [title, files] : albums) titles.push_back(title);
        return titles;
    }
    bool HasAlbum(const std::string& title) const override { return albums.count(title) != 0; }
    bool RemoveStoredAlbum(const std::string& title) override
    {
        log.push_back("Remove " + title);
        return albums.erase(title) != 0;
    }
    bool CreateAlbum(const std::string& title) override
    {
        log.push_back("Create " + title);
        return albums.emplace(title, std::vector<std::string>()).second;
    }
    void SelectAlbum(const std::string& title, bool refill) override
    {
        log.push_back("Select " + title + (refill ? " 1" : " 0"));
        current = title;
    }
    void ClearAlbum() override
    {
        log.push_back("Clear");
        albums[current].clear();
    }
    bool AddFileToCurrentAlbum(const std::string& path) override
    {
        log.push_back("Add " + path);
        albums[current].push_back(path);
        return true;
    }
    // One logged call for the whole batch, its paths in order.
    int AddFilesToCurrentAlbum(const std::vector<std::string>& paths) override
    {
        std::string entry = "AddFiles";
        for (const std::string& path : paths) {
            entry += " " + path;
            albums[current].push_back(path);
        }
        log.push_back(entry);
        return int(paths.size());
    }
    bool AskSaveWorkspace(uint32_t textId) override
    {
        log.push_back("Ask " + std::to_string(textId));
        return saveWorkspaceAnswer;
    }

    std::map<std::string, std::vector<std::string>> albums;
    std::string current = "__workspace__";
    bool saveWorkspaceAnswer = true;
    std::vector<std::string> log;
};

// A small JPEG picture of its own colour.
void WritePicture(const std::string& path, int seed)
{
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor((seed * 37) % 256, (seed * 91) % 256, (seed * 13) % 256));
    ASSERT_TRUE(image.save(QString::fromStdString(path), "JPG", 90));
}

QPushButton* ResultButton(const QWidget* window, int id)
{
    auto* button = FindControl<QPushButton>(window, id);
    EXPECT_NE(button, nullptr) << "button " << id;
    return button;
}

std::string LabelText(const QWidget* window, int id)
{
    const auto* label = FindControl<QLabel>(window, id);
    return label ? label->text().toStdString() : std::string("<no control>");
}

// Runs the event loop for a while, as the user waits.
void Wait(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(5);
    }
}

QAction* FindCommand(QMenu* menu, int command)
{
    for (QAction* action : menu->actions())
        if (action->data().toInt() == command) return action;
    return nullptr;
}

// The commands of the album menu as the window opens it, with their enabled states; the menu is
// closed again without a choice.
std::map<int, bool> AlbumMenuStates(CFindResultDlg& window)
{
    std::map<int, bool> states;
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!shown) return;
        for (QAction* action : shown->actions())
            if (!action->isSeparator()) states[action->data().toInt()] = action->isEnabled();
        QTest::keyClick(shown, Qt::Key_Escape);
    });
    ResultButton(&window, IDC_FIND_RESULT_ALBUM)->click();
    return states;
}

// Chooses command from the menu the album button opens, with the keyboard as a user would.
// False when the menu did not open or did not offer the command enabled.
bool ChooseAlbumCommand(CFindResultDlg& window, int command)
{
    bool chosen = false;
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!shown) return;
        QAction* action = FindCommand(shown, command);
        if (!action || !action->isEnabled()) {
            QTest::keyClick(shown, Qt::Key_Escape);
            return;
        }
        shown->setActiveAction(action);
        QTest::keyClick(shown, Qt::Key_Return);
        chosen = true;
    });
    ResultButton(&window, IDC_FIND_RESULT_ALBUM)->click();
    return chosen;
}

// Answers the album name prompt: its title is the album-name text; types name and presses OK,
// or presses Cancel when cancel is set.
ModalDialogDriver::Step AnswerNamePrompt(const std::string& name, bool cancel,
                                         std::string* title = nullptr)
{
    return [=](QWidget* window) {
        auto* edit = FindControl<QLineEdit>(window, IDC_FIND_RESULT_NAME);
        if (!edit) return false;
        if (title) *title = window->windowTitle().toStdString();
        edit->setText(QString::fromStdString(name));
        FindControl<QPushButton>(window, cancel ? IDCANCEL : IDOK)->click();
        return true;
    };
}

// Answers the album picker: chooses the album of that title (none: Cancel); remembers what it
// offered.
ModalDialogDriver::Step AnswerAlbumPicker(const std::string& title,
                                          std::vector<std::string>* offered)
{
    return [=](QWidget* window) {
        auto* picker = qobject_cast<CSelectAlbumDlg*>(window);
        if (!picker) return false;
        QListWidget* list = picker->ListInUse();
        for (int i = 0; i < list->count(); ++i) {
            offered->push_back(list->item(i)->text().toStdString());
            if (list->item(i)->text().toStdString() == title) list->setCurrentRow(i);
        }
        if (title.empty())
            picker->reject();
        else
            picker->accept();
        return true;
    };
}

class FindResultDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        form.setWindowTitle("form");
        form.setGeometry(250, 200, 300, 200);
        form.show();
        window = std::make_unique<CFindResultDlg>(&form, &browser);
    }
    void TearDown() override { window.reset(); }

    // A search of the given results, handed in the way the engine hands them.
    void Search(const std::vector<std::string>& results)
    {
        window->BeginSearch();
        for (const std::string& result : results) {
            window->AddResult(result);
            QCoreApplication::processEvents();
        }
        window->AddExamined(int(results.size()));
        window->EndSearch();
    }

    std::vector<bool> Ticks() const
    {
        std::vector<bool> ticks;
        for (int i = 0; i < window->ResultCount(); ++i) ticks.push_back(window->IsResultChecked(i));
        return ticks;
    }

    CqvApp app;
    testsupport::EnglishTexts english;
    TempFolder dir;
    QWidget form;
    ResultsAlbumBrowser browser;
    std::unique_ptr<CFindResultDlg> window;
};

}  // namespace

// The real engine walks a folder of seven pictures and a text file into the window: every
// picture arrives ticked under its exact path, listed by name with its folder beside it, the
// counters read the template's texts, the form is disabled while the window is open, the
// window's own buttons follow its state and the bar stands full once the search has ended.
TEST_F(FindResultDlgTest, EngineSearchFillsTheWindowTicked)
{
    std::set<std::string> pictures;
    for (int i = 0; i < 7; ++i) {
        const std::string path = dir / ("pic" + std::to_string(i) + ".jpg");
        WritePicture(path, i);
        pictures.insert(path);
    }
    WriteFile(dir / "notes.txt", "not a picture");

    CImageSearch search;
    search.m_bFastMode = true;
    search.m_strFastText.clear();
    window->StartSearch(search, SearchPlace::Folder, dir.path());
    // The job lets go of the engine only after the window has heard the search end.
    ASSERT_TRUE(testsupport::SpinUntil(
        [&] { return !window->IsSearching() && !window->IsSearchJobBusy(); }));

    ASSERT_EQ(window->ResultCount(), 7);
    std::vector<std::string> listed;
    for (int i = 0; i < 7; ++i) {
        listed.push_back(window->ResultPath(i));
        const QTreeWidgetItem* item = window->List()->topLevelItem(i);
        EXPECT_EQ(item->text(CFindResultDlg::kNameColumn).toStdString(),
                  "pic" + std::to_string(i) + ".jpg");
        EXPECT_EQ(item->text(CFindResultDlg::kFolderColumn).toStdString(), std::string(dir.path()));
    }
    EXPECT_EQ(listed, std::vector<std::string>(pictures.begin(), pictures.end()));
    EXPECT_EQ(Ticks(), std::vector<bool>(7, true));
    EXPECT_EQ(window->ExaminedCount(), 7);
    EXPECT_EQ(LabelText(window.get(), IDC_FIND_RESULT_EXAMINED), "Files examined: 7");
    EXPECT_EQ(LabelText(window.get(), IDC_FIND_RESULT_FOUND), "Files found: 7");

    // Idle after the search: stop disabled, the result actions enabled; the form still waits.
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->IsSearching());
    EXPECT_FALSE(form.isEnabled());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(ResultButton(window.get(), IDOK)->isEnabled());
    for (int id : {int(IDCANCEL), int(IDC_FIND_RESULT_CHECK_ALL), int(IDC_FIND_RESULT_UNCHECK_ALL),
                   int(IDC_FIND_RESULT_SHOW), int(IDC_FIND_RESULT_ALBUM)})
        EXPECT_TRUE(ResultButton(window.get(), id)->isEnabled()) << id;
    EXPECT_EQ(FindControl<QProgressBar>(window.get(), IDC_FIND_RESULT_PROGRESS)->value(),
              CFindResultDlg::kProgressRange);
}

// While a search runs the window is usable although its parent form is disabled, the progress
// bar moves, stop is the only action, and the stop button sets the flag the engine reads; the
// next search starts afresh.
TEST_F(FindResultDlgTest, SearchingStateProgressAndStop)
{
    window->BeginSearch();
    EXPECT_TRUE(window->isVisible());
    // No placement stored yet: centred on the form.
    const QPoint offset = window->frameGeometry().center() - form.frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 4) << offset.x() << "," << offset.y();
    EXPECT_FALSE(form.isEnabled());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_TRUE(window->IsSearching());
    EXPECT_TRUE(ResultButton(window.get(), IDOK)->isEnabled());
    for (int id : {int(IDCANCEL), int(IDC_FIND_RESULT_CHECK_ALL), int(IDC_FIND_RESULT_UNCHECK_ALL),
                   int(IDC_FIND_RESULT_ALBUM)})
        EXPECT_FALSE(ResultButton(window.get(), id)->isEnabled()) << id;
    EXPECT_EQ(LabelText(window.get(), IDC_FIND_RESULT_EXAMINED), "Files examined: 0");
    EXPECT_EQ(LabelText(window.get(), IDC_FIND_RESULT_FOUND), "Files found: 0");

    // The name and folder columns fill the list less a scroll bar at once.
    const int scrollBar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    EXPECT_EQ(window->List()->columnWidth(0) + window->List()->columnWidth(1),
              window->List()->viewport()->width() - scrollBar);

    auto* progress = FindControl<QProgressBar>(window.get(), IDC_FIND_RESULT_PROGRESS);
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->maximum(), CFindResultDlg::kProgressRange);
    // The bar moves on its own while the search runs: a loaded machine only makes it slower.
    std::set<int> positions;
    EXPECT_TRUE(testsupport::SpinUntil(
        [&] {
            positions.insert(progress->value());
            return positions.size() >= 4;
        },
        30000))
        << "the bar does not move";

    window->AddExamined(5);
    window->AddExamined(2);
    EXPECT_EQ(LabelText(window.get(), IDC_FIND_RESULT_EXAMINED), "Files examined: 7");

    EXPECT_FALSE(window->IsStopRequested());
    ResultButton(window.get(), IDOK)->click();
    EXPECT_TRUE(window->IsStopRequested());
    window->AddResult("/pictures/a.jpg");
    window->EndSearch();
    EXPECT_EQ(progress->value(), CFindResultDlg::kProgressRange);
    Wait(120);
    EXPECT_EQ(progress->value(), CFindResultDlg::kProgressRange)
        << "the bar moves after the search";

    // A new search clears the flag, the results and the counts.
    window->BeginSearch();
    EXPECT_FALSE(window->IsStopRequested());
    EXPECT_EQ(window->ResultCount(), 0);
    EXPECT_EQ(window->ResultPath(0), "");
    EXPECT_EQ(window->ExaminedCount(), 0);
    window->EndSearch();
}

namespace {

// A search whose test of one file takes a while, as a file on a slow disc does.
class SlowSearch : public CImageSearch
{
public:
    void TestFile(const std::string& path) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // A disc that stalls at one file until the test lets it go on.
        if (++m_tested == m_stallAt) {
            m_stalled = true;
            while (!m_goOn) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        CImageSearch::TestFile(path);
    }
    int m_stallAt = 0;  // 0: never stalls
    std::atomic<bool> m_stalled = false, m_goOn = false;

private:
    int m_tested = 0;
};

// A search that fails part-way, as one over a catalogue that throws does.
class FailingSearch : public CImageSearch
{
public:
    void TestFile(const std::string& path) override
    {
        if (++m_tested == 3) throw std::runtime_error("database disk image is malformed");
        CImageSearch::TestFile(path);
    }
    int m_tested = 0;
};

}  // namespace

// A search runs beside the window: its timers and input go on, matches arrive in batches while
// it runs, and the Stop button ends it within a second with every match found so far listed
// and nothing arriving afterwards.
TEST_F(FindResultDlgTest, StopButtonEndsARunningSearchWithinASecond)
{
    for (int i = 0; i < 400; ++i) WriteFile(dir / ("pic" + std::to_string(i) + ".jpg"), "");
    // The search stalls at its 60th file until the window has been seen going on meanwhile:
    // its timer ticking, and a batch of matches listed (at least one batch went out in the
    // 300 ms the 59 files before took).
    SlowSearch search;
    search.m_stallAt = 60;
    window->StartSearch(search, SearchPlace::Folder, dir.path());
    EXPECT_TRUE(window->IsSearching());
    int ticksWhileStalled = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (search.m_stalled) ++ticksWhileStalled;
    });
    timer.start(10);
    const bool seen = testsupport::SpinUntil(
        [&] { return window->ResultCount() >= 1 && ticksWhileStalled > 5; }, 20000);
    EXPECT_TRUE(window->IsSearching());
    search.m_goOn = true;
    ASSERT_TRUE(seen);

    QElapsedTimer clock;
    clock.start();
    ResultButton(window.get(), IDOK)->click();
    ASSERT_TRUE(testsupport::SpinUntil([&] { return !window->IsSearching(); },
                                       testsupport::kAtOnceCeilingMs));
    EXPECT_LT(clock.elapsed(), testsupport::kAtOnceCeilingMs);
    EXPECT_TRUE(testsupport::SpinUntil([&] { return !window->IsSearchJobBusy(); },
                                       testsupport::kAtOnceCeilingMs));
    const int listed = window->ResultCount();
    EXPECT_LT(listed, 400);
    EXPECT_EQ(window->ExaminedCount(), listed);
    Wait(150);
    EXPECT_EQ(window->ResultCount(), listed);
    EXPECT_TRUE(ResultButton(window.get(), IDCANCEL)->isEnabled());
}

// A search that throws still ends: the window leaves its searching state with what was found
// until then, and its buttons answer again.
TEST_F(FindResultDlgTest, ASearchThatFailsStillEnds)
{
    for (int i = 0; i < 6; ++i) WritePicture(dir / ("pic" + std::to_string(i) + ".jpg"), i);
    FailingSearch search;
    search.m_bFastMode = true;
    search.m_strFastText.clear();
    window->StartSearch(search, SearchPlace::Folder, dir.path());
    ASSERT_TRUE(testsupport::SpinUntil(
        [&] { return !window->IsSearching() && !window->IsSearchJobBusy(); }));
    EXPECT_EQ(window->ResultCount(), 2);
    EXPECT_TRUE(ResultButton(window.get(), IDCANCEL)->isEnabled());
    EXPECT_FALSE(ResultButton(window.get(), IDOK)->isEnabled());
}

// Destroying the window while its search runs stops the job; nothing reaches the window after.
TEST_F(FindResultDlgTest, ClosingTheFormDuringASearchEndsTheJob)
{
    for (int i = 0; i < 400; ++i) WriteFile(dir / ("pic" + std::to_string(i) + ".jpg"), "");
    SlowSearch search;
    window->StartSearch(search, SearchPlace::Folder, dir.path());
    ASSERT_TRUE(testsupport::SpinUntil([&] { return window->ResultCount() >= 1; }));
    QElapsedTimer clock;
    clock.start();
    window.reset();
    EXPECT_LT(clock.elapsed(), testsupport::kAtOnceCeilingMs);
    QCoreApplication::processEvents();
}

// Tick all, untick all and a double click change the ticks; the album commands then see them.
TEST_F(FindResultDlgTest, TickButtonsAndDoubleClick)
{
    Search({"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"});
    ResultButton(window.get(), IDC_FIND_RESULT_UNCHECK_ALL)->click();
    EXPECT_EQ(Ticks(), (std::vector<bool>{false, false, false}));

    // A double click toggles the tick of the (first) selected row.
    QTreeWidget* list = window->List();
    list->setCurrentItem(list->topLevelItem(1));
    const QRect row = list->visualItemRect(list->topLevelItem(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    EXPECT_EQ(Ticks(), (std::vector<bool>{false, true, false}));

    ASSERT_TRUE(ChooseAlbumCommand(*window, ID_FIND_ADD_TO_CURRENT));
    EXPECT_EQ(browser.log, std::vector<std::string>{"AddFiles /p/b.jpg"});

    ResultButton(window.get(), IDC_FIND_RESULT_CHECK_ALL)->click();
    EXPECT_EQ(Ticks(), (std::vector<bool>{true, true, true}));
}

// An offline volume's key is listed without its serial number, but the browser and the album
// receive the whole key.
TEST_F(FindResultDlgTest, OfflineKeyShownShortHandedOnWhole)
{
    const std::string key = "987:EOS_DIGITAL:/DCIM/100CANON/IMG_0001.JPG";
    Search({key});
    EXPECT_EQ(window->List()->topLevelItem(0)->text(CFindResultDlg::kNameColumn).toStdString(),
              "IMG_0001.JPG");
    EXPECT_EQ(window->List()->topLevelItem(0)->text(CFindResultDlg::kFolderColumn).toStdString(),
              "EOS_DIGITAL:/DCIM/100CANON/");
    EXPECT_EQ(window->ResultPath(0), key);

    ASSERT_TRUE(ChooseAlbumCommand(*window, ID_FIND_ADD_TO_CURRENT));
    window->List()->setCurrentItem(window->List()->topLevelItem(0));
    ResultButton(window.get(), IDC_FIND_RESULT_SHOW)->click();
    EXPECT_EQ(browser.log,
              (std::vector<std::string>{"AddFiles " + key,
                                        "Browse 987:EOS_DIGITAL:/DCIM/100CANON/ 0 " + key}));
}

// Results found in any order are listed by name, each name at the left whatever its folder. A
// long folder widens the folder column and a long name the name column, each to show its text
// whole; a shorter one later, and the next search, never narrow them.
TEST_F(FindResultDlgTest, NamesComeFirstInOrderAndColumnsWidenButNeverNarrow)
{
    window->BeginSearch();
    QTreeWidget* list = window->List();
    const auto advance = [&](const std::string& text) {
        return list->fontMetrics().horizontalAdvance(QString::fromStdString(text));
    };
    const int nameStart = list->columnWidth(0), folderStart = list->columnWidth(1);
    window->AddResult("/p/c.jpg");
    EXPECT_EQ(list->columnWidth(0), nameStart);
    EXPECT_EQ(list->columnWidth(1), folderStart);

    const std::string longFolder = "/" + std::string(300, 'x') + "/";
    window->AddResult(longFolder + "b.jpg");
    const int wideFolder = list->columnWidth(1);
    EXPECT_GE(wideFolder, advance(longFolder));
    EXPECT_EQ(list->columnWidth(0), nameStart);
    const QRect name = list->visualRect(list->indexFromItem(list->topLevelItem(0), 0));
    EXPECT_EQ(list->topLevelItem(0)->text(0), "b.jpg");
    EXPECT_LT(name.right(), list->viewport()->width());
    EXPECT_GE(name.width(), advance("b.jpg"));

    const std::string longName = std::string(200, 'n') + ".jpg";
    window->AddResult("/p/" + longName);
    const int wideName = list->columnWidth(0);
    EXPECT_GE(wideName, advance(longName));
    window->AddResult("/q/a.jpg");
    window->AddResult("/p/A.jpg");
    EXPECT_EQ(list->columnWidth(0), wideName);
    EXPECT_EQ(list->columnWidth(1), wideFolder);
    std::vector<std::string> listed;
    for (int i = 0; i < window->ResultCount(); ++i) listed.push_back(window->ResultPath(i));
    EXPECT_EQ(listed, (std::vector<std::string>{"/p/A.jpg", "/q/a.jpg", longFolder + "b.jpg",
                                                "/p/c.jpg", "/p/" + longName}));
    EXPECT_EQ(Ticks(), std::vector<bool>(5, true));
    window->EndSearch();
    window->BeginSearch();
    EXPECT_EQ(list->columnWidth(0), wideName);
    EXPECT_EQ(list->columnWidth(1), wideFolder);
    window->EndSearch();
}

// Closing after a search hides the window, saves its placement and gives the form back; the
// next search shows the window at the stored place.
TEST_F(FindResultDlgTest, CloseReenablesTheFormAndKeepsThePlacement)
{
    Search({"/p/a.jpg"});
    window->move(window->pos() + QPoint(37, 23));
    const QRect moved = window->geometry();
    ResultButton(window.get(), IDCANCEL)->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(form.isEnabled());
    std::string placement;
    EXPECT_TRUE(app.GetProfileBinary("Find", "Result Placement", placement));
    EXPECT_EQ(placement.size(), kWindowPlacementSize);

    // Somewhere else meanwhile; the next search restores the stored place.
    window->move(moved.topLeft() + QPoint(100, 100));
    window->BeginSearch();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), moved);
    EXPECT_FALSE(form.isEnabled());
    window->EndSearch();
}

// The close box during a search stops it and hides the window; the form comes back only when
// the engine has ended the search, so no second search can start inside the first one's loop.
TEST_F(FindResultDlgTest, CloseBoxDuringSearchStopsIt)
{
    window->BeginSearch();
    window->AddResult("/p/a.jpg");
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(window->IsStopRequested());
    EXPECT_FALSE(form.isEnabled());
    window->EndSearch();
    EXPECT_TRUE(form.isEnabled());
    EXPECT_EQ(window->ResultCount(), 1) << "results found so far stay";
}

// Show in browser without a selection says so and goes nowhere; with one it sends the browser
// to the result's folder with the result selected.
TEST_F(FindResultDlgTest, ShowInBrowserNeedsASelection)
{
    Search({"/p/one/a.jpg", "/p/two/b.jpg"});
    std::vector<MessageBoxRequest> boxes;
    {
        ScopedMessageBoxResponder answer([&](const MessageBoxRequest& request) {
            boxes.push_back(request);
            return MessageBoxResponse{IDOK, false};
        });
        ResultButton(window.get(), IDC_FIND_RESULT_SHOW)->click();
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, LoadResString(IDS_FIND_RESULT_SELECT_FIRST));
    EXPECT_EQ(boxes[0].icon, uint32_t(MB_ICONERROR));
    EXPECT_TRUE(browser.log.empty());

    QTreeWidget* list = window->List();
    const QRect row = list->visualItemRect(list->topLevelItem(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, row.center());
    ResultButton(window.get(), IDC_FIND_RESULT_SHOW)->click();
    EXPECT_EQ(browser.log, std::vector<std::string>{"Browse /p/two/ 0 /p/two/b.jpg"});
}

// The preview shows the first selected result's thumbnail; selecting the shown result again
// (alone or with others after it) keeps the picture without loading it again; a file that is
// no picture shows nothing; no selection empties it; closing empties it.
TEST_F(FindResultDlgTest, PreviewFollowsTheFirstSelectedResult)
{
    const std::string first = dir / "a-first.jpg";
    const std::string second = dir / "b-second.jpg";
    WritePicture(first, 1);
    WritePicture(second, 2);
    const std::string broken = dir / "c-broken.jpg";
    WriteFile(broken, "\xFF\xD8\xFF\xE0 truncated");
    Search({first, second, broken});

    QTreeWidget* list = window->List();
    CImagePreview* preview = window->Preview();
    const auto select = [&](std::vector<int> rows) {
        list->clearSelection();
        for (int row : rows) list->topLevelItem(row)->setSelected(true);
    };
    select({0});
    ASSERT_FALSE(preview->Image().isNull());
    EXPECT_EQ(preview->Image().pixelColor(preview->Image().width() / 2, 10),
              QImage(QString::fromStdString(first)).pixelColor(32, 10));
    const qint64 shown = preview->Image().cacheKey();

    // The same result stays first: no new load.
    list->topLevelItem(1)->setSelected(true);
    EXPECT_EQ(preview->Image().cacheKey(), shown);
    list->topLevelItem(1)->setSelected(false);
    EXPECT_EQ(preview->Image().cacheKey(), shown);

    select({1});
    EXPECT_FALSE(preview->Image().isNull());
    EXPECT_NE(preview->Image().cacheKey(), shown);

    select({2});
    EXPECT_TRUE(preview->Image().isNull());

    select({0});
    EXPECT_FALSE(preview->Image().isNull());
    select({});
    EXPECT_TRUE(preview->Image().isNull());

    select({0});
    ResultButton(window.get(), IDCANCEL)->click();
    EXPECT_TRUE(preview->Image().isNull());
}

// The album menu: 33070 and 33072 are greyed while the browser has no album.
TEST_F(FindResultDlgTest, AlbumMenuGreysChoicesWithoutAlbums)
{
    Search({"/p/a.jpg"});
    const std::map<int, bool> without = AlbumMenuStates(*window);
    EXPECT_EQ(without, (std::map<int, bool>{{ID_FIND_NEW_ALBUM, true},
                                            {ID_FIND_ADD_TO_CURRENT, true},
                                            {ID_FIND_ADD_TO_ALBUM, false},
                                            {ID_FIND_REPLACE_CURRENT, true},
                                            {ID_FIND_REPLACE_ALBUM, false}}));
    browser.albums["Holiday"] = {};
    const std::map<int, bool> with = AlbumMenuStates(*window);
    EXPECT_TRUE(with.at(ID_FIND_ADD_TO_ALBUM));
    EXPECT_TRUE(with.at(ID_FIND_REPLACE_ALBUM));
    EXPECT_TRUE(browser.log.empty());
}

// Every album command through the menu, with the prompts answered as a user would: what the
// browser is asked, in order, and what the albums hold afterwards.
TEST_F(FindResultDlgTest, AlbumCommandsPutTheTickedResultsIntoAnAlbum)
{
    struct Case
    {
        const char* what;
        int command;
        std::vector<bool> ticks;
        bool saveWorkspace;  // the browser's answer to its save question
        std::vector<ModalDialogDriver::Step> dialogs;
        int replaceAnswer;             // to the replace question (0: must not be asked)
        std::vector<std::string> log;  // every call that changes something, and the save question
        std::map<std::string, std::vector<std::string>> albums;
    };
    const std::string a = "/p/a.jpg", b = "/p/b.jpg", c = "/p/c.jpg";
    const std::string ask = "Ask " + std::to_string(IDS_FIND_RESULT_SAVE_WORKSPACE);
    std::vector<std::string> offered;
    std::string promptTitle;
    const std::map<std::string, std::vector<std::string>> before = {{"Holiday", {"/old/h.jpg"}},
                                                                    {"Work", {"/old/w.jpg"}}};
    const Case cases[] = {
        {"add to current",
         ID_FIND_ADD_TO_CURRENT,
         {true, false, true},
         true,
         {},
         0,
         {"AddFiles " + a + " " + c},
         {{"Holiday", {"/old/h.jpg"}}, {"Work", {"/old/w.jpg"}}, {"__workspace__", {a, c}}}},
        {"replace current",
         ID_FIND_REPLACE_CURRENT,
         {false, true, true},
         true,
         {},
         0,
         {"Clear", "AddFiles " + b + " " + c},
         {{"Holiday", {"/old/h.jpg"}}, {"Work", {"/old/w.jpg"}}, {"__workspace__", {b, c}}}},
        {"replace current, nothing ticked",
         ID_FIND_REPLACE_CURRENT,
         {false, false, false},
         true,
         {},
         0,
         {"Clear"},
         {{"Holiday", {"/old/h.jpg"}}, {"Work", {"/old/w.jpg"}}, {"__workspace__", {}}}},
        {"new album",
         ID_FIND_NEW_ALBUM,
         {true, true, false},
         true,
         {AnswerNamePrompt("Trip", false, &promptTitle)},
         0,
         {ask, "Create Trip", "Select Trip 1", "AddFiles " + a + " " + b},
         {{"Holiday", {"/old/h.jpg"}}, {"Work", {"/old/w.jpg"}}, {"Trip", {a, b}}}},
        {"new album, nothing ticked",
         ID_FIND_NEW_ALBUM,
         {false, false, false},
         true,
         {AnswerNamePrompt("Trip", false)},
         0,
         {ask, "Create Trip", "Select Trip 1"},
         {{"Holiday", {"/old/h.jpg"}}, {"Work", {"/old/w.jpg"}}, {"Trip", {}}}},
        {"new album over an existing one, No",
         ID_FIND_NEW_ALBUM,
         {true, true, true},
         true,
         {AnswerNamePrompt("Work", false)},
         IDNO,
         {ask},
         before},
        {"new album over an existing one, Yes",
         ID_FIND_NEW_ALBUM,
         {true, false, false},
         true,
         {AnswerNamePrompt("Work", false)},
         IDYES,
         {ask, "Remove Work", "Create Work", "Select Work 1", "AddFiles " + a},
         {{"Holiday", {"/old/h.jpg"}}, {"Work", {a}}}},
        {"new album, prompt cancelled",
         ID_FIND_NEW_ALBUM,
         {true, true, true},
         true,
         {AnswerNamePrompt("Trip", true)},
         0,
         {ask},
         before},
        {"new album, empty name",
         ID_FIND_NEW_ALBUM,
         {true, true, true},
         true,
         {AnswerNamePrompt("", false)},
         0,
         {ask},
         before},
        {"new album, working album not saved",
         ID_FIND_NEW_ALBUM,
         {true, true, true},
         false,
         {},
         0,
         {ask},
         before},
        {"add to album",
         ID_FIND_ADD_TO_ALBUM,
         {false, false, true},
         true,
         {AnswerAlbumPicker("Holiday", &offered)},
         0,
         {ask, "Select Holiday 1", "AddFiles " + c},
         {{"Holiday", {"/old/h.jpg", c}}, {"Work", {"/old/w.jpg"}}}},
        {"replace album",
         ID_FIND_REPLACE_ALBUM,
         {true, false, true},
         true,
         {AnswerAlbumPicker("Work", &offered)},
         0,
         {ask, "Select Work 1", "Clear", "AddFiles " + a + " " + c},
         {{"Holiday", {"/old/h.jpg"}}, {"Work", {a, c}}}},
        {"replace album, picker cancelled",
         ID_FIND_REPLACE_ALBUM,
         {true, true, true},
         true,
         {AnswerAlbumPicker("", &offered)},
         0,
         {ask},
         before},
        {"add to album, working album not saved",
         ID_FIND_ADD_TO_ALBUM,
         {true, true, true},
         false,
         {},
         0,
         {ask},
         before},
    };
    Search({a, b, c});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        browser.albums = before;
        browser.current = "__workspace__";
        browser.saveWorkspaceAnswer = test.saveWorkspace;
        browser.log.clear();
        offered.clear();
        promptTitle.clear();
        for (int i = 0; i < 3; ++i) window->SetResultChecked(i, test.ticks[size_t(i)]);

        std::vector<MessageBoxRequest> boxes;
        ScopedMessageBoxResponder answer([&](const MessageBoxRequest& request) {
            boxes.push_back(request);
            return MessageBoxResponse{test.replaceAnswer ? test.replaceAnswer : IDCANCEL, false};
        });
        ModalDialogDriver driver(test.dialogs);
        ASSERT_TRUE(ChooseAlbumCommand(*window, test.command));
        EXPECT_EQ(driver.Done(), test.dialogs.size());

        EXPECT_EQ(browser.log, test.log);
        EXPECT_EQ(browser.albums, test.albums);

        if (test.replaceAnswer) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, LoadResString(IDS_ALBUM_REPLACE_EXISTING));
            EXPECT_EQ(boxes[0].style & MB_TYPEMASK, uint32_t(MB_YESNO));
            EXPECT_EQ(boxes[0].icon, uint32_t(MB_ICONEXCLAMATION));
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        if (!promptTitle.empty()) {
            EXPECT_EQ(promptTitle, LoadResString(IDS_ALBUM_NAME_PROMPT));
        }
        if (!offered.empty()) {
            EXPECT_EQ(offered, (std::vector<std::string>{"Holiday", "Work"}));
        }
    }
}
