// The work behind OK of the video build dialog, once the settings are stored and the output
// chosen: the media builder renders an AVI movie (the output itself, or for MPEG-1 and
// QuickTime-format output a compressed AVI in a private work folder, its pictures kept at a
// quality the second compression does not show), which the MPEG-1 encoder or the
// QuickTime-format export then turns into a movie in that folder; the finished movie replaces
// the output whole. Free space is checked before the disk would fill. The work folder goes on every
// path; a failed, cancelled or killed build leaves the output as it was before (nothing, or the
// movie that had the name).
//
// Threads: RunMovieBuild runs on a worker and talks to its windows only through
// IMovieBuildReport, whose adapter hands each call to the UI thread.
#pragma once

#include <string>
#include <vector>

#include "main/media/MediaBuilder.h"
#include "main/media/MovieEncodeModule.h"

// Everything one build needs, copied from the dialog.
struct MovieBuildPlan
{
    int fileType = 0;  // videooptions::FileType
    bool conversion = false;
    std::vector<std::string> files;
    std::vector<std::string> sounds;
    std::string output;
    int width = 320;
    int height = 240;
    double fps = 15.0;
    double pictureDuration = 3.0;
    bool useTransitions = true;
    double transitionDuration = 1.5;
    int soundMode = 1;
    double mixLevel = 0.75;
    int rotation = 0;
    std::vector<DirectShowTransition> transitions;
    // AVI only: the encoders, the sound format and the video bit rate.
    std::string videoCodec;
    std::string audioCodec;
    MediaAudioFormat audioFormat;
    int videoBitRate = 0;
    // QuickTime-format only.
    movieencode::MovSettings movSettings;
};

// What the build tells its windows; called on the worker.
class IMovieBuildReport
{
public:
    // The first window's bar (0..100) while the builder works.
    virtual void BuildPosition(int percent) = 0;
    // The builder has begun rendering: the first window's text changes and its bar restarts.
    virtual void RenderingBegins() = 0;
    // The first window closes and the second opens for the conversion.
    virtual void ConversionBegins() = 0;
    virtual void ConvertPosition(int percent) = 0;
    // The conversion's next pass has begun (the sound after the pictures): text changes.
    virtual void SecondPass() = 0;
    // A later pass cannot be stopped any more.
    virtual void DisableCancel() = 0;
    // True once the user cancelled.
    virtual bool IsCancelled() = 0;

protected:
    ~IMovieBuildReport() = default;
};

// How a build ended.
enum class MovieBuildResult
{
    kDone,
    kCancelled,
    kFailed,
};

// Runs the build. On kDone the output holds the new movie; otherwise the output is as it was,
// and nothing else of the build's is left. error gets the reason of a failure, for the user;
// leftOut the pictures and movies that could not be read and are missing from the movie.
MovieBuildResult RunMovieBuild(const MovieBuildPlan& plan, IMovieBuildReport& report,
                               std::string& error, std::vector<std::string>& leftOut);

// The bit rate of the compressed AVI that MPEG-1 and QuickTime-format builds go through: about
// one bit a pixel of every frame, at which the encoder keeps its finest quantiser.
int IntermediateBitRate(int width, int height, double fps);

// Follows the conversion's percentages the way its window shows them: a percentage below the
// last one starts a new pass; the first such restart changes the text, later ones make the
// work unstoppable. Exposed for its tests.
class CConvertProgress
{
public:
    explicit CConvertProgress(IMovieBuildReport& report) : m_report(report) {}
    // False when the user cancelled.
    bool Update(int percent);

private:
    IMovieBuildReport& m_report;
    int m_last = 0;
    bool m_restartSeen = false;
};
