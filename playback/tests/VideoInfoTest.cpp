// Movie frame sizes and stream facts read from clips made here with ffmpeg, and what broken or
// foreign files give.
#include "playback/VideoInfo.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/Fixtures.h"
#include "testsupport/SampleClips.h"

namespace {

class VideoInfoTest : public testsupport::SampleClipSuite<VideoInfoTest>
{
protected:
    static void SetUpTestSuite()
    {
        MakeFolder();
        if (!testsupport::HasTool("ffmpeg")) return;
        // Motion JPEG in AVI as cameras write it, H.264 in MP4 and in QuickTime, the last with
        // a sound track, and a sound-only file.
        s_made = Make("clip.avi", {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=10", "-t", "1",
                                   "-c:v", "mjpeg"}) &&
                 Make("clip.mp4", {"-f", "lavfi", "-i", "testsrc=size=640x360:rate=10", "-t", "1",
                                   "-c:v", "libx264", "-pix_fmt", "yuv420p"}) &&
                 Make("clip.mov", {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=10", "-f",
                                   "lavfi", "-i", "sine=frequency=440:duration=2", "-t", "2",
                                   "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac"}) &&
                 Make("tone.wav", {"-f", "lavfi", "-i", "sine=frequency=440:duration=1"});
    }

    // A copy of the first bytes of a clip.
    static std::string Truncated(const std::string& from, const std::string& to, uintmax_t bytes)
    {
        std::ifstream in(Path(from), std::ios::binary);
        std::vector<char> data(bytes);
        in.read(data.data(), static_cast<std::streamsize>(bytes));
        std::ofstream out(Path(to), std::ios::binary | std::ios::trunc);
        out.write(data.data(), in.gcount());
        return Path(to);
    }
};

TEST_F(VideoInfoTest, ReadsTheFrameSizeOfEachContainer)
{
    struct Case
    {
        const char* name;
        int width, height;
    };
    for (const Case& c :
         {Case{"clip.avi", 320, 240}, Case{"clip.mp4", 640, 360}, Case{"clip.mov", 176, 144}}) {
        SCOPED_TRACE(c.name);
        int width = -5, height = -5;
        EXPECT_TRUE(GetVideoSize(Path(c.name), width, height));
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
    }
}

TEST_F(VideoInfoTest, GivesZeroForFilesWithoutAReadablePicture)
{
    std::ofstream(Path("notes.avi")) << "this is not a movie\n";
    std::ofstream(Path("empty.mp4"));
    const uintmax_t mp4Size = std::filesystem::file_size(Path("clip.mp4"));
    const std::vector<std::string> paths = {
        Path("notes.avi"),
        Path("empty.mp4"),
        Path("missing.avi"),
        s_dir->path().toStdString(),  // a folder
        Path("tone.wav"),             // sound only: there is no frame
        // ffmpeg writes the index of an MP4 at its end: the first half holds no size.
        Truncated("clip.mp4", "half.mp4", mp4Size / 2),
        Truncated("clip.mov", "head.mov", 40),
        "",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        int width = 7, height = 7;
        EXPECT_FALSE(GetVideoSize(path, width, height));
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
    }
}

TEST_F(VideoInfoTest, ATruncatedAviStillTellsItsSizeFromItsHeader)
{
    // The AVI header comes first; a clip cut short (a card pulled during writing) keeps it.
    const std::string cut = Truncated("clip.avi", "cut.avi", 12000);
    int width = 0, height = 0;
    EXPECT_TRUE(GetVideoSize(cut, width, height));
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    // Every shorter cut gives a size or nothing, never a crash or a half-read value.
    for (uintmax_t bytes = 0; bytes < 12000; bytes += 211) {
        const std::string shorter = Truncated("clip.avi", "shorter.avi", bytes);
        const bool found = GetVideoSize(shorter, width, height);
        EXPECT_TRUE((found && width == 320 && height == 240) ||
                    (!found && width == 0 && height == 0))
            << bytes << " bytes: " << width << " x " << height;
    }
}

TEST_F(VideoInfoTest, TellsWhichStreamsAClipHolds)
{
    struct Case
    {
        const char* name;
        bool video, audio;
        int64_t durationMs;
    };
    for (const Case& c : {Case{"clip.avi", true, false, 1000}, Case{"clip.mov", true, true, 2000},
                          Case{"tone.wav", false, true, 1000}}) {
        SCOPED_TRACE(c.name);
        MediaStreams streams;
        ASSERT_TRUE(GetMediaStreams(Path(c.name), streams));
        EXPECT_EQ(streams.hasVideo, c.video);
        EXPECT_EQ(streams.hasAudio, c.audio);
        EXPECT_NEAR(static_cast<double>(streams.durationMs), static_cast<double>(c.durationMs),
                    150.0);
    }
    std::ofstream(Path("notes.txt")) << "plain text\n";
    MediaStreams streams;
    streams.hasAudio = true;
    EXPECT_FALSE(GetMediaStreams(Path("notes.txt"), streams));
    EXPECT_FALSE(streams.hasAudio);
    EXPECT_FALSE(streams.hasVideo);
    EXPECT_FALSE(GetMediaStreams(Path("missing.mov"), streams));
}

}  // namespace
