// Fuzzing entries for the parsers of outside data in framework/: each takes the bytes and runs
// the parser; none may crash, hang or read out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes as a compound file: every stream of its root storage read, then the same file as an
// old thumbnail archive with every entry's blocks extracted.
int FuzzCompoundFile(const uint8_t* data, size_t size);
