/*
 * Turns a list of dead-pixel maps into bytes and back, and defines the order and the likeness of
 * maps. Reading goes map by map through one reader whose state is checked before a value is relied
 * on. Writing applies the same key limit and the same bounds test as reading, so the lengths and
 * counts it stores match what the reader accepts.
 */
#include "main/editing/DeadPixelMap.h"

#include <algorithm>
#include <tuple>

#include "platform/ByteReader.h"

namespace {

// Widened before multiplying: 50000 x 50000 is 2500000000, more than 32 signed bits hold.
int64_t PixelCount(const DeadPixelMap& map) { return int64_t(map.width) * int64_t(map.height); }

bool Inside(const DeadPixelMap& map, const PixelPosition& p)
{
    return p.x >= 0 && p.y >= 0 && p.x < map.width && p.y < map.height;
}

// A stored key: its length, then its bytes; the text ends at its first zero byte. False for a
// short read or a length no writer of the file produces.
bool ReadKey(platform::ByteReader& reader, std::string& key)
{
    const int32_t length = reader.I32();
    if (!reader.ok() || length < 0 || size_t(length) > kMaxDeadPixelKeyLength) return false;
    const std::string_view bytes = reader.Text(size_t(length));
    if (!reader.ok()) return false;
    // Without a zero byte find gives npos, and substr then takes the whole text.
    key.assign(bytes.substr(0, bytes.find('\0')));
    return true;
}

void Append32(std::string& out, int32_t value)
{
    uint8_t bytes[4];
    platform::Store32(bytes, uint32_t(value), true);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

void AppendKey(std::string& out, const std::string& key)
{
    // The length written is that of the cut key; ReadKey refuses a longer one, which would end the
    // list there.
    const std::string bounded = BoundDeadPixelKey(key);
    Append32(out, int32_t(bounded.size()));
    out += bounded;
}

}  // namespace

bool DeadPixelMapPrecedes(const DeadPixelMap& a, const DeadPixelMap& b)
{
    return std::forward_as_tuple(PixelCount(a), a.cameraKey, a.formatKey) <
           std::forward_as_tuple(PixelCount(b), b.cameraKey, b.formatKey);
}

bool SameDeadPixelMapKind(const DeadPixelMap& a, const DeadPixelMap& b)
{
    return PixelCount(a) == PixelCount(b) && a.cameraKey == b.cameraKey &&
           a.formatKey == b.formatKey;
}

void SortDeadPixelMaps(std::vector<DeadPixelMap>& maps)
{
    // FindBestMap lets the first of equal scores win, so the order kept here can decide which map
    // repairs a picture.
    std::stable_sort(maps.begin(), maps.end(), DeadPixelMapPrecedes);
}

std::string BoundDeadPixelKey(const std::string& key)
{
    if (key.size() <= kMaxDeadPixelKeyLength) return key;
    // key[end] is the first byte cut off. If a two-byte character fills bytes 4094 and 4095, end
    // steps back to 4094 and the whole character goes.
    size_t end = kMaxDeadPixelKeyLength;
    // Back over continuation bytes so that a character is never cut in two.
    while (end > 0 && (uint8_t(key[end]) & 0xC0) == 0x80) --end;
    return key.substr(0, end);
}

std::vector<DeadPixelMap> ParseDeadPixelMaps(std::span<const uint8_t> bytes)
{
    std::vector<DeadPixelMap> maps;
    platform::ByteReader reader(bytes, true);
    const int32_t count = reader.I32();
    if (!reader.ok() || count <= 0) return maps;
    for (int32_t index = 0; index < count; ++index) {
        DeadPixelMap map;
        map.width = reader.I32();
        map.height = reader.I32();
        if (!reader.ok() || !ReadKey(reader, map.cameraKey) || !ReadKey(reader, map.formatKey))
            break;
        const int32_t pixelCount = reader.I32();
        if (!reader.ok()) break;
        // The count is outside data: the list grows only with what the file really holds.
        const size_t stored = std::min<size_t>(std::max(pixelCount, 0), reader.Remaining() / 8);
        // A position takes 8 bytes: a count of 1000000 with 80 bytes left reserves room for 10.
        map.pixels.reserve(stored);
        bool shortList = false;
        // A negative count runs no round, and the map is kept without pixels.
        for (int32_t i = 0; i < pixelCount; ++i) {
            PixelPosition p;
            p.x = reader.I32();
            p.y = reader.I32();
            // Asked after both reads, so a position cut off after its column is dropped.
            if (!reader.ok()) {
                shortList = true;
                break;
            }
            if (Inside(map, p)) map.pixels.push_back(p);
        }
        maps.push_back(std::move(map));
        if (shortList) break;
    }
    return maps;
}

std::string FormatDeadPixelMaps(const std::vector<DeadPixelMap>& maps)
{
    std::string out;
    if (maps.empty()) return out;
    Append32(out, int32_t(maps.size()));
    for (const DeadPixelMap& map : maps) {
        Append32(out, map.width);
        Append32(out, map.height);
        AppendKey(out, map.cameraKey);
        AppendKey(out, map.formatKey);
        // The count stands before the positions and must equal the number written below, or the
        // reader would take the next map's start from the wrong place.
        const auto inside = std::count_if(map.pixels.begin(), map.pixels.end(),
                                          [&](const PixelPosition& p) { return Inside(map, p); });
        Append32(out, int32_t(inside));
        for (const PixelPosition& p : map.pixels) {
            if (!Inside(map, p)) continue;
            Append32(out, p.x);
            Append32(out, p.y);
        }
    }
    return out;
}
