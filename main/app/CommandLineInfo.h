// Turns lumbra's command line into a start mode and an argument, and hands a request over to
// an instance that already runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "main/core/ui/MessageBox.h"
#include "platform/InstanceChecker.h"

class QWidget;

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
// that carries the argument, then posts the command, each time waiting until the instance says
// it took the request (at most platform::kInstanceAnswerLimitMs). The quit of the quit and
// settings archive modes is left to the caller, which waits for the instance's end. Answered
// when the instance took everything; otherwise what stopped the hand-over: Gone when the
// instance was inside its own end and has ended since (the caller then starts as though none
// ran). watch is asked while the start waits for an answer or an end (platform::AnswerWatch).
platform::PeerAnswer HandOverToRunningInstance(const platform::InstanceChecker& checker, int mode,
                                               const std::string& argument,
                                               const platform::AnswerWatch& watch = {});

// How long "/quit" waits for the running instance to end once it took the request.
constexpr int kQuitAnswerLimitMs = platform::kInstanceEndLimitMs;

// "/quit" with an instance running: asks it to quit and waits until its process has ended (0),
// or until it answers that it stays (the user kept work that is open in it), does not take the
// request, or the time limit has passed (1, with a line on the error output that says which).
int QuitRunningInstance(const platform::InstanceChecker& checker);

// What the user reads when this start could not reach the running lumbra (a peer answer or
// the start lock's), or waited in vain for the end of one that said it is ending (Ending), for
// the start mode: why, and what was not done.
std::string InstanceNotReachedText(platform::PeerAnswer answer, int mode);
std::string StartLockHeldText(int mode);
// Tells it: a line on the error output, and a box over owner where there is a display (icon:
// the stop sign unless given).
void TellInstanceNotReached(QWidget* owner, const std::string& text, uint32_t icon = MB_ICONHAND);
