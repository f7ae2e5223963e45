// Turns lumbra's command line into a start mode and an argument, and hands a request over to
// an instance that already runs.
#pragma once

#include <string>
#include <vector>

namespace platform {
class InstanceChecker;
}

// Start modes of the program.
enum StartMode : int
{
    StartTray = 0,
    StartInstall = 1,
    StartOpenFile = 2,
    StartBrowse = 3,
    StartTransfer = 4,
    StartQuit = 5,
    StartUninstall = 6,
    StartExportSettings = 7,
    StartImportSettings = 8,
    StartForceMulti = 9,
};

class ClumCommandLineInfo
{
public:
    ClumCommandLineInfo(int& startMode, std::string& startArgument)
        : m_mode(startMode), m_argument(startArgument)
    {
    }
    virtual ~ClumCommandLineInfo() = default;

    // One token, left to right; a switch arrives without its leading "/" or "-".
    virtual void ParseParam(const std::string& param, bool isSwitch, bool isLast);

private:
    int& m_mode;
    std::string& m_argument;
};

// Feeds the program's arguments (without the program name) to the parser: one leading "/" or
// "-" makes a token a switch.
void ParseCommandLine(ClumCommandLineInfo& info, const std::vector<std::string>& arguments);

// Start-up's normalisation of the parsed mode (forcemulti, an open-file start without a file,
// a transfer source that is a volume root). A relative path (file, folder or source) becomes
// absolute from this process's working folder, before this instance uses it or hands it over
// to one that runs in another folder. Returns true when the instance check is skipped.
bool NormaliseStartMode(int& mode, std::string& argument);

// Whether the session has a display to open windows on: before Qt starts, whether its display
// (X11 or Wayland) answers; afterwards, whether Qt runs on one rather than the windowless
// platform.
bool HasDisplay();

// Sends this start's request to the running instance: brings it forward, writes the setting
// that carries the argument, then posts the command. The quit of the quit and settings archive
// modes is left to the caller, which waits for the instance's end. Returns whether start-up goes
// on (the settings archive modes do; every other mode ends).
bool HandOverToRunningInstance(const platform::InstanceChecker& checker, int mode,
                               const std::string& argument);

// How long "/quit" waits for the running instance to end.
constexpr int kQuitAnswerLimitMs = 30000;

// "/quit" with an instance running: asks it to quit and waits until its process has ended (0),
// or until it answers that it stays (the user kept work that is open in it) or the time limit
// has passed (1, with a line on the error output that says which).
int QuitRunningInstance(const platform::InstanceChecker& checker);
