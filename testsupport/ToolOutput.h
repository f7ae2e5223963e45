// What the programs that check our output independently make of a file: a program's standard
// output, one tag as exiftool reads it, a JPEG's picture data as jpegtran copies it, and a
// file's whole content, to compare before and after a write. Tests that run a program say
// REQUIRE_TOOL (testsupport/Fixtures.h) first, so that a missing one skips rather than fails.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/FileBytes.h"
#include "testsupport/FixturePaths.h"
#include "testsupport/KeptExifTool.h"

namespace testsupport {

// Runs the program with the arguments (no shell) and returns its standard output; empty when it
// could not start. exitCode, when given, receives its exit code, or -1 when it did not end
// normally within a minute; errors, when given, its standard error. exiftool runs in the one
// kept process where it can (testsupport/KeptExifTool.h).
inline std::string RunTool(const std::string& program, const QStringList& arguments,
                           int* exitCode = nullptr, std::string* errors = nullptr)
{
    const std::string path = ToolPath(program);
    if (program == "exiftool" && !path.empty()) {
        std::vector<std::string> passed;
        for (const QString& argument : arguments) passed.push_back(argument.toStdString());
        std::string output;
        int code = -1;
        if (KeptExifTool::Instance().Run(path, passed, output, code, 60000, errors)) {
            if (exitCode) *exitCode = code;
            return output;
        }
    }
    QProcess process;
    process.start(QString::fromStdString(path.empty() ? program : path), arguments);
    const bool ended = process.waitForFinished(60000);
    if (exitCode)
        *exitCode = ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (errors) *errors = process.readAllStandardError().toStdString();
    return process.readAllStandardOutput().toStdString();
}

// One tag's value as exiftool prints it with the switches ("-s3" for the bare value, "-n" for
// numbers, "-b" for the raw bytes, "-sep" for lists), without the line end after it; empty when
// the file has none. tag: "IPTC:Headline", "UserComment" and the like.
inline std::string ExifToolTag(const std::string& path, const std::string& tag,
                               const QStringList& switches = {"-s3"})
{
    std::string value =
        RunTool("exiftool", QStringList(switches) << QString::fromStdString("-" + tag)
                                                  << QString::fromStdString(path));
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
    return value;
}

// A JPEG's picture data without any metadata, as jpegtran copies it; empty when it cannot read
// the file.
inline std::string JpegPictureData(const std::string& path)
{
    return RunTool("jpegtran", {"-copy", "none", QString::fromStdString(path)});
}

}  // namespace testsupport
