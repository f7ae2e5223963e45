// Fuzzing entries for the picture decoders of imaging/formats: each writes the bytes to a
// private temporary file and runs a decoder over it the way the suite opens a picture; none may
// crash, hang or read out of bounds. Each returns 0, as libFuzzer entries do.
#pragma once

#include <cstddef>
#include <cstdint>

int FuzzLoadJPEG(const uint8_t* data, size_t size);
int FuzzLoadBMP(const uint8_t* data, size_t size);
int FuzzLoadPNM(const uint8_t* data, size_t size);
int FuzzLoadPSD(const uint8_t* data, size_t size);
int FuzzLoadTIFF(const uint8_t* data, size_t size);
int FuzzLoadPNG(const uint8_t* data, size_t size);
int FuzzLoadGIF(const uint8_t* data, size_t size);
int FuzzLoadRAW(const uint8_t* data, size_t size);
int FuzzLoadRawPreview(const uint8_t* data, size_t size);
