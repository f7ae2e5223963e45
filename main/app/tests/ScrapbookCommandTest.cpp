// Album > Tools > Scrapbook Pages in the browser opens the scrapbook composer on the album's
// pictures.
#include <gtest/gtest.h>

#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "main/app/AppCommands.h"
#include "main/app/tests/MenuClicks.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/catalogue/AlbumStore.h"
#include "main/printing/ui/ScrapbookDlg.h"
#include "resources/CommandIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"

TEST(ScrapbookCommandTest, AlbumMenuOpensTheComposerOnTheAlbum)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    const std::string folder = CreateTempFolder();
    ASSERT_FALSE(folder.empty());
    app.WriteProfileString("Image Browser", "Thumbnail Database", folder + "/lumbra.db");
    std::filesystem::remove(GetAlbumsFilePath());
    RegisterAppLinks();
    const std::string picture = folder + "/Canon.jpg";
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    std::filesystem::copy_file(testsupport::FixturePath("Canon.jpg"), picture);

    CImageBrowser* browser = browsertest::ShownBrowser();
    ASSERT_NE(browser, nullptr);
    browser->BrowseFolder(folder, false, picture);
    ASSERT_TRUE(menuclicks::SpinUntil([&] { return browser->GetFirstSelectedFile() == picture; }));
    // The command composes with the current album's pictures.
    browser->ClearAlbum();
    ASSERT_TRUE(browser->AddFileToCurrentAlbum(picture));

    std::vector<std::string> offered;
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* dialog = qobject_cast<CScrapbookDlg*>(window);
        if (!dialog) return false;
        offered = dialog->Files();
        QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
        return true;
    }});
    ASSERT_TRUE(browsertest::ClickMenuItem(*browser, ID_BROWSER_ALBUM_SCRAPBOOK));
    EXPECT_EQ(driver.Done(), 1u);
    EXPECT_EQ(offered, std::vector<std::string>{picture});

    CloseImageBrowser();
    (void)DeleteFolderTree(folder);
}
