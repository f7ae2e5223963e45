// The preferences as the user reaches them: the tray menu's and the download window's
// Preferences open the sheet at the camera page; what is changed there is stored on OK and the
// download engine takes it up at once, while Cancel stores nothing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTreeWidget>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/app/AppCommands.h"
#include "main/app/MainWnd.h"
#include "main/app/SettingsFailureReport.h"
#include "main/app/tests/MenuClicks.h"
#include "main/core/CommandIds.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PrefsSheet.h"
#include "main/download/FileTransferer.h"
#include "main/download/ui/CameraPage.h"
#include "main/download/ui/DownloadDlg.h"
#include "platform/Registry.h"
#include "resources/TextIds.h"
#include "testsupport/FileBytes.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"

using namespace menuclicks;

namespace {

// The sheet that came up, with its camera page.
struct OpenedSheet
{
    QWidget* parent = nullptr;
    QString title;
    bool cameraPageShown = false;
};

class PreferencesCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        app.WriteProfileBool("General", "Wizard 3.1 Run", true);
        ClearPreferencePages();
        RegisterPreferencePages();
        // The engine makes its device back-ends through this, so a reload is seen.
        CFileTransferer::SetTransfererFactory([this](int type, int port) {
            made.emplace_back(type, port);
            return std::unique_ptr<ITransferer>();
        });
        GetFileTransferer().ApplySettings();
        made.clear();
    }
    void TearDown() override
    {
        CFileTransferer::SetTransfererFactory(nullptr);
        app.WriteProfileInt("Camera", "Type", CameraMassStorage);
        GetFileTransferer().ApplySettings();
    }

    // The hidden main window made, with its tray icon shown; null when either failed.
    static QSystemTrayIcon* ShowTray(CMainWnd& wnd)
    {
        if (!wnd.Create()) return nullptr;
        wnd.ShowTrayIcon(true);
        return wnd.findChild<QSystemTrayIcon*>();
    }

    // Plays the user in the sheet: notes what it shows, lets change() work on the camera page,
    // then presses the button.
    ModalDialogDriver::Step InSheet(OpenedSheet& seen, std::function<void(CCameraPage&)> change,
                                    int button)
    {
        return [&seen, change, button](QWidget* window) {
            auto* sheet = qobject_cast<CSAPrefsDialog*>(window);
            if (!sheet) return false;
            seen.parent = sheet->parentWidget();
            auto* tree = FindControl<QTreeWidget>(sheet, CSAPrefsDialog::IDC_PAGE_TREE);
            if (tree && tree->currentItem()) seen.title = tree->currentItem()->text(0);
            auto* page = dynamic_cast<CCameraPage*>(sheet->CurrentPage());
            seen.cameraPageShown = page && page->isVisible();
            if (page) change(*page);
            FindControl<QPushButton>(sheet, button)->click();
            return true;
        };
    }

    testsupport::EnglishTexts m_english;
    CqvApp app;
    std::vector<std::pair<int, int>> made;
    // Nothing on the way asks or tells the user anything.
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder{[this](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    }};
};

// The user makes the camera a serial camera on COM2 at /dev/ttyUSB3.
void ChooseSerialCamera(CCameraPage& page)
{
    auto* type = FindControl<QComboBox>(&page, CCameraPage::IDC_TYPE);
    type->setCurrentIndex(CameraSerialPort);
    emit type->activated(CameraSerialPort);
    auto* port = FindControl<QComboBox>(&page, CCameraPage::IDC_SERIAL_PORT);
    port->setCurrentIndex(1);
    emit port->activated(1);
    FindControl<QLineEdit>(&page, CCameraPage::IDC_PORT_DEVICE)->setText("/dev/ttyUSB3");
}

TEST_F(PreferencesCommandTest, TheTrayMenuOpensTheCameraPageAndOkReachesTheEngine)
{
    CMainWnd wnd;
    QSystemTrayIcon* tray = ShowTray(wnd);
    ASSERT_NE(tray, nullptr);

    OpenedSheet seen;
    ModalDialogDriver driver({InSheet(seen, ChooseSerialCamera, IDOK)});
    ClickTrayItem(tray, ID_PREFERENCES);
    ASSERT_TRUE(SpinUntil([&] { return driver.Done() == 1; }));

    EXPECT_TRUE(seen.cameraPageShown);
    EXPECT_EQ(seen.title, ResText(IDS_PREFS_CAMERA_PAGE));
    EXPECT_EQ(app.GetProfileInt("Camera", "Type", 0), static_cast<uint32_t>(CameraSerialPort));
    EXPECT_EQ(app.GetProfileInt("Camera", "Serial Port", 0), 2u);
    EXPECT_EQ(app.GetProfileStdString("Camera", "COM2 Device", ""), "/dev/ttyUSB3");
    // The engine reloaded and made the serial back-end for the port chosen.
    EXPECT_EQ(GetFileTransferer().GetCameraType(), CameraSerialPort);
    EXPECT_EQ(made, (std::vector<std::pair<int, int>>{{CameraSerialPort, 2}}));
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// The sheet from the tray opens with the keyboard in its list of pages: Escape there, like its
// close button, closes it as Cancel does, and what was changed on a page is not stored.
TEST_F(PreferencesCommandTest, EscapeOrTheCloseButtonCancelsTheTraysSheet)
{
    CMainWnd wnd;
    QSystemTrayIcon* tray = ShowTray(wnd);
    ASSERT_NE(tray, nullptr);

    for (const bool closeButton : {false, true}) {
        SCOPED_TRACE(closeButton ? "close button" : "Escape");
        bool stayed = false;
        ModalDialogDriver driver({[&](QWidget* window) {
            auto* sheet = qobject_cast<CSAPrefsDialog*>(window);
            if (!sheet) return false;
            auto* page = dynamic_cast<CCameraPage*>(sheet->CurrentPage());
            if (page) ChooseSerialCamera(*page);
            auto* list = FindControl<QWidget>(sheet, CSAPrefsDialog::IDC_PAGE_TREE);
            list->setFocus();
            if (closeButton)
                sheet->close();
            else
                QTest::keyClick(list, Qt::Key_Escape);
            // A sheet that stayed is cancelled with its button so that the command ends.
            stayed = sheet->isVisible();
            if (stayed) FindControl<QPushButton>(sheet, IDCANCEL)->click();
            return true;
        }});
        ClickTrayItem(tray, ID_PREFERENCES);
        ASSERT_TRUE(SpinUntil([&] { return driver.Done() == 1; }));
        EXPECT_FALSE(stayed);
        EXPECT_FALSE(IsPreferencesOpen());
        EXPECT_EQ(app.GetProfileInt("Camera", "Type", 9), static_cast<uint32_t>(CameraMassStorage));
        EXPECT_TRUE(made.empty());
    }
    EXPECT_TRUE(messages.empty()) << messages.front();
}

// The settings cannot be written (the hive's lock file is a folder, which stops root too): OK
// in the sheet tells once that they could not be saved and why, and a second OK adds nothing.
TEST_F(PreferencesCommandTest, SettingsThatCannotBeSavedAreToldOnce)
{
    CMainWnd wnd;
    QSystemTrayIcon* tray = ShowTray(wnd);
    ASSERT_NE(tray, nullptr);
    const std::string hive = platform::RegHiveFile(platform::RegRoot::CurrentUser);
    const std::string lock = hive + ".lock";
    const std::string before = testsupport::ReadWholeFile(hive);
    std::filesystem::remove(lock);
    ASSERT_TRUE(std::filesystem::create_directory(lock));
    InstallSettingsFailureReport();

    for (int round = 0; round < 2; ++round) {
        OpenedSheet seen;
        ModalDialogDriver driver({InSheet(seen, ChooseSerialCamera, IDOK)});
        ClickTrayItem(tray, ID_PREFERENCES);
        ASSERT_TRUE(SpinUntil([&] { return driver.Done() == 1; }));
        if (round == 0) {
            ASSERT_TRUE(SpinUntil([&] { return !messages.empty(); }));
        }
    }
    // Everything queued for the window's thread has run.
    QCoreApplication::processEvents();
    platform::SetRegWriteFailureHandler(nullptr);
    std::filesystem::remove(lock);

    EXPECT_EQ(messages, std::vector<std::string>{
                            FormatResString(IDS_SETTINGS_NOT_SAVED, lock, std::strerror(EISDIR))});
    EXPECT_EQ(testsupport::ReadWholeFile(hive), before);
}

TEST_F(PreferencesCommandTest, TheDownloadWindowsPreferencesOpenOverItAndCancelKeepsAll)
{
    CDownloadDlg dialog(nullptr);
    dialog.show();
    auto* bar = dialog.findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);

    OpenedSheet seen;
    ModalDialogDriver driver({InSheet(seen, ChooseSerialCamera, IDCANCEL)});
    ClickMenuBarItem(bar, ID_PREFERENCES);
    ASSERT_TRUE(SpinUntil([&] { return driver.Done() == 1; }));

    EXPECT_TRUE(seen.cameraPageShown);
    EXPECT_EQ(seen.parent, &dialog);
    EXPECT_EQ(app.GetProfileInt("Camera", "Type", 9), static_cast<uint32_t>(CameraMassStorage));
    EXPECT_EQ(GetFileTransferer().GetCameraType(), CameraMassStorage);
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
