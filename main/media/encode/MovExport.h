// QuickTime-format movies of the movie encoder module: a source recompressed with the chosen
// video and sound encoders.
#pragma once

#include "main/media/MovieEncodeModule.h"

namespace movieencode {

// Recompresses source into a QuickTime-format movie at output; false with a reason in error
// (size errorSize) when it could not or progress said stop, and then no output is left.
bool ExportMov(const char* source, const char* output, const MovSettings* settings,
               ProgressFunction progress, void* user, char* error, int errorSize);

}  // namespace movieencode
