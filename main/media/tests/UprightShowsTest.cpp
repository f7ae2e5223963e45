// Portraits stored turned (EXIF Orientation 6 or 8) come out upright in the shows (program,
// screensaver and PDF) and in movies: their pictures are written or encoded without the
// source's EXIF orientation.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <filesystem>

#include "main/media/MediaBuilder.h"
#include "main/media/ShowBuilder.h"
#include "testsupport/Fixtures.h"
#include "testsupport/TurnedPictures.h"

namespace {

std::string TurnedPortrait(const QTemporaryDir& dir, int orientation)
{
    const std::string path = testsupport::WriteTurnedPortrait(
        dir.path().toStdString() + "/turned" + std::to_string(orientation) + ".jpg", orientation,
        240, 360);
    EXPECT_FALSE(path.empty());
    return path;
}

}  // namespace

// Each kind of show, its pictures fitted (a PDF to the screen by the side that limits them,
// here the height) or kept at their size.
TEST(UprightShows, ShowPicturesStandUpright)
{
    REQUIRE_TOOL("exiftool");
    QTemporaryDir dir;
    const struct
    {
        int type, action;
        int height;  // of the prepared picture
    } cases[] = {
        {kShowProgram, 0, 360},
        {kShowScreensaver, 0, 360},
        {kShowPdf, 0, 300},
        {kShowProgram, 1, 320},  // resized to 320 on its longer side
    };
    for (const int orientation : testsupport::kQuarterTurnOrientations) {
        const std::string source = TurnedPortrait(dir, orientation);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(orientation) + " type " + std::to_string(c.type) +
                         " action " + std::to_string(c.action));
            ShowOptions options;
            options.type = c.type;
            options.action = c.action;
            options.resizeType = 3;
            options.imageSize = 320;
            const std::string prepared = PrepareShowPicture(source, options, {400, 300});
            ASSERT_FALSE(prepared.empty());
            EXPECT_TRUE(testsupport::FileStandsUpright(prepared));
            EXPECT_EQ(testsupport::ReadStoredPixels(prepared).height(), c.height);
            std::filesystem::remove(prepared);
        }
    }
}

TEST(UprightShows, MovieFramesOfTurnedPortraitsStandUpright)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("ffmpeg");
    QTemporaryDir dir;
    for (const int orientation : testsupport::kQuarterTurnOrientations) {
        SCOPED_TRACE(orientation);
        CMediaBuilder builder;
        builder.SetFrameSize(160, 120);
        builder.SetFrameRate(10);
        builder.SetPictureDuration(1.0);
        builder.SetUseTransitions(false);
        builder.SetSoundMode(0);
        MovieBuildRequest request;
        request.sources = {TurnedPortrait(dir, orientation)};
        request.output = dir.path().toStdString() + "/movie.avi";
        ASSERT_TRUE(builder.Build(request)) << builder.LastError();
        const std::string frame = dir.path().toStdString() + "/frame.png";
        int code = -1;
        testsupport::RunTool("ffmpeg",
                             {"-v", "error", "-y", "-i", QString::fromStdString(request.output),
                              "-frames:v", "1", QString::fromStdString(frame)},
                             &code);
        ASSERT_EQ(code, 0);
        const QImage shown(QString::fromStdString(frame));
        EXPECT_TRUE(testsupport::StandsUpright(shown));
        // Fitted to the frame's height as it stands upright: 80 x 120.
        EXPECT_NEAR(testsupport::PortraitBox(shown).width(), 80, 3);
    }
}
