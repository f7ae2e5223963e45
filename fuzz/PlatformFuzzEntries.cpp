/*
 * Hands arbitrary bytes to the platform parsers for registry text, resource containers and mount
 * lists. Results are not checked, so only a failure inside a parser ends a run badly.
 */
#include "fuzz/PlatformFuzzEntries.h"

#include "platform/RegFile.h"
#include "platform/Resources.h"
#include "platform/Volumes.h"

#include <string>
#include <string_view>

namespace {
std::string_view Text(const uint8_t* data, size_t size)
{
    // The view borrows the fuzzer's buffer and has no closing zero byte, so use it by length and
    // only during the run.
    return {reinterpret_cast<const char*>(data), size};
}
}  // namespace

int FuzzRegText(const uint8_t* data, size_t size)
{
    std::vector<platform::RegFileKey> keys;
    std::string error;
    platform::ParseRegText(Text(data, size), &keys, &error);
    return 0;
}

int FuzzResourceContainer(const uint8_t* data, size_t size)
{
    const auto module = platform::ResourceModule::FromBytes(std::string(Text(data, size)));
    if (!module) return 0;
    // Every typed reader must survive whatever the directory names.
    for (const auto& type :
         {platform::RT_STRING, platform::RT_MENU, platform::RT_DIALOG, platform::RT_ICON})
        for (const platform::ResId& id : module->Ids(type)) {
            if (id.IsNamed()) continue;
            // Each number goes to all four readers whatever its listed type, so lookups that find
            // nothing are covered too.
            module->String(id.number);
            module->Menu(id.number);
            module->Dialog(id.number);
            module->Icon(id.number);
        }
    module->Version();
    return 0;
}

int FuzzMountInfo(const uint8_t* data, size_t size)
{
    platform::ParseMountInfo(Text(data, size));
    return 0;
}
