#include "fuzz/EditingFuzzEntries.h"

#include <cstdlib>
#include <span>
#include <string>

#include "main/editing/DeadPixelMap.h"

int FuzzDeadPixelMaps(const uint8_t* data, size_t size)
{
    const std::vector<DeadPixelMap> maps = ParseDeadPixelMaps(std::span<const uint8_t>(data, size));
    for (const DeadPixelMap& map : maps) {
        if (map.cameraKey.size() > kMaxDeadPixelKeyLength ||
            map.formatKey.size() > kMaxDeadPixelKeyLength)
            std::abort();
        for (const PixelPosition& p : map.pixels)
            if (p.x < 0 || p.y < 0 || p.x >= map.width || p.y >= map.height) std::abort();
    }
    const std::string written = FormatDeadPixelMaps(maps);
    const std::vector<DeadPixelMap> again = ParseDeadPixelMaps(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(written.data()), written.size()));
    if (again.size() != maps.size()) std::abort();
    for (size_t i = 0; i < maps.size(); ++i) {
        const DeadPixelMap &a = maps[i], &b = again[i];
        if (a.width != b.width || a.height != b.height || a.cameraKey != b.cameraKey ||
            a.formatKey != b.formatKey || a.pixels != b.pixels)
            std::abort();
    }
    return 0;
}
