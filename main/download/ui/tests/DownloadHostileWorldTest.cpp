// The download window in a hostile world, each download started with its Download button: a
// target folder that takes no files, a card whose file names are not UTF-8, and an import and
// a download that each find the other under way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstring>
#include <filesystem>

#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/ui/MessageBox.h"
#include "main/download/FileTransferer.h"
#include "main/download/TransferEngineUse.h"
#include "main/download/TransferHistory.h"
#include "main/download/tests/TransferTestSupport.h"
#include "main/download/ui/DownloadDlg.h"
#include "main/download/ui/ImportRun.h"
#include "main/download/ui/tests/DownloadWindowFixture.h"
#include "resources/TextIds.h"
#include "testsupport/ReadOnlyFolder.h"

using namespace transfertest;
namespace fs = std::filesystem;

namespace {

using testsupport::ReadOnlyFolder;

class DownloadHostileWorld : public downloadtest::DownloadWindowTest
{
protected:
    void SetUp() override
    {
        DownloadWindowTest::SetUp();
        if (HasFatalFailure()) return;
        app.WriteProfileString("Transfer", "Source", card);
        for (const char* key : {"Fill Exif Artist", "Fill Exif Copyright"})
            app.WriteProfileBool("Mask and Renaming", key, false);
        app.WriteProfileBool("Mask and Renaming", "Record Already Transfered", true);
        app.WriteProfileBool("Transfer", "Overwrite", false);
        app.WriteProfileBool("Transfer", "Close Download Dialog", false);
    }

    // The files of this test's card that the saved history holds.
    std::vector<std::string> History() const
    {
        CTransferHistory history;
        std::vector<std::string> sources;
        if (!history.LoadHistory(CTransferHistory::DefaultPath())) return sources;
        for (const TransferHistoryEntry& entry : history.Entries())
            if (entry.source.rfind(card + "/", 0) == 0) sources.push_back(entry.source);
        std::sort(sources.begin(), sources.end());
        return sources;
    }

    std::vector<std::string> messages;
};

}  // namespace

// The target takes no file: each picture's question gives the system's reason, nothing lands
// (no temporary either), the card keeps every picture, and none is recorded as downloaded, so
// the next download, with a writable target, takes them all.
TEST_F(DownloadHostileWorld, AReadOnlyTargetIsToldAndTakesNothing)
{
    // Dates no other test's pictures have: the engine's history outlives a test.
    for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"})
        WriteText(card + "/DCIM/" + name, CameraJpeg("2031:07:01 10:00:00"));
    {
        const ReadOnlyFolder target(out);
        ASSERT_TRUE(target.Holds());
        DownloadWithTheButton(messages);
    }
    ASSERT_EQ(messages.size(), 3u) << testing::PrintToString(messages);
    for (const std::string& message : messages)
        EXPECT_TRUE(message.find(std::strerror(EACCES)) != std::string::npos ||
                    message.find(std::strerror(EPERM)) != std::string::npos)
            << message;
    EXPECT_TRUE(Tree(out).empty()) << testing::PrintToString(Tree(out));
    EXPECT_EQ(Tree(card).size(), 3u);
    EXPECT_TRUE(History().empty());

    messages.clear();
    DownloadWithTheButton(messages);
    EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages);
    EXPECT_EQ(Names(out),
              (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"}));
}

// Names in the card's own 8-bit code page: the copy carries the very bytes of each name and its
// whole content, the history keeps them, and the next download knows the files as taken.
TEST_F(DownloadHostileWorld, NamesThatAreNotUtf8KeepTheirBytes)
{
    const std::vector<std::string> names = {"caf\xe9.JPG", "\xff\xfe\x80.JPG", "IMG_\xc3(.JPG"};
    for (size_t i = 0; i < names.size(); ++i)
        WriteText(card + "/DCIM/" + names[i],
                  CameraJpeg("2031:08:0" + std::to_string(i + 1) + " 10:00:00"));
    DownloadWithTheButton(messages);
    EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages);
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(Names(out), expected);
    for (const std::string& name : names)
        EXPECT_EQ(ReadText(out + "/" + name), ReadText(card + "/DCIM/" + name)) << name;
    std::vector<std::string> sources;
    for (const std::string& name : names) sources.push_back(card + "/DCIM/" + name);
    std::sort(sources.begin(), sources.end());
    EXPECT_EQ(History(), sources);

    // Downloaded already: a second download finds nothing new and copies nothing.
    fs::remove_all(out);
    DownloadWithTheButton(messages);
    EXPECT_FALSE(fs::exists(out) && !Tree(out).empty()) << testing::PrintToString(Tree(out));
}

// A download and an import share one transfer engine. While a download waits for its question
// about a file it could not copy (a folder stands at its name), the browser's import is refused
// with its message and imports nothing; and while an import holds the engine, the window's
// Download button is refused with the download's message and copies nothing.
TEST_F(DownloadHostileWorld, ADownloadAndAnImportRefuseEachOther)
{
    WriteText(card + "/DCIM/IMG_0001.JPG", CameraJpeg("2031:09:01 10:00:00"));
    WriteText(card + "/DCIM/IMG_0002.JPG", CameraJpeg("2031:09:01 11:00:00"));
    fs::create_directories(out + "/IMG_0001.JPG");
    const std::string elsewhere = root + "/elsewhere/IMG_0100.JPG";
    WriteText(elsewhere, CameraJpeg("2031:09:02 10:00:00"));
    GetFileTransferer().ApplySettings();

    QWidget browser;
    browser.show();
    bool asked = false;
    bool imported = true;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        if (!asked) {
            asked = true;  // the download's question: the import comes now
            imported = RunImport(&browser, {elsewhere}, false);
        }
        return MessageBoxResponse{IDYES, false};
    });
    CDownloadDlg dialog(nullptr);
    dialog.show();
    FindControl<QAbstractButton>(&dialog, ID_DOWNLOAD_START)->click();
    EXPECT_TRUE(downloadtest::WaitForDownload(dialog));
    ASSERT_TRUE(asked);
    EXPECT_FALSE(imported);
    ASSERT_EQ(messages.size(), 2u) << testing::PrintToString(messages);
    EXPECT_EQ(messages[1], LoadResString(IDS_IMPORT_WHILE_DOWNLOADING));
    EXPECT_TRUE(Exists(elsewhere));
    EXPECT_FALSE(Exists(out + "/IMG_0100.JPG"));
    EXPECT_TRUE(Exists(out + "/IMG_0002.JPG"));

    // An import under way holds the engine: the download's button starts nothing.
    messages.clear();
    fs::remove_all(out);
    asked = true;
    {
        const CTransferEngineHold import(TransferEngineUser::Import);
        ASSERT_TRUE(import.IsHeld());
        FindControl<QAbstractButton>(&dialog, ID_DOWNLOAD_START)->click();
        EXPECT_FALSE(dialog.IsDownloading());
    }
    EXPECT_EQ(messages, std::vector<std::string>{LoadResString(IDS_DOWNLOAD_WHILE_IMPORTING)});
    QTest::qWait(50);
    EXPECT_FALSE(fs::exists(out));
    dialog.OnCommand(ID_CLOSE);
}

// A destination that is the card's own folder, in any spelling or through a link, or a folder
// inside it (also as the fixed part of a folder mask) is refused before anything is copied:
// one message names it, and the card is left exactly as it was. The folder above the card is
// no such place and takes the pictures.
TEST_F(DownloadHostileWorld, ADestinationInsideTheCardIsRefusedAtTheStart)
{
    WriteText(card + "/DCIM/IMG_0001.JPG", CameraJpeg("2031:10:01 10:00:00"));
    WriteText(card + "/DCIM/IMG_0002.JPG", CameraJpeg("2031:10:02 10:00:00"));
    fs::create_symlink(card, root + "/card-link");
    const std::vector<std::string> before = Tree(card);
    const struct
    {
        const char* what;
        std::string destination;
        bool mask;
        bool refused;
    } cases[] = {
        {"the card itself", card, false, true},
        {"the card spelt otherwise", card + "/DCIM/..", false, true},
        {"a link to the card", root + "/card-link", false, true},
        {"a folder still to be made inside the card", card + "/DCIM/sorted/new", false, true},
        {"a folder mask inside the card", card + "/DCIM/%Y-%m-%d", true, true},
        {"the folder above the card", root + "/above", false, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        messages.clear();
        ASSERT_TRUE(GetFileTransferer().ClearHistory());
        app.WriteProfileBool("Mask and Renaming", "Use Mask", each.mask);
        app.WriteProfileString("Mask and Renaming", "Mask", each.destination);
        app.WriteProfileString("Transfer", "Destination", each.destination);
        DownloadWithTheButton(messages);
        EXPECT_EQ(Tree(card), before);
        if (each.refused) {
            ASSERT_EQ(messages.size(), 1u) << testing::PrintToString(messages);
            EXPECT_EQ(messages[0].rfind(LoadResString(IDS_DESTINATION_IN_SOURCE).substr(0, 40), 0),
                      0u)
                << messages[0];
            EXPECT_TRUE(History().empty());
        } else {
            EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages);
            EXPECT_EQ(Names(each.destination),
                      (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
        }
    }
    app.WriteProfileBool("Mask and Renaming", "Use Mask", false);
}

// A download killed in its two passes leaves its private folder in the destination. The next
// download there names that folder, whose copies are left as they are; an empty one of ours
// is cleared away without a word, and a file that only shares the name is not ours to touch.
TEST_F(DownloadHostileWorld, AKilledDownloadsCopiesAreNamedByTheNextDownloadThere)
{
    WriteText(card + "/DCIM/IMG_0001.JPG", CameraJpeg("2031:11:01 10:00:00"));
    const std::string kept = out + "/.lumbra-download-k1LL3d";
    const std::string stranded = CameraJpeg("2031:11:02 10:00:00");
    WriteText(kept + "/100CANON/IMG_0007.JPG", stranded);
    fs::create_directories(out + "/.lumbra-download-emPty0");
    WriteText(out + "/.lumbra-download-notes", "not a folder");

    DownloadWithTheButton(messages);
    EXPECT_EQ(messages, std::vector<std::string>{FormatResString(IDS_STAGING_LEFT_OVER, kept)});
    EXPECT_EQ(Tree(kept), std::vector<std::string>{"100CANON/IMG_0007.JPG"});
    EXPECT_EQ(ReadText(kept + "/100CANON/IMG_0007.JPG"), stranded);
    EXPECT_FALSE(fs::exists(out + "/.lumbra-download-emPty0"));
    EXPECT_EQ(ReadText(out + "/.lumbra-download-notes"), "not a folder");
    EXPECT_TRUE(Exists(out + "/IMG_0001.JPG"));
}

// A link standing at a picture's target name gives way to the new picture and the file it named
// is left exactly as it was; the list of files already downloaded is the user's file, edited in
// place: it is written where its link points, and the link stays.
TEST_F(DownloadHostileWorld, ALinkAtAPictureGivesWayAndTheHistoryStaysALink)
{
    const std::string picture = CameraJpeg("2031:12:01 10:00:00");
    WriteText(card + "/DCIM/IMG_0001.JPG", picture);
    app.WriteProfileBool("Transfer", "Overwrite", true);
    const std::string victim = root + "/elsewhere/keep.jpg";
    const std::string victimHistory = root + "/elsewhere/keep.txt";
    WriteText(victim, "someone else's file");
    WriteText(victimHistory, "someone else's list");
    fs::create_directories(out);
    fs::create_symlink(victim, out + "/IMG_0001.JPG");
    const std::string history = CTransferHistory::DefaultPath();
    fs::create_directories(fs::path(history).parent_path());
    fs::create_symlink(victimHistory, history);

    DownloadWithTheButton(messages);
    EXPECT_TRUE(messages.empty()) << testing::PrintToString(messages);
    EXPECT_FALSE(fs::is_symlink(out + "/IMG_0001.JPG"));
    EXPECT_EQ(ReadText(out + "/IMG_0001.JPG"), picture);
    EXPECT_TRUE(fs::is_symlink(history));
    EXPECT_EQ(History(), std::vector<std::string>{card + "/DCIM/IMG_0001.JPG"});
    EXPECT_EQ(ReadText(victim), "someone else's file");
    EXPECT_NE(ReadText(victimHistory).find("/DCIM/IMG_0001.JPG"), std::string::npos);
}
