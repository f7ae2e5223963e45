// Movies built as a user builds them: Album > Tools > Build Video in the browser opens the
// video build dialog on the album's two pictures, its widgets are set, OK asks for the file and
// builds it, and ffprobe reads back what was chosen: the container, the streams, the frame size
// and rate, the length, and at chosen times the picture that shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/app/AppCommands.h"
#include "main/app/tests/MenuClicks.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/catalogue/AlbumStore.h"
#include "main/core/ui/MessageBox.h"
#include "main/media/ui/BuildVideoDlg.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/SampleClips.h"
#include "testsupport/MovieProbe.h"
#include "testsupport/ToolOutput.h"

namespace {

// The two colours differ by 190 in red and by 190 in blue, far more than the tolerance in Near, so
// no frame can pass for both. Their greens are only 30 apart and would not tell them apart.
const QColor kFirst(220, 30, 30);
const QColor kSecond(30, 60, 220);

// The mean colour of the middle of the movie's frame at seconds (away from any black bars the
// fitting adds).
QColor FrameAt(const std::string& movie, double seconds, const QString& folder)
{
    const std::string png = (folder + "/frame.png").toStdString();
    // Every call writes the same frame.png, so the old one goes first; otherwise a failed
    // extraction could be judged by the frame of an earlier call.
    std::remove(png.c_str());
    if (!testsupport::MakeClipWithFfmpeg(
            png, {"-ss", QString::number(seconds).toStdString(), "-i", movie, "-frames:v", "1"}))
        return {};
    const QImage frame(QString::fromStdString(png));
    if (frame.isNull()) return {};
    // The middle half in each direction is averaged into one pixel by the smooth scaling. In a
    // 320x200 frame that is the 160x100 area from (80, 50); a 4:3 picture fitted to the height is
    // about 267 wide, with bars of about 27 at each side, which stay outside.
    const QImage middle =
        frame.copy(frame.width() / 4, frame.height() / 4, frame.width() / 2, frame.height() / 2)
            .scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return middle.pixelColor(0, 0);
}

// Each channel may be off by up to 39, which leaves room for the losses of JPEG and video coding.
// The validity check makes the empty colour that FrameAt returns on failure match nothing.
bool Near(const QColor& a, const QColor& b)
{
    return a.isValid() && std::abs(a.red() - b.red()) < 40 &&
           std::abs(a.green() - b.green()) < 40 && std::abs(a.blue() - b.blue()) < 40;
}

// One movie to build. The file type serves both as the index in the dialog's type list and as the
// index into the names in FormatName; the rate is kept as the text to type and is parsed again for
// the check.
struct Chosen
{
    int fileType;
    const char* name;
    const char* fps;
    int width, height;
};

class BuildVideoDisplayTest : public ::testing::TestWithParam<Chosen>
{
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("ffmpeg");
        REQUIRE_TOOL("ffprobe");
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        ASSERT_TRUE(m_dir.isValid());
        m_app.WriteProfileString("Image Browser", "Thumbnail Database",
                                 m_dir.filePath("lumbra.db").toStdString());
        // An album kept on disk by an earlier test must not turn up in this one.
        std::filesystem::remove(GetAlbumsFilePath());
        RegisterAppLinks();
        for (const auto& [name, colour] :
             {std::pair{"1.jpg", kFirst}, std::pair{"2.jpg", kSecond}}) {
            QImage picture(400, 300, QImage::Format_RGB32);
            picture.fill(colour);
            const QString path = m_dir.filePath(name);
            ASSERT_TRUE(picture.save(path, "JPG", 95));
            m_pictures.push_back(path.toStdString());
        }
    }

    // Runs after a failed assertion too, and before the members are destroyed, so the browser is
    // closed while its database folder and the application still exist.
    void TearDown() override { CloseImageBrowser(); }

    CqvApp m_app;
    testsupport::EnglishTexts m_english;
    QTemporaryDir m_dir;
    std::vector<std::string> m_pictures;
};

TEST_P(BuildVideoDisplayTest, AlbumCommandBuildsTheMovieAsChosen)
{
    const Chosen chosen = GetParam();
    CImageBrowser* browser = browsertest::ShownBrowser();
    ASSERT_NE(browser, nullptr);
    const std::string folder = m_dir.path().toStdString();
    browser->BrowseFolder(folder, false, m_pictures.front());
    // The selection arrives while events are processed, so the test waits for it before it touches
    // the album.
    ASSERT_TRUE(menuclicks::SpinUntil(
        [&] { return browser->GetFirstSelectedFile() == m_pictures.front(); }));
    // The album must hold exactly these two pictures in this order, because the frame checks
    // expect red first and blue second.
    browser->ClearAlbum();
    for (const std::string& picture : m_pictures)
        ASSERT_TRUE(browser->AddFileToCurrentAlbum(picture));

    std::vector<std::string> messages;
    // Every box is answered with No, so the finished movie is not played. The texts are kept to
    // explain a missing output and to check what was asked.
    ScopedMessageBoxResponder answers([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDNO, false};
    });
    const std::string output = m_dir.filePath(chosen.name).toStdString();
    std::string chosenPath;
    // Each step returns false for a window that is not its own and true once it has dealt with it.
    // The driver has to exist before the menu click, which runs the dialogs.
    ModalDialogDriver driver(
        {[&](QWidget* window) {
             auto* dialog = qobject_cast<CBuildVideoDlg*>(window);
             if (!dialog) return false;
             auto* type = FindControl<QComboBox>(dialog, IDC_VIDEO_FILE_TYPE);
             type->setCurrentIndex(chosen.fileType);
             // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is
             // emitted by hand for whatever listens to it.
             emit type->activated(chosen.fileType);
             FindControl<QLineEdit>(dialog, IDC_VIDEO_WIDTH)
                 ->setText(QString::number(chosen.width));
             FindControl<QLineEdit>(dialog, IDC_VIDEO_HEIGHT)
                 ->setText(QString::number(chosen.height));
             FindControl<QLineEdit>(dialog, IDC_VIDEO_FPS)->setText(chosen.fps);
             // Two pictures of 2 seconds each, without transitions, give the 4 seconds checked
             // below, with the change of picture at 2.
             FindControl<QLineEdit>(dialog, IDC_VIDEO_DELAY)->setText("2");
             FindControl<QCheckBox>(dialog, IDC_VIDEO_USE_TRANSITIONS)->setChecked(false);
             auto* sound = FindControl<QComboBox>(dialog, IDC_VIDEO_SOUND_TYPE);
             sound->setCurrentIndex(0);
             // The click is put off until this step has returned, because OK opens the file
             // dialog, whose modal loop would otherwise run inside the step.
             QTimer::singleShot(0, dialog, [dialog] {
                 for (QPushButton* button : dialog->findChildren<QPushButton*>())
                     if (ControlId(button) == 1) button->click();
             });
             return true;
         },
         [&](QWidget* window) {
             auto* files = qobject_cast<QFileDialog*>(window);
             if (!files) return false;
             // This runs after the step has returned, so the dialog pointer and the path are
             // captured by value; chosenPath belongs to the test body and outlives the dialogs.
             QTimer::singleShot(0, files, [files, output, &chosenPath] {
                 // The name typed into the dialog's name field, as a user does.
                 const QFileInfo info(QString::fromStdString(output));
                 files->setDirectory(info.absolutePath());
                 // This is the object name of the field in Qt's own file dialog; a native dialog
                 // has no such child.
                 if (auto* name = files->findChild<QLineEdit*>("fileNameEdit"))
                     name->setText(info.fileName());
                 chosenPath = files->selectedFiles().join(" ").toStdString();
                 // QFileDialog declares accept as protected. Calling it through QDialog compiles,
                 // and being virtual it still runs the file dialog's version.
                 static_cast<QDialog*>(files)->accept();
             });
             return true;
         }});
    ASSERT_TRUE(browsertest::ClickMenuItem(*browser, ID_BROWSER_ALBUM_BUILD_VIDEO));
    EXPECT_EQ(driver.Done(), 2u);
    ASSERT_TRUE(FileExists(output))
        << (messages.empty() ? "" : messages.back()) << " "
        << QDir(m_dir.path()).entryList().join(" ").toStdString() << " CHOSEN " << chosenPath;
    // Only the question whether to play it was asked; nothing was left beside the movie.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages.front(), ResText(IDS_VIDEO_BUILD_DONE).toStdString());
    for (const char* side : {"m1v", "mp2"}) {
        std::string path = output;
        ChangeFileExt(path, std::string(".") + side);
        EXPECT_FALSE(FileExists(path)) << side;
    }
    // For built.mov this looks for a leftover built.avi. With the AVI type that name is the output
    // itself, so the check is skipped.
    if (chosen.fileType != videooptions::kAvi) {
        std::string temporary = output;
        ChangeFileExt(temporary, ".avi");
        EXPECT_FALSE(FileExists(temporary));
    }

    EXPECT_EQ(testsupport::ProbeMovie(output, "v", "stream=width"), std::to_string(chosen.width));
    EXPECT_EQ(testsupport::ProbeMovie(output, "v", "stream=height"), std::to_string(chosen.height));
    EXPECT_EQ(testsupport::ProbeMovie(output, "", "format=nb_streams"), "1");  // no sound chosen
    const double fps = std::stod(chosen.fps);
    // ffprobe gives the rate as a fraction, for instance 25/2 for 12.5.
    const std::string rate = testsupport::ProbeMovie(output, "v", "stream=r_frame_rate");
    const double num = std::stod(rate.substr(0, rate.find('/')));
    const double den = std::stod(rate.substr(rate.find('/') + 1));
    // MPEG-1 writes 15 frames a second as 30, each frame twice.
    EXPECT_NEAR(num / den, chosen.fileType == videooptions::kMpeg1 && fps == 15 ? 30 : fps, 0.01);
    EXPECT_NEAR(std::stod(testsupport::ProbeMovie(output, "", "format=duration")), 4.0, 0.25);
    const char* codec = chosen.fileType == videooptions::kMpeg1       ? "mpeg1video"
                        : chosen.fileType == videooptions::kQuickTime ? "mpeg4"
                                                                      : "";
    // The codec is left unchecked for AVI, where the expected name is empty.
    if (*codec) {
        EXPECT_EQ(testsupport::ProbeMovie(output, "v", "stream=codec_name"), codec);
    }
    // Both times lie well inside their picture's span, 0 to 2 and 2 to 4 seconds, so a small shift
    // of the change does no harm.
    EXPECT_TRUE(Near(FrameAt(output, 0.5, m_dir.path()), kFirst));
    EXPECT_TRUE(Near(FrameAt(output, 3.0, m_dir.path()), kSecond));
}

// The order of the names must follow the values of the file types. GoogleTest accepts only
// letters, digits and underscores here, and each name must be unique.
std::string FormatName(const ::testing::TestParamInfo<Chosen>& chosen)
{
    const char* const names[] = {"Avi", "Mpeg1", "QuickTime"};
    return names[chosen.param.fileType];
}

INSTANTIATE_TEST_SUITE_P(
    Formats, BuildVideoDisplayTest,
    ::testing::Values(Chosen{videooptions::kAvi, "built.avi", "12.5", 320, 240},
                      Chosen{videooptions::kMpeg1, "built.mpg", "15", 352, 240},
                      Chosen{videooptions::kQuickTime, "built.mov", "10", 320, 200}),
    FormatName);

}  // namespace
