// Fuzzing entry for the web gallery's layout file reader (".wgl", which users exchange and
// download): no input may crash, hang or read out of bounds, and what was read keeps its
// values through writing and reading again.
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzGalleryLayout(const uint8_t* data, size_t size);

// The gallery style reader (".iwg", installed beside the program and downloaded by users): no
// input may crash, and a style it accepts names only files inside its own folder and copies
// into folders of the gallery only.
int FuzzGalleryStyle(const uint8_t* data, size_t size);
