// The image browser opens the real full-screen viewer through the application's links: Enter
// on a picture of the grid shows the folder's pictures from that one, and after the viewer the
// grid selects the picture the viewer showed last.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <string>

#include "framework/FileUtils.h"
#include "imaging/formats/QvImageSaver.h"
#include "imaging/image/QvImage.h"
#include "main/app/AppCommands.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageView.h"
#include "main/core/ui/MessageBox.h"
#include "main/viewer/ui/ImageViewer.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/SaverTestUtil.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/UserInput.h"

// Drives browser and viewer from timers, since OpenImageBrowser and the Return key press each
// block in an event loop. The outer timer selects and opens the first picture, the inner one steps
// to the second and closes the viewer, and the outer one then resumes to read the grid's
// selection. Results travel out through locals captured by reference and are checked once the
// browser has closed.
TEST(ViewerLinksTest, EnterInTheBrowserShowsThePicturesInTheViewer)
{
    CqvApp app;
    ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
    testsupport::EnglishTexts english;
    ScopedMessageBoxResponder answer([](const MessageBoxRequest&) { return MessageBoxResponse{}; });
    RegisterAppLinks();
    const std::string folder = CreateTempFolder();
    app.WriteProfileString("Image Browser", "Thumbnail Database", folder + "/lumbra.db");
    // A subfolder of their own keeps the thumbnail database out of the folder being browsed.
    const std::string pictures = folder + "/pictures";
    ASSERT_TRUE(CreateFolderTree(pictures));
    const std::string first = savertest::SaveSmallJpeg(pictures + "/1.jpg");
    const std::string second = savertest::SaveSmallJpeg(pictures + "/2.jpg");

    // Proves that the inner timer ran in full view of a visible viewer; without it, the
    // expectations in there could be skipped unnoticed.
    bool viewerSeen = false;
    std::string selectedAfter;
    QTimer::singleShot(0, [&] {
        CImageBrowser* browser = GetImageBrowser();
        ASSERT_TRUE(browser && browser->isVisible());
        QApplication::setActiveWindow(browser);
        ASSERT_TRUE(
            testsupport::SpinUntil([&] { return browser->GetFirstSelectedFile() == first; }));
        // Inside the viewer's loop: the browser's pictures are shown from the selected one.
        QTimer::singleShot(0, [&] {
            CImageViewer* viewer = GetImageViewer();
            ASSERT_TRUE(viewer && viewer->isVisible());
            viewerSeen = true;
            EXPECT_EQ(viewer->GetShownPath(), first);
            // Vector equality checks order as well as content: with 1.jpg at index 0, the next
            // command must land on 2.jpg.
            EXPECT_EQ(viewer->Files(), (std::vector<std::string>{first, second}));
            EXPECT_EQ(viewer->Browser(), browser);
            // Moving on matters for the last check: the grid had 1.jpg selected before, so finding
            // 2.jpg there afterwards shows that the selection followed the viewer.
            viewer->RunCommand(ID_VIEWER_NEXT);
            EXPECT_EQ(viewer->GetShownPath(), second);
            viewer->RunCommand(ID_CLOSE);
        });
        QWidget* grid = browser->CurrentView()->Window();
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
        // Reached only after ID_CLOSE has ended the viewer's loop, so the selection read next is
        // the one left after viewing.
        EXPECT_FALSE(IsViewerVisible());
        selectedAfter = browser->GetFirstSelectedFile();
        browser->close();
    });
    OpenImageBrowser(pictures, "");
    EXPECT_TRUE(viewerSeen);
    EXPECT_EQ(selectedAfter, second);

    CloseImageBrowser();
    CloseImageViewer();
    // Goes further than the visibility check above: after CloseImageViewer there must be no viewer
    // object to get.
    EXPECT_EQ(GetImageViewer(), nullptr);
    (void)DeleteFolderTree(folder);
}
