// The browser's Edit menu opens the metadata windows on the selected picture through the
// application's links: the shooting data (EXIF view), the comments and the shooting-date
// changer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "main/app/AppCommands.h"
#include "main/app/tests/MenuClicks.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/metadata/ui/AddCommentDlg.h"
#include "main/metadata/ui/DateChangerDlg.h"
#include "main/metadata/ui/ExifView.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/WindowCloser.h"

namespace fs = std::filesystem;

TEST(MetadataCommandsTest, EditMenuOpensTheMetadataWindowsOnTheSelection)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    const std::string fixture = testsupport::FixturePath("Canon.jpg");
    REQUIRE_FIXTURE(fixture);
    const std::string folder = CreateTempFolder();
    app.WriteProfileString("Image Browser", "Thumbnail Database", folder + "/lumbra.db");
    const std::string pictures = folder + "/pictures";
    fs::create_directories(pictures);
    const std::string picture = pictures + "/Canon.jpg";
    fs::copy_file(fixture, picture);
    const auto before = fs::last_write_time(picture);
    RegisterAppLinks();

    WindowCloser closer([](QWidget* window) -> std::string {
        if (qobject_cast<CExifView*>(window)) return "EXIF view";
        if (qobject_cast<CChangeDateDlg*>(window)) return "date changer";
        if (qobject_cast<CAddCommentDlg*>(window)) return "comments";
        return window->metaObject()->className();
    });

    CreateImageBrowser(true);
    CImageBrowser* browser = GetImageBrowser();
    ASSERT_NE(browser, nullptr);
    browser->setEnabled(true);
    browser->show();
    browser->activateWindow();
    browser->BrowseFolder(pictures, false, picture);
    ASSERT_TRUE(menuclicks::SpinUntil([&] { return browser->GetFirstSelectedFile() == picture; }));

    menuclicks::ClickMenuBarItem(browser->menuBar(), 32796);
    menuclicks::ClickMenuBarItem(browser->menuBar(), 33016);
    menuclicks::ClickMenuBarItem(browser->menuBar(), 33036);
    EXPECT_EQ(closer.Seen(), (std::vector<std::string>{"EXIF view", "comments", "date changer"}));
    // Closing the windows wrote nothing.
    EXPECT_EQ(fs::last_write_time(picture), before);

    CloseImageBrowser();
    (void)DeleteFolderTree(folder);
}
