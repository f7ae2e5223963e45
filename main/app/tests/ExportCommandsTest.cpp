// The browser's album menu opens the picture exports with the album's pictures: the gallery
// for the JavaScript viewer and the Zenphoto upload.
#include <gtest/gtest.h>

#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "main/app/AppCommands.h"
#include "main/app/tests/MenuClicks.h"
#include "main/browser/ui/AlbumCtrl.h"
#include "main/browser/ui/AlbumWnd.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/catalogue/AlbumStore.h"
#include "main/core/ui/MessageBox.h"
#include "main/publishing/ui/SimpleViewerDlg.h"
#include "main/publishing/ui/ZenphotoUploadDlg.h"
#include "framework/Option.h"
#include "main/publishing/FtpOptions.h"
#include "resources/CommandIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"

namespace fs = std::filesystem;

namespace {

// Opens the menu bar's menu that holds the command in one of its submenus, opens that submenu
// as a click on its entry does, and clicks the command's item.
void ClickSubmenuItem(QMenuBar* bar, int command)
{
    // Looks exactly one level below each menu title: an item placed directly in a top menu, or
    // deeper than one submenu, is not found. Titles and entries without a menu are skipped.
    for (QAction* title : bar->actions()) {
        QMenu* menu = title->menu();
        if (!menu) continue;
        for (QAction* entry : menu->actions()) {
            QMenu* submenu = entry->menu();
            QAction* item = submenu ? menuclicks::ItemOf(submenu, command) : nullptr;
            if (!item) continue;
            menuclicks::Click(bar, bar->actionGeometry(title).center());
            // The next click is aimed at an entry's rectangle in this menu, so the menu must be on
            // screen first. The same holds for the submenu below.
            ASSERT_TRUE(menuclicks::SpinUntil([&] { return menu->isVisible(); })) << command;
            menuclicks::Click(menu, menu->actionGeometry(entry).center());
            ASSERT_TRUE(menuclicks::SpinUntil([&] { return submenu->isVisible(); })) << command;
            // A click on a disabled item would do nothing and show up later as a dialog that never
            // opened; this names the real reason.
            ASSERT_TRUE(item->isEnabled()) << command;
            menuclicks::Click(submenu, submenu->actionGeometry(item).center());
            return;
        }
    }
    ADD_FAILURE() << "no submenu item for command " << command;
}

// Keeps the thumbnail database and the pictures in one temporary folder, and answers message boxes
// with OK so that notes shown before a dialog do not stop a test.
class ExportCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        m_folder = CreateTempFolder();
        ASSERT_FALSE(m_folder.empty());
        // Set before a test opens the browser, so that the database path already points into the
        // temporary folder.
        m_app.WriteProfileString("Image Browser", "Thumbnail Database", m_folder + "/lumbra.db");
        m_pictures = m_folder + "/pictures";
        fs::create_directories(m_pictures);
        // Albums left from an earlier test would spoil the count of exactly 1 that
        // BrowserWithAlbum waits for.
        fs::remove(GetAlbumsFilePath());
        RegisterAppLinks();
    }
    void TearDown() override
    {
        // The browser goes first, because its database and the browsed pictures lie in the folder
        // deleted next.
        if (GetImageBrowser()) CloseImageBrowser();
        // The folder name stays empty if SetUp stopped before making it; then there is nothing to
        // delete.
        if (!m_folder.empty()) (void)DeleteFolderTree(m_folder);
    }

    // A browser on the folder whose current album holds the camera picture.
    CImageBrowser* BrowserWithAlbum()
    {
        const std::string source = testsupport::FixturePath("Canon.jpg");
        // Each step that fails gives nullptr, which the tests turn into a failure with ASSERT_NE.
        if (!fs::exists(source)) return nullptr;
        m_picture = m_pictures + "/Canon.jpg";
        fs::copy_file(source, m_picture);
        CImageBrowser* browser = browsertest::ShownBrowser();
        if (!browser) return nullptr;
        browser->BrowseFolder(m_pictures, false, m_picture);
        // Waits for the selection to arrive while events are handled, so the picture is known to
        // the browser before it goes into the album.
        if (!menuclicks::SpinUntil([&] { return browser->GetFirstSelectedFile() == m_picture; }))
            return nullptr;
        if (!browser->Albums().AddToAlbum(nullptr, m_picture)) return nullptr;
        CAlbumCtrl* list = browser->Albums().AlbumWnd()->List();
        if (!menuclicks::SpinUntil([&] { return list->count() == 1; })) return nullptr;
        return browser;
    }

    // Clicks the album menu's item and returns the pictures the dialog of the class was
    // opened with, cancelling it.
    template <class Dialog>
    std::vector<std::string> OpenedWith(CImageBrowser& browser, int command)
    {
        std::vector<std::string> files;
        bool opened = false;
        // Returning false passes over a window of another class; true marks the step as done. The
        // driver must be in place before the menu click that opens the dialog.
        ModalDialogDriver driver({[&](QWidget* window) {
            auto* dialog = qobject_cast<Dialog*>(window);
            if (!dialog) return false;
            opened = true;
            // Copied while the dialog is still open, as the list belongs to it.
            files = dialog->files;
            // The rejection is queued so that this handler returns before the dialog closes. With
            // the dialog as context, Qt drops the call if the dialog is destroyed earlier.
            QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
            return true;
        }});
        ClickSubmenuItem(browser.menuBar(), command);
        // Checked apart from the list, so a dialog that never opened is not mistaken for one
        // opened with no pictures.
        EXPECT_TRUE(opened) << command;
        return files;
    }

    ScopedMessageBoxResponder m_answers{[](const MessageBoxRequest&) {
        return MessageBoxResponse{IDOK, false};
    }};
    CqvApp m_app;
    testsupport::EnglishTexts m_english;
    std::string m_folder;
    std::string m_pictures;
    std::string m_picture;
};

}  // namespace

TEST_F(ExportCommandsTest, AlbumMenuOpensTheViewerGalleryWithTheAlbumsPictures)
{
    CImageBrowser* browser = BrowserWithAlbum();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(OpenedWith<CSimpleViewerDlg>(*browser, ID_BROWSER_ALBUM_SIMPLEVIEWER),
              std::vector<std::string>{m_picture});
}

TEST_F(ExportCommandsTest, AlbumMenuOpensTheZenphotoUploadWithTheAlbumsPictures)
{
    // With an FTP account the dialog opens (after its note, answered OK).
    WriteOption(FtpOptions::kServer, "ftp.example.org");
    CImageBrowser* browser = BrowserWithAlbum();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(OpenedWith<CZenphotoUploadDlg>(*browser, ID_BROWSER_ALBUM_ZENPHOTO),
              std::vector<std::string>{m_picture});
}
