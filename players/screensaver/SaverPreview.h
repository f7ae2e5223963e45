// The screensaver drawn into a window of another program: the desktop's screensaver settings
// show it there, and xscreensaver hands its savers the window to draw into. The show fills
// that window and ends when the window goes.
#pragma once

#include <cstdint>
#include <memory>

#include "players/engine/PlayerShow.h"

namespace players {

// Starts the show as a child of the X11 window of that number, taking it out of show. False
// when the window does not exist (the show is not started then and stays in show).
bool StartSaverPreview(std::unique_ptr<CPlayerShow>& show, uint64_t window);

}  // namespace players
