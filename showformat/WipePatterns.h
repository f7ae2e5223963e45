// The shapes of the numbered SMPTE wipes: for each pixel of a frame, the point of the
// transition (0 to 65535) at which it changes from the old picture to the new one. The renderer
// of the movie build module draws its wipes from these masks.
#pragma once

#include <cstdint>
#include <vector>

// The wipe's mask for a frame of width x height, rows top first; empty for a wipe number that is
// not drawn (then the transition is a cross-fade) or an empty frame.
std::vector<uint16_t> MakeWipeMask(int wipe, int width, int height);
