// The image browser reaches the batch renaming dialog through the application's link, and gets
// back only the renames that happened.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/app/AppCommands.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/HistoryCombo.h"
#include "main/core/ui/MessageBox.h"
#include "main/download/ui/BatchRenameDlg.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"

TEST(BatchRenameLinkTest, RenameLinkHandsBackOnlyTheRenamesThatHappened)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    RegisterAppLinks();
    // Stops here if the link was not filled in, since calling an empty function would throw.
    ASSERT_TRUE(GetAppLinks().renameFiles);

    const std::string folder = CreateTempFolder();
    ASSERT_FALSE(folder.empty());
    // With 245 letters in front, the first name comes to 245 + 5 + 4 = 254 characters and fits the
    // usual limit of 255; the second comes to 245 + 13 + 4 = 262 and does not.
    const std::vector<std::string> files = {folder + "/IMG_1.JPG", folder + "/IMG_0001_long.JPG"};
    for (const std::string& file : files) std::ofstream(file) << file;
    // The second name is too long for the file system: that rename fails and is reported.
    ScopedMessageBoxResponder answers([](const MessageBoxRequest&) {
        return MessageBoxResponse{IDOK, false};
    });
    ModalDialogDriver driver({[](QWidget* window) {
        auto* dialog = qobject_cast<CRenameDlg*>(window);
        // False passes over a window that is not the renaming dialog.
        if (!dialog) return false;
        // The row for the user's own mask is chosen before its text is filled in and OK is
        // pressed.
        dialog->SetMethod(kRenameOwnMaskRow);
        FindControl<CHistoryCombo>(dialog, IDC_RENAME_MASK)
            ->SetText(std::string(245, 'x') + "%f.%{ext}");
        FindControl<QPushButton>(dialog, IDOK)->click();
        return true;
    }});
    std::map<std::string, std::string> renamed;
    // The link answers true although one of the two renames failed; the map alone tells which
    // happened.
    EXPECT_TRUE(GetAppLinks().renameFiles(nullptr, files, renamed));
    EXPECT_EQ(driver.Done(), 1u);
    // The extension comes out in small letters, JPG as jpg.
    const std::string newName = folder + "/" + std::string(245, 'x') + "IMG_1.jpg";
    const std::map<std::string, std::string> expected = {{files[0], newName}};
    EXPECT_EQ(renamed, expected);
    EXPECT_TRUE(std::filesystem::exists(newName));
    // The file whose rename failed still lies under its old name.
    EXPECT_TRUE(std::filesystem::exists(files[1]));
    (void)DeleteFolderTree(folder);
}
