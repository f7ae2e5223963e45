// The movie layer under the movie tools: counting and selecting frames and saving the selection,
// grabbing a frame by its number, and keeping a thumbnail in the movie's ".thm" companion,
// checked with ffprobe and exiftool.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>
#include <filesystem>
#include <fstream>
#include <string>

#include "imaging/formats/QvImageLoader.h"
#include "main/media/FrameGrabber.h"
#include "main/media/MovieThumbnail.h"
#include "main/media/QuickTime.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Fixtures.h"
#include "testsupport/KilledWriter.h"
#include "testsupport/MovieProbe.h"
#include "testsupport/SampleClips.h"
#include "testsupport/ToolOutput.h"

namespace {

class MovieToolsTest : public testsupport::SampleClipSuite<MovieToolsTest>
{
protected:
    static void SetUpTestSuite()
    {
        MakeFolder();
        if (!testsupport::HasTool("ffmpeg")) return;
        // Three seconds at 10 frames a second: red for the first ten frames, then green, then
        // blue; a key frame every ten frames.
        const std::vector<std::string> colours = {
            "-f",
            "lavfi",
            "-i",
            "color=black:size=320x240:rate=10:duration=3",
            "-vf",
            "geq=r='if(lt(N,10),255,0)':g='if(between(N,10,19),255,0)':b='if(gte(N,20),255,0)'",
            "-c:v",
            "mpeg4",
            "-q:v",
            "2",
            "-g",
            "10"};
        s_made = Make("colours.mov", colours) && Make("COLOURS.AVI", colours) &&
                 Make("tone.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"});
    }

    // The names in the clips' folder a user sees (hidden ones left out).
    static std::set<std::string> VisibleNames()
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Path("")))
            if (entry.path().filename().string()[0] != '.')
                names.insert(entry.path().filename().string());
        return names;
    }

    // The colour in the middle of a picture, as red, green and blue.
    static std::array<int, 3> Middle(const CqvImage& picture)
    {
        const auto& p =
            static_cast<const CqvImageColor8&>(picture).At(picture.width / 2, picture.height / 2);
        return {p.red, p.green, p.blue};
    }
};

TEST_F(MovieToolsTest, OpensCountsSelectsAndSavesTheSelection)
{
    REQUIRE_TOOL("ffprobe");
    CQuickTime movie;
    EXPECT_FALSE(movie.Open(""));
    EXPECT_FALSE(movie.Open(Path("tone.wav")));
    EXPECT_FALSE(movie.IsOpen());
    EXPECT_EQ(CQuickTime::CountFramesInFile(Path("missing.mov")), 0);

    ASSERT_TRUE(movie.Open(Path("colours.mov")));
    EXPECT_EQ(movie.GetFileName(), "colours.mov");
    EXPECT_EQ(movie.CountFrames(), 30);
    EXPECT_EQ(CQuickTime::CountFramesInFile(Path("COLOURS.AVI")), 30);
    EXPECT_EQ(movie.GetLastFrameTime(), 2900);
    EXPECT_EQ(movie.SelectionFirst(), 0);
    EXPECT_EQ(movie.SelectionLast(), 30);

    movie.SetSelection(20, 10);
    EXPECT_EQ(movie.SelectionFirst(), 10);
    EXPECT_EQ(movie.SelectionLast(), 20);
    const std::string target = Path("green.mov");
    ASSERT_EQ(movie.SaveSelection(target), CopyOutcome::Done);
    EXPECT_EQ(CQuickTime::CountFramesInFile(target), 10);
    // The part kept is the green one.
    const std::unique_ptr<CqvImage> first = grabbers::GrabVideoFrame(target, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_GT(Middle(*first)[1], 200);
    EXPECT_LT(Middle(*first)[0], 60);

    // A cancelled save leaves the older file of that name as it was, and nothing beside it.
    movie.SelectAll();
    EXPECT_EQ(movie.SelectionLast(), 30);
    EXPECT_EQ(movie.SaveSelection(target, [](int permille) { return permille < 500; }),
              CopyOutcome::Cancelled);
    EXPECT_EQ(CQuickTime::CountFramesInFile(target), 10);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(Path("green_tmp.mov"))));
    EXPECT_EQ(testsupport::ProbeMovie(target, "v", "stream=codec_name"), "mpeg4");
    EXPECT_EQ(testsupport::CountMovieFrames(target), 10);

    // Killed while it writes, over the older file or under a new name: the older file byte for
    // byte, nothing under the new name, no file of its own that a user would see.
    const std::string older = testsupport::ReadWholeFile(target);
    const std::set<std::string> before = VisibleNames();
    for (const std::string& path : {target, Path("new part.mov")})
        EXPECT_TRUE(testsupport::KilledWhileWriting([&] { (void)movie.SaveSelection(path); },
                                                    older.size() / 2))
            << path;
    EXPECT_EQ(testsupport::ReadWholeFile(target), older);
    EXPECT_EQ(VisibleNames(), before);
}

TEST_F(MovieToolsTest, GrabsTheFrameOfTheNumberGiven)
{
    struct Case
    {
        const char* name;
        int64_t position;
        int channel;  // 0 red, 1 green, 2 blue
    };
    for (const Case& c :
         {Case{"colours.mov", 0, 0}, Case{"colours.mov", 9, 0}, Case{"colours.mov", 10, 1},
          Case{"colours.mov", -1, 1}, Case{"colours.mov", 25, 2}, Case{"COLOURS.AVI", 29, 2},
          Case{"COLOURS.AVI", 500, 2}}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.position));
        const std::unique_ptr<CqvImage> picture =
            grabbers::GrabVideoFrame(Path(c.name), c.position);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->width, 320);
        EXPECT_EQ(picture->height, 240);
        const std::array<int, 3> colour = Middle(*picture);
        for (int i = 0; i < 3; ++i)
            if (i == c.channel)
                EXPECT_GT(colour[i], 200);
            else
                EXPECT_LT(colour[i], 60);
    }
    // No picture: a sound file, a missing file, something that is no movie.
    std::ofstream(Path("junk.mov")) << "no movie";
    for (const char* name : {"tone.wav", "missing.avi", "junk.mov"})
        EXPECT_EQ(grabbers::GrabVideoFrame(Path(name), -1), nullptr) << name;
}

TEST_F(MovieToolsTest, TheThumbnailGoesIntoTheCompanion)
{
    REQUIRE_TOOL("exiftool");
    // A new companion: named like the movie, the camera's size, the movie's facts in its EXIF.
    const std::unique_ptr<CqvImage> green = grabbers::GrabVideoFrame(Path("colours.mov"), 15);
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(MovieThumbnailPath(Path("colours.mov")), Path("colours.thm"));
    ASSERT_TRUE(StoreMovieThumbnail(Path("colours.mov"), *green));
    const std::string companion = Path("colours.thm");
    EXPECT_EQ(testsupport::ExifToolTag(companion, "MIMEType"), "image/jpeg");
    EXPECT_EQ(testsupport::ExifToolTag(companion, "ImageSize"), "160x120");
    EXPECT_EQ(testsupport::ExifToolTag(companion, "ExifImageWidth"), "320");
    EXPECT_EQ(testsupport::ExifToolTag(companion, "ExifImageHeight"), "240");
    EXPECT_FALSE(testsupport::ExifToolTag(companion, "DateTimeOriginal").empty());
    const std::unique_ptr<CqvImage> read = CqvImageLoader().Load(companion);
    ASSERT_NE(read, nullptr);
    EXPECT_GT(Middle(*read)[1], 200);

    // A camera's companion keeps its shooting data and takes the new picture; an upper-case
    // movie finds its upper-case companion.
    const std::string cameraThm = Path("COLOURS.THM");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(companion), QString::fromStdString(cameraThm)));
    testsupport::RunTool("exiftool", {"-overwrite_original", "-Make=Lumbra Test Camera",
                                      QString::fromStdString(cameraThm)});
    const std::unique_ptr<CqvImage> blue = grabbers::GrabVideoFrame(Path("COLOURS.AVI"), 25);
    ASSERT_NE(blue, nullptr);
    EXPECT_EQ(MovieThumbnailPath(Path("COLOURS.AVI")), cameraThm);
    ASSERT_TRUE(StoreMovieThumbnail(Path("COLOURS.AVI"), *blue));
    EXPECT_EQ(testsupport::ExifToolTag(cameraThm, "Make"), "Lumbra Test Camera");
    const std::unique_ptr<CqvImage> again = CqvImageLoader().Load(cameraThm);
    ASSERT_NE(again, nullptr);
    EXPECT_GT(Middle(*again)[2], 200);
    EXPECT_EQ(MovieThumbnailPath(Path("clip.MOV")), Path("clip.THM"));

    // Killed while it writes: the companion as it was, no file of its own beside it.
    const std::string kept = testsupport::ReadWholeFile(cameraThm);
    const std::set<std::string> before = VisibleNames();
    EXPECT_TRUE(testsupport::KilledWhileWriting(
        [&] { (void)StoreMovieThumbnail(Path("COLOURS.AVI"), *green); }, 1000));
    EXPECT_EQ(testsupport::ReadWholeFile(cameraThm), kept);
    EXPECT_EQ(VisibleNames(), before);

    // A companion that cannot be replaced (its folder refuses new files) is reported with the
    // file and the cause, and stays as it was.
    std::string reason;
    {
        testsupport::FileSizeLimit full(1000);
        EXPECT_FALSE(StoreMovieThumbnail(Path("COLOURS.AVI"), *green, &reason));
    }
    EXPECT_NE(reason.find(strerror(EFBIG)), std::string::npos) << reason;
    EXPECT_EQ(testsupport::ReadWholeFile(cameraThm), kept);
}

}  // namespace
