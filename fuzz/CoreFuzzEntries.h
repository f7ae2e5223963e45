// Fuzzing entries for the program core's readers of outside data: each takes the bytes and runs
// the reader; none may crash, hang or read out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>

// A settings archive as an import reads it, up to the point where it would write: the zip's
// directory, the checks of every entry, the settings text and the data files' contents.
int FuzzSettingsArchive(const uint8_t* data, size_t size);
