// What both player programs do before their window opens: make their own resources current,
// read the show appended to their file, and report a damaged one.
#pragma once

#include <memory>
#include <string>

#include "players/engine/PlayerShow.h"

namespace players {

// Exit status of a player whose show cannot be played.
inline constexpr int kDamagedShowExit = 2;

// Makes the resources at the end of the program's own code (before the show) the current
// ones, so that texts, dialogs and icons come from there.
void UsePlayerResources(const std::string& programPath);

// Reads the show of the program at programPath. Ok leaves it in show. A bare program (NoShow)
// gives nothing and says nothing. A damaged show is reported on standard error and in a
// message box (unless quiet) before the result comes back.
CPlayerShow::Status OpenPlayerShow(const std::string& programPath,
                                   std::unique_ptr<CPlayerShow>& show, bool quiet = false);

}  // namespace players
