// Failures the user must know about reach a message when the download is started with the
// dialog's button: why a file could not be copied, a history that could not be saved, and EXIF
// texts that could not be written.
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

using namespace transfertest;
namespace fs = std::filesystem;

namespace {

class DownloadFailures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedResources = platform::CurrentResources();
        platform::SetCurrentResources(platform::ResourceModule::Load(
            std::string(LUMBRA_BINARY_DIR) + "/share/lumbra/lumbra.English.res"));
        ASSERT_TRUE(app.InitApp(""));
        root = Scratch(::testing::UnitTest::GetInstance()->current_test_info()->name());
        card = root + "/card";
        out = root + "/out";
        fs::create_directories(card);
        fs::remove_all(CTransferHistory::DefaultPath());
        app.WriteProfileBool("General", "Wizard 3.1 Run", true);
        app.WriteProfileInt("Camera", "Type", CameraMassStorage);
        app.WriteProfileString("Transfer", "Source", card);
        app.WriteProfileString("Transfer", "Destination", out);
        for (const char* key : {"Use Mask", "Rename Files", "Fill Exif Artist",
                                "Fill Exif Copyright", "Record Already Transfered"})
            app.WriteProfileBool("Mask and Renaming", key, false);
        for (const char* key :
             {"Auto Download", "Post Process Images", "Auto-transform", "View Full-Screen",
              "Start Slideshow Immediatly", "Set Read-Only flag", "Run Program 1", "Run Program 2",
              "Overwrite"})
            app.WriteProfileBool("Transfer", key, false);
        app.WriteProfileBool("Transfer", "Close Download Dialog", false);
        app.WriteProfileInt("Transfer", "Directory Structure", 1);
        app.WriteProfileInt("Transfer", "Action", 0);
    }

    void TearDown() override
    {
        fs::remove_all(CTransferHistory::DefaultPath());
        platform::SetCurrentResources(savedResources);
    }

    // Opens the download window, presses its Download button and closes it again; every
    // message box on the way is answered with Yes (go on) and its text kept.
    void DownloadWithTheButton()
    {
        GetFileTransferer().ApplySettings();
        ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
            messages.push_back(request.text);
            return MessageBoxResponse{IDYES, false};
        });
        CDownloadDlg dialog(nullptr);
        dialog.show();
        FindControl<QAbstractButton>(&dialog, ID_DOWNLOAD_START)->click();
        dialog.OnCommand(ID_DOWNLOAD_CLOSE);
    }

    // The messages that mention text.
    std::vector<std::string> MessagesWith(const std::string& text) const
    {
        std::vector<std::string> found;
        for (const std::string& message : messages)
            if (message.find(text) != std::string::npos) found.push_back(message);
        return found;
    }

    std::shared_ptr<const platform::ResourceModule> savedResources;
    CqvApp app;
    std::string root, card, out;
    std::vector<std::string> messages;
};

// Restores the file-size limit and the signal it raises when the test ends.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    rlimit m_saved{};
    void (*m_handler)(int) = nullptr;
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
        const FileSizeLimit limit(256 * 1024);
        DownloadWithTheButton();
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
    DownloadWithTheButton();
    EXPECT_EQ(Tree(out), std::vector<std::string>{"IMG_0001.JPG"});
    EXPECT_EQ(MessagesWith(CTransferHistory::DefaultPath()).size(), 1u)
        << (messages.empty() ? "no message" : messages[0]);
}

// A picture protected on the card arrives read-only, so its artist and copyright cannot be
// written: the user learns which files lack them, and those files are exactly as on the card.
TEST_F(DownloadFailures, ExifTextsThatCannotBeWrittenAreReported)
{
    const std::string writable = card + "/DCIM/IMG_0001.JPG";
    const std::string protectedPicture = card + "/DCIM/IMG_0002.JPG";
    WriteText(writable, CameraJpeg("2024:03:01 10:00:00"));
    WriteText(protectedPicture, CameraJpeg("2024:03:01 11:00:00", Qt::red));
    MakeReadOnly(protectedPicture);
    app.WriteProfileBool("Mask and Renaming", "Fill Exif Artist", true);
    app.WriteProfileString("Mask and Renaming", "Exif Artist", "Ana Lima");
    app.WriteProfileBool("Mask and Renaming", "Fill Exif Copyright", true);
    app.WriteProfileString("Mask and Renaming", "Exif Copyright", "(c) Ana");
    DownloadWithTheButton();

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
