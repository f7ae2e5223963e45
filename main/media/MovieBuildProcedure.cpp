#include "main/media/MovieBuildProcedure.h"

#include <cerrno>
#include <cstring>

#include <algorithm>

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "main/media/MediaFiles.h"
#include "main/media/Mpeg1Rates.h"
#include "main/media/Mpeg1Encoder.h"
#include "main/media/QuickTimeExport.h"
#include "main/media/VideoOptions.h"
#include "resources/TextIds.h"

namespace {

std::string WithExtension(std::string path, const char* ext)
{
    ChangeFileExt(path, ext);
    return path;
}

// The builder's percentages: -1 starts rendering, rising values move the bar.
struct BuildProgress
{
    IMovieBuildReport* report;
    int last = 0;

    static bool Callback(int percent, void* user)
    {
        auto& self = *static_cast<BuildProgress*>(user);
        if (percent == -1) {
            self.last = 0;
            self.report->RenderingBegins();
        } else if (percent > self.last) {
            self.last = percent;
            self.report->BuildPosition(percent);
        }
        return !self.report->IsCancelled();
    }
};

int ConvertCallback(int percent, void* user)
{
    return static_cast<CConvertProgress*>(user)->Update(percent) ? 1 : 0;
}

bool HasSound(const std::string& movie)
{
    const movieencode::Api* api = movieencode::LoadModule();
    movieencode::MovieFacts facts;
    return api && api->probe(movie.c_str(), &facts) && facts.hasAudio;
}

// The MPEG-1 encoder writes its side streams beside its output: both go to the work folder.
bool EncodeMpeg1Output(const std::string& movie, const std::string& output,
                       CConvertProgress& progress, std::string& error)
{
    try {
        const bool withAudio = HasSound(movie);
        (void)EncodeMpeg1(movie, output, withAudio, ConvertCallback, &progress);
        // Without sound the video stream alone is the movie; it is wrapped in a system stream
        // (rather than renamed) so that players and tools read its length and rate.
        if (!withAudio) MultiplexMpeg1Video(WithExtension(output, ".m1v"), output);
    } catch (int code) {
        const std::string reason =
            code == movieencode::kMpeg1WriteFailed
                ? FormatResString(IDS_VIDEO_MPEG1_WRITE_FAILED, GetFileFolder(output).c_str())
                : FormatResString(IDS_VIDEO_MPEG1_STOPPED, std::to_string(code).c_str());
        error = FormatResString(IDS_VIDEO_CANNOT_COMPRESS, reason.c_str());
        return false;
    }
    if (FileExists(output)) return true;
    error = "the MPEG-1 encoder wrote no movie";
    return false;
}

bool ExportMovOutput(const std::string& movie, const std::string& output,
                     const MovieBuildPlan& plan, CConvertProgress& progress, std::string& error)
{
    CQuickTimeCompress compress;
    compress.Settings() = plan.movSettings;
    compress.SetProgressFunction(ConvertCallback, &progress);
    const bool ok = compress.Export(movie, output);
    if (!ok && !compress.LastError().empty())
        error = FormatResString(IDS_VIDEO_CANNOT_COMPRESS, compress.LastError().c_str());
    return ok;
}

// The bytes a second the converted movie's sound surely takes, so that a folder that cannot
// hold even that is refused before anything is rendered. Pictures give no such floor (a still
// picture shown for seconds costs an encoder almost nothing), nor does sound an encoder packs
// by what it hears: only sound at a constant rate counts, MPEG-1's layer II and 16-bit
// uncompressed sound of a known format.
uint64_t FinalSoundBytesPerSecond(const MovieBuildPlan& plan)
{
    if (plan.fileType == videooptions::kMpeg1) return mpeg1rates::kAudioBitsPerSecond / 8;
    const movieencode::MovSettings& settings = plan.movSettings;
    // 16-bit uncompressed sound at the rate and channels the settings fix.
    if (std::string(settings.audioCodec).rfind("pcm_s16", 0) != 0 || settings.sampleRate <= 0 ||
        settings.channels <= 0)
        return 0;
    return uint64_t(settings.sampleRate) * uint64_t(settings.channels) * 2;
}

}  // namespace

bool CConvertProgress::Update(int percent)
{
    if (percent != m_last) {
        if (percent < m_last) {
            if (!m_restartSeen) {
                m_restartSeen = true;
                m_report.SecondPass();
            } else {
                m_report.DisableCancel();
            }
        }
        m_last = percent;
        m_report.ConvertPosition(percent);
    }
    return !m_report.IsCancelled();
}

int IntermediateBitRate(int width, int height, double fps)
{
    return int(std::clamp(double(width) * height * fps, 1e6, 2e9));
}

MovieBuildResult RunMovieBuild(const MovieBuildPlan& plan, IMovieBuildReport& report,
                               std::string& error, std::vector<std::string>& leftOut)
{
    error.clear();
    leftOut.clear();
    const bool avi = plan.fileType == videooptions::kAvi;
    // An AVI is rendered straight to the output (the builder replaces a file there only with
    // a whole movie). MPEG-1 and QuickTime-format output is rendered first to an AVI and
    // converted in a private work folder, with the encoder's side files; the finished movie
    // then replaces the output whole.
    const media::CWorkFolder work;
    if (!avi && work.Path().empty()) {
        error = FormatResString(IDS_VIDEO_NO_WORK_FOLDER, GetTempFolder().c_str(),
                                std::strerror(errno));
        return MovieBuildResult::kFailed;
    }
    const std::string movie = avi ? plan.output : work.File("movie.avi");
    // What the user hears of a failure names the movie they chose, not our work files.
    const auto named = [&](const std::string& text) {
        return avi ? text : media::NamingWorkFiles(text, work.Path(), plan.output);
    };
    const auto stopped = [&] {
        return report.IsCancelled() ? MovieBuildResult::kCancelled : MovieBuildResult::kFailed;
    };

    CMediaBuilder builder;
    BuildProgress buildProgress{&report};
    builder.SetProgressCallback(BuildProgress::Callback, &buildProgress);
    builder.SetFrameSize(plan.width, plan.height);
    builder.SetFrameRate(plan.fps);
    builder.SetTransitions(plan.transitions);
    builder.SetSoundMode(plan.soundMode);
    builder.SetMixLevel(plan.mixLevel);
    builder.SetPictureDuration(plan.pictureDuration);
    builder.SetUseTransitions(plan.useTransitions);
    builder.SetTransitionDuration(plan.transitionDuration);
    builder.SetRotation(plan.rotation);

    MovieBuildRequest request;
    request.sources = plan.files;
    request.sounds = plan.sounds;
    request.output = movie;
    request.convert = plan.conversion;
    if (!avi) {
        request.finalOutput = plan.output;
        request.finalSoundBytesPerSecond = FinalSoundBytesPerSecond(plan);
    }
    if (avi) {
        request.videoCodec = plan.videoCodec;
        request.audioCodec = plan.audioCodec;
        request.audioFormat = plan.audioFormat;
        request.videoBitRate = plan.videoBitRate;
    } else {
        // Uncompressed pictures would take a gigabyte or more a minute at high definition and
        // be read back at disk speed: MPEG-4 pictures at the finest quantiser cost a fraction
        // and a still picture's repeated frames almost nothing.
        request.videoCodec = "mpeg4";
        request.videoBitRate = IntermediateBitRate(plan.width, plan.height, plan.fps);
    }
    const bool built = builder.Build(request);
    leftOut = builder.LeftOut();
    if (!built) {
        error = named(builder.LastError());
        return stopped();
    }
    if (avi) return MovieBuildResult::kDone;

    report.ConversionBegins();
    CConvertProgress progress(report);
    const std::string converted =
        work.File(plan.fileType == videooptions::kMpeg1 ? "movie.mpg" : "movie.mov");
    const bool ok = plan.fileType == videooptions::kMpeg1
                        ? EncodeMpeg1Output(movie, converted, progress, error)
                        : ExportMovOutput(movie, converted, plan, progress, error);
    if (!ok) {
        error = named(error);
        return stopped();
    }
    if (!media::PlaceFinishedFile(converted, plan.output, {}, error)) {
        error = FormatResString(IDS_VIDEO_CANNOT_PLACE, named(error).c_str());
        return MovieBuildResult::kFailed;
    }
    return MovieBuildResult::kDone;
}
