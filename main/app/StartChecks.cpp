#include "main/app/StartChecks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/QvLocalization.h"
#include "main/app/CommandLineInfo.h"
#include "main/core/ui/MessageBox.h"
#include "platform/Display.h"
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
    int mode = StartTray;
    std::string argument;
    ClumCommandLineInfo info(mode, argument);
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
    if (!left.empty())
        SayOnErrorOutput(FormatResString(IDS_START_LEFT_OTHER_HOME, left, platform::HomeFolder()));
}

bool ChooseDisplayPlatform(int mode)
{
    // A platform the user chose that needs no display server (offscreen, minimal, vnc ...) is
    // Qt's to open.
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (chosen && *chosen && !std::strstr(chosen, "xcb") && !std::strstr(chosen, "wayland"))
        return true;
    const platform::DisplayProbe probe = platform::ProbeDisplay();
    if (probe.answer == platform::DisplayAnswer::Answers) return true;
    if (IsWindowlessMode(mode)) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return true;
    }
    switch (probe.answer) {
        case platform::DisplayAnswer::Silent:
            SayOnErrorOutput(FormatResString(IDS_START_DISPLAY_SILENT, probe.name));
            break;
        case platform::DisplayAnswer::Refuses:
            SayOnErrorOutput(FormatResString(IDS_START_DISPLAY_REFUSED, probe.name));
            break;
        default:
            SayOnErrorOutput(LoadResString(IDS_START_NO_DISPLAY_SET));
            break;
    }
    return false;
}

bool OwnFilesUsable()
{
    const std::vector<std::string> foreign = platform::OwnFilesOfAnotherUser();
    if (foreign.empty()) return true;
    std::string list;
    for (const std::string& path : foreign) list += (list.empty() ? "" : "\n") + path;
    const std::string text = FormatResString(IDS_START_FILES_OF_OTHER_USER, list);
    SayOnErrorOutput(text);
    if (HasDisplay()) (void)ShowMessageText(nullptr, text, MB_ICONHAND, MB_OK);
    return false;
}
