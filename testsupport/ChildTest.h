// One disabled test of the running test program run again in a child process that the world
// treats differently (a small disk of its own, another user's rights), and what it said.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <string>

namespace testsupport {

// The arguments that make this test program run the one test `filter`, disabled or not.
inline QStringList OneTestArguments(const QString& filter)
{
    return {"--gtest_also_run_disabled_tests", "--gtest_filter=" + filter};
}

// Waits for a started child that runs `filter` (merged channels) and tells whether its one test
// passed; its output otherwise. A child still running after timeoutMs is ended.
inline testing::AssertionResult ChildTestPassed(QProcess& child, const QString& filter,
                                                int timeoutMs)
{
    if (!child.waitForFinished(timeoutMs)) {
        child.kill();
        child.waitForFinished();
        return testing::AssertionFailure() << filter.toStdString() << " did not end in time";
    }
    const std::string output = child.readAll().toStdString();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 ||
        output.find("[  PASSED  ] 1 test") == std::string::npos)
        return testing::AssertionFailure() << output;
    return testing::AssertionSuccess();
}

// Runs the test `filter` (a DISABLED_ one of this program) as a user who is not the
// administrator, whose rights the file system checks (nobody, with no capabilities). The
// caller requires the "setpriv" tool.
inline testing::AssertionResult PassesAsAnotherUser(const QString& filter, int timeoutMs)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("setpriv", QStringList{"--reuid=65534", "--regid=65534", "--clear-groups",
                                       QCoreApplication::applicationFilePath()} +
                               OneTestArguments(filter));
    return ChildTestPassed(child, filter, timeoutMs);
}

}  // namespace testsupport
