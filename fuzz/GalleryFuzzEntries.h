// Fuzzing entry for the web gallery's layout file reader (".wgl", which users exchange and
// download): no input may crash, hang or read out of bounds, and what was read keeps its
// values through writing and reading again.
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzGalleryLayout(const uint8_t* data, size_t size);
