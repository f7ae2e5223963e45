// Album > Tools > Burn in the browser opens the burn dialog on the album's pictures; its Burn
// button, clicked on a display, writes them to an image file named as the drive, and xorriso
// reads back the same names and bytes.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>

#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/app/tests/AlbumToolCommand.h"
#include "main/core/ui/MessageBox.h"
#include "main/media/ui/BurnDlg.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"
#include "testsupport/DiscImage.h"
#include "testsupport/UserInput.h"

TEST(BurnCommandDisplayTest, AlbumBurnWritesTheAlbumToTheChosenDrive)
{
    REQUIRE_TOOL("xorriso");
    QTemporaryDir folder;
    const std::string image = folder.filePath("album.iso").toStdString();
    setenv("LUMBRA_BURN_IMAGE", image.c_str(), 1);
    std::vector<std::string> messages;
    const ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });

    std::vector<std::string> offered;
    std::string picture;
    albumtool::RunOnAlbum(
        ID_BROWSER_ALBUM_BURN,
        [&](QWidget* window) -> std::optional<std::vector<std::string>> {
            auto* dialog = qobject_cast<CBurnDlg*>(window);
            if (!dialog) return std::nullopt;
            QTest::mouseClick(FindControl<QPushButton>(dialog, IDC_BURN_BURN), Qt::LeftButton);
            EXPECT_TRUE(testsupport::SpinUntil([&] { return !messages.empty(); }, 30000));
            return dialog->Files();
        },
        offered, picture);
    unsetenv("LUMBRA_BURN_IMAGE");
    // The browser kept the album with the picture; the tests after this one start without it.
    std::filesystem::remove(GetAlbumsFilePath());
    const testsupport::EnglishTexts english;
    ASSERT_EQ(offered, std::vector<std::string>{picture});
    ASSERT_EQ(messages, std::vector<std::string>{LoadResString(IDS_BURN_DONE)});
    const std::map<std::string, std::string> files = testsupport::DiscFiles(image);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files.begin()->first, "Canon.jpg");
    EXPECT_EQ(files.begin()->second,
              testsupport::ReadWholeFile(testsupport::FixturePath("Canon.jpg")));
}
