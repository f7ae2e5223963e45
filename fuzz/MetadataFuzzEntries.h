// Fuzzing entries for the parsers of outside data in main/metadata: the EXIF reader, writer,
// thumbnail extraction and quick paths, the summary with its maker-note decoders, and the IPTC
// parsers. Each takes the bytes and runs the parser; none may crash, hang or read out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>

// The reader over a file holding the bytes, and the comment it found.
int FuzzExifFile(const uint8_t* data, size_t size);
// The writer over a file holding the bytes, with the block read from it: saved with a text
// added, and with one so long that a maker note has to move.
int FuzzExifWrite(const uint8_t* data, size_t size);
// The thumbnail extraction over a file holding the bytes.
int FuzzExifThumbnail(const uint8_t* data, size_t size);
// The orientation reader, the quick date search and the date parser.
int FuzzExifHelpers(const uint8_t* data, size_t size);
// The bytes as a JPEG file whose summary is loaded with unknown tags listed.
int FuzzExifInfo(const uint8_t* data, size_t size);
// The bytes become the maker-note records of a block (each record a tag, a type, a claimed
// count and its bytes) and every maker's decoder lists them.
int FuzzMakerNotes(const uint8_t* data, size_t size);
// The resource and dataset parsers and the resource replacement over the bytes.
int FuzzIptcResource(const uint8_t* data, size_t size);
// The bytes as a JPEG stream, in memory: its IPTC read, then copied with and without it.
int FuzzIptcJpeg(const uint8_t* data, size_t size);
