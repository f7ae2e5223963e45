// What tests need from outside the repository: the shared camera fixtures, programs that check
// our output independently, and locales. A test that lacks one skips with the reason; under
// LUMBRA_NO_SKIP (set by CI) that skip fails the run, so a missing piece never passes quietly.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "testsupport/FixturePaths.h"

// Skip the current test (fail it under LUMBRA_NO_SKIP) when a fixture file is missing.
#define REQUIRE_FIXTURE(path)                                                              \
    do {                                                                                   \
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "fixture missing: " << (path); \
    } while (false)

// Skip the current test (fail it under LUMBRA_NO_SKIP) when a program is not installed.
#define REQUIRE_TOOL(program)                                                        \
    do {                                                                             \
        if (!testsupport::HasTool(program))                                          \
            GTEST_SKIP() << (program) << " is not installed (scripts/install-deps)"; \
    } while (false)
