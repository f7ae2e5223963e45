#pragma once

// What xorriso and isoinfo, read independently of the disc writer, find in a disc image file.

#include <QDir>
#include <QTemporaryDir>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/ToolOutput.h"

namespace testsupport {

// The files at the top of the image's newest session, name to bytes, as xorriso extracts them;
// empty when it cannot read the image.
inline std::map<std::string, std::string> DiscFiles(const std::string& image)
{
    std::map<std::string, std::string> files;
    QTemporaryDir folder;
    const QString target = folder.path() + "/out";
    int code = -1;
    RunTool("xorriso",
            {"-osirrox", "on", "-indev", QString::fromStdString(image), "-extract", "/", target},
            &code);
    if (code != 0) return files;
    for (const QString& name : QDir(target).entryList(QDir::Files))
        files[name.toStdString()] = ReadWholeFile((target + "/" + name).toStdString());
    return files;
}

// The names of the Joliet tree's files, as isoinfo lists them ("/name"), and the volume id.
inline std::vector<std::string> JolietPaths(const std::string& image)
{
    std::istringstream lines(RunTool("isoinfo", {"-J", "-f", "-i", QString::fromStdString(image)}));
    std::vector<std::string> paths;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) paths.push_back(line);
    return paths;
}

inline std::string DiscLabel(const std::string& image)
{
    std::istringstream lines(RunTool("isoinfo", {"-d", "-i", QString::fromStdString(image)}));
    const std::string key = "Volume id: ";
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
    return {};
}

}  // namespace testsupport
