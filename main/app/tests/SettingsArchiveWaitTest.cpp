// "/export" and "/import" while an instance runs: the archive work waits, under a window with
// Cancel, until the running instance has ended, so that it neither holds the files nor writes its
// settings over the imported ones. An instance that stays (the user kept work open in it) leaves
// everything as it is and the user is told; Cancel ends the wait without a word, and withdraws
// the request with the question it put in the instance. Every instance of the user is ended,
// those started with "/forcemulti" too; one inside its own end is waited for until it has ended.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "main/app/MainWnd.h"
#include "main/app/SettingsArchiveDlg.h"
#include "main/core/UnsavedWork.h"
#include "main/core/CommandIds.h"
#include "main/core/ui/MessageBox.h"
#include "platform/InstanceChecker.h"
#include "resources/TextIds.h"
#include "testsupport/BuildPaths.h"
#include "testsupport/Ceilings.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
#include "testsupport/RunningInstance.h"
#include "testsupport/TestEnvironment.h"
#include "testsupport/UserInput.h"

namespace fs = std::filesystem;

namespace {

constexpr char kCheckerName[] = "lumbra instance checker";

// The visible window that shows text, other than the message boxes; null while none shows.
QWidget* WindowShowing(const std::string& text)
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible()) continue;
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->text().toStdString() == text && label->isVisible()) return label->window();
    }
    return nullptr;
}

QAbstractButton* CancelOf(QWidget* window)
{
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (button->text() == "Cancel") return button;
    return nullptr;
}

class SettingsArchiveWaitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(testsupport::InitAppWithEmptySettings(app));
        app.WriteProfileBool("General", "Wizard 3.1 Run", true);
        app.WriteProfileBool("General", "Auto Update", false);
    }

    testsupport::EnglishTexts english;
    CqvApp app;
};

}  // namespace

// The instance of this process takes the quit: once it answers that it stays, the wait ends and
// the user reads that nothing was imported (or exported), on the error output here where there
// is no display; with no answer at all, the waiting window with its Cancel shows, and Cancel
// ends the wait with no message and withdraws the quit in the instance.
TEST_F(SettingsArchiveWaitTest, AnInstanceThatStaysIsToldAndCancelEndsTheWaitQuietly)
{
    const struct
    {
        const char* what;
        bool importing;
        bool answers;  // the instance answers that it stays; otherwise the user cancels
        std::string told;
    } cases[] = {
        {"import, the instance stays", true, true,
         "lumbra: " + LoadResString(IDS_SETTINGS_IMPORT_INSTANCE_STAYS) + "\n"},
        {"export, the instance stays", false, true,
         "lumbra: " + LoadResString(IDS_SETTINGS_EXPORT_INSTANCE_STAYS) + "\n"},
        {"import, cancelled", true, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::InstanceChecker instance(kCheckerName);
        ASSERT_TRUE(instance.Activate());
        ASSERT_TRUE(instance.PublishWindow());
        std::vector<int> received;
        QObject::connect(&instance, &platform::InstanceChecker::commandReceived, [&](int command) {
            received.push_back(command);
            // The user kept the work: the quit is given up.
            if (c.answers) instance.AnswerQuitRefused();
        });
        int withdrawn = 0;
        QObject::connect(&instance, &platform::InstanceChecker::quitWithdrawn,
                         [&] { ++withdrawn; });
        bool waitingShown = false;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* window = WindowShowing(LoadResString(IDS_WAITING_FOR_INSTANCE_END));
            if (!window) return;
            waitingShown = true;
            if (!c.answers && !received.empty())
                if (QAbstractButton* cancel = CancelOf(window)) cancel->click();
        });
        watch.start(10);
        std::vector<std::string> told;
        ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
            told.push_back(request.text);
            return MessageBoxResponse{IDOK, false};
        });

        platform::InstanceChecker start(kCheckerName);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(WaitForRunningInstanceEnd(nullptr, start, c.importing));
        const std::string errors = ::testing::internal::GetCapturedStderr();
        watch.stop();
        // The withdrawal arrives on the instance's side after the wait has ended.
        if (!c.answers) {
            EXPECT_TRUE(testsupport::SpinUntil([&] { return withdrawn > 0; }));
        }

        EXPECT_EQ(received, std::vector<int>{ID_APP_QUIT});
        EXPECT_TRUE(told.empty());
        if (c.told.empty()) {
            EXPECT_EQ(errors.find("lumbra: "), std::string::npos) << errors;
        } else {
            EXPECT_NE(errors.find(c.told), std::string::npos) << errors;
        }
        EXPECT_EQ(withdrawn, c.answers ? 0 : 1);
        if (!c.answers) {
            EXPECT_TRUE(waitingShown);
        }
    }
}

// A real instance (lumbra in the tray) asked to quit by the import: the wait returns only once
// that process has ended, so nothing of it can write its settings after the import.
TEST_F(SettingsArchiveWaitTest, TheWaitEndsOnlyOnceARealInstanceHasEnded)
{
    const std::string lumbra = testsupport::BinaryDir() + "/bin/lumbra";
    ASSERT_TRUE(fs::exists(lumbra));
    QProcess resident;
    resident.setProcessChannelMode(QProcess::ForwardedChannels);
    resident.start(QString::fromStdString(lumbra), {"/tray"});
    ASSERT_TRUE(resident.waitForStarted(10000));
    const qint64 pid = resident.processId();
    platform::InstanceChecker start(kCheckerName);
    ASSERT_TRUE(testsupport::SpinUntil([&] { return start.PreviousInstanceRunning(); }, 60000));

    std::vector<std::string> told;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        told.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    EXPECT_TRUE(WaitForRunningInstanceEnd(nullptr, start, true));
    // The wait ends as the instance's process closes its files on its way out: the system may
    // still be taking the rest of it apart for a moment.
    EXPECT_TRUE(testsupport::SpinUntil([&] { return testsupport::ProcessEnded(pid); },
                                       testsupport::kAtOnceCeilingMs));
    EXPECT_TRUE(told.empty());
    // Already seen as ended while the wait's window ran, or seen now.
    ASSERT_TRUE(resident.state() == QProcess::NotRunning || resident.waitForFinished(10000));
    EXPECT_EQ(resident.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(resident.exitCode(), 0);
    EXPECT_FALSE(start.PreviousInstanceRunning());
}

// An instance started beside the first with "/forcemulti" is asked to quit too, and the wait
// ends only once it has ended as well: it would otherwise write its old settings over the
// imported ones when it ends.
TEST_F(SettingsArchiveWaitTest, TheWaitEndsEveryInstanceThoseStartedBesideTheFirstToo)
{
    const QString lumbra = QString::fromStdString(testsupport::BinaryDir() + "/bin/lumbra");
    platform::InstanceChecker start(kCheckerName);
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(lumbra, {"/tray"});
    ASSERT_TRUE(first.waitForStarted(testsupport::kBoundedWaitCeilingMs));
    ASSERT_TRUE(testsupport::SpinUntil(
        [&] { return start.BringPreviousToFront() == platform::PeerAnswer::Answered; },
        testsupport::kBoundedWaitCeilingMs));
    QProcess beside;
    beside.setProcessChannelMode(QProcess::ForwardedChannels);
    beside.start(lumbra, {"/forcemulti"});
    ASSERT_TRUE(beside.waitForStarted(testsupport::kBoundedWaitCeilingMs));
    const qint64 firstPid = first.processId(), besidePid = beside.processId();
    // It listens among the user's instances, and not in the first one's place.
    const std::string besideSocket = start.InstanceFolder() + "/" + std::to_string(besidePid);
    ASSERT_TRUE(testsupport::SpinUntil([&] { return fs::exists(besideSocket); },
                                       testsupport::kBoundedWaitCeilingMs));

    std::vector<std::string> told;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        told.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });
    EXPECT_TRUE(WaitForRunningInstanceEnd(nullptr, start, true));
    EXPECT_TRUE(told.empty());
    EXPECT_TRUE(testsupport::SpinUntil(
        [&] { return testsupport::ProcessEnded(firstPid) && testsupport::ProcessEnded(besidePid); },
        testsupport::kAtOnceCeilingMs));
    for (QProcess* process : {&first, &beside}) {
        ASSERT_TRUE(process->state() == QProcess::NotRunning ||
                    process->waitForFinished(testsupport::kAtOnceCeilingMs));
        EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process->exitCode(), 0);
    }
    EXPECT_FALSE(start.AnyOtherInstanceRunning());
}

// The running instance is inside its own end, which takes longer than a start waits for an
// answer: the import waits for that end under its window, and goes on once the instance has
// ended, without a word to the user.
TEST_F(SettingsArchiveWaitTest, AnInstanceInsideItsEndIsWaitedForUntilItHasEnded)
{
    auto instance = std::make_unique<platform::InstanceChecker>(kCheckerName);
    ASSERT_TRUE(instance->Activate());
    ASSERT_TRUE(instance->PublishWindow());
    instance->AnnounceEnd();
    const std::string socket = instance->SocketPath();
    bool waitingShown = false;
    bool gone = false;
    QElapsedTimer since;  // the wait's request was taken
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (WindowShowing(LoadResString(IDS_WAITING_FOR_INSTANCE_END))) waitingShown = true;
        if (!instance) return;
        if (!since.isValid()) {
            if (testsupport::ConnectionsTakenAt(socket) > 0) since.start();
            return;
        }
        // The end outlasts the time a start waits for an answer (the test asserts no time of
        // its own); then it is done.
        if (since.elapsed() > platform::kInstanceAnswerLimitMs + 1000) {
            gone = true;
            instance.reset();
        }
    });
    watch.start(10);
    std::vector<std::string> told;
    ScopedMessageBoxResponder responder([&](const MessageBoxRequest& request) {
        told.push_back(request.text);
        return MessageBoxResponse{IDOK, false};
    });

    platform::InstanceChecker start(kCheckerName);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(WaitForRunningInstanceEnd(nullptr, start, true));
    const bool goneAtReturn = gone;
    const std::string errors = ::testing::internal::GetCapturedStderr();
    watch.stop();
    EXPECT_TRUE(goneAtReturn);
    EXPECT_TRUE(waitingShown);
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(errors.find("lumbra: "), std::string::npos) << errors;
}

namespace {

constexpr char kArchiveWaitQuestion[] =
    "The mail you are writing has not been sent. Quit lumbra and lose it?";

// A window that holds typed work and asks before a quit loses it.
class ArchiveWaitTypedWork : public IUnsavedWork
{
public:
    explicit ArchiveWaitTypedWork(std::vector<std::string>& events) : m_events(events) {}
    virtual ~ArchiveWaitTypedWork() = default;
    bool HasUnsavedWork() override { return true; }
    bool ConfirmDiscardForQuit() override
    {
        const int answer =
            ShowMessageText(nullptr, kArchiveWaitQuestion, MB_ICONEXCLAMATION, MB_YESNO);
        m_events.push_back(answer == IDYES ? "answered Yes" : "answered No");
        return answer == IDYES;
    }

private:
    std::vector<std::string>& m_events;
};

}  // namespace

// The export's wait is cancelled while the running instance asks whether its quit may lose the
// user's work: the question goes with the request, as a No (the work and the instance stay),
// instead of staying up where a Yes would end lumbra for an export that was not done.
TEST_F(SettingsArchiveWaitTest, CancelWithdrawsTheQuestionTheQuitPutInTheRunningInstance)
{
    CMainWnd wnd;
    ASSERT_TRUE(wnd.Create());
    platform::InstanceChecker instance(kCheckerName);
    ASSERT_TRUE(instance.Activate());
    wnd.AttachInstanceChecker(&instance);
    ASSERT_TRUE(instance.PublishWindow());
    std::vector<std::string> events;
    ArchiveWaitTypedWork work(events);
    CUnsavedWorkRegistration registration(&work);

    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!WindowShowing(kArchiveWaitQuestion)) return;
        if (std::find(events.begin(), events.end(), "question shown") != events.end()) return;
        events.push_back("question shown");
        QWidget* waiting = WindowShowing(LoadResString(IDS_WAITING_FOR_INSTANCE_END));
        ASSERT_NE(waiting, nullptr);
        QAbstractButton* cancel = CancelOf(waiting);
        ASSERT_NE(cancel, nullptr);
        events.push_back("Cancel");
        cancel->click();
    });
    watch.start(10);

    platform::InstanceChecker start(kCheckerName);
    EXPECT_FALSE(WaitForRunningInstanceEnd(nullptr, start, false));
    events.push_back("wait ended");
    watch.stop();

    EXPECT_EQ(events,
              (std::vector<std::string>{"question shown", "Cancel", "answered No", "wait ended"}));
    EXPECT_EQ(WindowShowing(kArchiveWaitQuestion), nullptr);
    EXPECT_FALSE(wnd.Quitting());
    // The instance still answers, and a later quit asks again.
    EXPECT_TRUE(start.PreviousInstanceRunning());
}
