// Counting a movie's frames and copying a range of them without encoding, checked against what
// ffprobe reads from the copies.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "playback/VideoInfo.h"
#include "testsupport/Fixtures.h"
#include "testsupport/SampleClips.h"
#include "testsupport/ToolOutput.h"

namespace {

// The clips are made once for the whole suite. Copies are written to the same folder, so a
// target's name must not repeat a source's.
class VideoRangeTest : public testsupport::SampleClipSuite<VideoRangeTest>
{
protected:
    // Each clip is 6 seconds at 10 frames a second, so 60 frames with key frames at 0, 10, 20 and
    // so on; the expected numbers below rest on this. The chain stops at the first clip that
    // fails, so the flag is set only when all three were made.
    static void SetUpTestSuite()
    {
        MakeFolder();
        if (!testsupport::HasTool("ffmpeg")) return;
        // 10 frames a second with a key frame every 10 frames: MPEG-4 in AVI and in QuickTime
        // (the latter with sound), and H.264 with reordered frames in MP4.
        s_made =
            Make("keys.avi", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "6",
                              "-c:v", "mpeg4", "-g", "10"}) &&
            Make("keys.mov", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-f", "lavfi",
                              "-i", "sine=frequency=440:duration=6", "-t", "6", "-c:v", "mpeg4",
                              "-g", "10", "-c:a", "aac"}) &&
            Make("bframes.mp4", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-t", "6",
                                 "-c:v", "libx264", "-g", "10", "-bf", "2", "-pix_fmt", "yuv420p"});
    }

    // The number of video packets ffprobe counts, and the video stream's length in seconds.
    static int ProbedFrames(const std::string& path)
    {
        // Counts packets without decoding them; in these clips one packet holds one frame. Empty
        // output becomes 0, which fails the comparison in the caller.
        const std::string out = testsupport::RunTool(
            "ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                        "stream=nb_read_packets", "-of", "csv=p=0", QString::fromStdString(path)});
        return std::atoi(out.c_str());
    }
    // The stream can be chosen so that the sound's length can be measured too, with "a:0". Output
    // that is no number reads as 0.
    static double ProbedSeconds(const std::string& path, const char* stream = "v:0")
    {
        const std::string out = testsupport::RunTool(
            "ffprobe", {"-v", "error", "-select_streams", stream, "-show_entries",
                        "stream=duration", "-of", "csv=p=0", QString::fromStdString(path)});
        return std::atof(out.c_str());
    }
};

TEST_F(VideoRangeTest, CountsFramesAndRate)
{
    for (const char* name : {"keys.avi", "keys.mov", "bframes.mp4"}) {
        SCOPED_TRACE(name);
        VideoFrames frames;
        ASSERT_TRUE(CountVideoFrames(Path(name), frames));
        EXPECT_EQ(frames.count, 60);
        EXPECT_DOUBLE_EQ(frames.frameRate, 10.0);
        // The length may be off by one and a half frames, since containers differ in how they
        // count the last frame and the reordered ones.
        EXPECT_NEAR(double(frames.durationMs), 6000.0, 150.0);
    }
    // A file that cannot be opened must leave the count at zero as well as return false.
    VideoFrames none;
    EXPECT_FALSE(CountVideoFrames(Path("missing.mov"), none));
    EXPECT_EQ(none.count, 0);
}

TEST_F(VideoRangeTest, CopiesTheRangeBetweenKeyFramesWithoutEncoding)
{
    REQUIRE_TOOL("ffprobe");
    struct Case
    {
        const char* source;
        const char* target;
        int64_t first, last;  // frames of the selection
        int frames;           // frames of the copy: the selection widened to key frames
    };
    // The last frame is exclusive: 20 to 50 gives 30 frames. A selection that misses the key
    // frames grows at both ends, so 25 to 45 becomes 20 to 50, again 30 frames. In "tail.mov" the
    // end, 60, is the movie's end and not a key frame.
    for (const Case& c :
         {Case{"keys.avi", "cut.avi", 20, 50, 30}, Case{"keys.avi", "widened.avi", 25, 45, 30},
          Case{"keys.mov", "cut.mov", 10, 40, 30}, Case{"keys.mov", "tail.mov", 30, 60, 30},
          Case{"bframes.mp4", "cut.mp4", 20, 40, 20}}) {
        SCOPED_TRACE(c.target);
        // Starts below zero so that a first report of 0 passes. Reports may repeat but not fall,
        // and the last one must be 1000, the whole copy.
        int lastReport = -1;
        const CopyOutcome outcome =
            CopyVideoRange(Path(c.source), Path(c.target), c.first, c.last, [&](int permille) {
                EXPECT_GE(permille, lastReport);
                lastReport = permille;
                return true;
            });
        ASSERT_EQ(outcome, CopyOutcome::Done);
        EXPECT_EQ(lastReport, 1000);
        EXPECT_EQ(ProbedFrames(Path(c.target)), c.frames);
        EXPECT_NEAR(ProbedSeconds(Path(c.target)), c.frames / 10.0, 0.15);
        // The stream is the source's, not encoded again.
        EXPECT_EQ(
            testsupport::RunTool("ffprobe", {"-v", "error", "-select_streams", "v:0",
                                             "-show_entries", "stream=codec_name", "-of", "csv=p=0",
                                             QString::fromStdString(Path(c.target))}),
            testsupport::RunTool("ffprobe", {"-v", "error", "-select_streams", "v:0",
                                             "-show_entries", "stream=codec_name", "-of", "csv=p=0",
                                             QString::fromStdString(Path(c.source))}));
    }
    // The sound goes with the picture.
    EXPECT_NEAR(ProbedSeconds(Path("cut.mov"), "a:0"), 3.0, 0.15);
}

TEST_F(VideoRangeTest, AFailedOrCancelledCopyLeavesNoFile)
{
    const std::string target = Path("stopped.mov");
    // The callback's false is the cancel: the first report of 400 or more stops the copy partway,
    // and what was written by then has to be gone.
    EXPECT_EQ(CopyVideoRange(Path("keys.mov"), target, 0, 60,
                             [](int permille) { return permille < 400; }),
              CopyOutcome::Cancelled);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(target)));

    {
        // The inner scope closes the stream, so the bytes are on disk before the copy tries to
        // read them.
        std::ofstream junk(Path("junk.mov"), std::ios::binary);
        junk << "not a movie at all";
    }
    EXPECT_EQ(CopyVideoRange(Path("junk.mov"), target, 0, 10), CopyOutcome::Failed);
    EXPECT_EQ(CopyVideoRange(Path("keys.mov"), Path("no/such/folder/x.mov"), 0, 10),
              CopyOutcome::Failed);
    // With an exclusive end, 30 to 30 selects no frame. That is a failure and is not widened to
    // the next key frame. The check after it covers the junk source too, which used the same
    // target.
    EXPECT_EQ(CopyVideoRange(Path("keys.mov"), target, 30, 30), CopyOutcome::Failed);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(target)));
}

}  // namespace
