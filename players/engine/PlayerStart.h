// What both player programs do before their window opens: make their own resources current,
// read the show appended to their file, and report a damaged one.
#pragma once

#include <memory>
#include <string>

#include "players/engine/PlayerShow.h"

namespace players {

// Exit status of a player whose show cannot be played.
inline constexpr int kDamagedShowExit = 2;

class CSlideShowWnd;

// Exit status of a player that cannot open its display.
inline constexpr int kNoDisplayExit = 1;

// What both programs do before the application object exists: their own texts become the
// current ones, the display Qt will open is asked and a session bus that does not answer is
// left (framework/SessionChecks.h). False, the reason said on the error output, when no window
// can be opened: the program ends with kNoDisplayExit.
bool ReadyForWindows(int argc, char** argv);

// What both programs do first, once the application object exists: name the application after
// the program's file (a show is called as its file is), make the resources at the end of the
// program's own code (before the show) the current ones, so that texts, dialogs and icons come
// from there, and use the media back-end built in; the temporary folders of players that were
// killed are removed. The program's path comes back.
std::string PreparePlayerProgram();

// Reads the show of the program at programPath. Ok leaves it in show. A bare program (NoShow)
// gives nothing and says nothing. A damaged show is reported on standard error and in a
// message box (unless quiet) before the result comes back.
CPlayerShow::Status OpenPlayerShow(const std::string& programPath,
                                   std::unique_ptr<CPlayerShow>& show, bool quiet = false);
// The same for a program's start: null, with the status the program ends with in exitCode,
// when there is nothing to play.
std::unique_ptr<CPlayerShow> OpenPlayerShowOrExit(const std::string& programPath, int& exitCode,
                                                  bool quiet = false);

// Runs the window full screen (it deletes itself when it closes) until it is gone; the exit
// status of the program.
int RunFullScreen(CSlideShowWnd* window);

}  // namespace players
