// Where the shared camera fixtures and the programs that check our output are, for test
// programs (through testsupport/Fixtures.h, which skips when one is missing) and for the
// benchmarks and fuzz replays that read the same files. The program links its build paths
// (lumbra_build_paths).
#pragma once

#include <QStandardPaths>
#include <QString>
#include <cstdlib>
#include <string>

#include "testsupport/BuildPaths.h"

namespace testsupport {

// The folder of the real camera files, shared beside the repository; the environment variable
// LUMBRA_FIXTURES points elsewhere.
inline std::string FixturesFolder()
{
    if (const char* folder = std::getenv("LUMBRA_FIXTURES"); folder && *folder) return folder;
    return SourceDir() + "/../shared/fixtures/camera";
}

// The path of one camera file of the shared fixtures.
inline std::string FixturePath(const std::string& name) { return FixturesFolder() + "/" + name; }

// The full path of a program: found in PATH, else in the system folders (mkfs and its kind live
// in /usr/sbin, which a user's PATH may leave out); empty when it is not installed.
inline std::string ToolPath(const std::string& program)
{
    const QString name = QString::fromStdString(program);
    QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty()) found = QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin"});
    return found.toStdString();
}

// True when the program is installed (see ToolPath).
inline bool HasTool(const std::string& program) { return !ToolPath(program).empty(); }

}  // namespace testsupport
