// The screensaver drawn into a window of another program (the desktop's screensaver settings
// show it there): the show fills that window and ends when the window goes.
#pragma once

#include <cstdint>
#include <memory>

#include "players/engine/PlayerShow.h"

namespace players {

// Starts the show as a child of the X11 window of that number. False when the window does not
// exist (the show is not started then).
bool StartSaverPreview(std::unique_ptr<CPlayerShow> show, uint64_t window);

}  // namespace players
