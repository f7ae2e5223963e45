// Album > Tools > Scrapbook Pages in the browser opens the scrapbook composer on the album's
// pictures.
#include <gtest/gtest.h>

#include "main/app/tests/AlbumToolCommand.h"
#include "main/printing/ui/ScrapbookDlg.h"
#include "resources/CommandIds.h"

TEST(ScrapbookCommandTest, AlbumMenuOpensTheComposerOnTheAlbum)
{
    std::vector<std::string> offered;
    std::string picture;
    albumtool::RunOnAlbum(
        ID_BROWSER_ALBUM_SCRAPBOOK,
        [](QWidget* window) -> std::optional<std::vector<std::string>> {
            auto* dialog = qobject_cast<CScrapbookDlg*>(window);
            if (!dialog) return std::nullopt;
            return dialog->Files();
        },
        offered, picture);
    EXPECT_EQ(offered, std::vector<std::string>{picture});
}
