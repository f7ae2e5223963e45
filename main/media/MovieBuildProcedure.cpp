#include "main/media/MovieBuildProcedure.h"

#include <cstdio>

#include "framework/FileUtils.h"
#include "main/media/Mpeg1Encoder.h"
#include "main/media/QuickTimeExport.h"
#include "main/media/VideoOptions.h"

namespace {

void Delete(const std::string& path)
{
    if (!path.empty()) (void)std::remove(path.c_str());
}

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

bool EncodeMpeg1Output(const std::string& movie, const std::string& output,
                       CConvertProgress& progress, std::string& error)
{
    const std::string video = WithExtension(output, ".m1v");
    const std::string sound = WithExtension(output, ".mp2");
    Delete(output);
    try {
        const bool withAudio = HasSound(movie);
        (void)EncodeMpeg1(movie, output, withAudio, ConvertCallback, &progress);
        // Without sound the video stream alone is the movie; it is wrapped in a system stream
        // (rather than renamed) so that players and tools read its length and rate.
        if (!withAudio) {
            MultiplexMpeg1Video(video, output);
            Delete(video);
        }
    } catch (int code) {
        error = "MPEG-1 encoding stopped with code " + std::to_string(code);
        Delete(output);
        Delete(video);
        Delete(sound);
        return false;
    }
    return FileExists(output);
}

bool ExportMovOutput(const std::string& movie, const std::string& output,
                     const MovieBuildPlan& plan, CConvertProgress& progress, std::string& error)
{
    CQuickTimeCompress compress;
    compress.Settings() = plan.movSettings;
    compress.SetProgressFunction(ConvertCallback, &progress);
    Delete(output);
    const bool ok = compress.Export(movie, output);
    if (!ok) {
        error = compress.LastError();
        Delete(output);
    }
    Delete(output + ".#res");
    return ok;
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

MovieBuildResult RunMovieBuild(const MovieBuildPlan& plan, IMovieBuildReport& report,
                               std::string& error)
{
    error.clear();
    const bool avi = plan.fileType == videooptions::kAvi;
    const std::string movie = avi ? plan.output : TemporaryMovieFor(plan.output);
    if (movie.empty()) {
        error = "no name is free for the temporary movie";
        return MovieBuildResult::kFailed;
    }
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
    if (avi) {
        request.videoCodec = plan.videoCodec;
        request.audioCodec = plan.audioCodec;
        request.audioFormat = plan.audioFormat;
        request.videoBitRate = plan.videoBitRate;
    }
    if (!builder.Build(request)) {
        error = builder.LastError();
        return stopped();
    }
    if (avi) return MovieBuildResult::kDone;

    report.ConversionBegins();
    CConvertProgress progress(report);
    // A movie already at the chosen name is replaced only by a whole new one: the conversion
    // writes beside it, so that a cancelled, failed or killed conversion leaves it as it was.
    const std::string converted = MakeUniquePath(plan.output);
    bool ok = false;
    if (converted.empty())
        error = "no name is free for the converted movie";
    else if (plan.fileType == videooptions::kMpeg1)
        ok = EncodeMpeg1Output(movie, converted, progress, error);
    else
        ok = ExportMovOutput(movie, converted, plan, progress, error);
    Delete(movie);
    if (ok && converted != plan.output &&
        std::rename(converted.c_str(), plan.output.c_str()) != 0) {
        error = "the movie could not take the chosen name";
        ok = false;
    }
    if (!ok) {
        Delete(converted);
        return stopped();
    }
    return MovieBuildResult::kDone;
}
