// "lumbra /quit" from a second start, handed to the resident instance (this test program, as
// start-up makes it) while the user's work is under way: a job with its progress window, a
// modal dialog with a question over it. The instance stops the job and waits for it, closes the
// dialogs as Cancel and the browser (which saves its settings), and its event loop returns
// normally, with code 0, instead of the process being cut off; the start answers 0 only once the
// instance has ended. A window holding work the user has not saved (an edited picture, a typed
// mail) asks its own question first, and No keeps the work and the program, and the start that
// asked answers 1 with a line that says why. A start that meets the instance inside its end
// waits for that end, however long it takes, and then starts itself.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/FileUtils.h"
#include "framework/Option.h"
#include "framework/QvApp.h"
#include "framework/ResourceUi.h"
#include "main/app/AppCommands.h"
#include "main/app/MainWnd.h"
#include "main/app/tests/MenuClicks.h"
#include "main/browser/ui/ImageBrowser.h"
#include "main/browser/ui/tests/BrowserMenuDriver.h"
#include "main/catalogue/AlbumStore.h"
#include "main/core/ui/JobProgressWindow.h"
#include "main/core/ui/MessageBox.h"
#include "main/core/ui/ImageListCtrl.h"
#include "main/editing/ui/EnhanceImageDlg.h"
#include "main/metadata/ui/AddCommentDlg.h"
#include "main/metadata/ui/IptcPages.h"
#include "main/metadata/ui/IptcSheet.h"
#include "main/printing/ui/ScrapbookDlg.h"
#include "main/publishing/MailOptions.h"
#include "main/publishing/ui/MailDlg.h"
#include "platform/InstanceChecker.h"
#include "resources/CommandIds.h"
#include "resources/TextIds.h"
#include "testsupport/BuildPaths.h"
#include "testsupport/Ceilings.h"
#include "testsupport/RunningInstance.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FileBytes.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Runs "lumbra /quit" once ready() holds (polled on a thread of its own); notes how that start
// ended and what it wrote on its error output.
class QuitStart
{
public:
    explicit QuitStart(std::function<bool()> ready)
        : m_thread([this, ready = std::move(ready)] {
              for (int i = 0; i < 3000 && !ready(); ++i) std::this_thread::sleep_for(10ms);
              QProcess start;
              start.start(QString::fromStdString(testsupport::BinaryDir() + "/bin/lumbra"),
                          {"/quit"});
              const bool ended =
                  start.waitForFinished(60000) && start.exitStatus() == QProcess::NormalExit;
              if (!ended) start.kill();
              m_code = ended ? start.exitCode() : -1;
              m_errors = start.readAllStandardError().toStdString();
              m_finished = true;
          })
    {
    }
    ~QuitStart()
    {
        if (m_thread.joinable()) m_thread.join();
    }
    // Waits for the start's end: its exit code (-1 when it did not end normally).
    int ExitCode()
    {
        if (m_thread.joinable()) m_thread.join();
        return m_code;
    }
    bool Ended() { return ExitCode() == 0; }
    const std::string& Errors()
    {
        (void)ExitCode();
        return m_errors;
    }
    // The start has ended (without waiting for it).
    bool Finished() const { return m_finished; }

private:
    int m_code = -1;
    std::string m_errors;
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

class QuitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(testsupport::BinaryDir() + "/bin/lumbra"));
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        app.WriteProfileBool("General", "Wizard 3.1 Run", true);
        ASSERT_TRUE(wnd.Create());
        ASSERT_TRUE(checker->Activate());
        ASSERT_FALSE(checker->PreviousInstanceRunning());
        wnd.AttachInstanceChecker(checker.get());
        ASSERT_TRUE(checker->PublishWindow());
    }
    // Stands for the end of this process, the instance: a start waiting for it learns of it.
    void EndInstance() { checker.reset(); }
    void TearDown() override
    {
        // The event loop has returned: as at the program's end, the quit helper stands down.
        NotifyCleanExitStarted();
    }

    testsupport::EnglishTexts english;
    CqvApp app;
    CMainWnd wnd;
    std::unique_ptr<platform::InstanceChecker> checker =
        std::make_unique<platform::InstanceChecker>("lumbra instance checker");
};

}  // namespace

// The job stops at the quit and is waited for: it still writes to its caller's data after it
// noticed the cancel, and the waiting call returns only after that.
TEST_F(QuitTest, QuitWhileAJobRunsStopsTheJobAndWaitsForIt)
{
    auto started = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<std::atomic<bool>>(false);
    bool returned = false;
    bool endedAtReturn = false;
    QTimer::singleShot(0, [&] {
        CJobProgressWindow job;
        int written = 0;  // the caller's data the job uses to the end
        job.Run([&job, &written, started, ended](CWorker::CJobContext& context) {
            job.OpenProgress(context, 100);
            *started = true;
            while (!context.IsCancelled()) std::this_thread::sleep_for(5ms);
            // The last step after the cancel takes a moment, as closing a file does.
            std::this_thread::sleep_for(300ms);
            written = 1;
            *ended = true;
        });
        returned = true;
        endedAtReturn = *ended && written == 1;
    });
    QuitStart quit([started] { return started->load(); });
    EXPECT_EQ(QApplication::exec(), 0);
    // The start answers once the instance has ended, not before.
    EXPECT_FALSE(quit.Finished());
    EndInstance();
    EXPECT_TRUE(quit.Ended()) << quit.Errors();
    EXPECT_TRUE(returned);
    EXPECT_TRUE(endedAtReturn);
}

// A modal dialog with a question over it, and the browser open: the question is answered No, the
// dialog cancelled, and the browser closed, saving its folder, before the loop returns.
TEST_F(QuitTest, QuitWithADialogOpenClosesItAsCancelAndSavesAtTheEnd)
{
    const std::string folder = testsupport::PrivateHome() + "/quit-browse";
    fs::create_directories(folder);
    app.WriteProfileStdString("Image Browser", "Directory", "");
    int answer = 0;
    int dialogResult = -1;
    std::atomic<bool> questionShown = false;
    QTimer::singleShot(0, [&] { OpenImageBrowser(folder, ""); });
    QTimer::singleShot(0, [&] {
        // Shown over the browser once it is up, as the user opens a tool's dialog.
        ASSERT_TRUE(testsupport::SpinUntil([] { return IsImageBrowserVisible(); }, 30000));
        QDialog dialog(GetImageBrowser());
        QTimer::singleShot(0, &dialog, [&] {
            questionShown = true;
            answer = ShowMessageText(&dialog, "Replace the file?", MB_ICONQUESTION, MB_YESNO);
        });
        dialogResult = dialog.exec();
    });
    QuitStart quit([&] { return questionShown.load(); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(quit.Finished());
    EndInstance();
    EXPECT_TRUE(quit.Ended()) << quit.Errors();
    EXPECT_EQ(answer, IDNO);
    EXPECT_EQ(dialogResult, QDialog::Rejected);
    EXPECT_FALSE(IsImageBrowserVisible());
    std::string saved = app.GetProfileStdString("Image Browser", "Directory", "");
    if (!saved.empty() && saved.back() == '/') saved.pop_back();
    EXPECT_EQ(saved, folder);
}

// A second start while the instance is inside its end (the quit went through, its loop has
// returned, and it saves and takes things apart for longer than a start waits for an answer):
// the start is told that the instance is ending, waits without saying that it does not answer,
// and once the instance has ended, starts itself.
TEST_F(QuitTest, AStartDuringTheEndWaitsForItAndThenStartsItself)
{
    const std::string lumbra = testsupport::BinaryDir() + "/bin/lumbra";
    const std::string folder = testsupport::PrivateHome() + "/quit-ending";
    fs::create_directories(folder);
    QuitStart quit([] { return true; });
    EXPECT_EQ(QApplication::exec(), 0);
    // The end begins, as at the program's end: the quit helper stands down, and from here this
    // thread handles no more events while the end saves.
    NotifyCleanExitStarted();
    const std::string socket = checker->SocketPath();
    const int waitingForTheEnd = testsupport::ConnectionsTakenAt(socket);
    QProcess second;
    second.start(QString::fromStdString(lumbra), {"/browse", QString::fromStdString(folder)});
    ASSERT_TRUE(second.waitForStarted(testsupport::kBoundedWaitCeilingMs));
    // The start has been told (its connection was taken, and is kept); the end then outlasts
    // the time a start waits for an answer. The test asserts no time of its own.
    QElapsedTimer ceiling;
    ceiling.start();
    while (testsupport::ConnectionsTakenAt(socket) <= waitingForTheEnd &&
           ceiling.elapsed() < testsupport::kBoundedWaitCeilingMs)
        std::this_thread::sleep_for(20ms);
    ASSERT_GT(testsupport::ConnectionsTakenAt(socket), waitingForTheEnd);
    std::this_thread::sleep_for(std::chrono::milliseconds(platform::kInstanceAnswerLimitMs + 1000));
    EXPECT_FALSE(quit.Finished());
    EXPECT_FALSE(testsupport::ProcessEnded(second.processId()))
        << second.readAllStandardError().toStdString();

    EndInstance();
    EXPECT_TRUE(quit.Ended()) << quit.Errors();
    platform::InstanceChecker probe("lumbra instance checker");
    EXPECT_TRUE(testsupport::SpinUntil(
        [&] { return probe.BringPreviousToFront() == platform::PeerAnswer::Answered; },
        testsupport::kBoundedWaitCeilingMs));
    EXPECT_EQ(second.state(), QProcess::Running);
    second.kill();
    ASSERT_TRUE(second.waitForFinished(testsupport::kBoundedWaitCeilingMs));
    const std::string errors = second.readAllStandardError().toStdString();
    EXPECT_EQ(errors.find("lumbra: "), std::string::npos) << errors;
}

namespace {

enum class QuitFrom
{
    Tray,         // the tray menu's Quit
    SecondStart,  // "lumbra /quit" handed over by a second start
};
enum class Holder
{
    EnhanceEditor,  // a picture rotated in the enhance editor
    MailComposer,   // a mail typed in the composer
    IptcSheet,      // a caption typed in the IPTC sheet
    CommentDialog,  // a comment typed in the comment dialog
    Scrapbook,      // a photo placed on a scrapbook page
};
struct UnsavedCase
{
    QuitFrom from;
    Holder holder;
};

constexpr char kTyped[] = "See you at the beach";

// How the user opens each window from the browser, makes work in it and sees that work.
struct HolderSteps
{
    int command;        // of the browser's menu bar
    uint32_t question;  // the text of the window's own question
    std::function<QDialog*(QWidget* modal)> window;
    // Makes the work; false while the window is not ready for it yet.
    std::function<bool(QDialog* window)> makeWork;
    std::function<bool(QDialog* window)> workKept;
};

bool TypeInto(QWidget* field)
{
    if (!field) return false;
    field->setFocus();
    QTest::keyClicks(field, kTyped);
    return true;
}

HolderSteps StepsFor(Holder holder)
{
    switch (holder) {
        case Holder::EnhanceEditor:
            return {ID_ENHANCE, IDS_ENHANCE_DISCARD_EDITS,
                    [](QWidget* modal) { return qobject_cast<CEnhanceImageDlg*>(modal); },
                    [](QDialog* window) {
                        // The colour tool is remembered when the editor closes.
                        for (const int button : {IDC_ENHANCE_TOOL_COLOR, IDC_ENHANCE_ROTATE_CW})
                            QTest::mouseClick(FindControl<QAbstractButton>(window, button),
                                              Qt::LeftButton);
                        return true;
                    },
                    [](QDialog* window) {
                        return static_cast<CEnhanceImageDlg*>(window)->History().CanUndo();
                    }};
        case Holder::MailComposer:
            return {ID_BROWSER_MAIL, IDS_MAIL_DISCARD_FOR_QUIT,
                    [](QWidget* modal) { return qobject_cast<CMailDlg*>(modal); },
                    [](QDialog* window) {
                        return TypeInto(FindControl<QTextEdit>(window, CMailDlg::IDC_BODY));
                    },
                    [](QDialog* window) {
                        return FindControl<QTextEdit>(window, CMailDlg::IDC_BODY)->toPlainText() ==
                               kTyped;
                    }};
        case Holder::IptcSheet:
            return {ID_EDIT_IPTC, IDS_IPTC_DISCARD_FOR_QUIT,
                    [](QWidget* modal) { return qobject_cast<CIptcSheet*>(modal); },
                    [](QDialog* window) {
                        return TypeInto(FindControl<QLineEdit>(window, IDC_IPTC_CAPTION));
                    },
                    [](QDialog* window) {
                        return FindControl<QLineEdit>(window, IDC_IPTC_CAPTION)->text() == kTyped;
                    }};
        case Holder::CommentDialog:
            return {ID_BROWSER_EDIT_COMMENTS, IDS_COMMENT_DISCARD_FOR_QUIT,
                    [](QWidget* modal) { return qobject_cast<CAddCommentDlg*>(modal); },
                    [](QDialog* window) {
                        auto* text = FindControl<QPlainTextEdit>(window, IDC_ADD_COMMENT_TEXT);
                        if (text) text->selectAll();
                        return TypeInto(text);
                    },
                    [](QDialog* window) {
                        return FindControl<QPlainTextEdit>(window, IDC_ADD_COMMENT_TEXT)
                                   ->toPlainText() == kTyped;
                    }};
        case Holder::Scrapbook:
            return {ID_BROWSER_ALBUM_SCRAPBOOK, IDS_SCRAPBOOK_DISCARD_FOR_QUIT,
                    [](QWidget* modal) { return qobject_cast<CScrapbookDlg*>(modal); },
                    [](QDialog* window) {
                        // The album's photo, selected, is put into the first photo area.
                        auto* book = static_cast<CScrapbookDlg*>(window);
                        auto* list = FindControl<CImageListCtrl>(book, IDC_SCRAPBOOK_PHOTOS);
                        if (!book->PhotosLoaded() || !book->View()->Template() || !list ||
                            list->count() == 0 || book->View()->Slots().empty())
                            return false;
                        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                                          list->visualItemRect(list->item(0)).center());
                        const ScrapbookSlot& area = book->View()->Slots().begin()->second;
                        QTest::mouseClick(book->View(), Qt::LeftButton, Qt::NoModifier,
                                          book->View()->ToWindow({(area.left + area.right) / 2,
                                                                  (area.top + area.bottom) / 2}));
                        return true;
                    },
                    [](QDialog* window) {
                        const ScrapbookSlots& areas =
                            static_cast<CScrapbookDlg*>(window)->View()->Slots();
                        return std::any_of(areas.begin(), areas.end(), [](const auto& area) {
                            return area.second.picture != nullptr;
                        });
                    }};
    }
    return {};
}

std::string CaseName(const ::testing::TestParamInfo<UnsavedCase>& tested)
{
    static const char* const kHolders[] = {"EnhanceEditor", "MailComposer", "IptcSheet",
                                           "CommentDialog", "Scrapbook"};
    return std::string(tested.param.from == QuitFrom::Tray ? "Tray" : "SecondStart") +
           kHolders[static_cast<int>(tested.param.holder)];
}

class QuitWithUnsavedWorkTest : public QuitTest, public ::testing::WithParamInterface<UnsavedCase>
{
protected:
    void SetUp() override
    {
        QuitTest::SetUp();
        folder = testsupport::PrivateHome() + "/quit-unsaved";
        fs::remove_all(folder);
        fs::create_directories(folder);
        app.WriteProfileStdString("Image Browser", "Thumbnail Database", folder + "/lumbra.db");
        app.WriteProfileStdString("Image Browser", "Directory", "");
        fs::remove(GetAlbumsFilePath());
        RegisterAppLinks();
        // A way to send is set up, so the mail command asks nothing first.
        WriteOption(MailOptions::kServer, std::string("smtp.example.org"));
        picture = folder + "/beach.jpg";
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(QString::fromStdString(picture), "JPEG"));
        pictureBytes = testsupport::ReadWholeFile(picture);
    }

    std::string folder;
    std::string picture;
    std::string pictureBytes;
};

}  // namespace

// The quit comes while the window holds the user's work: the window's own question appears over
// it; No keeps the window with the work and the program running, and a second quit asks again;
// Yes then ends the event loop with code 0 after the windows closed, the browser saving its
// folder as it does at every end, and nothing of the work written.
TEST_P(QuitWithUnsavedWorkTest, TheWindowAsksNoKeepsTheWorkAndYesEndsNormally)
{
    const UnsavedCase c = GetParam();
    const HolderSteps steps = StepsFor(c.holder);
    const std::string question = LoadResString(steps.question);

    QSystemTrayIcon* tray = nullptr;
    if (c.from == QuitFrom::Tray) {
        wnd.ShowTrayIcon(true);
        tray = wnd.findChild<QSystemTrayIcon*>();
        ASSERT_NE(tray, nullptr);
    }
    // Each quit: a click on the tray's item, or the next second start let go.
    std::atomic<int> startsLetGo{0};
    std::optional<QuitStart> firstStart, secondStart;
    if (!tray) {
        firstStart.emplace([&] { return startsLetGo >= 1; });
        secondStart.emplace([&] { return startsLetGo >= 2; });
    }
    const auto requestQuit = [&] {
        if (tray)
            QTimer::singleShot(0, [&] { menuclicks::ClickTrayItem(tray, ID_APP_QUIT); });
        else
            ++startsLetGo;
    };

    // What the user sees, step by step: the window, the question, the window again, the
    // question again.
    int phase = 0;
    QPointer<QDialog> window;
    std::vector<std::string> questions;
    std::vector<bool> overTheWindow;
    bool keptAfterNo = false;
    bool busy = false;
    const auto answer = [&](QWidget* box, int button) {
        auto* text = FindControl<QLabel>(box, IDC_MESSAGEBOX_TEXT);
        questions.push_back(text ? text->text().toStdString() : std::string());
        overTheWindow.push_back(box->parentWidget() && box->parentWidget()->window() == window);
        auto* press = FindControl<QAbstractButton>(box, button);
        ASSERT_NE(press, nullptr);
        QTimer::singleShot(0, press, [press] { press->click(); });
    };
    QTimer script;
    script.setInterval(5);
    QObject::connect(&script, &QTimer::timeout, [&] {
        if (busy) return;
        busy = true;
        QWidget* modal = QApplication::activeModalWidget();
        // A question box over the window (whose own labels may carry the box's text id too).
        const bool boxUp = modal && modal != window.data() &&
                           FindControl<QAbstractButton>(modal, IDYES) &&
                           FindControl<QAbstractButton>(modal, IDNO);
        switch (phase) {
            case 0:
                if (!window) window = steps.window(modal);
                if (!window || !steps.makeWork(window)) break;
                phase = 1;
                requestQuit();
                break;
            case 1:
            case 3:
                if (!boxUp) break;
                answer(modal, phase == 1 ? IDNO : IDYES);
                ++phase;
                break;
            case 2:
                // Back in the window, the quit given up.
                if (boxUp || modal != window.data() || wnd.Quitting()) break;
                // The first start has its answer once the user said No.
                if (firstStart && !firstStart->Finished()) break;
                keptAfterNo = window->isVisible() && (!tray || wnd.TrayIconVisible()) &&
                              steps.workKept(window);
                phase = 3;
                requestQuit();
                break;
            default:
                break;
        }
        busy = false;
    });
    script.start();

    QTimer::singleShot(0, [&] {
        CImageBrowser* browser = browsertest::ShownBrowser();
        ASSERT_NE(browser, nullptr);
        browser->BrowseFolder(folder, false, picture);
        ASSERT_TRUE(
            testsupport::SpinUntil([&] { return browser->GetFirstSelectedFile() == picture; }));
        if (c.holder == Holder::Scrapbook) {
            browser->ClearAlbum();
            ASSERT_TRUE(browser->AddFileToCurrentAlbum(picture));
        }
        ASSERT_TRUE(browsertest::ClickMenuItem(*browser, steps.command));
    });
    QTimer failSafe;
    failSafe.setSingleShot(true);
    QObject::connect(&failSafe, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    failSafe.start(60000);
    EXPECT_EQ(QApplication::exec(), 0);
    script.stop();
    if (firstStart) {
        // Let go in any case, so that a failed run does not wait for them.
        startsLetGo = 2;
        // The first start heard that the instance stays, and says so; the second answers only
        // once the instance has ended.
        EXPECT_EQ(firstStart->ExitCode(), 1);
        EXPECT_EQ(firstStart->Errors(), "lumbra: " + LoadResString(IDS_QUIT_INSTANCE_STAYS) + "\n");
        EXPECT_FALSE(secondStart->Finished());
        EndInstance();
        EXPECT_TRUE(secondStart->Ended()) << secondStart->Errors();
    }

    EXPECT_EQ(phase, 4);
    EXPECT_TRUE(keptAfterNo);
    EXPECT_EQ(questions, (std::vector<std::string>{question, question}));
    EXPECT_EQ(overTheWindow, (std::vector<bool>{true, true}));
    EXPECT_TRUE(!window || !window->isVisible());
    EXPECT_FALSE(IsImageBrowserVisible());
    std::string saved = app.GetProfileStdString("Image Browser", "Directory", "");
    if (!saved.empty() && saved.back() == '/') saved.pop_back();
    EXPECT_EQ(saved, folder);
    // The work went: the picture is as it was, and nothing was written beside it.
    EXPECT_EQ(testsupport::ReadWholeFile(picture), pictureBytes);
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_TRUE(entry.path() == picture || entry.path().extension() != ".jpg") << entry.path();
    if (c.holder == Holder::EnhanceEditor) {
        EXPECT_EQ(app.GetProfileInt("Enhance Image", "Last Used Tool", 0), kEnhanceToolColor);
    }
}

INSTANTIATE_TEST_SUITE_P(EachWayAndWindow, QuitWithUnsavedWorkTest,
                         ::testing::Values(UnsavedCase{QuitFrom::Tray, Holder::EnhanceEditor},
                                           UnsavedCase{QuitFrom::SecondStart,
                                                       Holder::EnhanceEditor},
                                           UnsavedCase{QuitFrom::Tray, Holder::MailComposer},
                                           UnsavedCase{QuitFrom::SecondStart, Holder::MailComposer},
                                           UnsavedCase{QuitFrom::Tray, Holder::IptcSheet},
                                           UnsavedCase{QuitFrom::Tray, Holder::CommentDialog},
                                           UnsavedCase{QuitFrom::Tray, Holder::Scrapbook}),
                         CaseName);
