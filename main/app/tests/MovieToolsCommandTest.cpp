// The browser's movie tools on a movie, chosen from the item's context menu as the user does:
// Cut Movie writes the part marked in its dialog (ffprobe reads its length), Movie Thumbnail
// keeps the frame chosen in its dialog in the movie's ".thm" companion (exiftool and ImageMagick
// read it) and the grid draws it at once.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QImage>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "resources/TextIds.h"
#include "framework/ResourceUi.h"
#include "main/app/AppCommands.h"
#include "main/browser/ThumbnailList.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/ImageStrip.h"
#include "main/browser/ui/ImageView.h"
#include "main/core/ui/MessageBox.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/media/ui/CutVideoDlg.h"
#include "main/media/ui/SetVideoThumbnailDlg.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/Fixtures.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/ModalDialogDriver.h"
#include "testsupport/SampleClips.h"
#include "testsupport/ToolOutput.h"
#include "testsupport/UserInput.h"

namespace {

class MovieToolsCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("ffmpeg");
        REQUIRE_TOOL("ffprobe");
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app));
        // No sound server: the movie's sound plays to no device.
        m_folder = CreateTempFolder();
        ASSERT_FALSE(m_folder.empty());
        setenv("PULSE_SERVER", (m_folder + "/no-sound-server").c_str(), 1);
        m_app.WriteProfileString("Image Browser", "Thumbnail Database", m_folder + "/lumbra.db");
        RegisterAppLinks();
        // Four seconds at 10 frames a second with a key frame every second: red, green, blue,
        // then white, ten frames each, with sound.
        m_movie = m_folder + "/clip.mov";
        ASSERT_TRUE(testsupport::MakeClipWithFfmpeg(
            m_movie,
            {"-f",
             "lavfi",
             "-i",
             "color=black:size=320x240:rate=10:duration=4",
             "-f",
             "lavfi",
             "-i",
             "sine=frequency=440:duration=4",
             "-vf",
             "geq=r='if(lt(N,10)+gte(N,30),255,0)':g='if(between(N,10,19)+gte(N,30),255,0)':"
             "b='if(gte(N,20),255,0)'",
             "-c:v",
             "mpeg4",
             "-q:v",
             "2",
             "-g",
             "10",
             "-c:a",
             "aac",
             "-t",
             "4"}));
        // The camera's own thumbnail beside the movie: plain green.
        QImage camera(160, 120, QImage::Format_RGB32);
        camera.fill(Qt::green);
        ASSERT_TRUE(camera.save(QString::fromStdString(m_folder + "/clip.thm"), "JPG"));
        m_browser = browsertest::ShownBrowser();
        ASSERT_NE(m_browser, nullptr);
        m_browser->BrowseFolder(m_folder, false, m_movie);
        ASSERT_TRUE(
            testsupport::SpinUntil([&] { return m_browser->GetFirstSelectedFile() == m_movie; }));
    }

    void TearDown() override
    {
        CloseImageBrowser();
        if (!m_folder.empty()) (void)DeleteFolderTree(m_folder);
    }

    // Chooses the movie tool of that command from the movie's context menu; its text must be
    // the one the user reads.
    void ChooseMovieTool(int command, const std::string& text)
    {
        QMenu* popup = m_browser->CurrentView()->PrepareContextMenu();
        ASSERT_NE(popup, nullptr);
        QAction* found = nullptr;
        for (QMenu* menu : popup->findChildren<QMenu*>())
            for (QAction* action : menu->actions())
                if (action->data().toInt() == command) found = action;
        if (!found)
            for (QAction* action : popup->actions())
                if (action->menu())
                    for (QAction* inner : action->menu()->actions())
                        if (inner->data().toInt() == command) found = inner;
        ASSERT_NE(found, nullptr) << command;
        EXPECT_EQ(found->text().toStdString(), text);
        found->trigger();
    }

    // Moves the player of the dialog to frame (10 frames a second) by dragging its slider while
    // the clip is paused, and waits until the player shows that frame.
    static bool SeekTo(CMovieClipDlg& dialog, int frame)
    {
        CMediaPlayer& player = dialog.Player();
        if (player.IsPlaying()) QTest::mouseClick(player.PlayButton(), Qt::LeftButton);
        if (!testsupport::SpinUntil([&] { return !player.IsPlaying(); })) return false;
        QSlider* slider = player.PositionSlider();
        if (!slider || !testsupport::SpinUntil([&] { return slider->isEnabled(); })) return false;
        const int value = int(int64_t(frame) * 100 * 10000 / player.GetLength());
        slider->setSliderDown(true);
        slider->setSliderPosition(value);
        slider->setSliderDown(false);
        return testsupport::SpinUntil([&] { return player.GetPosition() == frame; });
    }

    // Runs Movie Thumbnail from the movie's context menu, shows frame in its dialog and ends
    // the dialog with button; true when the frame was shown.
    bool ChooseThumbnailFrame(int frame, int button)
    {
        bool sought = false;
        ModalDialogDriver driver({[&](QWidget* window) {
            auto* dialog = qobject_cast<CSetVideoThumbnailDlg*>(window);
            if (!dialog || !dialog->Player().IsOpen()) return false;
            sought = SeekTo(*dialog, frame);
            QTimer::singleShot(0, dialog, [dialog, button] {
                QTest::mouseClick(FindControl<QAbstractButton>(dialog, button), Qt::LeftButton);
            });
            return true;
        }});
        ChooseMovieTool(32979, "Movie Thumbnail");
        EXPECT_EQ(driver.Done(), 1u);
        return sought;
    }

    // The colour in the middle of the thumbnail the grid draws for the movie; invalid when it
    // has none.
    QColor GridThumbnail() const
    {
        const CThumbnailList::Item item = m_browser->Thumbnails().Find(m_movie);
        if (!item || !m_browser->Strip()) return {};
        return Middle(m_browser->Strip()->GetThumbnailPicture(item));
    }
    // Waits until the thumbnail pass has drawn the movie's thumbnail, and gives its colour.
    QColor WaitForGridThumbnail() const
    {
        QColor colour;
        (void)testsupport::SpinUntil([&] {
            colour = GridThumbnail();
            return colour.isValid();
        });
        return colour;
    }
    // The same for the thumbnail the catalogue keeps for the movie.
    QColor CataloguedThumbnail() const
    {
        QImage picture;
        if (!(m_browser->LoadCachedThumbnail(m_movie, &picture, nullptr) & 1)) return {};
        return Middle(picture);
    }
    static QColor Middle(const QImage& picture)
    {
        return picture.isNull() ? QColor()
                                : picture.pixelColor(picture.width() / 2, picture.height() / 2);
    }
    static bool IsRed(const QColor& colour)
    {
        return colour.isValid() && colour.red() > 200 && colour.green() < 60 && colour.blue() < 60;
    }
    static bool IsGreen(const QColor& colour)
    {
        return colour.isValid() && colour.green() > 200 && colour.red() < 60 && colour.blue() < 60;
    }
    static std::string ReadFileBytes(const std::string& path)
    {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    CqvApp m_app;
    testsupport::EnglishTexts m_english;
    std::string m_folder;
    std::string m_movie;
    CImageBrowser* m_browser = nullptr;
};

TEST_F(MovieToolsCommandTest, CutMovieWritesThePartMarkedInItsDialog)
{
    const std::string output = m_folder + "/part.mov";
    std::string length;
    bool marked = false;
    ModalDialogDriver driver(
        {[&](QWidget* window) {
             auto* dialog = qobject_cast<CCutVideoDlg*>(window);
             if (!dialog || !dialog->Player().IsOpen()) return false;
             // Green to white: frames 10 to 30 are marked, last before first.
             marked = SeekTo(*dialog, 30);
             QTest::mouseClick(FindControl<QAbstractButton>(dialog, IDC_CUT_VIDEO_SET_LAST),
                               Qt::LeftButton);
             marked = marked && SeekTo(*dialog, 10);
             QTest::mouseClick(FindControl<QAbstractButton>(dialog, IDC_CUT_VIDEO_SET_FIRST),
                               Qt::LeftButton);
             length = FindControl<QLabel>(dialog, IDC_CUT_VIDEO_LENGTH)->text().toStdString();
             QTimer::singleShot(0, dialog, [dialog] {
                 QTest::mouseClick(FindControl<QAbstractButton>(dialog, IDOK), Qt::LeftButton);
             });
             return true;
         },
         [&](QWidget* window) {
             auto* files = qobject_cast<QFileDialog*>(window);
             if (!files) return false;
             // The dialog proposes a name beside the movie; the user types another.
             EXPECT_EQ(
                 files->selectedFiles().value(0).toStdString(),
                 m_folder + "/clip" + LoadResString(IDS_ENHANCE_AVOID_OVERWRITE_SUFFIX) + ".mov");
             files->selectFile(QString::fromStdString(m_folder + "/part"));
             QTimer::singleShot(0, files, [files] { static_cast<QDialog*>(files)->accept(); });
             return true;
         }});
    ChooseMovieTool(32980, "Cut Movie");
    EXPECT_EQ(driver.Done(), 2u);
    EXPECT_TRUE(marked);
    EXPECT_EQ(length, "Length: 0 min 02 s");

    // The part has the marked length, sound included, and the movie's file times.
    ASSERT_TRUE(FileExists(output));
    const auto probe = [&](const char* stream, const char* entry) {
        return testsupport::RunTool("ffprobe", {"-v", "error", "-count_packets", "-select_streams",
                                                stream, "-show_entries", QString("stream=") + entry,
                                                "-of", "csv=p=0", QString::fromStdString(output)});
    };
    EXPECT_EQ(std::atoi(probe("v:0", "nb_read_packets").c_str()), 20);
    EXPECT_NEAR(std::atof(probe("v:0", "duration").c_str()), 2.0, 0.15);
    EXPECT_NEAR(std::atof(probe("a:0", "duration").c_str()), 2.0, 0.15);
    EXPECT_EQ(std::filesystem::last_write_time(output), std::filesystem::last_write_time(m_movie));
}

TEST_F(MovieToolsCommandTest, MovieThumbnailKeepsTheChosenFrameInTheCompanionAndTheGrid)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("convert");
    // The grid first shows the camera's thumbnail, which the catalogue keeps.
    ASSERT_TRUE(m_browser->IsCachingThumbnails());
    EXPECT_TRUE(IsGreen(WaitForGridThumbnail()));
    ASSERT_TRUE(testsupport::SpinUntil([&] { return IsGreen(CataloguedThumbnail()); }));

    EXPECT_TRUE(ChooseThumbnailFrame(5, IDOK));  // red

    const std::string companion = m_folder + "/clip.thm";
    ASSERT_TRUE(FileExists(companion));
    EXPECT_EQ(testsupport::ExifToolTag(companion, "ImageSize"), "160x120");
    EXPECT_EQ(testsupport::ExifToolTag(companion, "ExifImageWidth"), "320");
    const std::string pixel = testsupport::RunTool(
        "convert",
        {QString::fromStdString("jpeg:" + companion), "-format", "%[pixel:p{80,60}]", "info:"});
    int r = -1, g = -1, b = -1;
    ASSERT_EQ(std::sscanf(pixel.c_str(), "srgb(%d,%d,%d)", &r, &g, &b), 3) << pixel;
    EXPECT_TRUE(IsRed(QColor(r, g, b))) << pixel;

    // The grid draws the new thumbnail as soon as the dialog has gone, and the catalogue keeps
    // it in place of the old one.
    EXPECT_TRUE(IsRed(GridThumbnail()));
    EXPECT_TRUE(IsRed(CataloguedThumbnail()));
}

TEST_F(MovieToolsCommandTest, CancelledMovieThumbnailLeavesTheOldOne)
{
    const std::string companion = m_folder + "/clip.thm";
    const std::string cameraBytes = ReadFileBytes(companion);
    const QColor before = WaitForGridThumbnail();
    ASSERT_TRUE(IsGreen(before));

    EXPECT_TRUE(ChooseThumbnailFrame(5, IDCANCEL));

    EXPECT_EQ(ReadFileBytes(companion), cameraBytes);
    EXPECT_EQ(GridThumbnail(), before);
}

}  // namespace
