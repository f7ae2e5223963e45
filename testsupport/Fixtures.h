// What tests need from outside the repository: the shared camera fixtures, programs that check
// our output independently, and locales. A test that lacks one skips with the reason; under
// LUMBRA_NO_SKIP (set by CI) that skip fails the run, so a missing piece never passes quietly.
#pragma once

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QString>
#include <filesystem>
#include <string>

namespace testsupport {

// The folder of the real camera files, shared beside the repository; the environment variable
// LUMBRA_FIXTURES points elsewhere.
inline std::string FixturesFolder()
{
    if (const char* folder = std::getenv("LUMBRA_FIXTURES"); folder && *folder)
        return folder;
    return std::string(LUMBRA_SOURCE_DIR) + "/../shared/fixtures/camera";
}

// The path of one camera file of the shared fixtures.
inline std::string FixturePath(const std::string& name)
{
    return FixturesFolder() + "/" + name;
}

// True when the program is found in PATH.
inline bool HasTool(const std::string& program)
{
    return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty();
}

}  // namespace testsupport

// Skip the current test (fail it under LUMBRA_NO_SKIP) when a fixture file is missing.
#define REQUIRE_FIXTURE(path)                                                                  \
    do {                                                                                       \
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "fixture missing: " << (path);   \
    } while (false)

// Skip the current test (fail it under LUMBRA_NO_SKIP) when a program is not installed.
#define REQUIRE_TOOL(program)                                                                  \
    do {                                                                                       \
        if (!testsupport::HasTool(program))                                                    \
            GTEST_SKIP() << (program) << " is not installed (scripts/install-deps)";           \
    } while (false)
