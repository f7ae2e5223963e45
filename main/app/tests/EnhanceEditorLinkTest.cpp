// The viewer's Enhance command (E) opens the enhance editor through the application's links on
// the shown picture: a rotation made there and saved under a new name is a file ImageMagick
// reads as the turned picture, and a picture the editor cannot decode is refused with its
// message and no editor.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/app/AppCommands.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/MessageBox.h"
#include "main/editing/ui/EnhanceImageDlg.h"
#include "main/editing/ui/tests/EnhanceDriving.h"
#include "main/viewer/ui/ImageViewer.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/ToolOutput.h"

namespace fs = std::filesystem;
using enhancetest::AcceptJpegQuality;
using enhancetest::InEditor;
using enhancetest::SaveAs;

namespace {

// Each test gets an application with empty settings, the registered links and a temporary folder
// of its own. Message boxes are answered with OK and kept in m_boxes, so a test can check what was
// said without a box blocking it.
class EnhanceEditorLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        RegisterAppLinks();
        m_folder = CreateTempFolder();
    }
    void TearDown() override
    {
        CloseImageViewer();
        (void)DeleteFolderTree(m_folder);
    }

    // Shows the file in the viewer and runs the action inside its loop, then closes it.
    void InViewer(const std::string& file, const std::function<void(CImageViewer&)>& action)
    {
        bool ran = false;
        // ShowImageViewer returns after its own loop ends, so the action is queued first and runs
        // as soon as that loop turns. The closing command at the end of the lambda is what lets
        // the call below return.
        QTimer::singleShot(0, [&] {
            CImageViewer* viewer = GetImageViewer();
            ASSERT_TRUE(viewer && viewer->isVisible());
            QApplication::setActiveWindow(viewer);
            action(*viewer);
            ran = true;
            viewer->RunCommand(ID_CLOSE);
        });
        ShowImageViewer(nullptr, {file}, false, false, file);
        // A failed ASSERT inside the lambda leaves just the lambda, so this flag tells whether the
        // action ran to its end.
        EXPECT_TRUE(ran);
    }

    testsupport::EnglishTexts m_english;
    CqvApp m_app;
    std::string m_folder;
    std::vector<MessageBoxRequest> m_boxes;
    // Declared after m_boxes, so it is destroyed first and its callback cannot reach a vector that
    // is already gone.
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        m_boxes.push_back(request);
        return MessageBoxResponse{IDOK, false};
    }};
};

TEST_F(EnhanceEditorLinkTest, TheViewersEnhanceCommandEditsAndSavesTheShownPicture)
{
    REQUIRE_TOOL("identify");
    ASSERT_TRUE(GetAppLinks().runEnhanceEditor);
    const std::string source = m_folder + "/GPS.jpg";
    fs::copy_file(testsupport::FixturePath("GPS.jpg"), source);
    const std::string target = m_folder + "/turned.jpg";
    bool editorSeen = false;
    // The steps answer the windows in this order: editor, save dialog, JPEG quality. The driver
    // has to exist before the key press that opens the first of them, and Done() must count all 3.
    ModalDialogDriver driver({
        InEditor([&](CEnhanceImageDlg& editor) {
            editorSeen = true;
            EXPECT_EQ(editor.Working().width, 120);
            QTest::mouseClick(FindControl<QAbstractButton>(&editor, IDC_ENHANCE_ROTATE_CW),
                              Qt::LeftButton);
        }),
        SaveAs(target),
        AcceptJpegQuality(),
    });
    InViewer(source, [&](CImageViewer& viewer) {
        EXPECT_EQ(viewer.GetShownPath(), source);
        QTest::keyClick(&viewer, Qt::Key_E);
    });
    EXPECT_TRUE(editorSeen);
    EXPECT_EQ(driver.Done(), 3u);
    // The picture is 120 wide in the editor, so a quarter turn makes that the height: 80x120.
    EXPECT_EQ(
        testsupport::RunTool("identify", {"-format", "%m %wx%h", QString::fromStdString(target)}),
        "JPEG 80x120");
    // Saving under another name must leave the source byte for byte as it was copied.
    EXPECT_EQ(testsupport::ReadWholeFile(source),
              testsupport::ReadWholeFile(testsupport::FixturePath("GPS.jpg")));
}

TEST_F(EnhanceEditorLinkTest, APictureTheEditorCannotDecodeIsRefused)
{
    const std::string broken = m_folder + "/broken.jpg";
    // FF D8 is the JPEG start marker, so the file begins like a picture but has no image data
    // after it. The temporary stream closes at the end of the statement, before the editor reads
    // the file.
    std::ofstream(broken, std::ios::binary) << "\xFF\xD8 nothing more";
    m_boxes.clear();
    // An empty path is the result for a refused picture. No dialog driver is set up here, since
    // one message box is all that may appear.
    EXPECT_EQ(GetAppLinks().runEnhanceEditor(broken, nullptr), "");
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, FormatResString(IDS_VIEWER_CANNOT_OPEN, broken));
}

}  // namespace
