// Album > Tools > Web Gallery in the browser opens the one-dialog web gallery on the album's
// pictures.
#include <gtest/gtest.h>

#include "main/app/tests/AlbumToolCommand.h"
#include "main/publishing/ui/WebGalleryDlg.h"
#include "resources/CommandIds.h"

TEST(WebGalleryCommandTest, AlbumMenuOpensTheGalleryDialogOnTheAlbum)
{
    std::vector<std::string> offered;
    std::string picture;
    albumtool::RunOnAlbum(
        ID_BROWSER_ALBUM_WEB_GALLERY,
        [](QWidget* window) -> std::optional<std::vector<std::string>> {
            auto* dialog = qobject_cast<CWebGalleryDlg*>(window);
            if (!dialog) return std::nullopt;
            return dialog->files;
        },
        offered, picture);
    EXPECT_EQ(offered, std::vector<std::string>{picture});
}
