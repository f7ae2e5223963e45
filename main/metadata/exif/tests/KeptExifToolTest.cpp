// The tests check our files through one kept exiftool (testsupport/KeptExifTool.h); what it
// answers must be what a fresh exiftool answers, or every check made through it proves
// nothing. Each command runs both ways on copies of the same file and the outputs, exit codes
// and files written are compared. One difference is allowed: a process that has already
// written files lists the composite tags (those exiftool derives from others) in another order,
// so JSON output is compared as objects.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QJsonDocument>
#include <QProcess>
#include <filesystem>
#include <string>
#include <vector>

#include "main/metadata/exif/tests/ExifTestSupport.h"
#include "testsupport/Fixtures.h"
#include "testsupport/ToolOutput.h"

namespace fs = std::filesystem;

namespace {

struct Answer
{
    std::string output;
    std::string errors;
    int exitCode = -2;
};

Answer Fresh(const QStringList& arguments)
{
    QProcess process;
    process.start(QString::fromStdString(testsupport::ToolPath("exiftool")), arguments);
    Answer answer;
    if (process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit)
        answer.exitCode = process.exitCode();
    answer.output = process.readAllStandardOutput().toStdString();
    answer.errors = process.readAllStandardError().toStdString();
    return answer;
}

Answer Kept(const QStringList& arguments)
{
    std::vector<std::string> passed;
    for (const QString& argument : arguments) passed.push_back(argument.toStdString());
    Answer answer;
    EXPECT_TRUE(testsupport::KeptExifTool::Instance().Run(testsupport::ToolPath("exiftool"), passed,
                                                          answer.output, answer.exitCode, 60000,
                                                          &answer.errors));
    return answer;
}

class KeptExifToolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_TOOL("exiftool");
        m_folder = exiftest::TempFolder("kept-exiftool");
    }

    // A copy of the fixture for one side of a comparison.
    std::string Copy(const std::string& fixture, const std::string& side)
    {
        const std::string path = m_folder + "/" + side + "-" + fixture;
        fs::copy_file(testsupport::FixturePath(fixture), path,
                      fs::copy_options::overwrite_existing);
        return path;
    }

    std::string m_folder;
};

TEST_F(KeptExifToolTest, AnswersAsAFreshProcessDoes)
{
    // Each command names the file with "%": reading text, binary and JSON output, a write, a
    // write that fails, a missing file, and values with blanks, '$' and non-ASCII text.
    const std::vector<QStringList> commands = {
        {"-s3", "-Model", "%"},
        {"-b", "-ThumbnailImage", "%"},
        {"-j", "-a", "-G1", "-n", "-x", "System:all", "%"},
        {"-q", "-overwrite_original", "-Artist=Two  blanks, $HOME and caf\u00e9", "%"},
        {"-overwrite_original", "-ExposureTime=not a number", "%"},
        {"-s3", "-Artist", "%.missing"},
        {"-validate", "-warning", "-a", "-s", "%"},
    };
    for (const QStringList& command : commands) {
        const std::string fresh = Copy("Canon.jpg", "fresh");
        const std::string kept = Copy("Canon.jpg", "kept");
        QStringList freshArguments, keptArguments;
        for (const QString& argument : command) {
            freshArguments << QString(argument).replace("%", QString::fromStdString(fresh));
            keptArguments << QString(argument).replace("%", QString::fromStdString(kept));
        }
        const Answer a = Fresh(freshArguments);
        const Answer b = Kept(keptArguments);
        const QString shown = command.join(' ');
        EXPECT_EQ(b.exitCode, a.exitCode) << shown.toStdString();
        // Outputs name the file they read; put the same name in both.
        QString output = QString::fromStdString(b.output).replace(QString::fromStdString(kept),
                                                                  QString::fromStdString(fresh));
        QString errors = QString::fromStdString(b.errors).replace(QString::fromStdString(kept),
                                                                  QString::fromStdString(fresh));
        if (command.contains("-j"))
            EXPECT_EQ(QJsonDocument::fromJson(output.toUtf8()),
                      QJsonDocument::fromJson(QByteArray::fromStdString(a.output)))
                << shown.toStdString();
        else
            EXPECT_EQ(output.toStdString(), a.output) << shown.toStdString();
        EXPECT_EQ(errors.toStdString(), a.errors) << shown.toStdString();
        EXPECT_EQ(testsupport::ReadWholeFile(kept), testsupport::ReadWholeFile(fresh))
            << shown.toStdString();
    }
}

TEST_F(KeptExifToolTest, FollowsTheEnvironmentAndFolderOfEachCommand)
{
    // A date written from the file's time depends on TZ; the kept process must see the TZ of the
    // moment, as a fresh one would.
    const std::string path = Copy("Canon.jpg", "zone");
    const QStringList arguments = {"-s3", "-d", "%H", "-FileModifyDate",
                                   QString::fromStdString(path)};
    const char* saved = getenv("TZ");
    const std::string before = saved ? saved : "";
    for (const char* zone : {"UTC", "Asia/Tokyo"}) {
        setenv("TZ", zone, 1);
        EXPECT_EQ(testsupport::RunTool("exiftool", arguments), Fresh(arguments).output) << zone;
    }
    if (saved)
        setenv("TZ", before.c_str(), 1);
    else
        unsetenv("TZ");

    // A relative name is found from the working folder of the moment.
    const fs::path was = fs::current_path();
    fs::current_path(m_folder);
    const QStringList relative = {"-s3", "-Model", "zone-Canon.jpg"};
    EXPECT_EQ(testsupport::RunTool("exiftool", relative), Fresh(relative).output);
    fs::current_path(was);
}

}  // namespace
