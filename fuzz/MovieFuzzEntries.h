// Fuzzing entries for what the program itself reads of movies beyond the movie libraries'
// own parsing: counting frames, the packet walk of a range copy, and the ".thm" thumbnail
// companion. Each writes the bytes to a private file and runs the reader; none may crash, hang
// or read out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes as a movie: its frames counted, then halves of it copied to a QuickTime and an AVI
// file, with the copies counted again.
int FuzzMovieRange(const uint8_t* data, size_t size);
// The bytes as the ".thm" companion of a movie: read by the thumbnail loader, then given a new
// picture that keeps its EXIF.
int FuzzMovieThumbnail(const uint8_t* data, size_t size);
