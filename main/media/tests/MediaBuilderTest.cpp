#include "imaging/image/QvImage.h"
#include "main/media/MediaBuilder.h"
#include "showformat/WipePatterns.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FileBytes.h"
#include "testsupport/KilledWriter.h"
#include "testsupport/MovieProbe.h"
#include "testsupport/SampleClips.h"
#include "testsupport/ToolOutput.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>
#include <sstream>
#include <cmath>
#include <filesystem>
#include <set>

namespace {

MediaRect Fit(MediaRect source, MediaRect target, bool enlarge)
{
    FitRectKeepAspect(source, target, enlarge);
    return target;
}

}  // namespace

TEST(MediaBuilderFit, PicturesAreCentredKeepingTheirAspectRatio)
{
    struct Case
    {
        MediaRect source, target;
        bool enlarge;
        MediaRect expected;
    };
    const Case cases[] = {
        {{0, 0, 100, 50}, {0, 0, 320, 240}, false, {110, 95, 210, 145}},
        {{0, 0, 640, 320}, {0, 0, 320, 240}, false, {0, 40, 320, 200}},
        {{0, 0, 100, 50}, {0, 0, 320, 240}, true, {0, 40, 320, 200}},
        {{0, 0, 240, 480}, {10, 20, 330, 260}, false, {110, 20, 230, 260}},
        {{0, 0, 640, 480}, {0, 0, 320, 240}, false, {0, 0, 320, 240}},
        {{0, 0, 0, 0}, {0, 0, 320, 240}, false, {0, 0, 320, 240}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Fit(c.source, c.target, c.enlarge), c.expected)
            << c.source.Width() << "x" << c.source.Height() << " enlarge " << c.enlarge;
}

TEST(MediaBuilderFit, SmallPictureStaysItsSizeOnBlack)
{
    auto picture = CreateImage(QV_PIXEL_COLOR8, 100, 50);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) picture->Row(y)[x * 3 + 2] = 255;  // red
    const auto frame = PrepareMoviePicture(std::move(picture), 320, 240, 0);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width, 320);
    const auto red = [&](int x, int y) { return frame->Row(y)[x * 3 + 2]; };
    EXPECT_EQ(red(110, 95), 255);
    EXPECT_EQ(red(209, 144), 255);
    EXPECT_EQ(red(109, 95), 0);
    EXPECT_EQ(red(110, 94), 0);
    EXPECT_EQ(red(210, 144), 0);
}

// Sizes in the free-space message: what is free rounds down and what is needed rounds up, so
// the message never claims more room than there is, and a small free space is never "0 MB".
TEST(DiskSizeText, EachScaleShowsATrueValue)
{
    constexpr uint64_t KB = 1024, MB = 1024 * 1024;
    const struct
    {
        uint64_t bytes;
        const char* down;
        const char* up;
    } cases[] = {
        {0, "0 bytes", "0 bytes"},
        {1023, "1023 bytes", "1023 bytes"},
        {KB, "1 KB", "1 KB"},
        {124 * KB + 300, "124 KB", "125 KB"},
        {MB - 1, "1023 KB", "1 MB"},
        {MB, "1 MB", "1 MB"},
        {MB + MB / 2, "1.5 MB", "1.5 MB"},
        {2 * MB - 1, "1.9 MB", "2 MB"},
        {10 * MB - 1, "9.9 MB", "10 MB"},
        {37 * MB + 1, "37 MB", "38 MB"},
        {5000 * MB, "5000 MB", "5000 MB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DiskSizeText(c.bytes, false), c.down) << c.bytes;
        EXPECT_EQ(DiskSizeText(c.bytes, true), c.up) << c.bytes;
    }
}

TEST(TransitionList, WipesOpenOutIntoOneEntryPerPattern)
{
    std::vector<DirectShowTransition> list;
    ListTransitionEffects({{"Wipe", kSmpteWipeEffect}}, list);
    ASSERT_EQ(list.size(), 133u);
    EXPECT_EQ(list.front().name, "Wipe 1");
    EXPECT_EQ(list.back().name, "Wipe 353");
    EXPECT_EQ(list.back().wipeNumber, 353);
    for (const DirectShowTransition& entry : list) EXPECT_TRUE(entry.enabled);

    // Appends without clearing; a cross-fade is one entry without a wipe number.
    ListDirectShowTransitions(list);
    ASSERT_EQ(list.size(), 133u + 134u);
    EXPECT_EQ(list[133].effect, kCrossFadeEffect);
    EXPECT_EQ(list[133].wipeNumber, -1);
}

TEST(TransitionList, EveryWipeHasAShapeThatSweepsTheWholeFrame)
{
    std::set<std::vector<uint16_t>> shapes;
    for (const int32_t wipe : SmpteWipeNumbers()) {
        const std::vector<uint16_t> mask = MakeWipeMask(wipe, 32, 24);
        ASSERT_EQ(mask.size(), 32u * 24u) << wipe;
        // Nothing has turned at the start; everything has by the end.
        EXPECT_EQ(*std::min_element(mask.begin(), mask.end()), 0) << wipe;
        EXPECT_LT(*std::max_element(mask.begin(), mask.end()), 65536) << wipe;
        EXPECT_GT(*std::max_element(mask.begin(), mask.end()), 0) << wipe;
        shapes.insert(mask);
    }
    EXPECT_GT(shapes.size(), 100u);
    EXPECT_TRUE(MakeWipeMask(9, 32, 24).empty());
}

namespace {

// A build's inputs made once: plain colour pictures, a green clip with a tone, a short tune.
class MediaBuilderMovie : public testsupport::SampleClipSuite<MediaBuilderMovie>
{
protected:
    static void SetUpTestSuite()
    {
        MakeFolder();
        if (!testsupport::ToolPath("ffmpeg").empty()) {
            QImage red(200, 100, QImage::Format_RGB32), blue(160, 120, QImage::Format_RGB32);
            red.fill(Qt::red);
            blue.fill(Qt::blue);
            QImage halves(80, 40, QImage::Format_RGB32);
            halves.fill(Qt::blue);
            for (int y = 0; y < 40; ++y)
                for (int x = 0; x < 40; ++x) halves.setPixel(x, y, qRgb(255, 0, 0));
            s_made = red.save(QString::fromStdString(Path("red.png"))) &&
                     blue.save(QString::fromStdString(Path("blue.jpg")), nullptr, 95) &&
                     Make("green.mkv",
                          {"-f", "lavfi", "-i", "color=c=0x00ff00:size=80x60:rate=10:duration=2",
                           "-f", "lavfi", "-i", "sine=frequency=440:duration=2", "-c:v", "ffv1",
                           "-c:a", "flac", "-shortest"}) &&
                     halves.save(QString::fromStdString(Path("halves.png"))) &&
                     Make("halves.mkv",
                          {"-f", "lavfi", "-i", "color=c=red:size=40x40:rate=10:duration=1", "-f",
                           "lavfi", "-i", "color=c=blue:size=40x40:rate=10:duration=1",
                           "-filter_complex", "hstack", "-c:v", "ffv1"}) &&
                     Make("tune.wav", {"-f", "lavfi", "-i", "sine=frequency=880:duration=1.5"}) &&
                     Make("empty.wav", {"-f", "lavfi", "-i", "anullsrc=r=44100", "-t", "0"});
        }
    }

    // Stops the build halfway through rendering.
    static bool Stop(int percent, void* user)
    {
        auto* seen = static_cast<std::vector<int>*>(user);
        const bool rendering = std::find(seen->begin(), seen->end(), -1) != seen->end();
        seen->push_back(percent);
        return !(rendering && percent >= 50);
    }

    static bool Record(int percent, void* user)
    {
        static_cast<std::vector<int>*>(user)->push_back(percent);
        return true;
    }

    // The builder of these tests: 160 x 120 at 10 frames a second, pictures of 1 s joined by
    // cross-fades of 0.5 s.
    static void Configure(CMediaBuilder& builder)
    {
        builder.SetFrameSize(160, 120);
        builder.SetFrameRate(10);
        builder.SetPictureDuration(1.0);
        builder.SetTransitionDuration(0.5);
        builder.SetUseTransitions(true);
        builder.SetTransitions({{"Cross Fade", kCrossFadeEffect, -1, true}});
        builder.SetSoundMode(3);
        builder.SetMixLevel(0.5);
    }

    // The colour (red, green, blue) in the middle of the frame shown at seconds.
    static std::array<int, 3> ColourAt(const std::string& movie, double seconds)
    {
        const std::string pixels =
            testsupport::RunTool("ffmpeg", {"-v", "error", "-i", QString::fromStdString(movie),
                                            "-ss", QString::number(seconds), "-frames:v", "1", "-f",
                                            "rawvideo", "-pix_fmt", "rgb24", "-"});
        if (pixels.size() != 160u * 120u * 3u) return {-1, -1, -1};
        const size_t at = (60u * 160u + 80u) * 3u;
        return {uint8_t(pixels[at]), uint8_t(pixels[at + 1]), uint8_t(pixels[at + 2])};
    }

    // The loudness (root mean square, full scale 1) of the movie's sound, mixed to one
    // channel, over 0.2 s from seconds.
    static double LevelAt(const std::string& movie, double seconds)
    {
        const std::string samples =
            testsupport::RunTool("ffmpeg", {"-v", "error", "-i", QString::fromStdString(movie),
                                            "-ss", QString::number(seconds), "-t", "0.2", "-vn",
                                            "-ac", "1", "-f", "s16le", "-"});
        if (samples.size() < 2) return -1;
        double sum = 0;
        const size_t count = samples.size() / 2;
        for (size_t i = 0; i < count; ++i) {
            const int16_t value =
                int16_t(uint8_t(samples[2 * i]) | (uint8_t(samples[2 * i + 1]) << 8));
            sum += double(value) * value;
        }
        return std::sqrt(sum / double(count)) / 32768.0;
    }
};

}  // namespace

TEST_F(MediaBuilderMovie, PicturesClipAndMusicMakeTheMovieAsSet)
{
    CMediaBuilder builder;
    Configure(builder);
    std::vector<int> progress;
    builder.SetProgressCallback(Record, &progress);
    MovieBuildRequest request;
    request.sources = {Path("red.png"), Path("green.mkv"), Path("not a picture.txt"),
                       Path("blue.jpg")};
    request.sounds = {Path("tune.wav")};
    request.output = Path("movie.avi");
    ASSERT_TRUE(builder.Build(request)) << builder.LastError();

    // red [0, 1.5], the clip [1, 3] coming in over 0.5 s, blue [2.5, 4]: 4 s.
    const QJsonObject probe =
        QJsonDocument::fromJson(
            QByteArray::fromStdString(testsupport::RunTool(
                "ffprobe", {"-v", "error", "-show_streams", "-show_format", "-of", "json",
                            QString::fromStdString(request.output)})))
            .object();
    EXPECT_EQ(probe["format"].toObject()["format_name"].toString(), "avi");
    EXPECT_NEAR(probe["format"].toObject()["duration"].toString().toDouble(), 4.0, 0.11);
    const QJsonArray streams = probe["streams"].toArray();
    ASSERT_EQ(streams.size(), 2);
    const QJsonObject video = streams[0].toObject(), audio = streams[1].toObject();
    EXPECT_EQ(video["codec_type"].toString(), "video");
    EXPECT_EQ(video["codec_name"].toString(), "rawvideo");
    EXPECT_EQ(video["width"].toInt(), 160);
    EXPECT_EQ(video["height"].toInt(), 120);
    EXPECT_EQ(video["avg_frame_rate"].toString(), "10/1");
    EXPECT_EQ(video["nb_frames"].toString(), "40");
    EXPECT_EQ(audio["codec_type"].toString(), "audio");
    EXPECT_EQ(audio["codec_name"].toString(), "pcm_s16le");
    EXPECT_EQ(audio["sample_rate"].toString(), "44100");
    EXPECT_EQ(audio["channels"].toInt(), 2);
    EXPECT_EQ(audio["nb_frames"].toString(), "176400");  // 4 s of samples

    struct Expected
    {
        double seconds;
        std::array<int, 3> rgb;
    };
    const Expected frames[] = {
        {0.0, {255, 0, 0}}, {0.9, {255, 0, 0}},   {1.2, {153, 102, 0}},
        {2.0, {0, 255, 0}}, {2.7, {0, 153, 102}}, {3.9, {0, 0, 255}},
    };
    for (const Expected& e : frames) {
        const std::array<int, 3> seen = ColourAt(request.output, e.seconds);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(seen[size_t(c)], e.rgb[size_t(c)], 8)
                << "at " << e.seconds << " s, channel " << c;
    }

    // Sound mode 3 at mix 0.5: the music alone at full level, then, while the clip plays, its
    // tone and the music each at half level (two tones of the same strength: 1/sqrt(2) of it).
    const double music = LevelAt(request.output, 0.3);
    EXPECT_GT(music, 0.05);
    EXPECT_NEAR(LevelAt(request.output, 1.9) / music, std::sqrt(0.5), 0.06);

    // Preparing the three items, then -1 once before rendering and the render to 100.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(std::count(progress.begin(), progress.end(), -1), 1);
    EXPECT_EQ(progress.back(), 100);
    EXPECT_TRUE(
        std::is_sorted(std::find(progress.begin(), progress.end(), -1) + 1, progress.end()));
}

TEST_F(MediaBuilderMovie, StoppedBuildLeavesNothingAndAnExistingMovieIsReplacedOnlyAfterSuccess)
{
    const std::string output = Path("kept.avi");
    {
        std::ofstream(output) << "old movie";
    }
    CMediaBuilder builder;
    Configure(builder);
    std::vector<int> progress;
    builder.SetProgressCallback(Stop, &progress);
    MovieBuildRequest request;
    request.sources = {Path("red.png"), Path("blue.jpg")};
    request.output = output;
    EXPECT_FALSE(builder.Build(request));
    EXPECT_TRUE(builder.LastError().empty()) << builder.LastError();
    EXPECT_GE(progress.back(), 50);  // stopped while rendering
    std::stringstream kept;
    kept << std::ifstream(output).rdbuf();
    EXPECT_EQ(kept.str(), "old movie");
    EXPECT_FALSE(std::filesystem::exists(Path("kept_tmp.avi")));

    // Stopped without a movie there before: the partial movie is deleted.
    progress.clear();
    request.output = Path("stopped.avi");
    EXPECT_FALSE(builder.Build(request));
    EXPECT_FALSE(std::filesystem::exists(request.output));

    // Killed while it writes, over the old movie or under a new name: the old movie byte for
    // byte, no movie under the new name, and no file of the build's that a user would see.
    const auto visible = [&] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Path("")))
            if (entry.path().filename().string()[0] != '.')
                names.insert(entry.path().filename().string());
        return names;
    };
    const std::set<std::string> before = visible();
    for (const std::string& target : {output, Path("killed.avi")}) {
        request.output = target;
        EXPECT_TRUE(testsupport::KilledWhileWriting(
            [&] {
                CMediaBuilder killed;
                Configure(killed);
                (void)killed.Build(request);
            },
            100000))
            << target;
    }
    EXPECT_EQ(testsupport::ReadWholeFile(output), "old movie");
    EXPECT_EQ(visible(), before);

    request.output = output;
    CMediaBuilder second;
    Configure(second);
    ASSERT_TRUE(second.Build(request)) << second.LastError();
    EXPECT_EQ(testsupport::ProbeMovie(output, "v", "stream=codec_name"), "rawvideo");
    EXPECT_GT(std::filesystem::file_size(output), 160u * 120u * 3u * 20u);
    EXPECT_FALSE(std::filesystem::exists(Path("kept_tmp.avi")));
}

// Pictures, clips and the movie itself under names that are not UTF-8 (Latin-1) are read and
// written by their bytes.
TEST_F(MediaBuilderMovie, NamesThatAreNotUtf8AreKeptByteForByte)
{
    // Made from the folder's bytes: a name through Qt would lose them.
    const std::string folder = s_dir->path().toStdString();
    const std::string picture = folder + "/caf\xe9.png", clip = folder + "/cl\xefp.mkv";
    std::filesystem::copy_file(Path("red.png"), picture,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(Path("green.mkv"), clip,
                               std::filesystem::copy_options::overwrite_existing);
    CMediaBuilder builder;
    Configure(builder);
    MovieBuildRequest request;
    request.sources = {picture, clip};
    request.output = folder + "/f\xeete.avi";
    ASSERT_TRUE(builder.Build(request)) << builder.LastError();
    // The tools are given a name they can take.
    const std::string movie = Path("latin1.avi");
    std::filesystem::rename(request.output, movie);
    // The picture [0, 1.5], the clip [1, 3] coming in over 0.5 s: 3 s.
    const std::array<int, 3> red = ColourAt(movie, 0.2), green = ColourAt(movie, 2.5);
    EXPECT_GT(red[0], 247);
    EXPECT_LT(red[1], 8);
    EXPECT_LT(green[0], 8);
    EXPECT_GT(green[1], 247);
    for (const std::string& made : {picture, clip}) std::filesystem::remove(made);
}

TEST_F(MediaBuilderMovie, SettingsAreForcedByTheBuildAsItsModeAsks)
{
    const testsupport::EnglishTexts english;  // failures are told in the program's texts
    // Every transition disabled: the movie has none and the builder says so afterwards; music
    // of length 0 is passed over, never waited on; sound mode 2 uses the movies at full level.
    CMediaBuilder builder;
    Configure(builder);
    builder.SetTransitions({{"Cross Fade", kCrossFadeEffect, -1, false}});
    builder.SetSoundMode(2);
    MovieBuildRequest request;
    request.sources = {Path("red.png"), Path("blue.jpg")};
    request.sounds = {Path("empty.wav"), Path("tune.wav")};
    request.output = Path("plain.avi");
    ASSERT_TRUE(builder.Build(request)) << builder.LastError();
    EXPECT_FALSE(builder.UseTransitions());
    EXPECT_EQ(builder.MixLevel(), 1.0);
    EXPECT_NEAR(ColourAt(request.output, 1.0)[2], 255, 8);

    // A conversion keeps the movie's own rate, switches transitions off and uses its sound.
    CMediaBuilder convert;
    Configure(convert);
    convert.SetFrameRate(25);
    request.sources = {Path("green.mkv")};
    request.sounds = {Path("tune.wav")};
    request.convert = true;
    request.videoCodec = "mjpeg";
    request.output = Path("converted.avi");
    ASSERT_TRUE(convert.Build(request)) << convert.LastError();
    EXPECT_FALSE(convert.UseTransitions());
    EXPECT_EQ(convert.SoundMode(), 1);
    const std::string streams = testsupport::RunTool(
        "ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,avg_frame_rate", "-of",
                    "csv=p=0", QString::fromStdString(request.output)});
    EXPECT_EQ(streams, "mjpeg,10/1\npcm_s16le,0/0\n");

    // A folder that cannot be written and a missing encoder are clear failures that leave
    // nothing behind.
    request.videoCodec.clear();
    request.output = Path("no such folder/movie.avi");
    CMediaBuilder unwritable;
    EXPECT_FALSE(unwritable.Build(request));
    EXPECT_NE(unwritable.LastError().find("No such file or directory"), std::string::npos)
        << unwritable.LastError();

    request.videoCodec = "no-such-encoder";
    request.output = Path("failed.avi");
    CMediaBuilder failing;
    EXPECT_FALSE(failing.Build(request));
    EXPECT_NE(failing.LastError().find("no-such-encoder"), std::string::npos)
        << failing.LastError();
    EXPECT_FALSE(std::filesystem::exists(request.output));
}

TEST_F(MediaBuilderMovie, RotationTurnsPicturesAndMovieFramesAlike)
{
    // Red on the left, blue on the right; a quarter turn clockwise puts red on top.
    for (const char* source : {"halves.png", "halves.mkv"}) {
        SCOPED_TRACE(source);
        CMediaBuilder builder;
        Configure(builder);
        builder.SetUseTransitions(false);
        builder.SetSoundMode(0);
        builder.SetRotation(QV_ROTATE_90);
        MovieBuildRequest request;
        request.sources = {Path(source)};
        request.output = Path("turned.avi");
        ASSERT_TRUE(builder.Build(request)) << builder.LastError();
        const auto pixel = [&](int x, int y) {
            const std::string frame = testsupport::RunTool(
                "ffmpeg", {"-v", "error", "-i", QString::fromStdString(request.output), "-frames:v",
                           "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
            if (frame.size() != 160u * 120u * 3u) return std::array<int, 3>{-1, -1, -1};
            const size_t at = (size_t(y) * 160u + size_t(x)) * 3u;
            return std::array<int, 3>{uint8_t(frame[at]), uint8_t(frame[at + 1]),
                                      uint8_t(frame[at + 2])};
        };
        // The turned picture stands upright in the middle of the frame (the picture at its own
        // size of 40 x 80, the movie enlarged to 60 x 120): black beside it.
        const struct
        {
            int x, y;
            std::array<int, 3> rgb;
        } expected[] = {{80, 30, {255, 0, 0}}, {80, 90, {0, 0, 255}}, {20, 60, {0, 0, 0}}};
        for (const auto& e : expected)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(pixel(e.x, e.y)[size_t(c)], e.rgb[size_t(c)], 8) << e.x << "," << e.y;
    }
}

TEST_F(MediaBuilderMovie, WipeUncoversTheNextPictureByItsPattern)
{
    // Wipe 1 sweeps from left to right: halfway through, the new picture fills the left half.
    CMediaBuilder builder;
    Configure(builder);
    builder.SetSoundMode(0);
    builder.SetTransitions({{"Wipe 1", kSmpteWipeEffect, 1, true}});
    MovieBuildRequest request;
    request.sources = {Path("red.png"), Path("blue.jpg")};
    request.output = Path("wiped.avi");
    ASSERT_TRUE(builder.Build(request)) << builder.LastError();
    const std::string frame = testsupport::RunTool(
        "ffmpeg", {"-v", "error", "-i", QString::fromStdString(request.output), "-ss", "1.25",
                   "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    ASSERT_EQ(frame.size(), 160u * 120u * 3u);
    const auto at = [&](int x) { return (size_t(60) * 160u + size_t(x)) * 3u; };
    EXPECT_GT(uint8_t(frame[at(20) + 2]), 240);  // blue on the left
    EXPECT_LT(uint8_t(frame[at(20)]), 16);
    EXPECT_GT(uint8_t(frame[at(140)]), 240);  // red on the right
    EXPECT_LT(uint8_t(frame[at(140) + 2]), 16);
}
