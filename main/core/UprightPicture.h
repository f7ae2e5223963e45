// Pictures stored turned, as phones and most cameras write them (the pixels as the sensor read
// them, with an EXIF Orientation saying how to show them), made to stand upright in every new
// picture a tool writes or draws from them without carrying the source's EXIF block along: the
// tag does not travel, so the pixels themselves must be upright. Where the block is copied with
// the pixels unturned (lossless paths), the tag travels and nothing here is needed.
#pragma once

#include <memory>
#include <string>

#include "imaging/image/QvImageHeader.h"

class CqvImage;

// The EXIF orientation (1 to 8) that pixels the loader decodes from path still need: the
// file's IFD0 Orientation for a JPEG file, whose decoder hands the pixels out as stored; 1 for
// every other file (the TIFF decoder and the raw developer turn their pixels themselves), for
// a file without the tag and for one that cannot be read.
int PendingOrientation(const std::string& path);

// True for the orientations (5 to 8) whose upright picture has width and height swapped.
bool OrientationSwapsSides(int orientation);

// Turns picture, whose pixels are as stored, upright by orientation (1 to 8; anything else
// leaves it). False, with picture null, only when memory runs out; a null picture stays null
// and counts as done.
[[nodiscard]] bool TurnUpright(std::unique_ptr<CqvImage>& picture, int orientation);
// The same by the orientation that the pixels decoded from path still need.
[[nodiscard]] bool TurnUpright(std::unique_ptr<CqvImage>& picture, const std::string& path);

// The stored header of path (as the loader's ReadHeader gives it) as the picture stands
// upright: width and height swapped for the orientations that turn it a quarter.
CqvImageHeader UprightHeader(const CqvImageHeader& stored, const std::string& path);

// A decoder's size hint is a wanted width of the stored picture; a hint worked out on the
// upright header (for a fit) becomes one for the stored picture at the same scale. 0 (full
// size) stays 0.
int StoredWidthHint(int uprightHint, const CqvImageHeader& stored, const CqvImageHeader& upright);
