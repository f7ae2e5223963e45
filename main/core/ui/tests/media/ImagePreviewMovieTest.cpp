// The preview pane playing a movie: inside its picture area in the movie's proportions, full
// screen and back with a double click, following the pane's size, stopped when the pane hides.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "main/core/ui/ImagePreview.h"
#include "playback/MediaPlayer.h"
#include "main/core/ui/MessageBox.h"
#include "testsupport/Ceilings.h"
#include "testsupport/Fixtures.h"
#include "testsupport/SampleClips.h"

namespace {

TEST(ImagePreviewMovie, PlaysInThePaneAndADoubleClickTurnsItFullScreen)
{
    REQUIRE_TOOL("ffmpeg");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // No sound server: the clip's sound, if any, plays to no device.
    setenv("PULSE_SERVER", dir.filePath("no-sound-server").toUtf8().constData(), 1);
    const std::string movie = dir.filePath("clip.avi").toStdString();
    ASSERT_TRUE(testsupport::MakeTestPatternClip(movie, 160, 120, 5));

    CqvApp app;
    app.SetAppName("lumbra");
    ASSERT_TRUE(app.InitApp(""));
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{};
    });
    CImagePreview preview;
    std::string viewed;
    preview.SetViewFileHandler([&](const std::string& path) { viewed = path; });
    preview.resize(300, 300);
    preview.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));

    preview.SetFile(movie);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview.IsPlayingMovie(); }, 30000));
    EXPECT_EQ(preview.CurrentPath(), movie);
    CMediaPlayer* player = preview.Player();
    ASSERT_NE(player, nullptr);
    ASSERT_NE(player->Window(), nullptr);
    EXPECT_EQ(player->Window()->parentWidget(), &preview);
    auto placed = [&] {
        const QRect window = player->Window()->geometry();
        EXPECT_TRUE(preview.GetImageRect().contains(window));
        // The movie's frame with the control bar under it, enlarged until it meets the pane's
        // sides.
        EXPECT_NEAR(double(window.width()) / window.height(),
                    160.0 / (120 + CMediaPlayer::kControlBarHeight), 0.02);
        EXPECT_EQ(window.width(), preview.GetImageRect().width());
    };
    placed();
    // The movie follows the pane's size.
    const QRect before = player->Window()->geometry();
    preview.resize(400, 500);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player->Window()->geometry() != before; }, 30000));
    placed();

    const auto doubleClick = [&] {
        QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(1, 1),
                          preview.mapToGlobal(QPointF(1, 1)), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(&preview, &click);
    };
    doubleClick();
    EXPECT_TRUE(player->IsFullScreen());
    doubleClick();
    EXPECT_FALSE(player->IsFullScreen());
    EXPECT_TRUE(viewed.empty());
    EXPECT_TRUE(messages.empty());

    // A hidden pane stops the movie and lets go of it within half a second; the ceiling only
    // catches a pane that never does.
    preview.hide();
    EXPECT_TRUE(QTest::qWaitFor([&] { return preview.CurrentPath().empty(); },
                                testsupport::kAtOnceCeilingMs));
    EXPECT_FALSE(preview.IsPlayingMovie());
}

}  // namespace
