// One dead-pixel map (the stuck pixels of one camera and picture kind at one picture size) and
// the binary form of a list of them, as "deadpixels.ini" keeps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Column and row of a dead pixel, from the picture's top-left corner.
struct PixelPosition
{
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const PixelPosition&) const = default;
};

struct DeadPixelMap
{
    int32_t width = 0;
    int32_t height = 0;
    // "Make Model" of the camera, or "*" for any camera.
    std::string cameraKey;
    // The picture kind of CDeadPixelsMgr::GetCameraKey, or "*" for any kind.
    std::string formatKey;
    // Every position lies inside width x height: the repair writes at each of them.
    std::vector<PixelPosition> pixels;
};

// The longest key the file holds, in bytes; longer keys are cut to it before they are stored.
inline constexpr size_t kMaxDeadPixelKeyLength = 4095;

// The store order: pixel count (width x height), then camera key, then format key, byte-wise.
bool DeadPixelMapPrecedes(const DeadPixelMap& a, const DeadPixelMap& b);
// Maps of one kind: the same pixel count and the same two keys, so a 3008 x 2000 map and a
// 2000 x 3008 map of one camera are one kind; the map editor replaces a map by one of its kind.
bool SameDeadPixelMapKind(const DeadPixelMap& a, const DeadPixelMap& b);
// Sorts the store by DeadPixelMapPrecedes, keeping the order of maps of one kind.
void SortDeadPixelMaps(std::vector<DeadPixelMap>& maps);

// The key cut to kMaxDeadPixelKeyLength bytes, never inside a UTF-8 sequence.
std::string BoundDeadPixelKey(const std::string& key);

// The maps of a file's bytes, in file order. A damaged file gives the maps before the damage:
// a short read of a map's sizes, keys or pixel count, or a key length outside 0 to 4095, drops
// that map and ends the list; a short pixel list keeps the pixels read and ends the list after
// that map. Positions outside their map's picture are dropped. A map count of 0 or less, or
// fewer than four bytes, give no maps.
std::vector<DeadPixelMap> ParseDeadPixelMaps(std::span<const uint8_t> bytes);
// The file's bytes for the maps (little-endian 32-bit numbers, keys without terminator, cut
// to kMaxDeadPixelKeyLength); empty for an empty list, which is kept as no file at all.
std::string FormatDeadPixelMaps(const std::vector<DeadPixelMap>& maps);
