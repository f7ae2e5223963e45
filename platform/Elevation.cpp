#include "platform/Elevation.h"

#include <unistd.h>

#include <atomic>

namespace platform {

namespace {

// -1: the real answer; 0 and 1: the answer a test stands in.
std::atomic<int> g_override{-1};

}  // namespace

bool IsProcessElevated()
{
    const int forced = g_override.load();
    return forced >= 0 ? forced == 1 : geteuid() == 0;
}

void OverrideProcessElevation(std::optional<bool> elevated)
{
    g_override.store(elevated ? (*elevated ? 1 : 0) : -1);
}

}  // namespace platform
