// The enhance editor's save and external editor with their real dialogs: the file dialog, the
// messages (5304, 5218, 5205, 5206, 5040 and the failure report) and the JPEG quality dialog,
// answered as a user would.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QProcess>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "imaging/formats/QvImageLoader.h"
#include "imaging/formats/QvImageSaverJPEG.h"
#include "imaging/image/QvImage.h"
#include "main/core/ui/MessageBox.h"
#include "main/editing/EditHistory.h"
#include "main/editing/tests/EnhanceTestSupport.h"
#include "main/editing/ui/EnhanceSavePrompts.h"
#include "main/editing/ui/tests/EnhanceDriving.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/ToolOutput.h"

namespace fs = std::filesystem;
using enhancetest::AcceptJpegQuality;
using enhancetest::SaveAs;

namespace {

// Each pixel's colour follows from its position, so a shifted or wrongly cropped picture differs
// from the right one. The casts wrap at 256: pixel (100, 90) gets red 200, green 270 - 256 = 14
// and blue 100 ^ 90 = 62.
std::unique_ptr<CqvImage> Pattern(int w, int h)
{
    auto picture = std::make_unique<CqvImageColor8>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto& p = picture->At(x, y);
            p.red = static_cast<unsigned char>(x * 2);
            p.green = static_cast<unsigned char>(y * 3);
            p.blue = static_cast<unsigned char>((x ^ y) & 0xFF);
        }
    return picture;
}

// Each test starts from a JPEG on disk and an edit history holding that file as decoded. Message
// boxes are answered by the responder below, while file and quality dialogs need a
// ModalDialogDriver that is alive during the call to Save.
class EnhanceSavePromptsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("jpegtran");
        REQUIRE_TOOL("identify");
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        // A folder per test name keeps the tests' files apart, and emptying it first drops what an
        // earlier run left.
        m_folder = testsupport::PrivateHome() + "/enhance-prompts/" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        m_source = m_folder + "/Photo.jpg";
        auto picture = Pattern(128, 96);
        // The picture is written and loaded again rather than handed over directly, because the
        // lossless path and the jpegtran reference both need a real JPEG file behind the history.
        ASSERT_TRUE(CqvSaverJPEG().Save(picture.get(), m_source));
        CqvImageLoader loader;
        m_history = std::make_unique<CEditHistory>(loader.Load(m_source));
    }

    EnhanceSaveOutcome Save(bool avoidOverwrite)
    {
        CEnhanceSaveDialogPrompts prompts(nullptr);
        return SaveEnhancedPicture(
            enhancetest::SaveInput(m_source, QV_FILE_JPEG, *m_history, false, avoidOverwrite),
            prompts, m_saved);
    }

    // The corner (16, 16) lies on a block boundary whether the JPEG's coding units are 8 or 16
    // pixels wide. A lossless crop can only start at such a boundary, so other offsets could
    // change the path under test.
    void PushCrop() { enhancetest::PushLosslessCrop(*m_history, 16, 16, 64, 48); }

    // Every message box shown; 5218 answered by m_lossless, the rest with OK.
    std::vector<MessageBoxRequest> m_boxes;
    int m_lossless = IDYES;
    // Starts as true so that the external editor test fails if the wait message never comes up.
    bool m_foregroundAtWait = true;
    // The lambda uses the three members above, so they must stay declared before the responder:
    // they are then built before it and destroyed after it.
    ScopedMessageBoxResponder m_responder{[this](const MessageBoxRequest& request) {
        m_boxes.push_back(request);
        // The flag has to be sampled while the message is up, since it is true again by the time
        // RunExternalEditor returns.
        if (request.text == LoadResString(IDS_ENHANCE_EXTERNAL_EDITOR_WAIT))
            m_foregroundAtWait = g_bMessageBoxForeground;
        if (request.text == LoadResString(IDS_ENHANCE_SAVE_LOSSLESS))
            return MessageBoxResponse{m_lossless, false};
        return MessageBoxResponse{IDOK, false};
    }};
    testsupport::EnglishTexts m_english;
    CqvApp m_app;
    std::string m_folder;
    std::string m_source;
    std::string m_saved;
    std::unique_ptr<CEditHistory> m_history;
};

TEST_F(EnhanceSavePromptsTest, ALosslessCropAsksAndIsWrittenWithoutReencoding)
{
    PushCrop();
    const std::string chosen = m_folder + "/Cropped.jpg";
    {
        ModalDialogDriver driver({SaveAs(chosen)});
        ASSERT_EQ(Save(true), EnhanceSaveOutcome::Saved);
        EXPECT_EQ(driver.Done(), 1u);  // no quality dialog
    }
    EXPECT_EQ(m_saved, chosen);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[0].text, LoadResString(IDS_ENHANCE_AVOID_OVERWRITE_NOTICE));
    EXPECT_EQ(m_boxes[0].icon, MB_ICONINFORMATION);
    EXPECT_TRUE(m_boxes[0].checkBox);
    EXPECT_EQ(m_boxes[1].text, LoadResString(IDS_ENHANCE_SAVE_LOSSLESS));
    EXPECT_EQ(m_boxes[1].icon, MB_ICONQUESTION);
    // The style carries more than the button set, so the mask cuts it down to the buttons before
    // comparing.
    EXPECT_EQ(m_boxes[1].style & MB_TYPEMASK, MB_YESNO);
    EXPECT_TRUE(m_boxes[1].checkBox);
    // The same 64x48 crop at (16, 16), made by jpegtran from the same source, serves as reference.
    // Decoding and encoding again would alter the compressed data, so equal picture data shows
    // that the blocks were copied.
    const std::string reference = m_folder + "/reference.jpg";
    testsupport::RunTool("jpegtran",
                         {"-crop", "64x48+16+16", "-outfile", QString::fromStdString(reference),
                          QString::fromStdString(m_source)});
    EXPECT_EQ(testsupport::JpegPictureData(m_saved), testsupport::JpegPictureData(reference));
}

TEST_F(EnhanceSavePromptsTest, NoToTheLosslessQuestionEncodesAtTheQualityChosen)
{
    PushCrop();
    m_lossless = IDNO;
    const std::string chosen = m_folder + "/Encoded.jpg";
    {
        ModalDialogDriver driver({SaveAs(chosen), AcceptJpegQuality("37")});
        ASSERT_EQ(Save(false), EnhanceSaveOutcome::Saved);
        EXPECT_EQ(driver.Done(), 2u);
    }
    // identify estimates %Q from the quantization tables in the file, so this checks the quality
    // really used for encoding, along with the cropped size.
    EXPECT_EQ(
        testsupport::RunTool("identify", {"-format", "%wx%h %Q", QString::fromStdString(chosen)}),
        "64x48 37");
}

TEST_F(EnhanceSavePromptsTest, AFailedWriteIsReportedWithThePath)
{
    EditStep sharpen;
    sharpen.kind = EditKind::Sharpen;
    // The step carries an unchanged clone: the test needs an edit in the history, not sharpened
    // pixels.
    ASSERT_TRUE(m_history->Push(sharpen, m_history->Working().Clone()));
    const std::string chosen = m_folder + "/gone/Out.png";
    // SaveAs does not fit here, because the folder must disappear between choosing the file and
    // accepting the dialog.
    ModalDialogDriver driver({[&](QWidget* window) {
        // The folder vanishes after it was chosen.
        auto* dialog = qobject_cast<QFileDialog*>(window);
        if (!dialog) return false;
        fs::create_directories(m_folder + "/gone");
        dialog->selectNameFilter(dialog->nameFilters()[3]);  // PNG
        dialog->selectFile(QString::fromStdString(chosen));
        fs::remove_all(m_folder + "/gone");
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(dialog)->accept();
        return true;
    }});
    EXPECT_EQ(Save(false), EnhanceSaveOutcome::Failed);
    EXPECT_TRUE(m_saved.empty());
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_EQ(m_boxes.back().icon, MB_ICONERROR);
    EXPECT_NE(m_boxes.back().text.find(chosen), std::string::npos) << m_boxes.back().text;
}

TEST_F(EnhanceSavePromptsTest, TheExternalEditorsMessages)
{
    const std::string marker = m_folder + "/done";
    const std::string editor = m_folder + "/editor.sh";
    // The temporary stream closes at the end of this statement, so the script is complete and no
    // longer open for writing when it is started.
    std::ofstream(editor) << "#!/bin/sh\ntouch '" << marker << "'\n";
    fs::permissions(editor, fs::perms::owner_all);
    auto picture = Pattern(32, 24);
    CExternalEditorDialogPrompts prompts(nullptr);

    // The editor leaves the file alone: 5205, then 5206 waits without taking the foreground.
    g_bMessageBoxForeground = true;
    EXPECT_EQ(RunExternalEditor(editor, *picture, prompts), nullptr);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[0].text, LoadResString(IDS_ENHANCE_EXTERNAL_EDITOR_NOTICE));
    EXPECT_TRUE(m_boxes[0].checkBox);
    EXPECT_EQ(m_boxes[1].text, LoadResString(IDS_ENHANCE_EXTERNAL_EDITOR_WAIT));
    EXPECT_FALSE(m_boxes[1].checkBox);
    EXPECT_FALSE(m_foregroundAtWait);
    EXPECT_TRUE(g_bMessageBoxForeground);

    // A missing editor: 5040 with the exclamation icon.
    m_boxes.clear();
    // The start failure takes the place of the wait message, so there are two boxes again.
    EXPECT_EQ(RunExternalEditor(m_folder + "/missing", *picture, prompts), nullptr);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1].text, LoadResString(IDS_VIEWER_EDITOR_START_FAILED));
    EXPECT_EQ(m_boxes[1].icon, MB_ICONEXCLAMATION);
    EXPECT_TRUE(m_boxes[1].checkBox);
}

}  // namespace
