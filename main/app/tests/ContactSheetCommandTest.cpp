// Tools > Contact Sheet in the browser opens the contact-sheet dialog on the pictures of the
// current folder, writing into that folder.
#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "main/app/AppCommands.h"
#include "main/app/tests/MenuClicks.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/printing/ui/ContactSheetDlg.h"
#include "resources/CommandIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"

TEST(ContactSheetCommandTest, ToolsMenuOpensTheDialogOnTheFoldersPictures)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    const std::string folder = CreateTempFolder();
    ASSERT_FALSE(folder.empty());
    // The database lies beside the pictures, so it goes away with the folder; it must not appear
    // among the files the dialog is offered.
    app.WriteProfileString("Image Browser", "Thumbnail Database", folder + "/lumbra.db");
    RegisterAppLinks();
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    const std::vector<std::string> pictures = {folder + "/a.jpg", folder + "/b.jpg"};
    for (const std::string& picture : pictures)
        std::filesystem::copy_file(testsupport::FixturePath("Canon.jpg"), picture);

    CImageBrowser* browser = browsertest::ShownBrowser();
    ASSERT_NE(browser, nullptr);
    // The selection may arrive after this call returns, so the test waits for it before it clicks
    // the menu.
    browser->BrowseFolder(folder, false, pictures[0]);
    ASSERT_TRUE(
        menuclicks::SpinUntil([&] { return browser->GetFirstSelectedFile() == pictures[0]; }));

    std::vector<std::string> offered;
    std::string folderPath, outputFolder;
    // Set up before the click, since the dialog is handled while it is open. Its fields are copied
    // out here because the checks run after it has closed. Returning false turns down a window of
    // another type.
    ModalDialogDriver driver({[&](QWidget* window) {
        auto* dialog = qobject_cast<CContactSheetDlg*>(window);
        if (!dialog) return false;
        offered = dialog->files;
        folderPath = dialog->folderPath;
        outputFolder = dialog->outputFolder;
        // The reject is queued so that it runs after this step has returned; with the dialog as
        // context, it is dropped if the dialog is destroyed first.
        QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
        return true;
    }});
    ASSERT_TRUE(browsertest::ClickMenuItem(*browser, ID_BROWSER_CONTACT_SHEET));
    EXPECT_EQ(driver.Done(), 1u);
    // The order in which the dialog lists the files is not part of the check; pictures is already
    // sorted.
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, pictures);
    // The browser names its folder with a trailing separator.
    EXPECT_EQ(std::filesystem::path(folderPath).lexically_normal(),
              std::filesystem::path(folder + "/").lexically_normal());
    // Both values come from the dialog, so they are compared as they are, trailing separator
    // included.
    EXPECT_EQ(outputFolder, folderPath);

    CloseImageBrowser();
    (void)DeleteFolderTree(folder);
}
