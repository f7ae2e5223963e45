// The viewer's album commands reach the browser's current album through the application's
// links: a picture added in the viewer is in the album and the album window, and removing it
// takes it out again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <string>

#include "framework/FileUtils.h"
#include "main/app/AppCommands.h"
#include "main/browser/ui/AlbumCtrl.h"
#include "main/browser/ui/AlbumWnd.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageView.h"
#include "main/catalogue/AlbumStore.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/MessageBox.h"
#include "main/viewer/ui/ImageViewer.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/SaverTestUtil.h"
#include "testsupport/UserInput.h"

// Runs nested event loops from one test body. A zero timer queued before OpenImageBrowser fires in
// the browser's loop, waits for the selection, queues a second timer and presses Return. That
// second timer fires in the viewer's loop, runs the add and remove commands, records the album's
// state in locals captured by reference, and closes the viewer. Control then unwinds through the
// key press and the browser's close to the checks at the end.
TEST(ViewerAlbumLinksTest, TheViewersAlbumCommandsChangeTheBrowsersCurrentAlbum)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    ScopedMessageBoxResponder answer([](const MessageBoxRequest&) { return MessageBoxResponse{}; });
    RegisterAppLinks();
    const std::string folder = CreateTempFolder();
    app.WriteProfileString("Image Browser", "Thumbnail Database", folder + "/lumbra.db");
    // The album has to start empty: entries left in this file by an earlier run could upset the
    // count of 1 expected below.
    std::remove(GetAlbumsFilePath().c_str());
    const std::string pictures = folder + "/pictures";
    ASSERT_TRUE(CreateFolderTree(pictures));
    const std::string first = savertest::SaveSmallJpeg(pictures + "/1.jpg");
    (void)savertest::SaveSmallJpeg(pictures + "/2.jpg");

    // Each result starts at a value its check rejects, -1 being no possible count. An ASSERT
    // inside a lambda leaves only that lambda, so a step that was never reached still fails the
    // test.
    bool inAlbumAfterAdd = false;
    bool markAfterAdd = false;
    bool inAlbumAfterRemove = true;
    int albumWindowEntries = -1;
    QTimer::singleShot(0, [&] {
        CImageBrowser* browser = GetImageBrowser();
        ASSERT_TRUE(browser && browser->isVisible());
        QApplication::setActiveWindow(browser);
        ASSERT_TRUE(
            testsupport::SpinUntil([&] { return browser->GetFirstSelectedFile() == first; }));
        // Queued before the key press because keyClick does not return until the viewer has
        // closed.
        QTimer::singleShot(0, [&] {
            CImageViewer* viewer = GetImageViewer();
            ASSERT_TRUE(viewer && viewer->isVisible());
            ASSERT_EQ(viewer->GetShownPath(), first);
            viewer->RunCommand(ID_ALBUM_ADD_SELECTION);
            inAlbumAfterAdd = browser->IsInCurrentAlbum(first);
            // Asks the same question as the line above, but through the link with the viewer as
            // argument, so both routes must agree. It has to be read before the remove command.
            markAfterAdd = GetAppLinks().isInCurrentAlbum(viewer, first);
            albumWindowEntries = browser->Albums().AlbumWnd()->List()->count();
            viewer->RunCommand(ID_ALBUM_REMOVE_SELECTION);
            inAlbumAfterRemove = browser->IsInCurrentAlbum(first);
            viewer->RunCommand(ID_CLOSE);
        });
        QWidget* grid = browser->CurrentView()->Window();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
        browser->close();
    });
    OpenImageBrowser(pictures, "");
    EXPECT_TRUE(inAlbumAfterAdd);
    EXPECT_TRUE(markAfterAdd);
    EXPECT_EQ(albumWindowEntries, 1);
    EXPECT_FALSE(inAlbumAfterRemove);

    CloseImageBrowser();
    CloseImageViewer();
    std::remove(GetAlbumsFilePath().c_str());
    (void)DeleteFolderTree(folder);
}
