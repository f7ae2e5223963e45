#include "main/app/SettingsFailureReport.h"

#include <QCoreApplication>

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "framework/QvLocalization.h"
#include "main/app/CommandLineInfo.h"
#include "main/core/ui/MessageBox.h"
#include "platform/Registry.h"
#include "resources/TextIds.h"

namespace {

struct Failure
{
    std::string file;
    std::string reason;
};

std::mutex g_mutex;
// The failure waiting to be told, and whether one was told already.
std::optional<Failure> g_pending;
bool g_told = false;

std::optional<Failure> TakePending()
{
    std::lock_guard lock(g_mutex);
    if (!g_pending) return std::nullopt;
    g_told = true;
    return std::exchange(g_pending, std::nullopt);
}

std::string FailureText(const Failure& failure)
{
    return FormatResString(IDS_SETTINGS_NOT_SAVED, failure.file, failure.reason);
}

}  // namespace

void InstallSettingsFailureReport()
{
    {
        std::lock_guard lock(g_mutex);
        g_pending.reset();
        g_told = false;
    }
    platform::SetRegWriteFailureHandler(
        [](platform::RegRoot root, const std::string& file, const std::string& reason) {
            // Only the user's own settings: the machine-wide registrations have their own
            // messages.
            if (root != platform::RegRoot::CurrentUser) return;
            {
                std::lock_guard lock(g_mutex);
                if (g_told || g_pending) return;
                g_pending = Failure{file, reason};
            }
            // Writes come from any thread, and from inside windows that are closing: the
            // message waits for the window's thread to be free.
            if (QCoreApplication* app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app,
                    [] {
                        if (const std::optional<Failure> failure = TakePending())
                            ShowMessageText(nullptr, FailureText(*failure), MB_ICONHAND, MB_OK);
                    },
                    Qt::QueuedConnection);
        });
}

void ShowPendingSettingsFailure()
{
    const std::optional<Failure> failure = TakePending();
    if (!failure) return;
    if (HasDisplay())
        ShowMessageText(nullptr, FailureText(*failure), MB_ICONHAND, MB_OK);
    else
        std::fprintf(stderr, "lumbra: %s\n", FailureText(*failure).c_str());
}
