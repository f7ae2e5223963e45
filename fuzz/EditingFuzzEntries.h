// Fuzzing entries for the editing subsystem's parsers of stored data: the dead-pixel map file,
// which is read at every start, and the dialog templates the enhance editor builds its tool
// pages from. None may crash, hang or read out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes as "deadpixels.ini", parsed: every position read lies inside its map's picture and
// every key within the stored limit; what was read, written and read back, gives the same maps.
int FuzzDeadPixelMaps(const uint8_t* data, size_t size);

// The bytes as a resource container: every dialog template in it read as a tool page, with
// several placeholders and base units; every control lies within the coordinate limits, every
// text within the text limit and without a zero byte, and the count within the control limit.
int FuzzToolPageTemplate(const uint8_t* data, size_t size);
