/*
 * Feeds arbitrary bytes to two parsers and aborts when a result breaks a promise, which the fuzzer
 * reports as a crash. Dead-pixel maps are checked for range, then for a stable round trip through
 * text. Dialog templates become control plans under several corners and unit sizes, and each plan
 * is held against the shared limits. An empty map list or a container that does not open is a
 * normal run.
 */
#include "fuzz/EditingFuzzEntries.h"

#include <climits>
#include <cstdlib>
#include <span>
#include <string>

#include "main/editing/DeadPixelMap.h"
#include "main/editing/ui/ToolPageBuilder.h"
#include "platform/Resources.h"

int FuzzDeadPixelMaps(const uint8_t* data, size_t size)
{
    const std::vector<DeadPixelMap> maps = ParseDeadPixelMaps(std::span<const uint8_t>(data, size));
    for (const DeadPixelMap& map : maps) {
        if (map.cameraKey.size() > kMaxDeadPixelKeyLength ||
            map.formatKey.size() > kMaxDeadPixelKeyLength)
            std::abort();
        // Positions run from 0 to width - 1 and height - 1: a 10 by 5 map may hold (9, 4) but not
        // (10, 4).
        for (const PixelPosition& p : map.pixels)
            if (p.x < 0 || p.y < 0 || p.x >= map.width || p.y >= map.height) std::abort();
    }
    // The round trip starts from the parsed maps, so the written text need not match the input
    // bytes.
    const std::string written = FormatDeadPixelMaps(maps);
    const std::vector<DeadPixelMap> again = ParseDeadPixelMaps(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(written.data()), written.size()));
    // Must come before the loop, which uses the indices of maps on again.
    if (again.size() != maps.size()) std::abort();
    for (size_t i = 0; i < maps.size(); ++i) {
        const DeadPixelMap &a = maps[i], &b = again[i];
        if (a.width != b.width || a.height != b.height || a.cameraKey != b.cameraKey ||
            a.formatKey != b.formatKey || a.pixels != b.pixels)
            std::abort();
    }
    return 0;
}

int FuzzToolPageTemplate(const uint8_t* data, size_t size)
{
    const auto module =
        platform::ResourceModule::FromBytes(std::string(reinterpret_cast<const char*>(data), size));
    if (!module) return 0;
    // A positive offset added to INT_MAX, or a negative one to INT_MIN, overflows an int, so the
    // last corner exercises the limits on coordinates.
    const QPoint corners[] = {{0, 0}, {400, 30}, {-32767, 32767}, {INT_MAX, INT_MIN}};
    const DialogBaseUnits units[] = {{8, 16}, {0, -1}, {INT_MAX, INT_MAX}};
    for (const platform::ResId& id : module->Ids(platform::RT_DIALOG)) {
        // Templates are fetched by number here, so those with a name are passed over.
        if (!id.name.empty()) continue;
        const auto dialog = module->Dialog(id.number);
        if (!dialog) continue;
        for (const QPoint& corner : corners)
            for (const DialogBaseUnits& unit : units) {
                const std::vector<ToolPageControlPlan> plans =
                    ToolPageControls(*dialog, corner, unit);
                // Items may be left out of the plans but not multiplied: a template of 3 items
                // gives at most 3 plans.
                if (plans.size() > kToolPageMaxControls || plans.size() > dialog->items.size())
                    std::abort();
                for (const ToolPageControlPlan& plan : plans) {
                    const QRect& r = plan.rect;
                    if (plan.text.size() > kToolPageMaxTextBytes ||
                        plan.text.find('\0') != std::string::npos)
                        std::abort();
                    if (r.x() < -kToolPageMaxCoordinate || r.x() > kToolPageMaxCoordinate ||
                        r.y() < -kToolPageMaxCoordinate || r.y() > kToolPageMaxCoordinate ||
                        r.width() < 0 || r.width() > kToolPageMaxCoordinate || r.height() < 0 ||
                        r.height() > kToolPageMaxCoordinate)
                        std::abort();
                    // Relies on PushButton and Slider having the lowest and highest values; a kind
                    // added outside them aborts here until the bounds are moved.
                    if (int(plan.kind) < int(ToolPageControlKind::PushButton) ||
                        int(plan.kind) > int(ToolPageControlKind::Slider))
                        std::abort();
                }
            }
    }
    return 0;
}
