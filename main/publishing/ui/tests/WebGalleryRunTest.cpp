/*
 * Makes small galleries from generated JPEGs in a temporary folder by calling RunWebGallery
 * directly, then checks its result code, the files left on disk and what the upload callback
 * received. The fixture supplies the app with empty settings, the English texts, the folder and an
 * owner widget. Questions and refusals are answered by a message box responder installed in the
 * tests that expect them. The cancel test plays the user from a timer, which fires only while the
 * run keeps this thread's event loop going.
 */
#include "main/publishing/ui/WebGalleryRun.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/publishing/tests/GalleryTestSupport.h"
#include "testsupport/Ceilings.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"

using gallerytest::Contains;

namespace {

class WebGalleryRunTest : public ::testing::Test
{
protected:
    // The fatal assertion matters: if it fails here, googletest skips the test body.
    void SetUp() override { ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app)); }

    std::string Target() const { return folder.Path("out"); }

    std::vector<std::string> Pictures(int n, int w, int h)
    {
        std::vector<std::string> files;
        // The last argument stays within 0 to 255 and differs from one picture to the next:
        // picture 36 gets 252, picture 37 gets 259 % 256 = 3. File names depend on the index
        // alone, so a second call writes the same paths again.
        for (int i = 0; i < n; ++i)
            files.push_back(gallerytest::WriteJpeg(
                folder.Path("src/pic" + std::to_string(i) + ".jpg"), w, h, i * 7 % 256));
        return files;
    }

    // The progress window of the run while it shows.
    static QWidget* GalleryProgressWindow()
    {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            QWidget* bar = FindControl<QWidget>(window, IDC_PROGRESS_BAR);
            // A dialog is also a QObject child of its parent window, so a search starting at the
            // owner may reach the same bar. Comparing bar->window() picks the window that really
            // holds it.
            if (bar && bar->window() == window && window->isVisible()) return window;
        }
        return nullptr;
    }

    CqvApp m_app;
    testsupport::EnglishTexts english;
    gallerytest::Folder folder;
    // Built before SetUp runs, so a QApplication has to exist by the time the fixture is
    // constructed, as for any QWidget.
    QWidget owner;
};

}  // namespace

TEST_F(WebGalleryRunTest, FinishedGalleryGoesToTheUpload)
{
    REQUIRE_FIXTURE(testsupport::FixturePath("Canon.jpg"));
    WebGallerySettings settings = gallerytest::SettingsInto(Target());
    std::vector<std::string> files = Pictures(2, 64, 48);
    files.push_back(testsupport::FixturePath("Canon.jpg"));
    std::vector<std::string> uploaded;
    std::string base, remote, page;
    QWidget* uploadOwner = nullptr;
    const GalleryFolderUpload upload =
        [&](QWidget* o, const std::vector<std::string>& list, const std::string& localBase,
            const std::string& remoteFolder, const std::string& startPage) {
            uploadOwner = o;
            uploaded = list;
            base = localBase;
            remote = remoteFolder;
            page = startPage;
            return true;
        };
    // The user's own files in the gallery's folder are none of the gallery's.
    std::filesystem::create_directories(Target());
    gallerytest::WriteText(Target() + "/diary.txt", "private\n");
    gallerytest::WriteText(Target() + "/Trip.wgl", "<WebGalleryLayout/>");
    WebGalleryRunRequest request;
    request.upload = true;
    std::string startPage;
    EXPECT_EQ(RunWebGallery(&owner, settings, files, request, upload, &startPage),
              WebGalleryRunResult::Done);
    EXPECT_EQ(startPage, Target() + "/index.html");
    EXPECT_EQ(uploadOwner, &owner);
    // The local base keeps its trailing slash, the remote folder is the last part of the target
    // path, and the start page is given relative to the base.
    EXPECT_EQ(base, Target() + "/");
    EXPECT_EQ(remote, "out");
    EXPECT_EQ(page, "index.html");
    EXPECT_NE(std::find(uploaded.begin(), uploaded.end(), Target() + "/pages/canon.html"),
              uploaded.end());
    EXPECT_NE(std::find(uploaded.begin(), uploaded.end(), Target() + "/thumbs/tn_pic1.jpg"),
              uploaded.end());
    // An exact count catches a file listed twice or left out, which the searches above would miss.
    // The two user files end in .txt and .wgl and so add nothing to the sum.
    EXPECT_EQ(uploaded.size(), gallerytest::FilesEndingIn(Target(), ".html").size() +
                                   gallerytest::FilesEndingIn(Target(), ".jpg").size() +
                                   gallerytest::FilesEndingIn(Target(), ".gif").size());
    for (const std::string& file : uploaded) {
        EXPECT_FALSE(Contains(file, "diary.txt")) << file;
        EXPECT_FALSE(Contains(file, ".wgl")) << file;
        EXPECT_FALSE(Contains(file, ".lumbra-gallery")) << file;
    }

    // A failed upload is told to the caller; the gallery stays.
    const GalleryFolderUpload failing = [](QWidget*, const std::vector<std::string>&,
                                           const std::string&, const std::string&,
                                           const std::string&) { return false; };
    // With nullptr the caller asks for no start page, so startPage still holds the first run's
    // path for the check below.
    EXPECT_EQ(RunWebGallery(&owner, settings, files, request, failing, nullptr),
              WebGalleryRunResult::UploadFailed);
    EXPECT_TRUE(std::filesystem::exists(startPage));
}

TEST_F(WebGalleryRunTest, OverwriteAnswerForAllLastsOneRun)
{
    // Several pictures give the second run several files that exist already, so a single question
    // shows that the ticked box covered the rest.
    const std::vector<std::string> files = Pictures(3, 40, 30);
    WebGallerySettings settings = gallerytest::SettingsInto(Target());
    ASSERT_EQ(RunWebGallery(&owner, settings, files, {}, {}, nullptr), WebGalleryRunResult::Done);
    std::vector<std::string> questions;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& box) {
        questions.push_back(box.text);
        EXPECT_TRUE(box.checkBox);
        return MessageBoxResponse{IDYES, true};
    });
    for (int run = 0; run < 2; ++run) {
        // A run answered "yes" for all leaves overwrite true in the caller's settings. Without
        // this reset the next run would have nothing to ask.
        settings.overwrite = false;
        questions.clear();
        EXPECT_EQ(RunWebGallery(&owner, settings, files, {}, {}, nullptr),
                  WebGalleryRunResult::Done);
        ASSERT_EQ(questions.size(), 1u) << "run " << run;
        EXPECT_TRUE(Contains(questions[0], "\"tn_pic0.jpg\" exists already")) << questions[0];
        EXPECT_TRUE(settings.overwrite);
    }
}

TEST_F(WebGalleryRunTest, RefusedSettingsAndEmptyingAreToldAndWriteNothing)
{
    const std::vector<std::string> files = Pictures(1, 40, 30);
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& box) {
        messages.push_back(box.text);
        return MessageBoxResponse{IDOK, false};
    });
    WebGallerySettings settings = gallerytest::SettingsInto(Target());
    // This path would lead out of the target folder. The run has to refuse it before creating
    // anything, the target included.
    settings.imagesFolder = "../escape";
    EXPECT_EQ(RunWebGallery(&owner, settings, files, {}, {}, nullptr),
              WebGalleryRunResult::Refused);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(Contains(messages[0], "\"../escape\" cannot be used")) << messages[0];
    EXPECT_FALSE(std::filesystem::exists(Target()));

    // Emptying, when asked for, removes what an earlier run wrote into the gallery's folders,
    // and only that.
    settings.imagesFolder = "images";
    // Writes pic0 and pic1, while files still names pic0 alone. The later run with files therefore
    // makes pic1.jpg stale.
    EXPECT_EQ(RunWebGallery(&owner, settings, Pictures(2, 40, 30), {}, {}, nullptr),
              WebGalleryRunResult::Done);
    const std::string stale = Target() + "/images/pic1.jpg";
    ASSERT_TRUE(std::filesystem::exists(stale));
    // Same folder and extension as the stale picture, so emptying cannot go by either of them.
    const std::string mine = gallerytest::WriteJpeg(Target() + "/images/mine.jpg", 8, 8);
    settings.emptyFolders = true;
    EXPECT_EQ(RunWebGallery(&owner, settings, files, {}, {}, nullptr), WebGalleryRunResult::Done);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::exists(mine));
    EXPECT_TRUE(std::filesystem::exists(Target() + "/images/pic0.jpg"));
}

TEST_F(WebGalleryRunTest, CancelInTheProgressWindowStopsWithinASecond)
{
    const std::vector<std::string> files = Pictures(40, 2400, 1600);
    WebGallerySettings settings = gallerytest::SettingsInto(Target());
    // Forty pictures kept at 2400 by 1600 give the timer time to catch the run in the middle of
    // this step.
    settings.resizePictures = false;
    QElapsedTimer clock;
    qint64 cancelledAt = -1;
    int ticksWhileRunning = 0;
    QTimer user;
    user.setInterval(5);
    QObject::connect(&user, &QTimer::timeout, [&] {
        QWidget* progress = GalleryProgressWindow();
        if (!progress) return;
        ++ticksWhileRunning;
        // Once the full-size pictures are being made, the slowest step.
        auto* text = FindControl<QLabel>(progress, IDC_PROGRESS_TEXT);
        // The negative start value of cancelledAt limits this to one click. The comparison relies
        // on the English texts loaded by the fixture.
        if (cancelledAt < 0 && text && text->text() == "Making pictures...") {
            auto* cancel = FindControl<QPushButton>(progress, IDCANCEL);
            ASSERT_NE(cancel, nullptr);
            cancel->click();
            cancelledAt = clock.elapsed();
        }
    });
    // Starting the timer before the clock is harmless, since no timeout is delivered until the run
    // processes events.
    user.start();
    clock.start();
    // A non-empty value shows that the cancelled run itself clears the string.
    std::string startPage = "before";
    EXPECT_EQ(RunWebGallery(&owner, settings, files, {}, {}, &startPage),
              WebGalleryRunResult::Cancelled);
    const qint64 backAt = clock.elapsed();
    user.stop();
    // Has to come before the subtraction: with cancelledAt still -1 the difference would mean
    // nothing.
    ASSERT_GE(cancelledAt, 0) << "the progress window never showed";
    EXPECT_LT(backAt - cancelledAt, testsupport::kAtOnceCeilingMs);
    EXPECT_TRUE(startPage.empty());
    EXPECT_FALSE(std::filesystem::exists(Target() + "/index.html"));
    // One tick is needed for the click itself; a second shows that events were handled more than
    // once during the run.
    EXPECT_GT(ticksWhileRunning, 1) << "the window's thread went on meanwhile";
    EXPECT_LT(gallerytest::FilesEndingIn(Target() + "/images", ".jpg").size(), files.size());
}
