// The catalogue's messages as the user meets them: the reset command's questions in boxes, and
// the old-archive import running behind its progress window, whose Cancel button asks whether
// to stop converting while the window goes on answering.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "main/catalogue/CatalogueAccess.h"
#include "main/catalogue/tests/CatalogueTestSupport.h"
#include "main/catalogue/ui/CatalogueMessageBoxes.h"
#include "main/catalogue/ui/DatabaseConvertDlg.h"
#include "framework/ResourceUi.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/UserInput.h"
#include "main/core/ui/MessageBox.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FreshSettings.h"

using namespace catalogue_test;

namespace {

// Every test of this program meets the catalogue's messages as the program shows them.
class InstallMessageBoxes : public ::testing::Environment
{
public:
    void SetUp() override { InstallCatalogueMessageBoxes(); }
};
[[maybe_unused]] ::testing::Environment* const kMessageBoxes =
    ::testing::AddGlobalTestEnvironment(new InstallMessageBoxes);

class CatalogueMessageBoxesTest : public CatalogueAtTemporaryPath
{
protected:
    // The visible progress window's Cancel button; null when none shows.
    QAbstractButton* CancelButton(const QWidget* besides) const
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible() || window == besides) continue;
            for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
                if (button->text() == "Cancel") return button;
        }
        return nullptr;
    }

    const testsupport::EnglishTexts m_texts;
};

}  // namespace

// Cancel in the progress window asks through the job; No goes on, Yes stops the import soon
// after. Meanwhile the window's own timers keep running, and the parent is disabled until the
// window closes.
TEST_F(CatalogueMessageBoxesTest, ImportRunsInTheBackgroundAndCancelAsksBeforeStopping)
{
    QWidget parent;
    std::vector<std::string> asked;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        asked.push_back(request.text);
        return MessageBoxResponse{asked.size() == 1 ? IDNO : IDYES, false};
    });
    int ticks = 0;
    bool parentDisabled = false;
    QTimer presser;
    QObject::connect(&presser, &QTimer::timeout, [&] {
        ++ticks;
        parentDisabled = parentDisabled || !parent.isEnabled();
        if (QAbstractButton* cancel = CancelButton(&parent)) cancel->click();
    });
    presser.start(20);

    // An import that would go on for minutes: one entry a millisecond, done entries counted.
    constexpr int kEntries = 1000000;
    int steps = 0, stoppedAt = 0;
    const ICatalogueMessages::Import endless = [&](const CCatalogueImportHooks& hooks) {
        hooks.begin(kEntries);
        for (int done = 1; done <= kEntries; ++done) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++steps;
            if (hooks.step(done) && hooks.confirmStop()) {
                stoppedAt = done;
                return false;
            }
        }
        hooks.end();
        return true;
    };
    EXPECT_FALSE(CatalogueMessages().RunImport(&parent, endless));
    presser.stop();

    EXPECT_EQ(asked, std::vector<std::string>(2, LoadResString(IDS_CATALOGUE_STOP_CONVERTING)));
    EXPECT_FALSE(asked[0].empty());
    EXPECT_GT(stoppedAt, 0);
    EXPECT_EQ(steps, stoppedAt);
    EXPECT_GE(ticks, 2);
    EXPECT_TRUE(parentDisabled);
    EXPECT_TRUE(parent.isEnabled());
    EXPECT_EQ(CancelButton(&parent), nullptr);
}

// An import that fails by throwing still ends the wait with the progress window gone: the
// window is not left waiting for an end that never comes.
TEST_F(CatalogueMessageBoxesTest, AnImportThatThrowsStillEnds)
{
    QWidget parent;
    const ICatalogueMessages::Import failing = [](const CCatalogueImportHooks& hooks) -> bool {
        hooks.begin(10);
        (void)hooks.step(1);
        throw std::runtime_error("database disk image is malformed");
    };
    EXPECT_FALSE(CatalogueMessages().RunImport(&parent, failing));
    EXPECT_TRUE(parent.isEnabled());
    EXPECT_EQ(CancelButton(&parent), nullptr);
}

// Opening a catalogue path that holds an old archive converts it behind the progress window.
TEST_F(CatalogueMessageBoxesTest, AnOldArchiveConvertsBehindTheProgressWindow)
{
    QWidget parent;
    std::vector<std::string> asked;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        asked.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    WriteArchive(Catalogue(), OfflineEntries(600));
    std::string kept = "x";
    EXPECT_EQ(OpenCatalogue(&parent, nullptr, Catalogue(), &kept), CatalogueImport::Converted);
    EXPECT_TRUE(kept.empty());
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(parent.isEnabled());
    EXPECT_EQ(CancelButton(&parent), nullptr);
    EXPECT_EQ(Rows("select count(*) from images;"), "600\n");
}

// A warning of the engine comes as a box with the text and an exclamation icon.
TEST_F(CatalogueMessageBoxesTest, AWarningIsABox)
{
    std::vector<MessageBoxRequest> shown;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        shown.push_back(request);
        return MessageBoxResponse{IDOK, false};
    });
    TellCatalogueOpenResult(nullptr, OpenResult(CCatalogueOpenResult::Locked, Catalogue()));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, FormatResString(IDS_CATALOGUE_LOCKED, Catalogue()));
    EXPECT_EQ(shown[0].icon, uint32_t(MB_ICONEXCLAMATION));
}

// The reset command's two questions as boxes, each answer remembered as before.
TEST_F(CatalogueMessageBoxesTest, ResetAsksThenDeletesAndReopens)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    app.WriteProfileStdString("Image Browser", "Thumbnail Database", Catalogue());
    SetCachingThumbnails(true, false);
    ASSERT_EQ(OpenCatalogue(), CatalogueImport::None);
    GetCatalogue().AddFileData("5:X:/a.jpg", 3, nullptr, 0, nullptr);
    GetCatalogue().Flush();

    struct Case
    {
        int resetAnswer, cachingAnswer;
        bool deleted, cachingAfter;
    };
    const Case cases[] = {
        {IDNO, IDNO, false, true},
        {IDYES, IDNO, true, true},
        {IDYES, IDYES, true, false},
    };
    for (const Case& c : cases) {
        ClumMessageBox::ForgetAllAnswers();
        std::vector<uint32_t> icons;
        ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
            icons.push_back(request.icon);
            return MessageBoxResponse{icons.size() == 1 ? c.resetAnswer : c.cachingAnswer, false};
        });
        EXPECT_EQ(ResetCatalogue(nullptr), c.deleted);
        EXPECT_EQ(icons.size(), c.resetAnswer == IDYES ? 2u : 1u);
        EXPECT_EQ(IsCachingThumbnails(), c.cachingAfter);
        EXPECT_EQ(app.GetProfileBool("Image Browser", "Cache Thumbnails", true), c.cachingAfter);
        if (!c.deleted) {
            EXPECT_EQ(GetCatalogue().GetNumEntries(), 1);
        } else if (c.cachingAfter) {
            ASSERT_NE(GetThumbnailDatabase(), nullptr);
            EXPECT_EQ(GetCatalogue().GetNumEntries(), 0);
        } else {
            EXPECT_EQ(GetThumbnailDatabase(), nullptr);
            EXPECT_FALSE(Exists(Catalogue()));
        }
    }
}

namespace {

constexpr const char* kOfflineName = "987:EOS_DIGITAL:/DCIM/100CANON/IMG_0001.JPG";

// A catalogue of the first version: one row of an offline card, then local rows a.jpg, b.jpg ...
void MakeVersion1(const std::string& path, int localRows)
{
    std::vector<std::string> statements = {
        "create table version(v int);", "insert into version values(1);",
        "create table images(name varchar[512] not null, size int not null, data blob, "
        "format varchar[32] default '', valid_info boolean default 0, comment varchar[128]);",
        "create index im_idx1 on images(name);",
        std::string("insert into images values('") + kOfflineName +
            "', 10, char(1, 66), 'JPEG', 1, 'on the card');"};
    if (localRows > 0)
        statements.push_back(
            "with recursive n(i) as (select 0 union all select i + 1 from n "
            "where i < " +
            std::to_string(localRows - 1) +
            ") insert into images select '/home/me/' || i || '.jpg', 20, "
            "char(1, 67), 'JPEG', 1, 'home' from n;");
    (void)Sqlite3(path, statements);
}

// How the convert dialog is answered: OK or Cancel clicked, Escape pressed, the close box.
enum class ConvertAnswer
{
    Ok,
    Cancel,
    Escape,
    CloseBox
};

// The convert dialog's step: clicks the radio button (0: none) and then answers.
ModalDialogDriver::Step AnswerConvert(int radio, ConvertAnswer answer, bool* seen)
{
    return [radio, answer, seen](QWidget* window) {
        if (!FindControl(window, IDC_DATABASE_CONVERT_ALL)) return false;
        *seen = true;
        // The offline entries are the answer it starts with.
        EXPECT_TRUE(
            FindControl<QAbstractButton>(window, IDC_DATABASE_CONVERT_OFFLINE)->isChecked());
        if (radio) FindControl<QAbstractButton>(window, radio)->click();
        switch (answer) {
            case ConvertAnswer::Ok:
                FindControl<QAbstractButton>(window, IDOK)->click();
                break;
            case ConvertAnswer::Cancel:
                FindControl<QAbstractButton>(window, IDCANCEL)->click();
                break;
            case ConvertAnswer::Escape: {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(window, &escape);
                break;
            }
            case ConvertAnswer::CloseBox:
                window->close();
                break;
        }
        return true;
    };
}

// The names in folder, sorted.
std::vector<std::string> NamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Opening a first-version catalogue asks what to keep; the answer decides the rows. Keeping
// only the offline entries or nothing keeps the old file whole beside the new one and says so;
// Cancel, Escape and the close box convert nothing: the old file stays byte for byte and alone,
// the catalogue stays closed and the user is told, whichever button was chosen before.
TEST_F(CatalogueMessageBoxesTest, AnOldVersionCatalogueAsksWhatToKeep)
{
    REQUIRE_TOOL("sqlite3");
    enum Kept
    {
        NoCopy,
        Copy,
        LeftAlone
    };
    const struct
    {
        const char* what;
        int radio;
        ConvertAnswer answer;
        const char* rows;
        Kept kept;
        uint32_t told;
    } cases[] = {
        {"every entry", IDC_DATABASE_CONVERT_ALL, ConvertAnswer::Ok, "2\n", NoCopy, 0},
        {"offline entries", 0, ConvertAnswer::Ok, "1\n", Copy, IDS_CATALOGUE_UPGRADE_KEPT_OLD},
        {"nothing", IDC_DATABASE_CONVERT_NOTHING, ConvertAnswer::Ok, "0\n", Copy,
         IDS_CATALOGUE_UPGRADE_DECLINED},
        {"cancel", IDC_DATABASE_CONVERT_ALL, ConvertAnswer::Cancel, "", LeftAlone,
         IDS_CATALOGUE_UPGRADE_CANCELLED},
        {"escape", IDC_DATABASE_CONVERT_NOTHING, ConvertAnswer::Escape, "", LeftAlone,
         IDS_CATALOGUE_UPGRADE_CANCELLED},
        {"close box", 0, ConvertAnswer::CloseBox, "", LeftAlone, IDS_CATALOGUE_UPGRADE_CANCELLED},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        CloseCatalogue();
        std::filesystem::remove_all(m_folder.path());
        std::filesystem::create_directories(m_folder.path());
        MakeVersion1(Catalogue(), 1);
        const std::string before = testsupport::ReadWholeFile(Catalogue());
        const std::vector<std::string> namesBefore = NamesIn(m_folder.path());
        QWidget parent;
        std::vector<std::string> told;
        ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
            told.push_back(request.text);
            return MessageBoxResponse{IDOK, false};
        });
        bool asked = false;
        ModalDialogDriver driver({AnswerConvert(each.radio, each.answer, &asked)});
        CCatalogueOpenResult opened;
        (void)OpenCatalogue(&parent, nullptr, Catalogue(), nullptr, &opened);
        EXPECT_TRUE(asked);
        if (each.kept == LeftAlone) {
            EXPECT_EQ(opened.outcome, CCatalogueOpenResult::NotConverted);
            EXPECT_FALSE(opened.IsOpen());
            EXPECT_EQ(GetThumbnailDatabase(), nullptr);
            EXPECT_EQ(testsupport::ReadWholeFile(Catalogue()), before);
            EXPECT_EQ(NamesIn(m_folder.path()), namesBefore);
            EXPECT_EQ(told, std::vector<std::string>{
                                FormatResString(IDS_CATALOGUE_UPGRADE_CANCELLED, Catalogue())});
            continue;
        }
        EXPECT_TRUE(opened.IsOpen());
        EXPECT_EQ(Rows("select v from version;"), "2\n");
        EXPECT_EQ(Rows("select count(*) from images;"), each.rows);
        EXPECT_EQ(!opened.asidePath.empty(), each.kept == Copy);
        if (each.kept == Copy) {
            // Named for what happened, not as a damaged file, and whole.
            EXPECT_EQ(opened.asidePath, Catalogue() + ".not-converted-1");
            EXPECT_EQ(testsupport::ReadWholeFile(opened.asidePath), before);
            EXPECT_EQ(Sqlite3(opened.asidePath, {"select count(*) from images;"}), "2\n");
            // Kept by the user's choice, which the message says: the file is not damaged.
            EXPECT_EQ(told, std::vector<std::string>{
                                FormatResString(each.told, Catalogue(), opened.asidePath)});
        } else {
            EXPECT_TRUE(told.empty()) << testing::PrintToString(told);
        }
    }
}

// The conversion runs off the window's thread behind the status window (text 5383), whose
// timers go on; its Cancel stops the copy, keeps the old file aside whole and leaves an empty
// catalogue open.
TEST_F(CatalogueMessageBoxesTest, TheUpgradeRunsBehindTheStatusWindowAndCancelStopsIt)
{
    REQUIRE_TOOL("sqlite3");
    MakeVersion1(Catalogue(), 5000);
    QWidget parent;
    std::vector<std::string> told;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        told.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    bool asked = false;
    ModalDialogDriver driver({AnswerConvert(IDC_DATABASE_CONVERT_ALL, ConvertAnswer::Ok, &asked)});

    // Each copied row takes a while, so that the window's side can be watched meanwhile.
    const std::thread::id windowThread = std::this_thread::get_id();
    std::atomic<int> copied{0};
    std::atomic<bool> offThread{true};
    CCatalogueRebuildHooks hooks;
    hooks.pumpMessages = [&] {
        offThread = offThread && std::this_thread::get_id() != windowThread;
        ++copied;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    GetCatalogue().SetRebuildHooks(hooks);

    bool statusShown = false;
    int ticksWhileCopying = 0;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (copied > 0) ++ticksWhileCopying;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                for (QLabel* label : window->findChildren<QLabel*>())
                    if (label->text().toStdString() == LoadResString(IDS_CATALOGUE_CONVERTING))
                        statusShown = true;
        if (copied > 100 && ticksWhileCopying > 2)
            if (QAbstractButton* cancel = CancelButton(&parent)) cancel->click();
    });
    watcher.start(10);
    CCatalogueOpenResult opened;
    (void)OpenCatalogue(&parent, nullptr, Catalogue(), nullptr, &opened);
    watcher.stop();
    GetCatalogue().SetRebuildHooks({});

    EXPECT_TRUE(asked);
    EXPECT_TRUE(statusShown);
    EXPECT_TRUE(offThread);
    EXPECT_GT(ticksWhileCopying, 2);
    EXPECT_LT(copied, 5001);
    EXPECT_TRUE(parent.isEnabled());
    EXPECT_EQ(CancelButton(&parent), nullptr);
    // Stopped: nothing of the old file is lost, and the catalogue is open and empty.
    EXPECT_TRUE(opened.IsOpen());
    ASSERT_FALSE(opened.asidePath.empty());
    EXPECT_EQ(opened.asidePath, Catalogue() + ".not-converted-1");
    EXPECT_EQ(Sqlite3(opened.asidePath, {"select count(*) from images;"}), "5001\n");
    EXPECT_EQ(Rows("select count(*) from images;"), "0\n");
    // The user learns that the conversion was stopped and where the old catalogue is, not
    // that it was damaged.
    EXPECT_EQ(told, std::vector<std::string>{FormatResString(IDS_CATALOGUE_UPGRADE_STOPPED,
                                                             Catalogue(), opened.asidePath)});
}

namespace {

// Another program, the sqlite3 shell, holding the catalogue's exclusive lock until Release.
class LockingProcess
{
public:
    explicit LockingProcess(const std::string& path)
    {
        m_shell.start("sqlite3", {QString::fromStdString(path)});
        if (!m_shell.waitForStarted(10000)) return;
        m_shell.write(
            "pragma journal_mode = delete;\nbegin exclusive;\n"
            "select 'held';\n");
        // Held once the shell says so: its answer comes after the lock was taken.
        m_held = testsupport::SpinUntil(
            [&] {
                m_shell.waitForReadyRead(10);
                m_said += m_shell.readAllStandardOutput().toStdString();
                return m_said.find("held") != std::string::npos;
            },
            10000);
    }
    ~LockingProcess() { Release(); }
    bool Held() const { return m_held; }
    void Release()
    {
        if (m_shell.state() == QProcess::NotRunning) return;
        m_shell.write("commit;\n.quit\n");
        m_shell.closeWriteChannel();
        m_shell.waitForFinished(10000);
    }

private:
    QProcess m_shell;
    std::string m_said;
    bool m_held = false;
};

}  // namespace

// The window's opening finds a first-version catalogue that another program holds locked: it
// goes on without it and asks nothing meanwhile; once the lock is gone it asks what to keep,
// as for a catalogue nobody held, and converts it as answered.
TEST_F(CatalogueMessageBoxesTest, ALockedOldVersionCatalogueAsksOnceItIsFree)
{
    REQUIRE_TOOL("sqlite3");
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    app.WriteProfileStdString("Image Browser", "Thumbnail Database", Catalogue());
    MakeVersion1(Catalogue(), 1);
    QWidget window;
    std::vector<std::string> told;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        told.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    bool asked = false;
    ModalDialogDriver driver({AnswerConvert(IDC_DATABASE_CONVERT_ALL, ConvertAnswer::Ok, &asked)});
    int adopted = 0;
    {
        LockingProcess other(Catalogue());
        ASSERT_TRUE(other.Held());
        EXPECT_FALSE(OpenCatalogueForWindow(&window, [&] { ++adopted; }));
        EXPECT_EQ(GetThumbnailDatabase(), nullptr);
        EXPECT_FALSE(asked);
        other.Release();
    }
    ASSERT_TRUE(WaitCatalogueOpening(30000));
    EXPECT_TRUE(asked);
    EXPECT_EQ(adopted, 1);
    ASSERT_NE(GetThumbnailDatabase(), nullptr);
    EXPECT_TRUE(told.empty()) << testing::PrintToString(told);
    EXPECT_EQ(Rows("select v from version;"), "2\n");
    EXPECT_EQ(Rows("select count(*) from images;"), "2\n");
}
