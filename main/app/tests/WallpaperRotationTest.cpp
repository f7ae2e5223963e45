// The wallpaper rotation as the user starts it from the tray menu: each step fits the drawn
// picture to the screen, writes the program's wallpaper bitmap and sets the desktop's
// background key to it (gsettings with its key-file backend, read back by the gsettings tool).
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QUrl>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "main/app/MainWnd.h"
#include "main/app/tests/MenuClicks.h"
#include "main/core/CommandIds.h"
#include "main/core/Wallpaper.h"
#include "main/core/ui/MessageBox.h"
#include "platform/Registry.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/TestEnvironment.h"

namespace fs = std::filesystem;
using namespace menuclicks;

namespace {

std::string GnomeKey(const char* key)
{
    QProcess tool;
    tool.start("gsettings", {"get", "org.gnome.desktop.background", key});
    if (!tool.waitForFinished(10000)) return "(gsettings did not end)";
    return tool.readAllStandardOutput().trimmed().toStdString();
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// An empty folder of the test home's own, set as the one the rotation draws from.
std::string RotationFolder(CqvApp& app, const char* name)
{
    const std::string folder = testsupport::PrivateHome() + "/" + name;
    fs::remove_all(folder);
    fs::create_directories(folder);
    app.WriteProfileBool("Wallpapering", "Rotate", true);
    app.WriteProfileStdString("Wallpapering", "Directory", folder);
    return folder;
}

// Every message box the rotation shows, each answered with OK.
struct ToldMessages
{
    std::vector<MessageBoxRequest> told;
    ScopedMessageBoxResponder responder{[this](const MessageBoxRequest& request) {
        told.push_back(request);
        return MessageBoxResponse{IDOK, false};
    }};
};

// Makes the main window and shows its tray icon: the icon, or null when either fails.
QSystemTrayIcon* ShowTray(CMainWnd& wnd)
{
    if (!wnd.Create()) return nullptr;
    wnd.ShowTrayIcon(true);
    return wnd.findChild<QSystemTrayIcon*>();
}

// Waits for the step the window started with (or the last one) to end, then takes two more
// from the tray menu.
bool ThreeStepsEnded(CMainWnd& wnd, QSystemTrayIcon* tray)
{
    if (!SpinUntil([&] { return !wnd.WallpaperStepRunning(); })) return false;
    for (int step = 0; step < 2; ++step) {
        ClickTrayItem(tray, ID_NEXT_WALLPAPER);
        if (!SpinUntil([&] { return !wnd.WallpaperStepRunning(); })) return false;
    }
    return true;
}

// The program set up with empty settings, English texts and a GNOME desktop, whose keys the
// tests read back.
class WallpaperRotationTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app)); }

    testsupport::EnglishTexts english;
    CqvApp app;
    testsupport::ScopedEnv desktop{"XDG_CURRENT_DESKTOP", "GNOME"};
};

TEST_F(WallpaperRotationTest, EachStepFromTheTrayMenuPutsThePictureUpThroughTheDesktopKeys)
{
    const std::string folder = RotationFolder(app, "wallpapers");
    // Enlarged to fit: a picture's shape shows in the bitmap.
    app.WriteProfileBool("Wallpapering", "Enlarge", true);
    // The step the window starts with finds a picture too: the rotation has nothing to tell.
    QImage first(20, 20, QImage::Format_RGB32);
    first.fill(Qt::white);
    ASSERT_TRUE(first.save(QString::fromStdString(folder + "/first.png")));
    ToldMessages messages;

    CMainWnd wnd;
    QSystemTrayIcon* tray = ShowTray(wnd);
    ASSERT_NE(tray, nullptr);

    const QSize screen = QGuiApplication::primaryScreen()->size();
    ASSERT_TRUE(SpinUntil([&] { return !wnd.WallpaperStepRunning(); }));
    std::string previous = GetWallpaperFilePath();

    struct Step
    {
        QSize size;
        QColor colour;
    };
    // The folder holds one picture at a time, so each step draws that one.
    for (const Step& step :
         {Step{{80, 40}, Qt::red}, Step{{30, 60}, Qt::blue}, Step{{50, 50}, Qt::green}}) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        QImage picture(step.size, QImage::Format_RGB32);
        picture.fill(step.colour);
        ASSERT_TRUE(picture.save(QString::fromStdString(folder + "/picture.png")));

        // The step the window started with (or the last one) has ended: this click's step
        // reads the folder as it is now.
        ASSERT_TRUE(SpinUntil([&] { return !wnd.WallpaperStepRunning(); }));
        ClickTrayItem(tray, ID_NEXT_WALLPAPER);
        // Each step's bitmap has a name of its own, or the desktop would keep showing the
        // first; the one before is removed.
        std::string bitmap;
        ASSERT_TRUE(SpinUntil([&] {
            bitmap = GetWallpaperFilePath();
            return !bitmap.empty() && bitmap != previous && !wnd.WallpaperStepRunning();
        })) << step.size.width();
        ASSERT_TRUE(fs::exists(bitmap));
        if (!previous.empty()) {
            EXPECT_FALSE(fs::exists(previous));
        }
        previous = bitmap;
        const std::string uri = QUrl::fromLocalFile(QString::fromStdString(bitmap))
                                    .toString(QUrl::FullyEncoded)
                                    .toStdString();

        EXPECT_EQ(GnomeKey("picture-uri"), Quoted(uri));
        EXPECT_EQ(GnomeKey("picture-options"), "'centered'");
        const QImage shown(QString::fromStdString(bitmap));
        ASSERT_FALSE(shown.isNull());
        const float factor = WallpaperScaleFactor(
            screen.width(), screen.height(), step.size.width(), step.size.height(), true, false);
        EXPECT_EQ(shown.width(), int(factor * float(step.size.width())));
        EXPECT_EQ(shown.height(), int(factor * float(step.size.height())));
        // The picture fills the screen in one direction.
        EXPECT_TRUE(shown.width() >= screen.width() - 1 || shown.height() >= screen.height() - 1);
        EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), step.colour);
        const auto value =
            platform::RegKey::Open(platform::RegRoot::CurrentUser, "Control Panel\\Desktop")
                .QueryValue("Wallpaper");
        ASSERT_TRUE(value.has_value());
        EXPECT_EQ(value->ToString(), bitmap);
    }

    ClickTrayItem(tray, ID_REMOVE_WALLPAPER);
    EXPECT_EQ(GnomeKey("picture-uri"), "''");
    EXPECT_EQ(GnomeKey("picture-options"), "'none'");
    EXPECT_FALSE(fs::exists(previous));
    EXPECT_TRUE(messages.told.empty());
}

// A desktop that refuses the picture: the user is told once, not at every step of the rotation,
// and told again when a failure follows a picture that was set.
TEST_F(WallpaperRotationTest, ARefusedStepIsToldOnceUntilAPictureIsSetAgain)
{
    // No MATE keys are installed: that desktop refuses every picture.
    ::setenv("XDG_CURRENT_DESKTOP", "MATE", 1);

    const std::string folder = RotationFolder(app, "wallpapers-refused");
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(folder + "/picture.png")));

    ToldMessages messages;
    const std::vector<MessageBoxRequest>& told = messages.told;
    CMainWnd wnd;
    QSystemTrayIcon* tray = ShowTray(wnd);
    ASSERT_NE(tray, nullptr);
    const std::string refused = FormatResString(IDS_WALLPAPER_ROTATION_FAILED,
                                                LoadResString(IDS_WALLPAPER_REFUSED).c_str());

    // The step the window started with, then two more from the tray menu: one message.
    ASSERT_TRUE(ThreeStepsEnded(wnd, tray));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, refused);
    EXPECT_EQ(told[0].icon, MB_ICONEXCLAMATION);
    EXPECT_TRUE(GetWallpaperFilePath().empty());

    // A desktop that takes the picture, then one that refuses it again.
    ::setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
    ClickTrayItem(tray, ID_NEXT_WALLPAPER);
    ASSERT_TRUE(SpinUntil([&] { return !wnd.WallpaperStepRunning(); }));
    EXPECT_FALSE(GetWallpaperFilePath().empty());
    EXPECT_EQ(told.size(), 1u);
    ::setenv("XDG_CURRENT_DESKTOP", "MATE", 1);
    ClickTrayItem(tray, ID_NEXT_WALLPAPER);
    ASSERT_TRUE(SpinUntil([&] { return !wnd.WallpaperStepRunning(); }));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].text, refused);
    ClickTrayItem(tray, ID_REMOVE_WALLPAPER);
}

// A folder where no picture can be read: the rotation says so once, naming the folder, not at
// every step; a picture that can be read among the broken ones is always found.
TEST_F(WallpaperRotationTest, AFolderWithoutAReadablePictureIsToldOnce)
{
    const std::string folder = RotationFolder(app, "wallpapers-broken");
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        std::ofstream broken(folder + "/" + name, std::ios::binary);
        broken << "\xFF\xD8\xFF\xE0 not a picture";
    }
    const std::string before = GetWallpaperFilePath();

    ToldMessages messages;
    const std::vector<MessageBoxRequest>& told = messages.told;
    CMainWnd wnd;
    QSystemTrayIcon* tray = ShowTray(wnd);
    ASSERT_NE(tray, nullptr);

    // The step the window started with, then two more from the tray menu: one message.
    ASSERT_TRUE(ThreeStepsEnded(wnd, tray));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text,
              FormatResString(IDS_WALLPAPER_ROTATION_FAILED,
                              FormatResString(IDS_WALLPAPER_NONE_READ, folder).c_str()));
    EXPECT_EQ(told[0].icon, MB_ICONEXCLAMATION);
    EXPECT_EQ(GetWallpaperFilePath(), before);

    // One picture that can be read among the broken ones is put up at the next step.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(QString::fromStdString(folder + "/good.png")));
    ClickTrayItem(tray, ID_NEXT_WALLPAPER);
    ASSERT_TRUE(SpinUntil([&] { return !wnd.WallpaperStepRunning(); }));
    const std::string set = GetWallpaperFilePath();
    EXPECT_FALSE(set.empty());
    EXPECT_NE(set, before);
    EXPECT_EQ(told.size(), 1u);
    ClickTrayItem(tray, ID_REMOVE_WALLPAPER);
}

// A folder that gives no file to try: missing, not chosen, empty or not a folder at all. The
// rotation says what happened, once (not at every step), through a box the tests answer, and
// a picture put in its place is set at the next step.
TEST_F(WallpaperRotationTest, AFolderThatGivesNoPictureIsToldOnceInWordsTrueToIt)
{
    const std::string base = testsupport::PrivateHome() + "/wallpapers-absent";
    const struct
    {
        const char* name;
        // Makes the folder's state; the folder setting it returns.
        std::function<std::string(const std::string&)> make;
        std::function<std::string(const std::string&)> told;
    } cases[] = {
        {"missing", [](const std::string& f) { return f; },
         [](const std::string& f) { return FormatResString(IDS_WALLPAPER_FOLDER_MISSING, f); }},
        {"not chosen", [](const std::string&) { return std::string(); },
         [](const std::string&) { return LoadResString(IDS_WALLPAPER_NO_FOLDER_CHOSEN); }},
        {"empty",
         [](const std::string& f) {
             fs::create_directories(f + "/empty subfolder");
             return f;
         },
         [](const std::string& f) { return FormatResString(IDS_WALLPAPER_FOLDER_EMPTY, f); }},
        {"a file",
         [](const std::string& f) {
             std::ofstream(f) << "a file where the folder should be";
             return f;
         },
         [](const std::string& f) {
             return FormatResString(IDS_WALLPAPER_FOLDER_UNREADABLE, f, std::strerror(ENOTDIR));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(base);
        const std::string folder = c.make(base);
        app.WriteProfileBool("Wallpapering", "Rotate", true);
        app.WriteProfileStdString("Wallpapering", "Directory", folder);
        const std::string before = GetWallpaperFilePath();

        ToldMessages messages;
        const std::vector<MessageBoxRequest>& told = messages.told;
        CMainWnd wnd;
        QSystemTrayIcon* tray = ShowTray(wnd);
        ASSERT_NE(tray, nullptr);
        ASSERT_TRUE(ThreeStepsEnded(wnd, tray));
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].text,
                  FormatResString(IDS_WALLPAPER_ROTATION_FAILED, c.told(folder).c_str()));
        EXPECT_EQ(told[0].icon, MB_ICONEXCLAMATION);
        EXPECT_EQ(GetWallpaperFilePath(), before);
        if (folder.empty()) continue;

        // A picture where the folder should be is set at the next step, with no more words.
        fs::remove_all(base);
        fs::create_directories(base);
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(QString::fromStdString(base + "/good.png")));
        ClickTrayItem(tray, ID_NEXT_WALLPAPER);
        ASSERT_TRUE(SpinUntil([&] { return !wnd.WallpaperStepRunning(); }));
        EXPECT_NE(GetWallpaperFilePath(), before);
        EXPECT_FALSE(GetWallpaperFilePath().empty());
        EXPECT_EQ(told.size(), 1u);
        ClickTrayItem(tray, ID_REMOVE_WALLPAPER);
    }
}

TEST(WallpaperScaleFactorTest, FitsThePictureInsideTheScreen)
{
    struct Case
    {
        int width, height;
        bool enlarge, stretch;
        float factor;
    };
    // The factor is the smaller of the two screen-to-picture ratios, in single precision.
    for (const Case& c :
         {Case{3000, 2000, false, true, 1024.0f / 3000.0f},
          Case{3000, 2000, true, true, 1024.0f / 3000.0f},
          Case{400, 300, true, false, 768.0f / 300.0f}, Case{400, 300, false, true, 1.0f},
          Case{3000, 2000, false, false, 1.0f},
          // Larger in one direction only: enlarging alone also reduces it.
          Case{2048, 100, true, false, 0.5f}, Case{2048, 100, false, false, 1.0f}}) {
        EXPECT_EQ(WallpaperScaleFactor(1024, 768, c.width, c.height, c.enlarge, c.stretch),
                  c.factor)
            << c.width << "x" << c.height << " " << c.enlarge << c.stretch;
    }
}

}  // namespace
