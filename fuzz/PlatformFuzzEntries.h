// Fuzzing entries for the parsers of outside data in platform/: each takes the bytes and runs
// the parser; none may crash, hang or read out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzRegText(const uint8_t* data, size_t size);
int FuzzResourceContainer(const uint8_t* data, size_t size);
int FuzzMountInfo(const uint8_t* data, size_t size);
