// A movie from 100 camera photographs (6000 x 4000 JPEGs) at 1280 x 720 and 15 frames a second,
// each shown alone for 3 s and joined by cross-fades of 1.5 s (448.5 s, 6728 frames), written as
// MPEG-4 video in an AVI by the media builder, against the ffmpeg program building the same
// slideshow (each picture scaled, padded and repeated by the loop filter, joined by xfade) in
// the same run. Goal: at most 1.2 times the reference's time.
//
//   MovieBuildBench   (LUMBRA_BENCH_MOVIE_COUNT=n for fewer pictures; they are made once and
//                      kept in bench-cache/photos-6000x4000-<n> beside the build's bin folder)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QProcess>
#include <QStringList>

#include "bench/BenchGoal.h"
#include "bench/BenchPhoto.h"
#include "bench/BenchPhotoFolder.h"
#include "main/media/MediaBuilder.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 1280, kHeight = 720;
constexpr double kRate = 15, kPicture = 3.0, kTransition = 1.5;
constexpr double kGoal = 1.2;

// The ffmpeg command line of the same slideshow: every picture decoded once, fitted into the
// frame on black, repeated for its time by the loop filter and joined to the one before by
// xfade at the same moments as the builder's timeline.
QStringList ReferenceArguments(const std::vector<std::string>& files, const std::string& output)
{
    QStringList args{"-hide_banner", "-loglevel", "error", "-y"};
    for (const std::string& file : files) args << "-i" << QString::fromStdString(file);
    QString graph;
    const int n = int(files.size());
    double length = 0;
    for (int i = 0; i < n; ++i) {
        double seconds = kPicture;
        if (i > 0) seconds += kTransition;
        if (i + 1 < n) seconds += kTransition;
        const int frames = int(seconds * kRate + 0.5);
        graph += QString(
                     "[%1:v]scale=%2:%3:force_original_aspect_ratio=decrease,"
                     "pad=%2:%3:(ow-iw)/2:(oh-ih)/2,setsar=1,format=yuv420p,"
                     "loop=loop=%4:size=1,setpts=N/%5/TB[p%1];")
                     .arg(i)
                     .arg(kWidth)
                     .arg(kHeight)
                     .arg(frames - 1)
                     .arg(kRate);
    }
    QString last = "[p0]";
    length = kPicture + (n > 1 ? kTransition : 0);
    for (int i = 1; i < n; ++i) {
        const QString out = QString("[x%1]").arg(i);
        graph += QString("%1[p%2]xfade=transition=fade:duration=%3:offset=%4%5;")
                     .arg(last)
                     .arg(i)
                     .arg(kTransition)
                     .arg(length - kTransition)
                     .arg(out);
        double seconds = kPicture + kTransition + (i + 1 < n ? kTransition : 0);
        length += seconds - kTransition;
        last = out;
    }
    graph.chop(1);
    if (n == 1) graph += ";[p0]null[x0]", last = "[x0]";
    args << "-filter_complex" << graph << "-map" << last << "-r" << QString::number(kRate) << "-c:v"
         << "mpeg4" << QString::fromStdString(output);
    return args;
}

// The number of video frames in movie, as ffprobe counts them.
std::string FrameCount(const std::string& movie)
{
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=nb_frames", "-of", "csv=p=0", QString::fromStdString(movie)});
    probe.waitForFinished(-1);
    return probe.readAllStandardOutput().trimmed().toStdString();
}

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

}  // namespace

int main(int, char** argv)
{
    const char* wanted = std::getenv("LUMBRA_BENCH_MOVIE_COUNT");
    const int count = wanted && *wanted ? std::atoi(wanted) : 100;
    if (count <= 0) return 2;
    const std::filesystem::path bin = std::filesystem::absolute(argv[0]).parent_path();
    const std::vector<std::string> files =
        bench::CachedPhotographs((bin.parent_path() / "bench-cache").string(), count);
    const std::filesystem::path out = std::filesystem::temp_directory_path();
    const std::string ours = (out / "lumbra-moviebench-ours.avi").string();
    const std::string theirs = (out / "lumbra-moviebench-ffmpeg.avi").string();
    bench::Goals goals;

    for (int run = 1; run <= 2; ++run) {
        std::filesystem::remove(ours);
        std::filesystem::remove(theirs);
        auto start = Clock::now();
        CMediaBuilder builder;
        builder.SetFrameSize(kWidth, kHeight);
        builder.SetFrameRate(kRate);
        builder.SetPictureDuration(kPicture);
        builder.SetTransitionDuration(kTransition);
        builder.SetUseTransitions(true);
        builder.SetTransitions({{"Cross Fade", kCrossFadeEffect, -1, true}});
        builder.SetSoundMode(0);
        MovieBuildRequest request;
        request.sources = files;
        request.output = ours;
        request.videoCodec = "mpeg4";
        if (!builder.Build(request)) {
            std::fprintf(stderr, "the builder failed: %s\n", builder.LastError().c_str());
            return 1;
        }
        const double builderSeconds = Seconds(start);

        start = Clock::now();
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
        ffmpeg.start("ffmpeg", ReferenceArguments(files, theirs));
        if (!ffmpeg.waitForFinished(-1) || ffmpeg.exitCode() != 0) {
            std::fprintf(stderr, "ffmpeg failed\n");
            return 1;
        }
        const double ffmpegSeconds = Seconds(start);
        const double ratio = builderSeconds / ffmpegSeconds;
        std::printf(
            "run %d: %d pictures, media builder %.2f s (%s frames), ffmpeg %.2f s (%s "
            "frames), ratio %.2f (goal %.1f)\n",
            run, count, builderSeconds, FrameCount(ours).c_str(), ffmpegSeconds,
            FrameCount(theirs).c_str(), ratio, kGoal);
        std::fflush(stdout);
        goals.Check(ratio <= kGoal, "run " + std::to_string(run) + ": the movie takes at most " +
                                        std::to_string(kGoal) + " times ffmpeg's time");
    }
    std::filesystem::remove(ours);
    std::filesystem::remove(theirs);
    return goals.ExitStatus();
}
