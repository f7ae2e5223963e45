// Sample movies and sounds for the tests, made by the ffmpeg program from its generated sources
// (test patterns, colour bars, tones), so that no clip needs to be kept in the tree.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace testsupport {

// Runs ffmpeg quietly with the input and encoding arguments, writing target; true when it made
// the file.
inline bool MakeClipWithFfmpeg(const std::string& target, const std::vector<std::string>& input)
{
    QStringList args{"-hide_banner", "-loglevel", "error", "-y"};
    for (const std::string& arg : input) args << QString::fromStdString(arg);
    args << QString::fromStdString(target);
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", args);
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

// A clip of ffmpeg's moving test pattern, width x height at 10 frames a second, seconds long,
// in the container and codec the target's extension chooses.
inline bool MakeTestPatternClip(const std::string& target, int width, int height, double seconds)
{
    return MakeClipWithFfmpeg(
        target, {"-f", "lavfi", "-i",
                 "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) +
                     ":rate=10:duration=" + QString::number(seconds).toStdString()});
}

}  // namespace testsupport
