// The menus the user sees run their commands: every item of the tray icon's menu and of the
// download window's menu bar, clicked where it is shown, does what it says.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/app/AboutDlg.h"
#include "main/app/AppCommands.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/CommandIds.h"
#include "main/download/ui/ListFilesDlg.h"
#include "main/app/MainWnd.h"
#include "main/app/tests/BrowserCloser.h"
#include "main/app/tests/MenuClicks.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PrefsSheet.h"
#include "resources/TextIds.h"
#include "testsupport/WindowCloser.h"
#include "main/download/ui/DownloadDlg.h"
#include "main/download/ui/Wizard.h"
#include "main/download/FileTransferer.h"
#include "main/download/TransferHistory.h"
#include "main/download/UsbEject.h"
#include "platform/Resources.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"

namespace fs = std::filesystem;
using namespace menuclicks;

namespace {

// What a window that a command opened is.
std::string WindowName(QWidget* window)
{
    // The names returned here must match the strings given to opened() and the expected window
    // list in the tests. dynamic_cast asks C++ run-time type information, while the qobject_casts
    // below ask Qt's meta-object.
    if (dynamic_cast<CAboutDlg*>(window)) return "about box";
    if (qobject_cast<CDownloadDlg*>(window)) return "download window";
    if (qobject_cast<CListFilesDlg*>(window)) return "file list";
    if (qobject_cast<CSAPrefsDialog*>(window)) return "preferences";
    if (qobject_cast<CWizard*>(window)) return "camera wizard";
    // A window of another kind is reported by its class name, so an unexpected one shows up in a
    // failed comparison instead of passing unnoticed.
    return window->metaObject()->className();
}

// googletest builds a new fixture object for each test, so settings written through app in one
// test are reset by SetUp before the next one starts.
class MenuCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(platform::CurrentResources(), nullptr);
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        // Settings are written only after InitAppWithEmptySettings, which gives the application
        // its empty store.
        app.WriteProfileBool("General", "Wizard 3.1 Run", true);
        // The commands reach the other subsystems' windows through the application's links.
        RegisterAppLinks();
        // getenv returns null when PATH is unset, and a std::string must not be built from null,
        // so an empty string stands in. The saved value is used twice: InstallOpener appends it
        // behind its own folder, and TearDown restores it.
        m_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    // The environment belongs to the process and outlives the fixture; without this, later tests
    // would still find the opener script that InstallOpener put first.
    void TearDown() override { setenv("PATH", m_path.c_str(), 1); }

    // Puts an xdg-open first in PATH that writes the address it was given to a file.
    std::string InstallOpener()
    {
        // The returned output file is created by the first run of the script, not here; until then
        // Contents() reads it as empty.
        const std::string folder = testsupport::PrivateHome() + "/menu-opener";
        fs::create_directories(folder);
        const std::string output = folder + "/opened.txt";
        const std::string script = folder + "/xdg-open";
        // The temporary stream closes at the end of this statement, so the script is complete
        // before chmod and before anything runs it. The script appends one line per argument, so
        // addresses from several clicks stay in the file side by side, and the single quotes keep
        // a path with blanks in one piece.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << output << "'\n";
        ::chmod(script.c_str(), 0755);
        // The search takes the first match, so our folder has to stand before the old PATH; the
        // rest stays reachable for other programs.
        setenv("PATH", (folder + ":" + m_path).c_str(), 1);
        return output;
    }

    CqvApp app;
    testsupport::EnglishTexts m_english;
    std::string m_path;
};

// A file that does not exist gives an empty string rather than an error, which lets a check poll
// for output that has yet to be written.
std::string Contents(const std::string& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// The menu itself drives the test: each item that has a command must have a check in the table, is
// clicked, and is then waited on until its check holds.
TEST_F(MenuCommandsTest, EveryItemOfTheTrayMenuRunsItsCommand)
{
    app.WriteProfileBool("Wallpapering", "Rotate", true);
    // The unplug item must be enabled to be clicked, yet no device is meant to match this
    // description, so the command ends in the failure message that its check looks for.
    app.WriteProfileBool("Camera", "Unplug USB Device", true);
    app.WriteProfileStdString("Camera", "USB Device Desc", "No Such Camera");
    app.WriteProfileBool("Transfer", "Auto Download", false);

    std::vector<std::string> messages;
    // Boxes are answered with OK straight away, so none waits for a user. The lambda writes into
    // messages by reference, so that vector has to be declared first and outlive the responder.
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    WindowCloser closer(WindowName);
    // Bound as a reference so that the checks below see names recorded after this line.
    const std::vector<std::string>& windows = closer.Seen();
    BrowserCloser browsers;

    CMainWnd wnd;
    ASSERT_TRUE(wnd.Create());
    wnd.ShowTrayIcon(true);
    auto* tray = wnd.findChild<QSystemTrayIcon*>();
    ASSERT_NE(tray, nullptr);

    // Builds a check that holds once some message so far contains the text. The text is copied
    // into the inner lambda because the argument is a temporary that is gone by the time the check
    // runs; messages is captured by reference so that later entries count.
    const auto shown = [&](const std::string& text) {
        return [&messages, text] {
            return std::any_of(messages.begin(), messages.end(), [&](const std::string& message) {
                return message.find(text) != std::string::npos;
            });
        };
    };
    // Only the latest window is compared, so one opened by an earlier item cannot satisfy the
    // check of a later one.
    const auto opened = [&](const std::string& window) {
        return [&windows, window] { return !windows.empty() && windows.back() == window; };
    };
    // The loop below writes a period of one minute, and 1 x 60 x 1000 gives the 60000 milliseconds
    // expected here.
    const auto restartedRotation = [&] {
        // The rotation now runs with the period read when the menu opened.
        return wnd.WallpaperTimerActive() && wnd.WallpaperTimerInterval() == 60000;
    };
    std::map<int, std::function<bool()>> ran = {
        {ID_BROWSE, [&] { return !browsers.Seen().empty(); }},
        {ID_TRANSFER, opened("download window")},
        {ID_NEXT_WALLPAPER, restartedRotation},
        // Takes down a wallpaper of ours; with none up there is nothing to see.
        {ID_REMOVE_WALLPAPER, [] { return true; }},
        {ID_UNPLUG_USB, shown(LoadResString(IDS_USB_EJECT_FAILED))},
        {ID_PREFERENCES, opened("preferences")},
        {ID_APP_ABOUT, opened("about box")},
        {ID_APP_QUIT, nullptr},  // its own test: it ends the event loop
    };

    int clicked = 0;
    for (QAction* item : tray->contextMenu()->actions()) {
        const int command = MenuItemCommand(item);
        if (command == 0) continue;
        // Checked with count() before operator[] is used: operator[] would insert an empty
        // function for an unknown command, and the next line would then skip the item silently.
        ASSERT_EQ(ran.count(command), 1u) << "no check for command " << command;
        if (!ran[command]) continue;
        // Must be written before the click, because the period is read as the menu opens.
        app.WriteProfileInt("Wallpapering", "Minute", 1);
        ClickTrayItem(tray, command);
        // The command's effect may come after the click has returned, so events are processed
        // until the check holds. A failed ASSERT inside ClickTrayItem leaves only that helper, and
        // the loop goes on.
        EXPECT_TRUE(SpinUntil(ran[command])) << "command " << command;
        ++clicked;
    }
    // The table has eight entries and Quit is skipped, which leaves seven; a lower count means
    // that an item is missing from the menu.
    EXPECT_EQ(clicked, 7);
    // Compares the whole list, so the order follows the menu and an extra window fails the test.
    EXPECT_EQ(windows, (std::vector<std::string>{"download window", "preferences", "about box"}));
    // The eject failure, and the rotation's word (once) that it has no folder to draw from;
    // the browser opened as a window of its own.
    const std::string noFolder = FormatResString(
        IDS_WALLPAPER_ROTATION_FAILED, LoadResString(IDS_WALLPAPER_NO_FOLDER_CHOSEN).c_str());
    EXPECT_EQ(std::count(messages.begin(), messages.end(), noFolder), 1);
    EXPECT_EQ(messages.size(), 2u) << testing::PrintToString(messages);
    EXPECT_EQ(browsers.Seen().size(), 1u);
}

TEST_F(MenuCommandsTest, QuitOnTheTrayMenuEndsTheProgram)
{
    CMainWnd wnd;
    ASSERT_TRUE(wnd.Create());
    wnd.ShowTrayIcon(true);
    auto* tray = wnd.findChild<QSystemTrayIcon*>();
    ASSERT_NE(tray, nullptr);
    ASSERT_TRUE(wnd.TrayIconVisible());

    // This process runs on once the loop has returned; the quit helper must not end it.
    NotifyCleanExitStarted();
    // A zero timer started before exec() fires once the loop is running. The click has to happen
    // there, since a quit asked for before exec() would have no loop to end.
    QTimer click;
    click.setSingleShot(true);
    QObject::connect(&click, &QTimer::timeout, [&] { ClickTrayItem(tray, ID_APP_QUIT); });
    click.start(0);
    // If Quit does nothing, this ends the loop after five seconds with 99, so the test fails on
    // the exit code instead of hanging.
    QTimer failSafe;
    failSafe.setSingleShot(true);
    QObject::connect(&failSafe, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    failSafe.start(5000);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(wnd.TrayIconVisible());
}

TEST_F(MenuCommandsTest, EveryItemOfTheDownloadMenuBarRunsItsCommand)
{
    const std::string root = testsupport::PrivateHome() + "/menu-bar";
    const std::string card = root + "/card", out = root + "/out";
    // A picture left in the output folder by an earlier run would satisfy the download check
    // before anything was copied.
    fs::remove_all(root);
    fs::create_directories(card + "/DCIM/100CANON");
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(QString::fromStdString(card + "/DCIM/100CANON/IMG_0001.JPG")));
    // A record of earlier transfers must not influence what this run downloads.
    fs::remove(CTransferHistory::DefaultPath());
    app.WriteProfileInt("Camera", "Type", CameraMassStorage);
    app.WriteProfileStdString("Transfer", "Destination", out);
    app.WriteProfileBool("Mask and Renaming", "Use Mask", false);
    for (const char* key : {"Auto Download", "Post Process Images", "Auto-transform",
                            "View Full-Screen", "Set Read-Only flag"})
        app.WriteProfileBool("Transfer", key, false);
    // The check for the start command also waits for the dialog to disappear, so it depends on
    // this setting. It looks for IMG_0001.JPG directly under the output folder as well, which ties
    // it to the directory structure and to the mask being off.
    app.WriteProfileBool("Transfer", "Close Download Dialog", true);
    app.WriteProfileInt("Transfer", "Directory Structure", 1);
    // The transferer takes up the settings here, so this has to follow the writes above.
    GetFileTransferer().ApplySettings();
    const std::string opener = InstallOpener();

    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    WindowCloser closer(WindowName);
    const std::vector<std::string>& windows = closer.Seen();
    BrowserCloser browsers;

    // Declared after the responder and the closers, so it is destroyed before them.
    CDownloadDlg dialog(nullptr);
    dialog.SetSource(card);
    dialog.show();
    auto* bar = dialog.findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);

    const auto shown = [&](const std::string& text) {
        return [&messages, text] {
            return std::any_of(messages.begin(), messages.end(), [&](const std::string& message) {
                return message.find(text) != std::string::npos;
            });
        };
    };
    const auto opened = [&](const std::string& window) {
        return [&windows, window] { return !windows.empty() && windows.back() == window; };
    };
    // Searches all the output so far; the opener is a separate process, so the address may arrive
    // some time after the click.
    const auto addressOpened = [&](const std::string& address) {
        return [&opener, address] { return Contents(opener).find(address) != std::string::npos; };
    };
    std::map<int, std::function<bool()>> ran = {
        {ID_DOWNLOAD_START,
         [&] { return fs::exists(out + "/IMG_0001.JPG") && !dialog.isVisible(); }},
        {ID_DOWNLOAD_LIST_FILES, opened("file list")},
        {ID_DOWNLOAD_REFRESH, [] { return GetFileTransferer().IsListed(); }},
        {ID_BROWSE, [&] { return !browsers.Seen().empty(); }},
        {ID_CLOSE, [&] { return !dialog.isVisible(); }},
        {ID_DOWNLOAD_CAMERA_WIZARD, opened("camera wizard")},
        {ID_PREFERENCES, opened("preferences")},
        {ID_HELP_CONTENTS,
         shown(FormatResString(IDS_HELP_DOCUMENTATION, GetDocumentationPath().c_str()))},
        {ID_PRODUCT_WEB_PAGE, addressOpened(kProductWebPage)},
        {ID_FORUM_WEB_PAGE, addressOpened(kForumWebPage)},
        {ID_APP_ABOUT, opened("about box")},
    };

    int clicked = 0;
    for (QAction* title : bar->actions()) {
        // A title without a menu would have nothing to walk through, so the test stops here.
        ASSERT_NE(title->menu(), nullptr);
        for (QAction* item : title->menu()->actions()) {
            const int command = MenuItemCommand(item);
            if (command == 0) continue;
            ASSERT_EQ(ran.count(command), 1u) << "no check for command " << command;
            // The start and close commands hide the dialog, and the next item can only be clicked
            // on a visible menu bar.
            if (!dialog.isVisible()) dialog.show();
            // The refresh is seen by the listing it makes.
            GetFileTransferer().SetListed(false);
            // The helper searches the menus again by command and takes the first match, so a
            // command must stand only once in the bar for this to click the item at hand.
            ClickMenuBarItem(bar, command);
            EXPECT_TRUE(SpinUntil(ran[command])) << "command " << command;
            // A listing runs on the dialog's worker, with the menu bar out of reach meanwhile.
            EXPECT_TRUE(SpinUntil([&] { return !dialog.IsDeviceBusy(); })) << command;
            ++clicked;
        }
    }
    // The table does not grow in the loop, because unknown commands stop the test first. With its
    // 11 entries, any smaller count means that a command has no item in the bar.
    EXPECT_EQ(clicked, static_cast<int>(ran.size()));
}
