// "/export" and "/import" while an instance runs: the archive work waits, under a window with
// Cancel, until the running instance has ended, so that it neither holds the files nor writes its
// settings over the imported ones. An instance that stays (the user kept work open in it) leaves
// everything as it is and the user is told; Cancel ends the wait without a word.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "framework/QvApp.h"
#include "framework/QvLocalization.h"
#include "main/app/SettingsArchiveDlg.h"
#include "main/core/CommandIds.h"
#include "main/core/ui/MessageBox.h"
#include "platform/InstanceChecker.h"
#include "resources/TextIds.h"
#include "testsupport/BuildPaths.h"
#include "testsupport/Ceilings.h"
#include "testsupport/EnglishTexts.h"
#include "testsupport/FreshSettings.h"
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

// Whether the process has ended: gone, or a zombie that nobody reaped yet.
bool ProcessEnded(qint64 pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return true;
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close == std::string::npos || line.size() < close + 3 || line[close + 2] == 'Z';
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
// the user reads that nothing was imported (or exported); with no answer at all, the waiting
// window with its Cancel shows, and Cancel ends the wait with no message.
TEST_F(SettingsArchiveWaitTest, AnInstanceThatStaysIsToldAndCancelEndsTheWaitQuietly)
{
    const struct
    {
        const char* what;
        bool importing;
        bool answers;  // the instance answers that it stays; otherwise the user cancels
        std::vector<std::string> told;
    } cases[] = {
        {"import, the instance stays",
         true,
         true,
         {LoadResString(IDS_SETTINGS_IMPORT_INSTANCE_STAYS)}},
        {"export, the instance stays",
         false,
         true,
         {LoadResString(IDS_SETTINGS_EXPORT_INSTANCE_STAYS)}},
        {"import, cancelled", true, false, {}},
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
        EXPECT_FALSE(WaitForRunningInstanceEnd(nullptr, start, c.importing));
        watch.stop();

        EXPECT_EQ(received, std::vector<int>{ID_APP_QUIT});
        EXPECT_EQ(told, c.told);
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
    EXPECT_TRUE(testsupport::SpinUntil([&] { return ProcessEnded(pid); },
                                       testsupport::kAtOnceCeilingMs));
    EXPECT_TRUE(told.empty());
    // Already seen as ended while the wait's window ran, or seen now.
    ASSERT_TRUE(resident.state() == QProcess::NotRunning || resident.waitForFinished(10000));
    EXPECT_EQ(resident.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(resident.exitCode(), 0);
    EXPECT_FALSE(start.PreviousInstanceRunning());
}
