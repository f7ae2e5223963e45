// MPEG-1 encoding of a 60-second uncompressed AVI (320 x 240 at 15 frames a second with 16-bit
// stereo sound at 44.1 kHz, as the movie builder writes it) by EncodeMpeg1, against the ffmpeg
// program writing the same system stream (-c:v mpeg1video -c:a mp2, the same rates and bit
// rates) in the same run. Goal: at most 1.5 times the reference's time.
//
//   Mpeg1EncodeBench   (the clip is made once and kept in bench-cache/ beside the build's bin)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QProcess>
#include <QStringList>

#include "bench/BenchGoal.h"
#include "main/media/Mpeg1Encoder.h"
#include "platform/Paths.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kGoal = 1.5;

bool RunFfmpeg(const QStringList& arguments)
{
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-hide_banner", "-loglevel", "error", "-y"} + arguments);
    return ffmpeg.waitForFinished(-1) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

std::string CachedClip()
{
    const std::string folder = platform::ProgramFolder() + "/../bench-cache";
    const std::string clip = folder + "/mpeg1-source-60s.avi";
    if (std::filesystem::exists(clip)) return clip;
    std::filesystem::create_directories(folder);
    std::printf("making the 60-second source clip ...\n");
    if (!RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=15:duration=60", "-f", "lavfi",
                    "-i", "sine=frequency=440:sample_rate=44100:duration=60", "-ac", "2", "-c:v",
                    "rawvideo", "-pix_fmt", "bgr24", "-c:a", "pcm_s16le",
                    QString::fromStdString(clip)}))
        return {};
    return clip;
}

// The length ffprobe reads of a movie, in seconds; 0 when it reads none.
double ProbedSeconds(const std::string& movie)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of",
                            "default=noprint_wrappers=1:nokey=1", QString::fromStdString(movie)});
    if (!probe.waitForFinished(-1)) return 0;
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble();
}

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main()
{
    bench::Goals goals;
    const std::string clip = CachedClip();
    if (clip.empty()) {
        std::fprintf(stderr, "ffmpeg could not make the source clip\n");
        return 1;
    }
    const std::string folder = std::filesystem::temp_directory_path() / "lumbra-mpeg1-bench";
    std::filesystem::create_directories(folder);
    const std::string ours = folder + "/ours.mpg";
    const std::string theirs = folder + "/ffmpeg.mpg";

    for (int run = 1; run <= 2; ++run) {
        Clock::time_point start = Clock::now();
        try {
            (void)EncodeMpeg1(clip, ours, true, nullptr, nullptr);
        } catch (int code) {
            std::fprintf(stderr, "EncodeMpeg1 failed with code %d\n", code);
            return 1;
        }
        const double ourTime = Seconds(start);
        // The figure counts only for a whole movie.
        const double length = ProbedSeconds(ours);
        goals.Check(length > 59 && length < 61,
                    "a 60-second movie (read " + std::to_string(length) + " s)");

        // The same stream: 15 frames a second written as 30, 958 kbit/s video, 128 kbit/s
        // layer II sound, no B pictures, in an MPEG-1 system stream.
        start = Clock::now();
        if (!RunFfmpeg({"-i",
                        QString::fromStdString(clip),
                        "-r",
                        "30",
                        "-c:v",
                        "mpeg1video",
                        "-b:v",
                        "958464",
                        "-bf",
                        "0",
                        "-g",
                        "15",
                        "-c:a",
                        "mp2",
                        "-b:a",
                        "128k",
                        "-ar",
                        "44100",
                        "-f",
                        "mpeg",
                        QString::fromStdString(theirs)})) {
            std::fprintf(stderr, "ffmpeg failed\n");
            return 1;
        }
        const double theirTime = Seconds(start);
        std::printf("run %d: EncodeMpeg1 %.2f s, ffmpeg %.2f s, ratio %.2f (goal %.1f)\n", run,
                    ourTime, theirTime, ourTime / theirTime, kGoal);
        goals.Check(ourTime <= kGoal * theirTime, "MPEG-1 encode run " + std::to_string(run));
    }
    std::filesystem::remove_all(folder);
    return goals.ExitStatus();
}
