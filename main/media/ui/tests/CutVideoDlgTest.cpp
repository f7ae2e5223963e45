// The cut dialog's ways out: movies it refuses, a write that fails, and the part handed to the
// movie builder through a scratch file that is gone afterwards, built or not.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <QAbstractButton>
#include <QFileDialog>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/AppLinks.h"
#include "main/core/ui/MessageBox.h"
#include "main/media/QuickTime.h"
#include "main/media/ui/CutVideoDlg.h"
#include "main/media/ui/MovieToolCommands.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/SampleClips.h"
#include "testsupport/UserInput.h"

namespace {

// Drives the cut dialog with real clips and checks what it reports, returns and leaves on disk.
// The suite makes its clips once with ffmpeg; each test starts with empty settings and collects
// message texts in m_messages. As DoModal blocks, the tests that press buttons hand
// ModalDialogDriver steps that queue the clicks with zero timers, to run inside the dialog's own
// event loop. For conversion, a lambda in the buildVideo link takes the place of the movie builder
// and records what it is given.
class CutVideoDlgTest : public testsupport::SampleClipSuite<CutVideoDlgTest>
{
protected:
    static void SetUpTestSuite()
    {
        // Must come first: the next line already uses s_dir.
        MakeFolder();
        // Nothing here creates that path, so a PulseAudio client finds no server instead of the
        // machine's own.
        setenv("PULSE_SERVER", s_dir->filePath("no-sound-server").toUtf8().constData(), 1);
        if (!testsupport::HasTool("ffmpeg")) return;
        // 10 frames a second for 3 seconds make the 30 frames that the tests below count on, with
        // a key frame at least every 10. s_made becomes true only if both clips were made.
        s_made = Make("clip.avi", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "3",
                                   "-c:v", "mpeg4", "-g", "10"}) &&
                 Make("clip.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "1",
                                   "-c:v", "mpeg4"});
    }

    void SetUp() override
    {
        SampleClipSuite::SetUp();
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
    }

    // The lambda a test puts there refers to that test's local variables, so it must not stay
    // behind after the test.
    void TearDown() override { GetAppLinks().buildVideo = nullptr; }

    // Answers every message box with OK, noting its text.
    ScopedMessageBoxResponder Answer()
    {
        // Callers keep the result in a variable for the whole test; a discarded one would be
        // destroyed before any box appears.
        return ScopedMessageBoxResponder([this](const MessageBoxRequest& request) {
            m_messages.push_back(request.text);
            return MessageBoxResponse{};
        });
    }

    CqvApp m_app;
    testsupport::EnglishTexts m_english;
    std::vector<std::string> m_messages;
};

TEST_F(CutVideoDlgTest, RefusesWhatItCannotCut)
{
    const auto answer = Answer();
    std::ofstream(Path("broken.avi")) << "no movie";
    struct Case
    {
        const char* name;
        uint32_t message;
    };
    // The first is a sound movie refused for its type; the second has an accepted extension but
    // text inside, so it fails only on reading.
    for (const Case& c : {Case{"clip.mp4", IDS_MOVIE_TOOLS_CUT_WRONG_TYPE},
                          Case{"broken.avi", IDS_MOVIE_TOOLS_MOVIE_UNREADABLE}}) {
        m_messages.clear();
        CCutVideoDlg dialog(nullptr);
        dialog.SetMoviePath(Path(c.name));
        // No driver is at work here: the dialog has to end by itself after its message.
        EXPECT_EQ(dialog.DoModal(), IDCANCEL) << c.name;
        EXPECT_EQ(m_messages, std::vector<std::string>{LoadResString(c.message)}) << c.name;
    }
}

TEST_F(CutVideoDlgTest, AFailedWriteSaysSoAndTheDialogStaysWithItsMovie)
{
    const auto answer = Answer();
    CCutVideoDlg dialog(nullptr);
    dialog.SetMoviePath(Path("clip.avi"));
    bool reopened = false;
    ModalDialogDriver driver(
        {[&](QWidget* window) {
             if (window != &dialog) return false;
             EXPECT_EQ(dialog.LastFrame(), 30);
             EXPECT_EQ(dialog.LengthText().toStdString(), "Length: 0 min 03 s");
             QTimer::singleShot(0, &dialog, [&] {
                 // The click returns only once its handler is through, file dialog and failure
                 // message included, so the next line sees the player as the failed write left it.
                 QTest::mouseClick(FindControl<QAbstractButton>(&dialog, IDOK), Qt::LeftButton);
                 reopened = dialog.Player().IsOpen();
                 // The dialog is still open after the failure; without this DoModal would not
                 // return.
                 dialog.reject();
             });
             return true;
         },
         [&](QWidget* window) {
             auto* files = qobject_cast<QFileDialog*>(window);
             if (!files) return false;
             // The folder does not exist, so opening the file for writing fails with ENOENT, the
             // reason expected in the message.
             files->selectFile(QString::fromStdString(Path("no/such/folder/part.avi")));
             QTimer::singleShot(0, files, [files] { static_cast<QDialog*>(files)->accept(); });
             return true;
         }});
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // Both steps ran, so the write was really tried.
    EXPECT_EQ(driver.Done(), 2u);
    // The message names the file and the system's reason.
    EXPECT_EQ(
        m_messages,
        std::vector<std::string>{
            LoadResString(IDS_MOVIE_TOOLS_CUT_FAILED) +
            FormatResString(IDS_MEDIA_FAILED_CAUSE,
                            (Path("no/such/folder/part.avi") + ": " + strerror(ENOENT)).c_str())});
    EXPECT_TRUE(reopened);
    EXPECT_TRUE(dialog.ResultPath().empty());
}

TEST_F(CutVideoDlgTest, ConvertHandsThePartToTheMovieBuilderAndDropsItsScratchFile)
{
    const auto answer = Answer();
    m_app.WriteProfileBool("Cut Video", "Convert", true);
    for (const bool build : {false, true}) {
        SCOPED_TRACE(build ? "built" : "cancelled");
        std::string part;
        int partFrames = 0;
        std::string proposed;
        // Captures by reference, so each round sets a new one for its own variables.
        GetAppLinks().buildVideo = [&](QWidget*, const std::string& movie, int kind,
                                       const std::vector<std::string>& files,
                                       const std::string& outputName, std::string& built) {
            part = movie;
            // Counted during the call, because the scratch file is gone once the dialog has
            // finished.
            partFrames = CQuickTime::CountFramesInFile(movie);
            proposed = outputName;
            EXPECT_EQ(kind, 0);
            EXPECT_TRUE(files.empty());
            // False stands for a builder the user cancelled; built stays untouched and the dialog
            // must not report a result.
            if (!build) return false;
            built = Path("converted.mpg");
            std::ofstream(built) << "a converted movie";
            return true;
        };
        CCutVideoDlg dialog(nullptr);
        dialog.SetMoviePath(Path("clip.avi"));
        ModalDialogDriver driver({[&](QWidget* window) {
            if (window != &dialog) return false;
            QTimer::singleShot(0, &dialog, [&] {
                QTest::mouseClick(FindControl<QAbstractButton>(&dialog, IDOK), Qt::LeftButton);
                // After a successful build the click has already closed the dialog; after a
                // cancelled one it is still open and has to be closed here.
                if (dialog.isVisible()) dialog.reject();
            });
            return true;
        }});
        EXPECT_EQ(dialog.DoModal(), build ? IDOK : IDCANCEL);
        EXPECT_EQ(partFrames, 30);  // the whole movie is marked when the dialog opens
        EXPECT_EQ(proposed, Path("clip_edited.avi"));
        // An empty path would pass the two checks below without proving anything, since it does
        // not exist either.
        EXPECT_FALSE(part.empty());
        EXPECT_FALSE(std::filesystem::exists(part));
        // The scratch file's folder must go as well, not just the file.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(part).parent_path()));
        EXPECT_TRUE(m_messages.empty());
        if (build) {
            EXPECT_EQ(dialog.ResultPath(), Path("converted.mpg"));
            // The builder wrote its file just now, so equal times show that the dialog gave the
            // result the time of the source movie.
            EXPECT_EQ(std::filesystem::last_write_time(Path("converted.mpg")),
                      std::filesystem::last_write_time(Path("clip.avi")));
        }
    }
    // The setting stays as the dialog left it.
    EXPECT_TRUE(m_app.GetProfileBool("Cut Video", "Convert", false));
}

}  // namespace
