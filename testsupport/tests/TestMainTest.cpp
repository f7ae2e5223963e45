// The test programs' own entry: started with what lumbra's command line takes (a start mode or
// a file), as lumbra's code starts "the program" inside a test, a test program runs no test and
// fails at once; with GoogleTest's options alone it runs as asked.
#include <QCoreApplication>
#include <QProcess>
#include <gtest/gtest.h>

#include <string>

namespace {

// Runs this test program with the arguments, then with the one disabled test below selected:
// a program that ignored the other arguments would run that test and pass.
struct ChildRun
{
    int exitCode = -1;
    std::string output;
};
ChildRun RunSelf(QStringList arguments)
{
    arguments << "--gtest_also_run_disabled_tests"
              << "--gtest_filter=TestMain.DISABLED_RunsWhenSelected";
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), arguments);
    EXPECT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    return {child.exitCode(), child.readAll().toStdString()};
}

TEST(TestMain, DISABLED_RunsWhenSelected) {}

TEST(TestMain, GoogleTestOptionsAloneRunTheTests)
{
    const ChildRun run = RunSelf({});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

TEST(TestMain, AStartOfLumbraRunsNoTestAndFails)
{
    const std::string program = QCoreApplication::applicationFilePath().toStdString();
    for (const std::string& argument :
         {std::string("/export"), std::string("/import"), std::string("/forcemulti"),
          std::string("-export"), std::string("/StiDevice:{6BDD1FC6}\\0001"), std::string("/tray"),
          program}) {
        for (const bool first : {true, false}) {
            SCOPED_TRACE(argument + (first ? " first" : " last"));
            QStringList arguments;
            if (first) arguments << QString::fromStdString(argument);
            arguments << "--gtest_color=no";
            if (!first) arguments << QString::fromStdString(argument);
            const ChildRun run = RunSelf(arguments);
            EXPECT_NE(run.exitCode, 0) << run.output;
            EXPECT_EQ(run.output.find("[ RUN      ]"), std::string::npos) << run.output;
            EXPECT_NE(run.output.find("\"" + argument + "\" is not a test option"),
                      std::string::npos)
                << run.output;
        }
    }
}

}  // namespace
