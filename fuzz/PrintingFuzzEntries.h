// Fuzzing entry for the label-sheet list "paper.ini" (installed beside the program, and edited
// or replaced by users): no input may crash or hang the reader, and every sheet it accepts can
// be laid out (counts and lengths in range) with its group's icon inside the icons' folder.
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzLabelSheets(const uint8_t* data, size_t size);
