// A download or an import keeps the one transfer engine to itself until it ends: the tray's
// Download, a card's arrival, the browser's Download and Import commands and the preferences'
// OK, each given in the middle of a run the way the user gives it, leave the run alone. The new
// download or import is refused with a message that says what runs, and the run ends with every
// picture in its place.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/app/AppCommands.h"
#include "main/app/MainWnd.h"
#include "main/core/AppLinks.h"
#include "main/core/CommandIds.h"
#include "main/core/OptionsWatcher.h"
#include "main/core/ui/MessageBox.h"
#include "main/download/FileTransferer.h"
#include "main/download/TransferHistory.h"
#include "main/download/TransfererDOS.h"
#include "main/download/tests/TransferTestSupport.h"
#include "main/download/ui/DownloadDlg.h"
#include "main/download/ui/tests/DownloadWindowFixture.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"

namespace fs = std::filesystem;
using namespace transfertest;

namespace {

// The camera of these tests: a folder read like a card, whose first file can be held back
// until the test lets it go, as a slow camera holds up a download. It notes when it is
// destroyed while a file is being copied with it.
std::atomic<bool> g_holdFirstFile{false};
std::atomic<bool> g_firstFileStarted{false};
std::atomic<bool> g_destroyedWhileCopying{false};

class SlowCamera : public CTransfererDOS
{
public:
    ~SlowCamera() override
    {
        if (m_copying) g_destroyedWhileCopying = true;
    }
    bool TransferFile(bool move, TransferItemList& files, size_t position) override
    {
        m_copying = true;
        if (!g_firstFileStarted.exchange(true))
            while (g_holdFirstFile) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const bool done = CTransfererDOS::TransferFile(move, files, position);
        m_copying = false;
        return done;
    }

private:
    std::atomic<bool> m_copying{false};
};

bool RunEventsUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

bool SameBytes(const std::string& a, const std::string& b)
{
    return QProcess::execute("cmp", {QString::fromStdString(a), QString::fromStdString(b)}) == 0;
}

class DownloadWhileBusy : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        REQUIRE_TOOL("cmp");
        RegisterAppLinks();
        root = Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
        card = root + "/card";
        out = root + "/out";
        fs::create_directories(card);
        fs::remove_all(CTransferHistory::DefaultPath());
        app.WriteProfileBool("General", "Wizard 3.1 Run", true);
        // A camera that is not a drive is set up: its back-end is the one a reload would
        // replace.
        app.WriteProfileInt("Camera", "Type", CameraWia);
        app.WriteProfileString("Transfer", "Source", card);
        app.WriteProfileString("Transfer", "Destination", out);
        app.WriteProfileBool("Mask and Renaming", "Use Mask", false);
        app.WriteProfileBool("Mask and Renaming", "Rename Files", false);
        for (const char* key : {"Auto Download", "Post Process Images", "Auto-transform",
                                "View Full-Screen", "Set Read-Only flag", "Run Program 1",
                                "Run Program 2", "Close Download Dialog", "Overwrite"})
            app.WriteProfileBool("Transfer", key, false);
        app.WriteProfileInt("Transfer", "Directory Structure", 1);
        app.WriteProfileInt("Transfer", "Action", 0);
        // A card that arrives while the engine is busy.
        app.WriteProfileBool("Camera", "Monitor Device Arrival", true);
        WriteText(root + "/second-card/DCIM/IMG_0100.JPG", CameraJpeg("2032:01:02 10:00:00"));
        CFileTransferer::SetTransfererFactory([](int type, int) -> std::unique_ptr<ITransferer> {
            if (type == CameraWia) return std::make_unique<SlowCamera>();
            return nullptr;
        });
        g_holdFirstFile = false;
        g_firstFileStarted = false;
        g_destroyedWhileCopying = false;
        // Download windows besides the test's own are noted and closed.
        QObject::connect(&m_closer, &QTimer::timeout, [this] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* other = qobject_cast<CDownloadDlg*>(window);
                if (!other || other == m_own || !other->isVisible()) continue;
                ++otherWindows;
                other->OnCommand(ID_CLOSE);
            }
        });
        m_closer.start(5);
    }

    void TearDown() override
    {
        m_closer.stop();
        g_holdFirstFile = false;
        CFileTransferer::SetTransfererFactory({});
        app.WriteProfileInt("Camera", "Type", CameraMassStorage);
        app.WriteProfileBool("Camera", "Monitor Device Arrival", false);
        GetFileTransferer().ApplySettings();
        fs::remove_all(CTransferHistory::DefaultPath());
    }

    // The requests of the tray, a card's arrival and the browser's Download command, and the
    // preferences closed with OK after choosing another kind of camera.
    void AskForAnotherDownload(CMainWnd& tray, QWidget& browser)
    {
        tray.OnCommand(ID_TRANSFER);
        tray.OnDriveArrival(root + "/second-card");
        GetAppLinks().runDownloadDialog(&browser);
        app.WriteProfileInt("Camera", "Type", CameraSerialUsb);
        COptionsWatcher::BroadcastChanged();
    }

    testsupport::EnglishTexts m_english;
    CqvApp app;
    std::string root, card, out;
    QPointer<QWidget> m_own;
    int otherWindows = 0;
    QTimer m_closer;
};

}  // namespace

// The download waits for the camera's first file while the tray, a new card, the browser and
// the preferences ask for the engine: each download asked for is refused with the download's
// message and opens no window, the camera's back-end lives on, and the download copies every
// picture. The preferences' new camera is taken up once the download has ended.
TEST_F(DownloadWhileBusy, ASecondDownloadInTheMiddleOfADownloadIsRefused)
{
    for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"})
        WriteText(card + "/DCIM/" + name, CameraJpeg("2032:01:01 10:00:00"));
    GetFileTransferer().ApplySettings();
    ASSERT_NE(dynamic_cast<SlowCamera*>(GetFileTransferer().GetBackend()), nullptr);

    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    CMainWnd tray;
    ASSERT_TRUE(tray.Create());
    QWidget browser;
    browser.show();

    CDownloadDlg dialog(nullptr);
    m_own = &dialog;
    dialog.show();
    g_holdFirstFile = true;
    FindControl<QAbstractButton>(&dialog, ID_DOWNLOAD_START)->click();
    ASSERT_TRUE(RunEventsUntil([] { return g_firstFileStarted.load(); }));

    AskForAnotherDownload(tray, browser);
    EXPECT_EQ(otherWindows, 0);
    EXPECT_EQ(messages, std::vector<std::string>(3, LoadResString(IDS_DOWNLOAD_WHILE_DOWNLOADING)));

    g_holdFirstFile = false;
    ASSERT_TRUE(downloadtest::WaitForDownload(dialog));
    EXPECT_FALSE(g_destroyedWhileCopying);
    EXPECT_TRUE(dialog.LastDownloadTransferred());
    ASSERT_EQ(Names(out),
              (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"}));
    for (const std::string& name : Names(out))
        EXPECT_TRUE(SameBytes(out + "/" + name, card + "/DCIM/" + name)) << name;
    EXPECT_FALSE(Exists(out + "/IMG_0100.JPG"));
    // The preferences' choice holds now that the engine is free.
    EXPECT_EQ(GetFileTransferer().GetCameraType(), CameraSerialUsb);
    EXPECT_EQ(otherWindows, 0);
    dialog.OnCommand(ID_CLOSE);
}

// The browser's import waits for its question about a file it could not place (a folder stands
// at its name) while the tray, a new card, the browser's Download and Import commands and the
// preferences ask for the engine: the downloads are refused with the import's message, the
// second import with its own, the import's back-end lives on and it places the other picture.
TEST_F(DownloadWhileBusy, ASecondRequestInTheMiddleOfAnImportIsRefused)
{
    const std::string first = root + "/elsewhere/IMG_0200.JPG";
    const std::string second = root + "/elsewhere/IMG_0201.JPG";
    const std::string other = root + "/elsewhere/IMG_0202.JPG";
    WriteText(first, CameraJpeg("2032:02:01 10:00:00"));
    WriteText(second, CameraJpeg("2032:02:01 11:00:00"));
    WriteText(other, CameraJpeg("2032:02:01 12:00:00"));
    WriteText(card + "/DCIM/IMG_0001.JPG", CameraJpeg("2032:02:02 10:00:00"));
    fs::create_directories(out + "/IMG_0200.JPG");
    GetFileTransferer().ApplySettings();

    CMainWnd tray;
    ASSERT_TRUE(tray.Create());
    QWidget browser;
    browser.show();
    std::vector<std::string> messages;
    bool asked = false;
    bool secondImport = true;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        if (!asked) {
            // The import's question about the first picture: the others come now.
            asked = true;
            AskForAnotherDownload(tray, browser);
            secondImport = GetAppLinks().importFiles(&browser, {other}, false);
        }
        return MessageBoxResponse{IDYES, false};
    });
    const bool imported = GetAppLinks().importFiles(&browser, {first, second}, false);

    ASSERT_TRUE(asked);
    EXPECT_TRUE(imported);
    EXPECT_FALSE(secondImport);
    EXPECT_FALSE(g_destroyedWhileCopying);
    EXPECT_EQ(otherWindows, 0);
    ASSERT_EQ(messages.size(), 5u) << testing::PrintToString(messages);
    for (size_t i = 1; i <= 3; ++i)
        EXPECT_EQ(messages[i], LoadResString(IDS_DOWNLOAD_WHILE_IMPORTING)) << i;
    EXPECT_EQ(messages[4], LoadResString(IDS_IMPORT_WHILE_IMPORTING));
    EXPECT_TRUE(fs::is_directory(out + "/IMG_0200.JPG"));
    EXPECT_TRUE(SameBytes(out + "/IMG_0201.JPG", second));
    EXPECT_FALSE(Exists(out + "/IMG_0202.JPG"));
    EXPECT_FALSE(Exists(out + "/IMG_0001.JPG"));
    // A copy: the pictures stay where they were.
    for (const std::string& path : {first, second, other}) EXPECT_TRUE(Exists(path)) << path;
    // The preferences' new camera is the engine's once the import is over.
    EXPECT_EQ(GetFileTransferer().GetCameraType(), CameraSerialUsb);
}
