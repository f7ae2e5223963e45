// What ffprobe reads of a movie the program wrote: one value of its first stream of a kind, or
// of the container, and its decoded frame count. Tests say REQUIRE_TOOL("ffprobe") first.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdlib>
#include <string>

#include "testsupport/ToolOutput.h"

namespace testsupport {

// entry (e.g. "stream=width" or "format=duration") of the first stream of kind stream ("v",
// "a"), or of the container when stream is empty; empty when ffprobe gives nothing.
inline std::string ProbeMovie(const std::string& path, const std::string& stream,
                              const std::string& entry)
{
    QStringList args{"-v", "error"};
    if (!stream.empty()) args << "-select_streams" << QString::fromStdString(stream + ":0");
    args << "-show_entries" << QString::fromStdString(entry) << "-of"
         << "default=noprint_wrappers=1:nokey=1" << QString::fromStdString(path);
    std::string out = RunTool("ffprobe", args);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The number of video frames ffprobe decodes.
inline int CountMovieFrames(const std::string& path)
{
    const QStringList args{"-v",
                           "error",
                           "-select_streams",
                           "v:0",
                           "-count_frames",
                           "-show_entries",
                           "stream=nb_read_frames",
                           "-of",
                           "default=noprint_wrappers=1:nokey=1",
                           QString::fromStdString(path)};
    return std::atoi(RunTool("ffprobe", args).c_str());
}

}  // namespace testsupport
