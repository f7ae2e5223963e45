// Fuzzing entries for the printing files that users exchange or edit:
// - the scrapbook's templates: the slot file reader and the slot finder on small pictures, with a
//   photo composed into every slot found. Templates and their slot files are exchanged and
//   downloaded like any picture, so no input may crash, hang or read out of bounds, and every
//   slot must lie inside its template;
// - the label-sheet list "paper.ini" (installed beside the program, and edited or replaced by
//   users): no input may crash or hang the reader, and every sheet it accepts can be laid out
//   (counts and lengths in range) with its group's icon inside the icons' folder.
#pragma once

#include <cstddef>
#include <cstdint>

// Input: width and height (1 to 32 each, from the first two bytes), a flag byte (bit 0: with
// alpha), the template's pixels row by row (missing bytes are 0), then the slot file's text.
int FuzzScrapbookSlots(const uint8_t* data, size_t size);

int FuzzLabelSheets(const uint8_t* data, size_t size);
