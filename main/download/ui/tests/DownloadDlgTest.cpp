// The download dialog driven headlessly: automatic and manual downloads through the real
// prompts, the after-download actions and their order, the fields and the action list.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <csignal>
#include <mutex>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "framework/ResourceUi.h"
#include "main/core/AppLinks.h"
#include "main/core/FileHelpers.h"
#include "main/core/ui/CommandHelpers.h"
#include "main/core/ui/HistoryCombo.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/OverwriteDlg.h"
#include "main/core/ui/ProgressDlg.h"
#include "main/download/ui/ListFilesDlg.h"
#include "main/download/ui/PromptDlg.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"
#include "testsupport/ModalDialogDriver.h"
#include "main/download/ui/DownloadDlg.h"
#include "main/download/ui/ImportRun.h"
#include "main/download/FileTransferer.h"
#include "main/download/TransfererDOS.h"
#include "main/download/tests/TransferTestSupport.h"
#include "platform/Resources.h"
#include "main/download/ui/tests/DownloadWindowFixture.h"
#include "testsupport/BuildPaths.h"
#include "testsupport/Ceilings.h"
#include "testsupport/ToolOutput.h"

using namespace transfertest;
namespace fs = std::filesystem;

namespace {

using downloadtest::HeldCard;

// The item of the dialog's menu bar that runs the command, as the user picks it.
void PickMenuItem(CDownloadDlg& dialog, int command)
{
    auto* bar = dialog.findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    for (QAction* title : bar->actions())
        if (QMenu* menu = title->menu())
            for (QAction* item : menu->actions())
                if (MenuItemCommand(item) == command) {
                    ASSERT_TRUE(item->isEnabled()) << command;
                    item->trigger();
                    return;
                }
    ADD_FAILURE() << "no menu item for command " << command;
}

class DownloadDialog : public downloadtest::DownloadWindowTest
{
protected:
    void SetUp() override
    {
        DownloadWindowTest::SetUp();
        if (HasFatalFailure()) return;
        app.WriteProfileBool("Transfer", "Close Download Dialog", true);
        GetFileTransferer().ApplySettings();
    }

    void Photo(const std::string& name, const std::string& date)
    {
        WriteText(card + "/DCIM/100CANON/" + name, CameraJpeg(date));
    }
};

}  // namespace

TEST(DownloadPrograms, ArgumentsAreBuiltWordByWordFromTheTransferredFiles)
{
    const std::vector<std::string> files = {"/pics/a.jpg", "/PICS/b.jpg", "/other/c d.jpg"};
    struct
    {
        const char* argumentTemplate;
        std::vector<std::string> expected;
    } cases[] = {
        {"%F", {"/pics/a.jpg", "/PICS/b.jpg", "/other/c d.jpg"}},
        {"%D", {"/pics", "/other"}},  // folders once, compared without regard to case
        {"-open %f --in \"%d\"", {"-open", "/pics/a.jpg", "--in", "/pics"}},
        {"--all=%F", {"--all=\"/pics/a.jpg\" \"/PICS/b.jpg\" \"/other/c d.jpg\""}},
        {"100%", {"100%"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildProgramArguments(c.argumentTemplate, files), c.expected)
            << c.argumentTemplate;

    // A file name cannot add arguments or bring placeholders of its own.
    const std::vector<std::string> hostile = {"/card/a\" --delete \"%d.jpg"};
    EXPECT_EQ(BuildProgramArguments("%f", hostile), hostile);
    EXPECT_EQ(BuildProgramArguments("%F", hostile), hostile);
}

TEST_F(DownloadDialog, AutomaticDownloadForASourceDownloadsAndCloses)
{
    Photo("IMG_0001.JPG", "2024:03:01 10:00:00");
    Photo("IMG_0002.JPG", "2024:03:01 11:00:00");
    app.WriteProfileBool("Transfer", "Auto Download", true);
    app.WriteProfileBool("Transfer", "Close Download Dialog", false);  // closes anyway
    app.WriteProfileBool("Transfer", "Set Read-Only flag", true);
    app.WriteProfileBool("Transfer", "Auto-transform", true);

    CDownloadDlg dialog(nullptr);
    dialog.SetSource(card);
    QTimer failSafe;
    failSafe.setSingleShot(true);
    QObject::connect(&failSafe, &QTimer::timeout, &dialog, [&] { dialog.done(99); });
    failSafe.start(20000);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);  // closed by the download, not by the fail-safe
    EXPECT_EQ(Tree(out), (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG"}));
    EXPECT_EQ(dialog.ActionsRun(), (std::vector<std::string>{"rotate", "read-only"}));
    EXPECT_TRUE(IsReadOnlyFile(out + "/IMG_0001.JPG"));
    EXPECT_EQ(Tree(card).size(), 2u);
}

// "Turn the pictures upright" after a download, over camera portraits whose sides are not whole
// JPEG blocks (72 x 40 with 4:2:0 sampling): the question whether to compress them again comes
// once for all of them. No leaves them stored turned, named at the end of the download; Yes
// turns them all.
TEST_F(DownloadDialog, TurningUprightAsksOnceForPicturesThatCannotBeTurnedWithoutLoss)
{
    REQUIRE_TOOL("exiftool");
    REQUIRE_TOOL("identify");
    app.WriteProfileBool("Transfer", "Auto-transform", true);
    app.WriteProfileString("Transfer", "Source", card);
    int round = 0;
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Yes" : "No");
        fs::remove_all(card);
        fs::remove_all(out);
        for (const int number : {1, 2}) {
            const std::string path =
                card + "/DCIM/100CANON/IMG_" + std::to_string(round * 2 + number) + ".JPG";
            const std::string jpeg = PlainJpeg(72, 40, Qt::darkCyan, 90);
            WriteText(path,
                      jpeg.substr(0, 2) + ExifDateSegment("2024:03:01 10:00:00") + jpeg.substr(2));
            int exitCode = -1;
            testsupport::RunTool(
                "exiftool",
                {"-q", "-overwrite_original", "-n", "-Orientation=6", QString::fromStdString(path)},
                &exitCode);
            ASSERT_EQ(exitCode, 0);
        }
        ++round;
        GetFileTransferer().ApplySettings();
        std::vector<MessageBoxRequest> boxes;
        ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
            boxes.push_back(request);
            return MessageBoxResponse{(request.style & MB_YESNO) ? answer : IDOK, false};
        });
        CDownloadDlg dialog(nullptr);
        dialog.show();
        FindControl<QAbstractButton>(&dialog, ID_DOWNLOAD_START)->click();
        EXPECT_TRUE(downloadtest::WaitForDownload(dialog));
        dialog.OnCommand(ID_CLOSE);

        const std::vector<std::string> copies = Tree(out);
        ASSERT_EQ(copies.size(), 2u);
        const std::string first = out + "/" + copies[0], second = out + "/" + copies[1];
        EXPECT_EQ(dialog.ActionsRun(), std::vector<std::string>{"rotate"});
        ASSERT_GE(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, FormatResString(IDS_AUTO_ROTATE_NOT_LOSSLESS, first));
        for (const std::string& copy : {first, second}) {
            EXPECT_EQ(testsupport::ExifToolTag(copy, "Orientation", {"-s3", "-n"}),
                      answer == IDYES ? "1" : "6");
            EXPECT_EQ(testsupport::RunTool("identify",
                                           {"-format", "%w %h", QString::fromStdString(copy)}),
                      answer == IDYES ? "40 72" : "72 40");
        }
        if (answer == IDYES) {
            EXPECT_EQ(boxes.size(), 1u);
        } else {
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[1].text,
                      FormatResString(IDS_AUTO_ROTATE_LEFT_TURNED, first + "\n" + second));
        }
    }
}

// "Wait for the program" with a program that never ends: the window's thread goes on (the wait
// runs on a worker under a progress window), Cancel on that window ends the wait, the program
// goes on running, and the download's remaining steps run.
TEST_F(DownloadDialog, WaitingForAProgramThatNeverEndsIsCancelledOnItsProgressWindow)
{
    Photo("IMG_0001.JPG", "2024:03:01 10:00:00");
    const std::string folder = out + "-programs";
    fs::create_directories(folder);
    const std::string endless = folder + "/endless", second = folder + "/second";
    WriteText(endless, "#!/bin/sh\necho $$ > '" + folder + "/endless.pid'\nexec sleep 600\n");
    WriteText(second, "#!/bin/sh\necho \"$@\" > '" + folder + "/second.out'\n");
    ::chmod(endless.c_str(), 0755);
    ::chmod(second.c_str(), 0755);
    app.WriteProfileBool("Transfer", "Auto Download", true);
    app.WriteProfileBool("Transfer", "Run Program 1", true);
    app.WriteProfileString("Transfer", "Program 1 Program", endless);
    app.WriteProfileString("Transfer", "Program 1 Arguments", "%f");
    app.WriteProfileBool("Transfer", "Program 1 Wait", true);
    app.WriteProfileBool("Transfer", "Run Program 2", true);
    app.WriteProfileString("Transfer", "Program 2 Program", second);
    app.WriteProfileString("Transfer", "Program 2 Arguments", "%f");
    app.WriteProfileBool("Transfer", "Program 2 Wait", true);

    CDownloadDlg dialog(nullptr);
    dialog.SetSource(card);
    // The window's loop goes on while the program is waited for: the user's ticks come while
    // the program runs, and the wait is held open (nothing cancels it) until several came.
    int ticksWhileWaiting = 0;
    bool cancelled = false;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, &dialog, [&] {
        if (cancelled || !fs::exists(folder + "/endless.pid")) return;
        if (++ticksWhileWaiting < 5) return;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window == &dialog || !window->isVisible()) continue;
            if (auto* cancel = FindControl<QPushButton>(window, IDCANCEL)) {
                cancel->click();
                cancelled = true;
            }
        }
    });
    user.start(20);
    QTimer failSafe;
    failSafe.setSingleShot(true);
    QObject::connect(&failSafe, &QTimer::timeout, &dialog, [&] { dialog.done(99); });
    failSafe.start(60000);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    user.stop();

    EXPECT_TRUE(cancelled);
    EXPECT_GE(ticksWhileWaiting, 5);
    EXPECT_EQ(dialog.ActionsRun(), (std::vector<std::string>{"program 1", "program 2"}));
    EXPECT_EQ(ReadText(folder + "/second.out"), out + "/IMG_0001.JPG\n");
    // The program itself was left running.
    const pid_t pid = std::stoi(ReadText(folder + "/endless.pid"));
    EXPECT_EQ(::kill(pid, 0), 0);
    ::kill(pid, SIGKILL);
}

TEST_F(DownloadDialog, ManualDownloadAnswersDescriptionAndOverwriteThroughTheRealDialogs)
{
    Photo("IMG_0001.JPG", "2024:03:01 10:00:00");
    Photo("IMG_0002.JPG", "2024:03:02 10:00:00");
    fs::create_directories(out + "/[2024-03-02] Harbour");
    WriteText(out + "/[2024-03-02] Harbour/IMG_0002.JPG", "older");
    app.WriteProfileString("Transfer", "Source", card);
    app.WriteProfileBool("Mask and Renaming", "Use Mask", true);
    app.WriteProfileString("Mask and Renaming", "Mask", out + "/[%Y-%m-%d] %P");
    app.WriteProfileInt("Mask and Renaming", "Date Initialization", 2);
    GetFileTransferer().ApplySettings();

    CDownloadDlg dialog(nullptr);
    auto describe = [](const std::string& text) {
        return [text](QWidget* window) {
            if (!qobject_cast<CPromptDlg*>(window)) return false;
            FindControl<CHistoryCombo>(window, IDC_PROMPT_DESCRIPTION)->SetText(text);
            FindControl<QAbstractButton>(window, IDOK)->click();
            return true;
        };
    };
    ModalDialogDriver driver({
        [&](QWidget* window) {
            if (window != &dialog) return false;
            // The field shows that the destination is decided per day.
            auto* destination = FindControl<QLineEdit>(window, IDC_DOWNLOAD_DESTINATION);
            EXPECT_FALSE(destination->isEnabled());
            EXPECT_EQ(destination->text(), ResText(IDS_DESTINATION_PER_DAY));
            QTimer::singleShot(0, &dialog, [&] { dialog.OnCommand(ID_DOWNLOAD_START); });
            return true;
        },
        describe("Market"),
        describe("Harbour"),
        [](QWidget* window) {
            if (!qobject_cast<COverwriteDlg*>(window)) return false;
            FindControl<QAbstractButton>(window, IDOK)->click();  // replace it
            return true;
        },
    });
    dialog.DoModal();
    EXPECT_EQ(driver.Done(), 4u);
    EXPECT_EQ(Tree(out), (std::vector<std::string>{"[2024-03-01] Market/IMG_0001.JPG",
                                                   "[2024-03-02] Harbour/IMG_0002.JPG"}));
    EXPECT_NE(ReadText(out + "/[2024-03-02] Harbour/IMG_0002.JPG"), "older");
}

// The download runs beside the window: while the card holds up a file, the window takes the
// user's click on its progress window's Cancel; the run then ends within a second after the
// file in hand, which arrives whole, and the move takes nothing else off the card.
TEST_F(DownloadDialog, CancelStopsAfterTheCurrentFileAndLosesNothing)
{
    for (int i = 1; i <= 30; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "IMG_%04d.JPG", i);
        Photo(name, "2024:03:01 10:00:00");
    }
    // A card that holds up its third file until the window has answered.
    HeldCard held;
    held.UseForCameras();
    app.WriteProfileInt("Camera", "Type", CameraWia);
    app.WriteProfileString("Transfer", "Source", card);
    app.WriteProfileInt("Transfer", "Action", 1);  // move: the card must still lose nothing
    app.WriteProfileBool("Transfer", "Close Download Dialog", false);
    GetFileTransferer().ApplySettings();

    CDownloadDlg dialog(nullptr);
    dialog.show();
    // The user's click is handled while the card holds up the run.
    QElapsedTimer sinceCancel;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        CProgressDlg* progress = dialog.Prompts().Progress();
        if (sinceCancel.isValid() || !held.IsHolding() || !progress) return;
        auto* cancel = FindControl<QAbstractButton>(progress->GetWindow(), IDCANCEL);
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
        EXPECT_FALSE(cancel->isEnabled());
        sinceCancel.start();
        held.Release();
    });
    user.start(5);
    FindControl<QAbstractButton>(&dialog, ID_DOWNLOAD_START)->click();
    EXPECT_TRUE(dialog.IsDownloading());  // the button returned while the run goes on
    ASSERT_TRUE(downloadtest::WaitForDownload(dialog));
    ASSERT_TRUE(sinceCancel.isValid());
    EXPECT_LT(sinceCancel.elapsed(), testsupport::kAtOnceCeilingMs);
    EXPECT_EQ(dialog.Prompts().Progress(), nullptr);

    const std::vector<std::string> moved = Tree(out);
    EXPECT_EQ(moved, (std::vector<std::string>{"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"}));
    for (const std::string& name : moved)
        EXPECT_EQ(ReadText(out + "/" + name), CameraJpeg("2024:03:01 10:00:00")) << name;
    EXPECT_EQ(Tree(card).size(), 27u);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(FindControl<QAbstractButton>(&dialog, ID_DOWNLOAD_START)->isEnabled());
}

TEST_F(DownloadDialog, ActionListFollowsTheSettingsAndEmptyCardsRunNothing)
{
    app.WriteProfileString("Transfer", "Source", card);
    app.WriteProfileBool("Transfer", "Start Slideshow Immediatly", true);
    app.WriteProfileBool("Transfer", "Post Process Images", true);
    GetFileTransferer().ApplySettings();
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });

    CDownloadDlg dialog(nullptr);
    dialog.show();
    auto* list = FindControl<QListWidget>(&dialog, IDC_DOWNLOAD_ACTIONS);
    ASSERT_EQ(list->count(), 9);
    for (int row = 0; row < 9; ++row)
        EXPECT_EQ(list->item(row)->text(), ResText(kDownloadActionTexts[row])) << row;
    QListWidgetItem* slideshow = list->item(8);
    EXPECT_FALSE(slideshow->flags() & Qt::ItemIsEnabled);  // only with the full-screen view
    EXPECT_EQ(list->item(6)->checkState(), Qt::Checked);

    // An empty card: the engine says so, no action runs and the dialog stays.
    ASSERT_TRUE(dialog.Download(false));
    ASSERT_TRUE(downloadtest::WaitForDownload(dialog));
    EXPECT_FALSE(dialog.LastDownloadTransferred());
    EXPECT_TRUE(dialog.ActionsRun().empty());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(messages.size(), 1u);
    dialog.OnCommand(ID_CLOSE);
    EXPECT_FALSE(app.GetProfileBool("Transfer", "Start Slideshow Immediatly", true));
}

// Every control carries its English text; the picture of the dialog is kept beside the tests
// (download-dialog.png) for a person to look at.
TEST_F(DownloadDialog, EveryControlShowsItsText)
{
    app.WriteProfileString("Transfer", "Source", card);
    GetFileTransferer().ApplySettings();
    CDownloadDlg dialog(nullptr);
    dialog.show();
    EXPECT_FALSE(dialog.windowTitle().isEmpty());
    dialog.grab().save(QString::fromStdString(testsupport::BinaryDir() + "/download-dialog.png"));

    auto checkText = [](const QString& text, const QString& what) {
        EXPECT_FALSE(text.trimmed().isEmpty()) << what.toStdString();
        EXPECT_FALSE(text.contains('%')) << what.toStdString() << ": " << text.toStdString();
    };
    // Our controls are named by their numbers; Qt's own helpers are not checked.
    auto isControl = [](QWidget* widget) {
        bool numbered = false;
        widget->objectName().toInt(&numbered);
        return numbered;
    };
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (isControl(label)) checkText(label->text(), label->objectName());
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        if (!isControl(button)) continue;
        const int id = button->objectName().toInt();
        if (id == IDC_DOWNLOAD_SOURCE_BROWSE || id == IDC_DOWNLOAD_DESTINATION_BROWSE)
            EXPECT_FALSE(button->icon().isNull()) << id;  // folder buttons show an icon
        else
            checkText(button->text(), button->objectName());
    }
    auto* combo = FindControl<QComboBox>(&dialog, IDC_DOWNLOAD_ACTION);
    ASSERT_EQ(combo->count(), 2);
    for (int i = 0; i < combo->count(); ++i) checkText(combo->itemText(i), "action combo");
    auto* list = FindControl<QListWidget>(&dialog, IDC_DOWNLOAD_ACTIONS);
    for (int row = 0; row < list->count(); ++row) checkText(list->item(row)->text(), "action");
    auto* menuBar = dialog.findChild<QMenuBar*>();
    ASSERT_TRUE(menuBar);
    EXPECT_EQ(menuBar->actions().size(), 3);
    for (QAction* menu : menuBar->actions()) checkText(menu->text(), "menu");
    dialog.OnCommand(ID_CLOSE);
}

// The window speaks of the device the pictures come off: of a card for a folder or volume, of
// a camera for every camera connection (gphoto2, the serial cable or USB, the Canon link), and
// it changes its words when the preferences choose another device while it is open.
TEST_F(DownloadDialog, TheChoicesSpeakOfACameraOrACardAsTheSourceIs)
{
    app.WriteProfileString("Transfer", "Source", card);
    // Opening and changing the device ask nothing and touch no device.
    size_t boxes = 0;
    ScopedMessageBoxResponder responder([&boxes](const MessageBoxRequest&) {
        ++boxes;
        return MessageBoxResponse{IDCANCEL, false};
    });
    const struct
    {
        int type;
        bool camera;
    } sources[] = {
        {CameraMassStorage, false}, {CameraWia, true},      {CameraSerialUsb, true},
        {CameraSerialPort, true},   {CameraCanonSdk, true},
    };
    // Every text the user reads in the options: the two actions and the two folder choices.
    auto optionTexts = [](const CDownloadDlg& dialog) {
        QStringList texts;
        auto* combo = FindControl<QComboBox>(&dialog, IDC_DOWNLOAD_ACTION);
        for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
        texts << FindControl<QAbstractButton>(&dialog, IDC_DOWNLOAD_KEEP_FOLDERS)->text();
        texts << FindControl<QAbstractButton>(&dialog, IDC_DOWNLOAD_FLAT)->text();
        return texts;
    };
    auto expectWording = [&optionTexts](const CDownloadDlg& dialog, bool camera) {
        const QStringList texts = optionTexts(dialog);
        const QString all = texts.join('\n');
        EXPECT_EQ(all.contains("card", Qt::CaseInsensitive), !camera) << all.toStdString();
        EXPECT_EQ(all.contains("camera", Qt::CaseInsensitive), camera) << all.toStdString();
        EXPECT_EQ(texts[0], ResText(camera ? IDS_TRANSFER_COPY_CAMERA : IDS_TRANSFER_COPY));
        EXPECT_EQ(texts[1], ResText(camera ? IDS_TRANSFER_MOVE_CAMERA : IDS_TRANSFER_MOVE));
        // The folder choice keeps its access key in either wording.
        EXPECT_EQ(AccessKey(texts[2]), QChar('k'));
    };
    for (const auto& source : sources) {
        SCOPED_TRACE(source.type);
        app.WriteProfileInt("Camera", "Type", source.type);
        GetFileTransferer().ApplySettings();
        CDownloadDlg dialog(nullptr);
        dialog.show();
        expectWording(dialog, source.camera);
        // The other kind of device chosen in the preferences while the window is open: the
        // sheet has the window save its settings first and reload them afterwards.
        dialog.OnSaveOptions();
        app.WriteProfileInt("Camera", "Type", source.camera ? CameraMassStorage : CameraWia);
        dialog.OnOptionsChanged();
        expectWording(dialog, !source.camera);
        // The chosen action stays chosen under its new words.
        EXPECT_EQ(FindControl<QComboBox>(&dialog, IDC_DOWNLOAD_ACTION)->currentIndex(), 0);
        dialog.OnCommand(ID_CLOSE);
    }
    EXPECT_EQ(boxes, 0u);
    app.WriteProfileInt("Camera", "Type", CameraMassStorage);
}

// Refresh and List files read the card on the dialog's worker: a card that stalls leaves the
// window answering (its events run, its controls out of reach meanwhile), and once the card
// answers the fields follow and the list shows what the card holds.
TEST_F(DownloadDialog, RefreshAndListFilesLeaveTheWindowAnsweringWhileTheCardStalls)
{
    Photo("IMG_0001.JPG", "2024:03:01 10:00:00");
    Photo("IMG_0002.JPG", "2024:03:01 11:00:00");
    app.WriteProfileInt("Camera", "Type", CameraWia);
    app.WriteProfileString("Transfer", "Source", card);
    // What a camera calls its card: the listing of its files starts there.
    app.WriteProfileString("Camera", "Memory Card Directory", card);
    app.WriteProfileInt("Transfer", "Directory Structure", 0);
    std::vector<std::string> messages;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });

    for (const int command : {ID_DOWNLOAD_REFRESH, ID_DOWNLOAD_LIST_FILES}) {
        SCOPED_TRACE(command);
        HeldCard stalled(HeldCard::HoldAt::Listing);
        stalled.UseForCameras();
        GetFileTransferer().ApplySettings();
        CDownloadDlg dialog(nullptr);
        dialog.show();
        QStringList listed;
        ModalDialogDriver driver({[&](QWidget* window) {
            auto* list = FindControl<QListWidget>(window, IDC_LIST_FILES_LIST);
            if (!list) return false;
            for (int row = 0; row < list->count(); ++row) listed << list->item(row)->text();
            window->close();
            return true;
        }});

        PickMenuItem(dialog, command);
        // The item returned at once; the window's events go on while the card holds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return stalled.IsHolding(); }, 5000));
        EXPECT_TRUE(dialog.IsDeviceBusy());
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(5);
        EXPECT_TRUE(QTest::qWaitFor([&] { return ticks > 3; }, 5000));
        EXPECT_TRUE(stalled.IsHolding());
        EXPECT_FALSE(FindControl<QAbstractButton>(&dialog, ID_DOWNLOAD_START)->isEnabled());
        // Closing now waits for the listing rather than pulling the engine from under it.
        dialog.OnCommand(ID_CLOSE);
        EXPECT_TRUE(dialog.isVisible());

        stalled.Release();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !dialog.IsDeviceBusy(); }, 10000));
        if (command == ID_DOWNLOAD_LIST_FILES) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return driver.Done() == 1; }, 5000));
            EXPECT_EQ(listed,
                      (QStringList{"DCIM/100CANON/IMG_0001.JPG", "DCIM/100CANON/IMG_0002.JPG"}));
        } else {
            EXPECT_TRUE(GetFileTransferer().IsListed());
        }
        EXPECT_TRUE(messages.empty()) << messages.front();
        // The close asked for meanwhile is carried out once the card has answered.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dialog.isVisible(); }, 5000));
    }
}

// A download and the browser's import share the transfer engine: whichever starts second is
// refused with a message and changes nothing, and runs normally once the first has ended.
class TransferOverlap : public DownloadDialog
{
protected:
    void SetUp() override
    {
        DownloadDialog::SetUp();
        if (HasFatalFailure()) return;
        for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"})
            Photo(name, "2024:03:01 10:00:00");
        // A camera whose copies the test holds up, listed from the card folder.
        app.WriteProfileInt("Camera", "Type", CameraWia);
        app.WriteProfileString("Transfer", "Source", card);
        app.WriteProfileString("Camera", "Memory Card Directory", card);
        held.UseForCameras();
        GetFileTransferer().ApplySettings();
        elsewhere = root + "/elsewhere";
        WriteText(elsewhere + "/IMG_0100.JPG", CameraJpeg("2024:03:02 10:00:00"));
    }

    bool Arrived(const std::string& name) const
    {
        const std::vector<std::string> files = Tree(out);
        return std::any_of(files.begin(), files.end(), [&](const std::string& path) {
            return fs::path(path).filename() == name;
        });
    }

    HeldCard held;
    std::string elsewhere;
    // Every message shown, answered with answer.
    std::vector<std::string> messages;
    int answer = IDOK;
    ScopedMessageBoxResponder responder{[this](const MessageBoxRequest& request) {
        messages.push_back(request.text);
        return MessageBoxResponse{answer, false};
    }};
};

TEST_F(TransferOverlap, AnImportWhileTheDownloadRunsIsRefusedWithAMessage)
{
    CDownloadDlg dialog(nullptr);
    dialog.show();
    FindControl<QAbstractButton>(&dialog, ID_DOWNLOAD_START)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.IsHolding(); }, 5000));

    QWidget browser;
    EXPECT_FALSE(RunImport(&browser, {elsewhere + "/IMG_0100.JPG"}, true));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("download is under way"), std::string::npos) << messages[0];
    EXPECT_TRUE(fs::exists(elsewhere + "/IMG_0100.JPG"));
    EXPECT_FALSE(Arrived("IMG_0100.JPG"));

    held.Release();
    ASSERT_TRUE(downloadtest::WaitForDownload(dialog));
    for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"})
        EXPECT_TRUE(Arrived(name)) << name;
    // The engine is free again.
    EXPECT_TRUE(RunImport(&browser, {elsewhere + "/IMG_0100.JPG"}, true));
    EXPECT_TRUE(Arrived("IMG_0100.JPG"));
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(TransferOverlap, TheDownloadButtonWhileAnImportRunsIsRefusedWithAMessage)
{
    held.Release();
    // The import's copy is held, as a disk that stalls on a read holds it.
    HeldCard importHeld(HeldCard::HoldAt::FirstCopy);
    importHeld.UseForImports();
    answer = IDYES;
    CDownloadDlg dialog(nullptr);
    dialog.show();
    auto* download = FindControl<QAbstractButton>(&dialog, ID_DOWNLOAD_START);

    bool clicked = false;
    bool downloadingMeanwhile = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (clicked || !importHeld.IsHolding()) return;
        clicked = true;
        download->click();
        downloadingMeanwhile = dialog.IsDownloading() || dialog.IsDeviceBusy();
        importHeld.Release();
    });
    poll.start(5);
    QWidget browser;
    (void)RunImport(&browser, {elsewhere + "/IMG_0100.JPG"}, false);
    poll.stop();

    ASSERT_TRUE(clicked);
    EXPECT_FALSE(downloadingMeanwhile);
    EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& text) {
        return text.find("import has ended") != std::string::npos;
    })) << testing::PrintToString(messages);
    EXPECT_TRUE(Arrived("IMG_0100.JPG"));
    EXPECT_FALSE(Arrived("IMG_0001.JPG")) << "no download ran";

    // The engine is free again: the same button downloads now.
    const size_t shown = messages.size();
    ASSERT_TRUE(download->isEnabled());
    download->click();
    ASSERT_TRUE(downloadtest::WaitForDownload(dialog));
    EXPECT_EQ(messages.size(), shown) << testing::PrintToString(messages);
    for (const char* name : {"IMG_0001.JPG", "IMG_0002.JPG", "IMG_0003.JPG"})
        EXPECT_TRUE(Arrived(name)) << name << testing::PrintToString(Tree(out));
}

// File > Browse Pictures opens the browser at its default folder, except when the dialog was
// opened from the browser, which stands beneath it already: there the item is disabled.
TEST_F(DownloadDialog, BrowsePicturesIsDisabledOnlyOverTheBrowser)
{
    QWidget browserWindow, otherWindow;
    AppLinks& links = GetAppLinks();
    int opened = 0;
    links.imageBrowserWindow = [&] { return &browserWindow; };
    links.openImageBrowser = [&](const std::string& folder, const std::string& file) {
        EXPECT_EQ(folder, "");
        EXPECT_EQ(file, "");
        ++opened;
    };
    struct Case
    {
        const char* name;
        QWidget* parent;
        bool enabled;
    } const cases[] = {
        {"no parent", nullptr, true},
        {"another window", &otherWindow, true},
        {"the browser", &browserWindow, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened = 0;
        CDownloadDlg dialog(c.parent);
        QAction* browse = nullptr;
        for (QAction* menu : dialog.findChild<QMenuBar*>()->actions())
            if (menu->menu() && !browse) browse = FindMenuCommand(menu->menu(), ID_BROWSE);
        ASSERT_NE(browse, nullptr);
        EXPECT_EQ(browse->isEnabled(), c.enabled);
        browse->trigger();
        EXPECT_EQ(opened, c.enabled ? 1 : 0);
        dialog.OnCommand(ID_CLOSE);
    }
    links.imageBrowserWindow = {};
    links.openImageBrowser = {};
}
