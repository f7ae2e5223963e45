// Fuzzing entries for the editing subsystem's parsers of stored data: the dead-pixel map file,
// which is read at every start. None may crash, hang or read out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes as "deadpixels.ini", parsed: every position read lies inside its map's picture and
// every key within the stored limit; what was read, written and read back, gives the same maps.
int FuzzDeadPixelMaps(const uint8_t* data, size_t size);
