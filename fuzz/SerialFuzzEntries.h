// Fuzzing entries for the serial camera protocol: what a camera sends back is outside data,
// and no answer may crash, hang or overrun a buffer.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes are a camera's transfers, each a 2-byte little-endian length and that many bytes;
// the commands that read packets run against them over a USB still-image device.
int FuzzSerialAnswers(const uint8_t* data, size_t size);
