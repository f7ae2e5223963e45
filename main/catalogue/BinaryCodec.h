// The text form of the catalogue's thumbnail column: binary bytes turned into a text holding
// neither a zero byte nor a quote, so that it can travel inside a quoted SQL literal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Encodes size bytes: empty data becomes "x"; otherwise an offset byte followed by each byte
// minus the offset, where 0, 1 and 39 (the quote) are written as 1 1, 1 2 and 1 3.
std::string sqlite_encode_binary(const uint8_t* data, size_t size);

// Decodes a text made by sqlite_encode_binary. The text ends at its end or at a zero byte,
// whichever comes first. False, with out emptied, for an empty text or a byte 1 followed by
// anything but 1, 2 or 3 (a damaged thumbnail).
[[nodiscard]] bool sqlite_decode_binary(std::string_view text, std::vector<uint8_t>& out);
