// The catalogue maintenance dialogs as the user meets them: the walk over a folder tree of real
// pictures with its counts, texts, preview and Cancel, and the options dialog's texts, Move and
// Compact, each through the dialog's own buttons. The catalogue file is checked with the
// sqlite3 shell.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/tests/CatalogueTestSupport.h"
#include "main/catalogue/ui/CatalogDlg.h"
#include "main/catalogue/ui/DatabaseOptimDlg.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/ImagePreview.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/ExifDateSegment.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;
using namespace catalogue_test;

namespace {

std::string Text(const QWidget* dialog, int id)
{
    const auto* label = FindControl<QLabel>(dialog, id);
    return label ? label->text().toStdString() : std::string("<no control>");
}

QPushButton* Button(const QWidget* dialog, int id)
{
    auto* button = FindControl<QPushButton>(dialog, id);
    EXPECT_NE(button, nullptr) << id;
    return button;
}

int RowCount(const std::string& database)
{
    return std::stoi(Sqlite3(database, {"select count(*) from images;"}));
}

// Starts a walk with the dialog's OK button and lets events run until the walk has ended.
bool Walk(CCatalogDlg& dialog)
{
    Button(&dialog, IDOK)->click();
    return testsupport::SpinUntil([&] { return !dialog.IsRunning(); }, 60000);
}

// The program's catalogue opened at a private file, with the settings of a first start.
class CatalogueDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        database = dir / "lumbra.db";
        app.WriteProfileStdString("Image Browser", "Thumbnail Database", database);
        SetCachingThumbnails(true, false);
        ASSERT_EQ(OpenCatalogue(nullptr, nullptr, database), CatalogueImport::None);
        ASSERT_EQ(GetCatalogue().GetPath(), database);
    }
    void TearDown() override { CloseCatalogue(); }

    CqvApp app;
    testsupport::EnglishTexts english;
    TempFolder dir;
    std::string database;
};

}  // namespace

// A walk over 250 pictures in four folders, started with OK, runs in the background: the
// dialog shows it running with its Stop button and a count in the template's words, every
// picture gets its row, and the texts are put back afterwards.
TEST_F(CatalogueDialogsTest, WalkCataloguesEveryPictureOfTheTree)
{
    REQUIRE_TOOL("sqlite3");
    const std::string root = dir / "Photos";
    std::vector<std::string> pictures = WriteSmallCameraTree(root);
    ASSERT_EQ(pictures.size(), 250u);

    CCatalogDlg dialog;
    dialog.SetFolder(root + "/");
    dialog.show();
    const std::string folderText = Text(&dialog, IDC_CATALOG_CURRENT_FOLDER);
    const std::string cancelText = Button(&dialog, IDCANCEL)->text().toStdString();
    EXPECT_EQ(Text(&dialog, IDC_CATALOG_CURRENT_FILE), "");
    EXPECT_EQ(Text(&dialog, IDC_CATALOG_COUNT), "");

    Button(&dialog, IDOK)->click();
    // OK returns at once, with the walk running.
    EXPECT_TRUE(dialog.IsRunning());
    EXPECT_EQ(Button(&dialog, IDCANCEL)->text(), ResText(IDS_CATALOGUE_STOP));
    EXPECT_FALSE(Button(&dialog, IDOK)->isEnabled());
    std::set<std::string> counts;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (dialog.IsRunning() && !Text(&dialog, IDC_CATALOG_COUNT).empty())
            counts.insert(Text(&dialog, IDC_CATALOG_COUNT));
    });
    watch.start(0);
    ASSERT_TRUE(testsupport::SpinUntil([&] { return !dialog.IsRunning(); }, 60000));
    watch.stop();
    ASSERT_FALSE(counts.empty());
    for (const std::string& count : counts) {
        int n = 0;
        ASSERT_EQ(std::sscanf(count.c_str(), "%d", &n), 1) << count;
        EXPECT_EQ(count, FormatStringStd("%d pictures catalogued so far", n));
    }

    // After the walk: every picture is in the file, and the dialog is ready for another walk.
    std::sort(pictures.begin(), pictures.end());
    std::string names;
    for (const std::string& picture : pictures) names += picture + "\n";
    EXPECT_EQ(Sqlite3(database, {"select name from images order by name;"}), names);
    EXPECT_EQ(Sqlite3(database, {"select count(*) from images where size > 0 and "
                                 "length(data) > 0 and width = 64 and height = 48;"}),
              "250\n");
    EXPECT_EQ(Text(&dialog, IDC_CATALOG_CURRENT_FILE), "250 pictures were catalogued.");
    EXPECT_EQ(Text(&dialog, IDC_CATALOG_COUNT), "");
    EXPECT_EQ(Text(&dialog, IDC_CATALOG_CURRENT_FOLDER), folderText);
    EXPECT_EQ(Button(&dialog, IDCANCEL)->text().toStdString(), cancelText);
    EXPECT_TRUE(Button(&dialog, IDOK)->isEnabled());
    EXPECT_TRUE(Button(&dialog, IDC_CATALOG_BROWSE)->isEnabled());
    EXPECT_TRUE(dialog.Preview()->Image().isNull());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(app.GetProfileStdString("General", "Catalog Folder", ""), root + "/");
}

// Cancel during the walk stops it within a picture: what was done is committed and counted,
// the dialog stays open, and a second Cancel closes it.
TEST_F(CatalogueDialogsTest, CancelStopsTheWalkAndKeepsWhatWasDone)
{
    REQUIRE_TOOL("sqlite3");
    const std::string root = dir / "Card";
    std::vector<std::string> pictures;
    WriteSmallCameraPictures(root + "/DCIM", "img", 300, pictures);

    CCatalogDlg dialog;
    dialog.SetFolder(root);
    dialog.show();
    int shownAtCancel = -1;
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        int count = 0;
        QPushButton* cancel = Button(&dialog, IDCANCEL);
        if (shownAtCancel < 0 && dialog.IsWalkBusy() &&
            std::sscanf(Text(&dialog, IDC_CATALOG_COUNT).c_str(), "%d", &count) == 1 &&
            count >= 1) {
            shownAtCancel = count;
            cancel->click();
            EXPECT_FALSE(cancel->isEnabled());
        }
    });
    clicker.start(0);
    EXPECT_TRUE(Walk(dialog));
    clicker.stop();

    ASSERT_GE(shownAtCancel, 1);
    const int rows = RowCount(database);
    EXPECT_GE(rows, shownAtCancel);
    EXPECT_LT(rows, 300);
    EXPECT_EQ(Text(&dialog, IDC_CATALOG_CURRENT_FILE),
              std::to_string(rows) + " pictures were catalogued.");
    EXPECT_FALSE(dialog.IsWalkBusy());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(Button(&dialog, IDCANCEL)->isEnabled());
    Button(&dialog, IDCANCEL)->click();
    EXPECT_FALSE(dialog.isVisible());
}

// Another instance writes runs of rows into the same catalogue while the dialog walks: every
// row of both arrives, and the dialog counts every picture of its walk.
TEST_F(CatalogueDialogsTest, WalkBesideAnotherInstanceGetsEveryRowIn)
{
    REQUIRE_TOOL("sqlite3");
    const std::string root = dir / "Walk";
    std::vector<std::string> pictures;
    WriteSmallCameraPictures(root + "/A", "a", 90, pictures);
    WriteSmallCameraPictures(root + "/B", "b", 90, pictures);
    std::atomic<bool> walking{true};
    std::atomic<int> otherRows{0};
    // The other instance: runs of 50 rows, each run in one transaction, as its own walk
    // writes them, until the dialog's walk is over. Between runs it pauses as a walk does
    // while it reads its next pictures: a writer that takes the lock again the moment it lets
    // go starves every other writer of an SQLite file, whose locks keep no queue.
    std::thread other([&] {
        CThumbnailDatabase second;
        if (!second.Open(database).IsOpen()) return;
        const std::vector<uint8_t> thumbnail = SampleThumbnail();
        while (walking) {
            (void)second.SetAutoCommit(false);  // turning it off cannot fail
            const int first = otherRows;
            for (int i = first; i < first + 50; ++i)
                second.AddFileData("/other/" + std::to_string(i) + ".jpg", i, thumbnail.data(),
                                   thumbnail.size(), nullptr);
            if (second.SetAutoCommit(true)) otherRows = first + 50;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::vector<MessageBoxRequest> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request);
        return MessageBoxResponse{IDOK, false};
    });
    // The walk starts once the other instance has its first run in: on a busy machine its
    // thread may otherwise not get to write before a short walk is over.
    if (!testsupport::SpinUntil([&] { return otherRows >= 50; }, 60000)) {
        walking = false;
        other.join();
        FAIL() << "the other instance wrote nothing";
    }
    CCatalogDlg dialog;
    dialog.SetFolder(root);
    dialog.show();
    EXPECT_TRUE(Walk(dialog));
    walking = false;
    other.join();
    QCoreApplication::processEvents();

    EXPECT_EQ(Text(&dialog, IDC_CATALOG_CURRENT_FILE), "180 pictures were catalogued.");
    EXPECT_TRUE(messages.empty());
    CloseCatalogue();
    EXPECT_EQ(Sqlite3(database, {"select count(*) from images where name like '" + root +
                                 "/%' and length(data) > 0;"}),
              "180\n");
    EXPECT_EQ(Sqlite3(database, {"select count(*) from images where name like '/other/%';"}),
              std::to_string(otherRows) + "\n");
}

// A catalogue that takes no more rows (it may not grow): the dialog counts only the pictures
// whose rows are in the file, and the user is told once that the catalogue could not be
// written.
TEST_F(CatalogueDialogsTest, WalkCountsOnlyThePicturesWritten)
{
    REQUIRE_TOOL("sqlite3");
    const std::string root = dir / "Card";
    std::vector<std::string> pictures;
    WriteSmallCameraPictures(root + "/DCIM", "img", 12, pictures);
    std::vector<MessageBoxRequest> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request);
        return MessageBoxResponse{IDOK, false};
    });
    // The file keeps the pages it has and gets no more, as on a full disk.
    const int64_t pages = GetCatalogue().execScalar("pragma page_count;");
    GetCatalogue().execScalar("pragma max_page_count = " + std::to_string(pages + 1) + ";");

    CCatalogDlg dialog;
    dialog.SetFolder(root);
    dialog.show();
    EXPECT_TRUE(Walk(dialog));
    QCoreApplication::processEvents();
    CloseCatalogue();

    const int rows = RowCount(database);
    EXPECT_LT(rows, 12);
    EXPECT_EQ(Text(&dialog, IDC_CATALOG_CURRENT_FILE),
              std::to_string(rows) + " pictures were catalogued.");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text.rfind("The thumbnail catalogue \"" + database + "\"", 0), 0u)
        << messages[0].text;
}

// A folder with a very long name is shown with its middle left out, and the dialog keeps its
// width instead of growing past the screen.
TEST_F(CatalogueDialogsTest, LongFolderNameIsElidedAndTheDialogKeepsItsWidth)
{
    const std::string root = dir / std::string(240, 'n');
    std::vector<std::string> pictures;
    WriteSmallCameraPictures(root + "/" + std::string(200, 'd'), "img", 60, pictures);

    CCatalogDlg dialog;
    dialog.SetFolder(root);
    dialog.show();
    QCoreApplication::processEvents();
    const int width = dialog.width();
    int widest = width;
    std::vector<std::pair<QString, QString>> shown;  // label text, tooltip
    auto* label = FindControl<QLabel>(&dialog, IDC_CATALOG_CURRENT_FOLDER);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        widest = std::max(widest, dialog.width());
        if (dialog.IsRunning() && !label->toolTip().isEmpty()) {
            shown.emplace_back(label->text(), label->toolTip());
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                      label->contentsRect().width());
        }
    });
    watch.start(0);
    EXPECT_TRUE(Walk(dialog));
    watch.stop();

    EXPECT_EQ(widest, width);
    EXPECT_LT(width, 1000);
    ASSERT_FALSE(shown.empty());
    const QString last = shown.back().first;
    EXPECT_EQ(shown.back().second, QString::fromStdString(root + "/" + std::string(200, 'd')));
    EXPECT_TRUE(last.contains(QChar(0x2026))) << last.toStdString();
    EXPECT_TRUE(last.startsWith(QString::fromStdString(dir.path().substr(0, 4))))
        << last.toStdString();
    EXPECT_TRUE(last.endsWith("ddd")) << last.toStdString();
    EXPECT_EQ(Text(&dialog, IDC_CATALOG_CURRENT_FILE), "60 pictures were catalogued.");
}

// Without a remembered folder the dialog starts at the pictures folder; the folder button picks
// another one, and a walk over an empty folder ends at once with a count of 0.
TEST_F(CatalogueDialogsTest, FolderButtonPicksTheFolderAndAnEmptyFolderCountsZero)
{
    REQUIRE_TOOL("sqlite3");
    const std::string empty = dir / "Empty";
    fs::create_directories(empty);

    CCatalogDlg dialog;
    EXPECT_EQ(dialog.Folder(), GetMyPicturesFolder());
    dialog.show();
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* picker = qobject_cast<QFileDialog*>(window);
        if (!picker) return false;
        picker->setDirectory(QString::fromStdString(empty));
        QMetaObject::invokeMethod(picker, "accept", Qt::QueuedConnection);
        return true;
    }});
    Button(&dialog, IDC_CATALOG_BROWSE)->click();
    ASSERT_EQ(driver.Done(), 1u);
    EXPECT_EQ(dialog.Folder(), empty + "/");

    EXPECT_TRUE(Walk(dialog));
    EXPECT_EQ(Text(&dialog, IDC_CATALOG_CURRENT_FILE), "0 pictures were catalogued.");
    EXPECT_EQ(RowCount(database), 0);
    EXPECT_EQ(app.GetProfileStdString("General", "Catalog Folder", ""), empty + "/");
}

namespace {

// Rows of every kind the compaction may drop: an up-to-date picture, a changed one, a deleted
// one and one of an offline card, each with a thumbnail of 100 KB.
struct CompactRows
{
    std::string fresh, changed, missing;
    std::string offline = "987:EOS_DIGITAL:/DCIM/100CANON/IMG_0001.JPG";
};

CompactRows AddCompactRows(const TempFolder& dir)
{
    CompactRows rows{dir / "fresh.jpg", dir / "changed.jpg", dir / "missing.jpg"};
    WriteSmallCameraPicture(rows.fresh, 1);
    WriteSmallCameraPicture(rows.changed, 2);
    std::vector<uint8_t> thumbnail = SampleThumbnail();
    thumbnail.resize(100 * 1024, 0x5A);
    CThumbnailDatabase& db = GetCatalogue();
    CThumbnailInfo info;
    info.modification = ParseCatalogueDate(StoredTimeOf(rows.fresh));
    db.AddFileData(rows.fresh, SizeOf(rows.fresh), thumbnail.data(), thumbnail.size(), &info);
    db.AddFileData(rows.changed, SizeOf(rows.changed) + 1, thumbnail.data(), thumbnail.size(),
                   &info);
    db.AddFileData(rows.missing, 3, thumbnail.data(), thumbnail.size(), &info);
    db.AddFileData(rows.offline, 3, thumbnail.data(), thumbnail.size(), &info);
    return rows;
}

}  // namespace

// The options dialog shows the catalogue's path, its size in KB and its entries.
TEST_F(CatalogueDialogsTest, OptionsShowPathSizeAndEntries)
{
    REQUIRE_TOOL("sqlite3");
    (void)AddCompactRows(dir);
    // Closing puts every row into the file itself, so its size is the catalogue's.
    CloseCatalogue();
    ASSERT_EQ(OpenCatalogue(nullptr, nullptr, database), CatalogueImport::None);

    CDatabaseOptimDlg dialog(&GetCatalogue());
    EXPECT_EQ(dialog.windowTitle(), "Catalogue Options");
    EXPECT_EQ(Text(&dialog, IDC_DATABASE_PATH), database);
    EXPECT_EQ(Text(&dialog, IDC_DATABASE_SIZE), std::to_string(SizeOf(database) / 1024) + " KB");
    EXPECT_GE(SizeOf(database), 400 * 1024);
    EXPECT_EQ(Text(&dialog, IDC_DATABASE_ENTRIES), "4");
    EXPECT_EQ(Sqlite3(database, {"select count(*) from images;"}), "4\n");
    EXPECT_TRUE(Button(&dialog, IDC_DATABASE_MOVE)->isEnabled());
    EXPECT_TRUE(Button(&dialog, IDC_DATABASE_COMPACT)->isEnabled());

    // With caching switched off the catalogue is closed: there is nothing to move or compact.
    CloseCatalogue();
    CDatabaseOptimDlg closed(&GetCatalogue());
    EXPECT_EQ(Text(&closed, IDC_DATABASE_PATH), "");
    EXPECT_EQ(Text(&closed, IDC_DATABASE_ENTRIES), "0");
    EXPECT_FALSE(Button(&closed, IDC_DATABASE_MOVE)->isEnabled());
    EXPECT_FALSE(Button(&closed, IDC_DATABASE_COMPACT)->isEnabled());
}

// Compact with each pair of flags drops the rows asked for, tells what it freed and allows no
// second compaction.
TEST_F(CatalogueDialogsTest, CompactDropsTheRowsItsFlagsSay)
{
    REQUIRE_TOOL("sqlite3");
    struct Case
    {
        bool dropStale, dropOffline;
        std::set<std::string> kept;  // of "fresh", "changed", "missing", "offline"
    };
    const std::vector<Case> cases = {
        {false, false, {"fresh", "changed", "missing", "offline"}},
        {true, false, {"fresh", "offline"}},
        {false, true, {"fresh", "changed", "missing"}},
        {true, true, {"fresh"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dropStale) + std::to_string(c.dropOffline));
        TempFolder pictures;
        const CompactRows rows = AddCompactRows(pictures);
        CloseCatalogue();
        ASSERT_EQ(OpenCatalogue(nullptr, nullptr, database), CatalogueImport::None);
        const int64_t before = SizeOf(database);

        std::vector<MessageBoxRequest> messages;
        ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
            messages.push_back(request);
            return MessageBoxResponse{IDOK, false};
        });
        CDatabaseOptimDlg dialog(&GetCatalogue());
        dialog.show();
        if (c.dropStale) FindControl<QCheckBox>(&dialog, IDC_DATABASE_DROP_STALE)->click();
        if (c.dropOffline) FindControl<QCheckBox>(&dialog, IDC_DATABASE_DROP_OFFLINE)->click();
        Button(&dialog, IDC_DATABASE_COMPACT)->click();

        std::set<std::string> kept;
        for (const auto& [label, name] :
             std::map<std::string, std::string>{{"fresh", rows.fresh},
                                                {"changed", rows.changed},
                                                {"missing", rows.missing},
                                                {"offline", rows.offline}})
            if (Sqlite3(database, {"select count(*) from images where name = '" + name + "';"}) ==
                "1\n")
                kept.insert(label);
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(Text(&dialog, IDC_DATABASE_ENTRIES), std::to_string(c.kept.size()));
        EXPECT_EQ(Text(&dialog, IDC_DATABASE_SIZE),
                  std::to_string(SizeOf(database) / 1024) + " KB");
        ASSERT_EQ(messages.size(), 1u);
        const int64_t freed = (before - SizeOf(database)) / 1024;
        if (c.kept.size() < 4) {
            EXPECT_GE(freed, 100);
            EXPECT_EQ(messages[0].text, FormatResString(IDS_CATALOGUE_COMPACT_GAIN, int(freed)));
        } else if (freed < 1) {
            EXPECT_EQ(messages[0].text, LoadResString(IDS_CATALOGUE_COMPACT_NO_GAIN));
        }
        EXPECT_EQ(messages[0].icon, uint32_t(MB_ICONINFORMATION));
        EXPECT_TRUE(messages[0].checkBox);
        EXPECT_FALSE(Button(&dialog, IDC_DATABASE_COMPACT)->isEnabled());
        EXPECT_TRUE(Button(&dialog, IDOK)->isEnabled());
        EXPECT_TRUE(Button(&dialog, IDC_DATABASE_MOVE)->isEnabled());
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(GetCatalogue().GetPath(), database);
        GetCatalogue().DeleteDir(pictures.path());
        GetCatalogue().DeleteFile(rows.offline);
    }
}

// A compaction that cannot write its new file says so and closes the dialog; the catalogue
// keeps every row.
TEST_F(CatalogueDialogsTest, FailedCompactionIsToldAndKeepsTheCatalogue)
{
    REQUIRE_TOOL("sqlite3");
    (void)AddCompactRows(dir);
    CloseCatalogue();
    ASSERT_EQ(OpenCatalogue(nullptr, nullptr, database), CatalogueImport::None);
    std::vector<MessageBoxRequest> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request);
        return MessageBoxResponse{IDOK, false};
    });
    CDatabaseOptimDlg dialog(&GetCatalogue());
    dialog.show();
    FindControl<QCheckBox>(&dialog, IDC_DATABASE_DROP_OFFLINE)->click();
    {
        testsupport::FileSizeLimit full(64 * 1024);
        Button(&dialog, IDC_DATABASE_COMPACT)->click();
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, LoadResString(IDS_CATALOGUE_COMPACT_FAILED));
    EXPECT_EQ(messages[0].icon, uint32_t(MB_ICONERROR));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(GetCatalogue().GetPath(), database);
    EXPECT_EQ(GetCatalogue().GetNumEntries(), 4);
    EXPECT_EQ(Sqlite3(database, {"select count(*) from images;"}), "4\n");
}

namespace {

// Picks the folder in the folder chooser that Move opens.
ModalDialogDriver::Step PickFolder(const std::string& folder)
{
    return [folder](QWidget* window) {
        auto* picker = qobject_cast<QFileDialog*>(window);
        if (!picker) return false;
        picker->setDirectory(QString::fromStdString(folder));
        QMetaObject::invokeMethod(picker, "accept", Qt::QueuedConnection);
        return true;
    };
}

// Clicks Move and picks the folder in the chooser it opens.
void MoveThroughChooser(CDatabaseOptimDlg& dialog, const std::string& folder)
{
    ModalDialogDriver driver({PickFolder(folder)});
    Button(&dialog, IDC_DATABASE_MOVE)->click();
    ASSERT_EQ(driver.Done(), 1u);
}

}  // namespace

// Move puts the catalogue file into the chosen folder, reopens it there and remembers the new
// path as the catalogue's setting.
TEST_F(CatalogueDialogsTest, MoveTakesTheCatalogueToAnotherFolder)
{
    REQUIRE_TOOL("sqlite3");
    (void)AddCompactRows(dir);
    const std::string other = dir / "Elsewhere";
    fs::create_directories(other);
    const std::string moved = other + "/lumbra.db";

    CDatabaseOptimDlg dialog(&GetCatalogue());
    dialog.show();
    ASSERT_NO_FATAL_FAILURE(MoveThroughChooser(dialog, other));

    EXPECT_FALSE(fs::exists(database));
    EXPECT_EQ(GetCatalogue().GetPath(), moved);
    EXPECT_NE(GetThumbnailDatabase(), nullptr);
    EXPECT_EQ(GetCatalogue().GetNumEntries(), 4);
    EXPECT_EQ(Text(&dialog, IDC_DATABASE_PATH), moved);
    EXPECT_EQ(app.GetProfileStdString("Image Browser", "Thumbnail Database", ""), moved);
    EXPECT_EQ(GetThumbnailDatabasePath(), moved);
    CloseCatalogue();
    EXPECT_EQ(Sqlite3(moved, {"select count(*) from images;"}), "4\n");
}

// A file of the catalogue's name in the chosen folder is never replaced without the user's
// word: No leaves both files and the setting as they were, Yes replaces it.
TEST_F(CatalogueDialogsTest, MoveAsksBeforeReplacingAFile)
{
    REQUIRE_TOOL("sqlite3");
    (void)AddCompactRows(dir);
    const std::string other = dir / "Elsewhere";
    fs::create_directories(other);
    const std::string existing = other + "/lumbra.db";
    WriteFile(existing, "someone's own file");

    int answer = IDNO;
    std::vector<MessageBoxRequest> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request);
        return MessageBoxResponse{answer, false};
    });
    CDatabaseOptimDlg dialog(&GetCatalogue());
    dialog.show();
    ASSERT_NO_FATAL_FAILURE(MoveThroughChooser(dialog, other));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, FormatResString(IDS_CATALOGUE_REPLACE_FILE, existing));
    EXPECT_EQ(messages[0].icon, uint32_t(MB_ICONQUESTION));
    std::ifstream in(existing);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "someone's own file");
    EXPECT_EQ(GetCatalogue().GetPath(), database);
    EXPECT_EQ(GetCatalogue().GetNumEntries(), 4);
    EXPECT_EQ(Text(&dialog, IDC_DATABASE_PATH), database);
    EXPECT_EQ(app.GetProfileStdString("Image Browser", "Thumbnail Database", ""), database);

    answer = IDYES;
    ASSERT_NO_FATAL_FAILURE(MoveThroughChooser(dialog, other));
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_FALSE(fs::exists(database));
    EXPECT_EQ(GetCatalogue().GetPath(), existing);
    EXPECT_EQ(GetCatalogue().GetNumEntries(), 4);
    EXPECT_EQ(app.GetProfileStdString("Image Browser", "Thumbnail Database", ""), existing);
}

// A catalogue of 2 GB and more is shown with its true size, and the space a compaction frees
// from it is counted in full.
TEST_F(CatalogueDialogsTest, SizesFrom2GBOnAreShownAndCounted)
{
    (void)AddCompactRows(dir);
    CloseCatalogue();
    // Free pages at the end of the file, as a catalogue that lost many rows has them.
    const int64_t large = int64_t(3) << 30;
    ASSERT_EQ(truncate(database.c_str(), large), 0);
    ASSERT_EQ(OpenCatalogue(nullptr, nullptr, database), CatalogueImport::None);
    ASSERT_EQ(GetCatalogue().GetPath(), database);
    ASSERT_EQ(GetCatalogue().GetNumEntries(), 4);

    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    CDatabaseOptimDlg dialog(&GetCatalogue());
    dialog.show();
    EXPECT_EQ(Text(&dialog, IDC_DATABASE_SIZE), "3145728 KB");
    Button(&dialog, IDC_DATABASE_COMPACT)->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              FormatResString(IDS_CATALOGUE_COMPACT_GAIN, int((large - SizeOf(database)) / 1024)));
    EXPECT_LT(SizeOf(database), 1 << 20);
    EXPECT_EQ(GetCatalogue().GetNumEntries(), 4);
}

// A move that fails says why and leaves the catalogue open where it was.
TEST_F(CatalogueDialogsTest, FailedMoveIsToldAndKeepsTheCatalogue)
{
    (void)AddCompactRows(dir);
    const std::string other = dir / "Elsewhere";
    // A folder of the catalogue's name cannot be replaced by the file.
    fs::create_directories(other + "/lumbra.db/kept");
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDYES, false};
    });
    CDatabaseOptimDlg dialog(&GetCatalogue());
    dialog.show();
    ASSERT_NO_FATAL_FAILURE(MoveThroughChooser(dialog, other));

    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], FormatResString(IDS_CATALOGUE_MOVE_FAILED, other + "/lumbra.db",
                                           std::string(strerror(EISDIR))));
    EXPECT_TRUE(fs::exists(other + "/lumbra.db/kept"));
    EXPECT_EQ(GetCatalogue().GetPath(), database);
    EXPECT_EQ(GetCatalogue().GetNumEntries(), 4);
    EXPECT_EQ(Text(&dialog, IDC_DATABASE_PATH), database);
    EXPECT_EQ(app.GetProfileStdString("Image Browser", "Thumbnail Database", ""), database);
}

// While another program has the catalogue open (the sqlite3 shell here), Compact and Move tell
// the user and leave the file as it was, so that what the other program writes afterwards
// stays in the catalogue. Once it has let go, Compact works.
TEST_F(CatalogueDialogsTest, CompactAndMoveLeaveACatalogueAnotherProgramHasOpen)
{
    REQUIRE_TOOL("sqlite3");
    (void)AddCompactRows(dir);
    CloseCatalogue();
    ASSERT_EQ(OpenCatalogue(nullptr, nullptr, database), CatalogueImport::None);
    const std::string other = dir / "Elsewhere";
    fs::create_directories(other);

    QProcess shell;
    shell.start("sqlite3", {QString::fromStdString(database)});
    ASSERT_TRUE(shell.waitForStarted(10000));
    const auto ask = [&](const std::string& statement) {
        shell.write((statement + "\n").c_str());
        EXPECT_TRUE(testsupport::SpinUntil([&] { return shell.canReadLine(); }, 10000))
            << statement << ": " << shell.readAllStandardError().toStdString();
        return shell.readLine().trimmed().toStdString();
    };
    ASSERT_EQ(ask("select count(*) from images;"), "4");
    struct stat before;
    ASSERT_EQ(stat(database.c_str(), &before), 0);

    std::vector<MessageBoxRequest> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request);
        return MessageBoxResponse{IDOK, false};
    });
    CDatabaseOptimDlg dialog(&GetCatalogue());
    dialog.show();
    FindControl<QCheckBox>(&dialog, IDC_DATABASE_DROP_OFFLINE)->click();
    Button(&dialog, IDC_DATABASE_COMPACT)->click();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, FormatResString(IDS_CATALOGUE_OPEN_ELSEWHERE, database));
    EXPECT_EQ(messages[0].icon, uint32_t(MB_ICONEXCLAMATION));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(Button(&dialog, IDC_DATABASE_COMPACT)->isEnabled());
    EXPECT_TRUE(Button(&dialog, IDOK)->isEnabled());

    ASSERT_NO_FATAL_FAILURE(MoveThroughChooser(dialog, other));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, FormatResString(IDS_CATALOGUE_OPEN_ELSEWHERE, database));
    EXPECT_FALSE(fs::exists(other + "/lumbra.db"));
    EXPECT_EQ(app.GetProfileStdString("Image Browser", "Thumbnail Database", ""), database);
    EXPECT_EQ(Text(&dialog, IDC_DATABASE_PATH), database);

    // The same file, still open here and there, and the other program's row lands in it.
    struct stat after;
    ASSERT_EQ(stat(database.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(GetCatalogue().GetPath(), database);
    EXPECT_EQ(ask("insert into images(name, size) values('/other/row.jpg', 1); select changes();"),
              "1");
    EXPECT_EQ(GetCatalogue().GetNumEntries(), 5);
    shell.write(".quit\n");
    ASSERT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();

    // Alone again: the compaction drops the offline row and keeps the other program's.
    CDatabaseOptimDlg again(&GetCatalogue());
    again.show();
    FindControl<QCheckBox>(&again, IDC_DATABASE_DROP_OFFLINE)->click();
    Button(&again, IDC_DATABASE_COMPACT)->click();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_NE(messages[2].text, FormatResString(IDS_CATALOGUE_OPEN_ELSEWHERE, database));
    EXPECT_FALSE(Button(&again, IDC_DATABASE_COMPACT)->isEnabled());
    EXPECT_EQ(GetCatalogue().GetNumEntries(), 4);
    CloseCatalogue();
    EXPECT_EQ(Sqlite3(database, {"select count(*) from images where name = '/other/row.jpg';"}),
              "1\n");
    EXPECT_EQ(Sqlite3(database, {"pragma integrity_check;"}), "ok\n");
}

// What another catalogue of that name left in the chosen folder (its write-ahead log and
// index, with rows of its own) counts as a file there: it is replaced only on the user's word,
// and never taken for the moved catalogue's log. Nothing of the catalogue stays behind.
TEST_F(CatalogueDialogsTest, MoveReplacesWhatAnotherCatalogueLeftBesideTheNewName)
{
    REQUIRE_TOOL("sqlite3");
    (void)AddCompactRows(dir);
    const std::string other = dir / "Elsewhere";
    fs::create_directories(other);
    const std::string moved = other + "/lumbra.db";
    // A log full of another file's pages, copied while that file was open.
    const std::string foreign = dir / "foreign.db";
    (void)Sqlite3(foreign, {"pragma journal_mode = wal;", "pragma wal_autocheckpoint = 0;",
                            "create table foreign_rows(x);",
                            "insert into foreign_rows values(zeroblob(20000));",
                            ".shell cp " + foreign + "-wal " + moved + "-wal",
                            ".shell cp " + foreign + "-shm " + moved + "-shm"});
    ASSERT_GT(SizeOf(moved + "-wal"), 4096);

    int answer = IDNO;
    std::vector<MessageBoxRequest> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request);
        return MessageBoxResponse{answer, false};
    });
    CDatabaseOptimDlg dialog(&GetCatalogue());
    dialog.show();
    ASSERT_NO_FATAL_FAILURE(MoveThroughChooser(dialog, other));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, FormatResString(IDS_CATALOGUE_REPLACE_FILE, moved + "-wal"));
    EXPECT_TRUE(fs::exists(moved + "-wal"));
    EXPECT_EQ(GetCatalogue().GetPath(), database);

    answer = IDYES;
    ASSERT_NO_FATAL_FAILURE(MoveThroughChooser(dialog, other));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(GetCatalogue().GetPath(), moved);
    EXPECT_EQ(GetCatalogue().GetNumEntries(), 4);
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
        EXPECT_FALSE(fs::exists(database + suffix)) << suffix;
    CloseCatalogue();
    for (const char* suffix : {"-journal", "-wal", "-shm"})
        EXPECT_FALSE(fs::exists(moved + suffix)) << suffix;
    EXPECT_EQ(Sqlite3(moved, {"pragma integrity_check;"}), "ok\n");
    EXPECT_EQ(Sqlite3(moved, {"select count(*) from images;"}), "4\n");
    EXPECT_EQ(Sqlite3(moved, {"select count(*) from sqlite_master where name = 'foreign_rows';"}),
              "0\n");
}
