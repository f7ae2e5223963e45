// Fuzzing entries for the catalogue's parsers of stored data: the thumbnail column's text
// decoding, which reads whatever a damaged catalogue file holds. None may crash, hang or read
// out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes as a stored thumbnail text, decoded; and as binary data, encoded and decoded back,
// which must give the bytes again.
int FuzzCatalogueDecode(const uint8_t* data, size_t size);

// The bytes as an album file, loaded; what loads is written and read back, which must succeed,
// and a second round trip must give exactly the same albums.
int FuzzAlbumFile(const uint8_t* data, size_t size);
