// Sample movies and sounds for the tests, made by the ffmpeg program from its generated sources
// (test patterns, colour bars, tones), so that no clip needs to be kept in the tree.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/Fixtures.h"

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

// The base of a suite whose tests share clips made once: the suite's SetUpTestSuite calls
// MakeFolder and, when ffmpeg is there, sets s_made from its Make calls; every test then needs
// ffmpeg and the clips. Suite is the deriving class, so that each suite has its own folder.
template <class Suite>
class SampleClipSuite : public ::testing::Test
{
protected:
    static void MakeFolder() { s_dir = std::make_unique<QTemporaryDir>(); }
    static void TearDownTestSuite() { s_dir.reset(); }

    void SetUp() override
    {
        REQUIRE_TOOL("ffmpeg");
        ASSERT_TRUE(s_made) << "ffmpeg could not make the sample clips";
    }

    static bool Make(const char* name, const std::vector<std::string>& input)
    {
        return MakeClipWithFfmpeg(Path(name), input);
    }

    static std::string Path(const std::string& name)
    {
        return s_dir->filePath(QString::fromStdString(name)).toStdString();
    }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline bool s_made = false;
};

}  // namespace testsupport
