#include "main/app/CommandLineInfo.h"

#include "framework/FileUtils.h"
#include "main/core/CommandIds.h"
#include "main/browser/BrowserOptions.h"
#include "main/download/DownloadOptions.h"
#include "main/viewer/ViewerOptions.h"
#include "platform/InstanceChecker.h"

#include <sys/stat.h>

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

bool HandOverToRunningInstance(const platform::InstanceChecker& checker, int mode,
                               const std::string& argument)
{
    checker.BringPreviousToFront();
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
        case StartQuit:
        case StartExportSettings:
        case StartImportSettings:
            command = ID_APP_QUIT;
            break;
        default:
            break;
    }
    // The setting is on disk before the command leaves, so the running instance reads it.
    if (command) checker.PostCommand(command);
    return mode == StartExportSettings || mode == StartImportSettings;
}
