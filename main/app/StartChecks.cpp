/*
 * Turns the results of the platform and session checks into a start mode, yes-or-no answers and
 * localized lines on stderr. The mode from CommandLineStartMode goes into ChooseDisplayPlatform,
 * which passes on whether that mode is windowless. The display and session bus checks share one
 * set of texts.
 */
#include "main/app/StartChecks.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/QvLocalization.h"
#include "framework/SessionChecks.h"
#include "main/app/CommandLineInfo.h"
#include "main/core/ui/MessageBox.h"
#include "platform/Paths.h"
#include "resources/TextIds.h"

namespace {

void SayOnErrorOutput(const std::string& text)
{
    std::fprintf(stderr, "lumbra: %s\n", text.c_str());
    std::fflush(stderr);
}

}  // namespace

int CommandLineStartMode(int argc, char** argv)
{
    // Stays StartTray unless parsing changes it; the parsed argument is dropped here, as only the
    // mode is needed.
    int mode = StartTray;
    std::string argument;
    ClumCommandLineInfo info(mode, argument);
    // Skips argv[0], the program's name, so argc must be at least 1.
    ParseCommandLine(info, std::vector<std::string>(argv + 1, argv + argc));
    return mode;
}

bool IsWindowlessMode(int mode)
{
    return mode == StartInstall || mode == StartUninstall || mode == StartQuit;
}

void LeaveAnotherUsersHomeAndSay()
{
    const std::string left = platform::LeaveAnotherUsersHome();
    // An empty result means no home was left, so nothing is printed.
    if (!left.empty())
        SayOnErrorOutput(FormatResString(IDS_START_LEFT_OTHER_HOME, left, platform::HomeFolder()));
}

namespace {

StartLineTexts LumbraStartTexts()
{
    return {IDS_START_NO_DISPLAY_SET, IDS_START_DISPLAY_REFUSED, IDS_START_DISPLAY_SILENT,
            IDS_START_PLATFORM_MISSING, IDS_START_BUS_SILENT};
}

}  // namespace

bool ChooseDisplayPlatform(int mode, int argc, char** argv)
{
    return DisplayUsableBeforeQt("lumbra", argc, argv, LumbraStartTexts(), IsWindowlessMode(mode));
}

void LeaveSilentBusesAndSay()
{
    (void)LeaveSilentSessionBus("lumbra", LumbraStartTexts());
    (void)LeaveSilentSystemBus("lumbra", IDS_START_SYSTEM_BUS_SILENT);
}

bool OwnFilesUsable()
{
    const std::vector<std::string> foreign = platform::OwnFilesOfAnotherUser();
    if (foreign.empty()) return true;
    std::string list;
    // The line break goes before every path but the first: "a" and "b" give "a\nb".
    for (const std::string& path : foreign) list += (list.empty() ? "" : "\n") + path;
    const std::string text = FormatResString(IDS_START_FILES_OF_OTHER_USER, list);
    SayOnErrorOutput(text);
    // The box needs a display, so the text has already gone to stderr.
    if (HasDisplay()) (void)ShowMessageText(nullptr, text, MB_ICONHAND, MB_OK);
    return false;
}
