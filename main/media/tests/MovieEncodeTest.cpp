// The MPEG-1 encoder, the QuickTime-format export and the rules of the video build settings,
// checked on clips that ffmpeg makes and read back with ffprobe.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/QvApp.h"
#include "main/media/MovieBuildProcedure.h"
#include "main/media/Mpeg1Encoder.h"
#include "main/media/QuickTimeExport.h"
#include "main/media/VideoOptions.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Fixtures.h"
#include "testsupport/KilledWriter.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/SampleClips.h"
#include "testsupport/MovieProbe.h"
#include "testsupport/ToolOutput.h"

namespace {

using testsupport::MakeClipWithFfmpeg;

// An uncompressed AVI as the movie builder writes it: test pattern at the rate, and a tone of
// the sample rate and bits when rate > 0.
std::vector<std::string> AviInput(int width, int height, double fps, double seconds, int sampleRate,
                                  int bits = 16)
{
    // QString::number writes a rate or length in its shortest form, 15 as "15" and 0.2 as "0.2",
    // where std::to_string would pad it to six decimals.
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "testsrc=size=" + std::to_string(width) + "x" +
                                         std::to_string(height) +
                                         ":rate=" + QString::number(fps).toStdString() +
                                         ":duration=" + QString::number(seconds).toStdString()};
    // A sample rate of 0 adds no second input, so the clip has no sound stream at all rather than
    // a silent one. A bit depth other than 8 or 24 gets 16-bit samples.
    if (sampleRate > 0)
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=" + std::to_string(sampleRate) +
                                     ":duration=" + QString::number(seconds).toStdString(),
                                 "-c:a",
                                 bits == 8    ? "pcm_u8"
                                 : bits == 24 ? "pcm_s24le"
                                              : "pcm_s16le"});
    // ffmpeg applies an option to the next file named after it, so the output's codec and pixel
    // format must come after the last -i. Placed earlier they would be taken as options of the
    // tone's input.
    args.insert(args.end(), {"-c:v", "rawvideo", "-pix_fmt", "bgr24"});
    return args;
}

// The suite passes itself to its base template, so the static members that template declares
// belong to this suite alone and are not shared with another suite built on it.
class MovieEncodeTest : public testsupport::SampleClipSuite<MovieEncodeTest>
{
protected:
    // Runs once for the whole suite, so the tests share these clips and must write their results
    // under other names.
    static void SetUpTestSuite()
    {
        MakeFolder();
        // Without ffmpeg the folder exists but s_made is not assigned here.
        if (!testsupport::HasTool("ffmpeg")) return;
        // The chain stops at the first clip that fails, so s_made is true when all of them exist.
        // The lengths fix the frame counts tested below: 2 seconds at 15 a second are 30 frames.
        // The 20 fps, 48 kHz, 24-bit, 4096-wide and sound-only clips are there to be refused.
        s_made = Make("sound15.avi", AviInput(320, 240, 15, 2, 44100)) &&
                 Make("silent15.avi", AviInput(160, 120, 15, 2, 0)) &&
                 Make("silent20.avi", AviInput(160, 120, 20, 1, 0)) &&
                 Make("sound48k.avi", AviInput(160, 120, 25, 1, 48000)) &&
                 Make("sound24bit.avi", AviInput(160, 120, 25, 1, 44100, 24)) &&
                 Make("wide.avi", AviInput(4096, 16, 25, 0.2, 0)) &&
                 Make("tone.wav", {"-f", "lavfi", "-i", "sine=duration=1"});
    }

    void SetUp() override
    {
        SampleClipSuite::SetUp();
        REQUIRE_TOOL("ffprobe");
        // A fatal failure in SetUp keeps the test body from running, so no test reaches an encoder
        // whose module did not load.
        ASSERT_NE(movieencode::LoadModule(), nullptr);
    }

    // Turns the int that EncodeMpeg1 throws into a return value, so that a refusal can be compared
    // with a code. 0 means that nothing was thrown; the function's own result is dropped. An
    // exception of another type passes through to the test framework.
    static int Throws(const std::string& input, const std::string& output, bool withAudio,
                      movieencode::ProgressFunction progress = nullptr)
    {
        try {
            (void)EncodeMpeg1(input, output, withAudio, progress, nullptr);
        } catch (int code) {
            return code;
        }
        return 0;
    }
};

// 15 frames a second is not a rate of MPEG-1, so the encoder repeats each picture and marks the
// stream as 30. Length and speed stay those of the source.
TEST_F(MovieEncodeTest, Mpeg1WithSoundIsOneSystemStreamAtTheDoubledRate)
{
    const std::string output = Path("with-sound.mpg");
    std::vector<int> seen;
    // The lambda captures nothing, which lets it convert to a plain function pointer; the list
    // reaches it through the user pointer instead. Returning 1 lets the encoder go on, and 0 stops
    // it.
    const auto progress = [](int percent, void* user) {
        static_cast<std::vector<int>*>(user)->push_back(percent);
        return 1;
    };
    ASSERT_EQ(EncodeMpeg1(Path("sound15.avi"), output, true, progress, &seen), 0);
    EXPECT_EQ(testsupport::ProbeMovie(output, "", "format=format_name"), "mpeg");
    EXPECT_EQ(testsupport::ProbeMovie(output, "v", "stream=codec_name"), "mpeg1video");
    EXPECT_EQ(testsupport::ProbeMovie(output, "a", "stream=codec_name"), "mp2");
    EXPECT_EQ(testsupport::ProbeMovie(output, "a", "stream=sample_rate"), "44100");
    EXPECT_EQ(testsupport::ProbeMovie(output, "v", "stream=width"), "320");
    EXPECT_EQ(testsupport::ProbeMovie(output, "v", "stream=r_frame_rate"), "30/1");
    // 15 frames a second are written twice each: 30 input frames give 60.
    EXPECT_EQ(testsupport::CountMovieFrames(output), 60);
    // 60 frames at 30 a second last 2 seconds. The margin is there because the sound ends on a
    // whole MP2 frame of 1152 samples, about 26 ms at 44100 Hz, and not exactly with the last
    // picture.
    EXPECT_NEAR(std::stod(testsupport::ProbeMovie(output, "", "format=duration")), 2.0, 0.15);
    // The side streams are gone; both passes reported up to 100.
    EXPECT_FALSE(FileExists(Path("with-sound.m1v")));
    EXPECT_FALSE(FileExists(Path("with-sound.mp2")));
    // Must be fatal: back() on an empty vector is undefined.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    EXPECT_NE(testsupport::ReadWholeFile(output).find("encoded by dravelux"), std::string::npos);
}

// Without sound there is no system stream to build, so the video stream itself is the result. Its
// name gets .m1v in place of an extension, as with-sound.mpg gave with-sound.m1v, or added when
// there is none, as here.
TEST_F(MovieEncodeTest, Mpeg1WithoutSoundLeavesOnlyTheVideoStream)
{
    const std::string output = Path("no-ext");
    ASSERT_EQ(EncodeMpeg1(Path("silent15.avi"), output, false, nullptr, nullptr), 0);
    // Neither the bare name nor an .mpg may appear, so a caller has to look for the .m1v name.
    EXPECT_FALSE(FileExists(output));
    EXPECT_FALSE(FileExists(output + ".mpg"));
    ASSERT_TRUE(FileExists(output + ".m1v"));
    EXPECT_EQ(testsupport::ProbeMovie(output + ".m1v", "v", "stream=codec_name"), "mpeg1video");
    EXPECT_EQ(testsupport::CountMovieFrames(output + ".m1v"), 60);
}

// Each row breaks one rule, so the code that comes back shows which check refused the input. The
// same silent clip that encodes well without sound is refused once sound is asked for.
TEST_F(MovieEncodeTest, Mpeg1RefusesInputsByCode)
{
    struct Case
    {
        const char* input;
        bool withAudio;
        int code;
    };
    // 48000 Hz fails on the rate, and the 24-bit clip on its sample size, as its 44100 Hz is
    // accepted elsewhere. 4096 pixels is one more than the 12-bit width field of an MPEG-1
    // sequence header can hold. No clip is made under the name missing.avi.
    const Case cases[] = {
        {"silent20.avi", false, movieencode::kMpeg1BadFrameRate},
        {"silent15.avi", true, movieencode::kMpeg1NoAudio},
        {"sound48k.avi", true, movieencode::kMpeg1BadAudio},
        {"sound24bit.avi", true, movieencode::kMpeg1BadAudio},
        {"wide.avi", false, movieencode::kMpeg1TooLarge},
        {"tone.wav", false, movieencode::kMpeg1NoVideo},
        {"missing.avi", false, movieencode::kMpeg1CannotOpen},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Throws(Path(c.input), Path("refused.mpg"), c.withAudio), c.code) << c.input;
}

TEST_F(MovieEncodeTest, Mpeg1StopsWhenProgressSaysSoAndLeavesTheStreamForTheCaller)
{
    const auto stop = [](int, void*) { return 0; };
    EXPECT_EQ(Throws(Path("silent15.avi"), Path("stopped.mpg"), false, stop),
              movieencode::kMpeg1Stopped);
    // A stopped encoder does not clean up after itself: the partial video stream stays, and
    // removing it is the caller's task.
    EXPECT_TRUE(FileExists(Path("stopped.m1v")));
}

TEST_F(MovieEncodeTest, QuickTimeExportFollowsTheSourceOrTheChosenRate)
{
    CQuickTimeCompress compress;
    ASSERT_TRUE(compress.IsReady());
    // Rate 0: every source frame once.
    const std::string same = Path("same.mov");
    ASSERT_TRUE(compress.Export(Path("sound15.avi"), same)) << compress.LastError();
    // ffprobe names the whole family of formats that its reader handles, so this text would be the
    // same for an MP4 file.
    EXPECT_EQ(testsupport::ProbeMovie(same, "", "format=format_name"), "mov,mp4,m4a,3gp,3g2,mj2");
    EXPECT_EQ(testsupport::CountMovieFrames(same), 30);
    EXPECT_EQ(testsupport::ProbeMovie(same, "v", "stream=codec_name"), "mpeg4");
    EXPECT_EQ(testsupport::ProbeMovie(same, "a", "stream=codec_name"), "aac");

    // 2 seconds at 10 chosen frames a second give 20 frames; no sound, one track.
    compress.Settings().frameRate = 10;
    const std::string chosen = Path("chosen.mov");
    ASSERT_TRUE(compress.Export(Path("silent15.avi"), chosen)) << compress.LastError();
    EXPECT_EQ(testsupport::CountMovieFrames(chosen), 20);
    EXPECT_EQ(testsupport::ProbeMovie(chosen, "", "format=nb_streams"), "1");
}

// Three ways to fail: no pictures in the source, a stop from the progress function, and
// compressors already closed. The first two also check that no file stays behind.
TEST_F(MovieEncodeTest, QuickTimeExportFailsWithoutOutputWhenNoVideoOrStopped)
{
    CQuickTimeCompress compress;
    EXPECT_FALSE(compress.Export(Path("tone.wav"), Path("none.mov")));
    EXPECT_FALSE(FileExists(Path("none.mov")));

    // Stopped at the sound's first report (after the pictures' pass).
    int calls = 0;
    // The count goes up on each call because it is the left operand of the &&. The first three
    // calls pass even at 0 percent, which lets the pictures' pass begin; after that a report of 0
    // means that a new pass has started, and that one is stopped.
    compress.SetProgressFunction(
        [](int percent, void* user) {
            int& count = *static_cast<int*>(user);
            return (++count > 3 && percent == 0) ? 0 : 1;
        },
        &calls);
    EXPECT_FALSE(compress.Export(Path("sound15.avi"), Path("stopped.mov")));
    EXPECT_FALSE(FileExists(Path("stopped.mov")));

    // The stopping function has to go first. Its count is already above 3, so the next report of 0
    // would stop this export too, and the failure would not show that closing the compressors
    // caused it.
    compress.SetProgressFunction(nullptr, nullptr);
    compress.CloseCompressors();
    EXPECT_FALSE(compress.Export(Path("sound15.avi"), Path("closed.mov")));
}

TEST_F(MovieEncodeTest, QuickTimeDataRateLeavesTheSoundItsShare)
{
    // 40000 bytes a second for the movie, 16000 of them the sound's (128 kbit/s): the pictures
    // get 24000 bytes (192 kbit/s), not 40000 less the sample rate.
    CQuickTimeCompress compress;
    // The setting is in bytes a second, while ffprobe reports bits a second, hence the factor of 8
    // between this number and the limits below.
    compress.Settings().dataRate = 40000;
    const std::string output = Path("rated.mov");
    ASSERT_TRUE(compress.Export(Path("sound15.avi"), output)) << compress.LastError();
    const double rate = std::stod(testsupport::ProbeMovie(output, "v", "stream=bit_rate"));
    // Less the sample rate would leave nothing (a floor of 8 kbit/s); nothing taken off would
    // give 320 kbit/s.
    EXPECT_GT(rate, 120000);
    EXPECT_LT(rate, 260000);
}

// A build's windows that see nothing; cancel makes it stop once the conversion begins.
class SilentBuildReport final : public IMovieBuildReport
{
public:
    explicit SilentBuildReport(bool cancel) : m_cancel(cancel) {}
    void BuildPosition(int) override {}
    void RenderingBegins() override {}
    void ConversionBegins() override { m_converting = true; }
    void ConvertPosition(int) override {}
    void SecondPass() override {}
    void DisableCancel() override {}
    // Cancelling waits for ConversionBegins, so rendering runs to its end and the stop falls into
    // the encoder's part. m_converting is not reset, so each build needs a report of its own.
    bool IsCancelled() override { return m_cancel && m_converting; }

private:
    bool m_cancel;
    bool m_converting = false;
};

// A movie already under the chosen name stays as it was when the build is cancelled or the disk
// fills up, and only a finished conversion replaces it; nothing else of the build's is left
// either way.
TEST_F(MovieEncodeTest, ConversionReplacesAMovieOfTheChosenNameOnlyWhenWhole)
{
    const testsupport::EnglishTexts english;  // the failure's reason is a text of the program
    const std::string folder = Path("replace");
    // A folder of its own lets the test compare the complete list of files; in the suite's folder
    // the clips would be listed too.
    ASSERT_TRUE(CreateFolderTree(folder));
    // Lists the folder anew at each call. directory_iterator gives no fixed order, so the names
    // are sorted before they are compared.
    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    for (const int type : {videooptions::kMpeg1, videooptions::kQuickTime}) {
        const bool mpeg = type == videooptions::kMpeg1;
        const std::string name = mpeg ? "movie.mpg" : "movie.mov";
        SCOPED_TRACE(name);
        MovieBuildPlan plan;
        plan.fileType = type;
        plan.files = {Path("silent15.avi")};
        plan.output = folder + "/" + name;
        plan.width = 160;
        plan.height = 120;
        plan.fps = 15;
        plan.useTransitions = false;
        // The unnamed stream is destroyed at the end of this statement, so the text is written and
        // the file closed before the build starts.
        std::ofstream(plan.output) << "old movie";

        SilentBuildReport cancelling(true);
        std::string error;
        std::vector<std::string> leftOut;
        EXPECT_EQ(RunMovieBuild(plan, cancelling, error, leftOut), MovieBuildResult::kCancelled);
        EXPECT_EQ(testsupport::ReadWholeFile(plan.output), "old movie");
        // One name and no other: a temporary file left beside the movie would show up here, even
        // when the old movie itself is untouched.
        EXPECT_EQ(names(), std::vector<std::string>{name});

        {
            // A disk that fills up while the movie is made: a failure with its reason.
            testsupport::FileSizeLimit full(20000);
            SilentBuildReport going(false);
            EXPECT_EQ(RunMovieBuild(plan, going, error, leftOut), MovieBuildResult::kFailed);
        }
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(testsupport::ReadWholeFile(plan.output), "old movie");
        EXPECT_EQ(names(), std::vector<std::string>{name});

        // A build killed while it writes leaves the old movie and no file of its own beside
        // it (its intermediate movie and the encoder's streams are made elsewhere).
        EXPECT_TRUE(testsupport::KilledWhileWriting(
            [&] {
                // A report and an error text of its own keep this run apart from the finishing
                // build, whose message prints error.
                SilentBuildReport going(false);
                std::string ignored;
                (void)RunMovieBuild(plan, going, ignored, leftOut);
            },
            20000));
        EXPECT_EQ(testsupport::ReadWholeFile(plan.output), "old movie");
        EXPECT_EQ(names(), std::vector<std::string>{name});

        SilentBuildReport finishing(false);
        ASSERT_EQ(RunMovieBuild(plan, finishing, error, leftOut), MovieBuildResult::kDone) << error;
        EXPECT_EQ(testsupport::ProbeMovie(plan.output, "v", "stream=codec_name"),
                  mpeg ? "mpeg1video" : "mpeg4");
        EXPECT_EQ(names(), std::vector<std::string>{name});
        // The next type uses the same folder. A movie.mpg left here would be listed beside
        // movie.mov, and the comparisons with a single name would fail.
        std::filesystem::remove(plan.output);
    }
}

TEST_F(MovieEncodeTest, ConvertedBuildsGoThroughACompressedMovie)
{
    // Six seconds of pictures at 320 x 240 would take 20 MB uncompressed on their way to the
    // MPEG-1 or QuickTime-format encoder; under a 4 MB limit only a compressed way gets there.
    std::vector<std::string> pictures;
    // QColor::name() gives "#ff0000" for red; without the # the files are ff0000.png and
    // 0000ff.png.
    for (const QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(colour);
        pictures.push_back(Path(colour.name().mid(1).toStdString() + ".png"));
        ASSERT_TRUE(picture.save(QString::fromStdString(pictures.back())));
    }
    for (const int type : {videooptions::kMpeg1, videooptions::kQuickTime}) {
        MovieBuildPlan plan;
        plan.fileType = type;
        plan.files = pictures;
        plan.output = Path(type == videooptions::kMpeg1 ? "limited.mpg" : "limited.mov");
        plan.width = 320;
        plan.height = 240;
        plan.fps = 15;
        plan.soundMode = 0;
        SCOPED_TRACE(plan.output);
        SilentBuildReport going(false);
        std::string error;
        std::vector<std::string> leftOut;
        {
            // One uncompressed frame takes 320 * 240 * 3 = 230400 bytes, so 4 MB would hold about
            // 18 of the 90 frames that six seconds at 15 a second need. The inner block ends the
            // limit before the result is probed.
            testsupport::FileSizeLimit limit(4 * 1024 * 1024);
            ASSERT_EQ(RunMovieBuild(plan, going, error, leftOut), MovieBuildResult::kDone) << error;
        }
        // Two pictures of three seconds make 6 seconds. The bound of 5 leaves room for rounding,
        // yet a movie holding just one of them, 3 seconds long, fails.
        EXPECT_TRUE(leftOut.empty());
        // Both pictures are in it, each for its three seconds.
        EXPECT_GT(
            QString::fromStdString(testsupport::ProbeMovie(plan.output, "", "format=duration"))
                .toDouble(),
            5.0);
        std::filesystem::remove(plan.output);
    }
}

TEST(QuickTimeSettings, BlobsCarryTheSettingsAndEmptyOnesChangeNothing)
{
    movieencode::MovSettings settings;
    settings.quality = 40;
    settings.frameRate = 12.5;
    settings.dataRate = 90000;
    // The codec names are fixed char arrays; snprintf keeps within their size and ends them with a
    // zero.
    std::snprintf(settings.videoCodec, sizeof(settings.videoCodec), "mjpeg");
    std::snprintf(settings.audioCodec, sizeof(settings.audioCodec), "pcm_s16le");
    settings.sampleRate = 22050;
    movieencode::MovSettings read;
    // The video and sound settings travel in separate blobs, applied one after the other to the
    // same object. The second must leave standing what the first has set, which the checks on the
    // video fields show.
    CQuickTimeCompress::ApplyBlob(CQuickTimeCompress::VideoBlob(settings), read);
    CQuickTimeCompress::ApplyBlob(CQuickTimeCompress::SoundBlob(settings), read);
    EXPECT_STREQ(read.videoCodec, "mjpeg");
    EXPECT_STREQ(read.audioCodec, "pcm_s16le");
    EXPECT_EQ(read.quality, 40);
    EXPECT_DOUBLE_EQ(read.frameRate, 12.5);
    EXPECT_EQ(read.dataRate, 90000);
    EXPECT_EQ(read.sampleRate, 22050);

    movieencode::MovSettings untouched;
    CQuickTimeCompress::ApplyBlob("", untouched);
    // A blob is lines of key=value. Each of these values is refused by itself and its field keeps
    // what it had: 500 for the quality, 9 for the channels, and a rate that is not a number.
    CQuickTimeCompress::ApplyBlob("quality=500\nchannels=9\nrate=x\n", untouched);
    // Compared with a fresh object instead of a number, so the test still holds when the default
    // quality changes.
    EXPECT_EQ(untouched.quality, movieencode::MovSettings{}.quality);
    EXPECT_EQ(untouched.channels, 0);
    EXPECT_DOUBLE_EQ(untouched.frameRate, 0);
}

TEST(VideoBuildRules, FrameRatesOfMpeg1)
{
    struct Case
    {
        double fps;
        bool build;     // accepted by the dialog for an MPEG-1 build
        double stream;  // the stream's rate, 0 when refused by the encoder
        int repeat;
    };
    // A low rate is multiplied up to one of MPEG-1: 10 * 3 = 30, 12 * 2 = 24, 12.5 * 2 = 25. The
    // dialog's rule and the encoder's are separate: 29.976 is refused for a build, yet the encoder
    // takes it as 29.97. 20, 9.5 and 30.5 fail both.
    const Case cases[] = {
        {10, true, 30, 3},         {12, true, 24, 2},         {12.5, true, 25, 2},
        {15, true, 30, 2},         {23.976, true, 23.976, 1}, {24, true, 24, 1},
        {25, true, 25, 1},         {29.97, true, 29.97, 1},   {30, true, 30, 1},
        {29.976, false, 29.97, 1}, {20, false, 0, 0},         {9.5, false, 0, 0},
        {30.5, false, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsMpeg1BuildRate(c.fps), c.build) << c.fps;
        // Starting from zero matters for the refused rates, whose rows expect both values to be 0
        // afterwards.
        double stream = 0;
        int repeat = 0;
        EXPECT_EQ(Mpeg1RateFor(c.fps, stream, repeat), c.stream > 0) << c.fps;
        // The margin accepts the decimal 29.97 as well as the exact 30000/1001, which is about
        // 29.97003, and likewise for 23.976.
        EXPECT_NEAR(stream, c.stream, 0.001) << c.fps;
        EXPECT_EQ(repeat, c.repeat) << c.fps;
    }
    EXPECT_TRUE(IsFrameRateText("29.97"));
    // The whole text has to be a number; a leading number followed by other characters is not
    // enough.
    EXPECT_FALSE(IsFrameRateText("15 fps"));
    EXPECT_FALSE(IsFrameRateText(""));
}

TEST(VideoBuildRules, SoundModeFromTheDialogsState)
{
    struct Case
    {
        bool conversion;
        int soundType, soundMix, mode;
    };
    // A conversion with sound type 0 still gives mode 1, where a plain build gives 0. For type 2
    // the mix decides: 0 gives 2, 100 gives 4 and a value between gives 3. Type 5 with a mix of 25
    // gives the same mode as type 2 does.
    const Case cases[] = {{true, 0, 25, 1}, {false, 0, 25, 0},  {false, 1, 25, 1},
                          {false, 2, 0, 2}, {false, 2, 100, 4}, {false, 2, 25, 3},
                          {false, 5, 25, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(SoundModeFor(c.conversion, c.soundType, c.soundMix), c.mode)
            << c.soundType << " " << c.soundMix;
    // The level is the complement of the mix: 1 - 25 / 100 = 0.75.
    EXPECT_DOUBLE_EQ(MixLevelFor(25), 0.75);
}

class VideoSettingsTest : public ::testing::Test
{
protected:
    // The test framework builds a new fixture for each test, so each one starts with its own
    // application object and empty settings, and nothing saved by one test reaches the next.
    void SetUp() override { ASSERT_TRUE(testsupport::InitAppWithEmptySettings(m_app)); }
    CqvApp m_app;
};

TEST_F(VideoSettingsTest, FirstStartDefaults)
{
    // Constructed after SetUp, while nothing is saved, so the values checked below are the
    // built-in ones.
    CVideoOptions options;
    EXPECT_EQ(options.fileType, videooptions::kAvi);
    EXPECT_EQ(options.width, 320);
    EXPECT_EQ(options.height, 240);
    EXPECT_DOUBLE_EQ(options.fps, 15.0);
    EXPECT_DOUBLE_EQ(options.delay, 3.0);
    EXPECT_TRUE(options.useTransitions);
    EXPECT_DOUBLE_EQ(options.transitionDuration, 1.5);
    EXPECT_EQ(options.soundType, 1);
    EXPECT_EQ(options.soundMix, 25);
    EXPECT_TRUE(options.videoCodec.empty());
}

TEST_F(VideoSettingsTest, SoundListEndsAtTheFirstEmptyValue)
{
    SaveSoundList({"/a/1.mp3", "/a/2.mp3", "/a/3.mp3", "/a/4.mp3", "/a/5.mp3"});
    SaveSoundList({"/b/1.wav", "/b/2.wav", "/b/3.wav"});
    // Value 5 of the longer list stays behind the empty value 4 and is never read.
    EXPECT_EQ(LoadSoundList(), (std::vector<std::string>{"/b/1.wav", "/b/2.wav", "/b/3.wav"}));
    // Read straight from the store to show that the old value really is still there. It is the
    // empty value 4 that ends the list, so saving a shorter list must write that end mark.
    EXPECT_EQ(m_app.GetProfileStdString(videooptions::kSection, "Sound File 5", ""), "/a/5.mp3");
}

TEST_F(VideoSettingsTest, TransitionsRoundTripAndBadValuesGiveTheDefaults)
{
    std::vector<DirectShowTransition> list;
    ListDirectShowTransitions(list);
    // Fatal, because entries 0 and 2 are used by index below.
    ASSERT_GT(list.size(), 3u);
    for (DirectShowTransition& t : list) t.enabled = false;
    list[0].enabled = true;
    list[2].enabled = true;
    SaveTransitions(list);
    // Two enabled transitions save as 40 characters and none as an empty value, so the length
    // depends on what is enabled.
    EXPECT_EQ(LoadSavedTransitions().size(), 40u);

    std::vector<DirectShowTransition> read;
    ListDirectShowTransitions(read);
    // A second listing receives the saved value, so its flags come from the store and not from the
    // list that was saved. The check by index relies on both listings having the same order.
    ApplySavedTransitions(LoadSavedTransitions(), read);
    for (size_t i = 0; i < read.size(); ++i) EXPECT_EQ(read[i].enabled, i == 0 || i == 2) << i;

    // Nothing enabled stores an empty value; it, like a value of the wrong size, enables every
    // SMPTE wipe.
    for (DirectShowTransition& t : list) t.enabled = false;
    SaveTransitions(list);
    EXPECT_TRUE(LoadSavedTransitions().empty());
    for (const std::string& saved : {std::string(), std::string(21, 'x')}) {
        // read still carries flags from the step above, so the defaults have to overwrite every
        // flag, clearing the other effects as well as enabling the wipes.
        ApplySavedTransitions(saved, read);
        for (const DirectShowTransition& t : read)
            EXPECT_EQ(t.enabled, t.effect == kSmpteWipeEffect) << t.name;
    }
}

}  // namespace
