// The picture size recorded in an EXIF APP1 block (PixelXDimension and PixelYDimension of the
// EXIF sub-IFD), kept in step with the coded size when a lossless transform changes it, and
// the record of a picture that was decoded, turned and encoded again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// True when the APP1 payload (without the marker and length bytes) starts "Exif\0\0".
bool IsExifBlock(const uint8_t* data, size_t size);

// Sets both dimensions that the block holds (as SHORT or LONG; a SHORT that cannot hold the new
// value becomes a LONG in place). Tags of another type or count, a damaged structure or a
// missing sub-IFD leave the block unchanged. True when at least one tag was written.
bool UpdateExifPictureSize(std::vector<uint8_t>& app1, uint32_t width, uint32_t height);

// For a picture decoded, turned and encoded again, in place: both dimensions of the EXIF
// sub-IFD and, where IFD0 holds them, ImageWidth and ImageLength take the new size (as
// UpdateExifPictureSize does), and an IFD0 Orientation becomes 1, since the stored pixels are
// now the picture as it is meant to be seen. Entries of another type or count and parts of a
// damaged structure are left as they are. True when anything was written.
bool UpdateExifForReencodedPicture(uint8_t* app1, size_t size, uint32_t width, uint32_t height);

// Reads the two dimensions; a missing one stays 0. False when the block has neither.
bool ReadExifPictureSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height);

// Where the JPEG thumbnail of the second directory (IFD1) lies in the block: offset from the
// start of the payload and length. False when the block has none, or one that does not lie
// wholly inside it.
bool FindExifThumbnail(const uint8_t* app1, size_t size, size_t& offset, size_t& length);

// Puts another JPEG thumbnail in place of the block's one and sets its length in IFD1: at the
// same place when it ends the block or is no longer than the old one (the rest of the old
// bytes cleared), otherwise behind the block's end with its offset changed. Nothing else of
// the block moves, so every offset of the block and of maker notes stays right. False, with
// the block unchanged, when it has no thumbnail or the result would be longer than maxSize.
bool ReplaceExifThumbnail(std::vector<uint8_t>& app1, const std::vector<uint8_t>& thumbnail,
                          size_t maxSize);
