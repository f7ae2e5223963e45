// GoogleTest entry of every test program: private home and XDG folders, headless Qt.
#include "testsupport/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <memory>

namespace {

std::string g_home;

// Under LUMBRA_NO_SKIP (set by CI) a test skipped for a missing fixture, tool or locale fails
// the run: a skipped test proves nothing.
int FailOnSkips(int result)
{
    const char* noSkip = getenv("LUMBRA_NO_SKIP");
    const auto* unit = ::testing::UnitTest::GetInstance();
    if (result == 0 && noSkip && *noSkip && std::string(noSkip) != "0" &&
        unit->skipped_test_count() > 0) {
        for (int s = 0; s < unit->total_test_suite_count(); ++s) {
            const auto* suite = unit->GetTestSuite(s);
            for (int t = 0; t < suite->total_test_count(); ++t) {
                const auto* info = suite->GetTestInfo(t);
                if (info->result()->Skipped())
                    std::fprintf(stderr, "skipped under LUMBRA_NO_SKIP: %s.%s\n", suite->name(),
                                 info->name());
            }
        }
        return 1;
    }
    return result;
}

// A run in which no test ran checked nothing: a filter that names no test of the program (a
// test renamed or moved away) fails rather than passing empty. LUMBRA_EXPECTED_TESTS, set by
// the build for a program run with a list of named tests, is the number the list names: a
// name that no longer matches fails too.
int FailOnNoneRun(int result)
{
    if (GTEST_FLAG_GET(list_tests)) return result;
    const int ran = ::testing::UnitTest::GetInstance()->test_to_run_count();
    const std::string filter = GTEST_FLAG_GET(filter);
    if (ran == 0) {
        std::fprintf(stderr, "no test ran: the filter \"%s\" selects none\n", filter.c_str());
        return 1;
    }
    const char* expected = getenv("LUMBRA_EXPECTED_TESTS");
    if (expected && *expected && ran != std::atoi(expected)) {
        std::fprintf(stderr, "%d test(s) ran where the filter \"%s\" names %s\n", ran,
                     filter.c_str(), expected);
        return 1;
    }
    return result;
}

// A test program takes GoogleTest's options ("--gtest_filter=...") and nothing else. Anything
// else is what lumbra's command line takes: a start mode ("/export", "-forcemulti",
// "/StiDevice:...") or a file to open. Inside a test, the program that lumbra's code starts as
// itself (platform::ProgramPath()) is the test program: started so, it must not run every test
// again, whose commands would start it again in turn. It says so and ends at once.
bool RefuseProgramArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.compare(0, 2, "--") == 0) continue;
        std::fprintf(stderr,
                     "%s: \"%s\" is not a test option: a test program takes GoogleTest's \"--\" "
                     "options only. A start mode or a file for lumbra means that a test started "
                     "this program in lumbra's place; no test runs.\n",
                     argv[0], argument.c_str());
        return true;
    }
    return false;
}

}  // namespace

namespace testsupport {
const std::string& PrivateHome() { return g_home; }
}  // namespace testsupport

int main(int argc, char** argv)
{
    if (RefuseProgramArguments(argc, argv)) return 3;
    QTemporaryDir home(QDir::tempPath() + "/lumbra-test-XXXXXX");
    if (!home.isValid()) return 2;
    g_home = home.path().toStdString();
    const auto sub = [&](const char* name) {
        const std::string path = g_home + "/" + name;
        QDir().mkpath(QString::fromStdString(path));
        return path;
    };
    setenv("HOME", g_home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", sub(".config").c_str(), 1);
    setenv("XDG_DATA_HOME", sub(".local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", sub(".cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", sub("runtime").c_str(), 1);
    setenv("LUMBRA_MACHINE_REGISTRY", sub("machine-registry").c_str(), 1);
    QFile::setPermissions(QString::fromStdString(g_home + "/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Desktop settings (the wallpaper's keys) go to a key file in the private config folder,
    // never to the session's dconf.
    setenv("GSETTINGS_BACKEND", "keyfile", 1);
    if (!getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = FailOnNoneRun(FailOnSkips(RUN_ALL_TESTS()));
    // Removed by its bytes: Qt's removal leaves names that are not UTF-8 behind.
    std::error_code ignored;
    std::filesystem::remove_all(g_home, ignored);
    return result;
}
