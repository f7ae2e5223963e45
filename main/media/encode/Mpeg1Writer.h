// MPEG-1 system streams of the movie encoder module: the video and sound passes, each into an
// elementary stream beside the output, and the multiplexer that joins them.
#pragma once

#include <string>

#include "main/media/MovieEncodeModule.h"

namespace movieencode {

// Encodes inputPath (".avi" added when it names no extension) into an MPEG-1 system stream at
// outputPath (".mpg" added likewise), with its sound when withAudio; a Mpeg1Code.
int EncodeMpeg1(const char* inputPath, const char* outputPath, bool withAudio,
                ProgressFunction progress, void* user);

// Joins the MPEG-1 video stream at videoPath and the layer II stream at audioPath (empty: none)
// into an MPEG-1 system stream at output; a Mpeg1Code.
int Multiplex(const std::string& videoPath, const std::string& audioPath,
              const std::string& output);

// Multiplex for the module's table: audio null means none.
int MultiplexMpeg1(const char* video, const char* audio, const char* output);

}  // namespace movieencode
