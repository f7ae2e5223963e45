// A full disk that is a real file system: one disabled test of the running test program is run
// again in a child process that has a small tmpfs of its own, 1 MiB unless told (a private mount
// namespace made by unshare, which needs no root), named to the test by LUMBRA_TEST_SMALL_DISK.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QString>
#include <string>

namespace testsupport {

// Whether the test `filter` (a DISABLED_ one of this program) passed on the small disk; the
// child's output otherwise. size is the tmpfs's size as mount takes it ("1m", "300k"). The
// caller requires the "unshare" tool.
inline testing::AssertionResult PassesOnASmallDisk(const QString& filter, int timeoutMs,
                                                   const QString& size = "1m")
{
    QTemporaryDir mountPoint;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LUMBRA_TEST_SMALL_DISK", mountPoint.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start("unshare",
                {"-Urm", "sh", "-c",
                 "mount -t tmpfs -o size=\"$4\" lumbra-small \"$1\" && exec \"$2\" "
                 "--gtest_also_run_disabled_tests --gtest_filter=\"$3\"",
                 "sh", mountPoint.path(), QCoreApplication::applicationFilePath(), filter, size});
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

}  // namespace testsupport
