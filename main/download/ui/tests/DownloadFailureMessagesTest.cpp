// Failures the user must know about reach a message when the download is started with the
// dialog's button: why a file could not be copied, a history that could not be saved, EXIF
// texts that could not be written, and turned pictures whose orientation tag stayed as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QAbstractButton>
#include <QProcess>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/download/ui/DownloadDlg.h"
#include "main/download/FileTransferer.h"
#include "main/download/tests/TransferTestSupport.h"
#include "platform/Resources.h"
#include "main/download/ui/tests/DownloadWindowFixture.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/Fixtures.h"

using namespace transfertest;
namespace fs = std::filesystem;

namespace {

class DownloadFailures : public downloadtest::DownloadWindowTest
{
protected:
    void SetUp() override
    {
        DownloadWindowTest::SetUp();
        if (HasFatalFailure()) return;
        app.WriteProfileString("Transfer", "Source", card);
        for (const char* key :
             {"Fill Exif Artist", "Fill Exif Copyright", "Record Already Transfered"})
            app.WriteProfileBool("Mask and Renaming", key, false);
        app.WriteProfileBool("Transfer", "Overwrite", false);
        app.WriteProfileBool("Transfer", "Close Download Dialog", false);
    }

    // The messages that mention text.
    std::vector<std::string> MessagesWith(const std::string& text) const
    {
        std::vector<std::string> found;
        for (const std::string& message : messages)
            if (message.find(text) != std::string::npos) found.push_back(message);
        return found;
    }

    std::vector<std::string> messages;
};

}  // namespace

// The disk takes no more of the movie (here a file-size limit stands for a full disk): the
// question names the file and the system's reason, the picture still arrives, the card keeps
// everything and no half copy is left.
TEST_F(DownloadFailures, CopyFailureGivesTheSystemsReason)
{
    WriteText(card + "/DCIM/IMG_0001.JPG", CameraJpeg("2024:03:01 10:00:00"));
    WriteText(card + "/DCIM/MVI_0002.MOV", std::string(512 * 1024, 'm'));
    {
        const testsupport::FileSizeLimit limit(256 * 1024);
        DownloadWithTheButton(messages);
    }
    const std::vector<std::string> failures = MessagesWith("MVI_0002.MOV");
    ASSERT_EQ(failures.size(), 1u) << (messages.empty() ? "no message" : messages[0]);
    EXPECT_NE(failures[0].find(std::strerror(EFBIG)), std::string::npos) << failures[0];
    EXPECT_EQ(Names(out), std::vector<std::string>{"IMG_0001.JPG"});
    EXPECT_EQ(Tree(card).size(), 2u);
}

// A history that cannot be saved means the next download takes the same files again: the user
// is told, with the file that could not be written.
TEST_F(DownloadFailures, HistoryThatCannotBeSavedIsReported)
{
    WriteText(card + "/DCIM/IMG_0001.JPG", CameraJpeg("2024:03:01 10:00:00"));
    fs::create_directories(CTransferHistory::DefaultPath());  // a folder where the file goes
    DownloadWithTheButton(messages);
    EXPECT_EQ(Tree(out), std::vector<std::string>{"IMG_0001.JPG"});
    EXPECT_EQ(MessagesWith(CTransferHistory::DefaultPath()).size(), 1u)
        << (messages.empty() ? "no message" : messages[0]);
}

// A picture protected on the card arrives read-only, so its artist and copyright cannot be
// written: the user learns which files lack them, and those files are exactly as on the card.
TEST_F(DownloadFailures, ExifTextsThatCannotBeWrittenAreReported)
{
    REQUIRE_TOOL("exiftool");  // reads the copy independently
    const std::string writable = card + "/DCIM/IMG_0001.JPG";
    const std::string protectedPicture = card + "/DCIM/IMG_0002.JPG";
    WriteText(writable, CameraJpeg("2024:03:01 10:00:00"));
    WriteText(protectedPicture, CameraJpeg("2024:03:01 11:00:00", Qt::red));
    MakeReadOnly(protectedPicture);
    app.WriteProfileBool("Mask and Renaming", "Fill Exif Artist", true);
    app.WriteProfileString("Mask and Renaming", "Exif Artist", "Ana Lima");
    app.WriteProfileBool("Mask and Renaming", "Fill Exif Copyright", true);
    app.WriteProfileString("Mask and Renaming", "Exif Copyright", "(c) Ana");
    DownloadWithTheButton(messages);

    const std::vector<std::string> reports = MessagesWith("IMG_0002.JPG");
    ASSERT_EQ(reports.size(), 1u) << (messages.empty() ? "no message" : messages[0]);
    EXPECT_EQ(reports[0].find("IMG_0001.JPG"), std::string::npos) << reports[0];
    EXPECT_EQ(ReadText(out + "/IMG_0002.JPG"), ReadText(protectedPicture));

    // The other copy has both texts, as an independent reader sees them.
    QProcess exiftool;
    exiftool.start("exiftool",
                   {"-s3", "-Artist", "-Copyright", QString::fromStdString(out + "/IMG_0001.JPG")});
    ASSERT_TRUE(exiftool.waitForFinished(30000));
    EXPECT_EQ(exiftool.readAllStandardOutput().toStdString(), "Ana Lima\n(c) Ana\n");
}

// With "Auto-transform" on, a picture whose EXIF block nearly fills its segment cannot take the
// thumbnail made again after the lossless turn: the copy stays turned with its old orientation
// tag, so every viewer would turn it again, and the user is told which copy that is.
TEST_F(DownloadFailures, TurnedPicturesWhoseTagCannotBeResetAreReported)
{
    REQUIRE_TOOL("convert");
    REQUIRE_TOOL("exiftool");
    const auto run = [](const QString& program, const QStringList& arguments) {
        QProcess process;
        process.start(program, arguments);
        return process.waitForFinished(60000) && process.exitCode() == 0;
    };
    const QString tinyThumbnail = QString::fromStdString(root + "/tiny.jpg");
    ASSERT_TRUE(run("convert", {"-size", "8x8", "xc:red", tinyThumbnail}));
    // Noise keeps the new thumbnail large, so the nearly full block cannot take it.
    const std::string crowded = card + "/DCIM/IMG_0001.JPG";
    fs::create_directories(card + "/DCIM");
    ASSERT_TRUE(run("convert", {"-seed", "7", "-size", "320x240", "xc:", "+noise", "Random",
                                QString::fromStdString(crowded)}));
    ASSERT_TRUE(run("exiftool",
                    {"-q", "-overwrite_original", "-n", "-Orientation=6",
                     "-DateTimeOriginal=2024:03:01 10:00:00", "-ThumbnailImage<=" + tinyThumbnail,
                     "-UserComment=" + QString(60000, 'c'), QString::fromStdString(crowded)}));
    WriteText(card + "/DCIM/IMG_0002.JPG", CameraJpeg("2024:03:01 11:00:00"));
    app.WriteProfileBool("Transfer", "Auto-transform", true);
    DownloadWithTheButton(messages);

    const std::string copy = out + "/IMG_0001.JPG";
    const std::vector<std::string> reports = MessagesWith(copy);
    ASSERT_EQ(reports.size(), 1u) << (messages.empty() ? "no message" : messages[0]);
    EXPECT_EQ(reports[0].find("IMG_0002.JPG"), std::string::npos) << reports[0];
    QProcess exiftool;
    exiftool.start("exiftool",
                   {"-s3", "-n", "-ImageWidth", "-Orientation", QString::fromStdString(copy)});
    ASSERT_TRUE(exiftool.waitForFinished(30000));
    EXPECT_EQ(exiftool.readAllStandardOutput().toStdString(), "240\n6\n");
}
