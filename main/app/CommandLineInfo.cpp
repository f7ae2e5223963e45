#include "main/app/CommandLineInfo.h"

#include "framework/FileUtils.h"
#include "framework/QvLocalization.h"
#include "main/core/CommandIds.h"
#include "main/browser/BrowserOptions.h"
#include "main/download/DownloadOptions.h"
#include "main/viewer/ViewerOptions.h"
#include "main/core/ui/MessageBox.h"
#include "platform/Display.h"
#include "platform/InstanceChecker.h"
#include "resources/TextIds.h"

#include <QGuiApplication>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

void ClumCommandLineInfo::ParseParam(const std::string& param, bool isSwitch, bool isLast)
{
    if (isSwitch) {
        // "browse" sets its mode and lets the comparisons go on; every other name ends them.
        if (param == "browse") m_mode = StartBrowse;
        static const struct
        {
            const char* name;
            int mode;
        } kSwitches[] = {{"tray", StartTray},
                         {"download", StartTransfer},
                         {"transfer", StartTransfer},
                         {nullptr, StartTransfer},
                         {"quit", StartQuit},
                         {"install", StartInstall},
                         {"uninstall", StartUninstall},
                         {"export", StartExportSettings},
                         {"import", StartImportSettings},
                         {"forcemulti", StartForceMulti}};
        for (const auto& s : kSwitches) {
            if (!s.name) {
                // A Still Image start names its device after the prefix; only the event
                // matters here.
                if (param.compare(0, 10, "StiDevice:") == 0) {
                    m_mode = StartTransfer;
                    m_argument = "sti:";
                    return;
                }
                continue;
            }
            if (param == s.name) {
                m_mode = s.mode;
                return;
            }
        }
        return;
    }
    if (isLast) m_argument = param;
}

namespace {

// Linux paths begin with '/', as switches do: a token is a plain parameter when it holds a
// further '/' or names something that exists ("/home/me/a.jpg", "/photo.jpg"), and a switch
// otherwise ("/tray", "/Browse", "/StiDevice:...").
bool IsSlashSwitch(const std::string& token)
{
    if (token.compare(1, 10, "StiDevice:") == 0) return true;
    return token.find('/', 1) == std::string::npos && !PathExists(token);
}

// A mounted volume's root other than the system's: the folder lies on another device than
// its parent.
bool IsVolumeRoot(const std::string& path)
{
    struct stat self
    {
    }, parent{};
    if (path.empty() || path == "/" || ::stat(path.c_str(), &self) != 0 || !S_ISDIR(self.st_mode))
        return false;
    return ::stat((path + "/..").c_str(), &parent) == 0 && parent.st_dev != self.st_dev;
}

// The path as the starting process means it: a relative one is taken from this process's
// working folder, since the instance that uses it (perhaps one that runs already) has a working
// folder of its own. "." and empty parts go, so "." is the working folder itself; a ".." at the
// start climbs from the working folder (the system gives it without links, so that is where the
// system would go), and one further on is left for the system to follow.
std::string AbsoluteFromWorkingFolder(const std::string& path)
{
    if (path.empty() || path[0] == '/') return path;
    std::error_code error;
    const std::string folder = std::filesystem::current_path(error).string();
    // Without a working folder (it was deleted) nothing better can be made of the name.
    if (error || folder.empty() || folder[0] != '/') return path;
    std::vector<std::string> parts;
    const auto split = [](const std::string& text, auto&& take) {
        size_t start = 0;
        while (start <= text.size()) {
            const size_t end = std::min(text.find('/', start), text.size());
            take(text.substr(start, end - start));
            start = end + 1;
        }
    };
    split(folder, [&](const std::string& part) {
        if (!part.empty()) parts.push_back(part);
    });
    bool leading = true;
    split(path, [&](const std::string& part) {
        if (part.empty() || part == ".") return;
        if (part == ".." && leading) {
            if (!parts.empty()) parts.pop_back();
            return;
        }
        leading = false;
        parts.push_back(part);
    });
    std::string absolute;
    for (const std::string& part : parts) absolute += "/" + part;
    return absolute.empty() ? "/" : absolute;
}

}  // namespace

void ParseCommandLine(ClumCommandLineInfo& info, const std::vector<std::string>& arguments)
{
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string token = arguments[i];
        const bool isSwitch =
            token.size() > 1 && (token[0] == '-' || (token[0] == '/' && IsSlashSwitch(token)));
        if (isSwitch) token.erase(0, 1);
        info.ParseParam(token, isSwitch, i + 1 == arguments.size());
    }
}

bool NormaliseStartMode(int& mode, std::string& argument)
{
    bool skipCheck = false;
    // Every path names what it names from this process's working folder, in this instance and
    // in one that runs already and gets it handed over.
    if ((mode == StartOpenFile || mode == StartBrowse || mode == StartForceMulti ||
         mode == StartTransfer) &&
        argument != "sti:")
        argument = AbsoluteFromWorkingFolder(argument);
    if (mode == StartForceMulti) {
        mode = StartBrowse;
        skipCheck = true;
    } else if (mode == StartOpenFile && argument.empty()) {
        mode = StartBrowse;
    } else if (mode == StartTransfer && !argument.empty() && argument != "sti:") {
        RemoveBackslash(argument);
        // A volume root ("/media/me/CARD") becomes its memory-card folder.
        if (IsVolumeRoot(argument)) {
            const std::string folder = ReadOption(CameraOptions::kMemoryCardDirectory);
            AppendBackslash(argument);
            argument += folder;
        }
    }
    return skipCheck;
}

platform::PeerAnswer HandOverToRunningInstance(const platform::InstanceChecker& checker, int mode,
                                               const std::string& argument,
                                               const platform::AnswerWatch& watch)
{
    const platform::PeerAnswer front = checker.BringPreviousToFront(watch);
    if (front != platform::PeerAnswer::Answered) return front;
    int command = 0;
    switch (mode) {
        case StartTray:
            command = ID_STAY_RESIDENT;
            break;
        case StartOpenFile:
            WriteOption(ViewerStartOptions::kSource, argument);
            command = ID_VIEW;
            break;
        case StartBrowse:
            if (!argument.empty()) WriteOption(BrowserWindowOptions::kDirectory, argument);
            command = ID_BROWSE;
            break;
        case StartTransfer:
            WriteOption(CameraOptions::kSourceFromTray, argument);
            command = ID_TRANSFER;
            break;
        // The quit of these modes is asked for by the caller, which waits for the instance's
        // end (AskToQuit).
        default:
            break;
    }
    // The setting is on disk before the command leaves, so the running instance reads it.
    return command ? checker.PostCommand(command, watch) : platform::PeerAnswer::Answered;
}

namespace {

uint32_t NotDoneTextId(int mode)
{
    switch (mode) {
        case StartImportSettings:
            return IDS_SETTINGS_IMPORT_NOT_DONE;
        case StartExportSettings:
            return IDS_SETTINGS_EXPORT_NOT_DONE;
        case StartQuit:
            return IDS_INSTANCE_NOT_CLOSED;
        default:
            return IDS_INSTANCE_NOTHING_DONE;
    }
}

}  // namespace

std::string InstanceNotReachedText(platform::PeerAnswer answer, int mode)
{
    std::string why;
    if (answer == platform::PeerAnswer::Closed)
        why = LoadResString(IDS_INSTANCE_CLOSED);
    else if (answer == platform::PeerAnswer::Ending) {
        why = FormatResString(IDS_INSTANCE_ENDING_NO_END, platform::kInstanceEndLimitMs / 1000);
        // It is closing: for "/quit" nothing is left undone.
        if (mode == StartQuit) return why;
    } else
        why = FormatResString(IDS_INSTANCE_NO_ANSWER, platform::kInstanceAnswerLimitMs / 1000);
    return why + " " + LoadResString(NotDoneTextId(mode));
}

std::string StartLockHeldText(int mode)
{
    return FormatResString(IDS_INSTANCE_START_NO_ANSWER, platform::kInstanceAnswerLimitMs / 1000) +
           " " + LoadResString(NotDoneTextId(mode));
}

void TellInstanceNotReached(QWidget* owner, const std::string& text, uint32_t icon)
{
    std::fprintf(stderr, "lumbra: %s\n", text.c_str());
    if (HasDisplay()) (void)ShowMessageText(owner, text, icon, MB_OK);
}

int QuitRunningInstance(const platform::InstanceChecker& checker)
{
    const platform::QuitAnswer answer = checker.AskToQuit(ID_APP_QUIT, {}, kQuitAnswerLimitMs);
    switch (answer) {
        case platform::QuitAnswer::Ended:
        case platform::QuitAnswer::NotRunning:
            return 0;
        case platform::QuitAnswer::Stays:
            std::fprintf(stderr, "lumbra: %s\n", LoadResString(IDS_QUIT_INSTANCE_STAYS).c_str());
            return 1;
        case platform::QuitAnswer::Silent:
        case platform::QuitAnswer::Closed:
            std::fprintf(stderr, "lumbra: %s\n",
                         InstanceNotReachedText(answer == platform::QuitAnswer::Silent
                                                    ? platform::PeerAnswer::Silent
                                                    : platform::PeerAnswer::Closed,
                                                StartQuit)
                             .c_str());
            return 1;
        default:
            std::fprintf(
                stderr, "lumbra: %s\n",
                FormatResString(IDS_QUIT_INSTANCE_NO_END, kQuitAnswerLimitMs / 1000).c_str());
            return 1;
    }
}

bool HasDisplay()
{
    // Once Qt runs, its platform says it: the windowless one stands in where the display did not
    // answer, and a window there would wait unseen.
    if (QGuiApplication::instance()) {
        const QString platform = QGuiApplication::platformName();
        return platform != "offscreen" && !platform.startsWith("minimal");
    }
    return platform::DisplayAnswers();
}
