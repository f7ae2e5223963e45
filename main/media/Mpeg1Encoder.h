// Turns an uncompressed AVI movie, as the movie builder writes it, into an MPEG-1 movie: an
// MPEG-1 video stream and, with sound, a layer II audio stream, multiplexed into one system
// stream. The work is done by the movie encoder module in three passes (video, audio,
// multiplexing).
//
// Side files: the video stream is written to the output's name with ".m1v", the sound to
// ".mp2" (both beside the output, named without the output's extension); with sound they are
// joined into the output (".mpg" appended when it has no extension) and then deleted. Without
// sound the result is the ".m1v" stream alone, which the caller moves to the output path. On
// failure the side files and a partial output stay for the caller to delete.
//
// Frame rates: MPEG-1 has a few rates; the input's rate (times 100, cut to an integer) picks
// the stream's rate and how often each frame is written (Mpeg1RateFor).
//
// Threads: any thread; the progress function is called on it.
#pragma once

#include <string>

#include "main/media/MovieEncodeModule.h"

// The MPEG-1 frame rate an input of frameRate frames per second gives, and how many times each
// input frame is written; false when MPEG-1 has no rate for it.
bool Mpeg1RateFor(double frameRate, double& streamRate, int& repeat);

// Encodes input to output; with withAudio the AVI's sound goes along. progress gets the
// percentage of each pass and user, and stops the work by returning 0. Returns 0; throws the
// integer code of movieencode::Mpeg1Code on failure (kMpeg1EncoderMissing when the encoder
// module cannot be loaded).
int EncodeMpeg1(const std::string& input, const std::string& output, bool withAudio,
                movieencode::ProgressFunction progress, void* user);

// Wraps an MPEG-1 video stream alone (the ".m1v" of a movie without sound) into a system stream
// at output, so that players read its length and rate. Throws the integer code on failure.
void MultiplexMpeg1Video(const std::string& video, const std::string& output);
