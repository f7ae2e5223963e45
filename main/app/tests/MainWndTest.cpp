/*
 * Drives the main window without a person at the screen: settings are written to the profile, the
 * window is told of a change or handed an event, and its timers, menus and commands are then asked
 * for their state. Message boxes are answered by scoped responders, and modal dialogs by a driver
 * whose steps run while the dialog is open. Responders and drivers therefore have to be set up
 * before the call that opens something. Preference pages, application links, editor icons and the
 * environment are shared beyond one window, so the tests that change them put them back or clear
 * them.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QCheckBox>
#include <QLineEdit>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "main/core/CommandIds.h"
#include "main/app/LumbraApp.h"
#include "main/app/MainWnd.h"
#include "main/core/AppLinks.h"
#include "main/core/EditorList.h"
#include "playback/UxThemeLoader.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/download/ui/Wizard.h"
#include "main/app/DesktopPages.h"
#include "main/core/ui/FilenameEdit.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/PrefsSheet.h"
#include "testsupport/ModalDialogDriver.h"
#include "main/download/ui/DownloadDlg.h"
#include "main/download/FileTransferer.h"
#include "framework/ResourceUi.h"
#include "platform/Registry.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"

namespace {

// Gives each test an initialised application, which as a member outlives the windows that the test
// bodies create on their stack.
class MainWndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app.SetAppName("lumbra");
        app.InitApp("");
        // Values stored under this key by an earlier test are removed before the test creates its
        // window; the tests count on defaults such as the 10 minutes of the wallpaper period.
        auto software = platform::RegKey::Create(platform::RegRoot::CurrentUser, "Software");
        software.DeleteSubKeyTree("dravelux.");
    }
    CqvApp app;
};

}  // namespace

TEST_F(MainWndTest, WallpaperPeriodIsComputedWithoutOverflow)
{
    // The rotation has no folder to draw from and may say so.
    ScopedMessageBoxResponder told([](const MessageBoxRequest&) {
        return MessageBoxResponse{IDOK, false};
    });
    app.WriteProfileBool("Wallpapering", "Rotate", true);
    CMainWnd wnd;
    ASSERT_TRUE(wnd.Create());
    EXPECT_EQ(wnd.WallpaperPeriodMs(), 600000);  // the default 10 minutes
    EXPECT_TRUE(wnd.WallpaperTimerActive());

    // Only the hours are written, so the default 10 minutes still count towards the period.
    app.WriteProfileInt("Wallpapering", "Hour", 1000);
    wnd.OnOptionsChanged();
    // 1000 hours are 3,600,000,000 ms, more than a 32-bit int holds (2,147,483,647), so the
    // expected value is computed in 64 bits too; with the 10 minutes it is 3,600,600,000.
    EXPECT_EQ(wnd.WallpaperPeriodMs(), int64_t{1000} * 3600 * 1000 + 600000);
    EXPECT_TRUE(wnd.WallpaperTimerActive());

    // A period of nothing, or below nothing, is never run: it would change the wallpaper
    // without pause.
    for (const int minutes : {0, -5}) {
        // The hours go back to 0, or the 1000 hours from above would keep the sum positive and
        // hide the effect of the minutes.
        app.WriteProfileInt("Wallpapering", "Hour", 0);
        app.WriteProfileInt("Wallpapering", "Minute", minutes);
        wnd.OnOptionsChanged();
        EXPECT_FALSE(wnd.WallpaperTimerActive()) << minutes;
    }

    app.WriteProfileBool("Wallpapering", "Rotate", false);
    wnd.OnOptionsChanged();
    EXPECT_FALSE(wnd.WallpaperTimerActive());
    EXPECT_FALSE(wnd.IsCommandEnabled(ID_NEXT_WALLPAPER));
}

TEST_F(MainWndTest, TrayDefaultCommandFollowsTheSetting)
{
    CMainWnd wnd;
    wnd.Create();
    EXPECT_EQ(wnd.DefaultTrayCommand(), ID_BROWSE);
    app.WriteProfileInt("General", "Double Click on Tray Icon Runs", 0);
    wnd.OnOptionsChanged();
    EXPECT_EQ(wnd.DefaultTrayCommand(), ID_TRANSFER);
    // A value of 7 leads to the same command as 0, whereas leaving the setting unwritten gave
    // ID_BROWSE.
    app.WriteProfileInt("General", "Double Click on Tray Icon Runs", 7);
    wnd.OnOptionsChanged();
    EXPECT_EQ(wnd.DefaultTrayCommand(), ID_TRANSFER);
}

TEST_F(MainWndTest, UnplugCommandNeedsTheSettingAndADevice)
{
    CMainWnd wnd;
    wnd.Create();
    EXPECT_FALSE(wnd.IsCommandEnabled(ID_UNPLUG_USB));
    app.WriteProfileBool("Camera", "Unplug USB Device", true);
    // No OnOptionsChanged stands between the writes and the questions here, so the answer has to
    // follow the settings as they are at the moment of asking. The setting alone is not enough
    // while no device is described.
    EXPECT_FALSE(wnd.IsCommandEnabled(ID_UNPLUG_USB));
    app.WriteProfileStdString("Camera", "USB Device Desc", "Camera");
    EXPECT_TRUE(wnd.IsCommandEnabled(ID_UNPLUG_USB));
}

TEST_F(MainWndTest, DriveArrivalOpensTheDownloadOnceAndWarnsForEmptyCards)
{
    QTemporaryDir volume;
    const std::string root = volume.path().toStdString();
    // The camera folder exists but holds no file yet, which makes the volume a card without
    // pictures.
    QDir().mkpath(volume.path() + "/DCIM/100CANON");
    app.WriteProfileBool("Camera", "Monitor Device Arrival", true);

    std::vector<std::string> shown;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        shown.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    CMainWnd wnd;
    wnd.Create();

    // An empty card: IDS_NO_PICTURES_ON_CARD.
    wnd.OnDriveArrival(root);
    ASSERT_EQ(shown.size(), 1u);
    // The empty card is not remembered as the last arrival, so the same root can still open the
    // download further down.
    EXPECT_TRUE(wnd.LastArrival().empty());

    // A card with a picture: the download dialog opens for it, and the same volume announced
    // again within the second is ignored.
    QFile picture(volume.path() + "/DCIM/100CANON/IMG_0001.JPG");
    // The file stays at zero bytes: its presence under a picture's name is enough for the card to
    // count as filled.
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.close();
    app.WriteProfileBool("General", "Wizard 3.1 Run", true);
    app.WriteProfileBool("Transfer", "Auto Download", false);
    std::vector<std::string> sources;
    // The download dialog runs inside OnDriveArrival, so this step must close it for the call to
    // return. The transfer source is noted down first, one entry for each dialog opened.
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* dialog = qobject_cast<CDownloadDlg*>(window);
        if (!dialog) return false;
        sources.push_back(GetFileTransferer().GetSource());
        dialog->OnCommand(ID_CLOSE);
        return true;
    }});
    wnd.OnDriveArrival(root);
    EXPECT_EQ(sources.size(), 1u);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(wnd.LastArrival(), root);
    wnd.OnDriveArrival(root);
    EXPECT_EQ(sources.size(), 1u);

    // An absolute card folder on another volume is ignored.
    app.WriteProfileStdString("Camera", "Memory Card Directory", "/somewhere/else/DCIM");
    // The root differs from the one just announced, so being ignored here cannot be put down to
    // the check for a repeated volume.
    wnd.OnDriveArrival(root + "-other");
    EXPECT_EQ(sources.size(), 1u);

    // Commands disabled: nothing happens at all.
    app.WriteProfileStdString("Camera", "Memory Card Directory", "DCIM");
    wnd.DisableCommands();
    // The card folder is relative again and the added slash makes the root differ as text from the
    // earlier one, which leaves the disabled commands as the reason for the silence.
    wnd.OnDriveArrival(root + "/");
    EXPECT_EQ(sources.size(), 1u);
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(MainWndTest, HandOverCommandsDoNothingOnceDisabled)
{
    std::vector<std::string> shown;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        shown.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    CMainWnd wnd;
    wnd.Create();
    wnd.DisableCommands();
    // A disabled command still returns true, meaning that the window knows it, but opens nothing
    // and shows no tray icon. The unknown number 12345 below returns false.
    for (int command : {ID_BROWSE, ID_TRANSFER, ID_VIEW, ID_STAY_RESIDENT})
        EXPECT_TRUE(wnd.OnCommand(command));
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(wnd.TrayIconVisible());
    EXPECT_FALSE(wnd.OnCommand(12345));
}

// The wallpaper page's OK reaches the main window: the rotation starts with the period the
// user entered, and stops when the user switches it off.
TEST_F(MainWndTest, WallpaperPageOkRestartsOrStopsTheRotation)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The list of pages is shared, so it is emptied first: the wallpaper page is then the only one
    // and has the index 0 that runSheet opens. It is emptied again at the end of the test.
    ClearPreferencePages();
    RegisterPreferencePage(PrefsPage::Wallpaper, IDS_PREFS_WALLPAPER_PAGE,
                           [] { return std::make_unique<CWallpaperPage>(); });
    // The rotation's folder holds no picture, which it says once, whenever its step ends.
    std::vector<std::string> told;
    ScopedMessageBoxResponder answered([&](const MessageBoxRequest& request) {
        told.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    CMainWnd wnd;
    ASSERT_TRUE(wnd.Create());
    EXPECT_FALSE(wnd.WallpaperTimerActive());

    // Runs the sheet once as a user would: sets the box and the fields, then presses OK. The
    // responder and the driver live only as long as this call, so each run starts with fresh ones.
    const auto runSheet = [&](bool rotate, const char* seconds) {
        // The question about the start at log-on is answered No.
        ScopedMessageBoxResponder no([](const MessageBoxRequest&) {
            return MessageBoxResponse{IDNO, false};
        });
        ModalDialogDriver driver({[&](QWidget* window) {
            auto* sheet = qobject_cast<CSAPrefsDialog*>(window);
            if (!sheet) return false;
            CSAPrefsSubDlg* page = sheet->CurrentPage();
            auto* box = FindControl<QCheckBox>(page, CWallpaperPage::IDC_ROTATE);
            // A click toggles the box, so it is made only when the state differs. It also emits
            // the clicked signal, which setChecked would not.
            if (box->isChecked() != rotate) box->click();
            // With the minutes at 0 the seconds alone make up the period, so "30" must give an
            // interval of 30000 ms.
            FindControl<QLineEdit>(page, CWallpaperPage::IDC_MINUTE)->setText("0");
            FindControl<QLineEdit>(page, CWallpaperPage::IDC_SECOND)->setText(seconds);
            FindControl<CFilenameEdit>(page, CWallpaperPage::IDC_DIRECTORY)
                ->SetPath(folder.path().toStdString() + "/");
            FindControl<QPushButton>(sheet, IDOK)->click();
            return true;
        }});
        EXPECT_TRUE(RunPreferencesSheet(0, nullptr));
    };
    runSheet(true, "30");
    EXPECT_TRUE(wnd.WallpaperTimerActive());
    EXPECT_EQ(wnd.WallpaperTimerInterval(), 30000);
    // The rotation is already running here, so the new interval shows that OK restarts the timer
    // with the new period.
    runSheet(true, "45");
    EXPECT_EQ(wnd.WallpaperTimerInterval(), 45000);
    runSheet(false, "45");
    EXPECT_FALSE(wnd.WallpaperTimerActive());
    ClearPreferencePages();
    // The expected text is built in two steps, the message about the folder being set into the one
    // about the rotation. The path carries the same closing slash that was typed into the page.
    const std::string empty = FormatResString(
        IDS_WALLPAPER_ROTATION_FAILED,
        FormatResString(IDS_WALLPAPER_FOLDER_EMPTY, folder.path().toStdString() + "/").c_str());
    EXPECT_LE(std::count(told.begin(), told.end(), empty), 1);
    // Each message told must be this one: the count of matches equals the number of messages,
    // which also holds when none was told.
    EXPECT_EQ(std::count(told.begin(), told.end(), empty), long(told.size()));
}

// The tray menu is trimmed to the commands this program offers and shows their images.
TEST_F(MainWndTest, TheTrayMenuShowsTheImagesOfItsCommands)
{
    testsupport::EnglishTexts english;
    CMainWnd wnd;
    ASSERT_TRUE(wnd.Create());
    QMenu* tray = wnd.TrayMenu();
    ASSERT_NE(tray, nullptr);
    for (const int command : {ID_BROWSE, ID_TRANSFER, ID_PREFERENCES, ID_APP_ABOUT, ID_APP_QUIT}) {
        QAction* item = FindMenuCommand(tray, command);
        ASSERT_NE(item, nullptr) << command;
        EXPECT_FALSE(item->icon().isNull()) << command;
    }
    // No separator starts or ends the menu, nor follows another.
    const QList<QAction*> items = tray->actions();
    // Stops the test on an empty menu, because first() and last() may not be called on an empty
    // list.
    ASSERT_FALSE(items.isEmpty());
    EXPECT_FALSE(items.first()->isSeparator());
    EXPECT_FALSE(items.last()->isSeparator());
    for (qsizetype i = 1; i < items.size(); ++i)
        EXPECT_FALSE(items[i]->isSeparator() && items[i - 1]->isSeparator()) << i;
}

// A change of the desktop's settings decides the flat look anew from "Flat Look" and makes the
// menus take the editors' icons again.
TEST_F(MainWndTest, ASettingsChangeRereadsTheFlatLookAndTheEditorIcons)
{
    QTemporaryDir home;
    const std::string apps = home.path().toStdString() + "/applications";
    QDir().mkpath(QString::fromStdString(apps));
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    // Desktop entries are looked up below this folder, so the test's own entry is found without
    // touching the user's data. The old value is kept above for restoring.
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    const std::string program = home.path().toStdString() + "/my-editor";
    {
        QFile file(QString::fromStdString(program));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
    }
    // Writes an icon filled with the colour, named after it (red gives icon-ff0000.png), and
    // rewrites the one desktop entry to point to it. The program stays the same while its icon
    // changes.
    auto entryWithIcon = [&](const QColor& colour) {
        const QString icon = home.path() + "/icon-" + colour.name().mid(1) + ".png";
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(icon));
        QFile entry(QString::fromStdString(apps + "/my-editor.desktop"));
        EXPECT_TRUE(entry.open(QIODevice::WriteOnly | QIODevice::Truncate));
        entry.write(("[Desktop Entry]\nType=Application\nName=My Editor\nExec=" + program +
                     " %F\nIcon=" + icon.toStdString() + "\n")
                        .c_str());
    };
    // Builds a new menu on each call, so an old colour can only come from icons kept outside the
    // menu. The pixel at 8, 8 lies in the middle of the 16 by 16 image.
    auto shownColour = [&] {
        QMenu menu;
        QAction* entry = menu.addAction("my-editor");
        entry->setData(32979);
        SetEditorMenuIcon(&menu, 32979, program);
        return entry->icon().pixmap(16, 16).toImage().pixelColor(8, 8);
    };

    CMainWnd wnd;
    ASSERT_TRUE(wnd.Create());
    entryWithIcon(Qt::red);
    EXPECT_EQ(shownColour(), QColor(Qt::red));
    entryWithIcon(Qt::blue);
    EXPECT_EQ(shownColour(), QColor(Qt::red));  // kept until the desktop changes

    app.WriteProfileBool("General", "Flat Look", false);
    // The flat look is set to the opposite of the stored setting, so that it can only turn off if
    // the event makes the window read the setting again.
    SetFlatLook(true);
    QEvent change(QEvent::ThemeChange);
    // sendEvent delivers the event before it returns, so the results can be checked at once.
    QApplication::sendEvent(&wnd, &change);
    EXPECT_EQ(shownColour(), QColor(Qt::blue));
    EXPECT_FALSE(IsFlatLook());

    app.WriteProfileBool("General", "Flat Look", true);
    QApplication::sendEvent(&wnd, &change);
    // The setting alone does not turn the flat look on: it also takes an application that is not
    // themed, so the expected value depends on the desktop the test runs on.
    EXPECT_EQ(IsFlatLook(), !CUxThemeLoader::IsAppThemed());

    // Drops the kept icons, which came from the temporary folder, so that later menus do not show
    // them.
    ClearEditorIcons();
    // qgetenv gives a null array for a variable that was not set. Such a variable is removed
    // again, since setting it to an empty value would not be the same state.
    if (oldData.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
}

// While the camera set-up runs from the download window's Tools menu, an inserted card opens
// no download over it; once the set-up is over, the next card does.
TEST_F(MainWndTest, TheCameraSetupKeepsInsertedCardsFromOpeningADownload)
{
    testsupport::EnglishTexts english;
    QTemporaryDir volume;
    QDir().mkpath(volume.path() + "/DCIM/100CANON");
    QFile picture(volume.path() + "/DCIM/100CANON/IMG_0001.JPG");
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.close();
    app.WriteProfileBool("Camera", "Monitor Device Arrival", true);
    app.WriteProfileBool("General", "Wizard 3.1 Run", true);
    app.WriteProfileBool("Transfer", "Auto Download", false);
    CMainWnd wnd;
    ASSERT_TRUE(wnd.Create());
    AppLinks& links = GetAppLinks();
    // The link is shared by the whole program and holds a reference to this test's window, so it
    // is reset at the end, before the window goes.
    links.runCameraWizard = [&](QWidget* parent) {
        return RunCameraWizardUnwatched(&wnd, parent, &RunWizard);
    };

    int downloads = 0;
    bool watchedDuringSetup = true;
    int setups = 0;
    auto download = std::make_unique<CDownloadDlg>(nullptr);
    // The first step handles the wizard and the second a download dialog. The second is meant for
    // the card inserted after the set-up; a download opened during the set-up is caught by the
    // timer inside the first step.
    ModalDialogDriver driver({[&](QWidget* window) {
                                  auto* wizard = qobject_cast<CWizard*>(window);
                                  if (!wizard) return false;
                                  ++setups;
                                  watchedDuringSetup = wnd.DeviceWatchEnabled();
                                  // Whatever the arrival opened would be modal now, over the
                                  // wizard: close it and count it.
                                  QTimer::singleShot(0, [&] {
                                      // This is queued before the card is inserted, because a
                                      // dialog opened by the insertion would hold up that call,
                                      // and only the dialog's own event loop could then run the
                                      // check.
                                      if (auto* opened = qobject_cast<CDownloadDlg*>(
                                              QApplication::activeModalWidget())) {
                                          ++downloads;
                                          opened->OnCommand(ID_CLOSE);
                                      }
                                  });
                                  wnd.OnMediaInserted(volume.path(), true);
                                  // Ends the wizard, so that the trigger that started the set-up
                                  // can return.
                                  wizard->reject();
                                  return true;
                              },
                              [&](QWidget* window) {
                                  auto* dialog = qobject_cast<CDownloadDlg*>(window);
                                  if (!dialog) return false;
                                  ++downloads;
                                  dialog->OnCommand(ID_CLOSE);
                                  return true;
                              }});
    QAction* setup = nullptr;
    // Goes through the top-level menus and keeps the first entry found for the command; once it is
    // found, the remaining menus are passed over.
    for (QAction* menu : download->findChild<QMenuBar*>()->actions())
        if (menu->menu() && !setup)
            setup = FindMenuCommand(menu->menu(), ID_DOWNLOAD_CAMERA_WIZARD);
    ASSERT_NE(setup, nullptr);
    setup->trigger();
    // The download window is closed and destroyed before the last insertion, so the download
    // counted there is a newly opened one.
    download->OnCommand(ID_CLOSE);
    download.reset();
    EXPECT_EQ(setups, 1);
    EXPECT_FALSE(watchedDuringSetup);
    EXPECT_EQ(downloads, 0);
    // The watch is on again once the set-up has returned, even though the wizard was rejected and
    // not finished.
    EXPECT_TRUE(wnd.DeviceWatchEnabled());

    // The same volume with the same picture now opens the download, which shows that the set-up,
    // and not the card, kept it closed before.
    wnd.OnMediaInserted(volume.path(), true);
    EXPECT_EQ(downloads, 1);
    links.runCameraWizard = {};
}
